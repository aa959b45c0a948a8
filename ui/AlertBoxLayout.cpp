#include "ui/AlertBoxLayout.h"

#include <cmath>

namespace AlertBoxLayout {

namespace {

constexpr int iconGap = 8;          // between the icon and a control below it
constexpr int wideMargin = 20;      // beside a component that widens its box
constexpr float parentShare = 0.7f; // the toolkit's widest box, of the display

// The width of the box's text as the toolkit lays it out: the title and
// the message in the look-and-feel's fonts, lines balanced within a first
// guess at the box's width.
float textWidth(juce::AlertWindow& window, const juce::String& message)
{
    auto& lf = window.getLookAndFeel();
    const juce::Font messageFont = lf.getAlertWindowMessageFont();
    const int widest = juce::jmax(messageFont.getStringWidth(message), messageFont.getStringWidth(window.getName()));
    const int sw = (int) std::sqrt(messageFont.getHeight() * (float) widest);
    const int guess = juce::jmin(300 + sw * 2, (int) ((float) window.getParentMonitorArea().getWidth() * parentShare));

    juce::AttributedString text;
    text.append(window.getName(), lf.getAlertWindowTitleFont());
    if (message.isNotEmpty())
        text.append("\n\n" + message, messageFont);
    text.setJustification(window.getAlertType() == juce::MessageBoxIconType::NoIcon ? juce::Justification::centredTop
                                                                                   : juce::Justification::topLeft);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(text, (float) guess);
    return layout.getWidth();
}

// The label the toolkit keeps over the text for screen readers draws nothing.
bool isControl(const juce::Component& c)
{
    if (!c.isVisible())
        return false;
    if (auto* label = dynamic_cast<const juce::Label*>(&c))
        return !label->findColour(juce::Label::textColourId).isTransparent();
    return true;
}

juce::Rectangle<int> displayArea(const juce::AlertWindow& window)
{
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = displays.getDisplayForRect(window.getBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : window.getParentMonitorArea();
}

// The width the box needs: its text with the margin, and its widest component whole.
int neededWidth(juce::AlertWindow& window, const juce::String& message)
{
    const int text = (int) std::ceil(textWidth(window, message));
    int width = window.getAlertType() == juce::MessageBoxIconType::NoIcon ? text + 2 * margin + 20
                                                                          : textLeft + text + margin;
    for (juce::Component* c : window.getChildren())
        if (isControl(*c) && dynamic_cast<juce::Button*>(c) == nullptr && c->getRight() + wideMargin > window.getWidth())
            width = juce::jmax(width, c->getWidth() + 2 * wideMargin);
    return width;
}

void widen(juce::AlertWindow& window, int width)
{
    const int shift = (width - window.getWidth()) / 2;
    window.setBounds(window.getBounds().withSizeKeepingCentre(width, window.getHeight()));
    for (juce::Component* c : window.getChildren()) {
        if (!isControl(*c))
            continue;
        if (dynamic_cast<juce::Button*>(c) != nullptr)
            c->setTopLeftPosition(c->getX() + shift, c->getY());
        else if (c->getRight() + wideMargin > width)
            c->setTopLeftPosition(juce::jmax(0, (width - c->getWidth()) / 2), c->getY());
    }
}

// Moves the controls from the first one under the icon down below it.
void clearIcon(juce::AlertWindow& window)
{
    const juce::Rectangle<int> zone = iconArea().expanded(iconGap).withPosition(0, 0);
    int top = window.getHeight();
    for (juce::Component* c : window.getChildren())
        if (isControl(*c) && c->getBounds().intersects(zone))
            top = juce::jmin(top, c->getY());
    const int drop = zone.getBottom() - top;
    if (drop <= 0)
        return;
    for (juce::Component* c : window.getChildren())
        if (isControl(*c) && c->getY() >= top)
            c->setTopLeftPosition(c->getX(), c->getY() + drop);
    window.setBounds(window.getBounds().withHeight(window.getHeight() + drop));
}

} // namespace

juce::Rectangle<int> iconArea()
{
    return { iconInset, iconInset, iconSize, iconSize };
}

void fit(juce::AlertWindow& window, const juce::String& message)
{
    const juce::Rectangle<int> area = displayArea(window);
    const int width = juce::jmin(neededWidth(window, message), area.getWidth());
    if (width > window.getWidth())
        widen(window, width);
    if (window.getAlertType() != juce::MessageBoxIconType::NoIcon)
        clearIcon(window);
    window.setBounds(window.getBounds().constrainedWithin(area));
}

} // namespace AlertBoxLayout
