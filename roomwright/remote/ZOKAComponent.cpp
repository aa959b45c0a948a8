/*
 * Runs a control page for auralization: the car, song and road files of one directory fill its
 * lists, and choices made there go to the controller. Handlers change the page's own members or
 * the controller's project, and most then call updateFromSettings, which writes that state back
 * into the controls without notification. A change the running stream cannot take is wrapped in a
 * fade-out and stop, the change, and a restart with a fade-in. Lists, file tables and counts share
 * one index, so they are filled together by the directory scan.
 */
#include "roomwright/remote/ZOKAComponent.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "roomwright/remote/OscPortListener.h"
#include "roomwright/remote/TransportDisplay.h"
#include "roomwright/tuning/PresetNames.h"
#include "ui/Dialogs.h"
#include "ui/ExternalText.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
using Row = PanelControl;

constexpr int kWidth = 1400;
constexpr int kHeight = 750;
const juce::Colour kBackground(0xff222222);

constexpr float kHeadingFont = 20.0f;  // "Car", "Seat", ... "Configuration"
constexpr float kSmallFont = 14.0f;    // endpoint captions and fields, "LS", "HS", value labels
constexpr int kToneBoxWidth = 40;      // balance, bass, treble
constexpr int kAngleBoxWidth = 55;     // yaw, pitch, roll, volume
constexpr int kLevelBoxWidth = 65;     // reference gain, road-noise trim
// Used twice, by the table and by resized, which puts the box back to these bounds.
const juce::Rectangle<int> kOutputListBounds {796, 491, 240, 24};

// The other items of the preset list have the preset index plus one as id, so this must stay
// outside 1..kDspPresets.
constexpr int kPresetMainConfigurationId = 100; // "Auralization Tuning Tool": no DSP preset
constexpr float kStartTrackingRangeDeg = 180.0f;
constexpr int kSkipSeconds = 10;
constexpr int kKmhPerSpeedStep = 20;
constexpr int kWavFileType = 13;          // "noise:type" of a WAV file's playback
constexpr int kHeadphoneMode = 1;         // "noise:mode": headphone auralization
constexpr int kStereoMode = 2;            //               stereo playback

const char* const kDegrees = "\xcb\x9a"; // UTF-8 of the ring above

const char* const kCarPattern = "C*.zeqc";
const char* const kSongPattern = "S*.wav";
const char* const kRoadPattern = "R*.wav";

// The names are keys: the constructor finds each control by its exact name through control<T>(),
// so a renamed row needs the same change there. Slider and value rows carry minimum, maximum and
// step after their bounds, then the unit text where there is one.
std::vector<PanelControl> table()
{
    return {
        Row::label("car heading label", "Car", {44, 40, 200, 25}).font(kHeadingFont).left(),
        Row::combo("car combo box", {44, 76, 200, 24}),
        Row::label("seat heading label", "Seat", {44, 120, 200, 25}).font(kHeadingFont).left(),
        Row::combo("seat combo box", {44, 152, 200, 24}),
        Row::label("preset heading label", "Preset", {44, 200, 200, 25}).font(kHeadingFont).left(),
        Row::combo("preset combo box", {44, 232, 200, 24}),
        Row::label("balance label", "Balance", {16, 287, 80, 24}).left(),
        Row::label("bass label", "Bass", {16, 315, 80, 24}).left(),
        Row::label("treble label", "Treble", {16, 343, 80, 24}).left(),
        Row::slider("balance slider", {96, 288, 160, 24}, -10, 10, 1),
        Row::slider("bass slider", {96, 316, 160, 24}, -10, 10, 1),
        Row::slider("treble slider", {96, 344, 160, 24}, -10, 10, 1),

        Row::label("song heading label", "Song", {312, 40, 200, 25}).font(kHeadingFont).left(),
        Row::combo("song combo box", {312, 76, 200, 24}),
        Row::label("road heading label", "Road", {312, 116, 200, 25}).font(kHeadingFont).left(),
        Row::combo("road combo box", {312, 152, 200, 24}),
        Row::label("speed heading label", "Speed", {312, 196, 200, 25}).font(kHeadingFont).left(),
        Row::combo("speed combo box", {312, 232, 200, 24}),
        Row::toggle("arnc toggle button", "ARNC", {308, 288, 136, 24}),
        Row::toggle("esg toggle button", "ESG", {308, 316, 136, 24}),
        Row::label("yaw label", "yaw", {296, 411, 55, 20}).left(),
        Row::label("pitch label", "pitch", {296, 431, 55, 20}).left(),
        Row::label("roll label", "roll", {296, 451, 55, 20}).left(),
        Row::slider("yaw slider", {348, 412, 200, 20}, -180, 180, 1, kDegrees).box(kAngleBoxWidth),
        Row::slider("pitch slider", {348, 432, 200, 20}, -180, 180, 1, kDegrees).box(kAngleBoxWidth),
        Row::slider("roll slider", {348, 452, 200, 20}, -180, 180, 1, kDegrees).box(kAngleBoxWidth),

        Row::label("volume heading label", "Volume", {528, 40, 120, 25}).font(kHeadingFont).left(),
        Row::slider("volume slider", {556, 76, 88, 372}, 0, 100, 1).box(kAngleBoxWidth),
        Row::slider("transport slider", {92, 476, 488, 24}, 0, 600, 1, " s"),
        Row::label("loop start label", "0", {92, 500, 52, 25}).left(),
        Row::label("time label", "101 / -120", {212, 500, 248, 25}).centred(),
        Row::label("loop end label", "0", {528, 500, 52, 25}),

        Row::label("configuration label", "Configuration", {796, 40, 200, 25}).font(kHeadingFont).left(),
        Row::label("remote heading label", "ZOKA VR PC Application", {796, 100, 240, 20}).left(),
        Row::label("remote address caption", "IP address", {815, 118, 100, 20}).font(kSmallFont).left(),
        Row::label("remote send port caption", "send port", {815, 136, 100, 20}).font(kSmallFont).left(),
        Row::label("remote receive port caption", "receive port", {815, 155, 100, 20}).font(kSmallFont).left(),
        Row::label("remote address label", "", {915, 118, 120, 20}).font(kSmallFont).left(),
        Row::label("remote send port label", "", {915, 136, 80, 20}).font(kSmallFont).left(),
        Row::label("remote receive port label", "", {915, 155, 80, 20}).font(kSmallFont).left(),
        Row::label("dsp heading label", "ZOKA DSP Application", {796, 175, 240, 20}).left(),
        Row::label("dsp address caption", "IP address", {815, 193, 100, 20}).font(kSmallFont).left(),
        Row::label("dsp send port caption", "send port", {815, 211, 100, 20}).font(kSmallFont).left(),
        Row::label("dsp receive port caption", "receive port", {815, 230, 100, 20}).font(kSmallFont).left(),
        Row::label("dsp address label", "", {915, 193, 120, 20}).font(kSmallFont).left(),
        Row::label("dsp send port label", "", {915, 211, 80, 20}).font(kSmallFont).left(),
        Row::label("dsp receive port label", "", {915, 231, 80, 19}).font(kSmallFont).left(),

        Row::toggle("stereo toggle button", "Stereo", {796, 259, 80, 24}),
        Row::slider("reference gain slider", {872, 260, 164, 24}, -30, 10, 0.5, " dB").box(kLevelBoxWidth),
        Row::toggle("headphones eq toggle button", "Headphones EQ", {796, 283, 150, 24}),
        Row::label("ls label", "LS", {810, 311, 40, 20}).font(kSmallFont).left(),
        Row::value("low shelf gain label", "-6.2 dB", {856, 311, 70, 20}, -12, 12, 0.1, " dB").font(kSmallFont),
        Row::value("low shelf frequency label", "105 Hz", {925, 311, 80, 20}, 40, 500, 1, " Hz").font(kSmallFont),
        Row::label("hs label", "HS", {810, 335, 40, 20}).font(kSmallFont).left(),
        Row::value("high shelf gain label", "2.1 dB", {856, 335, 70, 20}, -12, 12, 0.1, " dB").font(kSmallFont),
        Row::value("high shelf frequency label", "2500 Hz", {925, 335, 80, 20}, 1000, 10000, 10, " Hz")
            .font(kSmallFont),
        Row::toggle("subwoofer toggle button", "Subwoofer", {796, 359, 150, 24}),
        Row::label("roadnoise trim label", "Roadnoise Trim", {796, 387, 132, 24}).left(),
        Row::slider("road trim slider", {815, 407, 221, 24}, -12, 12, 0.5, " dB").box(kLevelBoxWidth),
        Row::toggle("car toggle button", "Car", {796, 431, 65, 24}),
        Row::toggle("ov ht toggle button", "OV HT", {867, 431, 65, 24}),
        Row::toggle("eco toggle button", "Eco", {941, 431, 65, 24}),
        Row::label("audio output label", "Audio Output", {791, 463, 130, 24}).left(),
        Row::combo("output combo box", kOutputListBounds),
    };
}

