/*
 * Keeps the controls and a normalised configuration in step. An edit to a combo box, copy list or
 * button ends in controlsChanged, which reads the controls through getSpeakerConfig, where the
 * result is checked for the model, and writes it back through showSpeakerConfig without the combo
 * boxes or the button notifying again. It then works out which connectors are in use and enables
 * or greys the copy items to match. The constructor takes the same path once the lists are filled,
 * so the dialog opens already normalised.
 */
#include "ui/ZEQLoudspeakerSetupDialogFull.h"

#include "device/zeq_formats.h"

namespace {

// Layout: fixed bounds (x, y, width, height) in a dialog of this size.
constexpr int dialogWidth = 620;
constexpr int dialogHeight = 232;
const juce::Rectangle<int> setupLabelBounds { 24, 16, 144, 24 };
const juce::Rectangle<int> subLabelBounds { 24, 44, 144, 24 };
const juce::Rectangle<int> setupBoxBounds { 172, 16, 150, 24 };
const juce::Rectangle<int> subBoxBounds { 172, 44, 150, 24 };
const juce::Rectangle<int> multiRoomBounds { 172, 72, 150, 24 };

// One copy row per channel: its map, its own output (left out of its list, -1: none) and bounds.
struct CopyRow
{
    const char* channel;
    int32_t zeq_speaker_config::*map;
    int ownOutput;
    juce::Rectangle<int> label;
    juce::Rectangle<int> list;
};
// A row's place here is also its index in copyLabels and copyLists, and subRow relies on SUB
// coming last.
const CopyRow copyRows[ZEQLoudspeakerSetupDialogFull::numChannels] = {
    { "FL", &zeq_speaker_config::fl_map, -1, { 0, 116, 88, 24 }, { 92, 116, 220, 24 } },
    { "FR", &zeq_speaker_config::fr_map, -1, { 316, 116, 80, 24 }, { 400, 116, 220, 24 } },
    { "FC", &zeq_speaker_config::fc_map, ZEQ_OUT_FC, { 0, 144, 88, 24 }, { 92, 144, 220, 24 } },
    { "RL", &zeq_speaker_config::rl_map, ZEQ_OUT_RL, { 0, 172, 88, 24 }, { 92, 172, 220, 24 } },
    { "RR", &zeq_speaker_config::rr_map, ZEQ_OUT_RR, { 316, 172, 80, 24 }, { 400, 172, 220, 24 } },
    { "SUB", &zeq_speaker_config::sub_map, ZEQ_OUT_SUB, { 0, 200, 88, 24 }, { 92, 200, 220, 24 } },
};
constexpr int subRow = 5;

// Copy-list items: id = output + 2, so mask bit = id - 2.
constexpr int firstItemId = 2;
constexpr int lastItemId = firstItemId + ZEQ_NUM_OUTPUTS - 1; // 17, the SUB output
constexpr int firstRestrictedId = 4;                          // FL and FR (2, 3) keep their state
constexpr int subItemId = lastItemId;
constexpr int subOn = 2, subOff = 1; // subwoofer combo box ids
constexpr int copyLimit = 4;         // connectors a map may hold beyond its own, without multi-room
constexpr int copyLimitMultiRoom = 16;
// Never a real subwoofer flag: the first showSpeakerConfig always fills the controls.
constexpr int32_t nothingShown = 65536;

// Shifts an unsigned copy, so a negative mask brings in no sign bits; bit must be 0 to 31. For
// mask 5, bits 0 and 2 give true and bit 1 gives false.
bool hasBit(int32_t mask, int bit)
{
    return (static_cast<uint32_t>(mask) >> bit & 1u) != 0;
}

bool sameConfig(const zeq_speaker_config& a, const zeq_speaker_config& b)
{
    return a.speaker_fmt == b.speaker_fmt && a.sub == b.sub && a.multi_room == b.multi_room
           && a.fl_map == b.fl_map && a.fr_map == b.fr_map && a.fc_map == b.fc_map && a.rl_map == b.rl_map
           && a.rr_map == b.rr_map && a.sub_map == b.sub_map;
}

} // namespace

