// Which controls of a page a user cannot bring wholly into view: a visible
// button, slider, combo box, text editor, editable label, two-thumb slider or
// multi-select list whose bounds, cut by every visible ancestor up to the
// page, lose part of themselves. What a viewport shows counts whole, since
// scrolling brings it in; the viewport itself must not be cut.
#pragma once

#include "ui/DoubleSlider.h"
#include "ui/MultiselectComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <typeinfo>

namespace reachability
{
inline bool isControl(juce::Component& c)
{
    if (auto* label = dynamic_cast<juce::Label*>(&c))
        return label->isEditable();
    return dynamic_cast<juce::Button*>(&c) != nullptr || dynamic_cast<juce::Slider*>(&c) != nullptr
           || dynamic_cast<juce::ComboBox*>(&c) != nullptr || dynamic_cast<juce::TextEditor*>(&c) != nullptr
           || dynamic_cast<DoubleSlider*>(&c) != nullptr || dynamic_cast<MultiselectComboBox*>(&c) != nullptr;
}

// `c`'s path of names from the page, for the report.
inline juce::String pathOf(juce::Component& page, juce::Component& c)
{
    juce::String path;
    for (juce::Component* p = &c; p != nullptr && p != &page; p = p->getParentComponent())
        path = "/" + (p->getName().isNotEmpty() ? p->getName() : juce::String("<") + typeid(*p).name() + ">") + path;
    return path;
}

// Walks `c` (at `area` in page coordinates, cut to `visible`) and notes the
// controls that lose part of themselves.
inline void walk(juce::Component& page, juce::Component& c, juce::Rectangle<int> area, juce::Rectangle<int> visible,
                 juce::StringArray& cut)
{
    if (isControl(c)) {
        // A control laid out at no size (a tab bar of no depth) is not shown by design.
        if (!area.isEmpty() && visible.getIntersection(area) != area)
            cut.add(pathOf(page, c) + " " + area.toString() + " shown " + visible.getIntersection(area).toString());
        return; // a control's own parts are its business
    }
    auto* viewport = dynamic_cast<juce::Viewport*>(&c);
    if (viewport != nullptr && visible.getIntersection(area) != area)
        cut.add(pathOf(page, c) + " (viewport) " + area.toString() + " shown "
                + visible.getIntersection(area).toString());
    const juce::Rectangle<int> shown = visible.getIntersection(area);
    auto* scrolling = dynamic_cast<juce::Viewport*>(c.getParentComponent());
    for (juce::Component* child : c.getChildren()) {
        if (!child->isVisible())
            continue;
        const juce::Rectangle<int> childArea = child->getBounds() + area.getPosition();
        // Scrolling shows every part of a viewport's content.
        const bool content = scrolling != nullptr && child == scrolling->getViewedComponent();
        walk(page, *child, childArea, content ? childArea : shown, cut);
    }
}

// The controls of `page` a user cannot bring wholly into view.
inline juce::StringArray cutControls(juce::Component& page)
{
    juce::StringArray cut;
    const juce::Rectangle<int> area = page.getLocalBounds();
    walk(page, page, area, area, cut);
    return cut;
}
} // namespace reachability