// The numbering in a file name ("C12 Sedan") runs before its first blank.
juce::String itemName(const juce::File& file)
{
    // "C12 Sedan" gives "Sedan". A name without a blank gives an empty string, which itemText
    // replaces with the file's own name for the list.
    return file.getFileNameWithoutExtension().fromFirstOccurrenceOf(" ", false, false);
}

// A list item needs a text: an unnamed file shows its own name.
juce::String itemText(const juce::String& name, const juce::File& file)
{
    return name.isNotEmpty() ? name : file.getFileNameWithoutExtension();
}

// Regular files (or links to one) directly in the folder whose names match the
// pattern, in natural order (case ignored, digit runs by value), at most
// `limit` of them; more are left out with one line on standard error.
std::vector<juce::File> listKind(const juce::File& folder, const char* pattern, int limit)
{
    std::vector<juce::File> files;
    for (const juce::File& f : folder.findChildFiles(juce::File::findFiles, false, pattern)) {
        // stat follows a link to its target, so a link to a regular file passes while a dangling
        // link or a pipe is left out.
        struct stat info {};
        if (::stat(f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode))
            files.push_back(f);
    }
    // Sorted before the cut below, so the files kept are the first in order. Natural order puts
    // "C2" before "C10".
    std::stable_sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFileNameWithoutExtension().compareNatural(b.getFileNameWithoutExtension(), false) < 0;
    });
    if ((int)files.size() > limit) {
        std::fprintf(stderr, "Warning: %s holds more than %d files of the pattern %s; the others are not listed.\n",
                     folder.getFullPathName().toRawUTF8(), limit, pattern);
        files.resize((size_t)limit);
    }
    return files;
}

MEZPreferences& preferences()
{
    return RoomwrightApplication::getPreferences();
}

void binauralSubFromNoise(const NoiseSettings& n, float (&sub)[ZOKAComponent::kBinauralSubValues])
{
    // The order is shared with binauralSubToNoise: 0 to 7 are the first subwoofer with its switch
    // in front, 8 to 15 the second likewise. Change both functions together.
    const float values[ZOKAComponent::kBinauralSubValues] = {
        (float)n.binaural_sub_on,  n.binaural_sub_dB,  n.binaural_sub_ms,  n.binaural_sub_ext_dB,
        n.binaural_sub_Hz,         n.binaural_sub_Cthr_dB, n.binaural_sub_Cratio, n.binaural_sub_Lthr_dB,
        (float)n.binaural_sub2_on, n.binaural_sub2_dB, n.binaural_sub2_ms, n.binaural_sub2_ext_dB,
        n.binaural_sub2_Hz,        n.binaural_sub2_Cthr_dB, n.binaural_sub2_Cratio, n.binaural_sub2_Lthr_dB,
    };
    // The first is the page's own "Subwoofer" switch.
    std::copy(values + 1, values + ZOKAComponent::kBinauralSubValues, sub + 1);
}

// Unlike the way in, this writes element 0 too, so the page's switch replaces the one in the
// project. The two switches travel as floats and are cast back to integers.
void binauralSubToNoise(const float (&sub)[ZOKAComponent::kBinauralSubValues], NoiseSettings& n)
{
    n.binaural_sub_on = (int32_t)sub[0];
    n.binaural_sub_dB = sub[1];
    n.binaural_sub_ms = sub[2];
    n.binaural_sub_ext_dB = sub[3];
    n.binaural_sub_Hz = sub[4];
    n.binaural_sub_Cthr_dB = sub[5];
    n.binaural_sub_Cratio = sub[6];
    n.binaural_sub_Lthr_dB = sub[7];
    n.binaural_sub2_on = (int32_t)sub[8];
    n.binaural_sub2_dB = sub[9];
    n.binaural_sub2_ms = sub[10];
    n.binaural_sub2_ext_dB = sub[11];
    n.binaural_sub2_Hz = sub[12];
    n.binaural_sub2_Cthr_dB = sub[13];
    n.binaural_sub2_Cratio = sub[14];
    n.binaural_sub2_Lthr_dB = sub[15];
}

