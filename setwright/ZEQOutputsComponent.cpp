/*
 * Shows the calibration's shared settings in a fixed panel on the left and one strip per output in
 * a scrolling view on the right. refresh() loads a calibration into the controls and rebuilds the
 * strips. In the other direction, the listener callbacks find which group a control belongs to and
 * send that whole group through the delegate: one crossover, the bass levels with the limiter, or
 * the EQ gain alone. The menus' item ids and the sliders' "OFF" positions are translated on the
 * way in and out, and the two directions must agree.
 */
#include "setwright/ZEQOutputsComponent.h"

#include <cstdio>

#include "setwright/SetwrightSlider.h"
#include "setwright/ZEQDelegate.h"

namespace {

const juce::Colour background { 0xff222222 };

// Sent as off below these.
constexpr double subsonicOnHz = 20.0;
// The slider's lowest step, -10.5, lies below this and stands for off; -10 is the lowest level
// sent as it is.
constexpr double lfeOnDb = -10.0;
constexpr float lfeOffDb = -96.0f;

// The frames are stacked with 4 pixels between them: this one ends at 4 + 57 = 61 and the next
// starts at 65.
const juce::Rectangle<int> limiterFrame { 8, 4, 224, 57 }, limiterMenuBounds { 40, 27, 180, 20 };
const juce::Rectangle<int> eqGainFrame { 8, 65, 224, 54 }, eqGainLabelBounds { 20, 85, 20, 24 },
    eqGainSliderBounds { 40, 85, 180, 24 };
const juce::Rectangle<int> subsonicFrame { 8, 123, 224, 54 }, subsonicLabelBounds { 20, 143, 20, 24 },
    subsonicSliderBounds { 40, 143, 180, 24 };
const juce::Rectangle<int> lfeFrame { 8, 181, 224, 54 }, lfeLabelBounds { 20, 201, 20, 24 },
    lfeSliderBounds { 40, 201, 180, 24 };
const juce::Rectangle<int> subFrame { 8, 239, 224, 54 }, subLabelBounds { 20, 259, 20, 24 },
    subSliderBounds { 40, 259, 180, 24 };
const juce::Rectangle<int> bassFrame { 8, 297, 224, 290 };
// Crossover rows: caption, order list, "f" and cutoff, two rows of toggles.
constexpr int xoverTop[ZEQ_NUM_XOVER] = { 317, 425 };
// A crossover takes one caption and four rows, 24 + 4 * 20 = 104 pixels. The first runs from 317
// to 421 and the second from 425 to 529, just above the bass caption at 533.
constexpr int captionHeight = 24, rowHeight = 20;
constexpr int colX = 40, colWidth = 180, labelX = 20, labelWidth = 20, captionWidth = 200;
constexpr int toggleX2 = 130, toggleWidth = 90;
const juce::Rectangle<int> bassCaptionBounds { 20, 533, 200, 20 }, bassLabelBounds { 20, 553, 20, 20 },
    bassSliderBounds { 40, 553, 180, 20 };
constexpr int viewportX = 240, viewportY = 4;
constexpr int viewportMargin = 4; // right of the strips

// The position plus one is both the item id and the value stored as the crossover's order, so
// reordering these would change what is sent.
const char* const orderTexts[] = { "Order 2 BW", "Order 3 BW", "Order 4 BW", "Order 2 RL", "Order 4 RL" };

} // namespace

