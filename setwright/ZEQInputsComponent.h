// The "Inputs" tab: a table of the sixteen inputs, one row each, whose cells
// edit the input's name, source, HDMI output, preset, delay and gain and tick
// whether it is hidden. Every cell edit sends that one input through the
// delegate. Keeps its own copies of the inputs and presets it shows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "device/zeq_settings.h"
#include "ui/MenuComboBox.h"

class ZEQDelegate;

class ZEQInputsComponent : public juce::Component, public juce::TableListBoxModel
{
public:
    enum ColumnIds { numberColumn = 1, hideColumn, nameColumn, inputColumn, hdmiColumn, presetColumn,
                     delayColumn, gainColumn };

    static constexpr int numRows = ZEQ_NUM_INPUTS;
    static constexpr int rowHeight = 28;
    static constexpr int headerHeight = 21;

    explicit ZEQInputsComponent(ZEQDelegate* delegate);
    ~ZEQInputsComponent() override;

    // Takes the records the page shows; the table is updated only when
    // something it shows changed.
    void setData(const zeq_inputs& inputs, const zeq_presets& presets);
    const zeq_inputs& getInputsShown() const { return inputsShown; }
    const zeq_presets& getPresetsShown() const { return presetsShown; }
    // How often the table's content was updated, for tests and readers.
    int getContentUpdates() const { return contentUpdates; }

    // Sends the page's record of `row`, then updates the table.
    void sendRow(int row);
    // Writes the page's record of `row` with `edit`, then sends it.
    void editRow(int row, const std::function<void(zeq_input&)>& edit);

    juce::TableListBox& getTable() { return table; }

    int getNumRows() override { return numRows; }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected,
                                             juce::Component* existing) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The cells. Each keeps its row and the page; the table owns them. A
    // cell's show() sets it from an input without notifying and returns it.
    class Cell : public juce::Component
    {
    public:
        Cell(ZEQInputsComponent& page, int row) : page(page), row(row) {}
        void setRow(int r) { row = r; }
        bool isOfKind() const { return true; }

    protected:
        ZEQInputsComponent& page;
        int row;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Cell)
    };

    class HideComponent : public Cell, public juce::Button::Listener
    {
    public:
        HideComponent(ZEQInputsComponent& page, int row);
        juce::Component* show(const zeq_input& input);
        juce::ToggleButton& getToggle() { return toggle; }
        void buttonClicked(juce::Button*) override;
        void resized() override;

    private:
        juce::ToggleButton toggle;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HideComponent)
    };

    class LabelComponent : public Cell, public juce::Label::Listener
    {
    public:
        LabelComponent(ZEQInputsComponent& page, int row);
        juce::Component* show(const zeq_input& input);
        juce::Label& getLabel() { return label; }
        void labelTextChanged(juce::Label*) override;
        void resized() override;
        void lookAndFeelChanged() override;

    private:
        void takeColours();
        juce::Label label;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LabelComponent)
    };

    // A cell holding one list; the subclasses fill and read it.
    class ListComponent : public Cell, public juce::ComboBox::Listener
    {
    public:
        ListComponent(ZEQInputsComponent& page, int row);
        MenuComboBox& getList() { return list; }
        void comboBoxChanged(juce::ComboBox*) override;
        void resized() override;

    protected:
        // Stores the chosen item `id` in the input.
        virtual void write(zeq_input& in, int id) const = 0;
        MenuComboBox list;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ListComponent)
    };

    class PhysicalInputComponent : public ListComponent
    {
    public:
        PhysicalInputComponent(ZEQInputsComponent& page, int row);
        juce::Component* show(const zeq_input& input);

    private:
        void write(zeq_input& in, int id) const override;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PhysicalInputComponent)
    };

    class HDMIOutputComponent : public ListComponent
    {
    public:
        HDMIOutputComponent(ZEQInputsComponent& page, int row);
        juce::Component* show(const zeq_input& input);

    private:
        void write(zeq_input& in, int id) const override;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HDMIOutputComponent)
    };

    class PresetComponent : public ListComponent
    {
    public:
        PresetComponent(ZEQInputsComponent& page, int row);
        juce::Component* show(const zeq_input& input, const zeq_presets& presets);

    private:
        void write(zeq_input& in, int id) const override;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetComponent)
    };

    class SliderComponent : public Cell, public juce::Slider::Listener
    {
    public:
        enum Kind { delay, gain };
        SliderComponent(ZEQInputsComponent& page, int row, Kind kind);
        bool isOfKind(Kind k) const { return kind == k; }
        juce::Component* show(const zeq_input& input);
        juce::Slider& getSlider() { return slider; }
        void sliderValueChanged(juce::Slider*) override;
        void resized() override;

    private:
        const Kind kind;
        juce::Slider slider;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SliderComponent)
    };

private:
    void updateTable();
    // The cell of class T for `row`: `existing` when it is one (of that kind), else a new one.
    template <typename T, typename... Kind>
    T* cellFor(juce::Component* existing, int row, Kind... kind);

    ZEQDelegate* delegate;
    juce::TableListBox table;
    zeq_inputs inputsShown {};
    zeq_presets presetsShown {};
    int contentUpdates = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQInputsComponent)
};
