/*
 * Draws the table header as a flat fill with one-pixel rules, and the toggle button as a focus
 * outline, a tick box and fitted text. The button's text size and tick box both follow from its
 * height up to a fixed cap, and tickBoxSize() gives callers the same box edge without drawing.
 */
#include "setwright/SetwrightLookAndFeel.h"

namespace {

const juce::Colour headerBackground { 0xffffffff };
const juce::Colour headerLines { 0xff222222 };
constexpr float tickHeightFraction = 0.75f;
constexpr float tickMaxSize = 15.0f;
constexpr float tickBoxScale = 1.1f;
constexpr float tickX = 4.0f;
constexpr int textGap = 5;
constexpr int maxTextLines = 10;

} // namespace

SetwrightLookAndFeel::SetwrightLookAndFeel() : CORVASTICLookAndFeel(Variant::setwright) {}

float SetwrightLookAndFeel::tickBoxSize(int height)
{
    // Must match the sizes in drawToggleButton(). Height 16 gives 1.1 * 12 = 13.2; from height 20
    // up the cap holds it at 16.5.
    return tickBoxScale * juce::jmin(tickHeightFraction * (float)height, tickMaxSize);
}

void SetwrightLookAndFeel::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    auto area = header.getLocalBounds();
    g.setColour(headerBackground);
    g.fillRect(area);
    g.setColour(headerLines);
    // The jmin keeps the rule inside a header or column that has no height or width.
    g.fillRect(area.removeFromBottom(juce::jmin(1, area.getHeight())));
    // Counts visible columns only, which is also how getColumnPosition() indexes them.
    for (int i = header.getNumColumns(true); --i >= 0;) {
        auto column = header.getColumnPosition(i);
        g.fillRect(column.removeFromRight(juce::jmin(1, column.getWidth())));
    }
}

void SetwrightLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                                            bool down)
{
    if (button.hasKeyboardFocus(true)) {
        g.setColour(button.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRect(button.getLocalBounds());
    }
    const float size = juce::jmin(tickHeightFraction * (float)button.getHeight(), tickMaxSize);
    const float tick = tickBoxScale * size;
    drawTickBox(g, button, tickX, ((float)button.getHeight() - tick) * 0.5f, tick, tick, button.getToggleState(),
                button.isEnabled(), highlighted, down);

    // The colour is set before the opacity because setColour() replaces the alpha too; the other
    // way round, disabled text would not be dimmed.
    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    g.setFont(size);
    if (!button.isEnabled())
        g.setOpacity(0.5f);
    g.drawFittedText(button.getButtonText(), (int)tick + textGap, 0, button.getWidth(), button.getHeight(),
                     juce::Justification::centredLeft, maxTextLines);
}
