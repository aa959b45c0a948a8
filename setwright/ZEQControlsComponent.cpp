/*
 * Builds the controls page at fixed pixel positions, shows the delegate's records in it and turns
 * edits back into records for the delegate. The constructor makes the widgets, then sets the page
 * size, which runs the model's layout in resized(), and last fills the widgets through the refresh
 * methods. Those set sliders, toggles and texts without notification, so that showing a record is
 * not taken for an edit. The edit handlers work the other way: they fetch the current record,
 * change one field and hand the whole record back, which keeps the other fields as the delegate
 * has them.
 */
#include "setwright/ZEQControlsComponent.h"

#include "setwright/VersionText.h"

#include <cstdio>

#include "device/zeq_formats.h"
#include "setwright/HiddenItemList.h"
#include "setwright/ItemLabel.h"
#include "setwright/RemoteIDInputFilter.h"
#include "setwright/ZEQDelegate.h"
#include "setwright/ZEQTextInputFilter.h"

namespace {

const juce::Colour background { 0xff222222 };
constexpr int pageWidth = 1200;
constexpr int pageHeight = 800;
constexpr int rowHeight = 24;
constexpr float captionFontHeight = 15.0f;
constexpr int valueBoxWidth = 60;
constexpr int valueBoxHeight = 20;
constexpr int pageMargin = 8; // right of and below the groups

// Groups as built.
const juce::Rectangle<int> controlsBounds { 8, 4, 364, 140 };
const juce::Rectangle<int> setupBounds { 8, 148, 364, 380 };
// Height for the shortened list that resized() lays out: its last row starts at 333 and ends at
// 357, inside the group's lower edge at 372.
const juce::Rectangle<int> setupBounds4096 { 8, 148, 364, 224 };
const juce::Rectangle<int> adhocBounds { 8, 532, 364, 124 };
const juce::Rectangle<int> clarityBounds { 380, 4, 372, 424 };
const juce::Rectangle<int> roomsBounds { 380, 432, 372, 224 };
const juce::Rectangle<int> channelMapBounds { 760, 4, 260, 424 };
// The width of 230 is the sum of the table's columns, 30, 120 and 80, so a changed column width
// has to be followed here.
const juce::Rectangle<int> channelTableBounds { 776, 24, 230, 392 };
const juce::Rectangle<int> infoBounds { 760, 432, 260, 224 };
// Enough for the first four info rows: the fourth starts at 452 + 3 * 28 = 536 and ends at 560,
// above the group's lower edge at 577.
constexpr int infoHeight4096 = 145;

// Controls group.
constexpr int controlsCaptionX = 20, controlsCaptionWidth = 60, controlsX = 84, controlsWidth = 276;

// Setup group: rows as built.
constexpr int setupCaptionX = 20, setupCaptionWidth = 156, setupX = 184, setupWidth = 176;
// Values are y positions on the page, not row numbers. resized() takes its row pitch from the
// first two, 193 - 165 = 28, so moving either of them also changes the shortened layout.
enum SetupRow { phonoRow = 165, analogRow = 193, usbRow = 221, lineLevelRow = 249, digitalRow = 277,
                networkRow = 305, sleepRow = 334, brightnessRow = 361, ledRow = 389, pairingRow = 417,
                remoteIdRow = 445, lockRow = 474, forgetRow = 499 };
// Distance from the last setup row to the top of the adhoc group, in row pitches; used where
// resized() moves that group up.
constexpr double adhocGapRows = 1.6;
// Measured from the top of the moved group, whereas AdhocRow holds page positions for the group as
// built.
constexpr int adhocRowOffsets[3] = { 26, 52, 78 };

// Adhoc group.
constexpr int adhocCaptionX = 24, adhocCaptionWidth = 120, adhocX = 148, adhocWidth = 212;
enum AdhocRow { balanceRow = 559, centerRow = 585, subRow = 612 };

// Clarity group.
constexpr int clarityToggleX = 400, clarityToggleY = 27, clarityToggleWidth = 176;
// Each band's rows are the first band's shifted by 88 pixels. The fourth band's last row is at 117
// + 264 = 381 and ends at 405, inside the group's lower edge at 428.
constexpr int bandPitch = 88, bandTitleX = 400, bandTitleY = 49, bandTitleWidth = 120;
constexpr int clarityCaptionX = 392, clarityCaptionWidth = 120, claritySliderX = 520, claritySliderWidth = 212;
constexpr int erRowY = 69, gainRowY = 93, timeRowY = 117;
const char* const bandNames[ZEQControlsComponent::numBands] = { "Bass", "Low", "Mid", "High" };
// The reverb captions' names skip 4, as they always did.
const char* const reverbCaptionSuffix[ZEQControlsComponent::numBands] = { "1", "2", "3", "5" };

// Rooms / zones.
constexpr int roomPitch = 48;

// The note beside "Mute" when a volume rise was cut to its limit.
constexpr int volumeNoteX = 150, volumeNoteWidth = 212;
constexpr float volumeNoteFontHeight = 13.0f;
const juce::Colour volumeNoteColour { 0xffffd060 };

// Info group.
constexpr int infoCaptionX = 764, infoCaptionWidth = 100, infoValueX = 872, infoValueWidth = 130;
constexpr int infoFirstRow = 452, infoPitch = 28;
// In place of the versions while no device is open: the offline record's
// zeros would read as versions a device reported.
const char* const noDeviceText = "No ZEQ connected";

// Shown in the name editor while it is empty. An unknown model gives an empty string, so the
// editor then stays blank.
juce::String emptyNetworkName(int model)
{
    switch (model) {
        case ZEQ_MODEL_577: return "ZEQ 2";
        case ZEQ_MODEL_1089: return "ZEQ 4";
        case ZEQ_MODEL_2113: return "ZEQ 8";
        case ZEQ_MODEL_4096:
        case 4161: return "ZEQ 16";
        default: return {};
    }
}

// One row per output connector. An unknown model falls to the default and gets two rows, the same
// as ZEQ_MODEL_577.
int channelMapRows(int model)
{
    switch (model) {
        case ZEQ_MODEL_1089: return 4;
        case ZEQ_MODEL_2113: return 8;
        case ZEQ_MODEL_4096:
        case 4161: return 16;
        default: return 2;
    }
}

} // namespace

