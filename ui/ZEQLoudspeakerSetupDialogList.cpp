/*
 * Offers a fixed table of layouts and translates both ways: the constructor reduces the caller's
 * configuration to one item, and getSpeakerConfig looks up the selected item's row and has it
 * checked for the model. Details of the initial configuration that no row holds are therefore
 * lost, even if the user changes nothing.
 */
#include "ui/ZEQLoudspeakerSetupDialogList.h"

#include "device/zeq_formats.h"

namespace {

constexpr int dialogWidth = 322;
constexpr int dialogHeight = 56;
const juce::Rectangle<int> setupLabelBounds { 24, 32, 144, 24 };
const juce::Rectangle<int> setupBoxBounds { 172, 32, 150, 24 };

// The ten layouts. Fields: format, sub, multi-room, FL, FR, FC, RL, RR and SUB maps.
struct Row
{
    int id;
    const char* text;
    zeq_speaker_config config;
};
// Maps are bit masks with bit n for output n: 5 is outputs 0 and 2, 10 is outputs 1 and 3. The ids
// must match the enum below.
const Row rows[] = {
    //  id  text        fmt sub mr  fl  fr  fc rl rr sub
    { 2, "2",        { 0, 0, 0, 1, 2, 0, 0, 0, 0 } },
    { 3, "2.1",      { 0, 1, 0, 1, 2, 0, 0, 0, 8 } },
    { 4, "2.2",      { 0, 1, 0, 1, 2, 0, 0, 0, 12 } },
    { 5, "2 + 2",    { 0, 0, 0, 5, 10, 0, 0, 0, 0 } },
    { 6, "3",        { 2, 0, 0, 1, 2, 0, 0, 0, 0 } },
    { 7, "3.1",      { 2, 1, 0, 1, 2, 0, 0, 0, 8 } },
    { 8, "4",        { 4, 0, 0, 1, 2, 0, 0, 0, 0 } },
    { 9, "4-II",     { 8, 0, 0, 1, 2, 0, 0, 0, 0 } },
    { 10, "2 + 2H",  { 1, 0, 0, 1, 2, 0, 0, 0, 0 } },
    { 11, "2 ROOMS", { 0, 0, 1, 5, 10, 0, 0, 0, 0 } },
};

enum : int { id2 = 2, id21 = 3, id22 = 4, id2plus2 = 5, id3 = 6, id31 = 7, id4 = 8, id4II = 9, id2plus2H = 10, idRooms = 11 };

} // namespace

ZEQLoudspeakerSetupDialogList::ZEQLoudspeakerSetupDialogList(int modelCode, const zeq_speaker_config* initial)
    : model(modelCode)
{
    setupLabel.setName("setup label");
    setupLabel.setText("Loudspeaker Setup", juce::dontSendNotification);
    setupLabel.setBounds(setupLabelBounds);
    styleLabel(setupLabel);
    addAndMakeVisible(setupLabel);

    setupBox.setName("setup combo box");
    setupBox.setBounds(setupBoxBounds);
    styleComboBox(setupBox);
    setupBox.addListener(this);
    addAndMakeVisible(setupBox);

    for (const auto& row : rows)
        setupBox.addItem(row.text, row.id);

    zeq_speaker_config start {};
    if (initial != nullptr)
        start = *initial;
    setupBox.setSelectedId(itemForConfig(start), juce::sendNotificationAsync);
    setSize(dialogWidth, dialogHeight);
}

ZEQLoudspeakerSetupDialogList::~ZEQLoudspeakerSetupDialogList() = default;

// The subwoofer count is tested before the maps, so a format 0 setup with one subwoofer output is
// "2.1" even if its FL map is 5 and its FR map 10.
int ZEQLoudspeakerSetupDialogList::itemForConfig(const zeq_speaker_config& c)
{
    const int subs = zeq_count_sub_outputs(&c);
    switch (c.speaker_fmt)
    {
        case 0:
            if (subs == 1)
                return id21;
            if (subs == 2)
                return id22;
            // FL also on output 2 and FR also on output 3, as in maps 5 and 10; only the
            // multi-room flag tells the two such layouts apart.
            if ((c.fl_map & 4) != 0 && (c.fr_map & 8) != 0)
                return c.multi_room != 0 ? idRooms : id2plus2;
            return id2;
        case 1: return id2plus2H;
        case 2: return subs == 1 ? id31 : id3;
        case 4: return id4;
        case 8: return id4II;
        default: return id2;
    }
}

zeq_speaker_config ZEQLoudspeakerSetupDialogList::configForItem(int itemId)
{
    // No selection has id 0, which matches no row and so gives the plain "2" layout.
    for (const auto& row : rows)
        if (row.id == itemId)
            return row.config;
    return rows[0].config;
}

void ZEQLoudspeakerSetupDialogList::getSpeakerConfig(zeq_speaker_config* out) const
{
    zeq_speaker_config c = configForItem(setupBox.getSelectedId());
    zeq_check_speaker_config(&c, &c, model);
    *out = c;
}
