#include "ui/CORVASTICLookAndFeel.h"

using juce::Colour;

namespace {

struct ColourEntry
{
    int id;
    juce::uint32 argb;
};

// Roomwright's colour table, set in this order.
const ColourEntry roomwrightColours[] = {
    { juce::TextButton::buttonColourId,              0xff63a8ff },
    { juce::TextButton::buttonOnColourId,            0xff63a8ff },
    { juce::TextButton::textColourOnId,              0xffffffff },
    { juce::TextButton::textColourOffId,             0xffffffff },
    { juce::DocumentWindow::textColourId,            0xffffffff },
    { juce::GroupComponent::outlineColourId,         0xffffffff },
    { juce::GroupComponent::textColourId,            0xffffffff },
    { juce::ToggleButton::textColourId,              0xffffffff },
    { juce::Label::textColourId,                     0xffffffff },
    { juce::Label::textWhenEditingColourId,          0xffffffff },
    { juce::Slider::textBoxTextColourId,             0xffffffff },
    { juce::Slider::textBoxOutlineColourId,          0x00222222 },
    { juce::Slider::textBoxBackgroundColourId,       0x00222222 },
    { juce::Slider::textBoxHighlightColourId,        0xff63a8ff },
    { juce::Slider::trackColourId,                   0xff63a8ff },
    { juce::Slider::thumbColourId,                   0xffffffff },
    { juce::TextEditor::highlightColourId,           0xff63a8ff },
    { juce::TextEditor::highlightedTextColourId,     0xffffffff },
    { juce::TextEditor::backgroundColourId,          0xff5d5d5d },
    { juce::TextEditor::textColourId,                0xffffffff },
    { juce::TextEditor::outlineColourId,             0xff000000 },
    { juce::TextEditor::focusedOutlineColourId,      0xffffffff },
    { juce::CaretComponent::caretColourId,           0xffffffff },
    { juce::ComboBox::backgroundColourId,            0xff5d5d5d },
    { juce::ComboBox::buttonColourId,                0xffffffff },
    { juce::ComboBox::textColourId,                  0xffffffff },
    { juce::PopupMenu::backgroundColourId,           0xff5d5d5d },
    { juce::PopupMenu::highlightedBackgroundColourId, 0xff505050 },
    { juce::PopupMenu::textColourId,                 0xffffffff },
    { juce::PopupMenu::headerTextColourId,           0xffffffff },
    { juce::ScrollBar::trackColourId,                0xff5d5d5d },
    { juce::ScrollBar::thumbColourId,                0xffffffff },
    { juce::AlertWindow::backgroundColourId,         0xff222222 },
    { juce::AlertWindow::textColourId,               0xffffffff },
    { juce::ProgressBar::backgroundColourId,         0xff63a8ff },
    { juce::ProgressBar::foregroundColourId,         0xffffffff },
    { juce::ResizableWindow::backgroundColourId,     0xff000000 },
};

// Setwright's colour table: grey buttons, a transparent scroll-bar
// background and dark list boxes; three of Roomwright's ids left at default.
const ColourEntry setwrightColours[] = {
    { juce::TextButton::buttonColourId,              0xff5d5d5d },
    { juce::TextButton::buttonOnColourId,            0xff63a8ff },
    { juce::TextButton::textColourOnId,              0xffffffff },
    { juce::TextButton::textColourOffId,             0xffffffff },
    { juce::DocumentWindow::textColourId,            0xffffffff },
    { juce::GroupComponent::outlineColourId,         0xffffffff },
    { juce::GroupComponent::textColourId,            0xffffffff },
    { juce::ToggleButton::textColourId,              0xffffffff },
    { juce::Label::textColourId,                     0xffffffff },
    { juce::Slider::textBoxTextColourId,             0xffffffff },
    { juce::Slider::textBoxOutlineColourId,          0x00222222 },
    { juce::Slider::textBoxBackgroundColourId,       0x00222222 },
    { juce::Slider::textBoxHighlightColourId,        0xff63a8ff },
    { juce::Slider::trackColourId,                   0xff63a8ff },
    { juce::Slider::thumbColourId,                   0xffffffff },
    { juce::TextEditor::highlightColourId,           0xff63a8ff },
    { juce::TextEditor::highlightedTextColourId,     0xffffffff },
    { juce::TextEditor::backgroundColourId,          0xff5d5d5d },
    { juce::TextEditor::textColourId,                0xffffffff },
    { juce::TextEditor::outlineColourId,             0xff000000 },
    { juce::TextEditor::focusedOutlineColourId,      0xffffffff },
    { juce::CaretComponent::caretColourId,           0xffffffff },
    { juce::ComboBox::backgroundColourId,            0xff5d5d5d },
    { juce::ComboBox::buttonColourId,                0xffffffff },
    { juce::ComboBox::textColourId,                  0xffffffff },
    { juce::PopupMenu::backgroundColourId,           0xff5d5d5d },
    { juce::PopupMenu::highlightedBackgroundColourId, 0xff505050 },
    { juce::PopupMenu::textColourId,                 0xffffffff },
    { juce::ScrollBar::trackColourId,                0xff5d5d5d },
    { juce::ScrollBar::thumbColourId,                0xffffffff },
    { juce::ScrollBar::backgroundColourId,           0x00ffffff },
    { juce::ListBox::backgroundColourId,             0xff222222 },
    { juce::AlertWindow::backgroundColourId,         0xff222222 },
    { juce::AlertWindow::textColourId,               0xffffffff },
    { juce::ProgressBar::backgroundColourId,         0xff63a8ff },
    { juce::ProgressBar::foregroundColourId,         0xffffffff },
};

} // namespace