bool inTable(int index, int count)
{
    // Also rejects -1, which a combo box returns as the index when nothing is selected, and an id
    // of 0 after the subtraction of one.
    return index >= 0 && index < count;
}
} // namespace

// The page built last. The position timer refreshes through it, and a page's destructor clears it
// only if it still points to that page.
ZOKAComponent* ZOKAComponent::currentPage = nullptr;

// ---- Construction ----

template <typename T> T* ZOKAComponent::control(const char* name) const
{
    // Searches the table's controls only, not the buttons in extras. A child with the right name
    // but another type is passed over. A miss asserts in debug builds and returns null, which the
    // constructor does not test, so a name must match its row in table().
    for (const auto& child : children)
        if (child->getName() == name)
            if (auto* typed = dynamic_cast<T*>(child.get()))
                return typed;
    jassertfalse;
    return nullptr;
}

juce::TextButton* ZOKAComponent::makeTextButton(const char* name, const char* text, juce::Rectangle<int> bounds)
{
    auto button = std::make_unique<juce::TextButton>(text);
    button->setName(name);
    button->addListener(this);
    button->setBounds(bounds);
    addAndMakeVisible(*button);
    // Taken before the move into extras, which owns the button from then on; the returned pointer
    // is valid as long as the page's extras are.
    auto* raw = button.get();
    extras.push_back(std::move(button));
    return raw;
}

// The timer base reads the gate from d, because bases are initialised before the delegate member.
// The body runs in a fixed order: build the children, look them up by name, then size the page and
// make it known to the controller.
ZOKAComponent::ZOKAComponent(MEZDelegate* d)
    : ProjectTimer(d->projectGate), delegate(d)
{
    children = PanelBuilder::build(*this, table(), PanelBuilder::Style {15.0f, kToneBoxWidth, 20, false},
                                   {this, this, this, nullptr, this});

    carList = control<juce::ComboBox>("car combo box");
    seatList = control<juce::ComboBox>("seat combo box");
    presetList = control<juce::ComboBox>("preset combo box");
    songList = control<juce::ComboBox>("song combo box");
    roadList = control<juce::ComboBox>("road combo box");
    speedList = control<juce::ComboBox>("speed combo box");
    outputList = control<juce::ComboBox>("output combo box");
    carList->setTooltip("Select Car");
    seatList->setTooltip("Select Seat");
    presetList->setTooltip("Select Preset");
    songList->setTooltip("Select Song");
    roadList->setTooltip("Select Road");
    speedList->setTooltip("Select Speed");
    outputList->setTooltip("Output device (to loudspeakers)");
    // The second argument includes nested children: a click on the box's text lands on a label
    // inside it, and mouseUp depends on hearing of it.
    outputList->addMouseListener(this, true);

    balanceSlider = control<juce::Slider>("balance slider");
    bassSlider = control<juce::Slider>("bass slider");
    trebleSlider = control<juce::Slider>("treble slider");
    yawSlider = control<juce::Slider>("yaw slider");
    pitchSlider = control<juce::Slider>("pitch slider");
    rollSlider = control<juce::Slider>("roll slider");
    volumeSlider = control<juce::Slider>("volume slider");
    volumeSlider->setSliderStyle(juce::Slider::LinearVertical);
    volumeSlider->setValue(volumeStep, juce::dontSendNotification);
    transportSlider = control<juce::Slider>("transport slider");
    // The three-value style is what gives the slider its minimum and maximum thumbs, the loop
    // start and end that the handlers read with getMinValue and getMaxValue.
    transportSlider->setSliderStyle(juce::Slider::ThreeValueHorizontal);
    transportSlider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    referenceGainSlider = control<juce::Slider>("reference gain slider");
    roadTrimSlider = control<juce::Slider>("road trim slider");
    roadTrimSlider->setValue(roadTrimDb, juce::dontSendNotification);

    arncToggle = control<juce::ToggleButton>("arnc toggle button");
    esgToggle = control<juce::ToggleButton>("esg toggle button");
    stereoToggle = control<juce::ToggleButton>("stereo toggle button");
    headphonesEqToggle = control<juce::ToggleButton>("headphones eq toggle button");
    subwooferToggle = control<juce::ToggleButton>("subwoofer toggle button");
    carToggle = control<juce::ToggleButton>("car toggle button");
    headTrackerToggle = control<juce::ToggleButton>("ov ht toggle button");
    ecoToggle = control<juce::ToggleButton>("eco toggle button");

    audioOutputLabel = control<juce::Label>("audio output label");
    loopStartLabel = control<juce::Label>("loop start label");
    timeLabel = control<juce::Label>("time label");
    loopEndLabel = control<juce::Label>("loop end label");

    // The endpoints as the controller read them from the preferences.
    const std::pair<const char*, juce::String> endpoints[] = {
        {"remote address label", d->ipAddress},      {"remote send port label", juce::String(d->sendPort)},
        {"remote receive port label", juce::String(d->receivePort)},
        {"dsp address label", d->ipAddress2},        {"dsp send port label", juce::String(d->sendPort2)},
        {"dsp receive port label", juce::String(d->receivePort2)},
    };
    // Each text is set before the page listens, so filling the fields does not look like an edit.
    // The false in setEditable keeps an edit when the field loses focus.
    for (const auto& [name, text] : endpoints) {
        auto* field = control<juce::Label>(name);
        field->setText(text, juce::dontSendNotification);
        field->setEditable(true, true, false);
        field->addListener(this);
    }

    plusButton = makeTextButton("plus button", "+", {592, 84, 48, 48});
    minusButton = makeTextButton("minus button", "-", {592, 396, 48, 48});
    startStopButton = makeTextButton("start stop button", "Start/Stop", {100, 416, 185, 48});
    // The button flips its own state before buttonClicked is called, so onStartStop reads the
    // state as what the user wants, not as what was.
    startStopButton->setClickingTogglesState(true);
    backButton = makeTextButton("back button", "<<", {28, 464, 48, 48});
    forwardButton = makeTextButton("forward button", ">>", {592, 464, 48, 48});
    fileButton = makeTextButton("file button", "File ...", {684, 432, 68, 24});
    fileButton->setVisible(false);
    aboutButton = makeTextButton("about button", "About", {684, 403, 68, 24});
    aboutButton->setVisible(false);
    setDataButton = makeTextButton("set data button", "Set Data", {796, 72, 240, 25});

    lowShelfGain = control<LabelValue>("low shelf gain label");
    lowShelfFreq = control<LabelValue>("low shelf frequency label");
    highShelfGain = control<LabelValue>("high shelf gain label");
    highShelfFreq = control<LabelValue>("high shelf frequency label");

    // These stay usable while the page is locked for want of a directory. Set Data must be among
    // them, since choosing a directory is what unlocks the page.
    alwaysEnabled = {setDataButton, aboutButton, control<juce::Component>("configuration label"),
                     control<juce::Component>("remote heading label"), control<juce::Component>("dsp heading label")};
    for (const char* name : {"dsp address caption", "dsp send port caption", "dsp receive port caption",
                             "dsp address label", "dsp send port label", "dsp receive port label"})
        alwaysEnabled.push_back(control<juce::Component>(name));

    // Calls resized at once, which needs the output list looked up above.
    setSize(kWidth, kHeight);
    // Source 0 is the "Off" entry of the speed list, so the page begins without a road speed.
    delegate->setPlaybackSource(0, roadTrimDb);
    currentPage = this;
    // Comes last, so the controller gets to know only a page whose controls are all in place.
    delegate->registerComponent(this);
}