// The page's member owns the label; the returned pointer is only for further settings on it. The
// position is in page coordinates, since captions are children of the page and not of a group.
juce::Label* ZEQControlsComponent::addCaption(std::unique_ptr<juce::Label>& label, const char* name, const char* text,
                                              int x, int y, int width)
{
    label = std::make_unique<juce::Label>(name, text);
    label->setFont(juce::Font(captionFontHeight, juce::Font::plain).withTypefaceStyle("Regular"));
    label->setJustificationType(juce::Justification::centredRight);
    label->setEditable(false, false, false);
    addAndMakeVisible(*label);
    label->setBounds(x, y, width, rowHeight);
    return label.get();
}

// Built as a caption first, so the left justification has to be set afterwards to replace the
// caption's right one.
juce::Label* ZEQControlsComponent::addValueLabel(std::unique_ptr<juce::Label>& label, const char* name, int x, int y)
{
    addCaption(label, name, "", x, y, infoValueWidth);
    label->setJustificationType(juce::Justification::centredLeft);
    return label.get();
}

// Registers the page as listener, so a box made here also needs its branch in comboBoxChanged() to
// have an effect. The box is returned so that a caller can add to it, as with the preset's
// tooltip.
MenuComboBox* ZEQControlsComponent::addCombo(std::unique_ptr<MenuComboBox>& box, const char* name, int x, int y,
                                             int width)
{
    box = std::make_unique<MenuComboBox>(name);
    box->setEditableText(false);
    box->setJustificationType(juce::Justification::centredLeft);
    box->setTextWhenNothingSelected("");
    box->setTextWhenNoChoicesAvailable("(no choices)");
    box->addListener(this);
    addAndMakeVisible(*box);
    box->setBounds(x, y, width, rowHeight);
    return box.get();
}

// A null unit means a slider without a text box, as for the two brightness sliders; otherwise the
// unit is the suffix behind the number.
SliderWithEndPoints* ZEQControlsComponent::addSlider(std::unique_ptr<SliderWithEndPoints>& slider, const char* name,
                                                     double min, double max, double step, const char* unit, int x,
                                                     int y, int width)
{
    slider = std::make_unique<SliderWithEndPoints>();
    slider->setName(name);
    slider->setRange(min, max, step);
    slider->setSliderStyle(juce::Slider::LinearHorizontal);
    if (unit != nullptr) {
        slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, valueBoxWidth, valueBoxHeight);
        slider->setTextValueSuffix(unit);
    } else {
        // With no box there is nothing to type into, so the size is zero.
        slider->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    }
    slider->addListener(this);
    addAndMakeVisible(*slider);
    slider->setBounds(x, y, width, rowHeight);
    return slider.get();
}

// The name identifies the component and the text is what the user sees; rows with a caption of
// their own pass an empty text.
juce::ToggleButton* ZEQControlsComponent::addToggle(std::unique_ptr<juce::ToggleButton>& toggle, const char* name,
                                                    const char* text, int x, int y, int width)
{
    toggle = std::make_unique<juce::ToggleButton>(text);
    toggle->setName(name);
    toggle->addListener(this);
    addAndMakeVisible(*toggle);
    toggle->setBounds(x, y, width, rowHeight);
    return toggle.get();
}

