/*
 * Lays out the crossover and bass gain controls and ties each one to a field of the working mixer.
 * fieldOf and storeSlider find that field by the control's address; the handlers write to it and
 * then call apply, which hands the mixer to the controller. refresh goes the other way and loads
 * silently. settingsOf is the one place that turns a row number into a crossover record. The owner
 * must call refresh and updateEnabled itself, since the constructor does neither.
 */
#include "roomwright/tuning/BMGTCrossoversPanel.h"

#include "roomwright/tuning/MixerPanelStyle.h"

#include <utility>

namespace
{
constexpr int kInitialWidth = 600, kInitialHeight = 400;
constexpr int kTextBoxWidth = 55;
constexpr int kRowHeight = 24;

const juce::Rectangle<int> kApplyToggle { 0, 0, 220, kRowHeight };
constexpr int kFrameY = 16, kFrameHeight = 148;

constexpr int kCaptionX = 14, kCaptionWidth = 86;
constexpr int kSliderX = 104;
// At the initial width of 600 the frequency sliders are 600 - 292 = 308 wide and end at x 412,
// clear of the type box, which starts at 600 - 174 = 426.
constexpr int kSliderRightGap = 292; // slider widths: the panel's less these
constexpr int kBassSliderRightGap = 294;
constexpr int kTypeFromRight = 174, kTypeWidth = 164;
constexpr int kRowY[2] = { 32, 80 };
constexpr int kToggleY[2] = { 54, 104 };
constexpr int kBassGainY = 130;
// The four switches of a crossover row: x and width.
constexpr int kToggleX[4] = { 104, 184, 346, 416 };
constexpr int kToggleWidth[4] = { 80, 160, 62, 62 };

constexpr double kFrequencyMin = 20.0, kFrequencyMax = 300.0;
constexpr double kBassGainMin = -10.0, kBassGainMax = 10.0, kBassGainStep = 0.1;

// The position in this list plus one is both the combo id and the value stored in order, so a new
// type belongs at the end, with kTypeCount raised to match.
const char* const kTypes[] = { "Order 2 BW", "Order 3 BW", "Order 4 BW", "Order 2 LR", "Order 4 LR" };
constexpr int kTypeCount = 5;
const char* const kToggleNames[4] = { "lp invert", "overlap", "lp off", "hp off" };
} // namespace

BMGTCrossoversPanel::BMGTCrossoversPanel(MEZDelegate* d) : delegate(d)
{
    setName("Bass Management & Crossovers");
    applyToggle.setName("bass management toggle button");
    applyToggle.addListener(this);
    addAndMakeVisible(applyToggle);

    MixerPanelStyle::setUpFrame(frame);
    addAndMakeVisible(frame);

    for (int r = 0; r < 2; ++r) {
        CrossoverRow& row = rows[r];
        const juce::String prefix = "crossover " + juce::String(r + 1) + " ";
        MixerPanelStyle::setUpCaption(row.caption, prefix + "label", "Crossover " + juce::String(r + 1));
        addAndMakeVisible(row.caption);

        MixerPanelStyle::setUpSlider(row.frequency, prefix + "frequency slider", kFrequencyMin, kFrequencyMax, 1.0,
                                     " Hz", kTextBoxWidth);
        row.frequency.addListener(this);
        addAndMakeVisible(row.frequency);

        row.type.setName(prefix + "type combo box");
        row.type.setEditableText(false);
        row.type.setJustificationType(juce::Justification::centredLeft);
        row.type.setTextWhenNothingSelected({});
        row.type.setTextWhenNoChoicesAvailable("(no choices)");
        for (int i = 0; i < kTypeCount; ++i)
            row.type.addItem(kTypes[i], i + 1);
        row.type.addListener(this);
        addAndMakeVisible(row.type);

        for (int t = 0; t < 4; ++t) {
            row.toggles[t]->setName(prefix + kToggleNames[t] + " toggle button");
            row.toggles[t]->addListener(this);
            addAndMakeVisible(*row.toggles[t]);
        }
    }

    MixerPanelStyle::setUpCaption(bassGainCaption, "bass gain label", "Bass Gain");
    addAndMakeVisible(bassGainCaption);
    MixerPanelStyle::setUpSlider(bassGain, "bass gain slider", kBassGainMin, kBassGainMax, kBassGainStep, " dB",
                                 kTextBoxWidth);
    bassGain.addListener(this);
    addAndMakeVisible(bassGain);

    setSize(kInitialWidth, kInitialHeight);
}

BMGTCrossoversPanel::~BMGTCrossoversPanel() = default;

void BMGTCrossoversPanel::refresh()
{
    const MixerState& mixer = delegate->project.mixer;
    applyToggle.setToggleState(mixer.apply_bm != 0, juce::dontSendNotification);
    bassGain.setValue(mixer.bass_gain_dB, juce::dontSendNotification);
    for (int r = 0; r < 2; ++r) {
        CrossoverRow& row = rows[r];
        const CrossoverSettings& settings = settingsOf(r);
        row.frequency.setValue(settings.f_Hz, juce::dontSendNotification);
        // An order outside 1 to 5 selects id 0, which JUCE treats as no selection, so the box goes
        // blank instead of showing a wrong type. The stored order is left alone.
        const bool known = settings.order >= 1 && settings.order <= kTypeCount;
        row.type.setSelectedId(known ? settings.order : 0, juce::dontSendNotification);
        // Reads through the same lookup that buttonClicked writes through, so a switch cannot show
        // one field and edit another.
        for (juce::ToggleButton* toggle : row.toggles)
            toggle->setToggleState(*fieldOf(toggle) != 0, juce::dontSendNotification);
    }
}

