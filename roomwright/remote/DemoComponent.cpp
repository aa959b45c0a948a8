/*
 * Shows a playback page with songs, presets, volume, transport and audio devices, and turns its
 * controls into calls on the delegate. The project data the delegate holds is the shared state:
 * handlers change it, and updateView() sets the controls from it. `currentSong` is the song chosen
 * and `loadedSong` the one the player has, -1 after a failed load; where they differ, a start or a
 * click during playback loads the chosen one. While noise runs, a timer refreshes the time
 * display, which also moves on to the next song near the end of a file.
 */
#include "roomwright/remote/DemoComponent.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "ui/Dialogs.h"
#include "ui/ExternalText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// ---- Layout: x, y, width, height ----
constexpr int kWidth = 600, kHeight = 750;
const juce::Colour kBackground(0xff222222);
const juce::Rectangle<int> kSongLabel {24, 0, 240, 25};
constexpr int kSongX = 24, kPresetX = 280, kListTop = 28, kListPitch = 56, kListWidth = 240, kListHeight = 48;
const juce::Rectangle<int> kPresetLabel {280, 0, 240, 25};
const juce::Rectangle<int> kVolumeLabel {552, 0, 120, 25};
constexpr int kVolumeX = 592, kVolumeButton = 48;
constexpr int kVolumeUp3Y = 52, kVolumeUp1Y = 124, kVolumeDown1Y = 320, kVolumeDown3Y = 396;
const juce::Rectangle<int> kVolumeValue {568, 232, 80, 25};
const juce::Rectangle<int> kSkipBack {28, 476, 48, 48};
const juce::Rectangle<int> kSkipForward {592, 476, 48, 48};
const juce::Rectangle<int> kTransport {92, 488, 488, 24};
const juce::Rectangle<int> kTimeLabel {212, 512, 248, 25};
const juce::Rectangle<int> kLoopStartLabel {92, 512, 52, 25};
const juce::Rectangle<int> kLoopEndLabel {528, 512, 52, 25};
const juce::Rectangle<int> kStartStop {440, 544, 200, 48};
const juce::Rectangle<int> kAudioFile {24, 544, 95, 25};
const juce::Rectangle<int> kSetSongs {132, 544, 95, 25};
const juce::Rectangle<int> kAutoOpen {24, 573, 200, 20};
const juce::Rectangle<int> kOutputLabel {240, 580, 184, 24};
const juce::Rectangle<int> kOutputBox {240, 608, 184, 24};
const juce::Rectangle<int> kInputLabel {24, 40, 100, 23};
const juce::Rectangle<int> kInputBox {28, 100, 200, 23};
const juce::Rectangle<int> kAsio {28, 160, 150, 20};
constexpr int kHiddenFromRight = 160, kHiddenWidth = 100, kHiddenHeight = 24;
constexpr int kAboutY = 568, kOpenProjectY = 512;

// ---- Behaviour ----
constexpr int kTransportTimer = 0;
constexpr int kTransportPeriodMs = 200;
constexpr double kTransportMaxSeconds = 600.0;
constexpr int kWavFileType = 13;
constexpr int kSoundcardType = 17;
constexpr float kVolumeMax_dB = 10.0f, kVolumeMin_dB = -80.0f;
constexpr float kSkipSeconds = 10.0f;
constexpr float kAdvanceBeforeEnd_s = 1.0f; // the next song starts in the last second

// Controls are set with this so that filling the page does not call its own listeners, which would
// take the change for the user's.
const auto quiet = juce::dontSendNotification;

juce::String deviceName(const char* name)
{
    return externalText(name, kDeviceNameSize);
}

void fillDeviceBox(juce::ComboBox& box, const char (*names)[kDeviceNameSize], int32_t count)
{
    // Item ids are the device index plus 1, because a ComboBox takes id 0 as nothing selected:
    // device 0 has id 1, and an index of -1 selects none.
    box.clear(quiet);
    // The count is limited to the array's size, so a negative or too large one cannot lead the
    // loop outside the names.
    for (int i = 0; i < juce::jlimit(0, kDeviceNameCount, (int)count); ++i)
        box.addItem(deviceName(names[i]), i + 1);
}

MEZPreferences& preferences()
{
    return RoomwrightApplication::getPreferences();
}
} // namespace

