// One row of a fixed-layout panel's table: the kind of control, its component
// name, text, fixed bounds and the settings of its kind. PanelBuilder walks a
// table of these rows and makes the children in row order.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

struct PanelControl
{
    enum class Kind
    {
        group,       // juce::GroupComponent, a frame with its title at the left
        label,       // juce::Label, not editable
        toggle,      // juce::ToggleButton
        combo,       // MenuComboBox, text not editable
        multiselect, // MultiselectComboBox, no items, empty selection allowed
        slider,      // juce::Slider, linear horizontal, text box right
        endSlider,   // SliderWithEndPoints, as slider, with optional end texts
        value,       // LabelValue, editable by a single click, range and unit as a slider's
        doubleSlider // DoubleSlider, its limits left to the panel
    };

    Kind kind = Kind::label;
    const char* name = "";
    const char* text = "";
    juce::Rectangle<int> bounds;

    // Labels; 0 takes the panel's font height.
    float fontHeight = 0.0f;
    juce::Justification justification = juce::Justification::centredRight;

    // Sliders and value fields (suffix: the unit); a text box width of 0 takes the panel's.
    double minimum = 0.0;
    double maximum = 0.0;
    double step = 0.0;
    const char* suffix = "";
    const char* textAtMinimum = nullptr;
    const char* textAtMaximum = nullptr;
    int textBoxWidth = 0;

    // Combo boxes: item texts with ids 1, 2, ...
    std::vector<const char*> items;
    bool separatorAfterItems = false;

    int focusOrder = 0; // 0: none set

    // ---- Rows by kind ----
    static PanelControl group(const char* name, const char* title, juce::Rectangle<int> bounds)
    {
        return make(Kind::group, name, title, bounds);
    }
    static PanelControl label(const char* name, const char* text, juce::Rectangle<int> bounds)
    {
        return make(Kind::label, name, text, bounds);
    }
    static PanelControl toggle(const char* name, const char* text, juce::Rectangle<int> bounds)
    {
        return make(Kind::toggle, name, text, bounds);
    }
    static PanelControl combo(const char* name, juce::Rectangle<int> bounds, std::vector<const char*> items = {})
    {
        auto row = make(Kind::combo, name, "", bounds);
        row.items = std::move(items);
        return row;
    }
    static PanelControl multiselect(const char* name, juce::Rectangle<int> bounds)
    {
        return make(Kind::multiselect, name, "", bounds);
    }
    static PanelControl slider(const char* name, juce::Rectangle<int> bounds, double minimum, double maximum,
                               double step, const char* suffix = "")
    {
        auto row = make(Kind::slider, name, "", bounds);
        row.minimum = minimum;
        row.maximum = maximum;
        row.step = step;
        row.suffix = suffix;
        return row;
    }
    static PanelControl endSlider(const char* name, juce::Rectangle<int> bounds, double minimum, double maximum,
                                  double step, const char* suffix = "")
    {
        auto row = slider(name, bounds, minimum, maximum, step, suffix);
        row.kind = Kind::endSlider;
        return row;
    }

    // A value field starts with its text, left-aligned.
    static PanelControl value(const char* name, const char* text, juce::Rectangle<int> bounds, double minimum,
                              double maximum, double step, const char* unit = "")
    {
        auto row = slider(name, bounds, minimum, maximum, step, unit);
        row.kind = Kind::value;
        row.text = text;
        return row.left();
    }
    static PanelControl doubleSlider(const char* name, juce::Rectangle<int> bounds)
    {
        return make(Kind::doubleSlider, name, "", bounds);
    }

    // ---- Settings on a row ----
    PanelControl font(float height) const
    {
        auto row = *this;
        row.fontHeight = height;
        return row;
    }
    PanelControl left() const { return justified(juce::Justification::centredLeft); }
    PanelControl centred() const { return justified(juce::Justification::centred); }
    PanelControl box(int width) const
    {
        auto row = *this;
        row.textBoxWidth = width;
        return row;
    }
    PanelControl ends(const char* atMinimum, const char* atMaximum) const
    {
        auto row = *this;
        row.textAtMinimum = atMinimum;
        row.textAtMaximum = atMaximum;
        return row;
    }
    PanelControl focus(int order) const
    {
        auto row = *this;
        row.focusOrder = order;
        return row;
    }
    PanelControl separated() const
    {
        auto row = *this;
        row.separatorAfterItems = true;
        return row;
    }

private:
    static PanelControl make(Kind kind, const char* name, const char* text, juce::Rectangle<int> bounds)
    {
        PanelControl row;
        row.kind = kind;
        row.name = name;
        row.text = text;
        row.bounds = bounds;
        return row;
    }
    PanelControl justified(juce::Justification j) const
    {
        auto row = *this;
        row.justification = j;
        return row;
    }
};