void BMGTCrossoversPanel::updateEnabled()
{
    const bool enabled = delegate->hasSmallSpeakers();
    for (CrossoverRow& row : rows) {
        for (juce::Component* c : { (juce::Component*)&row.caption, (juce::Component*)&row.frequency,
                                    (juce::Component*)&row.type })
            c->setEnabled(enabled);
        for (juce::ToggleButton* toggle : row.toggles)
            toggle->setEnabled(enabled);
    }
    bassGainCaption.setEnabled(enabled);
    bassGain.setEnabled(enabled);
}

void BMGTCrossoversPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(MixerPanelStyle::backgroundArgb));
}

void BMGTCrossoversPanel::resized()
{
    const int w = getWidth();
    applyToggle.setBounds(kApplyToggle);
    frame.setBounds(0, kFrameY, w, kFrameHeight);
    for (int r = 0; r < 2; ++r) {
        CrossoverRow& row = rows[r];
        row.caption.setBounds(kCaptionX, kRowY[r], kCaptionWidth, kRowHeight);
        row.frequency.setBounds(kSliderX, kRowY[r], w - kSliderRightGap, kRowHeight);
        row.type.setBounds(w - kTypeFromRight, kRowY[r], kTypeWidth, kRowHeight);
        for (int t = 0; t < 4; ++t)
            row.toggles[t]->setBounds(kToggleX[t], kToggleY[r], kToggleWidth[t], kRowHeight);
    }
    bassGainCaption.setBounds(kCaptionX, kBassGainY, kCaptionWidth, kRowHeight);
    bassGain.setBounds(kSliderX, kBassGainY, w - kBassSliderRightGap, kRowHeight);
}

void BMGTCrossoversPanel::comboBoxChanged(juce::ComboBox* box)
{
    for (int r = 0; r < 2; ++r)
        if (box == &rows[r].type) {
            // The ids 1 to 5 are stored as they are, the reverse of refresh.
            settingsOf(r).order = box->getSelectedId();
            apply(true);
        }
}

void BMGTCrossoversPanel::sliderValueChanged(juce::Slider* slider)
{
    if (storeSlider(slider))
        apply(false);
}

void BMGTCrossoversPanel::sliderDragStarted(juce::Slider* slider)
{
    // Asked at the start and remembered, because the end handler must know what kind of drag it
    // closes: a typed value starts with thumb -1 and leaves the flag false.
    thumbDragged = slider->getThumbBeingDragged() >= 0;
}

void BMGTCrossoversPanel::sliderDragEnded(juce::Slider* slider)
{
    // Reads the flag and clears it in one step, so it cannot leak into the next drag. A typed
    // value stops here, already applied light by sliderValueChanged.
    if (!std::exchange(thumbDragged, false))
        return;
    if (storeSlider(slider))
        apply(true);
}

void BMGTCrossoversPanel::buttonClicked(juce::Button* button)
{
    // JUCE has already flipped the toggle when this is called, so its state is the new value.
    if (int32_t* field = fieldOf(button)) {
        *field = button->getToggleState() ? 1 : 0;
        apply(true);
    }
}

CrossoverSettings& BMGTCrossoversPanel::settingsOf(int row) const
{
    // Hands out a writable reference into the controller's project although the method is const:
    // it is the panel itself that stays unchanged.
    MixerState& mixer = delegate->project.mixer;
    return row == 0 ? mixer.cross_over_1 : mixer.cross_over_2;
}

int32_t* BMGTCrossoversPanel::fieldOf(juce::Button* button) const
{
    if (button == &applyToggle)
        return &delegate->project.mixer.apply_bm;
    for (int r = 0; r < 2; ++r) {
        CrossoverSettings& settings = settingsOf(r);
        // The order must match CrossoverRow::toggles, since the index t pairs the two arrays. In
        // the second row, toggles[1] is overlap and maps to cross_over_2.f_overlap.
        int32_t* fields[4] = { &settings.lp_inv, &settings.f_overlap, &settings.lp_off, &settings.hp_off };
        for (int t = 0; t < 4; ++t)
            if (button == rows[r].toggles[t])
                return fields[t];
    }
    return nullptr;
}

bool BMGTCrossoversPanel::storeSlider(juce::Slider* slider)
{
    // Stays null unless the address matches the bass gain or one of the two frequency sliders; the
    // callers then apply nothing.
    float* field = nullptr;
    if (slider == &bassGain)
        field = &delegate->project.mixer.bass_gain_dB;
    for (int r = 0; r < 2; ++r)
        if (slider == &rows[r].frequency)
            field = &settingsOf(r).f_Hz;
    if (field == nullptr)
        return false;
    // The bass gain moves in 0.1 dB steps but is stored in whole dB.
    *field = MixerPanelStyle::roundWhole(slider->getValue());
    return true;
}

void BMGTCrossoversPanel::apply(bool full)
{
    // The mixer passed is the controller's own record, already edited in place; full tells the end
    // of an edit from a step within a drag.
    delegate->setMixerState(delegate->project.mixer, full);
}
