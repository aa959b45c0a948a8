/*
 * Paints the toolkit's widgets in one of two variants, which is fixed by the constructor argument
 * and picks both the colour table and the shapes. The constructor loads the tables into the look's
 * colour map; the toolkit then calls the draw methods, which mostly read their colours back
 * through the widget, so a colour set on a single widget wins over the table. Methods that differ
 * between the programs branch on the variant, some after a common start. The shape primitives at
 * the end hold the gradients for buttons, bars and thumbs, and alert boxes take their icon
 * geometry from AlertBoxLayout so that drawing and fitting agree.
 */
#include "ui/CORVASTICLookAndFeel.h"

#include "ui/AlertBoxLayout.h"

using juce::Colour;
namespace Colours = juce::Colours;

namespace {

// The same value stands in the tables for tracks, highlights and other ids, but tick boxes, slider
// marks and alert icons use this constant directly. A new accent has to be changed in both places,
// or those parts keep the old colour.
const Colour accent(0xff63a8ff);
const Colour toggledOnButton(0xff70b0ff);
const Colour menuBarColour(0xff222222);
// Nearly clear: alpha 7 of 255 lets about 3% of the blue through when it is laid over the menu bar
// colour.
const Colour menuBarTint(0x070000ff);
const Colour edgeLineColour(0xff444444);
const Colour trackOutline(0x4c000000);
const Colour thumbOutline(0x4c000000);
const Colour separatorDark(0x33000000);
const Colour separatorLight(0x66ffffff);
const Colour boxBorder(0xff8c8c8c);

// Kept a whole number because thumbRadius casts it to int; a value such as 7.5 would be cut to 7
// there.
constexpr float maxThumbRadius = 7.0f;
constexpr float sliderTrackCorner = 2.0f;
constexpr float setwrightSliderTrackCorner = 5.0f;
constexpr float buttonCorner = 2.0f;
// Both alert offsets are added to the text area the toolkit hands over. With an area starting at
// 10, 10 the text begins at 110, 30, which are AlertBoxLayout's textLeft and textTop; fit computes
// the box's width from textLeft, so change the two files together.
constexpr int alertTextIndentWithIcon = 100;
constexpr int alertTextTop = 20;

juce::Font sansFont(const char* style, float height)
{
    // The style is a typeface style name, "Bold" or "Regular" in the calls below, and the height
    // is in the font's own height units, not points.
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), style, height);
}

// A rounded rectangle whose corners stay square where a side is flat.
void addFlatSidedRectangle(juce::Path& p, float x, float y, float w, float h, float cs,
                           bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom)
{
    // The four flags mean "curve this corner", in the order top left, top right, bottom left,
    // bottom right. A corner is curved when neither side that meets there is flat: flatOnLeft
    // alone squares the two left corners and leaves the right pair round.
    p.addRoundedRectangle(x, y, w, h, cs, cs, !(flatOnLeft || flatOnTop), !(flatOnRight || flatOnTop),
                          !(flatOnLeft || flatOnBottom), !(flatOnRight || flatOnBottom));
}

bool isHorizontalLinear(juce::Slider::SliderStyle style)
{
    // LinearBar counts as horizontal here, although the thumb's own test leaves bars out. A style
    // that is not listed gets the upright track in drawLinearSliderBackground.
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
        || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}

// Thumb radius shared by the track and the thumbs: half the slider's smaller side, at most 7.
float thumbRadius(const juce::Slider& slider)
{
    // Integer halves keep the radius whole: a slider of 100 x 25 gives min(50, 12, 7) = 7, one of
    // 100 x 11 gives 5. A slider without width or height gives 0. Track and thumbs must take the
    // radius from here, or the track's overhang no longer fits the thumb.
    return (float) juce::jmin(slider.getWidth() / 2, slider.getHeight() / 2, (int) maxThumbRadius);
}

// The pointer outline, pointing up, turned by quarter turns clockwise.
juce::Path pointerPath(float x, float y, float d, int direction)
{
    // The shape fills a square of side d: the tip is at the middle of the top edge, the shoulders
    // lie at 0.6 d and the base is square.
    juce::Path p;
    p.startNewSubPath(x + d * 0.5f, y);
    p.lineTo(x + d, y + d * 0.6f);
    p.lineTo(x + d, y + d);
    p.lineTo(x, y + d);
    p.lineTo(x, y + d * 0.6f);
    p.closeSubPath();
    // The turn is about the square's centre, so x, y and d still bound the pointer whatever the
    // direction. Direction 1 points right, 2 down, 3 left, and 4 is a full turn and points up
    // again.
    p.applyTransform(juce::AffineTransform::rotation((float) direction * juce::MathConstants<float>::halfPi,
                                                     x + d * 0.5f, y + d * 0.5f));
    return p;
}

// Fills a pointer and shades it towards its rim.
void fillShadedPointer(juce::Graphics& g, const juce::Path& p, float x, float y, float d,
                       const Colour& colour, float outlineThickness)
{
    // Laying the colour over white makes the fill opaque, so a translucent thumb colour does not
    // let the track show through the pointer.
    g.setColour(Colours::white.overlaidWith(colour));
    g.fillPath(p);

    // A radial gradient from the centre with radius 0.7 d, which just about reaches the square's
    // corners. It stays clear up to 0.35 d and darkens beyond that. The thickness sets the
    // strength: 0.8 with an opaque colour gives black at alpha 0.4 on the rim, 0.3 gives 0.15.
    juce::ColourGradient cg(Colours::transparentBlack, x + d * 0.5f, y + d * 0.5f,
                            Colours::black.withAlpha(0.5f * outlineThickness * colour.getFloatAlpha()),
                            x - d * 0.2f, y + d * 0.5f, true);
    cg.addColour(0.5, Colours::transparentBlack);
    cg.addColour(0.7, Colours::black.withAlpha(0.07f * outlineThickness));
    g.setGradientFill(cg);
    g.fillPath(p);
}

// One row of a colour table: a toolkit colour id and its value as alpha, red, green, blue.
// setColours turns the number into a Colour when it loads the row.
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

// The file choosers' colours, the same in both programs: the text colours
// of the rest of the look on its dark fields.
const ColourEntry fileBrowserColours[] = {
    { juce::DirectoryContentsDisplayComponent::textColourId,            0xffffffff },
    { juce::DirectoryContentsDisplayComponent::highlightColourId,       0xff63a8ff },
    { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, 0xffffffff },
    { juce::FileChooserDialogBox::titleTextColourId,                    0xffffffff },
    { juce::FileBrowserComponent::currentPathBoxBackgroundColourId,     0xff5d5d5d },
    { juce::FileBrowserComponent::currentPathBoxTextColourId,           0xffffffff },
    // Roomwright's chevron is white whatever this says; Setwright draws the
    // arrows on its white button, where they must be dark to show.
    { juce::FileBrowserComponent::currentPathBoxArrowColourId,          0x99000000 },
    { juce::FileBrowserComponent::filenameBoxBackgroundColourId,        0xff5d5d5d },
    { juce::FileBrowserComponent::filenameBoxTextColourId,              0xffffffff },
};

} // namespace

Colour lafButtonColour(const Colour& base, bool /*hasKeyboardFocus*/, bool highlighted, bool down)
{
    // Down is tested before highlighted because a pressed widget is normally under the pointer
    // too. Contrasting moves a bright colour towards black and a dark one towards white, so a
    // white thumb drops to about 204 per channel while it is held.
    if (down)
        return base.contrasting(0.2f);
    if (highlighted)
        return base.contrasting(0.0f);
    return base;
}

