/*
 * Runs the controls around the graph views. Handlers write the new value into the controller's
 * working project and then pass the changed record to the matching setter, so the project is the
 * shared state and the widgets are a view of it. A ChangeDisplay broadcast leads back through
 * refreshSelection, which reloads lists, limits, values and legend from the project; a
 * ChangeDisplayTab broadcast just swaps the controls that belong to the tab. Several sliders share
 * one place on screen, and showTabControls must leave at most one of them visible.
 */
#include "roomwright/tuning/CalibrateComponent.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "ui/Dialogs.h"
#include "ui/ExternalText.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace
{
const juce::Colour kBackground(0xff222222);
constexpr int kWidth = 600, kHeight = 400;
constexpr int kTextBoxWidth = 55, kTextBoxHeight = 20;
constexpr float kLabelFontHeight = 15.0f;
constexpr double kDbSkew = 0.5;
constexpr double kFrequencySkew = 0.4;
constexpr double kFrequencyGap = -2.0; // upper at least twice the lower
constexpr double kWindowGap = 1.0;     // ms between the IR window's thumbs
constexpr double kWindowStep = 0.1;    // ms
constexpr double kWindowFirstMs = -20.0;
constexpr double kWindowStartLastMs = 300.0;
constexpr float kIrStopCapMs = 4000.0f;
constexpr float kLargeOffsetSamples = 192000.0f; // the large-offset window's length limit
constexpr int kDisplayTop = 99;
constexpr double kPaneShare = 0.3297; // of the width, for each range slider
constexpr int kVerticalSliderWidth = 45, kVerticalSliderHeight = 172;
constexpr int kOneLine = 24;
const juce::Rectangle<int> kLoudspeakersLabelBounds(8, 8, 96, 24);
const juce::Rectangle<int> kMicrophonesLabelBounds(8, 36, 96, 24);
const juce::Rectangle<int> kSaveGraphBounds(275, 66, 70, 20);
const juce::Rectangle<int> kNormalizeSliderBounds(108, 64, 160, 24);
const juce::Rectangle<int> kNormalizeLabelBounds(8, 64, 96, 24);
// Within the side's least width (711).
const juce::Rectangle<int> kApplyXoBounds(587, 63, 124, 24);
constexpr int kSmallestModel = 2000;

// Compared with the current tab index of displayComponent, so the order here must stay that of its
// tabs.
enum Tab
{
    overviewTab,
    detailTab,
    decayTab,
    timeDomainTab,
    clarityTab,
    distortionTab
};

// The position is the stored smoothing value, 0 for "1 Oct" to 5 for "Max Res"; reordering the
// list would give stored values another meaning.
const char* const kSmoothingNames[] = {"1 Oct", "1/3 Oct", "1/6 Oct", "1/12 Oct", "1/18 Oct", "Max Res"};

struct LegendPosition
{
    const char* name;
    int value; // 1 top, 2 middle, 4 bottom, or'ed with 8 left, 16 right, 32 centre
};
// The vertical and horizontal parts are or'ed: "Legend Down C" is 4 | 32 = 36. The combo uses
// value + 1, here 37, as its id.
const LegendPosition kLegendPositions[] = {
    {"Legend Up L", 9},    {"Legend Up R", 17},    {"Legend Up C", 33},
    {"Legend Mid L", 10},  {"Legend Mid R", 18},   {"Legend Mid C", 34},
    {"Legend Down L", 12}, {"Legend Down R", 20},  {"Legend Down C", 36},
};

uint64_t bit(int index)
{
    // The 64-bit one matters, as a plain int could not be shifted past bit 31. The index must lie
    // in 0 to 63, or the shift is undefined.
    return uint64_t {1} << index;
}

// The counts as the name tables can hold them, whatever a project file said.
int speakerCount(const ProjectState& p)
{
    // The count later indexes names_spk, so a negative or oversized one is cut here before it can
    // lead past the table.
    return std::clamp((int)p.measurement.nchan_spk, 0, kMaxSpeakers);
}

int microphoneCount(const ProjectState& p)
{
    return std::clamp((int)p.measurement.nchan_mic, 0, kMaxMicPositions);
}

juce::String nameOf(const char* slot)
{
    return externalText(slot, kNameSize);
}

// The ticked entries 1..count as a mask.
uint64_t tickedNames(const MultiselectComboBox& list, int count)
{
    // Item ids start at 1 and bits at 0: ticked entries 1 and 3 give binary 101, which is 5.
    uint64_t mask = 0;
    for (int k = 1; k <= count; ++k)
        if (list.isItemTicked(k))
            mask |= bit(k - 1);
    return mask;
}

// The first ticked group entry (0-based group), -1 none.
int tickedGroup(const MultiselectComboBox& list, int count)
{
    // Group entries follow the names in id, so count must be the one the list was filled with.
    // With 8 names, group 0 is id 9 and group 2 is id 11.
    for (int g = 0; g < kGroups; ++g)
        if (list.isItemTicked(count + g + 1))
            return g;
    return -1;
}

juce::Font labelFont()
{
    return juce::Font(kLabelFontHeight, juce::Font::plain).withTypefaceStyle("Regular");
}

void styleLabel(juce::Label& label, const juce::String& name, const juce::String& text)
{
    label.setName(name);
    label.setText(text, juce::dontSendNotification);
    label.setFont(labelFont());
    label.setJustificationType(juce::Justification::centredRight);
    label.setEditable(false, false, false);
}

void styleCombo(juce::ComboBox& box, const juce::String& name)
{
    box.setName(name);
    box.setEditableText(false);
    box.setJustificationType(juce::Justification::centredLeft);
    box.setTextWhenNothingSelected({});
    box.setTextWhenNoChoicesAvailable("(no choices)");
}

struct PlainSlider
{
    const char* name;
    bool vertical;
    double minimum, maximum, step;
    const char* suffix;
    double skew; // 1: none
};

void styleSlider(juce::Slider& slider, const PlainSlider& s)
{
    slider.setName(s.name);
    slider.setSliderStyle(s.vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(s.vertical ? juce::Slider::TextBoxBelow : juce::Slider::TextBoxRight, false,
                           kTextBoxWidth, kTextBoxHeight);
    slider.setRange(s.minimum, s.maximum, s.step);
    slider.setTextValueSuffix(s.suffix);
    // A factor of 1 is the linear default. One below 1, such as kDbSkew, gives the lower end of
    // the range more of the slider's travel.
    if (s.skew != 1.0)
        slider.setSkewFactor(s.skew, false);
}

void styleFrequencyRange(DoubleSlider& range, const juce::String& name)
{
    range.setName(name);
    range.setRange(20.0, 24000.0);
    range.setLowerRange(20.0, 8000.0, 10.0, 1.0);
    // The thumb value stays in Hz, as applyRangeSlider stores it unscaled; the factor 0.001 goes
    // with the kHz unit, so 24000 reads as 24.
    range.setUpperRange(100.0, 24000.0, 100.0, 0.001);
    range.setLowerUnit(" Hz");
    range.setUpperUnit(" kHz");
    range.setSkewFactor(kFrequencySkew);
    range.setThumbGap(kFrequencyGap);
}

void styleWindow(DoubleSlider& range, const juce::String& name)
{
    range.setName(name);
    range.setLowerUnit(" ms");
    range.setUpperUnit(" ms");
    range.setThumbGap(kWindowGap);
}

// The window's limits afresh: range first .. last, start up to 300 ms, stop from first + 1.
void setWindowLimits(DoubleSlider& range, double first, double last)
{
    // With first -20 and last 200, the start may run from -20 to 200 and the stop from -19 to 200.
    // With last 1000 the start ends at 300, so the min matters just for short maximum lengths,
    // where 300 would lie outside the range.
    range.setRange(first, last);
    range.setLowerRange(first, std::min(kWindowStartLastMs, last), kWindowStep, 1.0);
    range.setUpperRange(first + 1.0, last, kWindowStep, 1.0);
}

// The legend field of the view on a tab; null for any other index.
int32_t* legendOf(ProjectState& p, int tab)
{
    switch (tab) {
    case overviewTab: return &p.overview.legend;
    case detailTab: return &p.detail.legend;
    case decayTab: return &p.waterfall.legend;
    case timeDomainTab: return &p.timedomain.legend;
    case clarityTab: return &p.clarity.legend;
    case distortionTab: return &p.distortion.legend;
    default: return nullptr;
    }
}
} // namespace

CalibrateComponent::CalibrateComponent(MEZDelegate* d)
    : delegate(d),
      displayComponent(d),
      loudspeakerSelect("loudspeaker select combo box"),
      microphoneSelect("microphone select combo box"),
      irLengthMaxValue("Max IR length", "0 ms", " ms")
{
    const ProjectState& p = delegate->project;

    styleWindow(largeOffsetWindowSlider, "Time Domain IR");
    styleSlider(waterfallRangeDbSlider, {"dB range slider", true, 10, 80, 1, " dB", kDbSkew});
    styleWindow(irWindowSlider, "IR start stop");
    setWindowLimits(irWindowSlider, kWindowFirstMs, p.display.ir_len_max_ms);
    styleWindow(timeDomainWindowSlider, "Time Domain IR");
    styleFrequencyRange(distortionFrequencyRangeSlider, "Distortion Min/Max Freq");
    styleFrequencyRange(frequencyRangeSlider, "Min/Max Freq");
    styleSlider(distortionRangeDbSlider, {"distortion dB range slider", true, 10, 120, 1, " dB", kDbSkew});
    styleLabel(loudspeakersLabel, "loudspeakers label", "Loudspeakers");
    loudspeakersLabel.setBounds(kLoudspeakersLabelBounds);
    styleLabel(microphonesLabel, "microphones label", "Microphones");
    microphonesLabel.setBounds(kMicrophonesLabelBounds);

    displayComponent.setName("display component");

    showVerificationToggle.setName("test show toggle button");
    showVerificationToggle.setButtonText("Show Verification");
    styleCombo(smoothingCombo, "smoothing combo box");
    for (int i = 0; i < (int)std::size(kSmoothingNames); ++i)
        smoothingCombo.addItem(kSmoothingNames[i], i + 1);
    styleSlider(rangeDbSlider, {"dB range slider", true, 10, 50, 1, " dB", kDbSkew});
    styleLabel(irLengthMaxLabel, "IR length max label", "Max IR Length");
    styleSlider(timeDomainYRangeSlider, {"y range slider", true, -100, 6, 1, " dB", 1.0});
    irLengthMaxValue.setRange(100.0, 4000.0, 1.0, 1.0);
    irLengthMaxValue.setUnit(" ms");
    irLengthMaxValue.setFont(labelFont());
    irLengthMaxValue.setJustificationType(juce::Justification::centred);
    irLengthMaxValue.setEditable(true, true, false);
    styleSlider(maxDbSlider, {"dB max slider", true, -40, 20, 1, " dB", kDbSkew});
    styleSlider(distortionMaxDbSlider, {"distortion dB max slider", true, -80, 40, 1, " dB", kDbSkew});
    styleSlider(largeOffsetYRangeSlider, {"distortion position y range slider", true, -100, 6, 1, " dB", 1.0});
    styleCombo(legendCombo, "legend combo box");
    for (const LegendPosition& l : kLegendPositions)
        legendCombo.addItem(l.name, l.value + 1);
    saveGraphButton.setName("save graph button");
    saveGraphButton.setButtonText("Save Graph");
    saveGraphButton.setBounds(kSaveGraphBounds);
    styleSlider(verificationOffsetSlider, {"adjust scale slider", false, -10, 10, 1, " dB", 1.0});
    styleSlider(normalizeSlider, {"normalize slider", false, -10, 30, 1, " dB", 1.0});
    normalizeSlider.setTooltip("Normalize level");
    normalizeSlider.setBounds(kNormalizeSliderBounds);
    styleLabel(normalizeLabel, "amplitude scale label", "Normalize");
    normalizeLabel.setBounds(kNormalizeLabelBounds);
    styleSlider(waterfallMaxDbSlider, {"waterfall dB max slider", true, -80, 40, 1, " dB", kDbSkew});
    applyXoToggle.setName("apply bm crossovers toggle button");
    applyXoToggle.setButtonText("Apply XO");
    applyXoToggle.setTooltip("Apply bass management crossovers in plots");
    applyXoToggle.setBounds(kApplyXoBounds);
    styleSlider(clarityYRangeSlider, {"distortion position y range slider", true, -80, -10, 1, " dB", 1.0});
    // The range given here is provisional: refreshRanges replaces it with 80 ms up to the maximum
    // IR length.
    styleSlider(clarityTimeSlider, {"clarity time range slider", false, 150, 600, 10, " ms", 1.0});
    selectionsButton.setButtonText("Spk-Mic Selections...");

    // Added in this order: the verification and maximum-IR-length controls lie over the views.
    juce::Component* children[] = {
        &largeOffsetWindowSlider, &waterfallRangeDbSlider, &irWindowSlider, &timeDomainWindowSlider,
        &distortionFrequencyRangeSlider, &frequencyRangeSlider, &distortionRangeDbSlider, &loudspeakersLabel,
        &microphonesLabel, &displayComponent, &loudspeakerSelect, &microphoneSelect, &showVerificationToggle,
        &smoothingCombo, &rangeDbSlider, &irLengthMaxLabel, &timeDomainYRangeSlider, &irLengthMaxValue,
        &maxDbSlider, &distortionMaxDbSlider, &largeOffsetYRangeSlider, &legendCombo, &saveGraphButton,
        &verificationOffsetSlider, &normalizeSlider, &normalizeLabel, &waterfallMaxDbSlider, &applyXoToggle,
        &clarityYRangeSlider, &clarityTimeSlider, &selectionsButton};
    for (juce::Component* c : children)
        addAndMakeVisible(c);

    for (DoubleSlider* range : {&largeOffsetWindowSlider, &irWindowSlider, &timeDomainWindowSlider,
                                &distortionFrequencyRangeSlider, &frequencyRangeSlider})
        range->addListener(this);
    for (juce::Slider* s : {&waterfallRangeDbSlider, &distortionRangeDbSlider, &rangeDbSlider,
                            &timeDomainYRangeSlider, &maxDbSlider, &distortionMaxDbSlider, &largeOffsetYRangeSlider,
                            &verificationOffsetSlider, &normalizeSlider, &waterfallMaxDbSlider, &clarityYRangeSlider,
                            &clarityTimeSlider})
        s->addListener(this);
    for (juce::Button* b : {static_cast<juce::Button*>(&showVerificationToggle), static_cast<juce::Button*>(&saveGraphButton),
                            static_cast<juce::Button*>(&applyXoToggle), static_cast<juce::Button*>(&selectionsButton)})
        b->addListener(this);
    smoothingCombo.addListener(this);
    legendCombo.addListener(this);
    irLengthMaxValue.addListener(this);
    for (MultiselectComboBox* list : {&loudspeakerSelect, &microphoneSelect}) {
        list->addListener(this);
        list->allowEmptySelection = false;
    }

    // Loads the controls before the panel joins the controller below, so the first broadcast meets
    // a filled panel.
    refreshSelection();
    setSize(kWidth, kHeight);
    delegate->registerComponent(this);
    delegate->addListener(this);
}

// Leaves the controller, so that no broadcast reaches a panel that is gone.
CalibrateComponent::~CalibrateComponent()
{
    delegate->removeListener(this);
    delegate->unregisterComponent(this);
}

// ---- Lists and saved selections ----

void CalibrateComponent::fillList(MultiselectComboBox& list, int count, const char (*names)[kNameSize],
                                  uint64_t mask, const int32_t* groupOn, const char (*groupNames)[kNameSize],
                                  const juce::String& editText)
{
    // The group entries and the edit entry form one block, because it goes either before or after
    // the names. Its ids do not depend on the place. A group that is switched off is left out but
    // keeps its id: with 8 names and group 1 off, groups 0 and 2 are still 9 and 11.
    const auto addGroups = [&] {
        for (int g = 0; g < kGroups; ++g)
            if (groupOn[g] != 0)
                list.addItem("-- Select " + nameOf(groupNames[g]) + " --", count + g + 1);
        list.addItem(editText, count + kEditEntryOffset);
    };
    list.clear();
    // A list longer than kGroupEntriesLast gets the block above the names; counts from
    // kGroupEntriesFirst to kGroupEntriesLast get it below them, and shorter lists have neither
    // groups nor the edit entry.
    if (count > kGroupEntriesLast)
        addGroups();
    for (int k = 1; k <= count; ++k) {
        list.addItem(nameOf(names[k - 1]), k);
        if ((mask & bit(k - 1)) != 0)
            list.setItemTicked(k, true);
    }
    if (count >= kGroupEntriesFirst && count <= kGroupEntriesLast)
        addGroups();
}

uint64_t CalibrateComponent::propagateLinks(uint64_t mask, uint64_t stored, const DisplayState& display,
                                            int linkPreset, int count)
{
    // Link presets are numbered from 1; 0 or another number outside the table means no links, and
    // the ticks stay as made.
    if (linkPreset < 1 || linkPreset > kLinkPresets)
        return mask;
    const int32_t* groups = display.spk_auto_link[linkPreset - 1];
    const int n = std::min(count, kMaxSpeakers);
    // The bits that differ from the stored mask are the entries just switched, and these alone
    // drive their group. Without this, a partner that is still ticked would switch the entry just
    // unticked back on.
    const uint64_t changed = mask ^ stored;
    for (int i = 0; i < n; ++i) {
        // Group 0 marks an unlinked entry. With groups 1, 1, 0, 2 and nothing stored, ticking the
        // first entry changes bit 0 and brings in bit 1: binary 0001 becomes 0011.
        if ((changed & bit(i)) == 0 || groups[i] == 0)
            continue;
        // Reads the mask as already altered by earlier turns. If two members of a group changed in
        // opposite ways, the lower index has by then set the other, so it decides for the group.
        const bool on = (mask & bit(i)) != 0;
        for (int j = 0; j < n; ++j)
            if (j != i && groups[j] == groups[i])
                mask = on ? (mask | bit(j)) : (mask & ~bit(j));
    }
    return mask;
}

void CalibrateComponent::speakerListChanged()
{
    DisplayState& display = delegate->project.display;
    const int count = speakerCount(delegate->project);
    uint64_t mask = tickedNames(loudspeakerSelect, count);
    // Must run before spk_include is overwritten below, as the stored mask shows which ticks are
    // new.
    mask = propagateLinks(mask, display.spk_include, display, display.spk_auto_link_on, count);
    // A ticked group replaces the whole mask, single ticks and links included; if several are
    // ticked, the first counts.
    if (const int g = tickedGroup(loudspeakerSelect, count); g >= 0)
        mask = display.spk_group[g];
    display.spk_include = mask;
    // The new mask is already stored when the editor is called, and the display state is applied
    // after that call, so one apply covers both.
    if (loudspeakerSelect.isItemTicked(count + kEditEntryOffset))
        delegate->editLoudspeakerGroups();
    delegate->setDisplayState(delegate->project.display);
}

void CalibrateComponent::microphoneListChanged()
{
    DisplayState& display = delegate->project.display;
    const int count = microphoneCount(delegate->project);
    uint64_t mask = tickedNames(microphoneSelect, count);
    if (const int g = tickedGroup(microphoneSelect, count); g >= 0)
        mask = display.mic_group[g];
    if (microphoneSelect.isItemTicked(count + kEditEntryOffset))
        delegate->editMicPositionGroups();
    delegate->project.display.mic_include = mask;
    delegate->setDisplayState(delegate->project.display);
}

juce::PopupMenu CalibrateComponent::selectionsMenu(const DisplayState& display)
{
    // JUCE returns 0 for a dismissed menu, so the slots are numbered from 1. A switched-off slot
    // is missing from the menu, but the others keep their numbers: slot 2 stays id 3.
    juce::PopupMenu menu;
    for (int s = 0; s < kSelections; ++s)
        if (display.gui_preset_on[s] != 0)
            menu.addItem(s + 1, nameOf(display.gui_preset_name[s]));
    // These ids must not fall into 1 to kSelections, or recallSelections could take them for a
    // slot.
    menu.addItem(kEditSelectionsId, "Edit Selections...");
    menu.addItem(kCancelSelectionsId, "Cancel");
    return menu;
}

uint64_t CalibrateComponent::recalledSpeakers(const DisplayState& display, int selection)
{
    // Unites the groups in the selection's bit set, lowest first, up to kMaxRecalledGroups;
    // further ones are ignored. Bits 0 and 2 with masks binary 0011 and 0110 give 0111, if the cap
    // admits two.
    uint64_t mask = 0;
    int combined = 0;
    for (int g = 0; g < kGroups && combined < kMaxRecalledGroups; ++g)
        if ((display.gui_preset_spk_groups[selection] & bit(g)) != 0) {
            mask |= display.spk_group[g];
            ++combined;
        }
    return mask;
}

void CalibrateComponent::recallSelections()
{
    const int result = Dialogs::get().showMenu(selectionsMenu(delegate->project.display),
                                               juce::PopupMenu::Options().withTargetComponent(&selectionsButton));
    ProjectState& p = delegate->project;
    if (result == kEditSelectionsId) {
        delegate->editSpkMicSelections();
        delegate->setDisplayState(p.display);
    } else if (result >= 1 && result <= kSelections) {
        const int s = result - 1;
        DisplayState& display = p.display;
        display.spk_include = recalledSpeakers(display, s);
        // A selection without a microphone group (-1) keeps the positions as they are.
        const int micGroup = display.gui_preset_mic_group[s];
        if (micGroup >= 0 && micGroup < kGroups)
            display.mic_include = display.mic_group[micGroup];
        delegate->setDisplayState(display);
        const int reference = display.gui_preset_ref[s];
        if (reference >= 0) {
            p.timedomain.mic = reference;
            delegate->setTimeDomainView(p.timedomain);
        }
        // Positions are indexed from 0, so nchan_mic is one past the last and marks the mean: with
        // 5 positions, 5. The mean takes precedence over the reference here, while the time domain
        // view takes just the reference.
        if (display.gui_preset_mean[s] != 0)
            p.overview.mic = p.measurement.nchan_mic;
        else if (reference >= 0)
            p.overview.mic = reference;
        delegate->setOverviewView(p.overview);
    }
    // Runs after a cancelled menu as well; the reload then just shows the unchanged state again.
    refreshSelection();
}

// ---- From the working state ----

void CalibrateComponent::refreshSelection()
{
    const ProjectState& p = delegate->project;
    const DisplayState& display = p.display;
    const MeasurementSettings& m = p.measurement;
    fillList(loudspeakerSelect, speakerCount(p), m.names_spk, display.spk_include, display.spk_group_on,
             display.spk_group_name, "Edit Loudspeaker Groups...");
    fillList(microphoneSelect, microphoneCount(p), m.names_mic, display.mic_include, display.mic_group_on,
             display.mic_group_name, "Edit Mic Positions Groups...");

    irLengthMaxValue.setValue(display.ir_len_max_ms);
    // Limits go in before the values. A JUCE slider clamps a value to its current range, so with
    // an old maximum of 500 ms a stored clarity stop of 800 would show as 500.
    refreshRanges();
    refreshValues();
    refreshVerification();
    refreshLegend();

    applyXoToggle.setVisible(p.software_type != kSmallestModel);
    applyXoToggle.setEnabled(delegate->hasSmallSpeakers() || delegate->hasPassFilterEQs());
    applyXoToggle.setToggleState(display.apply_bm_xo != 0, juce::dontSendNotification);

    displayComponent.refresh();
    // Called directly, not broadcast: it brings the visible sliders in line with the tab and with
    // large_ir_offset, which may have changed along with the project.
    delegateChanged(MEZDelegate::ChangeDisplayTab);

    // Applied on each refresh, in both directions. The lock holds the two selection lists and the
    // normalising here; the view sliders are not touched by it.
    const bool unlocked = display.lock == 0;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &loudspeakersLabel, &microphonesLabel, &loudspeakerSelect, &microphoneSelect, &normalizeLabel,
             &normalizeSlider})
        c->setEnabled(unlocked);
}

