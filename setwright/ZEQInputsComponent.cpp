/*
 * Shows the device's inputs as a table, one row per input, and sends a row to the device when one
 * of its cells is edited. The page works on its own copies of the inputs and presets, which the
 * cells are filled from. An edit goes from the cell through editRow into the copy, then through
 * sendRow to the delegate, and ends in a table update that refreshes the cells. Data from outside
 * enters through setData, which replaces the copies. Filling a cell never notifies, so a refresh
 * cannot send anything back.
 */
#include "setwright/ZEQInputsComponent.h"

#include <cstring>

#include "setwright/HiddenItemList.h"
#include "setwright/ItemLabel.h"
#include "setwright/SetwrightSlider.h"
#include "setwright/ZEQDelegate.h"
#include "ui/ExternalText.h"

namespace {

const juce::Colour background { 0xff222222 };
const juce::Colour rowNumberColour { 0xffffffff };
constexpr int tableInset = 4;
constexpr int cellInset = 4;
constexpr int hideToggleWidth = 20;
constexpr int rowNumberX = 2;

struct Column
{
    int id;
    const char* heading;
    int width;
};
const Column columns[] = {
    { ZEQInputsComponent::numberColumn, "", 30 },         { ZEQInputsComponent::hideColumn, "Hide", 36 },
    { ZEQInputsComponent::nameColumn, "Name", 160 },      { ZEQInputsComponent::inputColumn, "Input", 230 },
    { ZEQInputsComponent::hdmiColumn, "HDMI Output", 88 }, { ZEQInputsComponent::presetColumn, "Preset", 170 },
    { ZEQInputsComponent::delayColumn, "Delay", 200 },    { ZEQInputsComponent::gainColumn, "Gain", 200 },
};

// The slider kinds: range, step and unit.
struct SliderKind
{
    double minimum, maximum, step;
    const char* suffix;
};
const SliderKind delayKind { 0, 250, 1, " ms" };
const SliderKind gainKind { -10, 20, 0.5, " dB" };

// The first HDMI connector; its list id in the HDMI Output column is 2.
constexpr int firstHdmiConnector = 12;
constexpr int hdmiOutputs = 4;

// Cell controls are worked with the mouse only.
void noFocus(juce::Component& c)
{
    c.setWantsKeyboardFocus(false);
    c.setMouseClickGrabsKeyboardFocus(false);
}

// Compares just the count, hide flags and names; a difference in another preset field does not
// count as a change. strncmp stops at the terminator, so leftover bytes behind a short name are
// ignored too.
bool sameShownPresets(const zeq_presets& a, const zeq_presets& b)
{
    if (a.num_presets != b.num_presets)
        return false;
    for (int p = 0; p < ZEQ_NUM_PRESETS; ++p)
        if (a.preset[p].hide != b.preset[p].hide
            || std::strncmp(a.preset[p].name, b.preset[p].name, ZEQ_PRESET_NAME_MAX) != 0)
            return false;
    return true;
}

juce::String nameText(const char* name, size_t size)
{
    return externalText(name, size);
}

} // namespace

ZEQInputsComponent::ZEQInputsComponent(ZEQDelegate* d) : delegate(d)
{
    // Both copies are filled before the table gets its model, because refreshComponentForCell
    // reads them as soon as the table asks for cells.
    delegate->getInputs(inputsShown);
    delegate->getPresets(presetsShown);

    table.setModel(this);
    table.setRowHeight(rowHeight);
    table.setHeaderHeight(headerHeight);
    table.setAutoSizeMenuOptionShown(false);
    auto& header = table.getHeader();
    // Minimum and maximum equal the starting width, so the user cannot resize a column. Together
    // the columns take 1114 pixels.
    for (const auto& c : columns)
        header.addColumn(c.heading, c.id, c.width, c.width, c.width, juce::TableHeaderComponent::visible);
    addAndMakeVisible(table);
}

ZEQInputsComponent::~ZEQInputsComponent()
{
    // The cells refer to this page: let the table drop them first.
    table.setModel(nullptr);
}

// Returns early when nothing shown would change. The page's own edits are already in inputsShown,
// so getting the same bytes back after a send leaves the table alone.
void ZEQInputsComponent::setData(const zeq_inputs& inputs, const zeq_presets& presets)
{
    if (std::memcmp(&inputs, &inputsShown, sizeof inputs) == 0 && sameShownPresets(presets, presetsShown))
        return;
    inputsShown = inputs;
    presetsShown = presets;
    updateTable();
}

