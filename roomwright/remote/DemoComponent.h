// The demo player page: up to eight songs of a songs folder, up to eight DSP
// presets, a coarse volume, a transport with skip buttons and the sound
// devices. It plays through the controller's test-signal stream as a WAV file
// or the live sound-card input. Built and owned by the main component, never
// shown as a tab; the controller calls updateView after its Start/Stop command.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/project/ProjectTimer.h"
#include "roomwright/remote/TransportDisplay.h"
#include "ui/MenuComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class DemoComponent : public juce::Component,
                      public ProjectTimer,
                      public juce::Button::Listener,
                      public juce::Slider::Listener,
                      public juce::ComboBox::Listener
{
public:
    static constexpr int kMaxSongs = 8;
    static constexpr int kMaxPresetButtons = 8;
    static constexpr int kAudioFileSong = 8; // the current song index of a freely chosen file
    static constexpr int kToggleInputId = 100; // the output box's "Input: Toggle WAV - Realtime"

    // Registers in the controller's component registry; fills nothing yet.
    explicit DemoComponent(MEZDelegate* delegate);
    ~DemoComponent() override;

    // Brings every control up to date with the controller; a signal type other
    // than a WAV file or the sound card is stopped and becomes a WAV file.
    void updateView();
    // Lists up to eight "S*.wav" files of the folder in natural order; false
    // (and the home folder stored as the songs folder) when none was found.
    bool scanSongs(const juce::File& folder);
    // Scans the stored songs folder; false when it is the home folder or holds no songs.
    bool reloadSongs();
    // Loads song index (0..7) into the controller; the loaded song is -1
    // when that failed or there is no such song.
    void selectSong(int index);
    // Loads the current song unless it is loaded already (a chosen file is left alone).
    void ensureCurrentSong();
    // The transport display; while songs play, the last second of one starts the next.
    void updateTimeDisplay(bool updateRange);

    int getCurrentSong() const { return currentSong; }
    int getLoadedSong() const { return loadedSong; }
    int getSongCount() const { return songCount; }
    const juce::String& getSongTitle(int index) const { return titles[(size_t)juce::jlimit(0, kMaxSongs - 1, index)]; }
    const juce::File& getSongsFolder() const { return songsFolder; }

    void projectTimerCallback(int timerId) override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    // Song or preset button k (0-based) of the column at x, named prefix + (k + 1).
    std::unique_ptr<juce::TextButton> makeListButton(const juce::String& prefix, int x, int k);
    // Starts the current song (or file, or live input) from silence; false when refused.
    bool startFromSilence();
    // Fades the running stream out and stops it.
    void fadeOutAndStop();
    void setDeviceControlsEnabled(bool enabled);
    bool headphoneOutput() const;
    // The on-flagged DSP preset behind preset button k (0-based), -1 none.
    int presetOfButton(int k) const;
    void stepVolume(float dB);
    void chooseSongsFolder();
    bool isDeviceBox(const juce::Component* c) const;

    MEZDelegate* delegate;

    std::array<juce::String, kMaxSongs> titles;
    std::array<juce::File, kMaxSongs> songFiles; // each song's file as scanned
    juce::File songsFolder;
    int currentSong = 0;
    int loadedSong = -1;
    int songCount = 0;
    bool advancing = false; // the advance's restart runs updateView, which comes back to it

    juce::Label songLabel { "song label", "Song" };
    std::array<std::unique_ptr<juce::TextButton>, kMaxSongs> songButtons;
    juce::Label presetLabel { "preset label", "Preset" };
    std::array<std::unique_ptr<juce::TextButton>, kMaxPresetButtons> presetButtons;
    juce::Label volumeLabel { "volume label", "Volume" };
    juce::TextButton volumeUp3 { "++" };
    juce::TextButton volumeUp1 { "+" };
    juce::TextButton volumeDown1 { "-" };
    juce::TextButton volumeDown3 { "--" };
    juce::Label volumeValue { "volume value", "-40 dB" };
    juce::TextButton skipBack { "<<" };
    juce::TextButton skipForward { ">>" };
    juce::Slider transport { juce::Slider::ThreeValueHorizontal, juce::Slider::NoTextBox };
    juce::Label timeLabel { "time label", "101 / -120" };
    juce::Label loopStartLabel { "loop start label", "0" };
    juce::Label loopEndLabel { "loop end label", "0" };
    TransportDisplay transportDisplay { transport, timeLabel, loopStartLabel, loopEndLabel };
    juce::TextButton startStopButton { "Start/Stop" };
    juce::TextButton audioFileButton { "Audio File" };
    juce::TextButton setSongsButton { "Set Songs" };
    juce::ToggleButton autoOpenButton { "Auto Open Current Project" };
    juce::Label outputLabel { "output label", "Audio Output" };
    MenuComboBox outputBox { "output box" };
    juce::Label inputLabel { "input label", "Input Device" };
    MenuComboBox inputBox { "input box" };
    juce::ToggleButton asioButton { "ASIO devices" };
    juce::TextButton aboutButton { "About" };
    juce::TextButton openProjectButton { "Open project" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DemoComponent)
};