ZEQControlsComponent::ZEQControlsComponent(ZEQDelegate* d) : delegate(d)
{
    auto group = [this](std::unique_ptr<juce::GroupComponent>& g, const char* name, const char* title,
                        juce::Rectangle<int> bounds) {
        g = std::make_unique<juce::GroupComponent>(name, title);
        addAndMakeVisible(*g);
        g->setBounds(bounds);
    };
    // Groups are added before the widgets, so they lie behind them. They are siblings of the
    // widgets and not their parents: moving or hiding a group leaves its contents where they are,
    // and each widget has to be handled by itself.
    group(groupControls, "groupControls", "Controls", controlsBounds);
    group(groupSetup, "groupSetup", "Setup", setupBounds);
    group(groupAdhoc, "group adhoc", "Adhoc Settings", adhocBounds);
    group(groupClarity, "Clarity Map", "Clarity", clarityBounds);
    group(groupRooms, "group rooms", "Rooms / Zones", roomsBounds);
    group(groupChannelMap, "Channel Map", "Channel Map", channelMapBounds);
    group(groupInfo, "groupInfo", "Info", infoBounds);

    // Controls.
    addCaption(labelCurrentInput, "labelCurrentInput", "Input", controlsCaptionX, 24, controlsCaptionWidth);
    addCombo(comboBoxCurrentInput, "comboBoxCurrentInput", controlsX, 24, controlsWidth);
    addCaption(labelCurrentPreset, "labelCurrentPreset", "Preset", controlsCaptionX, 52, controlsCaptionWidth);
    addCombo(comboBoxPreset, "comboBoxPreset", controlsX, 52, controlsWidth)
        ->setTooltip("The current preset is associated to the current input.");
    addCaption(labelVolume, "labelVolume", "Volume", 24, 89, controlsCaptionWidth);
    // Volume runs from -80 to 10 dB in steps of 0.5, which a float holds exactly;
    // sliderValueChanged() relies on this when it compares values.
    addSlider(sliderVolume, "sliderVolume", -80.0, 10.0, 0.5, " dB", controlsX, 90, controlsWidth);
    addToggle(toggleButtonMute, "toggleButtonMute", "Mute", controlsX, 112, 60);
    addToggle(toggleButtonVolumeLock, "toggleButton", "Volume Lock", 156, 112, 120)->setVisible(false);
    // The text takes its number from the delegate's own limit, so the two cannot drift apart.
    labelVolumeLimited = std::make_unique<TransientNote>(
        "labelVolumeLimited",
        "Rises by at most " + juce::String(ZEQDelegate::volumeRiseLimitDb, 0) + " dB per change");
    labelVolumeLimited->setJustificationType(juce::Justification::centredLeft);
    labelVolumeLimited->setFont(juce::Font(volumeNoteFontHeight, juce::Font::plain).withTypefaceStyle("Regular"));
    labelVolumeLimited->setColour(juce::Label::textColourId, volumeNoteColour);
    labelVolumeLimited->setBounds(volumeNoteX, 112, volumeNoteWidth, rowHeight);
    // Added without being made visible: sliderValueChanged() shows the note and refreshControl()
    // hides it.
    addChildComponent(*labelVolumeLimited);

    // Setup.
    auto caption = [this](std::unique_ptr<juce::Label>& l, const char* name, const char* text, int y) {
        addCaption(l, name, text, setupCaptionX, y, setupCaptionWidth);
    };
    caption(labelPhonoType, "labelPhonoType", "Phono Type", phonoRow);
    addCombo(comboBoxPhonoType, "comboBoxPhonoType", setupX, phonoRow, setupWidth);
    caption(labelAnalogFilter, "labelAnalogFilter", "Analog Input", analogRow);
    addCombo(comboBoxAnalogFilter, "Analog Filter", setupX, analogRow, setupWidth);
    caption(labelUSBAudioClass, "labelUSBAudioClass", "USB Audio Class", usbRow);
    addCombo(comboBoxUSBAudioClass, "comboBoxUSBAudioClass", setupX, usbRow, setupWidth);
    caption(labelOutputLineLevel, "labelOutputLineLevel", "Output Line Level", lineLevelRow);
    addCombo(comboBoxOutputLineLevel, "comboBoxOutputLineLevel", setupX, lineLevelRow, setupWidth);
    caption(labelOutputDigital, "label", "Output Digital", digitalRow);
    addCombo(comboBoxOutputDigital, "comboBox", setupX, digitalRow, setupWidth);
    labelOutputDigital->setVisible(false);
    comboBoxOutputDigital->setVisible(false);
    caption(labelNetworkName, "labelNetworkName", "Network Name", networkRow);
    auto editor = [this](std::unique_ptr<juce::TextEditor>& e, const char* name,
                         juce::TextEditor::InputFilter* filter, int y) {
        e = std::make_unique<juce::TextEditor>(name);
        e->setMultiLine(false);
        // The editor takes ownership of the filter, so callers pass a new object and do not delete
        // it.
        e->setInputFilter(filter, true);
        e->addListener(this);
        addAndMakeVisible(*e);
        e->setBounds(setupX, y, setupWidth, rowHeight);
    };
    editor(textEditorDLNAName, "textEditorDLNAName", new ZEQTextInputFilter, networkRow);
    caption(labelDisplaySleep, "labelDisplaySleep", "Display Sleep", sleepRow);
    addToggle(toggleButtonDisplaySleep, "toggleButtonDisplaySleep", "", setupX, sleepRow, setupWidth);
    caption(labelDisplayBrightness, "labelDisplayBrightness", "Display Brightness", brightnessRow);
    addSlider(sliderBrightness, "sliderBrightness", 0.25, 1.0, 0.25, nullptr, setupX, brightnessRow, setupWidth);
    caption(labelStandbyLED, "labelStandbyLED", "Standby LED Brightness", ledRow);
    addSlider(sliderStandbyLED, "sliderStandbyLED", 0.025, 1.0, 0.025, nullptr, setupX, ledRow, setupWidth);
    caption(labelRemotePairing, "labelRemotePairing", "Remote Pairing", pairingRow);
    addToggle(toggleButtonRemotePairing, "toggleButtonRemotePairing", "", setupX, pairingRow, setupWidth);
    caption(labelRemoteID, "labelRemoteID", "Remote ID", remoteIdRow);
    editor(textEditorRemoteID, "textEditorRemoteID", new RemoteIDInputFilter, remoteIdRow);
    // An empty field is read as 0 by textEditorTextChanged(), so 0 is what it shows, in the normal
    // text colour.
    textEditorRemoteID->setTextToShowWhenEmpty("0", textEditorRemoteID->findColour(juce::TextEditor::textColourId));
    caption(labelLockSettings, "labelLockSettings", "Lock Settings", lockRow);
    addToggle(toggleButtonLockSettings, "toggleButtonLockSettings", "", setupX, lockRow, setupWidth);
    caption(labelForgetChanges, "label", "Forget Changes", forgetRow);
    addToggle(toggleButtonForgetChanges, "toggleButton", "", setupX, forgetRow, setupWidth);

    // Adhoc settings.
    addCaption(labelAdhocBalance, "label adhoc balance", "L-R Balance", adhocCaptionX, balanceRow, adhocCaptionWidth);
    addSlider(sliderAdhocBalance, "slider adhoc balance", -10.0, 10.0, 1.0, " deg", adhocX, balanceRow, adhocWidth);
    addCaption(labelAdhocCenter, "label adhoc center", "Center Spk\n", adhocCaptionX, centerRow, adhocCaptionWidth);
    addSlider(sliderAdhocCenter, "slider adhoc center", -10.0, 10.0, 0.1, " dB", adhocX, centerRow, adhocWidth);
    addCaption(labelAdhocSub, "label adhoc sub", "Subwoofer\n", adhocCaptionX, subRow, adhocCaptionWidth);
    addSlider(sliderAdhocSub, "slider adhoc sub", -10.0, 10.0, 0.1, " dB", adhocX, subRow, adhocWidth);

    // Clarity.
    addToggle(toggleClarityTuning, "clarity tuning on", "Clarity Tuning", clarityToggleX, clarityToggleY,
              clarityToggleWidth);
    // For the fourth band, b = 3, the offset is 264: the title lands at 313, its sliders are
    // numbered 4 and its reverb captions 5.
    for (int b = 0; b < numBands; ++b) {
        const int off = bandPitch * b;
        const juce::String n(b + 1);
        const juce::String r(reverbCaptionSuffix[b]);
        // The joined name is a temporary that lives until the call returns; that is enough,
        // because the label keeps a copy.
        addCaption(labelBand[b], ("label band " + n).toRawUTF8(), bandNames[b], bandTitleX, bandTitleY + off,
                   bandTitleWidth);
        addCaption(labelER[b], ("label ER " + n).toRawUTF8(), "Early Reflections", clarityCaptionX, erRowY + off,
                   clarityCaptionWidth);
        addSlider(sliderER[b], ("slider ER " + n).toRawUTF8(), 10.0, 100.0, 5.0, " ms", claritySliderX, erRowY + off,
                  claritySliderWidth);
        addCaption(labelReverbGain[b], ("label reverb gain " + r).toRawUTF8(), "Reverb Gain", clarityCaptionX,
                   gainRowY + off, clarityCaptionWidth);
        addSlider(sliderReverbGain[b], ("slider reverb gain " + n).toRawUTF8(), -20.0, 0.0, 0.1, " dB",
                  claritySliderX, gainRowY + off, claritySliderWidth);
        addCaption(labelReverbTime[b], ("label reverb time " + r).toRawUTF8(), "RT60\n", clarityCaptionX,
                   timeRowY + off, clarityCaptionWidth);
        addSlider(sliderReverbTime[b], ("slider reverb time " + n).toRawUTF8(), 100.0, 2000.0, 50.0, " ms",
                  claritySliderX, timeRowY + off, claritySliderWidth);
    }

    // Rooms / zones: inert and never shown.
    for (int r = 0; r < numRooms; ++r) {
        const int off = roomPitch * r;
        addCaption(labelRoom[r], "label rom", ("Room " + juce::String(r + 1)).toRawUTF8(), 396, 449 + off, 80);
        textEditorRoom[r] = std::make_unique<juce::TextEditor>("textEditorRoom1");
        textEditorRoom[r]->setMultiLine(false);
        addChildComponent(*textEditorRoom[r]);
        textEditorRoom[r]->setBounds(512, 449 + off, 228, rowHeight);
        addToggle(toggleRoomMute[r], "room mute toggle button", "Mute", 400, 472 + off, 68);
        addCaption(labelRoomGain[r], "label room gain", "Gain", 464, 472 + off, 40);
        addSlider(sliderRoomGain[r], "slider room gain", -40.0, 0.0, 0.5, " dB", 508, 472 + off, 232);
        // Hidden one by one because hiding the group would not hide them. This also keeps them out
        // of getMinimumSize(), which counts visible children.
        for (juce::Component* c : { (juce::Component*)labelRoom[r].get(), (juce::Component*)toggleRoomMute[r].get(),
                                    (juce::Component*)labelRoomGain[r].get(),
                                    (juce::Component*)sliderRoomGain[r].get() })
            c->setVisible(false);
    }
    groupRooms->setVisible(false);

    // Info.
    const char* infoCaptions[7][2] = { { "labelModel", "Model" },
                                       { "labelVersionPIC", "PIC Version" },
                                       { "labelVersionDSP", "DSP Version" },
                                       { "labelVersionHDMI", "HDMI Version" },
                                       { "labelVersionNMR", "NMR Version" },
                                       { "labelIPAddress", "IP Address" },
                                       { "labelMacAddress", "MAC Address" } };
    // This table, the captions and the value arrays run in step: entry i of each belongs to row i,
    // so a new row has to go into all of them at the same place.
    std::unique_ptr<juce::Label>* captions[7] = { &labelModel, &labelVersionPIC, &labelVersionDSP, &labelVersionHDMI,
                                                  &labelVersionNMR, &labelIPAddress, &labelMacAddress };
    const char* valueNames[7] = { "textModel", "textVersionPIC", "textVersionDSP", "textVersionHDMI",
                                  "textVersionNMR", "textIPAddress", "textMACAddress" };
    std::unique_ptr<juce::Label>* values[7] = { &textModel, &textVersionPIC, &textVersionDSP, &textVersionHDMI,
                                                &textVersionNMR, &textIPAddress, &textMACAddress };
    for (int i = 0; i < 7; ++i) {
        addCaption(*captions[i], infoCaptions[i][0], infoCaptions[i][1], infoCaptionX, infoFirstRow + infoPitch * i,
                   infoCaptionWidth);
        // Caption and value share the row's y: the sixth row, i = 5, is at 452 + 5 * 28 = 592.
        addValueLabel(*values[i], valueNames[i], infoValueX, infoFirstRow + infoPitch * i);
    }

    // Channel map.
    channelMap = std::make_unique<ZEQChannelMapTable>(delegate);
    channelMap->setName("channel map");
    addAndMakeVisible(*channelMap);
    channelMap->setBounds(channelTableBounds);

    // The model is asked for once, here, and the placeholder is not changed by a later refresh.
    textEditorDLNAName->setTextToShowWhenEmpty(emptyNetworkName(delegate->getModelCode()),
                                               textEditorDLNAName->findColour(juce::TextEditor::textColourId));

    // Setting the size calls resized(), which reaches into the groups, captions and the channel
    // map, so it must come after the last widget is made.
    setSize(pageWidth, pageHeight);

    zeq_setup setup;
    zeq_inputs inputs;
    zeq_control control;
    zeq_presets presets;
    zeq_device version;
    // No network data is fetched here: the zeroed bytes show an address of zeros until
    // refreshNetwork() is called with real ones.
    uint8_t network[networkBytes] = {};
    delegate->getSetup(setup);
    delegate->getInputs(inputs);
    delegate->getControl(control);
    delegate->getPresets(presets);
    delegate->getVersion(version);
    // The refreshes come last because they write into widgets, and refreshSetup() also into the
    // channel map.
    refreshControl(inputs, control, presets);
    refreshSetup(setup);
    refreshInfo(version);
    refreshNetwork(network);
    zeq_adhoc adhoc;
    delegate->getAdhoc(adhoc);
    refreshAdhoc(adhoc);
}