void CalibrateComponent::refreshRanges()
{
    const ProjectState& p = delegate->project;
    const double longest = p.display.ir_len_max_ms;
    setWindowLimits(irWindowSlider, kWindowFirstMs, longest);
    setWindowLimits(timeDomainWindowSlider, kWindowFirstMs, longest);
    // The large-offset window begins at the project's irStartMin instead of -20 ms, so its
    // earliest start can differ from that of the other two windows.
    setWindowLimits(largeOffsetWindowSlider, p.irStartMin, longest);
    clarityTimeSlider.setRange(80.0, longest, 10.0);
}

void CalibrateComponent::refreshValues()
{
    const ProjectState& p = delegate->project;
    const DisplayState& d = p.display;
    irWindowSlider.setValues(d.ir_start_ms, d.ir_stop_ms);
    frequencyRangeSlider.setValues(d.f_min_Hz, d.f_max_Hz);
    distortionFrequencyRangeSlider.setValues(p.distortion.f_min_Hz, p.distortion.f_max_Hz);
    timeDomainWindowSlider.setValues(p.timedomain.ir_start_ms, p.timedomain.ir_stop_ms);
    largeOffsetWindowSlider.setValues(p.timedomain.ir_lio_start_ms, p.timedomain.ir_lio_stop_ms);
    // Pairs the plain sliders with their fields, apart from the verification offset, which
    // refreshVerification loads. applyPlainSlider holds the same pairs in the other direction, so
    // a new slider needs an entry in both.
    const std::pair<juce::Slider*, float> values[] = {
        {&clarityTimeSlider, p.clarity.ir_stop_ms},
        {&maxDbSlider, d.max_dB},
        {&distortionMaxDbSlider, p.distortion.max_dB},
        {&rangeDbSlider, d.range_dB},
        {&waterfallMaxDbSlider, p.waterfall.max_dB},
        {&waterfallRangeDbSlider, p.waterfall.range_dB},
        {&distortionRangeDbSlider, p.distortion.range_dB},
        {&timeDomainYRangeSlider, p.timedomain.ir_y_range_dB},
        {&largeOffsetYRangeSlider, p.timedomain.ir_lio_y_range_dB},
        {&clarityYRangeSlider, p.clarity.ir_y_range_dB},
        {&normalizeSlider, d.normalize_dB},
    };
    for (const auto& [slider, value] : values)
        slider->setValue(value, juce::dontSendNotification);
    // The id is smoothing + 1, and comboBoxChanged takes the 1 off again. Silent, because a
    // notification would run that handler and apply the display state from within a refresh.
    smoothingCombo.setSelectedId(d.smoothing + 1, juce::dontSendNotification);
}

