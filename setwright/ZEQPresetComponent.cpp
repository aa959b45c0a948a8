/*
 * Builds a fixed-pixel column of controls for one sound preset and converts both ways between
 * those controls and a zeq_preset. setPreset loads the controls silently, so a refresh does not
 * come back as an edit. A user's edit arrives in a listener callback and ends in
 * sendPresetFromControls, which builds a whole new zeq_preset from the controls and hands it to
 * the delegate with the column's index. No other copy of the preset is kept here, so a field added
 * to one direction must be added to the other. updateEnablement greys controls out from the
 * toggles and the speaker format.
 */
#include "setwright/ZEQPresetComponent.h"

#include <cstring>

#include "device/zeq_formats.h"
#include "setwright/SetwrightSlider.h"
#include "setwright/ZEQDelegate.h"
#include "ui/ExternalText.h"

namespace {

const juce::Colour background { 0xff222222 };
const juce::Colour titleText { 0xff000000 };
const juce::Colour nameBackground { 0xff333333 };

// Lowcut at or below this is off.
constexpr double lowcutOffBelow = 19.99;

constexpr int titleHeight = 20;
const juce::Rectangle<int> hideBounds { 116, 28, 188, 20 };
const juce::Rectangle<int> nameLabelBounds { 10, 56, 110, 20 }, nameEditorBounds { 116, 56, 188, 20 };
const juce::Rectangle<int> processingBounds { 10, 98, 188, 20 };
constexpr int rowLabelX = 6, rowLabelWidth = 110, rowLabelHeight = 20;
constexpr int rowSliderX = 116, rowSliderWidth = 188, rowSliderHeight = 24;
// Rows lie 28 pixels apart, one entry per Level. The six levels end at 266, so center gain follows
// at 294 and the broadcast toggle at 322; a row added here moves everything below it.
constexpr int levelRowY[] = { 126, 154, 182, 210, 238, 266 };
constexpr int centerGainY = 294;
const juce::Rectangle<int> broadcastBounds { 116, 322, 188, 20 };
const juce::Rectangle<int> toneBounds { 10, 364, 188, 20 };
constexpr int toneRowY[] = { 392, 420, 448, 476 };
const juce::Rectangle<int> trimBounds { 10, 518, 188, 20 }, eqBounds { 10, 546, 188, 20 },
    bmgtBounds { 10, 574, 188, 20 };
const juce::Rectangle<int> modeLabelBounds { 10, 616, 110, 20 }, modeMenuBounds { 116, 616, 188, 20 };
const juce::Rectangle<int> gainLabelBounds { 10, 658, 110, 20 }, gainSliderBounds { 116, 658, 188, 24 };
const juce::Rectangle<int> lowcutLabelBounds { 6, 686, 110, 20 }, lowcutSliderBounds { 116, 686, 188, 24 };
constexpr int bottomMargin = 8;

struct LevelRow
{
    const char* name;
    const char* text;
    const char* atMinimum; // null: none
    const char* atMaximum;
};
// Indexed by Level. The same order is repeated in levelRowY, in the values of setPreset and in the
// fields of sendPresetFromControls, so a new level must go into all of them at the same position.
const LevelRow levelRows[ZEQPresetComponent::numLevels] = {
    { "center label", "Center", "Off", "Max" },
    { "width label", "Front Width", "Stereo", "Max" },
    { "depth label", "Depth", "Off", "Max" },
    { "immersion label", "Immersion", "Off", "Max" },
    { "clarity label", "Clarity", "Off", "Max" },
    { "dynamic range label", "Dynamic Range", nullptr, "Off" },
};

// The position in this table is the preset's mode number: 0 is Frontal, 4 is Party. Reordering the
// entries would change what stored presets mean.
const char* const modeTexts[] = { "Frontal", "Rear", "Left", "Right", "Party" };

// Starts from the font the look-and-feel gives this label, so a caption differs from the others
// only in weight.
juce::Font boldLabelFont(juce::Label& l)
{
    return l.getLookAndFeel().getLabelFont(l).boldened();
}

} // namespace