CORVASTICLookAndFeel::SliderLabelComp::SliderLabelComp() : ValueEntryLabel({}, {}) {}

// Accepts what the base class reads as a value and, beyond that, the words the parent slider
// itself shows at its two ends. The slider is looked up at the time of the call, since the label
// is made before it becomes the slider's child.
bool CORVASTICLookAndFeel::SliderLabelComp::readsAsValue(const juce::String& text) const
{
    if (ValueEntryLabel::readsAsValue(text))
        return true;
    // A word such as "Off" that the slider shows at an end, and reads back as that end.
    auto* slider = dynamic_cast<juce::Slider*>(getParentComponent());
    // Outside a slider there are no end words to compare with, so the base class's answer stands.
    if (slider == nullptr)
        return false;
    // Both halves are needed. With a slider that shows "Off" at 0, typing "off" passes if the
    // slider reads it back as exactly 0; a word that is shown but read back as another number
    // would otherwise move the slider somewhere the user did not type. The exact comparison works
    // because the slider has to return the end value itself.
    for (const double end : { slider->getMinimum(), slider->getMaximum() })
        if (text.trim().equalsIgnoreCase(slider->getTextFromValue(end)) && slider->getValueFromText(text) == end)
            return true;
    return false;
}

juce::String CORVASTICLookAndFeel::SliderLabelComp::valueUnit() const
{
    // Read from the slider at each call, so a suffix that is set after the text box was made still
    // counts. Without a slider as parent the unit is empty.
    auto* slider = dynamic_cast<juce::Slider*>(getParentComponent());
    return slider != nullptr ? slider->getTextValueSuffix() : juce::String();
}

CORVASTICLookAndFeel::CORVASTICLookAndFeel(Variant v) : variant(v)
{
    // The variant has to be set before this call, since it selects the table. The base class has
    // filled in its default colours by now, and the tables overwrite part of them.
    setColours();
}

// Ids that are missing from the tables keep the base class's defaults; the combo box's outline and
// arrow colours and the highlighted menu text are such ids, and the drawing code below reads them.
// When a draw method starts to use a new id, check whether both variants need a row for it.
void CORVASTICLookAndFeel::setColours()
{
    if (variant == Variant::setwright)
        for (const auto& c : setwrightColours)
            setColour(c.id, Colour(c.argb));
    else
        for (const auto& c : roomwrightColours)
            setColour(c.id, Colour(c.argb));
    // Loaded after the variant's table, so an id entered in both would take its value from here.
    for (const auto& c : fileBrowserColours)
        setColour(c.id, Colour(c.argb));
}

// ScrollBar -----------------------------------------------------------------

void CORVASTICLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y,
                                         int width, int height, bool isScrollbarVertical,
                                         int thumbStartPosition, int thumbSize, bool, bool)
{
    // The setwright table makes this colour fully transparent, so whatever lies behind the bar
    // shows round the slot there.
    g.fillAll(bar.findColour(juce::ScrollBar::backgroundColourId));

    // Thin bars lose the slot indent so the thumb keeps some width.
    const float s = juce::jmin(width, height) > 15 ? 1.0f : 0.0f;
    // The thumb lies one pixel further in than the slot, which leaves a rim of track round it. A
    // bar 16 wide gets a slot of 14 and a thumb of 12; a bar 15 wide drops the slot's indent and
    // gets 15 and 13.
    const float t = s + 1.0f;
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    juce::Path slot, thumb;
    // Set in one of the branches so that the shade runs across the bar: clear up to 60% of its
    // thickness, then up to about 10% black at the right or bottom edge.
    juce::ColourGradient shade;
    if (isScrollbarVertical)
    {
        slot.addRoundedRectangle(fx + s, fy + s, fw - 2 * s, fh - 2 * s, (fw - 2 * s) * 0.5f);
        // With nothing to scroll the size may be 0; the path then stays empty and the fill and
        // stroke at the end draw nothing.
        if (thumbSize > 0)
            thumb.addRoundedRectangle(fx + t, (float) thumbStartPosition + t, fw - 2 * t,
                                      (float) thumbSize - 2 * t, (fw - 2 * t) * 0.5f);
        shade = juce::ColourGradient(Colours::transparentBlack, fx + fw * 0.6f, 0.0f,
                                     Colour(0x19000000), fx + fw, 0.0f, false);
    }
    else
    {
        slot.addRoundedRectangle(fx + s, fy + s, fw - 2 * s, fh - 2 * s, (fh - 2 * s) * 0.5f);
        if (thumbSize > 0)
            thumb.addRoundedRectangle((float) thumbStartPosition + t, fy + t,
                                      (float) thumbSize - 2 * t, fh - 2 * t, (fh - 2 * t) * 0.5f);
        shade = juce::ColourGradient(Colours::transparentBlack, 0.0f, fy + fh * 0.6f,
                                     Colour(0x19000000), 0.0f, fy + fh, false);
    }

    g.setColour(bar.findColour(juce::ScrollBar::trackColourId));
    g.fillPath(slot);
    // The slot is filled twice, first in the flat track colour and then with the mostly clear
    // shade. In the other order the track colour would hide the shade.
    g.setGradientFill(shade);
    g.fillPath(slot);

    g.setColour(bar.findColour(juce::ScrollBar::thumbColourId));
    g.fillPath(thumb);
    g.setColour(thumbOutline);
    g.strokePath(thumb, juce::PathStrokeType(0.4f));
}

// Button --------------------------------------------------------------------

void CORVASTICLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                const Colour& backgroundColour,
                                                bool shouldDrawButtonAsHighlighted,
                                                bool shouldDrawButtonAsDown)
{
    // Fades the button before the states are applied. In the roomwright variant an enabled button
    // ends at 0.9 x 0.75 = 0.675 of its opacity and a disabled one at 0.375, while a toggled one
    // swaps the faded colour for the opaque toggled-on blue.
    auto base = backgroundColour.withMultipliedAlpha(button.isEnabled() ? 0.9f : 0.5f);
    if (variant == Variant::roomwright)
        base = button.getToggleState() ? toggledOnButton : base.withMultipliedAlpha(0.75f);

    // The press and hover tints come after the toggle colour, so a toggled button reacts to the
    // pointer as well.
    if (shouldDrawButtonAsDown)
        base = base.contrasting(0.2f);
    else if (shouldDrawButtonAsHighlighted)
        base = base.contrasting(0.1f);

    // One pixel less than the button, because the outline starts at 0.5, 0.5: a one-pixel stroke
    // centred there fills the outermost pixels and is not cut off at the component's edge.
    const float w = (float) button.getWidth() - 1.0f;
    const float h = (float) button.getHeight() - 1.0f;
    // Tiny buttons are left undrawn. The test also protects the division by h in the highlight's
    // transform below.
    if (w <= 0.0f || h <= 0.0f)
        return;

    // Half the shorter side makes the setwright button a pill: 80 x 24 gives a path of 79 x 23
    // with radius 11.5. The roomwright button keeps its small fixed corner.
    const float cs = variant == Variant::setwright ? juce::jmin(w, h) * 0.5f : buttonCorner;
    juce::Path outline;
    // Sides that are joined to a neighbouring button are squared, so that a row of connected
    // buttons reads as one strip.
    addFlatSidedRectangle(outline, 0.5f, 0.5f, w, h, cs, button.isConnectedOnLeft(),
                          button.isConnectedOnRight(), button.isConnectedOnTop(),
                          button.isConnectedOnBottom());

    g.setColour(base);
    g.fillPath(outline);

    // The inner highlight's strength falls with the square of the brightness, so dark buttons get
    // hardly any: the setwright grey has a brightness of about 0.36, which at alpha 0.9 gives
    // white at about 0.05.
    const float a = base.getFloatAlpha();
    const float b = base.getBrightness();
    g.setColour(Colours::white.withAlpha(0.4f * a * b * b));
    // Redraws the outline just inside itself: moved down a pixel, then squeezed. For h = 23 the
    // top edge goes from 0.5 to about 1.4 and the bottom edge from 23.5 to about 22.8, so the
    // light line shows inside both.
    g.strokePath(outline, juce::PathStrokeType(1.0f),
                 juce::AffineTransform::translation(0.0f, 1.0f).scaled(1.0f, (h - 1.6f) / h));

    // The outline marks the keyboard focus: white at the fill's full alpha when the button or a
    // child of it has the focus, otherwise black or white, whichever contrasts, at 0.4 of that
    // alpha.
    g.setColour(button.hasKeyboardFocus(true) ? Colours::white.withAlpha(a)
                                              : base.contrasting(1.0f).withAlpha(0.4f * a));
    g.strokePath(outline, juce::PathStrokeType(1.0f));
}

void CORVASTICLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x,
                                       float y, float w, float h, bool ticked, bool isEnabled,
                                       bool, bool)
{
    // The mark reacts to the pointer only when the component itself is enabled, so a disabled box
    // stays still under the mouse.
    const bool enabled = component.isEnabled();
    // The tick box has no colour id of its own here and borrows the slider thumb's, which both
    // tables set to white; recolouring the thumbs recolours the tick boxes too.
    auto thumb = lafButtonColour(component.findColour(juce::Slider::thumbColourId), false,
                                 enabled && component.isMouseOver(true),
                                 enabled && component.isMouseButtonDown(true));
    if (!enabled)
        thumb = thumb.withMultipliedBrightness(0.5f);

    // The box takes 0.7 of the given width and is centred in the height: 20 x 20 gives a side of
    // 14 that starts 3 below the top.
    const float side = w * 0.7f;
    const float top = y + (h - side) * 0.5f;
    Colour tick;
    // The variants swap the two colours: a thumb-coloured disc with an accent tick in setwright,
    // an accent square with a thumb-coloured tick in roomwright. The tick's colour is kept for the
    // common code below.
    if (variant == Variant::setwright)
    {
        g.setColour(thumb);
        g.fillEllipse(x, top, side, side);
        tick = accent;
    }
    else
    {
        g.setColour(isEnabled ? accent : accent.withMultipliedBrightness(0.5f));
        g.fillRoundedRectangle(x, top, side, side, 1.0f);
        tick = thumb;
    }

    if (ticked)
    {
        juce::Path p;
        // The tick is drawn on a grid of 9 x 9 units and scaled to the full w x h, with its
        // stroke. At 18 x 18 it runs from 3, 6 through 6, 12 to 12, 0 with a stroke of 5, so its
        // long arm rises above the box, whose top lies at 2.7.
        p.startNewSubPath(1.5f, 3.0f);
        p.lineTo(3.0f, 6.0f);
        p.lineTo(6.0f, 0.0f);
        g.setColour(tick);
        g.strokePath(p, juce::PathStrokeType(2.5f),
                     juce::AffineTransform::scale(w / 9.0f, h / 9.0f).translated(x, y));
    }
}

// AlertWindow ---------------------------------------------------------------

void CORVASTICLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                        const juce::Rectangle<int>& textArea,
                                        juce::TextLayout& textLayout)
{
    g.fillAll(alert.findColour(juce::AlertWindow::backgroundColourId));

    // One size in every box, inside its corner; the box's layout keeps its
    // controls below it (AlertBoxLayout::fit).
    const auto type = alert.getAlertType();
    // The same test decides between icon and no icon in AlertBoxLayout's fit, which widens the box
    // and moves its controls accordingly. A new icon type needs both to agree.
    const bool hasIcon = type != juce::MessageBoxIconType::NoIcon;
    if (hasIcon)
    {
        juce::Path icon;
        Colour colour = accent;
        // The question mark stands for whatever is neither information nor warning; the warning
        // case below replaces it.
        char character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        const auto r = AlertBoxLayout::iconArea().toFloat();

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            // Alpha 0x55 is a third, so the red mixes with the box's background and comes out dark
            // on the tables' dark grey.
            colour = Colour(0x55ff5555);
            character = '!';
            icon.addTriangle(r.getX() + r.getWidth() * 0.5f, r.getY(), r.getRight(), r.getBottom(),
                             r.getX(), r.getBottom());
            // Rounded while the path holds just the triangle; after the character is added its
            // strokes would lose their corners too.
            icon = icon.createPathWithRoundedCorners(5.0f);
        }
        else
        {
            icon.addEllipse(r);
        }

        // The character cuts a hole in the icon.
        juce::GlyphArrangement ga;
        // Nine tenths of the icon's height, 57.6 for an icon of 64, centred in the icon's square.
        ga.addFittedText(sansFont("Bold", r.getHeight() * 0.9f),
                         juce::String::charToString((juce::juce_wchar) (juce::uint8) character), r.getX(),
                         r.getY(), r.getWidth(), r.getHeight(), juce::Justification::centred, false);
        ga.createPath(icon);
        // With the even-odd rule an area covered by both the icon's shape and the character counts
        // as outside. Under the non-zero rule the character could fill in with the icon and
        // vanish.
        icon.setUsingNonZeroWinding(false);
        g.setColour(colour);
        g.fillPath(icon);
    }

    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    const auto area = hasIcon ? juce::Rectangle<int>(textArea.getX() + alertTextIndentWithIcon,
                                                     textArea.getY() + alertTextTop,
                                                     textArea.getWidth() - 60, textArea.getHeight())
                              : juce::Rectangle<int>(textArea.getX(), textArea.getY() + alertTextTop,
                                                     textArea.getWidth(), textArea.getHeight());
    // The lines were broken when the layout was made; drawing does not wrap them again. The area
    // merely gives the place that the layout's justification works from.
    textLayout.draw(g, area.toFloat());

    // An outline sets the box off from a window of the same colour behind it.
    g.setColour(boxBorder);
    // Drawn last so that neither the fill nor the text can cover it. The line grows inwards from
    // the box's bounds.
    g.drawRect(alert.getLocalBounds(), AlertBoxLayout::borderWidth);
}

juce::AlertWindow* CORVASTICLookAndFeel::createAlertWindow(const juce::String& title,
                                                          const juce::String& message,
                                                          const juce::String& button1,
                                                          const juce::String& button2,
                                                          const juce::String& button3,
                                                          juce::MessageBoxIconType iconType,
                                                          int numButtons,
                                                          juce::Component* associatedComponent)
{
    // The base class lays the box out and adds its buttons first, because fit works on the
    // finished window: it measures the text, shifts the buttons and lowers what lies under the
    // icon. The new window passes to the caller, who owns it.
    juce::AlertWindow* window = LookAndFeel_V2::createAlertWindow(title, message, button1, button2, button3,
                                                                  iconType, numButtons, associatedComponent);
    // The message goes along as its own argument because fit measures the text again in the look's
    // fonts and gets the title from the window's name, but not the message.
    AlertBoxLayout::fit(*window, message);
    return window;
}