ZEQControlsComponent::~ZEQControlsComponent() = default;

// Shows the input, preset, volume and mute. It needs the three records together, because the
// current preset is stored with the current input and its label comes from the presets.
void ZEQControlsComponent::refreshControl(const zeq_inputs& inputs, const zeq_control& control,
                                          const zeq_presets& presets)
{
    // The records shown last are kept along with a count of refreshes.
    shown.inputs = inputs;
    shown.control = control;
    shown.presets = presets;
    ++shown.controlRefreshes;

    // The count is cut to the array size, so a larger number in the record cannot index past its
    // end. comboBoxChanged() takes the index as the item's id minus 1, so leaving out a hidden
    // item must not shift the ids of those after it.
    hiddenitemlist::fill(
        *comboBoxCurrentInput, juce::jmin((int)inputs.num_inputs, (int)ZEQ_NUM_INPUTS),
        [&](int i) { return inputs.input[i].hide != 0; },
        [&](int i) { return itemlabel::ofInput(inputs.input[i], i); }, control.input);
    // An input index outside the array gives -1, no preset, instead of a read past the end.
    const int currentPreset =
        control.input >= 0 && control.input < ZEQ_NUM_INPUTS ? inputs.input[control.input].preset : -1;
    hiddenitemlist::fill(
        *comboBoxPreset, juce::jmin((int)presets.num_presets, (int)ZEQ_NUM_PRESETS),
        [&](int p) { return presets.preset[p].hide != 0; },
        [&](int p) { return itemlabel::ofPreset(presets.preset[p], p); }, currentPreset);

    sliderVolume->setValue(control.volume_dB, juce::dontSendNotification);
    // A double click goes back to the value of the last refresh, not to a fixed default.
    sliderVolume->setDoubleClickReturnValue(true, control.volume_dB);
    // A refresh makes the note out of date, whatever caused it.
    labelVolumeLimited->hide();
    toggleButtonMute->setToggleState(control.mute != 0, juce::dontSendNotification);
}