ZEQPresetComponent::ZEQPresetComponent(int i, ZEQDelegate* d) : index(i), delegate(d)
{
    title.setText("Preset " + juce::String(index + 1), juce::dontSendNotification);
    title.setJustificationType(juce::Justification::centred);
    // The title is drawn inverted: the normal label text colour becomes its background, with black
    // text on top.
    title.setColour(juce::Label::backgroundColourId, findColour(juce::Label::textColourId));
    title.setColour(juce::Label::textColourId, titleText);
    addAndMakeVisible(title);
    setUpToggle(hide);

    nameLabel.setFont(boldLabelFont(nameLabel));
    addAndMakeVisible(nameLabel);
    // A single or a double click opens the editor, and losing focus keeps the typed text instead
    // of discarding it.
    nameEditor.setEditable(true, true, false);
    const auto textBoxText = findColour(juce::Slider::textBoxTextColourId);
    nameEditor.setColour(juce::Label::textColourId, textBoxText);
    nameEditor.setColour(juce::TextEditor::textColourId, textBoxText);
    nameEditor.setColour(juce::Label::backgroundColourId, nameBackground);
    nameEditor.setColour(juce::Label::outlineColourId, findColour(juce::Slider::textBoxOutlineColourId));
    nameEditor.addListener(this);
    addAndMakeVisible(nameEditor);

    setUpToggle(processing);
    for (int l = 0; l < numLevels; ++l) {
        const auto& r = levelRows[l];
        setUpRow(levels[(size_t)l], r.name, r.text, 0, levelSteps, 1, {}, false,
                 juce::Justification::centredRight);
        // Dynamic Range has no text for its minimum, so that end keeps showing its number.
        if (r.atMinimum != nullptr)
            levels[(size_t)l].slider.setTextAtMinimum(juce::String(r.atMinimum));
        levels[(size_t)l].slider.setTextAtMaximum(juce::String(r.atMaximum));
    }
    setUpRow(centerGain, "center gain label", "Center Gain", -10, 10, 0.1, " dB", false,
             juce::Justification::centredRight);
    setUpToggle(broadcast);
    setUpToggle(tone);
    setUpRow(bassGain, "bass gain label", "Bass Gain", -12, 12, 0.1, " dB", false, juce::Justification::centredRight);
    // The bass and treble frequencies span far more steps than the other rows, 960 and 19000 of 1
    // Hz, and are the ones set up with velocity on.
    setUpRow(bassFreq, "bass freq label", "Bass Freq", 40, 1000, 1, " Hz", true, juce::Justification::centredRight);
    setUpRow(trebleGain, "treble gain label", "Treble Gain", -12, 12, 0.1, " dB", false,
             juce::Justification::centredRight);
    setUpRow(trebleFreq, "treble freq label", "Treble Freq", 1000, 20000, 1, " Hz", true,
             juce::Justification::centredRight);
    setUpToggle(trim);
    setUpToggle(eq);
    setUpToggle(bmgt);

    modeLabel.setFont(boldLabelFont(modeLabel));
    addAndMakeVisible(modeLabel);
    // Item ids are the mode plus one, because JUCE keeps id 0 for "nothing selected".
    for (int m = 0; m < (int)std::size(modeTexts); ++m)
        modeMenu.addItem(modeTexts[m], m + 1);
    modeMenu.addListener(this);
    addAndMakeVisible(modeMenu);

    setUpRow(gain, "preset gain label", "Gain", -10, 10, 0.1, " dB", false, juce::Justification::centredLeft);
    // The range starts one step under the lowest real cut-off, 20 Hz, so that the bottom position
    // can stand for Off.
    setUpRow(lowcut, "low cut label", "Lowcut", 19, 100, 1, " Hz", false, juce::Justification::centredLeft);
    lowcut.slider.setTextAtMinimum(juce::String("Off"));

    wideStereo.addListener(this);
    addChildComponent(wideStereo);
}

ZEQPresetComponent::~ZEQPresetComponent() = default;

// Gives a caption and slider their text, range and look and makes both visible; their bounds are
// set later in resized. The listener is attached after the range is set, so nothing done during
// set-up can be sent as an edit.
void ZEQPresetComponent::setUpRow(SliderRow& row, const juce::String& name, const juce::String& text,
                                  double minimum, double maximum, double step, const juce::String& suffix,
                                  bool velocity, juce::Justification justification)
{
    row.label.setName(name);
    row.label.setText(text, juce::dontSendNotification);
    row.label.setJustificationType(justification);
    addAndMakeVisible(row.label);
    setwrightslider::setUp(row.slider, minimum, maximum, step, suffix, velocity);
    // Tests and readers find a slider by its caption's text.
    row.slider.setName(text);
    row.slider.addListener(this);
    addAndMakeVisible(row.slider);
}

void ZEQPresetComponent::setUpToggle(juce::ToggleButton& b)
{
    b.setName(b.getButtonText());
    b.addListener(this);
    addAndMakeVisible(b);
}

