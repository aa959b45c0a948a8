/*
 * Shows the channel strips in a scrolling viewport under a row of switches and combos for trim,
 * delay sync, channel linking and the limiter. User changes are written into the controller's
 * working project and then handed back to it with setMixerState or setDisplayState. refresh goes
 * the other way and sets the controls silently. rebuildChannels remakes the strips when the
 * loudspeakers may have changed, then refreshes and lays out again.
 */
#include "roomwright/tuning/GainDelayPanel.h"

#include "roomwright/tuning/MixerPanelStyle.h"
#include "ui/ExternalText.h"

#include <algorithm>

namespace
{
constexpr int kInitialWidth = 600, kInitialHeight = 400;

const juce::Rectangle<int> kApplyToggle { 0, 0, 92, 24 };
const juce::Rectangle<int> kLinkCombo { 110, 2, 140, 20 };
const juce::Rectangle<int> kDelaySyncToggle { 275, 0, 136, 24 };
const juce::Rectangle<int> kLimiterCombo { 430, 2, 110, 20 };
constexpr int kFrameY = 16;
constexpr int kViewportX = 8, kViewportY = 32;
constexpr int kViewportRightMargin = 8, kViewportBottomMargin = 8;
// The panel's size less its viewport's, from the layout rather than from the
// current bounds: a panel laid out smaller than its frame (a pane of no
// width) must still ask for the room its strips need.
constexpr int kFrameWidth = kViewportX + kViewportRightMargin;
constexpr int kFrameHeight = kViewportY + kViewportBottomMargin;
constexpr int kScrollBarThickness = 10;
constexpr int kHorizontalStep = 24;

// These are values of spk_auto_link_on, shown as items 12 and 13. Presets use ids 2 to
// kLinkPresets + 1, so kLinkPresets must not exceed 10 or the ids would collide.
constexpr int kLinkModeToggle = 11, kLinkModeSolo = 12;

void setUpCombo(juce::ComboBox& box)
{
    box.setEditableText(false);
    box.setJustificationType(juce::Justification::centredLeft);
    box.setTextWhenNothingSelected({});
    box.setTextWhenNoChoicesAvailable("(no choices)");
}
} // namespace

GainDelayPanel::GainDelayPanel(MEZDelegate* d) : delegate(d), strips(d)
{
    setName("Gain/Delay");
    frame.setName("group GainDelay");
    frame.setText({});
    addAndMakeVisible(frame);
    viewport.setName("channels viewport");
    viewport.setScrollBarThickness(kScrollBarThickness);
    addAndMakeVisible(viewport);

    applyToggle.setName("apply gain/delay toggle button");
    delaySyncToggle.setName("LR delay sync toggle button");
    for (juce::Button* toggle : { &applyToggle, &delaySyncToggle }) {
        toggle->addListener(this);
        addAndMakeVisible(*toggle);
    }
    setUpCombo(linkCombo);
    setUpCombo(limiterCombo);
    // Each id is the mixer's limiter value plus 1, so 0, 1 and 2 are Off, Sub and All. The items
    // must exist before rebuildChannels below, whose refresh selects one of them.
    limiterCombo.addItem("Limiter Off", 1);
    limiterCombo.addItem("Limiter Sub", 2);
    limiterCombo.addItem("Limiter All", 3);
    for (juce::ComboBox* box : { (juce::ComboBox*)&linkCombo, (juce::ComboBox*)&limiterCombo }) {
        box->addListener(this);
        addAndMakeVisible(*box);
    }

    // Runs a first layout while the panel still has no size; setSize below triggers the real one.
    rebuildChannels();
    // False means the viewport does not own the strips: they are a member and must not be deleted
    // by it.
    viewport.setViewedComponent(&strips, false);
    setSize(kInitialWidth, kInitialHeight);
}

GainDelayPanel::~GainDelayPanel()
{
    // Detaches the strips first, so that teardown does not depend on the order in which the
    // members are destroyed.
    viewport.setViewedComponent(nullptr, false);
}

void GainDelayPanel::rebuildChannels()
{
    const MeasurementSettings& measurement = delegate->project.measurement;
    channelNames.clear();
    for (int i = 0; i < std::clamp((int)measurement.nchan_spk, 0, kMaxSpeakers); ++i)
        channelNames.add(externalText(measurement.names_spk[i], kNameSize));
    strips.rebuild(channelNames);
    refresh();
    viewport.setSingleStepSizes(kHorizontalStep, strips.getMinimumHeight());
    // Called directly because JUCE calls resized only when the size changes, and a rebuild leaves
    // the panel's size as it was.
    resized();
}

