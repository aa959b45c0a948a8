// The remote car-auralization tuning page: from a folder of car projects,
// songs and road-noise recordings ("ZOKA directory") it picks a car, a seat, a
// DSP preset, a song, a road and a driving speed, sets volume, tone and the
// head reference, and starts or stops the auralization. Built by the main
// component but never shown there.
//
// The page keeps its own selection state (the public fields below) beside
// the controller's project state; updateFromSettings shows both again. Every
// file it loads is one the directory scan found, never a path built from a
// name; every index from a list is used only inside its table.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/project/ProjectTimer.h"
#include "roomwright/testing/PanelBuilder.h"
#include "ui/LabelValue.h"

class OscPortListener;

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_osc/juce_osc.h>

#include <cstdio>
#include <memory>

#include <vector>

class ZOKAComponent : public juce::Component,
                      public ProjectTimer,
                      public juce::Button::Listener,
                      public juce::Slider::Listener,
                      public juce::ComboBox::Listener,
                      public juce::Label::Listener
{
public:
    // Sizes of the name tables; a directory holding more files of a kind
    // lists the first ones in order.
    static constexpr int kMaxCars = 30;
    static constexpr int kMaxSongs = 50;
    static constexpr int kMaxSpeeds = 30; // "Off" and 29 speeds
    static constexpr int kMaxRoads = 12;
    // songIndex and loadedSong of a playback file chosen with "File ...".
    static constexpr int kFileSong = 50;
    // The binaural subwoofer values, in the order of their NoiseSettings fields.
    static constexpr int kBinauralSubValues = 16;
    // Timer ids: the transport every 200 ms, the song position every 1000 ms.
    enum Timers { PositionTimer = 0, SongPositionTimer = 1 };

    // Selects road-noise source 0 at 6 dB and registers the page.
    explicit ZOKAComponent(MEZDelegate* delegate);
    ~ZOKAComponent() override;

    // Shows the page's and the controller's state again; with the home folder
    // as ZOKA directory it only disables the controls.
    void updateFromSettings();
    // ---- OSC endpoints (ZOKAComponentOsc.cpp) ----
    // One message with one argument to an endpoint; the remote ones only
    // after the remote sender's connection attempt, sendDspChunk only after
    // the DSP sender's. Send results are not looked at.
    void sendRemoteInt(const juce::String& address, int value);
    void sendRemoteString(const juce::String& address, const juce::String& value);
    void sendDspInt(const juce::String& address, int value);
    void sendDspChunk(const juce::String& chunk);
    // The dispatch of one incoming message (ignored while the page is not
    // ready or handles another message).
    void oscMessageReceived(const juce::OSCMessage& message);
    // A message from a receive port: dispatched only when the datagram came
    // from that endpoint's address and its address belongs to that endpoint.
    void receivedOnPort(bool dspPort, const juce::OSCMessage& message, const juce::String& sender);
    // Binds both receive ports again from the controller's fields; a port
    // that cannot be bound is reported once through the dialog seam.
    void bindReceivePorts();
    // Datagrams the remote receive port has read so far, each one handed to
    // the message thread before it counts, heard or not.
    int remoteDatagramsRead() const;
    // The endpoint labels' callbacks: the field, the preference, the notice.
    void setRemoteAddress(const juce::String& text);
    void setRemoteSendPort(const juce::String& text);
    void setRemoteReceivePort(const juce::String& text);
    void setDspAddress(const juce::String& text);
    void setDspSendPort(const juce::String& text);
    void setDspReceivePort(const juce::String& text);
    // A port as typed: optional sign and leading digits, 0 without digits.
    static int32_t parsePort(const juce::String& text);

    // ---- Parameter-file transfer (ZOKAComponentDspParams.cpp) ----
    // Writes the applied mixer into the exchange folder and sends that file
    // to the DSP application; a failed write sends nothing.
    void sendDspParams();
    // Sends one text file: start, chunks of at most 100 reads of at most 63
    // characters (1 ms apart), and after 100 ms the stop with the count.
    // False, with the alert, when the file cannot be opened.
    bool sendDspParamsFile(const juce::File& file);
    // One of the four "dsp_params" messages.
    void receiveDspParams(const juce::OSCMessage& message);
    // Largest received file; a transfer beyond it is dropped.
    static constexpr long kMaxReceiveBytes = 1L << 20;

    // The page's auralization controls into the working noise settings, then
    // applied with the mixer; and the controls back from the noise settings.
    void applyAuralizationSettings();
    void refreshAuralizationControls();
    // All controls but the configuration ones; while the auralization plays,
    // the output controls stay disabled.
    void setControlsEnabled(bool on);
    // "Start/Stop" on (quietly), the output controls disabled.
    void showPlayingState();
    // The transport and time labels from the playback engine; resetRange
    // also sets the range and the loop thumbs.
    void updatePlayPosition(bool resetRange);
    // Level of a volume step 0..100 (clamped): -120 dB at 0, -80..-40 dB over
    // 1..20, -40..0 dB over 20..100.
    static float volumeStepToDb(int step);

    // Reads the ZOKA directory back from the preferences and, when its scan
    // succeeds, loads the first car, song and road; true when it loaded.
    bool loadZokaDirectory();
    // Lists the cars, songs and roads of the directory into the tables and
    // lists; false (and the home folder stored) without a car or a song.
    bool scanZokaDirectory(juce::String directory);
    // Load the scanned file of table entry i; an i outside the table loads
    // nothing (a road then leaves only "Off").
    void loadCar(int i);
    void loadSong(int i);
    void loadRoad(int i);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent& event) override;
    void projectTimerCallback(int timerId) override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void labelTextChanged(juce::Label* label) override;

    // ---- Page state ----
    juce::String zokaDirectory;           // full path; empty until a directory was chosen
    juce::String carNames[kMaxCars];      // names after the file number
    juce::File carFiles[kMaxCars];        // the scanned file of each car
    int carCount = 0;
    juce::String songNames[kMaxSongs];    // as stored ("Song=Artist")
    juce::File songFiles[kMaxSongs];
    int songCount = 0;
    juce::String speedNames[kMaxSpeeds];  // "Off", "0 km/h", "20 km/h", ...
    int speedCount = 0;
    juce::String roadNames[kMaxRoads];
    juce::File roadFiles[kMaxRoads];
    int roadCount = 0;
    int songIndex = 0;
    int carIndex = 0;
    int speedIndex = 0;                   // 0 "Off": no road-noise playback
    int roadIndex = 0;
    int loadedSong = -1;                  // song whose file is loaded, -1 none, kFileSong
    float roadTrimDb = 6.0f;
    int volumeStep = 60;                  // 0..100
    int balanceValue = 0;                 // -10..10 each
    int bassValue = 0;
    int trebleValue = 0;
    int arncOn = 0;                       // switches, 0 or 1
    int esgOn = 0;
    int headTrackerOn = 0;                // "OV HT": the serial head tracker
    int carOutputOn = 0;                  // "Car": no binaural rendering
    int ecoOn = 0;                        // "Eco": headphone auralization
    float binauralSub[kBinauralSubValues] {}; // the first is the "Subwoofer" switch
    int pageReady = 0;                    // a directory is loaded and no car change runs

    // The page whose transport timer 0 refreshes; the last one made.
    static ZOKAComponent* currentPage;

    // ---- OSC state ----
    juce::OSCSender remoteSender;
    juce::OSCSender dspSender;
    int remoteConnected = 0;              // 1 after the sender's one connection attempt
    int dspConnected = 0;
    FILE* receiveFile = nullptr;          // the transfer being received
    juce::File receivePartFile;           // its temporary file in the exchange folder
    long receivedBytes = 0;
    int receivedChunks = 0;
    // Shared by all pages: messages being handled, the head-reference triple.
    static int messageDepth;
    static int orientationStep;
    static float pendingYaw, pendingPitch, pendingRoll;

