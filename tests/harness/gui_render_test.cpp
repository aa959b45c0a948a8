// Proves the GUI harness: a JUCE component is built headless, rendered
// into an image and its pixels read back.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace {

class Swatch : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::white);
        g.setColour(juce::Colour(0xff2080c0));
        g.fillRect(getLocalBounds().removeFromLeft(getWidth() / 2));
    }
};

} // namespace

TEST(GuiHarness, ComponentRendersIntoImage)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "GUI tests need the virtual display of scripts/test";

    Swatch swatch;
    swatch.setSize(40, 20);
    const juce::Image image = swatch.createComponentSnapshot(swatch.getLocalBounds(), true, 1.0f);
    ASSERT_EQ(image.getWidth(), 40);
    EXPECT_EQ(image.getPixelAt(5, 10).getARGB(), 0xff2080c0u);
    EXPECT_EQ(image.getPixelAt(35, 10).getARGB(), 0xffffffffu);
}

TEST(GuiHarness, DesktopHasADisplay)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_GT(display->totalArea.getWidth(), 0);
}