ZOKAComponent::~ZOKAComponent()
{
    // Stopped first, so no tick reaches a page that is being taken down.
    stopTimer(PositionTimer);
    stopTimer(SongPositionTimer);
    // A page built later may have taken the pointer over; that one is left in place.
    if (currentPage == this)
        currentPage = nullptr;
    delegate->unregisterComponent(this);
    closeReceiveFile(false);
}

void ZOKAComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}

void ZOKAComponent::resized()
{
    // A resize can come before the constructor has looked the list up.
    if (outputList != nullptr)
        outputList->setBounds(kOutputListBounds);
}

// ---- Refresh ----

float ZOKAComponent::volumeStepToDb(int step)
{
    // Two straight lines in dB that meet at step 20, and a floor for 0. Step 1 gives -80 dB, step
    // 20 gives 19 / 19 * 40 - 80 = -40 dB, step 60 gives 40 / 80 * 40 - 40 = -20 dB and step 100
    // gives 0 dB. A step is about 2.1 dB below 20 and 0.5 dB above it.
    step = juce::jlimit(0, 100, step);
    if (step == 0)
        return -120.0f;
    if (step <= 20)
        return (float)(step - 1) / 19.0f * 40.0f - 80.0f;
    return (float)(step - 20) / 80.0f * 40.0f - 40.0f;
}

// The step is the page's own state and wins: updateFromSettings calls this at each full refresh,
// so a volume brought by a loaded project is overwritten.
void ZOKAComponent::storeVolume()
{
    delegate->project.noise.volume_dB = volumeStepToDb(volumeStep);
    delegate->setNoiseVolume(delegate->project.noise);
}

// Reads the controls themselves, not the project, so they must hold the wanted values before the
// call. After a car change this carries the page's EQ, stereo and subwoofer settings over into the
// newly loaded project; the first load of a directory goes the other way, through
// refreshAuralizationControls.
void ZOKAComponent::applyAuralizationSettings()
{
    NoiseSettings& noise = delegate->project.noise;
    noise.hp_eq = headphonesEqToggle->getToggleState() ? 1 : 0;
    noise.hp_eq_ls_dB = (float)lowShelfGain->getValue();
    noise.hp_eq_hs_dB = (float)highShelfGain->getValue();
    noise.hp_eq_ls_Hz = (float)lowShelfFreq->getValue();
    noise.hp_eq_hs_Hz = (float)highShelfFreq->getValue();
    noise.reference = stereoToggle->getToggleState() ? 1 : 0;
    noise.reference_gain_dB = (float)referenceGainSlider->getValue();
    binauralSubToNoise(binauralSub, noise);
    delegate->setNoiseSettings(noise);

    // The project's mixer is copied to currentMixer first, because that copy is what
    // applyMixerState is given.
    currentMixer = delegate->project.mixer;
    delegate->sendToZEQ(false);
    delegate->applyMixerState(currentMixer, false);

    // Calibration and filters are renewed here only for a running headphone stream.
    if (delegate->noiseRunning && currentProject.noise.mode == kHeadphoneMode) {
        delegate->updateCalibrationParams(false);
        delegate->updateAuralizationFilters();
    }
    delegate->updateHeadTrackerSettings();
}

void ZOKAComponent::refreshAuralizationControls()
{
    const NoiseSettings& noise = delegate->project.noise;
    constexpr auto quiet = juce::dontSendNotification;
    headphonesEqToggle->setToggleState(noise.hp_eq != 0, quiet);
    lowShelfGain->setValue(noise.hp_eq_ls_dB);
    highShelfGain->setValue(noise.hp_eq_hs_dB);
    lowShelfFreq->setValue(noise.hp_eq_ls_Hz);
    highShelfFreq->setValue(noise.hp_eq_hs_Hz);
    stereoToggle->setToggleState(noise.reference != 0, quiet);
    referenceGainSlider->setValue(noise.reference_gain_dB, quiet);
    // Shows the page's own switch, not the project's: element 0 is the one value
    // binauralSubFromNoise leaves alone.
    subwooferToggle->setToggleState(binauralSub[0] != 0.0f, quiet);
    binauralSubFromNoise(noise, binauralSub);
}

void ZOKAComponent::enableOutputControls(bool on)
{
    // Output device, head tracker, Eco and Car are fixed while a stream runs:
    // setStartNoiseSettings reads the three switches at a start, and onOutputChanged refuses a new
    // device.
    for (juce::Component* c : std::initializer_list<juce::Component*> {audioOutputLabel, outputList,
                                                                        headTrackerToggle, ecoToggle, carToggle})
        c->setEnabled(on);
}

void ZOKAComponent::setControlsEnabled(bool on)
{
    for (const auto& child : children)
        if (std::find(alwaysEnabled.begin(), alwaysEnabled.end(), child.get()) == alwaysEnabled.end())
            child->setEnabled(on);
    for (const auto& extra : extras)
        if (std::find(alwaysEnabled.begin(), alwaysEnabled.end(), extra.get()) == alwaysEnabled.end())
            extra->setEnabled(on);
    // Enabling everything above would also free the output controls during playback, so they are
    // locked again here.
    if (on && delegate->noiseRunning)
        enableOutputControls(false);
}