void GainDelayPanel::refresh()
{
    strips.refresh();
    const MixerState& mixer = delegate->project.mixer;
    applyToggle.setToggleState(mixer.apply_trim != 0, juce::dontSendNotification);
    delaySyncToggle.setToggleState(mixer.ch2_uses_ch1_del != 0, juce::dontSendNotification);
    fillLinkCombo();
    limiterCombo.setSelectedId(mixer.limiter + 1, juce::dontSendNotification);
}

// Refills the link combo from the display state, each id being the spk_auto_link_on value plus 1.
// The third preset has p = 3: its name and show flag are at index 2, its id is 4 and the stored
// value is 3.
void GainDelayPanel::fillLinkCombo()
{
    const DisplayState& display = delegate->project.display;
    linkCombo.clear(juce::dontSendNotification);
    linkCombo.addItem("Not Linked", 1);
    for (int p = 1; p <= kLinkPresets; ++p) {
        const char* name = display.spk_auto_link_name[p - 1];
        const juce::String text = externalText(name, kNameSize);
        // Hidden or unnamed presets are left out, but the others keep their ids, so stored values
        // stay valid when a preset is hidden.
        if (display.spk_auto_link_show[p - 1] != 0 && text.isNotEmpty())
            linkCombo.addItem(text, p + 1);
    }
    linkCombo.addItem("Channels On/Off (click on labels)", kLinkModeToggle + 1);
    linkCombo.addItem("Channels Solo (click on labels)", kLinkModeSolo + 1);
    linkCombo.addItem("Edit Presets...", editPresetsId);
    linkCombo.setSelectedId(display.spk_auto_link_on + 1, juce::dontSendNotification);
}

int GainDelayPanel::getRequiredWidth() const
{
    // Reserves the vertical scroll bar's width as well, so the bar takes no room from the strips:
    // strips of 500 need 500 + 10 + 16 = 526.
    return strips.getRequiredWidth() + viewport.getScrollBarThickness() + kFrameWidth;
}

int GainDelayPanel::getRequiredHeight() const
{
    return strips.getRequiredHeight() + kFrameHeight;
}

int GainDelayPanel::getMinimumHeight() const
{
    return strips.getMinimumHeight() + kFrameHeight;
}

void GainDelayPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(MixerPanelStyle::backgroundArgb));
}

void GainDelayPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    applyToggle.setBounds(kApplyToggle);
    linkCombo.setBounds(kLinkCombo);
    delaySyncToggle.setBounds(kDelaySyncToggle);
    limiterCombo.setBounds(kLimiterCombo);
    frame.setBounds(0, kFrameY, w, h - kFrameY);
    // At 600 by 400 the viewport is 584 by 360. For a panel smaller than its frame the differences
    // are negative, which JUCE's setBounds treats as 0.
    viewport.setBounds(kViewportX, kViewportY, w - kFrameWidth, h - kFrameHeight);
}

void GainDelayPanel::buttonClicked(juce::Button* button)
{
    // A reference to the working state, so the new flag is already in place when the same object
    // is passed to setMixerState.
    MixerState& mixer = delegate->project.mixer;
    const int on = button->getToggleState() ? 1 : 0;
    if (button == &applyToggle)
        mixer.apply_trim = on;
    else if (button == &delaySyncToggle)
        mixer.ch2_uses_ch1_del = on;
    else
        return;
    delegate->setMixerState(mixer, true);
}

void GainDelayPanel::comboBoxChanged(juce::ComboBox* box)
{
    const int id = box->getSelectedId();
    if (box == &limiterCombo) {
        delegate->project.mixer.limiter = id - 1;
        delegate->setMixerState(delegate->project.mixer, false);
    } else if (box == &linkCombo && id == editPresetsId) {
        // Tested before the general case, which would otherwise store this command's id as a link
        // mode. The rebuild afterwards refills the combo, picking up changed presets and moving
        // the selection from "Edit Presets..." back to the mode in force.
        delegate->editPresets(1);
        rebuildChannels();
    } else if (box == &linkCombo && id >= 1) {
        // Undoes the offset from fillLinkCombo: "Channels Solo" has id 13 and is stored as 12. Id
        // 0, no selection, does not get here.
        delegate->project.display.spk_auto_link_on = id - 1;
        delegate->setDisplayState(delegate->project.display);
    }
}