// Sends the whole input record, not just the changed field. The table update afterwards lets the
// other cells of the row follow, such as those disabled when an input is hidden.
void ZEQInputsComponent::sendRow(int row)
{
    if (row < 0 || row >= numRows)
        return;
    delegate->sendInput(inputsShown.input[row], (unsigned)row);
    updateTable();
}

// The edit has to change the copy first, since sendRow sends what the copy holds. It runs before
// this returns and is not stored, so a caller may capture locals by reference.
void ZEQInputsComponent::editRow(int row, const std::function<void(zeq_input&)>& edit)
{
    if (row < 0 || row >= numRows)
        return;
    edit(inputsShown.input[row]);
    sendRow(row);
}

void ZEQInputsComponent::updateTable()
{
    ++contentUpdates;
    // Makes the table call refreshComponentForCell again for its visible cells, which is how new
    // values reach the controls; the repaint covers the painted row numbers.
    table.updateContent();
    table.repaint();
}

// The selection flag is ignored, so a selected row looks like the others.
void ZEQInputsComponent::paintRowBackground(juce::Graphics& g, int, int, int, bool)
{
    g.fillAll(background);
}

// Only the number column is painted, counting from 1 for row 0; the other columns are covered by
// components.
void ZEQInputsComponent::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (columnId != numberColumn)
        return;
    g.setColour(rowNumberColour);
    g.drawText(juce::String(row + 1), rowNumberX, 0, width - 2 * rowNumberX, height,
               juce::Justification::centredLeft, true);
}

// The table owns the component returned here but leaves the old one to this method: it must be
// either returned again or deleted. The row test also protects the array access below it.
juce::Component* ZEQInputsComponent::refreshComponentForCell(int row, int columnId, bool, juce::Component* existing)
{
    if (row < 0 || row >= numRows) {
        delete existing;
        return nullptr;
    }
    const zeq_input& input = inputsShown.input[row];
    switch (columnId) {
        case hideColumn:
            return cellFor<HideComponent>(existing, row)->show(input);
        case nameColumn:
            return cellFor<LabelComponent>(existing, row)->show(input);
        case inputColumn:
            return cellFor<PhysicalInputComponent>(existing, row)->show(input);
        case hdmiColumn:
            return cellFor<HDMIOutputComponent>(existing, row)->show(input);
        case presetColumn:
            return cellFor<PresetComponent>(existing, row)->show(input, presetsShown);
        case delayColumn:
            return cellFor<SliderComponent>(existing, row, SliderComponent::delay)->show(input);
        case gainColumn:
            return cellFor<SliderComponent>(existing, row, SliderComponent::gain)->show(input);
        default:
            delete existing;
            return nullptr;
    }
}

// Reuses the existing cell when it fits and otherwise replaces it. Delay and gain cells share one
// class, so the cast alone cannot tell them apart and isOfKind has to be asked as well. A null
// existing fails the cast and leads to a new cell.
template <typename T, typename... Kind>
T* ZEQInputsComponent::cellFor(juce::Component* existing, int row, Kind... kind)
{
    // The table hands back only a cell of the same column; anything else goes.
    auto* cell = dynamic_cast<T*>(existing);
    if (cell == nullptr || !cell->isOfKind(kind...)) {
        delete existing;
        cell = new T(*this, row, kind...);
    }
    // A reused cell may have served another row before scrolling; without this its edits would go
    // to the old row.
    cell->setRow(row);
    return cell;
}

void ZEQInputsComponent::paint(juce::Graphics& g)
{
    g.fillAll(background);
}

void ZEQInputsComponent::resized()
{
    table.setBounds(getLocalBounds().withTrimmedTop(tableInset).withTrimmedLeft(tableInset).withTrimmedRight(tableInset));
}

// ---- Hide ----

ZEQInputsComponent::HideComponent::HideComponent(ZEQInputsComponent& p, int r) : Cell(p, r)
{
    noFocus(toggle);
    toggle.addListener(this);
    addAndMakeVisible(toggle);
}

// The toggle stays enabled for a hidden input, unlike the row's other controls, so the input can
// be brought back.
juce::Component* ZEQInputsComponent::HideComponent::show(const zeq_input& input)
{
    toggle.setToggleState(input.hide != 0, juce::dontSendNotification);
    return this;
}

