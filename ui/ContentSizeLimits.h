// A window's least size, held by its content whatever frame a window manager
// puts round it. The toolkit counts a window's size limits with the native
// frame, which it learns only once a window manager has framed the window:
// limits given as the content's size would let the content shrink by the
// frame's size (by the title bar's height, in effect) and cut off its
// bottom row. This adds the frame to the least size, now and whenever the
// frame the window is known to have changes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ContentSizeLimits final : private juce::ComponentListener
{
public:
    explicit ContentSizeLimits(juce::ResizableWindow& window);
    ~ContentSizeLimits() override;

    // The least width and height of the window's own bounds (its content
    // with the menu bar) and the greatest size of the whole window.
    void set(int minWidth, int minHeight, int maxWidth, int maxHeight);

private:
    void componentMovedOrResized(juce::Component&, bool, bool) override { apply(); }
    void componentVisibilityChanged(juce::Component&) override { apply(); }
    void componentParentHierarchyChanged(juce::Component&) override { apply(); }

    // Sets the window's limits when they or the frame changed.
    void apply();

    juce::ResizableWindow& window;
    juce::Rectangle<int> limits; // least width and height, greatest width and height
    bool given = false;
    bool applying = false;
    juce::Rectangle<int> applied; // as set on the window: frame included

    JUCE_DECLARE_NON_COPYABLE(ContentSizeLimits)
};