void CalibrateComponent::refreshVerification()
{
    // Without a loaded measurement or verification channels the flag is forced off, and the toggle
    // below shows that. It is written straight to the controller's field, not through
    // setShowVerification as a click does.
    if (measurementLoaded == 0 || delegate->verificationChannelCount < 1)
        delegate->showVerification = false;
    const bool hasVerification = delegate->verificationChannelCount > 0;
    showVerificationToggle.setEnabled(hasVerification);
    verificationOffsetSlider.setEnabled(hasVerification);
    showVerificationToggle.setToggleState(delegate->showVerification, juce::dontSendNotification);
    verificationOffsetSlider.setValue(delegate->verificationLevelOffset, juce::dontSendNotification);
}

void CalibrateComponent::refreshLegend()
{
    const int32_t* legend = legendOf(delegate->project, getDisplayTab());
    legendCombo.setVisible(legend != nullptr);
    saveGraphButton.setVisible(legend != nullptr);
    if (legend != nullptr)
        legendCombo.setSelectedId(*legend + 1, juce::dontSendNotification);
}

void CalibrateComponent::showTabControls()
{
    // The conditions below must stay exclusive for each place on screen: resized gives
    // rangeDbSlider, waterfallRangeDbSlider, distortionRangeDbSlider and the y range sliders the
    // same bounds, so two shown at once would cover each other.
    const int tab = getDisplayTab();
    // The time domain tab has two slider pairs that edit different fields; large_ir_offset picks
    // one, and the pair for the other window stays hidden.
    const bool largeOffset = delegate->project.timedomain.large_ir_offset != 0;
    const bool timeDomain = tab == timeDomainTab;
    const auto on = [tab](std::initializer_list<int> tabs) {
        return std::find(tabs.begin(), tabs.end(), tab) != tabs.end();
    };
    largeOffsetWindowSlider.setVisible(timeDomain && largeOffset);
    largeOffsetYRangeSlider.setVisible(timeDomain && largeOffset);
    timeDomainWindowSlider.setVisible(timeDomain && !largeOffset);
    timeDomainYRangeSlider.setVisible(timeDomain && !largeOffset);
    waterfallRangeDbSlider.setVisible(on({decayTab}));
    waterfallMaxDbSlider.setVisible(on({decayTab}));
    irWindowSlider.setVisible(on({overviewTab, detailTab}));
    rangeDbSlider.setVisible(on({overviewTab, detailTab}));
    maxDbSlider.setVisible(on({overviewTab, detailTab}));
    frequencyRangeSlider.setVisible(on({overviewTab, detailTab, decayTab}));
    distortionFrequencyRangeSlider.setVisible(on({distortionTab}));
    distortionRangeDbSlider.setVisible(on({distortionTab}));
    distortionMaxDbSlider.setVisible(on({distortionTab}));
    showVerificationToggle.setVisible(on({overviewTab, timeDomainTab}));
    verificationOffsetSlider.setVisible(on({overviewTab, timeDomainTab}));
    smoothingCombo.setVisible(on({overviewTab, detailTab, decayTab, distortionTab}));
    clarityYRangeSlider.setVisible(on({clarityTab}));
    clarityTimeSlider.setVisible(on({clarityTab}));
}