void ZOKAComponent::showPlayingState()
{
    startStopButton->setToggleState(true, juce::dontSendNotification);
    enableOutputControls(false);
}

void ZOKAComponent::updatePlayPosition(bool resetRange)
{
    // The display object keeps only references to the four controls and no state of its own, so a
    // temporary one is enough.
    TransportDisplay(*transportSlider, *timeLabel, *loopStartLabel, *loopEndLabel).show(*delegate, resetRange);
}

// The page's full refresh, run after nearly every change. It also acts: it sends the volume,
// starts or stops the two timers by whether the stream runs, and takes over the project's
// subwoofer values. Everything written to the lists, sliders and switches is quiet, or the
// handlers would call it again without end.
void ZOKAComponent::updateFromSettings()
{
    constexpr auto quiet = juce::dontSendNotification;
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // The home folder stands for "no directory chosen". The page is then locked and none of the
    // rest is refreshed.
    if (zokaDirectory.isNotEmpty() && juce::File(zokaDirectory) == home) {
        setControlsEnabled(false);
        return;
    }
    setControlsEnabled(true);

    volumeSlider->setValue(volumeStep, quiet);
    storeVolume();
    roadTrimSlider->setValue(roadTrimDb, quiet);
    roadList->setSelectedItemIndex(roadIndex, quiet);
    speedList->setSelectedItemIndex(speedIndex, quiet);
    yawSlider->setValue(delegate->headYaw.load(), quiet);
    pitchSlider->setValue(delegate->headPitch.load(), quiet);
    rollSlider->setValue(delegate->headRoll.load(), quiet);
    balanceSlider->setValue(balanceValue, quiet);
    bassSlider->setValue(bassValue, quiet);
    trebleSlider->setValue(trebleValue, quiet);
    arncToggle->setToggleState(arncOn != 0, quiet);
    esgToggle->setToggleState(esgOn != 0, quiet);

    // Unnamed devices are left out; each item keeps its list position as id.
    const DeviceNameLists& names = delegate->project.device_names;
    outputList->clear(quiet);
    // The stored count is held within the name table, so a count that is too large cannot read
    // past it.
    for (int i = 0; i < juce::jlimit(0, kDeviceNameCount, (int)names.output_count); ++i) {
        const char* name = names.output_names[i];
        const juce::String text = externalText(name, kDeviceNameSize);
        if (text.isNotEmpty())
            outputList->addItem(text, i + 1);
    }
    // Ids are the device index plus one, because a combo box keeps 0 for "nothing selected". With
    // names "A", "" and "B" the items have ids 1 and 3, and device index 2 selects "B".
    outputList->setSelectedId(delegate->project.measurement.output_device_index + 1, quiet);

    const DisplayState& display = delegate->project.display;
    presetList->clear(quiet);
    presetnames::addActivePresets(*presetList, display.preset_on, display.preset_name, kDspPresets, 1);
    // The extra item exists only while no DSP preset is selected. Once one is chosen, the next
    // refresh builds the list without it.
    if (display.preset < 0) {
        presetList->addItem("Auralization Tuning Tool", kPresetMainConfigurationId);
        presetList->setSelectedId(kPresetMainConfigurationId, quiet);
    } else {
        presetList->setSelectedId(display.preset + 1, quiet);
    }

    const NoiseSettings& noise = delegate->project.noise;
    seatList->clear(quiet);
    presetnames::addActivePresets(*seatList, noise.auralization_on, noise.auralization_name,
                                  kAuralizationPresets, 1);
    seatList->setSelectedId(noise.auralization_select + 1, quiet);

    headTrackerToggle->setToggleState(headTrackerOn != 0, quiet);
    ecoToggle->setToggleState(ecoOn != 0, quiet);
    carToggle->setToggleState(carOutputOn != 0, quiet);

    updatePlayPosition(true);

    if (delegate->noiseRunning) {
        startStopButton->setToggleState(true, quiet);
        enableOutputControls(false);
        // Timers that already run are left alone, or frequent refreshes would keep pushing their
        // next tick back. The two are started and stopped together, so testing one is enough.
        if (!isTimerRunning(PositionTimer)) {
            startTimer(PositionTimer, 200);
            startTimer(SongPositionTimer, 1000);
        }
    } else {
        startStopButton->setToggleState(false, quiet);
        enableOutputControls(true);
        if (isTimerRunning(PositionTimer)) {
            stopTimer(PositionTimer);
            stopTimer(SongPositionTimer);
        }
    }

    binauralSubFromNoise(noise, binauralSub);
}

void ZOKAComponent::projectTimerCallback(int timerId)
{
    // Range and loop thumbs stay as they are on a tick; they are set again when a song is loaded
    // or the page is refreshed in full.
    if (timerId == PositionTimer && currentPage != nullptr)
        currentPage->updatePlayPosition(false);
    if (timerId == SongPositionTimer)
        sendSongPosition();
}

// ---- The ZOKA directory ----

void ZOKAComponent::chooseDirectory()
{
    // The directory's first car replaces the open project.
    if (!delegate->offerToSaveChanges())
        return;
    FileRequest request;
    request.title = "Please select input directory...";
    request.start = preferences().getLastZOKAdirectory();
    request.kind = FileRequest::Kind::folder;
    const juce::File chosen = Dialogs::get().chooseFile(request);
    // An empty File means the chooser was cancelled, and the directory loaded before stays.
    if (chosen != juce::File()) {
        zokaDirectory = chosen.getFullPathName();
        // Must come before the load, which takes the folder from the preferences and not from the
        // member.
        preferences().setLastZOKAdirectory(chosen);
        loadZokaDirectory();
    }
    updateFromSettings();
}