// The gate is taken from the delegate before anything else is set up, so `d` must not be null, and
// both must outlive the page.
DemoComponent::DemoComponent(MEZDelegate* d)
    : ProjectTimer(d->projectGate), delegate(d)
{
    songLabel.setJustificationType(juce::Justification::centred);
    songLabel.setBounds(kSongLabel);
    addAndMakeVisible(songLabel);
    presetLabel.setJustificationType(juce::Justification::centred);
    presetLabel.setBounds(kPresetLabel);
    addAndMakeVisible(presetLabel);
    for (int k = 0; k < kMaxSongs; ++k)
        songButtons[(size_t)k] = makeListButton("song ", kSongX, k);
    for (int k = 0; k < kMaxPresetButtons; ++k)
        presetButtons[(size_t)k] = makeListButton("preset ", kPresetX, k);

    volumeLabel.setJustificationType(juce::Justification::centred);
    volumeLabel.setBounds(kVolumeLabel);
    addAndMakeVisible(volumeLabel);
    const std::pair<juce::TextButton*, int> volumeButtons[] = {
        {&volumeUp3, kVolumeUp3Y}, {&volumeUp1, kVolumeUp1Y}, {&volumeDown1, kVolumeDown1Y}, {&volumeDown3, kVolumeDown3Y}};
    for (const auto& [button, y] : volumeButtons)
        button->setBounds(kVolumeX, y, kVolumeButton, kVolumeButton);
    volumeValue.setJustificationType(juce::Justification::centredRight);
    volumeValue.setBounds(kVolumeValue);
    addAndMakeVisible(volumeValue);
    skipBack.setBounds(kSkipBack);
    skipForward.setBounds(kSkipForward);

    transport.setName("transport");
    transport.setRange(0.0, kTransportMaxSeconds, 1.0);
    transport.setTextValueSuffix(" s");
    transport.setBounds(kTransport);
    transport.addListener(this);
    addAndMakeVisible(transport);
    timeLabel.setJustificationType(juce::Justification::centred);
    timeLabel.setBounds(kTimeLabel);
    loopStartLabel.setBounds(kLoopStartLabel);
    loopEndLabel.setBounds(kLoopEndLabel);
    for (juce::Label* label : {&timeLabel, &loopStartLabel, &loopEndLabel})
        addAndMakeVisible(*label);

    // The button flips its own state before buttonClicked() is called, which therefore reads the
    // state the user wants, not the one before the click.
    startStopButton.setClickingTogglesState(true);
    startStopButton.setBounds(kStartStop);
    audioFileButton.setBounds(kAudioFile);
    setSongsButton.setBounds(kSetSongs);
    autoOpenButton.setBounds(kAutoOpen);
    asioButton.setBounds(kAsio);
    for (juce::Button* b : std::initializer_list<juce::Button*> {
             &volumeUp3, &volumeUp1, &volumeDown1, &volumeDown3, &skipBack, &skipForward, &startStopButton,
             &audioFileButton, &setSongsButton, &autoOpenButton, &asioButton, &aboutButton, &openProjectButton}) {
        b->addListener(this);
        addAndMakeVisible(*b);
    }

    outputBox.setTooltip("Output device (to loudspeakers)");
    inputBox.setTooltip("Input device (from microphone)");
    inputLabel.setBounds(kInputLabel);
    inputBox.setBounds(kInputBox);
    for (juce::Label* label : {&outputLabel, &inputLabel})
        addAndMakeVisible(*label);
    for (MenuComboBox* box : {&outputBox, &inputBox}) {
        box->addListener(this);
        // With true, clicks on the boxes' child components are reported as well; mouseUp() uses
        // them to refresh the device lists.
        box->addMouseListener(this, true);
        addAndMakeVisible(*box);
    }

    // The loop above made these visible along with the others, so they are hidden after it.
    aboutButton.setVisible(false);
    openProjectButton.setVisible(false);
    asioButton.setVisible(false);

    // The size change calls resized(), which places the output controls and the hidden buttons.
    // Registering comes last, when the page is complete.
    setSize(kWidth, kHeight);
    delegate->registerComponent(this);
}

// Builds button `k` of a column, counted from 0: k = 2 is named with a 3 and stands at y = 28 + 56
// * 2 = 140. The text stays "Empty" until updateView() fills it in; the caller owns the button.
std::unique_ptr<juce::TextButton> DemoComponent::makeListButton(const juce::String& prefix, int x, int k)
{
    auto button = std::make_unique<juce::TextButton>(prefix + juce::String(k + 1));
    button->setButtonText("Empty");
    button->setBounds(x, kListTop + kListPitch * k, kListWidth, kListHeight);
    button->addListener(this);
    addAndMakeVisible(*button);
    return button;
}