int CalibrateComponent::getDisplayTab() const
{
    return displayComponent.getCurrentTabIndex();
}

void CalibrateComponent::setDisplayTab(int index)
{
    if (index < displayComponent.getNumTabs())
        displayComponent.setCurrentTabIndex(index);
}

// ---- Notifications ----

void CalibrateComponent::delegateChanged(int change)
{
    if (change == MEZDelegate::ChangeDisplay)
        refreshSelection();
    else if (change == MEZDelegate::ChangeDisplayTab)
        showTabControls();
}

void CalibrateComponent::multiselectComboBoxChanged(MultiselectComboBox* box)
{
    if (box == &loudspeakerSelect)
        speakerListChanged();
    else if (box == &microphoneSelect)
        microphoneListChanged();
}

// Just the typed edits of range sliders count here. A drag in progress is skipped, so its setter
// is called once at the end and not for each mouse move. Plain sliders are left to
// sliderDragEnded.
void CalibrateComponent::sliderValueChanged(juce::Slider* slider)
{
    // A range slider's end field edits reach us as changes without a drag.
    for (const DoubleSlider* range : {&largeOffsetWindowSlider, &irWindowSlider, &timeDomainWindowSlider,
                                      &distortionFrequencyRangeSlider, &frequencyRangeSlider})
        if (range->isInnerSlider(slider) && range->getThumbBeingDragged() == -1)
            applyRangeSlider(slider);
}