// The order matters. The car comes first because it replaces the project, and the auralization
// controls are then filled from what it brought. Song and road follow, and only when all is shown
// is the page marked ready and its receive ports bound. The home folder or a failed scan locks the
// page and returns false.
bool ZOKAComponent::loadZokaDirectory()
{
    const juce::File folder = preferences().getLastZOKAdirectory();
    zokaDirectory = folder.getFullPathName();
    if (folder != juce::File::getSpecialLocation(juce::File::userHomeDirectory)
        && scanZokaDirectory(zokaDirectory)) {
        // All indices go back to 0 before loading: loadRoad keeps the current speed index where it
        // can, so a speed from the old directory would otherwise survive.
        songIndex = carIndex = speedIndex = roadIndex = 0;
        carList->setSelectedItemIndex(0, juce::dontSendNotification);
        songList->setSelectedItemIndex(0, juce::dontSendNotification);
        roadList->setSelectedItemIndex(0, juce::dontSendNotification);
        loadCar(0);
        refreshAuralizationControls();
        loadSong(0);
        loadRoad(0);
        speedList->setSelectedItemIndex(speedIndex, juce::dontSendNotification);
        setControlsEnabled(true);
        updateFromSettings();
        pageReady = 1;
        bindReceivePorts();
        return true;
    }
    setControlsEnabled(false);
    return false;
}

void ZOKAComponent::fillList(juce::ComboBox& list, const juce::StringArray& texts)
{
    list.clear(juce::dontSendNotification);
    // Item ids start at 1 because a combo box reserves 0. The handlers of these lists work with
    // the item index, which equals the index into the file tables.
    for (int i = 0; i < texts.size(); ++i)
        list.addItem(texts[i], i + 1);
    list.setSelectedItemIndex(0, juce::dontSendNotification);
}

bool ZOKAComponent::scanZokaDirectory(juce::String directory)
{
    const juce::File folder(directory);
    const std::vector<juce::File> cars = listKind(folder, kCarPattern, kMaxCars);
    // Songs are not looked for when there is no car, so a folder that is refused anyway gives no
    // warning about too many songs.
    const std::vector<juce::File> songs = cars.empty() ? std::vector<juce::File>()
                                                       : listKind(folder, kSongPattern, kMaxSongs);
    if (cars.empty() || songs.empty()) {
        // The tables and lists keep the directory loaded before.
        const juce::File home("~");
        // JUCE expands "~" to the home folder. Storing it makes the next updateFromSettings see
        // "no directory" and lock the page.
        zokaDirectory = home.getFullPathName();
        preferences().setLastZOKAdirectory(home);
        return false;
    }
    // Roads are optional, unlike cars and songs: with none, loadRoad offers only "Off".
    const std::vector<juce::File> roads = listKind(folder, kRoadPattern, kMaxRoads);

    juce::StringArray carTexts, songTexts, roadTexts;
    carCount = (int)cars.size();
    // listKind has cut the list to kMaxCars, so the fixed tables cannot overflow; the same holds
    // for songs and roads below.
    for (int i = 0; i < carCount; ++i) {
        carFiles[i] = cars[(size_t)i];
        carNames[i] = itemName(carFiles[i]);
        carTexts.add(itemText(carNames[i], carFiles[i]));
    }
    songCount = (int)songs.size();
    for (int i = 0; i < songCount; ++i) {
        songFiles[i] = songs[(size_t)i];
        songNames[i] = itemName(songFiles[i]);
        // The list shows the title only up to an equals sign, while songNames keeps all of it: "S3
        // Title=x" is listed as "Title" and stored as "Title=x".
        songTexts.add(itemText(songNames[i].upToFirstOccurrenceOf("=", false, false), songFiles[i]));
    }
    roadCount = (int)roads.size();
    for (int i = 0; i < roadCount; ++i) {
        roadFiles[i] = roads[(size_t)i];
        roadNames[i] = itemName(roadFiles[i]);
        roadTexts.add(itemText(roadNames[i], roadFiles[i]));
    }
    fillList(*carList, carTexts);
    fillList(*songList, songTexts);
    fillList(*roadList, roadTexts);
    return true;
}

void ZOKAComponent::loadCar(int i)
{
    // An index outside the table leaves the open project as it is.
    if (inTable(i, carCount))
        delegate->loadMeasurement(carFiles[i].getFullPathName());
}

void ZOKAComponent::loadSong(int i)
{
    if (!inTable(i, songCount))
        return;
    // A failed load leaves -1, which differs from songIndex, so the next start tries the song
    // again.
    loadedSong = delegate->wavLoad(songFiles[i]) ? i : -1;
    // The new song has its own length and loop, so range and loop thumbs are set again too.
    updatePlayPosition(true);
}

void ZOKAComponent::loadRoad(int i)
{
    // The speeds depend on the road file, so the list is rebuilt for each road. Index 0 is "Off"
    // in both outcomes, and the handlers rely on that.
    speedList->clear(juce::dontSendNotification);
    speedNames[0] = "Off";
    speedList->addItem(speedNames[0], 1);
    const int channels = inTable(i, roadCount) ? delegate->wavRoadLoad(roadFiles[i]) : 0;
    if (channels > 0) {
        // One stereo pair per speed step; pairs beyond the table are not offered.
        const int speeds = std::min(channels / 2, kMaxSpeeds - 1);
        // The count includes "Off". With room in the table, an 8-channel file has four pairs: 0,
        // 20, 40 and 60 km/h at indices 1 to 4, so speedCount is 5. A mono file has no pair and
        // leaves "Off" alone.
        speedCount = speeds + 1;
        for (int k = 1; k <= speeds; ++k) {
            speedNames[k] = juce::String(kKmhPerSpeedStep * (k - 1)) + " km/h";
            speedList->addItem(speedNames[k], k + 1);
        }
        // The chosen speed is kept where the new road has it, else lowered to the road's last one:
        // index 4 becomes 2 on a 4-channel road.
        speedIndex = std::min(speedIndex, speedCount - 1);
        speedList->setSelectedItemIndex(speedIndex, juce::dontSendNotification);
        delegate->setPlaybackSource(speedIndex, roadTrimDb);
    } else {
        speedCount = 1;
        speedIndex = 0;
        speedList->setSelectedItemIndex(0, juce::dontSendNotification);
    }
}

// ---- Playing ----

void ZOKAComponent::setStartNoiseSettings()
{
    // Fills only the project's copy; the caller must hand it to the controller with
    // setNoiseSettings before starting. Needed again after a car change, as the loaded project
    // replaces these fields.
    NoiseSettings& noise = delegate->project.noise;
    // Eco chooses headphone auralization, otherwise plain stereo playback.
    noise.mode = ecoOn ? kHeadphoneMode : kStereoMode;
    noise.type = kWavFileType;
    noise.tracking = headTrackerOn;
    // Rotation is the reverse of the head tracker switch, and save_binaural below the reverse of
    // the Car switch.
    noise.rotation = headTrackerOn ? 0 : 1;
    noise.save_binaural = carOutputOn ? 0 : 1;
    noise.binaural_sub_on = (int32_t)binauralSub[0];
    for (float& range : noise.tracking_range_deg)
        range = kStartTrackingRangeDeg;
}