void ZEQPresetComponent::setPreset(const zeq_preset& p)
{
    nameEditor.setText(externalText(p.name, ZEQ_NAME_SIZE), juce::dontSendNotification);
    // Must follow the order of Level. The factor levelSteps turns the stored fraction into slider
    // steps: 0.5 * 26 shows as 13.
    const float values[numLevels] = { p.center, p.width, p.depth_3d, p.immersion_gain, p.clarity, p.dynamic_range };
    for (int l = 0; l < numLevels; ++l)
        setwrightslider::load(levels[(size_t)l].slider, values[l] * levelSteps);
    setwrightslider::load(lowcut.slider, p.lowcut_Hz);
    setwrightslider::load(centerGain.slider, p.center_dB);
    broadcast.setToggleState(p.broadcast != 0, juce::dontSendNotification);
    setwrightslider::load(gain.slider, p.gain_dB);
    setwrightslider::load(bassGain.slider, p.bass_gain_dB);
    setwrightslider::load(bassFreq.slider, p.bass_freq_Hz);
    setwrightslider::load(trebleGain.slider, p.treble_gain_dB);
    setwrightslider::load(trebleFreq.slider, p.treble_freq_Hz);
    hide.setToggleState(p.hide != 0, juce::dontSendNotification);
    processing.setToggleState(p.immersive_audio != 0, juce::dontSendNotification);
    tone.setToggleState(p.tone_control != 0, juce::dontSendNotification);
    trim.setToggleState(p.trim != 0, juce::dontSendNotification);
    eq.setToggleState(p.eq != 0, juce::dontSendNotification);
    bmgt.setToggleState(p.bmgt != 0, juce::dontSendNotification);
    modeMenu.setSelectedId(p.mode + 1, juce::dontSendNotification);
    // Comes last because it reads the Hide, processing and tone toggles, which must already show
    // the new preset.
    updateEnablement();
}

// Works out which controls can be used, from the toggles as they stand now and the speaker format
// asked from the delegate on each call. A change of format therefore shows only after this runs
// again.
void ZEQPresetComponent::updateEnablement()
{
    // Zeroed so that without a delegate the tests below use format 0 instead of an indeterminate
    // value.
    zeq_setup setup {};
    if (delegate != nullptr)
        delegate->getSetup(setup);
    const int f = setup.speaker.speaker_fmt;
    const bool visible = !hide.getToggleState();
    // A hidden preset switches off its dependent rows too, whatever their own toggle says.
    const bool proc = processing.getToggleState() && visible;
    const bool toneOn = tone.getToggleState() && visible;
    auto enableRow = [](SliderRow& r, bool on) {
        r.label.setEnabled(on);
        r.slider.setEnabled(on);
    };

    // Hide itself is left out of this list: it has to stay clickable, or a hidden preset could not
    // be shown again.
    for (juce::Component* c : { (juce::Component*)&nameLabel, (juce::Component*)&nameEditor, (juce::Component*)&processing,
                                (juce::Component*)&tone, (juce::Component*)&trim, (juce::Component*)&eq,
                                (juce::Component*)&bmgt })
        c->setEnabled(visible);
    enableRow(gain, visible);
    enableRow(lowcut, visible);
    // Center also needs a center speaker and Front Width a surround format; the remaining levels
    // need processing alone.
    enableRow(levels[center], proc && zeq_speaker_fmt_has_center(f));
    enableRow(levels[width], proc && zeq_speaker_fmt_is_surround(f));
    for (int l : { depth, immersion, clarity, dynamicRange })
        enableRow(levels[(size_t)l], proc);
    enableRow(centerGain, proc);
    broadcast.setEnabled(proc);
    for (auto* r : { &bassGain, &bassFreq, &trebleGain, &trebleFreq })
        enableRow(*r, toneOn);
    // The mode depends only on the format having rear speakers, so it stays usable while the
    // preset is hidden.
    const bool rear = zeq_speaker_fmt_has_rear(f) != 0;
    modeLabel.setEnabled(rear);
    modeMenu.setEnabled(rear);
}

// Reads disabled controls as well, so hiding a preset or turning tone control off still sends the
// values of the greyed rows.
void ZEQPresetComponent::sendPresetFromControls()
{
    // Starts from zero: a field that has no control here is sent as 0, not with the value last
    // loaded.
    zeq_preset p {};
    const auto utf8 = nameEditor.getText().toUTF8();
    // strncpy adds no terminator when the text fills the whole count, so the last byte is set to
    // zero before zeq_sanitize_name reads the name as a C string.
    std::strncpy(p.name, utf8.getAddress(), ZEQ_PRESET_NAME_MAX + 1);
    p.name[ZEQ_PRESET_NAME_MAX] = '\0';
    zeq_sanitize_name(p.name);
    // Shows the name as it is sent, since cleaning may have changed what was typed.
    nameEditor.setText(juce::String::fromUTF8(p.name), juce::dontSendNotification);

    p.hide = hide.getToggleState() ? 1 : 0;
    p.immersive_audio = processing.getToggleState() ? 1 : 0;
    p.tone_control = tone.getToggleState() ? 1 : 0;
    p.trim = trim.getToggleState() ? 1 : 0;
    p.eq = eq.getToggleState() ? 1 : 0;
    p.bmgt = bmgt.getToggleState() ? 1 : 0;
    float* fields[numLevels] = { &p.center, &p.width, &p.depth_3d, &p.immersion_gain, &p.clarity, &p.dynamic_range };
    // Reverses the scaling in setPreset: the maximum is levelSteps, so step 13 of 26 is sent as
    // 0.5.
    for (int l = 0; l < numLevels; ++l) {
        auto& s = levels[(size_t)l].slider;
        *fields[l] = (float)(s.getValue() / s.getMaximum());
    }
    // Position 19, shown as Off, is not above 19.99 and is sent as 0; position 20 is sent as 20.
    p.lowcut_Hz = lowcut.slider.getValue() > lowcutOffBelow ? (float)lowcut.slider.getValue() : 0.0f;
    p.center_dB = (float)centerGain.slider.getValue();
    p.broadcast = broadcast.getToggleState() ? 1 : 0;
    p.gain_dB = (float)gain.slider.getValue();
    p.bass_gain_dB = (float)bassGain.slider.getValue();
    p.bass_freq_Hz = (float)bassFreq.slider.getValue();
    p.treble_gain_dB = (float)trebleGain.slider.getValue();
    p.treble_freq_Hz = (float)trebleFreq.slider.getValue();
    p.mode = modeMenu.getSelectedId() - 1;
    if (delegate != nullptr)
        delegate->sendPreset(p, (unsigned)index);
}