// Shows the setup record and, from its speaker part, fills the channel map and decides which adhoc
// sliders can be used.
void ZEQControlsComponent::refreshSetup(const zeq_setup& setup)
{
    shown.setup = setup;
    ++shown.setupRefreshes;

    // Sets the value silently and makes it the one a double click returns to.
    auto set = [](juce::Slider& s, double v) {
        s.setValue(v, juce::dontSendNotification);
        s.setDoubleClickReturnValue(true, v);
    };
    set(*sliderBrightness, setup.display_brightness);
    set(*sliderStandbyLED, setup.standby_led);
    toggleButtonRemotePairing->setToggleState(setup.remote_pairing != 0, juce::dontSendNotification);
    toggleButtonDisplaySleep->setToggleState(setup.display_sleep != 0, juce::dontSendNotification);
    toggleButtonLockSettings->setToggleState(setup.lock_settings != 0, juce::dontSendNotification);
    // Only the low byte is shown, matching what textEditorTextChanged() stores. The false keeps
    // the editor from reporting this text as typed, which would send the setup back.
    textEditorRemoteID->setText(juce::String((int)(setup.remote_id & 0xff)), false);

    const int model = delegate->getModelCode();
    // The table reads these fields while painting, so all three are set before update() reloads
    // the rows.
    channelMap->modelCode = model;
    channelMap->rowCount = channelMapRows(model);
    // The table's configuration is written by this call from the setup's speaker part and the
    // model.
    zeq_check_speaker_config(&channelMap->config, &setup.speaker, model);
    channelMap->update();

    toggleClarityTuning->setToggleState(setup.clarity_tuning != 0, juce::dontSendNotification);
    for (int b = 0; b < numBands; ++b) {
        set(*sliderER[b], setup.clarity_er_ms[b]);
        set(*sliderReverbGain[b], setup.clarity_r_gain_dB[b]);
        set(*sliderReverbTime[b], setup.clarity_rt60_ms[b]);
    }

    // The centre slider depends on the speaker format and the subwoofer slider on the setup's sub
    // field. Disabling greys them out and leaves their values alone.
    const bool center = zeq_speaker_fmt_has_center(setup.speaker.speaker_fmt) != 0;
    labelAdhocCenter->setEnabled(center);
    sliderAdhocCenter->setEnabled(center);
    labelAdhocSub->setEnabled(setup.speaker.sub != 0);
    sliderAdhocSub->setEnabled(setup.speaker.sub != 0);

    toggleButtonForgetChanges->setToggleState(setup.save_off != 0, juce::dontSendNotification);
}