// Callers pass true when they restart right after a change of song, car or seat, and false when
// playing is to end, as with Start/Stop or before a new file is chosen.
void ZOKAComponent::stopAuralization(bool keepHeadTracker)
{
    // A fade waits for the stream; one that does not run would only stall.
    if (delegate->noiseRunning)
        delegate->fadeOutNoise();
    delegate->stopNoise(keepHeadTracker);
}

void ZOKAComponent::restartAuralization()
{
    // The fade-in is set up before the stream starts, so its first samples are already part of it.
    delegate->startNoiseFadeIn();
    delegate->startNoise();
}

void ZOKAComponent::stopRoadPlayback()
{
    // As with the song, the fade-out is asked for only while the road stream runs; the stop itself
    // is made either way.
    if (delegate->playbackRunning)
        delegate->fadeOutPlayback();
    delegate->stopPlayback();
}

void ZOKAComponent::restartRoadPlayback()
{
    delegate->startPlaybackFadeIn();
    delegate->startPlayback();
}

// ---- Handlers ----

void ZOKAComponent::comboBoxChanged(juce::ComboBox* box)
{
    // The page's own refreshes select items quietly and so do not come back through here.
    if (box == outputList)
        onOutputChanged();
    else if (box == songList)
        onSongChanged();
    else if (box == presetList)
        onPresetChanged();
    else if (box == carList)
        onCarChanged();
    else if (box == seatList)
        onSeatChanged();
    else if (box == speedList)
        onSpeedChanged();
    else if (box == roadList)
        onRoadChanged();
}

void ZOKAComponent::onOutputChanged()
{
    MeasurementSettings& m = delegate->project.measurement;
    if (delegate->noiseRunning) {
        // The device cannot change under a running stream, so the list is put back to the device
        // in use.
        outputList->setSelectedId(m.output_device_index + 1, juce::dontSendNotification);
        return;
    }
    const int id = outputList->getSelectedId();
    if (id < 1 || id > kDeviceNameCount)
        return;
    m.output_device_index = id - 1;
    delegate->setAudioDevices(m);
}

void ZOKAComponent::onSongChanged()
{
    const int index = songList->getSelectedItemIndex();
    // Picking the current song again does nothing. After a freely chosen file songIndex is
    // kFileSong, which lets a listed song count as a change.
    if (!inTable(index, songCount) || index == songIndex)
        return;
    songIndex = index;
    // A running stream is stopped around the load, since its WAV file is being replaced. A song
    // that is loaded already needs neither a stop nor a load.
    if (delegate->noiseRunning && index != loadedSong) {
        stopAuralization(true);
        loadSong(index);
        restartAuralization();
    } else if (!delegate->noiseRunning && index != loadedSong) {
        loadSong(index);
    }
    updateFromSettings();
}

void ZOKAComponent::onPresetChanged()
{
    const int id = presetList->getSelectedId();
    const bool mainConfiguration = id == kPresetMainConfigurationId;
    // An id of 0, for no selection, becomes -1 and is refused here.
    if (!mainConfiguration && !inTable(id - 1, kDspPresets))
        return;
    DisplayState& display = delegate->project.display;
    if (display.preset == -1 && mainConfiguration)
        return;
    // The project marks "no DSP preset" with -1; other ids are one above their preset index.
    display.preset = mainConfiguration ? -1 : id - 1;
    delegate->selectDspPreset(display.preset);
    // Writes the page's EQ, stereo gain and subwoofer values once more after the preset has been
    // selected.
    applyAuralizationSettings();
    updateFromSettings();
}

void ZOKAComponent::onCarChanged()
{
    const int index = carList->getSelectedItemIndex();
    if (!inTable(index, carCount))
        return;
    // Cleared for the whole change, during which project and controls do not match; each way out
    // of this method sets it again.
    pageReady = 0;
    if (index == carIndex) {
        pageReady = 1;
        return;
    }
    // A car is a project of its own: it replaces the open one.
    if (!delegate->offerToSaveChanges()) {
        // The user kept the open project, so the list goes back to the car that is still loaded.
        carList->setSelectedItemIndex(carIndex, juce::dontSendNotification);
        pageReady = 1;
        return;
    }
    // Read before anything is stopped: the refresh after loading sets the button from the stream's
    // state and would lose the wish to go on playing.
    const bool playing = startStopButton->getToggleState();
    if (playing)
        stopAuralization(true);
    carIndex = index;
    // Between stop and restart, so the stream never runs across a change of project. The settings
    // applied next are the page's, not the new car's.
    loadCar(index);
    applyAuralizationSettings();
    updateFromSettings();
    pageReady = 1;
    if (playing) {
        // The same settings as a start: the loaded project brought its own.
        setStartNoiseSettings();
        delegate->setNoiseSettings(delegate->project.noise);
        restartAuralization();
        // The refresh before the restart showed a stopped page; this one shows it playing and
        // locks the output controls.
        updateFromSettings();
    }
}

void ZOKAComponent::onSeatChanged()
{
    const int id = seatList->getSelectedId();
    if (!inTable(id - 1, kAuralizationPresets))
        return;
    NoiseSettings& noise = delegate->project.noise;
    // Choosing the same seat would otherwise interrupt the sound for nothing.
    if (id - 1 == noise.auralization_select)
        return;
    // Kept in a variable, because the stop below changes what noiseRunning says.
    const bool playing = delegate->noiseRunning;
    if (playing)
        stopAuralization(true);
    // The renderer is set up again with the new seat while the stream is stopped, after the
    // controller has been given the new settings.
    noise.auralization_select = id - 1;
    delegate->setNoiseSettings(noise);
    delegate->initAuralizationRenderer();
    if (playing)
        restartAuralization();
    updateFromSettings();
}

void ZOKAComponent::onSpeedChanged()
{
    const int index = speedList->getSelectedItemIndex();
    if (!inTable(index, speedCount) || index == speedIndex)
        return;
    // The road stream starts on leaving "Off" and stops on returning to it. Between two speeds,
    // such as 20 to 60 km/h, it keeps running and only the source changes. The stop comes before
    // the source is set, so the fade-out still has the old speed.
    if (speedIndex == 0)
        restartRoadPlayback();
    else if (index == 0)
        stopRoadPlayback();
    speedIndex = index;
    delegate->setPlaybackSource(speedIndex, roadTrimDb);
    updateFromSettings();
}

