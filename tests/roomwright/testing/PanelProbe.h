// Looks at a fixed-layout panel through its component tree: the kind of
// each child, counts by kind, a description of everything a user could see
// of a child, and a user moving every control once.
#pragma once

#include "support/PageDriver.h"
#include "support/ScriptedDialogs.h"
#include "ui/MenuComboBox.h"
#include "ui/MultiselectComboBox.h"
#include "ui/SliderWithEndPoints.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <string>
#include <vector>

namespace panelprobe
{
enum class Kind
{
    group,
    label,
    toggle,
    combo,
    multiselect,
    slider,
    endSlider,
    other
};

inline Kind kindOf(juce::Component* c)
{
    if (dynamic_cast<juce::GroupComponent*>(c) != nullptr)
        return Kind::group;
    if (dynamic_cast<juce::Label*>(c) != nullptr)
        return Kind::label;
    if (dynamic_cast<juce::ToggleButton*>(c) != nullptr)
        return Kind::toggle;
    if (dynamic_cast<MenuComboBox*>(c) != nullptr)
        return Kind::combo;
    if (dynamic_cast<MultiselectComboBox*>(c) != nullptr)
        return Kind::multiselect;
    if (dynamic_cast<SliderWithEndPoints*>(c) != nullptr)
        return Kind::endSlider;
    if (dynamic_cast<juce::Slider*>(c) != nullptr)
        return Kind::slider;
    return Kind::other;
}

struct Counts
{
    int groups = 0, labels = 0, toggles = 0, combos = 0, multiselects = 0, sliders = 0, endSliders = 0, others = 0;
    bool operator==(const Counts& o) const
    {
        return groups == o.groups && labels == o.labels && toggles == o.toggles && combos == o.combos &&
               multiselects == o.multiselects && sliders == o.sliders && endSliders == o.endSliders &&
               others == o.others;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Counts& c)
{
    return os << c.groups << " groups, " << c.labels << " labels, " << c.toggles << " toggles, " << c.combos
              << " combos, " << c.multiselects << " multiselects, " << c.sliders << " sliders, " << c.endSliders
              << " end-point sliders, " << c.others << " others";
}

inline Counts count(juce::Component& panel)
{
    Counts c;
    for (auto* child : panel.getChildren())
        switch (kindOf(child))
        {
        case Kind::group: ++c.groups; break;
        case Kind::label: ++c.labels; break;
        case Kind::toggle: ++c.toggles; break;
        case Kind::combo: ++c.combos; break;
        case Kind::multiselect: ++c.multiselects; break;
        case Kind::slider: ++c.sliders; break;
        case Kind::endSlider: ++c.endSliders; break;
        case Kind::other: ++c.others; break;
        }
    return c;
}

// The text a child shows: a label's or button's text, a group's title, a
// combo box's text, a slider's text box.
inline juce::String textOf(juce::Component* c)
{
    if (auto* g = dynamic_cast<juce::GroupComponent*>(c))
        return g->getText();
    if (auto* l = dynamic_cast<juce::Label*>(c))
        return l->getText();
    if (auto* b = dynamic_cast<juce::Button*>(c))
        return b->getButtonText();
    if (auto* cb = dynamic_cast<juce::ComboBox*>(c))
        return cb->getText();
    if (auto* m = dynamic_cast<MultiselectComboBox*>(c))
        return m->getText();
    if (auto* s = dynamic_cast<juce::Slider*>(c))
        return pagedriver::textOf(*s);
    return {};
}

// Everything a user could see or reach of a child, as one line.
inline std::string describe(juce::Component* c)
{
    juce::String d;
    d << (int)kindOf(c) << "|" << c->getName() << "|" << textOf(c) << "|" << c->getBounds().toString() << "|"
      << (c->isVisible() ? "visible" : "hidden") << "|" << (c->isEnabled() ? "enabled" : "disabled") << "|focus "
      << c->getExplicitFocusOrder();
    if (auto* l = dynamic_cast<juce::Label*>(c))
        d << "|font " << l->getFont().getHeight() << " " << l->getFont().getTypefaceStyle() << "|just "
          << l->getJustificationType().getFlags() << "|editable " << (int)l->isEditable();
    if (auto* b = dynamic_cast<juce::Button*>(c))
        d << "|on " << (int)b->getToggleState();
    if (auto* s = dynamic_cast<juce::Slider*>(c))
        d << "|" << s->getValue() << " in " << s->getMinimum() << ".." << s->getMaximum() << " by "
          << s->getInterval() << "|suffix '" << s->getTextValueSuffix() << "'|box " << s->getTextBoxWidth() << "x"
          << s->getTextBoxHeight();
    if (auto* cb = dynamic_cast<juce::ComboBox*>(c))
    {
        d << "|selected " << cb->getSelectedId() << "|items";
        for (int i = 0; i < cb->getNumItems(); ++i)
            d << " " << cb->getItemId(i) << ":" << cb->getItemText(i);
    }
    if (auto* m = dynamic_cast<MultiselectComboBox*>(c))
        d << "|items " << m->getNumItems();
    return d.toStdString();
}

inline std::vector<std::string> describeAll(juce::Component& panel)
{
    std::vector<std::string> lines;
    for (auto* child : panel.getChildren())
        lines.push_back(describe(child));
    return lines;
}

// The value of the slider's range nearest to 0.
inline double nearestToZero(const juce::Slider& s)
{
    return std::clamp(0.0, s.getMinimum(), s.getMaximum());
}

template <typename T>
std::vector<T*> childrenOf(juce::Component& panel)
{
    std::vector<T*> out;
    for (auto* child : panel.getChildren())
        if (auto* t = dynamic_cast<T*>(child))
            out.push_back(t);
    return out;
}

// A user moves every control once: each slider to its maximum and back to
// its minimum, each toggle clicked, each combo box's last item chosen from
// its popup, and each multi-select given an item that is then ticked.
inline void moveEveryControl(juce::Component& panel, ScriptedDialogs& dialogs)
{
    for (auto* s : childrenOf<juce::Slider>(panel))
    {
        s->setValue(s->getMaximum(), juce::sendNotificationSync);
        s->setValue(s->getMinimum(), juce::sendNotificationSync);
    }
    for (auto* b : childrenOf<juce::ToggleButton>(panel))
        pagedriver::click(*b);
    for (auto* cb : childrenOf<juce::ComboBox>(panel))
        if (cb->getNumItems() > 0)
            pagedriver::choose(dialogs, *cb, cb->getItemId(cb->getNumItems() - 1));
    for (auto* m : childrenOf<MultiselectComboBox>(panel))
    {
        m->addItem("Spk 1", 1);
        m->toggleItem(1);
    }
    pagedriver::settle();
}

// The colour of one pixel of a rendered panel.
inline juce::Colour pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}
} // namespace panelprobe