private:
    template <typename T> T* control(const char* name) const;
    juce::TextButton* makeTextButton(const char* name, const char* text, juce::Rectangle<int> bounds);

    void chooseDirectory();
    // The dispatch itself, once the project gate let the message through.
    void handleMessage(const juce::OSCMessage& message);
    // "noise:volume_dB" of both project copies from volumeStep.
    void storeVolume();
    // The working noise settings a start of the auralization uses.
    void setStartNoiseSettings();
    void stopAuralization(bool keepHeadTracker);
    void restartAuralization();
    void stopRoadPlayback();
    void restartRoadPlayback();
    // The output controls that stay disabled while the auralization plays.
    void enableOutputControls(bool on);
    // A list's items from names (ids 1, 2, ...), the first selected.
    static void fillList(juce::ComboBox& list, const juce::StringArray& texts);

    void onOutputChanged();
    void onSongChanged();
    void onPresetChanged();
    void onCarChanged();
    void onSeatChanged();
    void onSpeedChanged();
    void onRoadChanged();
    // False when it turned the button back off and nothing else is to happen.
    bool onStartStop();

    MEZDelegate* delegate;
    PanelBuilder::Children children;                      // every control but the text buttons, in table order
    std::vector<std::unique_ptr<juce::Component>> extras; // the text buttons

    juce::ComboBox* carList = nullptr;
    juce::ComboBox* seatList = nullptr;
    juce::ComboBox* presetList = nullptr;
    juce::ComboBox* songList = nullptr;
    juce::ComboBox* roadList = nullptr;
    juce::ComboBox* speedList = nullptr;
    juce::ComboBox* outputList = nullptr;
    juce::Slider* balanceSlider = nullptr;
    juce::Slider* bassSlider = nullptr;
    juce::Slider* trebleSlider = nullptr;
    juce::Slider* yawSlider = nullptr;
    juce::Slider* pitchSlider = nullptr;
    juce::Slider* rollSlider = nullptr;
    juce::Slider* volumeSlider = nullptr;
    juce::Slider* transportSlider = nullptr;
    juce::Slider* referenceGainSlider = nullptr;
    juce::Slider* roadTrimSlider = nullptr;
    juce::ToggleButton* arncToggle = nullptr;
    juce::ToggleButton* esgToggle = nullptr;
    juce::ToggleButton* stereoToggle = nullptr;
    juce::ToggleButton* headphonesEqToggle = nullptr;
    juce::ToggleButton* subwooferToggle = nullptr;
    juce::ToggleButton* carToggle = nullptr;
    juce::ToggleButton* headTrackerToggle = nullptr;
    juce::ToggleButton* ecoToggle = nullptr;
    juce::Label* audioOutputLabel = nullptr;
    juce::Label* loopStartLabel = nullptr;
    juce::Label* timeLabel = nullptr;
    juce::Label* loopEndLabel = nullptr;
    juce::TextButton* plusButton = nullptr;
    juce::TextButton* minusButton = nullptr;
    juce::TextButton* startStopButton = nullptr;
    juce::TextButton* backButton = nullptr;
    juce::TextButton* forwardButton = nullptr;
    juce::TextButton* fileButton = nullptr;
    juce::TextButton* aboutButton = nullptr;
    juce::TextButton* setDataButton = nullptr;
    LabelValue* lowShelfGain = nullptr;
    LabelValue* lowShelfFreq = nullptr;
    LabelValue* highShelfGain = nullptr;
    LabelValue* highShelfFreq = nullptr;
    // Never disabled: "Set Data", "About", "Configuration", the endpoint
    // headings and the DSP endpoint's labels.
    std::vector<juce::Component*> alwaysEnabled;

    // ---- OSC (ZOKAComponentOsc.cpp, ZOKAComponentDspParams.cpp) ----
    void connectSender(juce::OSCSender& sender, int& connected, const juce::String& address, int port);
    void connectRemote();
    void connectDsp();
    void showZokaAlert(const juce::String& message);
    void sendFullState();
    void sendSeatsAndPresets();
    void sendSpeeds();
    void sendSongTimes();
    void sendSongPosition();
    void selectFromRemote(juce::ComboBox& list, int index);
    void headReference(int axis, float degrees);
    // A label edit of one of the six endpoint fields; false for other labels.
    bool endpointLabelChanged(juce::Label* label);
    void endpointNotice();
    void closeReceiveFile(bool keep);

    std::unique_ptr<OscPortListener> remoteListener;
    std::unique_ptr<OscPortListener> dspListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZOKAComponent)
};