DemoComponent::~DemoComponent()
{
    stopTimer(kTransportTimer);
    delegate->unregisterComponent(this);
}

// ---- View ----

bool DemoComponent::headphoneOutput() const
{
    const NoiseSettings& noise = delegate->project.noise;
    // Mode 2 counts as headphones only while binaural saving is on. The answer decides which of
    // the two output device indexes the output box shows and changes.
    return noise.mode == 1 || (noise.mode == 2 && noise.save_binaural != 0);
}

int DemoComponent::presetOfButton(int k) const
{
    const DisplayState& display = delegate->project.display;
    int j = 0;
    for (int i = 0; i < kDspPresets; ++i)
        if (display.preset_on[i] != 0 && j++ == k)
            return i;
    return -1;
}

void DemoComponent::setDeviceControlsEnabled(bool enabled)
{
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &outputLabel, &outputBox, &inputLabel, &inputBox, &asioButton})
        c->setEnabled(enabled);
}

// Sets the controls from the project and the song list. It does more than draw: it can replace the
// noise type, select a first preset, start or stop the timer and, through updateTimeDisplay(),
// move on to the next song.
void DemoComponent::updateView()
{
    NoiseSettings& noise = delegate->project.noise;
    MeasurementSettings& m = delegate->project.measurement;
    const DeviceNameLists& names = delegate->project.device_names;

    // Only a WAV file or the live input may play here.
    if (noise.type != kWavFileType && noise.type != kSoundcardType) {
        // Playback of the old type ends before the type changes under it.
        delegate->stopNoise(false);
        noise.type = kWavFileType;
        delegate->setNoiseSettings(noise);
    }

    volumeValue.setText(juce::String::formatted("%g", (double)noise.volume_dB) + " dB", quiet);

    fillDeviceBox(outputBox, names.output_names, names.output_count);
    outputBox.addSeparator();
    // A command placed among the devices. comboBoxChanged() recognises its id and puts the device
    // selection back.
    outputBox.addItem("Input: Toggle WAV - Realtime", kToggleInputId);
    if (headphoneOutput()) {
        outputLabel.setText("Headphones Output / Input", quiet);
        outputBox.setSelectedId(m.hp_output_device_index + 1, quiet);
    } else {
        outputLabel.setText("Audio Output / Input", quiet);
        outputBox.setSelectedId(m.output_device_index + 1, quiet);
    }
    fillDeviceBox(inputBox, names.input_names, names.input_count);
    inputBox.setSelectedId(m.input_device_index + 1, quiet);

    for (auto& song : songButtons)
        song->setVisible(false);
    inputLabel.setVisible(false);
    inputBox.setVisible(false);
    // Live input and songs share the left column, so one set of controls is hidden whenever the
    // other shows.
    const bool live = noise.type == kSoundcardType;
    audioFileButton.setEnabled(!live);
    setSongsButton.setEnabled(!live);
    if (live) {
        songLabel.setText("Realtime Input", quiet);
        inputLabel.setVisible(true);
        inputBox.setVisible(true);
    } else {
        songLabel.setText("Need to set songs...", quiet);
        if (songCount > 0)
            songLabel.setText("Song", quiet);
        for (int k = 0; k < songCount; ++k) {
            songButtons[(size_t)k]->setButtonText(titles[(size_t)k]);
            songButtons[(size_t)k]->setVisible(true);
        }
    }

    // All buttons go off before one goes on, so at most one is lit; a `currentSong` that is
    // neither a song nor the audio file lights none.
    for (auto& song : songButtons)
        song->setToggleState(false, quiet);
    audioFileButton.setToggleState(false, quiet);
    if (currentSong >= 0 && currentSong < kMaxSongs)
        songButtons[(size_t)currentSong]->setToggleState(true, quiet);
    else if (currentSong == kAudioFileSong)
        audioFileButton.setToggleState(true, quiet);

    DisplayState& display = delegate->project.display;
    presetLabel.setText("No presets found...", quiet);
    for (auto& preset : presetButtons) {
        preset->setVisible(false);
        preset->setToggleState(false, quiet);
    }
    // Buttons are given out in preset order, skipping those that are off, which is the order
    // presetOfButton() counts in. The two must stay alike, or a click selects another preset than
    // the one shown.
    int shown = 0;
    for (int i = 0; i < kDspPresets; ++i) {
        if (display.preset_on[i] == 0)
            continue;
        if (shown < kMaxPresetButtons) {
            juce::TextButton& button = *presetButtons[(size_t)shown];
            button.setButtonText(externalText(display.preset_name[i], kNameSize));
            button.setVisible(true);
            // With no preset chosen yet (-1), the first one that is on is selected here, so its
            // button lights up in the same pass.
            if (shown == 0 && display.preset == -1) {
                display.preset = i;
                delegate->selectDspPreset(i);
            }
            button.setToggleState(display.preset == i, quiet);
        }
        // Counts past the last button too; presets beyond kMaxPresetButtons are simply not shown.
        ++shown;
    }
    if (shown > 0)
        presetLabel.setText("Preset", quiet);

    updateTimeDisplay(true);

    const bool playing = delegate->noiseRunning;
    startStopButton.setToggleState(playing, quiet);
    setDeviceControlsEnabled(!playing);
    if (playing) {
        // Checked first because starting a running timer again would restart its period at each
        // view update.
        if (!isTimerRunning(kTransportTimer))
            startTimer(kTransportTimer, kTransportPeriodMs);
    } else if (isTimerRunning(kTransportTimer)) {
        stopTimer(kTransportTimer);
    }
}

