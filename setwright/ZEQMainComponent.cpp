/*
 * Builds the window's tabs and hands changed records on to the pages. A change of presets or
 * inputs arrives as one record; the other is fetched from the delegate, and the inputs page gets
 * the pair. Both paths end in controlChanged(), which fetches what it was not given and refreshes
 * the misc page. The pages belong to this component and the tabs and viewports merely refer to
 * them. The refresh methods need a delegate that is not null.
 */
#include "setwright/ZEQMainComponent.h"

#include "setwright/ZEQDelegate.h"
#include "ui/MinimumSizeViewport.h"

namespace {

constexpr int tabBarDepth = 30;
const juce::Colour background { 0xff222222 };
const juce::Colour tabColour { 0xffffffff };
const juce::Colour currentTabColour { 0xff63a8ff };
// The wordmark sits right-aligned over the tab bar.
constexpr int logoRightInset = 4;
constexpr int logoWidth = 160;
constexpr int logoTop = 4;
// Taken off the tab bar's depth: 30 - 9 gives a logo 21 pixels high, which from a top of 4 leaves
// 5 below it.
constexpr int logoHeightLess = 9;

// A plain "ZEQ" wordmark, 319.177 x 61.563 units.
const char* const logoSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="319.177" height="61.563" viewBox="0 0 319.177 61.563">
<g fill="#ffffff">
<path d="M0 0 H92 V12 L24 49.563 H92 V61.563 H0 V49.563 L68 12 H0 Z"/>
<path d="M112 0 H196 V12 H126 V24.78 H186 V36.78 H126 V49.563 H196 V61.563 H112 Z"/>
<path fill-rule="evenodd" d="M262 0 C294 0 312 13 312 30.78 C312 48.56 294 61.563 262 61.563 C230 61.563 212 48.56 212 30.78 C212 13 230 0 262 0 Z M262 12 C240 12 226 19 226 30.78 C226 42.56 240 49.563 262 49.563 C284 49.563 298 42.56 298 30.78 C298 19 284 12 262 12 Z"/>
<path d="M272 40 L284 36 L319.177 58 L307 61.563 Z"/>
</g>
</svg>)svg";

} // namespace

ZEQMainComponent::ZEQMainComponent(ZEQDelegate* d, int width, int height)
    : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop), delegate(d)
{
    // If the text does not parse, logo stays null and paintOverChildren() draws nothing.
    if (auto xml = juce::parseXML(logoSvg))
        logo = juce::Drawable::createFromSVG(*xml);

    soundSettings = std::make_unique<ZEQSoundSettingsComponent>(delegate);
    inputsPage = std::make_unique<ZEQInputsComponent>(delegate);
    outputsPage = std::make_unique<ZEQOutputsComponent>(delegate, width, height);
    controlsPage = std::make_unique<ZEQControlsComponent>(delegate);
    outputsView = std::make_unique<MinimumSizeViewport>(*outputsPage, [] { return ZEQOutputsComponent::getMinimumSize(); });
    outputsView->setName("outputs viewport");
    // The lambda keeps a plain pointer to the page, so controlsPage must outlive this viewport.
    controlsView = std::make_unique<MinimumSizeViewport>(
        *controlsPage, [page = controlsPage.get()] { return page->getMinimumSize(); });
    controlsView->setName("misc viewport");

    setTabBarDepth(tabBarDepth);
    // The tabs must be added in the order of the Tab enum, whose values serve as tab indices. The
    // false leaves ownership with the unique_ptrs.
    addTab("Sound Settings", tabColour, soundSettings.get(), false);
    addTab("Inputs", tabColour, inputsPage.get(), false);
    addTab("Outputs", tabColour, outputsView.get(), false);
    addTab("Misc", tabColour, controlsView.get(), false);

    setCurrentTabIndex(soundSettingsTab);
    setOutline(0);
    resized();
    setSize(width, height);
}

ZEQMainComponent::~ZEQMainComponent()
{
    // The tabs refer to the pages, which go before the tab bar does.
    clearTabs();
    outputsView.reset();
    controlsView.reset();
}

void ZEQMainComponent::presetsChanged(const zeq_presets* presets)
{
    // The inputs page shows names from both records, so the inputs are fetched to go with the new
    // presets.
    zeq_inputs inputs;
    delegate->getInputs(inputs);
    soundSettings->refreshPresets(*presets);
    inputsPage->setData(inputs, *presets);
    controlChanged(nullptr, nullptr, presets);
}

void ZEQMainComponent::inputsChanged(const zeq_inputs* inputs)
{
    zeq_presets presets;
    delegate->getPresets(presets);
    inputsPage->setData(*inputs, presets);
    controlChanged(inputs, nullptr, nullptr);
}

void ZEQMainComponent::controlChanged(const zeq_inputs* inputs, const zeq_control* control,
                                      const zeq_presets* presets)
{
    // These must live until refreshControl() returns, as the pointers below may be set to them.
    zeq_inputs ownInputs;
    zeq_control ownControl;
    zeq_presets ownPresets;
    if (inputs == nullptr) {
        delegate->getInputs(ownInputs);
        inputs = &ownInputs;
    }
    if (control == nullptr) {
        delegate->getControl(ownControl);
        control = &ownControl;
    }
    if (presets == nullptr) {
        delegate->getPresets(ownPresets);
        presets = &ownPresets;
    }
    controlsPage->refreshControl(*inputs, *control, *presets);
}

void ZEQMainComponent::paint(juce::Graphics& g)
{
    g.fillAll(background);
}

void ZEQMainComponent::paintOverChildren(juce::Graphics& g)
{
    if (logo == nullptr)
        return;
    // In a window 1000 wide this is x 836, y 4, 160 by 21. Keeping its proportions, the wordmark
    // fills the height and is about 109 wide, against the right edge.
    const juce::Rectangle<float> area((float)(getWidth() - logoRightInset - logoWidth), (float)logoTop,
                                      (float)logoWidth, (float)(getTabBarDepth() - logoHeightLess));
    logo->drawWithin(g, area, juce::RectanglePlacement::xRight | juce::RectanglePlacement::yMid, 1.0f);
}

void ZEQMainComponent::currentTabChanged(int index, const juce::String&)
{
    // Every tab is recoloured, so the one just left loses its highlight without being remembered.
    for (int i = 0; i < getNumTabs(); ++i)
        setTabBackgroundColour(i, i == index ? currentTabColour : tabColour);
}