ZEQLoudspeakerSetupDialogFull::ZEQLoudspeakerSetupDialogFull(int modelCode, const zeq_speaker_config* initial,
                                                             MultiselectComboBox::Variant variant)
    : model(modelCode)
{
    const auto place = [this](juce::Component& c, const juce::String& name, juce::Rectangle<int> bounds) {
        c.setName(name);
        c.setBounds(bounds);
        addAndMakeVisible(c);
    };

    place(setupLabel, "setup label", setupLabelBounds);
    setupLabel.setText("Loudspeaker Setup", juce::dontSendNotification);
    styleLabel(setupLabel);
    place(subLabel, "sub label", subLabelBounds);
    subLabel.setText("Subwoofer", juce::dontSendNotification);
    styleLabel(subLabel);

    place(setupBox, "setup combo box", setupBoxBounds);
    styleComboBox(setupBox);
    setupBox.addListener(this);
    place(subBox, "sub combo box", subBoxBounds);
    styleComboBox(subBox);
    subBox.addItem("OFF", subOff);
    subBox.addItem("ON", subOn);
    subBox.addListener(this);
    place(multiRoom, "multi room", multiRoomBounds);
    multiRoom.setButtonText("Multi-Room");
    multiRoom.addListener(this);

    for (int row = 0; row < numChannels; ++row)
    {
        const auto& r = copyRows[row];
        copyLabels[row] = std::make_unique<juce::Label>();
        place(*copyLabels[row], juce::String(r.channel) + " copy label", r.label);
        copyLabels[row]->setText("Copy " + juce::String(r.channel) + " to", juce::dontSendNotification);
        styleLabel(*copyLabels[row]);

        copyLists[row] = std::make_unique<MultiselectComboBox>(juce::String(), variant);
        place(*copyLists[row], juce::String(r.channel) + " copy combo box", r.list);
        copyLists[row]->addListener(this);
    }

    // Ids are the format plus one because a combo box keeps id 0 for no selection: format 0
    // becomes id 1.
    for (int fmt = 0; fmt < ZEQ_NUM_SPEAKER_FMTS; ++fmt)
        if (zeq_speaker_fmt_valid(fmt, model))
            setupBox.addItem(zeq_speaker_fmt_name(fmt), fmt + 1);

    // Connector names are asked for with an all-zero configuration, so they do not follow the one
    // being edited. An output whose call returns zero or less gets no item in any list, which can
    // leave gaps in the ids.
    const zeq_speaker_config empty {};
    for (int output = 0; output < ZEQ_NUM_OUTPUTS; ++output)
    {
        char name[ZEQ_OUTPUT_NAME_SIZE];
        if (zeq_output_name(name, &empty, model, static_cast<unsigned>(output), 0) <= 0)
            continue;
        for (int row = 0; row < numChannels; ++row)
            if (output != copyRows[row].ownOutput)
                copyLists[row]->addItem(name, output + firstItemId);
    }

    shown.sub = nothingShown;
    zeq_speaker_config start {};
    if (initial != nullptr)
        start = *initial;
    // The items must exist by now, since selections and ticks go by id. The first call puts the
    // caller's values, or zeros for a null pointer, into the controls; the second reads them back
    // normalised and sets which items are enabled.
    showSpeakerConfig(start);
    controlsChanged();
    setSize(dialogWidth, dialogHeight);
}

ZEQLoudspeakerSetupDialogFull::~ZEQLoudspeakerSetupDialogFull() = default;

// Skips the work when nothing differs from the last configuration shown; a caller that needs the
// controls refilled regardless puts nothingShown in shown.sub first.
void ZEQLoudspeakerSetupDialogFull::showSpeakerConfig(const zeq_speaker_config& c)
{
    if (sameConfig(c, shown))
        return;
    shown = c;
    setupBox.setSelectedId(c.speaker_fmt + 1, juce::dontSendNotification);
    subBox.setSelectedId(c.sub != 0 ? subOn : subOff, juce::dontSendNotification);
    for (int row = 0; row < numChannels; ++row)
        for (int bit = 0; bit < ZEQ_NUM_OUTPUTS; ++bit)
            copyLists[row]->setItemTicked(bit + firstItemId, hasBit(c.*copyRows[row].map, bit));
    multiRoom.setToggleState(c.multi_room != 0, juce::dontSendNotification);
}

void ZEQLoudspeakerSetupDialogFull::getSpeakerConfig(zeq_speaker_config* out) const
{
    zeq_speaker_config c {};
    // No selection reads as id 0 and so as format -1, which goes to the check below as it is.
    c.speaker_fmt = setupBox.getSelectedId() - 1;
    c.sub = subBox.getSelectedId() == subOn ? 1 : 0;
    c.multi_room = multiRoom.getToggleState() ? 1 : 0;
    for (int row = 0; row < numChannels; ++row)
    {
        // Ticked ids 2 and 4 set bits 0 and 2, giving a map of 5.
        uint32_t map = 0;
        for (int id = firstItemId; id <= lastItemId; ++id)
            if (copyLists[row]->isItemTicked(id))
                map |= 1u << (id - firstItemId);
        c.*copyRows[row].map = static_cast<int32_t>(map);
    }
    zeq_check_speaker_config(&c, &c, model);
    *out = c;
}

void ZEQLoudspeakerSetupDialogFull::controlsChanged()
{
    zeq_speaker_config c {};
    getSpeakerConfig(&c);
    // The user's edit may have left the controls apart from the last shown
    // configuration while the normalised one still equals it; show it anyway,
    // or a tick that normalisation took away would stay on screen.
    shown.sub = nothingShown;
    showSpeakerConfig(c);

    unsigned mainMask = 0;
    unsigned subMask = 0;
    zeq_speaker_config_masks(&c, model, &mainMask, &subMask);
    // Whatever connectors the subwoofer mask names, they count here as the single SUB output bit.
    const unsigned used = zeq_output_mask_for_model(mainMask | (subMask != 0 ? 1u << ZEQ_OUT_SUB : 0u), model);
    const int limit = c.multi_room != 0 ? copyLimitMultiRoom : copyLimit;

    for (int row = 0; row < numChannels; ++row)
    {
        auto& list = *copyLists[row];
        const int32_t map = c.*copyRows[row].map;
        // The channel's own connector counts too: with the limit of 4, a map of five bits is full
        // and one of four can still grow.
        const bool full = juce::countNumberOfBits(static_cast<uint32_t>(map)) > limit;
        for (int id = firstRestrictedId; id <= lastItemId; ++id)
        {
            const int bit = id - firstItemId;
            const bool own = hasBit(map, bit);
            // A full list keeps only its ticked items enabled, so the user can untick but not add.
            // Otherwise an item is open when its connector is not in use, or when this channel is
            // the one using it.
            list.setItemEnabled(id, full ? own : (!hasBit(static_cast<int32_t>(used), bit) || own));
        }
        // Comes after the loop to override it: the SUB output stays greyed in the other channels'
        // lists even when it is free or ticked.
        if (row != subRow)
            list.setItemEnabled(subItemId, false);
        // An empty map means the channel goes to no output in this setup, so there is nothing to
        // copy.
        list.setEnabled(map != 0);
        copyLabels[row]->setEnabled(map != 0);
    }
}