ZEQOutputsComponent::ZEQOutputsComponent(ZEQDelegate* d, int width, int height) : delegate(d)
{
    for (auto* g : { &limiterGroup, &eqGainGroup, &subsonicGroup, &lfeGroup, &subGroup, &bassGroup })
        addAndMakeVisible(*g);

    // The ids are the limiter's values plus one, as a combo box keeps id 0 for no selection.
    limiterMenu.addItem("OFF", 1);
    limiterMenu.addItem("SUB ONLY", 2);
    limiterMenu.addItem("ALL", 3);
    limiterMenu.addListener(this);
    addAndMakeVisible(limiterMenu);

    addAndMakeVisible(eqGainLabel);
    setwrightslider::setUp(eqGainSlider, -6, 6, 0.1, " dB", false);
    eqGainSlider.setName("eq gain slider");

    addAndMakeVisible(subsonicLabel);
    // The range starts one step below 20 Hz, so that 19 can serve as the "OFF" position.
    setwrightslider::setUp(subsonicSlider, 19, 100, 1, " Hz", false);
    subsonicSlider.setTextAtMinimum("OFF");
    subsonicSlider.setName("subsonic slider");

    addAndMakeVisible(lfeLabel);
    setwrightslider::setUp(lfeSlider, -10.5, 0, 0.5, " dB", false);
    lfeSlider.setTextAtMinimum("OFF");
    lfeSlider.setName("lfe gain slider");

    addAndMakeVisible(subLabel);
    setwrightslider::setUp(subOverheadSlider, -20, 20, 0.5, " dB", false);
    subOverheadSlider.setName("sub overhead slider");

    for (int x = 0; x < ZEQ_NUM_XOVER; ++x)
        setUpXover(xovers[x], x);

    addAndMakeVisible(bassCaption);
    addAndMakeVisible(bassLabel);
    setwrightslider::setUp(bassSlider, -10, 10, 0.1, " dB", true);
    bassSlider.setName("bass gain slider");

    // A braced list needs a single element type, so the two sliders with a text at their minimum
    // are cast to the base class.
    for (juce::Slider* s : { &eqGainSlider, (juce::Slider*)&subsonicSlider, (juce::Slider*)&lfeSlider,
                             &subOverheadSlider, &bassSlider }) {
        s->addListener(this);
        addAndMakeVisible(*s);
    }

    channelControl.setDelegate(delegate);
    // The false keeps the viewport from deleting the strips' component, which is a member here.
    viewport.setViewedComponent(&channelControl, false);
    addAndMakeVisible(viewport);
    // Comes last because it triggers resized(), which places the controls and strips set up above.
    setSize(width, height);
}

ZEQOutputsComponent::~ZEQOutputsComponent()
{
    // Detached while both members still exist, so the order in which they are destroyed does not
    // matter.
    viewport.setViewedComponent(nullptr, false);
}

void ZEQOutputsComponent::setUpXover(XoverControls& x, int index)
{
    // The index counts from 0, the names and captions from 1.
    const juce::String n(index + 1);
    x.orderMenu.setName("xover " + n + " order menu");
    for (int i = 0; i < (int)std::size(orderTexts); ++i)
        x.orderMenu.addItem(orderTexts[i], i + 1);
    x.orderMenu.addListener(this);
    addAndMakeVisible(x.orderMenu);
    x.caption.setName("xover " + n + " label");
    x.caption.setText("Crossover " + n + " (for Small " + n + ")", juce::dontSendNotification);
    addAndMakeVisible(x.caption);
    x.freqLabel.setName("xover " + n + " freq label");
    x.freqLabel.setText("f", juce::dontSendNotification);
    addAndMakeVisible(x.freqLabel);
    setwrightslider::setUp(x.cutoffSlider, 20, 250, 1, " Hz", true);
    x.cutoffSlider.setName("xover " + n + " cutoff slider");
    x.cutoffSlider.addListener(this);
    addAndMakeVisible(x.cutoffSlider);
    for (auto* t : x.toggles()) {
        t->setName(t->getButtonText());
        t->addListener(this);
        addAndMakeVisible(*t);
    }
}

void ZEQOutputsComponent::loadXover(XoverControls& x, const zeq_xover& xover)
{
    // Set without notification, or loading a record would send it straight back through
    // comboBoxChanged().
    x.orderMenu.setSelectedId(xover.order, juce::dontSendNotification);
    setwrightslider::load(x.cutoffSlider, xover.cutoff_Hz);
    // Must follow the order in which toggles() returns the buttons, since they are paired by
    // position.
    const int32_t flags[] = { xover.lp_inv, xover.f_overlap, xover.lp_off, xover.hp_off };
    auto toggles = x.toggles();
    for (size_t i = 0; i < toggles.size(); ++i)
        toggles[i]->setToggleState(flags[i] != 0, juce::dontSendNotification);
}