Colour lafButtonColour(const Colour& base, bool /*hasKeyboardFocus*/, bool highlighted, bool down)
{
    if (down)
        return base.contrasting(0.2f);
    if (highlighted)
        return base.contrasting(0.0f);
    return base;
}

CORVASTICLookAndFeel::SliderLabelComp::SliderLabelComp() : juce::Label({}, {}) {}

CORVASTICLookAndFeel::CORVASTICLookAndFeel(Variant v) : variant(v)
{
    setColours();
}

void CORVASTICLookAndFeel::setColours()
{
    if (variant == Variant::setwright)
        for (const auto& c : setwrightColours)
            setColour(c.id, Colour(c.argb));
    else
        for (const auto& c : roomwrightColours)
            setColour(c.id, Colour(c.argb));
}

// Drawing: forwarded to the base until each override is drawn its own way.
void CORVASTICLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical, int thumbStart, int thumbSize, bool over, bool down)
{ LookAndFeel_V2::drawScrollbar(g, bar, x, y, width, height, vertical, thumbStart, thumbSize, over, down); }
void CORVASTICLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& b, const Colour& c, bool h, bool d)
{ LookAndFeel_V2::drawButtonBackground(g, b, c, h, d); }
void CORVASTICLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& c, float x, float y, float w, float h, bool t, bool e, bool hi, bool d)
{ LookAndFeel_V2::drawTickBox(g, c, x, y, w, h, t, e, hi, d); }
void CORVASTICLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& a, const juce::Rectangle<int>& r, juce::TextLayout& l)
{ LookAndFeel_V2::drawAlertBox(g, a, r, l); }
void CORVASTICLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int w, int h)
{ LookAndFeel_V2::drawPopupMenuBackground(g, w, h); }
void CORVASTICLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool sep, bool act, bool hi, bool tick, bool sub, const juce::String& text, const juce::String& sc, const juce::Drawable* icon, const Colour* tc)
{ LookAndFeel_V2::drawPopupMenuItem(g, area, sep, act, hi, tick, sub, text, sc, icon, tc); }
void CORVASTICLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int w, int h, bool o, juce::MenuBarComponent& m)
{ LookAndFeel_V2::drawMenuBarBackground(g, w, h, o, m); }
void CORVASTICLookAndFeel::drawComboBox(juce::Graphics& g, int w, int h, bool d, int bx, int by, int bw, int bh, juce::ComboBox& box)
{ LookAndFeel_V2::drawComboBox(g, w, h, d, bx, by, bw, bh, box); }
void CORVASTICLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& l)
{ LookAndFeel_V2::drawLabel(g, l); }
void CORVASTICLookAndFeel::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int w, int h, float p, float mn, float mx, const juce::Slider::SliderStyle st, juce::Slider& s)
{ LookAndFeel_V2::drawLinearSliderBackground(g, x, y, w, h, p, mn, mx, st, s); }
void CORVASTICLookAndFeel::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int w, int h, float p, float mn, float mx, const juce::Slider::SliderStyle st, juce::Slider& s)
{ LookAndFeel_V2::drawLinearSliderThumb(g, x, y, w, h, p, mn, mx, st, s); }
juce::Label* CORVASTICLookAndFeel::createSliderTextBox(juce::Slider& s)
{ return LookAndFeel_V2::createSliderTextBox(s); }
void CORVASTICLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& win, juce::Graphics& g, int w, int h, int tx, int tw, const juce::Image* icon, bool left)
{ LookAndFeel_V2::drawDocumentWindowTitleBar(win, g, w, h, tx, tw, icon, left); }
void CORVASTICLookAndFeel::drawTabAreaBehindFrontButton(juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h)
{ LookAndFeel_V2::drawTabAreaBehindFrontButton(bar, g, w, h); }
void CORVASTICLookAndFeel::fillTabButtonShape(juce::TabBarButton& b, juce::Graphics& g, const juce::Path& p, bool o, bool d)
{ LookAndFeel_V2::fillTabButtonShape(b, g, p, o, d); }
void CORVASTICLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int w, int h, double p, const juce::String& t)
{ LookAndFeel_V2::drawProgressBar(g, bar, w, h, p, t); }
void CORVASTICLookAndFeel::drawLozenge(juce::Graphics& g, float x, float y, float w, float h, const Colour& c, float t, float cs, bool l, bool r, bool tp, bool b)
{ drawGlassLozenge(g, x, y, w, h, c, t, cs, l, r, tp, b); }
void CORVASTICLookAndFeel::drawSphere(juce::Graphics& g, float x, float y, float d, const Colour& c, float t)
{ drawGlassSphere(g, x, y, d, c, t); }
void CORVASTICLookAndFeel::drawPointer(juce::Graphics& g, float x, float y, float d, const Colour& c, float t, int dir)
{ drawGlassPointer(g, x, y, d, c, t, dir); }
void CORVASTICLookAndFeel::drawSliderPointer(juce::Graphics& g, float x, float y, float d, const Colour& c, const Colour&, float t, int dir)
{ drawGlassPointer(g, x, y, d, c, t, dir); }
