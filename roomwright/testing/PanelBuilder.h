// Makes the children of a fixed-layout panel from its table: one child per
// row, in row order, each added as a visible child at its fixed bounds, with
// the panel as its listener. The panels that use it are never laid out again
// (their resized() does nothing) and start every control at its default.
#pragma once

#include "roomwright/testing/PanelControl.h"
#include "ui/MultiselectComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class PanelBuilder
{
public:
    // What every fixed-layout panel paints behind its children.
    static constexpr juce::uint32 backgroundArgb = 0xff333333;

    // Settings a panel gives all its rows; a row may override the first two.
    // Panels fill it in field order.
    struct Style
    {
        float fontHeight = 15.0f; // labels, typeface style "Regular"
        int textBoxWidth = 60;    // sliders' text boxes, on the right
        int textBoxHeight = 20;
        bool darkEditorText = false; // labels' editors: black text on a clear background
    };

    // The panel's listener interfaces, in field order; a null one is not registered.
    struct Listeners
    {
        juce::Slider::Listener* slider = nullptr;
        juce::Button::Listener* button = nullptr;
        juce::ComboBox::Listener* combo = nullptr;
        MultiselectComboBox::Listener* multiselect = nullptr;
        juce::Label::Listener* label = nullptr; // value fields only
    };

    using Children = std::vector<std::unique_ptr<juce::Component>>;

    // One child per row, owned by the returned list in row order.
    static Children build(juce::Component& panel, const std::vector<PanelControl>& table, const Style& style,
                          const Listeners& listeners);

private:
    static std::unique_ptr<juce::Component> make(const PanelControl& row, const Style& style,
                                                 const Listeners& listeners);
    static void setUpSlider(juce::Slider& slider, const PanelControl& row, const Style& style);
    static juce::Font labelFont(const PanelControl& row, const Style& style);
};