void DemoComponent::updateTimeDisplay(bool updateRange)
{
    const TransportDisplay::Times t = transportDisplay.show(*delegate, updateRange);

    // Only a song that plays moves on; a stopped page or the live input stays.
    const bool playingFile = delegate->noiseRunning && delegate->project.noise.type == kWavFileType;
    // A 180 s song moves on from 179 s: 178.8 + 1 is still below 180, 179 + 1 is not. `advancing`
    // stops the updateView() call below from coming back here and skipping a further song.
    if (songCount <= 0 || !playingFile || advancing || t.position + kAdvanceBeforeEnd_s < t.length)
        return;
    advancing = true;
    // After the last song comes the first: with three songs, 1 goes to 2 and 2 goes to 0.
    currentSong = currentSong + 1 >= songCount ? 0 : currentSong + 1;
    // The old song has to be silent and stopped before selectSong() loads another file into the
    // player.
    fadeOutAndStop();
    loadedSong = currentSong;
    selectSong(currentSong);
    delegate->startNoiseFadeIn();
    delegate->startNoise();
    // Takes the button and timer state from noiseRunning, so a start that failed shows as stopped.
    updateView();
    advancing = false;
}

void DemoComponent::projectTimerCallback(int timerId)
{
    if (timerId == kTransportTimer)
        updateTimeDisplay(false);
}

// ---- Songs ----

bool DemoComponent::scanSongs(const juce::File& folder)
{
    songCount = 0;
    juce::Array<juce::File> files = folder.findChildFiles(juce::File::findFiles, false, "S*.wav");
    // Natural order compares digits as numbers, so S2 comes before S10.
    std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFileNameWithoutExtension().compareNatural(b.getFileNameWithoutExtension()) < 0;
    });
    for (const juce::File& file : files) {
        // Songs beyond kMaxSongs are left out, as there is neither an array entry nor a button for
        // them.
        if (songCount == kMaxSongs)
            break;
        const juce::String name = file.getFileNameWithoutExtension();
        const int blank = name.indexOfChar(' ');
        // The title is what follows the first blank: "S03 Slow Waltz.wav" gives "Slow Waltz", and
        // "S03.wav" an empty title.
        titles[(size_t)songCount] = blank < 0 ? juce::String() : name.substring(blank + 1);
        songFiles[(size_t)songCount] = file;
        ++songCount;
    }
    if (songCount > 0) {
        // A shorter list than before may no longer reach the current song.
        if (currentSong >= songCount)
            currentSong = 0;
        return true;
    }
    songsFolder = juce::File("~");
    preferences().setLastDEMOdirectory(songsFolder);
    return false;
}

bool DemoComponent::reloadSongs()
{
    songsFolder = preferences().getLastDEMOdirectory();
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // The home folder stands for no songs folder chosen and is not searched here.
    if (songsFolder != home && scanSongs(songsFolder)) {
        updateView();
        return true;
    }
    // Both are set alike, so buttonClicked() sees no song waiting to be loaded. The view is not
    // updated on this path; buttonClicked() does that at its end.
    currentSong = loadedSong = kAudioFileSong;
    songCount = 0;
    return false;
}