void ZEQInputsComponent::HideComponent::buttonClicked(juce::Button*)
{
    const int hide = toggle.getToggleState() ? 1 : 0;
    page.editRow(row, [hide](zeq_input& in) { in.hide = hide; });
}

void ZEQInputsComponent::HideComponent::resized()
{
    // Centred across the cell: at a width of 36 the toggle starts at 8.
    toggle.setBounds((getWidth() - hideToggleWidth) / 2, cellInset, hideToggleWidth, getHeight() - 2 * cellInset);
}

// ---- Name ----

ZEQInputsComponent::LabelComponent::LabelComponent(ZEQInputsComponent& p, int r) : Cell(p, r)
{
    noFocus(label);
    // A single click opens the editor, and losing focus keeps the typed text instead of discarding
    // it.
    label.setEditable(true, false, false);
    label.addListener(this);
    addAndMakeVisible(label);
    takeColours();
}

// The label holds copies of the colours, so they have to be fetched again when the look-and-feel
// changes.
void ZEQInputsComponent::LabelComponent::lookAndFeelChanged()
{
    takeColours();
}

void ZEQInputsComponent::LabelComponent::takeColours()
{
    // From the look-and-feel: a label holds text-editor colours of its own (black).
    const auto& laf = getLookAndFeel();
    label.setColour(juce::Label::textColourId, laf.findColour(juce::TextEditor::textColourId));
    label.setColour(juce::Label::textWhenEditingColourId, laf.findColour(juce::TextEditor::highlightedTextColourId));
}

juce::Component* ZEQInputsComponent::LabelComponent::show(const zeq_input& input)
{
    label.setText(nameText(input.name, sizeof input.name), juce::dontSendNotification);
    label.setEnabled(input.hide == 0);
    return this;
}

void ZEQInputsComponent::LabelComponent::labelTextChanged(juce::Label*)
{
    // Whole UTF-8 bytes up to the name's length; the sanitiser blanks any
    // byte outside the device's set, a cut character's bytes included.
    char typed[ZEQ_INPUT_NAME_MAX + 1] = {};
    // The array has one byte more than is copied and starts zeroed, so the text is terminated even
    // at full length.
    std::strncpy(typed, label.getText().toRawUTF8(), ZEQ_INPUT_NAME_MAX);
    zeq_sanitize_name(typed);
    // Shows the name as it will be sent; without a notification this method is not entered again.
    label.setText(juce::String::fromUTF8(typed), juce::dontSendNotification);
    // The field is cleared first because the copy brings no terminator: "TV" written over "Player"
    // would otherwise read "TVayer". The zeroed tail also keeps setData's byte comparison free of
    // old text.
    page.editRow(row, [&typed](zeq_input& in) {
        std::memset(in.name, 0, sizeof in.name);
        std::memcpy(in.name, typed, strnlen(typed, ZEQ_INPUT_NAME_MAX));
    });
}

void ZEQInputsComponent::LabelComponent::resized()
{
    label.setBounds(getLocalBounds().reduced(cellInset));
}

// ---- The lists ----

ZEQInputsComponent::ListComponent::ListComponent(ZEQInputsComponent& p, int r) : Cell(p, r)
{
    noFocus(list);
    list.addListener(this);
    addAndMakeVisible(list);
}

// Id 0 means no selection and changes nothing. Otherwise the concrete list's write() turns the id
// into its own field.
void ZEQInputsComponent::ListComponent::comboBoxChanged(juce::ComboBox*)
{
    const int id = list.getSelectedId();
    if (id > 0)
        page.editRow(row, [this, id](zeq_input& in) { write(in, id); });
}

void ZEQInputsComponent::ListComponent::resized()
{
    list.setBounds(getLocalBounds().reduced(cellInset));
}

ZEQInputsComponent::PhysicalInputComponent::PhysicalInputComponent(ZEQInputsComponent& p, int r)
    : ListComponent(p, r)
{
    // Ids are the source number plus one, as 0 is reserved for no selection; write() takes the one
    // off again.
    for (int s = 0; s < ZEQ_NUM_PHYSICAL_INPUTS; ++s)
        list.addItem(zeq_physical_input_name(s), s + 1);
}

