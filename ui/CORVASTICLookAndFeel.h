// The dark look-and-feel of both programs: black windows, grey fields, an
// accent blue and white text, on the framework's second-generation look.
// Each main window owns one instance and makes it the process default.
//
// Roomwright and Setwright differ in a few colours and drawing details; the
// variant chosen at construction selects them. Subclasses (a program's own
// additions) override the virtual functions as usual.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/ValueEntryLabel.h"

// Button-state colour: pressed gives contrasting(0.2), hovered contrasting(0),
// otherwise the colour itself. The focus flag plays no part.
juce::Colour lafButtonColour(const juce::Colour& base, bool hasKeyboardFocus, bool highlighted,
                             bool down);

class CORVASTICLookAndFeel : public juce::LookAndFeel_V2
{
public:
    enum class Variant
    {
        roomwright,
        setwright
    };

    explicit CORVASTICLookAndFeel(Variant variant = Variant::roomwright);
    ~CORVASTICLookAndFeel() override = default;

    Variant getVariant() const noexcept { return variant; }

    // A slider's text box: the mouse wheel over it does nothing and does not
    // reach the slider. Typed text that is no number, nor the word the slider
    // shows at one of its ends, is dropped and the slider keeps its value.
    class SliderLabelComp : public ValueEntryLabel
    {
    public:
        SliderLabelComp();
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    protected:
        bool readsAsValue(const juce::String& text) const override;
        // The slider's suffix.
        juce::String valueUnit() const override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SliderLabelComp)
    };

    // ScrollBar
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                       bool isMouseOver, bool isMouseDown) override;

    // Button
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted,
                              bool shouldDrawButtonAsDown) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                     bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

    // AlertWindow
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    // The toolkit's own boxes ("File already exists", ...) fitted as the programs' are.
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                         int numButtons, juce::Component* associatedComponent) override;

    // ResizableWindow: a window drawn without a frame of its own (the file
    // choosers) is outlined as the boxes are.
    void drawResizableWindowBorder(juce::Graphics&, int w, int h, const juce::BorderSize<int>& border,
                                   juce::ResizableWindow&) override;

    // PopupMenu
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcutKeyText,
                           const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawMenuBarBackground(juce::Graphics&, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent&) override;

    // ComboBox
    void drawComboBox(juce::Graphics&, int width, int height, bool isMouseButtonDown, int buttonX,
                      int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    // Label
    void drawLabel(juce::Graphics&, juce::Label&) override;

    // Slider
    void drawLinearSliderBackground(juce::Graphics&, int x, int y, int width, int height,
                                    float sliderPos, float minSliderPos, float maxSliderPos,
                                    const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb(juce::Graphics&, int x, int y, int width, int height,
                               float sliderPos, float minSliderPos, float maxSliderPos,
                               const juce::Slider::SliderStyle, juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;

    // DocumentWindow
    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                    int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                    bool drawTitleTextOnLeft) override;

    // TabbedButtonBar
    void drawTabAreaBehindFrontButton(juce::TabbedButtonBar&, juce::Graphics&, int w,
                                      int h) override;
    void fillTabButtonShape(juce::TabBarButton&, juce::Graphics&, const juce::Path&,
                            bool isMouseOver, bool isMouseDown) override;

    // FileBrowserComponent: a row of the file list, with the size and date
    // columns in a colour that reads on the list.
    void drawFileBrowserRow(juce::Graphics&, int width, int height, const juce::File& file,
                            const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                            const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                            int itemIndex, juce::DirectoryContentsDisplayComponent&) override;

    // A click outside a modal box, or a key of a disabled command, brings
    // the box to the front and is otherwise silent: the framework's sound
    // here is a BEL byte written to standard output.
    void playAlertSound() override {}

    // ProgressBar: a fraction from 0 to 1 fills the bar (1 fills it whole);
    // anything else, a job without a fraction, shows moving stripes. The bar
    // shows its owner's message, and its percentage only when asked to.
    void drawProgressBar(juce::Graphics&, juce::ProgressBar&, int width, int height,
                         double progress, const juce::String& textToShow) override;
    // Makes the bar show its percentage (for shares of a known amount), or not.
    static void setShowsPercentage(juce::ProgressBar& bar, bool shows);
    static bool showsPercentage(const juce::ProgressBar& bar);

    // Shape primitives, shaded like the framework's glass shapes. Each leaves
    // the context's colour or fill changed. A corner is rounded only where
    // neither of its two sides is flat.
    virtual void drawLozenge(juce::Graphics&, float x, float y, float width, float height,
                             const juce::Colour& colour, float outlineThickness, float cornerSize,
                             bool flatOnLeft, bool flatOnRight, bool flatOnTop,
                             bool flatOnBottom);
    virtual void drawSphere(juce::Graphics&, float x, float y, float diameter,
                            const juce::Colour& colour, float outlineThickness);
    // direction: 0 up, 1 right, 2 down, 3 left (quarter turns clockwise).
    virtual void drawPointer(juce::Graphics&, float x, float y, float diameter,
                             const juce::Colour& colour, float outlineThickness, int direction);
    // As drawPointer, outlined 0.6 wide in outlineColour; the thickness only
    // scales the shading.
    virtual void drawSliderPointer(juce::Graphics&, float x, float y, float diameter,
                                   const juce::Colour& colour, const juce::Colour& outlineColour,
                                   float outlineThickness, int direction);

private:
    void setColours();

    const Variant variant;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CORVASTICLookAndFeel)
};