void DemoComponent::selectSong(int index)
{
    // The file as scanned: a name rebuilt from the song's position would miss
    // songs numbered with gaps (S1, S2, S10).
    const bool known = index >= 0 && index < songCount;
    // A failed load or an index outside the list leaves -1, which differs from any song, so the
    // next start tries again.
    loadedSong = known && delegate->wavLoad(songFiles[(size_t)index]) ? index : -1;
    updateTimeDisplay(true);
}

void DemoComponent::ensureCurrentSong()
{
    // Does nothing when the song is already loaded, as loading it again is not needed.
    if (currentSong >= 0 && currentSong < kMaxSongs && (loadedSong == -1 || loadedSong != currentSong))
        selectSong(currentSong);
}

// ---- Controls ----

bool DemoComponent::startFromSilence()
{
    // The fade-in is asked for before the start, so that it is in place when the sound begins.
    delegate->startNoiseFadeIn();
    return delegate->startNoise();
}

void DemoComponent::fadeOutAndStop()
{
    // The fade comes before the stop, which would otherwise cut the sound off.
    delegate->fadeOutNoise();
    delegate->stopNoise(false);
}

void DemoComponent::stepVolume(float dB)
{
    NoiseSettings& noise = delegate->project.noise;
    // Steps end at the limits: 9 dB plus 3 gives 10, and -79 dB minus 3 gives -80.
    noise.volume_dB = juce::jlimit(kVolumeMin_dB, kVolumeMax_dB, noise.volume_dB + dB);
    delegate->setNoiseVolume(noise);
}

void DemoComponent::chooseSongsFolder()
{
    FileRequest request;
    request.title = "Please select songs directory...";
    request.start = preferences().getLastDEMOdirectory();
    request.kind = FileRequest::Kind::folder;
    const juce::File folder = Dialogs::get().chooseFile(request);
    // An empty file means that no folder was chosen; the folder and songs in use stay.
    if (folder == juce::File())
        return;
    songsFolder = folder;
    preferences().setLastDEMOdirectory(folder);
    reloadSongs();
}

// Start/stop and the hidden buttons are dealt with first and return. The others only note a choice
// or act on it, then run on to the common end, which changes songs if needed and updates the view.
void DemoComponent::buttonClicked(juce::Button* button)
{
    NoiseSettings& noise = delegate->project.noise;
    if (button == &startStopButton) {
        if (startStopButton.getToggleState()) {
            // There is no audio file to play, so the button is released again before any device
            // control is disabled.
            if (noise.type == kWavFileType && currentSong == kAudioFileSong && !delegate->isWavLoaded()) {
                loadedSong = -1;
                startStopButton.setToggleState(false, quiet);
                return;
            }
            // Devices are locked before the start, so they must be unlocked again if it fails.
            setDeviceControlsEnabled(false);
            // A song clicked while stopped was only noted in `currentSong`; it is loaded here, at
            // the start.
            if (noise.type == kWavFileType && currentSong >= 0 && currentSong < kMaxSongs && currentSong != loadedSong)
                selectSong(currentSong);
            if (!startFromSilence()) {
                startStopButton.setToggleState(false, quiet);
                setDeviceControlsEnabled(true);
                return;
            }
        } else {
            fadeOutAndStop();
            setDeviceControlsEnabled(true);
        }
        updateView();
        return;
    }
    if (button == &asioButton) {
        delegate->getAudioDeviceNames(delegate->project.device_names);
        MeasurementSettings& m = delegate->project.measurement;
        // The names were just read anew and an old index might now mean another device, so all
        // three go back to the first.
        m.input_device_index = m.output_device_index = m.hp_output_device_index = 0;
        delegate->setMeasurementSettings(m);
        updateView();
        return;
    }
    if (button == &aboutButton) {
        delegate->showAboutBox();
        return;
    }
    if (button == &openProjectButton) {
        delegate->openMeasurement();
        return;
    }

    // Only the choice is stored. Loading is left to the check at the end while playing, or to the
    // next start.
    for (int k = 0; k < kMaxSongs; ++k)
        if (button == songButtons[(size_t)k].get())
            currentSong = k;
    for (int k = 0; k < kMaxPresetButtons; ++k) {
        if (button != presetButtons[(size_t)k].get())
            continue;
        const int preset = presetOfButton(k);
        if (preset >= 0) {
            delegate->project.display.preset = preset;
            delegate->selectDspPreset(preset);
        }
    }
    if (button == &audioFileButton) {
        // Playback ends before the file is chosen, as the choice may replace the file being
        // played.
        if (startStopButton.getToggleState()) {
            fadeOutAndStop();
            updateView();
        }
        if (delegate->chooseAudioInputFile())
            currentSong = loadedSong = kAudioFileSong;
        else
            loadedSong = -1;
    }
    if (button == &volumeUp1)
        stepVolume(1.0f);
    else if (button == &volumeDown1)
        stepVolume(-1.0f);
    else if (button == &volumeUp3)
        stepVolume(3.0f);
    else if (button == &volumeDown3)
        stepVolume(-3.0f);
    if (button == &skipForward || button == &skipBack) {
        const float step = button == &skipForward ? kSkipSeconds : -kSkipSeconds;
        // Only the position moves, by 10 s either way; the ends of the range are passed on as the
        // slider has them.
        delegate->setPlaybackRange((float)transport.getValue() + step, (float)transport.getMinValue(),
                                   (float)transport.getMaxValue());
    }
    if (button == &setSongsButton)
        chooseSongsFolder();

    // A new song chosen while playing takes over at once.
    if (startStopButton.getToggleState() && currentSong != loadedSong) {
        fadeOutAndStop();
        // The audio file is not started from here; after the stop it waits for the start button.
        if (currentSong != kAudioFileSong) {
            selectSong(currentSong);
            startFromSilence();
        }
    }
    updateView();
}