// Both calls are made for any slider, as each ignores those it does not know. JUCE also reports a
// value typed into a plain slider as a short drag, so that arrives here too.
void CalibrateComponent::sliderDragEnded(juce::Slider* slider)
{
    applyPlainSlider(slider);
    applyRangeSlider(slider);
}

void CalibrateComponent::limitWindow(float storedStart, float& start, float& stop, float limit)
{
    if (stop - start <= limit)
        return;
    // The thumb that was moved keeps its place and the other follows. With a limit of 400 and a
    // stored start of 0, moving the stop to 500 gives 100 to 500; moving the start to -20 with the
    // stop at 390 gives -20 to 380.
    if (start != storedStart)
        stop = start + limit;
    else
        start = stop - limit;
}

void CalibrateComponent::applyRangeSlider(juce::Slider* inner)
{
    ProjectState& p = delegate->project;
    const auto lower = [inner] { return (float)inner->getMinValue(); };
    const auto upper = [inner] { return (float)inner->getMaxValue(); };
    // Stores the corrected window and shows it again.
    const auto window = [&](DoubleSlider& range, float& start, float& stop, float limit) {
        float newStart = lower(), newStop = upper();
        // start still holds the stored value here, which limitWindow needs to see which thumb
        // moved; the assignments must come after.
        limitWindow(start, newStart, newStop, limit);
        start = newStart;
        stop = newStop;
        // Puts the corrected pair back on the slider, or the thumbs would stay where the user left
        // them.
        range.setValues(newStart, newStop);
    };

    if (irWindowSlider.isInnerSlider(inner)) {
        window(irWindowSlider, p.display.ir_start_ms, p.display.ir_stop_ms, p.display.ir_len_max_ms);
        delegate->setDisplayState(p.display);
    } else if (timeDomainWindowSlider.isInnerSlider(inner)) {
        window(timeDomainWindowSlider, p.timedomain.ir_start_ms, p.timedomain.ir_stop_ms, p.display.ir_len_max_ms);
        delegate->setTimeDomainView(p.timedomain);
    } else if (largeOffsetWindowSlider.isInnerSlider(inner)) {
        // Turns samples into ms: 192000 * 1000 / 48000 = 4000 ms, and at 96000 Hz half of that.
        // Without a sample rate the division is avoided and the maximum IR length is the limit.
        const float limit = p.measurement.sfreq_Hz > 0.0f ? kLargeOffsetSamples * 1000.0f / p.measurement.sfreq_Hz
                                                          : p.display.ir_len_max_ms;
        window(largeOffsetWindowSlider, p.timedomain.ir_lio_start_ms, p.timedomain.ir_lio_stop_ms, limit);
        delegate->setTimeDomainView(p.timedomain);
    } else if (frequencyRangeSlider.isInnerSlider(inner)) {
        p.display.f_min_Hz = lower();
        p.display.f_max_Hz = upper();
        delegate->setDisplayState(p.display);
    } else if (distortionFrequencyRangeSlider.isInnerSlider(inner)) {
        p.distortion.f_min_Hz = lower();
        p.distortion.f_max_Hz = upper();
        delegate->setDistortionView(p.distortion);
    }
}