void CORVASTICLookAndFeel::drawResizableWindowBorder(juce::Graphics& g, int w, int h,
                                                     const juce::BorderSize<int>& border,
                                                     juce::ResizableWindow&)
{
    // A window without borders has no room for a frame; drawing one would cover its content.
    if (border.isEmpty())
        return;
    g.setColour(boxBorder);
    // The frame is as thick as the top border but at least as thick as an alert box's outline: a
    // top border of 4 gives 4 pixels, one of 1 gives 2.
    g.drawRect(0, 0, w, h, juce::jmax(AlertBoxLayout::borderWidth, border.getTop()));
}

// PopupMenu -----------------------------------------------------------------

void CORVASTICLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
    // The frame follows the menu's text colour at 0.6, so it stands out from the background in
    // whatever colours the menu has.
    g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha(0.6f));
    g.drawRect(0, 0, width, height);
}

void CORVASTICLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                             bool isSeparator, bool isActive, bool isHighlighted,
                                             bool isTicked, bool hasSubMenu,
                                             const juce::String& text,
                                             const juce::String& shortcutKeyText,
                                             const juce::Drawable* icon,
                                             const Colour* textColour)
{
    // The setwright variant keeps the base class's menu rows; the rest of this method draws
    // roomwright rows alone.
    if (variant == Variant::setwright)
    {
        LookAndFeel_V2::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked,
                                          hasSubMenu, text, shortcutKeyText, icon, textColour);
        return;
    }

    if (isSeparator)
    {
        // Two lines, one dark and one light, at the middle of the row. An area 10 high drops 4
        // rows and draws at rows 4 and 5; each removeFromTop also moves r down for the next line.
        auto r = area.reduced(5, 0);
        r.removeFromTop(r.getHeight() / 2 - 1);
        g.setColour(separatorDark);
        g.fillRect(r.removeFromTop(1));
        g.setColour(separatorLight);
        g.fillRect(r.removeFromTop(1));
        return;
    }

    // A pixel is left free round the row, so the highlight does not touch its neighbours.
    auto r = area.reduced(1);
    if (isHighlighted)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
        // A highlighted row takes the menu's highlighted text colour even when the item brings a
        // colour of its own.
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId));
    }
    // Has to follow the colour choice above, because setColour replaces the opacity too. Text,
    // tick and arrow are drawn with this setting, while an icon gets its own opacity of 1.
    if (!isActive)
        g.setOpacity(0.3f);

    auto font = getPopupMenuFont();
    // Limits the font to the row: an area 26 high allows a height of 20.
    const float maxFontHeight = (float) area.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);
    g.setFont(font);

    // The icon column is cut off whether or not there is an icon, so that the texts of a menu line
    // up. A row 20 high gives up 25 pixels, of which 19 x 14 remain for the icon or tick.
    const auto iconArea = r.removeFromLeft((r.getHeight() * 5) / 4).reduced(3).toFloat();
    // An icon takes the column before a tick: a ticked item with an icon shows the icon alone.
    if (icon != nullptr)
    {
        icon->drawWithin(g, iconArea,
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
    }
    else if (isTicked)
    {
        // The tick is a rounded square half as high as the column: in 19 x 14 it has a side of 7,
        // 3.5 from the top and 4.75 from the left.
        const float side = iconArea.getHeight() * 0.5f;
        g.fillRoundedRectangle(iconArea.getX() + iconArea.getWidth() * 0.25f,
                               iconArea.getY() + iconArea.getHeight() * 0.25f, side, side, 2.0f);
    }

    if (hasSubMenu)
    {
        // Sized from the menu's full font, not from the one shrunk to the row. The arrow's strip
        // is cut off the right before the text is drawn, so a long text is fitted beside it and
        // not under it.
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto sx = (float) r.removeFromRight((int) arrowH).getX();
        const auto cy = (float) r.getCentreY();
        juce::Path p;
        p.addTriangle(sx, cy - arrowH * 0.5f, sx, cy + arrowH * 0.5f, sx + arrowH * 0.6f, cy);
        g.fillPath(p);
    }

    r.removeFromRight(3);
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto small = font;
        // The shortcut is set at 0.75 of the row's font, after any limit on its height, so it
        // stays smaller than the item's text in low rows too.
        small.setHeight(font.getHeight() * 0.75f);
        small.setHorizontalScale(0.95f);
        g.setFont(small);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void CORVASTICLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool,
                                                 juce::MenuBarComponent& menuBar)
{
    // A disabled bar is flat: no gradient and no line along the bottom.
    if (!menuBar.isEnabled())
    {
        g.fillAll(menuBarColour);
        return;
    }

    // Starts 4 pixels left of the component and ends 4 pixels right of it, so the bar's ends lie
    // outside the visible area.
    const juce::Rectangle<float> bar(-4.0f, 0.0f, (float) width + 8.0f, (float) height);
    if (bar.getWidth() <= 0.44f || bar.getHeight() <= 0.44f)
        return;

    // From plain grey at the top to a slightly blue one at the bottom, where blue is about 40 and
    // red and green about 33.
    g.setGradientFill(juce::ColourGradient::vertical(menuBarColour, 0.0f,
                                                     menuBarColour.overlaidWith(menuBarTint),
                                                     (float) height));
    g.fillRect(bar);
    g.setColour(edgeLineColour);
    // The bottom pixel row, drawn after the gradient, which would cover it otherwise.
    g.fillRect(0, height - 1, width + 8, 1);
}

// ComboBox ------------------------------------------------------------------

void CORVASTICLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height,
                                        bool isMouseButtonDown, int buttonX, int buttonY,
                                        int buttonW, int buttonH, juce::ComboBox& box)
{
    // Kept in a variable because the roomwright frame further down is derived from it.
    const auto background = box.findColour(juce::ComboBox::backgroundColourId);
    g.fillAll(background);

    const bool enabled = box.isEnabled();
    // A disabled box shows no focus frame even if it still holds the keyboard focus.
    const bool focused = enabled && box.hasKeyboardFocus(true);
    const auto bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;

    if (variant == Variant::setwright)
    {
        if (focused)
        {
            g.setColour(box.findColour(juce::ComboBox::buttonColourId));
            g.drawRect(0, 0, width, height, 2);
        }
        else
        {
            g.setColour(box.findColour(juce::ComboBox::outlineColourId));
            g.drawRect(0, 0, width, height, 1);
        }

        // One number serves as the button's inset and as its outline thickness. While pressed it
        // grows from 0.5 to 1.2, so the button shrinks a little and its rim gets heavier.
        const float t = !enabled ? 0.3f : (isMouseButtonDown ? 1.2f : 0.5f);
        const auto button = lafButtonColour(box.findColour(juce::ComboBox::buttonColourId), false,
                                            false, isMouseButtonDown)
                                .withMultipliedAlpha(enabled ? 1.0f : 0.5f);
        // The corner size of -1 asks drawLozenge for half the shorter side, but with all four
        // sides flat the button stays square. The radius still enters the shape's highlight.
        drawLozenge(g, bx + t, by + t, bw - 2 * t, bh - 2 * t, button, t, -1.0f, true, true, true,
                    true);

        // Missing arrows are part of the disabled look, beside the half-transparent button. The
        // two triangles mirror each other about the button's middle, with bases at 0.45 and 0.55
        // of its height and so a gap of a tenth between them.
        if (enabled)
        {
            juce::Path arrows;
            arrows.addTriangle(bx + bw * 0.5f, by + bh * 0.25f, bx + bw * 0.7f, by + bh * 0.45f,
                               bx + bw * 0.3f, by + bh * 0.45f);
            arrows.addTriangle(bx + bw * 0.5f, by + bh * 0.75f, bx + bw * 0.7f, by + bh * 0.55f,
                               bx + bw * 0.3f, by + bh * 0.55f);
            g.setColour(box.findColour(juce::ComboBox::arrowColourId));
            g.fillPath(arrows);
        }
        return;
    }

    if (focused)
    {
        // Taken from the box's own background with a new brightness: hue and saturation stay, so
        // the table's grey gives a light grey frame with the focus and a medium one without.
        g.setColour(background.withBrightness(0.8f));
        g.drawRect(0, 0, width, height, 2);
    }
    else
    {
        g.setColour(background.withBrightness(0.5f));
        g.drawRect(0, 0, width, height, 1);
    }

    // An open stroke from the button's left edge to 0.7 of its width, which leaves the last 0.3
    // free as a margin to the box's right edge.
    juce::Path chevron;
    chevron.startNewSubPath(bx, by + bh * 0.3f);
    chevron.lineTo(bx + bw * 0.35f, by + bh * 0.7f);
    chevron.lineTo(bx + bw * 0.7f, by + bh * 0.3f);
    g.setColour(enabled ? Colours::white : Colours::white.withBrightness(0.5f));
    g.strokePath(chevron, juce::PathStrokeType(1.5f));
}