void ZEQControlsComponent::refreshInfo(const zeq_device& version)
{
    textModel->setText("ZEQ 16 (wide)", juce::dontSendNotification);
    // Asked once, so the three version texts agree on whether a device is open.
    const bool online = delegate->isOnline();
    textVersionPIC->setText(online ? versiontext::microcontroller(version) : noDeviceText, juce::dontSendNotification);
    textVersionDSP->setText(online ? versiontext::dsp(version) : noDeviceText, juce::dontSendNotification);
    textVersionHDMI->setText(online ? versiontext::hdmi(version) : noDeviceText, juce::dontSendNotification);
}

void ZEQControlsComponent::refreshNetwork(const uint8_t n[networkBytes])
{
    char text[32];
    // The first four bytes hold the IP address with its last part first, so they are printed from
    // n[3] down to n[0]. The longest result has 15 characters and fits the buffer.
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", n[3], n[2], n[1], n[0]);
    textIPAddress->setText(text, juce::dontSendNotification);
    // The MAC address follows in bytes 4 to 9, already in printing order; it takes 17 characters.
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", n[4], n[5], n[6], n[7], n[8], n[9]);
    textMACAddress->setText(text, juce::dontSendNotification);
}

// Sets values only; whether the centre and subwoofer sliders are enabled is settled in
// refreshSetup().
void ZEQControlsComponent::refreshAdhoc(const zeq_adhoc& adhoc)
{
    sliderAdhocBalance->setValue(adhoc.balance, juce::dontSendNotification);
    sliderAdhocCenter->setValue(adhoc.center_gain_dB, juce::dontSendNotification);
    sliderAdhocSub->setValue(adhoc.sub_gain_dB, juce::dontSendNotification);
}

