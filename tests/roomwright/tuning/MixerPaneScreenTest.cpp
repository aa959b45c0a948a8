// The mixer pane and its compact bar inside the real tuning tab, shown in a
// window, for review: a 16-output and a two-output project, and the splitter
// that switches between the two forms.
#include "roomwright/controller/CalibrateLayoutComponent.h"
#include "roomwright/tuning/EQPaneComponent.h"
#include "roomwright/tuning/EQPaneComponentSmall.h"

#include "MixerPanelFixture.h"
#include "support/Screens.h"

#include <memory>

using namespace mixerpanels;

namespace
{
constexpr juce::uint32 kBackground = 0xff222222;

class MixerPaneScreen : public PanelFixture
{
protected:
    ~MixerPaneScreen() override
    {
        if (window != nullptr)
            window->clearContentComponent();
    }

    // The tuning tab of a project of the model with these loudspeakers, in a window.
    void showTab(int model, int loudspeakers, uint64_t subwoofers, int width, int height)
    {
        if (window != nullptr)
            window->clearContentComponent();
        layout.reset();
        setLoudspeakers(loudspeakers, subwoofers);
        delegate.project.software_type = currentProject.software_type = model;
        layout = std::make_unique<CalibrateLayoutComponent>(delegate);
        window = std::make_unique<juce::DocumentWindow>("tuning", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar(false);
        window->setTitleBarHeight(0);
        layout->setSize(width, height);
        window->setContentNonOwned(layout.get(), true);
        window->setVisible(true);
        pagedriver::settle();
    }

    juce::Button& splitter() { return child<juce::Button>(*layout, "Splitter Bar"); }

    std::unique_ptr<CalibrateLayoutComponent> layout;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

TEST_F(MixerPaneScreen, SixteenOutputsAndTheCompactBar)
{
    showTab(16000, 16, (1u << 14) | (1u << 15), 1400, 1000);
    EQPaneComponent* pane = delegate.eqPaneComponent;
    EQPaneComponentSmall* bar = delegate.eqPaneComponentSmall;
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(pane->isShowing());
    EXPECT_EQ(pane->getWidth(), pane->getRequiredWidth());
    EXPECT_EQ(pane->getHeight(), 1000);

    const juce::Image full = pane->createComponentSnapshot(pane->getLocalBounds(), true, 1.0f);
    ASSERT_TRUE(screens::save(full, "mixer_pane_16"));
    // Beside the panels and below the last one: the pane's own background.
    EXPECT_EQ(full.getPixelAt(2, 10).getARGB(), kBackground);
    EXPECT_EQ(full.getPixelAt(pane->getWidth() - 3, 500).getARGB(), kBackground);
    // Tall enough for all 16 strips.
    auto* gainDelay = pagedriver::find(*pane, "Gain Delay");
    ASSERT_NE(gainDelay, nullptr);
    EXPECT_EQ(gainDelay->getHeight(), 16 * 24 + 40);

    // The splitter switches to the compact bar and back.
    pagedriver::click(splitter());
    EXPECT_TRUE(layout->isMinimised());
    EXPECT_TRUE(bar->isShowing());
    EXPECT_FALSE(pane->isShowing());
    EXPECT_EQ(bar->getWidth(), 144);
    const juce::Image compact = bar->createComponentSnapshot(bar->getLocalBounds(), true, 1.0f);
    ASSERT_TRUE(screens::save(compact, "mixer_compact"));
    EXPECT_EQ(compact.getPixelAt(72, 500).getARGB(), kBackground);

    pagedriver::click(splitter());
    EXPECT_FALSE(layout->isMinimised());
    EXPECT_TRUE(pane->isShowing());
    EXPECT_FALSE(bar->isShowing());
}

TEST_F(MixerPaneScreen, TwoOutputModel)
{
    showTab(2000, 2, 0, 1300, 700);
    EQPaneComponent* pane = delegate.eqPaneComponent;
    ASSERT_NE(pane, nullptr);
    const juce::Image image = pane->createComponentSnapshot(pane->getLocalBounds(), true, 1.0f);
    ASSERT_TRUE(screens::save(image, "mixer_pane_2000"));
    auto* bmgt = pagedriver::find(*pane, "BMGT & Crossovers");
    ASSERT_NE(bmgt, nullptr);
    EXPECT_FALSE(bmgt->isVisible());
    // Where a 16-output pane shows bass management, the tone panel begins.
    auto* tone = pagedriver::find(*pane, "Tone Control");
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->getY(), 40 + (2 * 24 + 40) + 112);
}