// Label ---------------------------------------------------------------------

void CORVASTICLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));

    // During an edit the label's text editor shows the text; drawing it here as well would put the
    // old text behind the editor.
    if (!label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.2f;
        const auto font = getLabelFont(label);
        g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
        g.setFont(font);

        // The lines allowed follow from the height left inside the border: 40 with a font of 15
        // gives 2. A label lower than its font still gets 1, so its text is squeezed and not
        // dropped.
        const auto textArea = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
        g.drawFittedText(label.getText(), textArea, label.getJustificationType(),
                         juce::jmax(1, (int) ((float) textArea.getHeight() / font.getHeight())),
                         label.getMinimumHorizontalScale());

        // Chosen after the text is drawn, because the rectangle at the end uses whatever colour
        // was set last.
        g.setColour(label.findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }

    g.drawRect(label.getLocalBounds());
}

// Slider --------------------------------------------------------------------

void CORVASTICLookAndFeel::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width,
                                                      int height, float, float, float,
                                                      const juce::Slider::SliderStyle style,
                                                      juce::Slider& slider)
{
    const float r = thumbRadius(slider);
    // Black is laid over the track, a tenth for an enabled slider and half for a disabled one, so
    // a custom track colour dims in the same way.
    const auto track = slider.findColour(juce::Slider::trackColourId)
                           .overlaidWith(Colours::black.withAlpha(slider.isEnabled() ? 0.1f : 0.5f));

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    // The track is r thick and sticks out by half of r at both ends, under a thumb that stands at
    // the limit. With r = 7, x = 7 and a width of 86 it runs from 3.5 to 96.5.
    const auto area = isHorizontalLinear(style)
                          ? juce::Rectangle<float>(fx - r * 0.5f, fy + fh * 0.5f - r * 0.5f, fw + r, r)
                          : juce::Rectangle<float>(fx + fw * 0.5f - r * 0.5f, fy - r * 0.5f, r, fh + r);

    juce::Path p;
    // The toolkit limits a corner to half the side, so the setwright radius of 5 on a track 7
    // thick gives fully round ends of 3.5, while 2 just softens the roomwright corners.
    p.addRoundedRectangle(area, variant == Variant::setwright ? setwrightSliderTrackCorner
                                                              : sliderTrackCorner);
    g.setColour(track);
    g.fillPath(p);
    g.setColour(trackOutline);
    g.strokePath(p, juce::PathStrokeType(0.5f));
}

void CORVASTICLookAndFeel::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width,
                                                 int height, float sliderPos, float minSliderPos,
                                                 float maxSliderPos,
                                                 const juce::Slider::SliderStyle style,
                                                 juce::Slider& slider)
{
    using S = juce::Slider;
    const bool horizontal = style == S::LinearHorizontal || style == S::TwoValueHorizontal
                         || style == S::ThreeValueHorizontal;
    const bool vertical = style == S::LinearVertical || style == S::TwoValueVertical
                       || style == S::ThreeValueVertical;
    // Bars and rotary styles have no thumb and end here.
    if (!horizontal && !vertical)
        return;

    const bool enabled = slider.isEnabled();
    const float r = thumbRadius(slider);
    auto thumb = lafButtonColour(slider.findColour(S::thumbColourId), false,
                                 enabled && slider.isMouseOver(), enabled && slider.isMouseButtonDown());
    if (!enabled)
        thumb = thumb.withMultipliedBrightness(0.4f);
    // Strength of rim and shading for the glass shapes and pointers; the weaker value belongs to
    // the disabled look, like the darkened thumb and mark.
    const float outline = enabled ? 0.8f : 0.3f;
    const auto mark = enabled ? accent : accent.withMultipliedBrightness(0.4f);
    // Centre of the track across its direction: cy matters for horizontal sliders and cx for
    // vertical ones, while the slider positions give the place along the track.
    const float cx = (float) x + (float) width * 0.5f;
    const float cy = (float) y + (float) height * 0.5f;
    const bool setwright = variant == Variant::setwright;

    const bool single = style == S::LinearHorizontal || style == S::LinearVertical;
    // Two-value sliders have no middle thumb and go straight to the end pointers; three-value
    // sliders get both.
    if (single || style == S::ThreeValueHorizontal || style == S::ThreeValueVertical)
    {
        const float tx = horizontal ? sliderPos - r : cx - r;
        const float ty = horizontal ? cy - r : sliderPos - r;
        // Three shapes: a flat disc for a setwright slider with one value, a glass sphere as the
        // middle thumb of a setwright three-value slider, and a block with a centre mark in the
        // roomwright variant.
        if (setwright && single)
        {
            g.setColour(thumb);
            g.fillEllipse(tx, ty, 2 * r, 2 * r);
        }
        else if (setwright)
        {
            drawGlassSphere(g, tx, ty, 2 * r, thumb, outline);
        }
        else
        {
            // The block is narrower along the track than across it: with r = 7 it is 10.5 by 14,
            // and its accent mark is 1.75 wide, centred on the value.
            const auto body = horizontal
                                  ? juce::Rectangle<float>(sliderPos - 0.75f * r, cy - r, 1.5f * r, 2 * r)
                                  : juce::Rectangle<float>(cx - r, sliderPos - 0.75f * r, 2 * r, 1.5f * r);
            const auto centre = horizontal
                                    ? juce::Rectangle<float>(sliderPos - 0.125f * r, cy - r, 0.25f * r, 2 * r)
                                    : juce::Rectangle<float>(cx - r, sliderPos - 0.125f * r, 2 * r, 0.25f * r);
            g.setColour(thumb);
            g.fillRoundedRectangle(body, 1.0f);
            g.setColour(mark);
            g.drawRoundedRectangle(body, 1.0f, 0.5f);
            g.fillRoundedRectangle(centre, 1.0f);
        }
    }

    if (single)
        return;

    // The two end pointers of two- and three-value sliders.
    struct Place { float x, y; int direction; };
    // The lower pointer sits above or left of the track's centre line and the upper one below or
    // right of it, both with their tips on the line, so they do not cover each other when the
    // values meet. With height 40, y = 0 and r = 7 they span 6 to 20 and 20 to 34; the clamps keep
    // them inside narrow sliders.
    Place lower, upper;
    if (horizontal)
    {
        // Centred on the value once 0.4 of the height reaches r, so from a height of 18 with r =
        // 7.
        lower = { minSliderPos - juce::jmin(0.4f * (float) height, r), juce::jmax(cy - 2 * r, 0.0f), 2 };
        upper = { maxSliderPos - r, juce::jmin(cy, (float) (y + height) - 2 * r), 4 };
    }
    else
    {
        lower = { juce::jmax(cx - 2 * r, 0.0f), minSliderPos - r, 1 };
        upper = { juce::jmin(cx, (float) (x + width) - 2 * r), maxSliderPos - juce::jmin(0.4f * (float) width, r), 3 };
    }
    for (const auto& p : { lower, upper })
    {
        if (setwright)
            drawGlassPointer(g, p.x, p.y, 2 * r, thumb, outline, p.direction);
        else
            drawSliderPointer(g, p.x, p.y, 2 * r, thumb, mark, outline, p.direction);
    }
}