void DemoComponent::comboBoxChanged(juce::ComboBox* box)
{
    MeasurementSettings& m = delegate->project.measurement;
    if (box == &outputBox) {
        const bool headphones = headphoneOutput();
        // Worked out before anything changes, as the box already shows the new choice and may have
        // to be set back.
        const int current = (headphones ? m.hp_output_device_index : m.output_device_index) + 1;
        const int id = outputBox.getSelectedId();
        // The device cannot change while it plays, so the box returns to the one in use.
        if (delegate->noiseRunning) {
            outputBox.setSelectedId(current, quiet);
            return;
        }
        if (id == kToggleInputId) {
            // The box goes back to the real device first, since the toggle item names none.
            outputBox.setSelectedId(current, quiet);
            NoiseSettings& noise = delegate->project.noise;
            noise.type = noise.type == kSoundcardType ? kWavFileType : kSoundcardType;
            delegate->setNoiseSettings(noise);
            updateView();
            return;
        }
        (headphones ? m.hp_output_device_index : m.output_device_index) = id - 1;
        delegate->setAudioDevices(m);
        return;
    }
    if (box == &inputBox) {
        if (delegate->noiseRunning) {
            inputBox.setSelectedId(m.input_device_index + 1, quiet);
            return;
        }
        // The reverse of fillDeviceBox(): id 1 is device 0.
        m.input_device_index = inputBox.getSelectedId() - 1;
        delegate->setAudioDevices(m);
    }
}

void DemoComponent::sliderValueChanged(juce::Slider* slider)
{
    if (slider != &transport)
        return;
    delegate->setPlaybackRange((float)transport.getValue(), (float)transport.getMinValue(),
                               (float)transport.getMaxValue());
    updateTimeDisplay(false);
}

bool DemoComponent::isDeviceBox(const juce::Component* c) const
{
    // The event may come from a child inside a box, so the parents are asked as well as the boxes
    // themselves.
    return c != nullptr && (c == &outputBox || c == &inputBox || outputBox.isParentOf(c) || inputBox.isParentOf(c));
}

void DemoComponent::mouseUp(const juce::MouseEvent& e)
{
    // Clicks on the page's own surface arrive here too and must not trigger a device query.
    if (!isDeviceBox(e.eventComponent))
        return;
    // Names are read anew after a click on a box, so that the lists follow devices connected since
    // the last time.
    delegate->getAudioDeviceNames(delegate->project.device_names);
    updateView();
}

// ---- Layout and painting ----

void DemoComponent::resized()
{
    outputLabel.setBounds(kOutputLabel);
    outputBox.setBounds(kOutputBox);
    // Measured from the right edge: at the width of 600 this gives 440.
    const int x = getWidth() - kHiddenFromRight;
    aboutButton.setBounds(x, kAboutY, kHiddenWidth, kHiddenHeight);
    openProjectButton.setBounds(x, kOpenProjectY, kHiddenWidth, kHiddenHeight);
}

void DemoComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}