// Loads the shared controls first, then the strips, which have to be rebuilt before they can be
// filled.
void ZEQOutputsComponent::refresh(const juce::StringArray& names, const zeq_calibration& view,
                                  const juce::Array<int>& flags)
{
    namesShown = names;
    viewShown = view;
    flagsShown = flags;
    for (int x = 0; x < ZEQ_NUM_XOVER; ++x)
        loadXover(xovers[x], view.xover[x]);
    setwrightslider::load(bassSlider, view.bass_trim_dB);
    setwrightslider::load(subOverheadSlider, view.sub_overhead_dB);
    setwrightslider::load(eqGainSlider, view.eq_on_gain_dB);
    // An off value lies below the slider's range and is raised to its minimum: -96 dB becomes
    // -10.5, and a subsonic frequency of 0 becomes 19. Both read "OFF" and are sent as off again.
    setwrightslider::load(lfeSlider, juce::jmax((double)view.lfe_gain_dB, lfeSlider.getMinimum()));
    setwrightslider::load(subsonicSlider, juce::jmax((double)view.subsonic_freq_Hz, subsonicSlider.getMinimum()));
    limiterMenu.setSelectedId(view.limiter + 1, juce::dontSendNotification);

    // The names and flags decide which strips exist, so getNumStrips() and getStrip() are valid
    // for this record only from here on.
    channelControl.rebuild(names, flags);
    for (int i = 0; i < channelControl.getNumStrips(); ++i) {
        auto& strip = channelControl.getStrip(i);
        const zeq_channel& ch = view.channel[i];
        // A strip may have no size menu. Where it has one, the ids are the sizes plus one.
        if (auto* menu = strip.getSizeMenu())
            menu->setSelectedId(ch.spk_size + 1, juce::dontSendNotification);
        setwrightslider::load(strip.getGainSlider(), ch.gain_dB);
        setwrightslider::load(strip.getDelaySlider(), ch.delay_ms);
        strip.getPolarityButton().setToggleState(ch.polarity != 0, juce::dontSendNotification);
        for (int j = 0; j < strip.getNumEQ(); ++j)
            strip.getEQ(j).setCell(ch.eq[j]);
    }
    // Read from the delegate's mirror, not from view, and needed by layOutStrips() below. Without
    // a delegate the strips are laid out one cell high.
    numEq = delegate != nullptr ? (int)delegate->getMirror().calibration.num_eq : 0;
    layOutStrips();
}

void ZEQOutputsComponent::layOutStrips()
{
    // Takes the larger of the visible area and what the strips need: few strips fill the view, and
    // many make it scroll. The height allows one cell more than the number of equalizers.
    const int width = juce::jmax(viewport.getMaximumVisibleWidth(),
                                 ZEQChannelControlComponent::stripWidth * channelControl.getNumStrips());
    const int height = juce::jmax(viewport.getMaximumVisibleHeight(),
                                  ZEQChannelControlComponent::cellHeight * (numEq + 1));
    channelControl.setBounds(0, 0, width, height);
}

// Sends five values together, so changing one of them resends the other four as the controls show
// them.
void ZEQOutputsComponent::sendBassLevels()
{
    if (delegate == nullptr)
        return;
    const double subsonic = subsonicSlider.getValue();
    const double lfe = lfeSlider.getValue();
    // A subsonic setting of 19 goes out as 0 and 20 as 20; an LFE setting of -10.5 goes out as -96
    // and -10 as -10. The limiter's "ALL", id 3, goes out as 2.
    delegate->sendBassLevels(subsonic < subsonicOnHz ? 0.0f : (float)subsonic, (float)subOverheadSlider.getValue(),
                             lfe < lfeOnDb ? lfeOffDb : (float)lfe, (float)bassSlider.getValue(),
                             limiterMenu.getSelectedId() - 1);
}

void ZEQOutputsComponent::sendXover(int x)
{
    if (x < 0 || x >= ZEQ_NUM_XOVER) {
        // Printed as unsigned, so an index of -1 appears as 4294967295.
        std::fprintf(stderr, "Error: invalid xover index (%u >= %u)\n", (unsigned)x, (unsigned)ZEQ_NUM_XOVER);
        return;
    }
    auto& c = xovers[x];
    // Starts zeroed, then takes the state of the controls, so one changed toggle sends the full
    // crossover.
    zeq_xover xover {};
    xover.order = c.orderMenu.getSelectedId();
    xover.cutoff_Hz = (float)c.cutoffSlider.getValue();
    xover.lp_inv = c.lpInv.getToggleState() ? 1 : 0;
    xover.f_overlap = c.fOverlap.getToggleState() ? 1 : 0;
    xover.lp_off = c.lpOff.getToggleState() ? 1 : 0;
    xover.hp_off = c.hpOff.getToggleState() ? 1 : 0;
    if (delegate != nullptr)
        delegate->sendXover(xover, (unsigned)x);
}