void ZOKAComponent::onRoadChanged()
{
    const int index = roadList->getSelectedItemIndex();
    if (!inTable(index, roadCount) || index == roadIndex)
        return;
    roadIndex = index;
    // As with songs, a running road is stopped around the load. loadRoad may lower speedIndex, so
    // the test after it uses the new value.
    if (delegate->playbackRunning) {
        stopRoadPlayback();
        loadRoad(index);
        // A road without the speed that played leaves "Off", which plays nothing.
        if (speedIndex > 0)
            restartRoadPlayback();
    } else {
        loadRoad(index);
    }
    updateFromSettings();
}

// Returns false only when a freely chosen file is the current song and no WAV is loaded; the
// caller then skips its refresh.
bool ZOKAComponent::onStartStop()
{
    // The click has already flipped the button, so "off" here means the user asked to stop.
    if (!startStopButton->getToggleState()) {
        stopAuralization(false);
        return true;
    }
    if (songIndex == kFileSong && !delegate->isWavLoaded()) {
        loadedSong = -1;
        startStopButton->setToggleState(false, juce::dontSendNotification);
        return false;
    }
    showPlayingState();
    setStartNoiseSettings();
    delegate->setNoiseSettings(delegate->project.noise);
    // Catches a song whose earlier load failed or that was given up when a file choice was broken
    // off.
    if (songIndex != loadedSong)
        loadSong(songIndex);
    restartAuralization();
    return true;
}

void ZOKAComponent::buttonClicked(juce::Button* button)
{
    const bool on = button->getToggleState();
    if (button == startStopButton) {
        if (!onStartStop())
            return;
    } else if (button == fileButton) {
        // The stream is stopped before the chooser opens, as a chosen file replaces the WAV it
        // plays.
        if (startStopButton->getToggleState())
            stopAuralization(false);
        // Without a new file, -1 makes the next start load the current song again.
        if (delegate->chooseAudioInputFile())
            songIndex = loadedSong = kFileSong;
        else
            loadedSong = -1;
    } else if (button == plusButton || button == minusButton) {
        // Steps of five held to 0..100, so 98 goes up to 100 and 3 goes down to 0.
        volumeStep = button == plusButton ? std::min(volumeStep + 5, 100) : std::max(volumeStep - 5, 0);
        storeVolume();
    } else if (button == backButton || button == forwardButton) {
        const double skip = button == forwardButton ? kSkipSeconds : -kSkipSeconds;
        // Moves the position by ten seconds and passes the loop start and end on unchanged.
        delegate->setPlaybackRange((float)(transportSlider->getValue() + skip),
                                   (float)transportSlider->getMinValue(), (float)transportSlider->getMaxValue());
    } else if (button == setDataButton) {
        chooseDirectory();
        return; // it refreshes itself
    } else if (button == headphonesEqToggle || button == stereoToggle || button == subwooferToggle) {
        // The Subwoofer switch has to reach element 0 before the settings are applied, because
        // they take it from the array and not from the button.
        if (button == subwooferToggle)
            binauralSub[0] = on ? 1.0f : 0.0f;
        applyAuralizationSettings();
    } else if (button == headTrackerToggle) {
        // Head tracker, Eco and Car are only remembered here; setStartNoiseSettings puts them into
        // the project at the next start.
        headTrackerOn = on;
    } else if (button == ecoToggle) {
        ecoOn = on;
    } else if (button == carToggle) {
        carOutputOn = on;
    } else if (button == arncToggle) {
        arncOn = on;
    } else if (button == esgToggle) {
        esgOn = on;
    } else if (button == aboutButton) {
        delegate->showAboutBox();
    } else {
        return;
    }
    updateFromSettings();
}

void ZOKAComponent::sliderValueChanged(juce::Slider* slider)
{
    if (slider == transportSlider) {
        // All three values go together, since the user may have dragged the position or either
        // loop thumb.
        delegate->setPlaybackRange((float)slider->getValue(), (float)slider->getMinValue(),
                                   (float)slider->getMaxValue());
        // Without a range reset, so the texts follow the drag while the loop thumbs stay where the
        // user put them.
        updatePlayPosition(false);
    } else if (slider == volumeSlider) {
        volumeStep = (int)slider->getValue();
        storeVolume();
    } else if (slider == yawSlider || slider == pitchSlider || slider == rollSlider) {
        // The controller takes a whole orientation, so one moved slider sends all three angles.
        delegate->setHeadOrientation((float)yawSlider->getValue(), (float)pitchSlider->getValue(),
                                     (float)rollSlider->getValue());
    } else if (slider == referenceGainSlider) {
        applyAuralizationSettings();
    } else if (slider == balanceSlider) {
        balanceValue = (int)slider->getValue();
    } else if (slider == bassSlider) {
        bassValue = (int)slider->getValue();
    } else if (slider == trebleSlider) {
        trebleValue = (int)slider->getValue();
    } else if (slider == roadTrimSlider) {
        roadTrimDb = (float)slider->getValue();
        // The call takes source and trim as a pair, so the current speed is sent along unchanged.
        delegate->setPlaybackSource(speedIndex, roadTrimDb);
    }
}

void ZOKAComponent::labelTextChanged(juce::Label* label)
{
    // The four shelf values belong to the headphone EQ and go into the noise settings; every other
    // label that reports here is treated as an endpoint field.
    if (label == lowShelfGain || label == lowShelfFreq || label == highShelfGain || label == highShelfFreq)
        applyAuralizationSettings();
    else
        endpointLabelChanged(label);
}

void ZOKAComponent::mouseUp(const juce::MouseEvent& event)
{
    // The combo box shows its text in a child label, so a click may name that child and not the
    // box. The test also filters out clicks on the page itself, which arrive here too.
    const bool onOutputList = event.eventComponent == outputList
                              || (outputList->getNumChildComponents() > 0
                                  && event.eventComponent == outputList->getChildComponent(0));
    if (!onOutputList)
        return;
    // Device names are fetched anew on such a click, and the refresh then rebuilds the list from
    // them with the current device selected.
    delegate->getAudioDeviceNames(delegate->project.device_names);
    updateFromSettings();
}