void ZEQControlsComponent::paint(juce::Graphics& g)
{
    g.fillAll(background);
}

// The smallest page that holds the visible children, plus the margin. With the groups as built,
// the right edge is at 1020 and the lower edge at 656, giving 1028 by 664; for ZEQ_MODEL_4096 the
// shortened groups end at 577, giving 1028 by 585.
juce::Point<int> ZEQControlsComponent::getMinimumSize() const
{
    juce::Rectangle<int> shown;
    for (auto* c : getChildren())
        if (c->isVisible())
            shown = shown.getUnion(c->getBounds());
    return { shown.getRight() + pageMargin, shown.getBottom() + pageMargin };
}

// Adapts the built layout to the model. Positions come from constants and not from the present
// bounds, so repeated calls give the same result. Widgets are hidden here but not shown again, so
// the page relies on the model staying the same.
void ZEQControlsComponent::resized()
{
    const int model = delegate->getModelCode();
    // The group frame and the table are siblings, so both have to be hidden.
    if (model == ZEQ_MODEL_577) {
        groupChannelMap->setVisible(false);
        channelMap->setVisible(false);
    }
    // Other models keep the positions given in the constructor.
    if (model != ZEQ_MODEL_4096)
        return;

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             toggleButtonVolumeLock.get(), labelPhonoType.get(), comboBoxPhonoType.get(), labelAnalogFilter.get(),
             comboBoxAnalogFilter.get(), labelUSBAudioClass.get(), comboBoxUSBAudioClass.get(),
             labelOutputLineLevel.get(), comboBoxOutputLineLevel.get(), labelOutputDigital.get(),
             comboBoxOutputDigital.get(), labelNetworkName.get(), textEditorDLNAName.get(), labelVersionNMR.get(),
             textVersionNMR.get(), labelIPAddress.get(), textIPAddress.get(), labelMacAddress.get(),
             textMACAddress.get() })
        c->setVisible(false);

    // The remaining rows close up to an even pitch of 28, although the rows as built are not
    // spaced quite evenly.
    const int pitch = analogRow - phonoRow;
    const std::pair<juce::Component*, juce::Component*> rows[] = {
        { labelDisplaySleep.get(), toggleButtonDisplaySleep.get() },
        { labelDisplayBrightness.get(), sliderBrightness.get() },
        { labelStandbyLED.get(), sliderStandbyLED.get() },
        { labelRemotePairing.get(), toggleButtonRemotePairing.get() },
        { labelRemoteID.get(), textEditorRemoteID.get() },
        { labelLockSettings.get(), toggleButtonLockSettings.get() },
        { labelForgetChanges.get(), toggleButtonForgetChanges.get() },
    };
    // Starts at the first hidden row's place: the seven rows land at 165, 193, 221, 249, 277, 305
    // and 333. The order of the list is the order on the page.
    int y = phonoRow;
    for (const auto& row : rows) {
        row.first->setTopLeftPosition(setupCaptionX, y);
        row.second->setTopLeftPosition(setupX, y);
        y += pitch;
    }
    groupSetup->setBounds(setupBounds4096);

    // After the loop y is one pitch too far, at 361, so the last row is 333.
    const int lastRow = y - pitch;
    // 333 + 28 * 1.6 is 377.8, cut to 377, which leaves 5 pixels below the setup group's edge at
    // 372.
    const int adhocTop = (int)(lastRow + pitch * adhocGapRows);
    groupAdhoc->setBounds(adhocBounds.withY(adhocTop));
    const std::pair<juce::Component*, juce::Component*> adhocRows[] = {
        { labelAdhocBalance.get(), sliderAdhocBalance.get() },
        { labelAdhocCenter.get(), sliderAdhocCenter.get() },
        { labelAdhocSub.get(), sliderAdhocSub.get() },
    };
    // The sliders and captions are moved along with the group, to 403, 429 and 455.
    for (int i = 0; i < 3; ++i) {
        adhocRows[i].first->setTopLeftPosition(adhocCaptionX, adhocTop + adhocRowOffsets[i]);
        adhocRows[i].second->setTopLeftPosition(adhocX, adhocTop + adhocRowOffsets[i]);
    }
    groupInfo->setBounds(infoBounds.withHeight(infoHeight4096));
}