void CalibrateComponent::applyPlainSlider(juce::Slider* slider)
{
    ProjectState& p = delegate->project;
    const float value = (float)slider->getValue();
    if (slider == &maxDbSlider || slider == &rangeDbSlider || slider == &normalizeSlider) {
        float& field = slider == &maxDbSlider ? p.display.max_dB
                       : slider == &rangeDbSlider ? p.display.range_dB
                                                  : p.display.normalize_dB;
        field = value;
        delegate->setDisplayState(p.display);
    } else if (slider == &waterfallMaxDbSlider || slider == &waterfallRangeDbSlider) {
        (slider == &waterfallMaxDbSlider ? p.waterfall.max_dB : p.waterfall.range_dB) = value;
        delegate->setWaterfallView(p.waterfall);
    } else if (slider == &distortionMaxDbSlider || slider == &distortionRangeDbSlider) {
        (slider == &distortionMaxDbSlider ? p.distortion.max_dB : p.distortion.range_dB) = value;
        delegate->setDistortionView(p.distortion);
    } else if (slider == &timeDomainYRangeSlider || slider == &largeOffsetYRangeSlider) {
        (slider == &timeDomainYRangeSlider ? p.timedomain.ir_y_range_dB : p.timedomain.ir_lio_y_range_dB) = value;
        delegate->setTimeDomainView(p.timedomain);
    } else if (slider == &clarityTimeSlider || slider == &clarityYRangeSlider) {
        (slider == &clarityTimeSlider ? p.clarity.ir_stop_ms : p.clarity.ir_y_range_dB) = value;
        delegate->setClarityView(p.clarity, false);
    } else if (slider == &verificationOffsetSlider) {
        // This offset lives on the controller, outside the project records, so no setter applies
        // it and the broadcast is sent by hand. ChangeDisplay also brings this panel back to
        // refreshSelection.
        delegate->verificationLevelOffset = value;
        delegate->callListeners(MEZDelegate::ChangeDisplay);
    }
}