void ZEQOutputsComponent::buttonClicked(juce::Button* b)
{
    // Found by address: the crossover owning the clicked toggle is the one sent.
    for (int x = 0; x < ZEQ_NUM_XOVER; ++x)
        for (auto* t : xovers[x].toggles())
            if (t == b)
                sendXover(x);
}

void ZEQOutputsComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &limiterMenu) {
        sendBassLevels();
        return;
    }
    for (int x = 0; x < ZEQ_NUM_XOVER; ++x)
        if (box == &xovers[x].orderMenu)
            sendXover(x);
}

void ZEQOutputsComponent::sliderValueChanged(juce::Slider* s)
{
    // The EQ gain has a send of its own and must return here, or it would reach the bass levels at
    // the end.
    if (s == &eqGainSlider) {
        if (delegate != nullptr)
            delegate->sendEqOnGain((float)s->getValue());
        return;
    }
    for (int x = 0; x < ZEQ_NUM_XOVER; ++x)
        if (s == &xovers[x].cutoffSlider) {
            sendXover(x);
            return;
        }
    // What remains is the subsonic, LFE, sub overhead or bass slider. A further slider given this
    // listener would also end up here unless handled above.
    sendBassLevels();
}

void ZEQOutputsComponent::paint(juce::Graphics& g)
{
    g.fillAll(background);
}

// Wide enough for the panel and half a strip, as the strips scroll in their own view; the height
// is the bass frame's bottom, 297 + 290 = 587.
juce::Point<int> ZEQOutputsComponent::getMinimumSize()
{
    // The margin below the panel is what is left over, not needed: asked
    // for, it scrolled the page at the smallest window by those few pixels.
    return { viewportX + ZEQChannelControlComponent::stripWidth / 2 + viewportMargin, bassFrame.getBottom() };
}

void ZEQOutputsComponent::resized()
{
    limiterGroup.setBounds(limiterFrame);
    limiterMenu.setBounds(limiterMenuBounds);
    eqGainGroup.setBounds(eqGainFrame);
    eqGainLabel.setBounds(eqGainLabelBounds);
    eqGainSlider.setBounds(eqGainSliderBounds);
    subsonicGroup.setBounds(subsonicFrame);
    subsonicLabel.setBounds(subsonicLabelBounds);
    subsonicSlider.setBounds(subsonicSliderBounds);
    lfeGroup.setBounds(lfeFrame);
    lfeLabel.setBounds(lfeLabelBounds);
    lfeSlider.setBounds(lfeSliderBounds);
    subGroup.setBounds(subFrame);
    subLabel.setBounds(subLabelBounds);
    subOverheadSlider.setBounds(subSliderBounds);
    bassGroup.setBounds(bassFrame);
    for (int x = 0; x < ZEQ_NUM_XOVER; ++x) {
        auto& c = xovers[x];
        const int y = xoverTop[x];
        c.caption.setBounds(labelX, y, captionWidth, captionHeight);
        // For the second crossover, at 425, the order list lands at 449, the cutoff at 469 and the
        // toggles at 489 and 509.
        c.orderMenu.setBounds(colX, y + 24, colWidth, rowHeight);
        c.freqLabel.setBounds(labelX, y + 44, labelWidth, rowHeight);
        c.cutoffSlider.setBounds(colX, y + 44, colWidth, rowHeight);
        c.lpInv.setBounds(colX, y + 64, toggleWidth, rowHeight);
        c.fOverlap.setBounds(toggleX2, y + 64, toggleWidth, rowHeight);
        c.lpOff.setBounds(colX, y + 84, toggleWidth, rowHeight);
        c.hpOff.setBounds(toggleX2, y + 84, toggleWidth, rowHeight);
    }
    bassCaption.setBounds(bassCaptionBounds);
    bassLabel.setBounds(bassLabelBounds);
    bassSlider.setBounds(bassSliderBounds);
    // The one part that follows the window: a page of 1000 by 700 gives a view of 756 by 696.
    viewport.setBounds(viewportX, viewportY, getWidth() - viewportX - viewportMargin, getHeight() - viewportY);
    // Must follow the line above, since it reads the view's visible size.
    layOutStrips();
}