// One handler serves all the toggles. Several of them gate other rows, so enablement is worked out
// again on each click.
void ZEQPresetComponent::buttonClicked(juce::Button*)
{
    updateEnablement();
    sendPresetFromControls();
}

// No other control depends on the mode or on a slider value, so these two callbacks skip
// updateEnablement.
void ZEQPresetComponent::comboBoxChanged(juce::ComboBox*)
{
    sendPresetFromControls();
}

void ZEQPresetComponent::sliderValueChanged(juce::Slider*)
{
    sendPresetFromControls();
}

void ZEQPresetComponent::labelTextChanged(juce::Label* label)
{
    if (label != &nameEditor)
        return;
    // Cuts by characters, whereas sendPresetFromControls limits bytes. The text is set without
    // notification, which would otherwise call this method again.
    nameEditor.setText(nameEditor.getText().substring(0, ZEQ_PRESET_NAME_MAX), juce::dontSendNotification);
    sendPresetFromControls();
}

int ZEQPresetComponent::columnHeight()
{
    // The last rows of the layout above; nothing lies below them.
    int bottom = 0;
    // The lowcut slider is lowest, 686 + 24 = 710, so the column is 718 high with the margin.
    for (const auto& r : { modeLabelBounds, modeMenuBounds, gainLabelBounds, gainSliderBounds, lowcutLabelBounds,
                           lowcutSliderBounds })
        bottom = juce::jmax(bottom, r.getBottom());
    return bottom + bottomMargin;
}

void ZEQPresetComponent::paint(juce::Graphics& g)
{
    g.fillAll(background);
    g.setColour(findColour(juce::Label::textColourId));
    // The half pixel centres the one-pixel separator on the last pixel column; it starts below the
    // title bar.
    const float x = (float)getWidth() - 0.5f;
    g.drawLine(x, (float)titleHeight, x, (float)getHeight());
}

void ZEQPresetComponent::resized()
{
    // One pixel narrower than the column, in line with the separator drawn by paint.
    title.setBounds(0, 0, getWidth() - 1, titleHeight);
    hide.setBounds(hideBounds);
    nameLabel.setBounds(nameLabelBounds);
    nameEditor.setBounds(nameEditorBounds);
    processing.setBounds(processingBounds);
    auto placeRow = [](SliderRow& r, int y) {
        r.label.setBounds(rowLabelX, y, rowLabelWidth, rowLabelHeight);
        r.slider.setBounds(rowSliderX, y, rowSliderWidth, rowSliderHeight);
    };
    for (int l = 0; l < numLevels; ++l)
        placeRow(levels[(size_t)l], levelRowY[l]);
    placeRow(centerGain, centerGainY);
    broadcast.setBounds(broadcastBounds);
    tone.setBounds(toneBounds);
    // In the order of toneRowY, which is indexed alongside it.
    SliderRow* toneRows[] = { &bassGain, &bassFreq, &trebleGain, &trebleFreq };
    for (int r = 0; r < 4; ++r)
        placeRow(*toneRows[r], toneRowY[r]);
    trim.setBounds(trimBounds);
    eq.setBounds(eqBounds);
    bmgt.setBounds(bmgtBounds);
    modeLabel.setBounds(modeLabelBounds);
    modeMenu.setBounds(modeMenuBounds);
    gain.label.setBounds(gainLabelBounds);
    gain.slider.setBounds(gainSliderBounds);
    lowcut.label.setBounds(lowcutLabelBounds);
    lowcut.slider.setBounds(lowcutSliderBounds);
}