void CalibrateComponent::applyMaxIrLength()
{
    ProjectState& p = delegate->project;
    const float longest = (float)irLengthMaxValue.getValue();
    p.display.ir_len_max_ms = longest;
    // The display window's stop jumps to the new maximum, up or down, while the stops below are
    // just shortened. Going from 500 to 1000 sets this one to 1000 and leaves a time domain stop
    // of 500.
    p.display.ir_stop_ms = std::min(longest, kIrStopCapMs);
    p.timedomain.ir_stop_ms = std::min(p.timedomain.ir_stop_ms, longest);
    p.waterfall.ds_stop_ms = std::min(p.waterfall.ds_stop_ms, longest);
    p.clarity.ir_stop_ms = std::min(p.clarity.ir_stop_ms, longest);
    // The four records are changed before the first setter runs, so a refresh that it sets off
    // reads a consistent project instead of stops beyond the new maximum.
    delegate->setDisplayState(p.display);
    delegate->setTimeDomainView(p.timedomain);
    delegate->setWaterfallView(p.waterfall);
    delegate->setClarityView(p.clarity, false);
}

void CalibrateComponent::labelTextChanged(juce::Label* label)
{
    if (label == &irLengthMaxValue)
        applyMaxIrLength();
}

void CalibrateComponent::applyLegend(int id)
{
    ProjectState& p = delegate->project;
    const int tab = getDisplayTab();
    int32_t* legend = legendOf(p, tab);
    if (legend == nullptr)
        return;
    *legend = id - 1;
    switch (tab) {
    case overviewTab: delegate->setOverviewView(p.overview); break;
    case detailTab: delegate->setDetailView(p.detail); break;
    case decayTab: delegate->setWaterfallView(p.waterfall); break;
    case timeDomainTab: delegate->setTimeDomainView(p.timedomain); break;
    case clarityTab: delegate->setClarityView(p.clarity, false); break;
    // Stands for the distortion tab, as unknown tabs have returned above. A tab newly given a
    // legend field in legendOf needs its own case here, or the wrong record is applied.
    default: delegate->setDistortionView(p.distortion); break;
    }
}

void CalibrateComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &smoothingCombo) {
        delegate->project.display.smoothing = smoothingCombo.getSelectedId() - 1;
        delegate->setDisplayState(delegate->project.display);
    } else if (box == &legendCombo) {
        applyLegend(legendCombo.getSelectedId());
    }
}

void CalibrateComponent::buttonClicked(juce::Button* button)
{
    if (button == &showVerificationToggle) {
        delegate->setShowVerification(showVerificationToggle.getToggleState());
    } else if (button == &saveGraphButton) {
        displayComponent.saveGraphImage();
    } else if (button == &applyXoToggle) {
        delegate->project.display.apply_bm_xo = applyXoToggle.getToggleState() ? 1 : 0;
        delegate->setDisplayState(delegate->project.display);
    } else if (button == &selectionsButton) {
        recallSelections();
    }
}

// ---- Painting and layout ----

void CalibrateComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}

void CalibrateComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // At a width of 1000 this is 330: the frequency sliders cover x 100 to 430 and the window
    // sliders 525 to 855, short of the legend box at 860.
    const int p = juce::roundToInt(kPaneShare * w);
    // The views end at h - 27, three pixels above the bottom row of controls, which starts at h -
    // 24.
    displayComponent.setBounds(0, kDisplayTop, w - 44, h - 126);
    loudspeakerSelect.setBounds(108, 8, w - 316, kOneLine);
    microphoneSelect.setBounds(108, 36, w - 316, kOneLine);
    selectionsButton.setBounds(w - 196, 24, 150, 22);
    irLengthMaxLabel.setBounds(w - 213, 101, 100, kOneLine);
    irLengthMaxValue.setBounds(w - 109, 101, 65, kOneLine);
    showVerificationToggle.setBounds(w - 379, 196, 132, kOneLine);
    verificationOffsetSlider.setBounds(w - 247, 196, 200, kOneLine);
    // These sliders span h - 378 to h - 206 and the ones in the next loop h - 200 to h - 28, both
    // above the bottom row. Sliders in one loop share their bounds; the tab decides which is seen.
    for (juce::Slider* s : {&maxDbSlider, &waterfallMaxDbSlider, &distortionMaxDbSlider})
        s->setBounds(w - kVerticalSliderWidth, h - 378, kVerticalSliderWidth, kVerticalSliderHeight);
    for (juce::Slider* s : {&rangeDbSlider, &waterfallRangeDbSlider, &distortionRangeDbSlider, &timeDomainYRangeSlider,
                            &largeOffsetYRangeSlider, &clarityYRangeSlider})
        s->setBounds(w - kVerticalSliderWidth, h - 200, kVerticalSliderWidth, kVerticalSliderHeight);
    for (DoubleSlider* s : {&frequencyRangeSlider, &distortionFrequencyRangeSlider})
        s->setBounds(100, h - kOneLine, p, kOneLine);
    for (juce::Component* s : std::initializer_list<juce::Component*> {
             &irWindowSlider, &timeDomainWindowSlider, &largeOffsetWindowSlider, &clarityTimeSlider})
        s->setBounds(w - p - 145, h - kOneLine, p, kOneLine);
    smoothingCombo.setBounds(0, h - kOneLine, 96, kOneLine);
    legendCombo.setBounds(w - 140, h - kOneLine, 140, kOneLine);
}