// The two lists change different records: the input choice is part of the control record, while
// the preset choice is stored in the current input's own record.
void ZEQControlsComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box == comboBoxCurrentInput.get()) {
        zeq_control control;
        delegate->getControl(control);
        // Item ids start at 1, so id 3 selects input 2.
        control.input = box->getSelectedId() - 1;
        delegate->sendControl(control, true);
    } else if (box == comboBoxPreset.get()) {
        zeq_control control;
        zeq_inputs inputs;
        delegate->getControl(control);
        delegate->getInputs(inputs);
        // The index is used on the array next, so without a valid current input the preset choice
        // is dropped.
        if (control.input < 0 || control.input >= ZEQ_NUM_INPUTS)
            return;
        // A copy of the whole input record, so its other fields go back unchanged.
        zeq_input input = inputs.input[control.input];
        input.preset = box->getSelectedId() - 1;
        delegate->sendInput(input, (unsigned)control.input);
    }
}

// Only the volume follows the slider while it moves. The other sliders also report here, but their
// values are sent once, by sliderDragEnded().
void ZEQControlsComponent::sliderValueChanged(juce::Slider* slider)
{
    if (slider != sliderVolume.get())
        return;
    zeq_control control;
    delegate->getControl(control);
    // Kept apart from the record, which is read again after sending and may then hold a lower
    // volume.
    const float asked = (float)slider->getValue();
    control.volume_dB = asked;
    delegate->sendControl(control, true);
    // A rise beyond the limit is cut to it: the value shown then differs
    // from the one typed or dragged to, and the note says why.
    delegate->getControl(control);
    // Shown after the send, because a refresh during it would hide the note again. Asking for 0
    // and getting -20 shows it; getting 0 does not.
    if (control.volume_dB < asked)
        labelVolumeLimited->show();
}

// Sends the adhoc and setup sliders when a drag ends, so one drag makes one send and not one for
// each step in between.
void ZEQControlsComponent::sliderDragEnded(juce::Slider* slider)
{
    const float value = (float)slider->getValue();
    zeq_adhoc adhoc;
    delegate->getAdhoc(adhoc);
    // The adhoc values have a record of their own, so this branch returns before the setup is
    // fetched.
    if (slider == sliderAdhocBalance.get() || slider == sliderAdhocSub.get() || slider == sliderAdhocCenter.get()) {
        if (slider == sliderAdhocBalance.get())
            adhoc.balance = value;
        else if (slider == sliderAdhocSub.get())
            adhoc.sub_gain_dB = value;
        else
            adhoc.center_gain_dB = value;
        delegate->sendAdhoc(adhoc);
        return;
    }

    zeq_setup setup;
    delegate->getSetup(setup);
    // Tells whether the slider belongs to the setup record. The volume slider ends its drags here
    // too and matches nothing, so no setup is sent for it.
    bool found = true;
    if (slider == sliderBrightness.get())
        setup.display_brightness = value;
    else if (slider == sliderStandbyLED.get())
        setup.standby_led = value;
    else {
        found = false;
        // The three clarity sliders of a band write into entry b of their arrays; the comma keeps
        // the value and the flag under the same condition.
        for (int b = 0; b < numBands; ++b) {
            if (slider == sliderER[b].get())
                setup.clarity_er_ms[b] = value, found = true;
            else if (slider == sliderReverbGain[b].get())
                setup.clarity_r_gain_dB[b] = value, found = true;
            else if (slider == sliderReverbTime[b].get())
                setup.clarity_rt60_ms[b] = value, found = true;
        }
    }
    if (found)
        delegate->setSetupNoSpkFmt(setup);
}

// The toggle state has already changed when this is called, so it is the new value. Mute belongs
// to the control record and is dealt with first; the other handled toggles change one field of the
// setup, and a button without a branch sends nothing.
void ZEQControlsComponent::buttonClicked(juce::Button* button)
{
    const int on = button->getToggleState() ? 1 : 0;
    if (button == toggleButtonMute.get()) {
        zeq_control control;
        delegate->getControl(control);
        control.mute = on;
        delegate->sendControl(control, true);
        return;
    }
    zeq_setup setup;
    delegate->getSetup(setup);
    if (button == toggleButtonDisplaySleep.get())
        setup.display_sleep = on;
    else if (button == toggleButtonRemotePairing.get())
        setup.remote_pairing = on;
    else if (button == toggleButtonLockSettings.get())
        setup.lock_settings = on;
    else if (button == toggleClarityTuning.get())
        setup.clarity_tuning = on;
    else if (button == toggleButtonForgetChanges.get())
        setup.save_off = on;
    else
        return;
    delegate->setSetupNoSpkFmt(setup);
}

// Called while the user types, so each change of the remote ID is sent at once. The network name
// editor reports here as well and is passed over.
void ZEQControlsComponent::textEditorTextChanged(juce::TextEditor& editor)
{
    if (&editor != textEditorRemoteID.get())
        return;
    zeq_setup setup;
    delegate->getSetup(setup);
    // Text without a leading number reads as 0, and only the low byte is kept: 300 would be stored
    // as 44.
    setup.remote_id = (uint8_t)(editor.getText().getIntValue() & 0xff);
    delegate->setSetupNoSpkFmt(setup);
}