juce::Component* ZEQInputsComponent::PhysicalInputComponent::show(const zeq_input& input)
{
    list.setSelectedId(input.physical + 1, juce::dontSendNotification);
    list.setEnabled(input.hide == 0);
    return this;
}

void ZEQInputsComponent::PhysicalInputComponent::write(zeq_input& in, int id) const
{
    in.physical = id - 1;
}

ZEQInputsComponent::HDMIOutputComponent::HDMIOutputComponent(ZEQInputsComponent& p, int r) : ListComponent(p, r)
{
    // OFF is id 1 and stored as 0. Connectors 12 to 15 get ids 2 to 5 and are stored as 1 to 4.
    list.addItem("OFF", 1);
    for (int h = 0; h < hdmiOutputs; ++h)
        list.addItem(zeq_input_default_name(firstHdmiConnector + h), h + 2);
}

// Both ways of choosing the id meet in the same list: an HDMI source on connector 13 gives 13 - 12
// + 2 = 3, and so does a stored hdmi_show of 2 for another source.
juce::Component* ZEQInputsComponent::HDMIOutputComponent::show(const zeq_input& input)
{
    int isHdmi = 0;
    const int connector = zeq_physical_input_split(input.physical, &isHdmi, nullptr);
    // An HDMI source sends to its own port: shown, not chosen.
    list.setSelectedId(isHdmi ? connector - firstHdmiConnector + 2 : input.hdmi_show + 1, juce::dontSendNotification);
    // Locking the list leaves the stored hdmi_show as it was, so that choice shows again once a
    // source other than HDMI is picked.
    list.setEnabled(!isHdmi && input.hide == 0);
    return this;
}

void ZEQInputsComponent::HDMIOutputComponent::write(zeq_input& in, int id) const
{
    in.hdmi_show = id - 1;
}

// Adds no items, because the entries depend on the presets and are filled in by show().
ZEQInputsComponent::PresetComponent::PresetComponent(ZEQInputsComponent& p, int r) : ListComponent(p, r) {}

juce::Component* ZEQInputsComponent::PresetComponent::show(const zeq_input& input, const zeq_presets& presets)
{
    // The count is capped at the array size, so the two callbacks are not asked about a preset
    // beyond it.
    hiddenitemlist::fill(
        list, juce::jmin((int)presets.num_presets, (int)ZEQ_NUM_PRESETS),
        [&](int p) { return presets.preset[p].hide != 0; },
        [&](int p) { return itemlabel::ofPreset(presets.preset[p], p); }, input.preset);
    list.setEnabled(input.hide == 0);
    return this;
}

// Relies on preset p having list id p + 1: id 4 stores preset 3.
void ZEQInputsComponent::PresetComponent::write(zeq_input& in, int id) const
{
    in.preset = id - 1;
}

// ---- Delay and gain ----

ZEQInputsComponent::SliderComponent::SliderComponent(ZEQInputsComponent& p, int r, Kind k) : Cell(p, r), kind(k)
{
    // The kind is set once, at construction, and picks the range here as well as the field that
    // show() and sliderValueChanged() use.
    const auto& k2 = kind == delay ? delayKind : gainKind;
    setwrightslider::setUp(slider, k2.minimum, k2.maximum, k2.step, k2.suffix, true);
    noFocus(slider);
    slider.addListener(this);
    addAndMakeVisible(slider);
}

juce::Component* ZEQInputsComponent::SliderComponent::show(const zeq_input& input)
{
    // The slider limits the value to its range and step, so a stored delay of 300 shows as 250.
    // The record keeps 300 until the user moves the slider.
    slider.setValue(kind == delay ? input.delay_ms : input.gain_dB, juce::dontSendNotification);
    slider.setEnabled(input.hide == 0);
    return this;
}

void ZEQInputsComponent::SliderComponent::sliderValueChanged(juce::Slider*)
{
    // The refresh that follows the edit sets the slider to this same value silently, so it does
    // not cause another send.
    const float value = (float)slider.getValue();
    if (kind == delay)
        page.editRow(row, [value](zeq_input& in) { in.delay_ms = value; });
    else
        page.editRow(row, [value](zeq_input& in) { in.gain_dB = value; });
}

void ZEQInputsComponent::SliderComponent::resized()
{
    slider.setBounds(getLocalBounds().reduced(cellInset));
}
