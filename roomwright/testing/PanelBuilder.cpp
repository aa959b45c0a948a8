/*
 * Turns a table of PanelControl rows into live JUCE controls. build() walks the rows: for each one
 * make() picks the widget by the row's kind, applies the row's settings over the panel's Style and
 * registers the panel as listener, then build() places the result in the panel. Nothing is
 * remembered between calls, so what a panel needs afterwards is in the returned list, where a
 * control's index is its row number.
 */
#include "roomwright/testing/PanelBuilder.h"

#include "ui/DoubleSlider.h"
#include "ui/LabelValue.h"
#include "ui/MenuComboBox.h"
#include "ui/SliderWithEndPoints.h"

#include <optional>

namespace
{
const juce::String kNoChoices("(no choices)");

// A null pointer becomes no value at all, which keeps a slider without an end text distinct from
// one whose end text is empty.
std::optional<juce::String> endText(const char* text)
{
    return text != nullptr ? std::optional<juce::String>(text) : std::nullopt;
}
} // namespace

// The returned list is the sole owner, since the panel itself holds plain pointers to its
// children; the caller must keep the list while the panel is in use. Row order is a contract:
// NoiseComponent casts its Child enumerators to indices into this list, so a row added or moved
// there needs the same change in the enum.
PanelBuilder::Children PanelBuilder::build(juce::Component& panel, const std::vector<PanelControl>& table,
                                           const Style& style, const Listeners& listeners)
{
    Children children;
    children.reserve(table.size());
    for (const auto& row : table)
    {
        auto child = make(row, style, listeners);
        panel.addAndMakeVisible(*child);
        child->setBounds(row.bounds);
        if (row.focusOrder != 0)
            child->setExplicitFocusOrder(row.focusOrder);
        children.push_back(std::move(child));
    }
    return children;
}

// Listeners are registered after a control is set up, so no step here can call back into a panel
// whose list is still being filled. Names and texts go through juce::String's plain char
// constructor, which expects ASCII; suffixes are read as UTF-8.
std::unique_ptr<juce::Component> PanelBuilder::make(const PanelControl& row, const Style& style,
                                                    const Listeners& listeners)
{
    using Kind = PanelControl::Kind;
    switch (row.kind)
    {
    case Kind::group:
        return std::make_unique<juce::GroupComponent>(row.name, row.text);

    case Kind::label: {
        auto label = std::make_unique<juce::Label>(row.name, row.text);
        label->setFont(labelFont(row, style));
        label->setJustificationType(row.justification);
        label->setEditable(false, false, false);
        if (style.darkEditorText)
        {
            label->setColour(juce::TextEditor::textColourId, juce::Colours::black);
            label->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
        }
        return label;
    }

    case Kind::toggle: {
        auto toggle = std::make_unique<juce::ToggleButton>(row.text);
        // The constructor takes its argument as both button text and component name, so the name
        // has to be replaced afterwards.
        toggle->setName(row.name);
        if (listeners.button != nullptr)
            toggle->addListener(listeners.button);
        return toggle;
    }

    case Kind::combo: {
        auto combo = std::make_unique<MenuComboBox>(row.name);
        combo->setEditableText(false);
        combo->setJustificationType(juce::Justification::centredLeft);
        combo->setTextWhenNothingSelected({});
        combo->setTextWhenNoChoicesAvailable(kNoChoices);
        // JUCE keeps id 0 for "nothing selected", so ids start at 1. No item is selected here and
        // the box starts blank.
        int id = 1;
        for (const char* item : row.items)
            combo->addItem(item, id++);
        if (row.separatorAfterItems)
            combo->addSeparator();
        if (listeners.combo != nullptr)
            combo->addListener(listeners.combo);
        return combo;
    }

    case Kind::multiselect: {
        auto box = std::make_unique<MultiselectComboBox>(row.name);
        box->allowEmptySelection = true;
        box->addListener(listeners.multiselect);
        return box;
    }

    case Kind::slider: {
        auto slider = std::make_unique<juce::Slider>(row.name);
        setUpSlider(*slider, row, style);
        if (listeners.slider != nullptr)
            slider->addListener(listeners.slider);
        return slider;
    }

    case Kind::endSlider: {
        auto slider = std::make_unique<SliderWithEndPoints>(row.name);
        setUpSlider(*slider, row, style);
        slider->setTextAtMinimum(endText(row.textAtMinimum));
        slider->setTextAtMaximum(endText(row.textAtMaximum));
        if (listeners.slider != nullptr)
            slider->addListener(listeners.slider);
        return slider;
    }

    case Kind::value: {
        auto value = std::make_unique<LabelValue>(row.name, row.text, juce::String::fromUTF8(row.suffix));
        value->setFont(labelFont(row, style));
        value->setJustificationType(row.justification);
        value->setRange(row.minimum, row.maximum, row.step, 1.0);
        if (row.textAtMinimum != nullptr)
            value->setTextAtMinimum(row.textAtMinimum);
        // A single click opens the editor, and losing the focus keeps what was typed.
        value->setEditable(true, false, false);
        if (listeners.label != nullptr)
            value->addListener(listeners.label);
        return value;
    }

    case Kind::doubleSlider: {
        auto slider = std::make_unique<DoubleSlider>();
        slider->setName(row.name);
        slider->addListener(listeners.slider);
        return slider;
    }
    }
    // Reached only by a kind outside the enum. The plain component keeps later rows at their
    // indices.
    jassertfalse;
    return std::make_unique<juce::Component>(row.name);
}

juce::Font PanelBuilder::labelFont(const PanelControl& row, const Style& style)
{
    // In a panel of height 13, a row set to 15 gets 15 and a row left at 0 gets 13.
    const float height = row.fontHeight > 0.0f ? row.fontHeight : style.fontHeight;
    return juce::Font(height, juce::Font::plain).withTypefaceStyle("Regular");
}

void PanelBuilder::setUpSlider(juce::Slider& slider, const PanelControl& row, const Style& style)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    const int boxWidth = row.textBoxWidth > 0 ? row.textBoxWidth : style.textBoxWidth;
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, boxWidth, style.textBoxHeight);
    // No value is set: the slider's 0 is pulled into the range, so each one
    // starts at the value of its range nearest to 0.
    slider.setRange(row.minimum, row.maximum, row.step);
    slider.setTextValueSuffix(juce::String::fromUTF8(row.suffix));
}
