// The whole Tuning tab inside the main window's content, with a measurement:
// the selection panel with the views, the splitter and the mixer pane or its
// compact bar; written for review and probed where a drawing rule matters.
#include "CalibrateFixture.h"

#include "roomwright/controller/CalibrateLayoutComponent.h"
#include "roomwright/controller/MainComponent.h"

namespace
{
constexpr int kTuningTab = 1;
constexpr juce::uint32 kPanelBackground = 0xff222222;

class TuningScreen : public CalibrateTest
{
protected:
    ~TuningScreen() override
    {
        if (window != nullptr)
            window->clearContentComponent();
    }

    // The main window's content for a measured project of this model, on the Tuning tab.
    void showTuning(int model, int loudspeakers, int width, int height)
    {
        measure(room(loudspeakers, 2));
        delegate.project.software_type = currentProject.software_type = model;
        main = std::make_unique<MainComponent>(delegate);
        window = std::make_unique<juce::DocumentWindow>("tuning", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar(false);
        window->setTitleBarHeight(0);
        main->setSize(width, height);
        window->setContentNonOwned(main.get(), true);
        window->setVisible(true);
        main->setCurrentTabIndex(kTuningTab);
        for (int i = 0; i < 3; ++i)
            pagedriver::settle();
    }

    CalibrateLayoutComponent& tab() { return *delegate.calibrateLayoutComponent; }
    CalibrateComponent& selection() { return *delegate.calibrateComponent; }

    // Saves the tab and checks the panel's own background beside its controls.
    juce::Image saveTab(const juce::String& name)
    {
        EXPECT_TRUE(tab().isShowing());
        const juce::Image image = tab().createComponentSnapshot(tab().getLocalBounds(), true, 1.0f);
        EXPECT_TRUE(screens::save(image, name));
        const auto origin = selection().getBoundsInParent().getPosition();
        EXPECT_EQ(image.getPixelAt(origin.x + 400, origin.y + 93).getARGB(), kPanelBackground);
        return image;
    }

    std::unique_ptr<MainComponent> main;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

TEST_F(TuningScreen, SixteenOutputsAndTheCompactBar)
{
    showTuning(16000, 16, 1800, 1000);
    EXPECT_GE(selection().getWidth(), 713);
    const juce::Image image = saveTab("tuning_16");
    // The current view's tab wears the host's marking colour.
    auto* views = pagedriver::find<juce::TabbedComponent>(selection(), "display component");
    ASSERT_NE(views, nullptr);
    ASSERT_EQ(views->getCurrentTabIndex(), 0);
    juce::Component* overviewTab = views->getTabbedButtonBar().getTabButton(0);
    const auto area = tab().getLocalArea(overviewTab, overviewTab->getLocalBounds());
    EXPECT_TRUE(screens::hasColour(image.getClippedImage(area), juce::Colour(0xff63a8ffu)));

    tab().setMinimised(true);
    pagedriver::settle();
    saveTab("tuning_compact");
}

TEST_F(TuningScreen, TwoOutputModel)
{
    showTuning(2000, 2, 1400, 800);
    saveTab("tuning_2000");
    EXPECT_FALSE(pagedriver::find(selection(), "apply bm crossovers toggle button")->isVisible());
}