// Makes the label in which a slider shows and edits its value. Both variants return a
// SliderLabelComp, so typed text goes through readsAsValue; they differ in where its colours and
// font come from. The slider takes ownership of the label.
juce::Label* CORVASTICLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    if (variant == Variant::setwright)
    {
        // The framework's own text box, in a label that drops unreadable text.
        const std::unique_ptr<juce::Label> plain(LookAndFeel_V2::createSliderTextBox(slider));
        auto* l = new SliderLabelComp();
        l->setJustificationType(plain->getJustificationType());
        l->setKeyboardType(juce::TextInputTarget::decimalKeyboard);
        // Copies the colours that the framework set explicitly and leaves the others unset, so
        // those keep following the look's tables. The temporary label is deleted on return, so
        // whatever else is wanted from it has to be copied before that.
        for (const int id : std::initializer_list<int> { juce::Label::textColourId, juce::Label::backgroundColourId, juce::Label::outlineColourId,
                              juce::TextEditor::textColourId, juce::TextEditor::backgroundColourId,
                              juce::TextEditor::outlineColourId, juce::TextEditor::highlightColourId })
            if (plain->isColourSpecified(id))
                l->setColour(id, plain->findColour(id));
        return l;
    }

    // In the bar styles the text box lies over the bar itself.
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar
                  || slider.getSliderStyle() == juce::Slider::LinearBarVertical;
    const auto text = slider.findColour(juce::Slider::textBoxTextColourId);
    const auto background = slider.findColour(juce::Slider::textBoxBackgroundColourId);

    auto* l = new SliderLabelComp();
    l->setJustificationType(juce::Justification::centred);
    l->setKeyboardType(juce::TextInputTarget::decimalKeyboard);
    l->setColour(juce::Label::textColourId, text);
    // Transparent over a bar, so that the filled part shows behind the number. The editor gets 0.7
    // instead, to keep typed text readable on top of the bar.
    l->setColour(juce::Label::backgroundColourId, bar ? Colours::transparentBlack : background);
    // Alpha 0, so drawLabel's rectangle stays invisible on a slider's text box.
    l->setColour(juce::Label::outlineColourId, Colour(0x00333333));
    l->setColour(juce::TextEditor::textColourId, text);
    l->setColour(juce::TextEditor::backgroundColourId, background.withAlpha(bar ? 0.7f : 1.0f));
    l->setColour(juce::TextEditor::outlineColourId,
                 slider.findColour(juce::Slider::textBoxOutlineColourId));
    l->setColour(juce::TextEditor::highlightColourId,
                 slider.findColour(juce::Slider::textBoxHighlightColourId));
    // The font follows the box's height within limits: 20 gives 14, 12 gives 9 and 30 gives 16.
    l->setFont(sansFont("Regular", (float) juce::jlimit(9, 16, slider.getTextBoxHeight() - 6)));
    return l;
}

// DocumentWindow ------------------------------------------------------------

void CORVASTICLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window,
                                                      juce::Graphics& g, int w, int h,
                                                      int titleSpaceX, int titleSpaceW,
                                                      const juce::Image* icon,
                                                      bool drawTitleTextOnLeft)
{
    g.fillAll(window.getBackgroundColour());

    const auto font = sansFont("Bold", (float) h * 0.65f);
    g.setFont(font);

    int textW = font.getStringWidth(window.getName());
    int iconW = 0, iconH = 0;
    // The height is tested because the width is worked out by dividing by it.
    if (icon != nullptr && icon->getHeight() > 0)
    {
        iconH = (int) font.getHeight();
        // Scales the icon to the font's height, keeps its proportions and adds 4 for the gap to
        // the text. In a bar 26 high the font is 16.9, so a 32 x 32 icon takes 16 + 4 = 20.
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    // From here on textW covers icon and text together, cut to the space between the window's
    // buttons.
    textW = juce::jmin(titleSpaceW, textW + iconW);
    // Centres on the whole window, not on the title space, and then moves back into that space.
    // With w = 400 and a space from 30 to 330, a title of 100 starts at 150; one of 300 would
    // start at 50 and end at 350, so it is moved to 30.
    int textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax(titleSpaceX, (w - textW) / 2);
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (iconW > 0)
    {
        g.setOpacity(window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin(*icon, textX, (h - iconH) / 2, iconW, iconH,
                          juce::RectanglePlacement::centred, false);
        // Hands the rest of the strip to the text; a name that does not fit there ends in dots.
        textX += iconW;
        textW -= iconW;
    }

    // Setting the colour also replaces the icon's opacity, so the name keeps its full strength in
    // an inactive window.
    g.setColour(window.findColour(juce::DocumentWindow::textColourId));
    g.drawText(window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

// TabbedButtonBar -----------------------------------------------------------

void CORVASTICLookAndFeel::drawTabAreaBehindFrontButton(juce::TabbedButtonBar& bar,
                                                        juce::Graphics& g, int w, int h)
{
    constexpr float shadowSize = 0.2f;
    // The alpha is 0 for an enabled bar, so the shadow appears on a disabled one. The end points
    // are left at the origin here, and the cases below move just the coordinates they need.
    juce::ColourGradient gradient(Colour(0x444444).withAlpha(bar.isEnabled() ? 0.0f : 0.15f), 0, 0,
                                  Colours::transparentBlack, 0, 0, false);
    juce::Rectangle<int> shadowRect, line;

    // The shadow lies along the edge that faces the content and takes a fifth of the bar's depth.
    // For tabs at the left with w = 100 it fades from 100 to 80 and the line is drawn at 99. Tabs
    // at the right and bottom start at 0, so their first point stays put.
    switch (bar.getOrientation())
    {
    case juce::TabbedButtonBar::TabsAtLeft:
        gradient.point1.x = (float) w;
        gradient.point2.x = (float) w * (1.0f - shadowSize);
        shadowRect.setBounds((int) gradient.point2.x, 0, w - (int) gradient.point2.x, h);
        line.setBounds(w - 1, 0, 1, h);
        break;
    case juce::TabbedButtonBar::TabsAtRight:
        gradient.point2.x = (float) w * shadowSize;
        shadowRect.setBounds(0, 0, (int) gradient.point2.x, h);
        line.setBounds(0, 0, 1, h);
        break;
    case juce::TabbedButtonBar::TabsAtTop:
        gradient.point1.y = (float) h;
        gradient.point2.y = (float) h * (1.0f - shadowSize);
        shadowRect.setBounds(0, (int) gradient.point2.y, w, h - (int) gradient.point2.y);
        line.setBounds(0, h - 1, w, 1);
        break;
    case juce::TabbedButtonBar::TabsAtBottom:
        gradient.point2.y = (float) h * shadowSize;
        shadowRect.setBounds(0, 0, w, (int) gradient.point2.y);
        line.setBounds(0, 0, w, 1);
        break;
    }

    g.setGradientFill(gradient);
    g.fillRect(shadowRect.expanded(2, 2));
    g.setColour(edgeLineColour);
    // Comes after the shadow, so the line stays crisp. Front tab shapes are painted on their own
    // in fillTabButtonShape.
    g.fillRect(line);
}

void CORVASTICLookAndFeel::fillTabButtonShape(juce::TabBarButton& button, juce::Graphics& g,
                                              const juce::Path& path, bool, bool)
{
    const bool front = button.isFrontTab();
    g.setColour(button.getTabBackgroundColour());
    g.fillPath(path);
    // The front tab has its own outline colour and twice the line width of the others, which sets
    // it off from its neighbours.
    g.setColour(button.findColour(front ? juce::TabbedButtonBar::frontOutlineColourId
                                        : juce::TabbedButtonBar::tabOutlineColourId,
                                  false)
                    .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    g.strokePath(path, juce::PathStrokeType(front ? 1.0f : 0.5f));
}

// File browser --------------------------------------------------------------

namespace {
// A listed file's size and date: the row's text colour at this opacity, which
// reads on the dark list (the framework's dark grey, about 2:1 on it, did not).
constexpr float fileDetailsAlpha = 0.7f;
// Width of the icon column: icons fill 2 to 30 and names start at 32.
constexpr int fileTextX = 32;
}

void CORVASTICLookAndFeel::drawFileBrowserRow(juce::Graphics& g, int width, int height, const juce::File&,
                                              const juce::String& filename, juce::Image* icon,
                                              const juce::String& fileSizeDescription,
                                              const juce::String& fileTimeDescription, bool isDirectory,
                                              bool isItemSelected, int, juce::DirectoryContentsDisplayComponent& dcc)
{
    // The display interface is not itself a component, so its colours can be read only through a
    // cast. If that fails, the lambda below asks the look, which holds the same ids from the file
    // browser table.
    auto* list = dynamic_cast<juce::Component*>(&dcc);
    const auto colour = [&](int id) { return list != nullptr ? list->findColour(id) : findColour(id); };
    if (isItemSelected)
        g.fillAll(colour(juce::DirectoryContentsDisplayComponent::highlightColourId));

    const juce::Rectangle<float> iconArea(2.0f, 2.0f, fileTextX - 4.0f, (float) height - 4.0f);
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
    // The file's own icon comes first; without a valid one the look's folder or document image
    // stands in, and if there is none the column stays empty.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin(*icon, 2, 2, fileTextX - 4, height - 4, placement, false);
    else if (const juce::Drawable* d = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        d->drawWithin(g, iconArea, placement, 1.0f);

    const Colour text = colour(isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                              : juce::DirectoryContentsDisplayComponent::textColourId);
    g.setColour(text);
    g.setFont((float) height * 0.7f);
    // Wide lists show a file's size and date in columns of their own.
    if (width > 450 && !isDirectory)
    {
        // At a width of 500 the name runs from 32 to 350, the size is set right-aligned up to 392
        // and the date from 400 to 492. Folders and narrow lists give the name the whole row
        // instead.
        const int sizeX = juce::roundToInt((float) width * 0.7f);
        const int dateX = juce::roundToInt((float) width * 0.8f);
        g.drawFittedText(filename, fileTextX, 0, sizeX - fileTextX, height, juce::Justification::centredLeft, 1);
        g.setFont((float) height * 0.5f);
        g.setColour(text.withMultipliedAlpha(fileDetailsAlpha));
        g.drawFittedText(fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height,
                         juce::Justification::centredRight, 1);
        g.drawFittedText(fileTimeDescription, dateX, 0, width - 8 - dateX, height,
                         juce::Justification::centredRight, 1);
    }
    else
    {
        g.drawFittedText(filename, fileTextX, 0, width - fileTextX, height, juce::Justification::centredLeft, 1);
    }
}

// ProgressBar ---------------------------------------------------------------

void CORVASTICLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width,
                                           int height, double progress,
                                           const juce::String& textToShow)
{
    // Progress bars show their owner's message, not a percentage, unless
    // their owner asked for one. The bar repaints when the display is
    // switched, so switch only while it is on (its text is then the
    // percentage), and do not draw that text.
    auto text = textToShow;
    // The text is compared with the percentage for this very progress, for example "42%" at 0.42,
    // so a message set by the owner is left alone. Both sides must round in the same way for the
    // match to hold.
    if (progress >= 0.0 && progress <= 1.0 && !showsPercentage(bar)
        && text == juce::String(juce::roundToInt(progress * 100.0)) + "%")
    {
        bar.setPercentageDisplay(false);
        text.clear();
    }

    const auto background = bar.findColour(juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour(juce::ProgressBar::foregroundColourId);
    g.fillAll(background);

    // A finished job shows a full bar; only a job without a fraction moves.
    if (progress >= 0.0 && progress <= 1.0)
    {
        // The fill lies a pixel inside the bar: 202 wide at 0.5 gives 100, at 1 it gives 200. At 0
        // the width does not exceed the outline thickness and drawLozenge draws nothing.
        drawLozenge(g, 1.0f, 1.0f, (float) juce::jlimit(0.0, width - 2.0, progress * (width - 2.0)),
                    (float) (height - 2), foreground, 0.5f, 0.0f, true, true, true, true);
    }
    else if (width > 0 && height > 0)
    {
        // Indeterminate: stripes that move with time.
        const int stripe = height * 2;
        // The pattern moves one pixel in 15 ms and repeats after twice the height: a bar 20 high
        // repeats after 40 pixels, or 0.6 s. The jump back at the end of a period is one whole
        // stripe and so does not show. The height test above keeps the modulus from being 0.
        const int offset = (int) (juce::Time::getMillisecondCounter() / 15) % stripe;

        juce::Path p;
        // Slanted stripes, half a period wide, with their lower edge shifted left by the same
        // half. The loop runs one stripe beyond the right edge so that the slant leaves no gap
        // there.
        for (float px = (float) -offset; px < (float) (width + stripe); px += (float) stripe)
            p.addQuadrilateral(px, 0.0f, px + (float) stripe * 0.5f, 0.0f, px, (float) height,
                               px - (float) stripe * 0.5f, (float) height);

        // Holds a full-length lozenge on a clear ground, which then serves as the stripes' fill:
        // they look like slices of the finished bar at 0.85 opacity.
        juce::Image im(juce::Image::ARGB, width, height, true);
        {
            // The inner block ends this context before the image is used, so its drawing is
            // complete by then.
            juce::Graphics g2(im);
            drawLozenge(g2, 1.0f, 1.0f, (float) (width - 2), (float) (height - 2), foreground, 0.5f,
                        0.0f, true, true, true, true);
        }
        g.setTiledImageFill(im, 0, 0, 0.85f);
        g.fillPath(p);
    }

    if (text.isNotEmpty())
    {
        // Picked to contrast with both colours, since the text can lie half on the filled part and
        // half on the background.
        g.setColour(Colour::contrasting(background, foreground));
        g.setFont((float) height * 0.6f);
        g.drawText(text, 0, 0, width, height, juce::Justification::centred, false);
    }
}

namespace {
const juce::Identifier percentageShown { "showsPercentage" };
}

void CORVASTICLookAndFeel::setShowsPercentage(juce::ProgressBar& bar, bool shows)
{
    // The wish is stored on the bar itself because drawProgressBar looks it up at each paint.
    // Calling the toolkit's setPercentageDisplay alone is not enough: without this property the
    // next paint switches the percentage off again.
    bar.getProperties().set(percentageShown, shows);
    bar.setPercentageDisplay(shows);
}

bool CORVASTICLookAndFeel::showsPercentage(const juce::ProgressBar& bar)
{
    // A bar without the property counts as false, so showing the owner's message is the default.
    return (bool) bar.getProperties().getWithDefault(percentageShown, false);
}

// Shape primitives ----------------------------------------------------------

void CORVASTICLookAndFeel::drawLozenge(juce::Graphics& g, float x, float y, float width,
                                       float height, const Colour& colour, float outlineThickness,
                                       float cornerSize, bool flatOnLeft, bool flatOnRight,
                                       bool flatOnTop, bool flatOnBottom)
{
    // Nothing would remain inside the outline at this size. Callers rely on it for an empty
    // progress fill.
    if (width <= outlineThickness || height <= outlineThickness)
        return;

    // A negative corner size asks for fully round ends.
    const float cs = cornerSize < 0 ? juce::jmin(width * 0.5f, height * 0.5f) : cornerSize;
    // How far the end shading reaches inwards: a height of 20 gives 15 with round ends of radius
    // 10 and 35 with square corners.
    const float edge = height * 0.75f + (height - cs * 2.0f);

    juce::Path outline;
    addFlatSidedRectangle(outline, x, y, width, height, cs, flatOnLeft, flatOnRight, flatOnTop,
                          flatOnBottom);

    {
        // The body keeps its plain colour and darkens in the top and bottom 3% alone, which gives
        // the shape a soft edge above and below.
        juce::ColourGradient body(colour.darker(1.0f), 0, y, colour.darker(1.0f), 0, y + height, false);
        body.addColour(0.03, colour);
        body.addColour(0.4, colour);
        body.addColour(0.97, colour);
        g.setGradientFill(body);
        g.fillPath(outline);
    }

    // Radial shade for the left end, centred edge pixels inside it. With edge 15 and a corner of
    // 10 it is clear up to 0.67 of the radius, faint at 0.83 and darkest at the rim.
    juce::ColourGradient shade(Colours::transparentBlack, x + edge, y + height * 0.5f,
                               colour.darker(0.2f), x, y + height * 0.5f, true);
    // Limited because a corner that is large against edge would give a position below 0, and
    // gradient stops have to lie between 0 and 1.
    shade.addColour(juce::jlimit(0.0, 1.0, 1.0 - (cs * 0.5f) / edge), Colours::transparentBlack);
    shade.addColour(juce::jlimit(0.0, 1.0, 1.0 - (cs * 0.25f) / edge),
                    colour.darker(0.2f).withMultipliedAlpha(0.3f));

    const int ix = (int) x, iy = (int) y, iw = (int) width, ih = (int) height, ie = (int) edge;
    // An end is shaded only if its side and both the top and bottom are round; a shape with all
    // sides flat gets neither shade.
    if (!(flatOnLeft || flatOnTop || flatOnBottom))
    {
        // Limits the clip change to this block; otherwise the reduced region would cut off the
        // right end and the outline.
        juce::Graphics::ScopedSaveState ss(g);
        g.setGradientFill(shade);
        g.reduceClipRegion(ix, iy, ie, ih);
        g.fillPath(outline);
    }
    if (!(flatOnRight || flatOnTop || flatOnBottom))
    {
        // Mirrors the same gradient to the right end by moving its two points. The colour stops
        // are relative to the radius, so they still fit.
        shade.point1.setX(x + width - edge);
        shade.point2.setX(x + width);
        juce::Graphics::ScopedSaveState ss(g);
        g.setGradientFill(shade);
        // Two pixels wider than the shade, because the positions were cut to whole numbers and
        // could leave a thin strip unshaded at the end.
        g.reduceClipRegion(ix + iw - ie, iy, ie + 2, ih);
        g.fillPath(outline);
    }

    {
        // Pulls the gloss in from rounded ends so that it stays inside the outline; flat ends
        // carry it right to the edge and joined shapes look continuous.
        const float leftIndent = (flatOnTop || flatOnLeft) ? 0.0f : cs * 0.4f;
        const float rightIndent = (flatOnTop || flatOnRight) ? 0.0f : cs * 0.4f;
        juce::Path highlight;
        addFlatSidedRectangle(highlight, x + leftIndent, y + cs * 0.1f,
                              width - leftIndent - rightIndent, height * 0.4f, cs * 0.4f, flatOnLeft,
                              flatOnRight, flatOnTop, flatOnBottom);
        // The gloss covers the upper 0.4 of the height and fades out at its lower edge, so no line
        // shows across the shape.
        g.setGradientFill(juce::ColourGradient(colour.brighter(10.0f), 0, y + height * 0.06f,
                                               Colours::transparentWhite, 0, y + height * 0.4f, false));
        g.fillPath(highlight);
    }

    // Stroked last, over body and gloss. The rim is more opaque than the fill, 0.75 for a colour
    // at 0.5, and stops at fully opaque.
    g.setColour(colour.darker(0.4f).withMultipliedAlpha(1.5f));
    g.strokePath(outline, juce::PathStrokeType(outlineThickness));
}

void CORVASTICLookAndFeel::drawSphere(juce::Graphics& g, float x, float y, float diameter,
                                      const Colour& colour, float outlineThickness)
{
    if (diameter <= outlineThickness)
        return;

    juce::Path p;
    p.addEllipse(x, y, diameter, diameter);
    // Opaque for the same reason as in fillShadedPointer: a translucent colour must not let the
    // background through.
    g.setColour(Colours::white.overlaidWith(colour));
    g.fillPath(p);

    // The radius is half the diameter, so the darkest stop lies exactly on the circle's rim and
    // the clear part reaches 0.7 of the way there. The thickness is purely a shading strength
    // here, as no outline is stroked.
    juce::ColourGradient cg(Colours::transparentBlack, x + diameter * 0.5f, y + diameter * 0.5f,
                            Colours::black.withAlpha(0.5f * outlineThickness * colour.getFloatAlpha()),
                            x, y + diameter * 0.5f, true);
    cg.addColour(0.7, Colours::transparentBlack);
    cg.addColour(0.8, Colours::black.withAlpha(0.1f * outlineThickness));
    g.setGradientFill(cg);
    g.fillPath(p);
}

void CORVASTICLookAndFeel::drawPointer(juce::Graphics& g, float x, float y, float diameter,
                                       const Colour& colour, float outlineThickness, int direction)
{
    if (diameter <= outlineThickness)
        return;

    const auto p = pointerPath(x, y, diameter, direction);
    // Shading first and the thin line over it, or the gradient would darken the line. The line's
    // alpha follows the colour's, so a faint pointer gets a faint edge.
    fillShadedPointer(g, p, x, y, diameter, colour, outlineThickness);
    g.setColour(Colours::black.withAlpha(0.5f * colour.getFloatAlpha()));
    g.strokePath(p, juce::PathStrokeType(0.2f));
}

void CORVASTICLookAndFeel::drawSliderPointer(juce::Graphics& g, float x, float y, float diameter,
                                             const Colour& colour, const Colour& outlineColour,
                                             float outlineThickness, int direction)
{
    if (diameter <= outlineThickness)
        return;

    const auto p = pointerPath(x, y, diameter, direction);
    fillShadedPointer(g, p, x, y, diameter, colour, outlineThickness);
    // Differs from drawPointer in its line, which is three times as wide and takes the caller's
    // colour; the slider thumbs pass their accent mark, already darkened for a disabled slider.
    g.setColour(outlineColour);
    g.strokePath(p, juce::PathStrokeType(0.6f));
}
