/*
 * Describes a fixed panel of upmix controls as a table of rows and hands it to PanelBuilder, which
 * makes the controls. table() lists the group boxes and the amounts, splices in the routing grid
 * from routingRows() and ends with the expert column. The constructor uses that table once;
 * afterwards the panel paints its background and its listener callbacks change nothing. Positions
 * are absolute pixels within the panel, so neighbouring constants and literals have to be changed
 * together.
 */
#include "roomwright/testing/CorvasticComponent.h"

namespace
{
using Row = PanelControl;

constexpr int kWidth = 1400;
constexpr int kHeight = 500;
constexpr int kAmountBoxWidth = 30; // text boxes of the 0 to 26 amounts

// The routing grid: one row per pair of upmix channels.
constexpr int kGridTop = 164;
// At this pitch a 24-pixel row leaves a 4-pixel gap. The last row, r = 6, starts at 164 + 6 * 28 =
// 332 and ends at 356, inside the routing group, whose bottom edge is 117 + 255 = 372. An eighth
// row would end at 384 and cross that edge.
constexpr int kGridPitch = 28;
constexpr int kGridHeight = 24;
constexpr int kMuteX = 40, kLeftLabelX = 94, kLeftBoxX = 136, kRightLabelX = 342, kLfeLabelX = 341, kRightBoxX = 384;
constexpr int kChannelLabelWidth = 40, kChannelBoxWidth = 200, kMuteWidth = 60;
// Array order is row order on screen. routingRows() counts to 7 by hand, so a pair added or
// removed here needs that bound changed too.
constexpr const char* kChannels[][2] = {
    {"L", "R"}, {"C", "LFE"}, {"Ls", "Rs"}, {"LsC", "RsC"}, {"LH", "RH"}, {"LsH", "RsH"}, {"LsCH", "RsCH"},
};

// The trim column beside the grid: "C to Rear Trim" beside row 1, the five
// gains beside rows 2 to 6.
constexpr int kTrimX = 592, kTrimWidth = 248, kTrimHeight = 20, kGainTop = 223;

// Returns the grid row by row, five controls each, followed by the trim column. Names such as
// "channel label" repeat, so position tells the entries apart: table() puts 19 entries before
// these, which makes control c of grid row r entry 19 + 5r + c, counting from 0. The box beside
// "C" is therefore entry 19 + 5 + 2 = 26.
std::vector<PanelControl> routingRows()
{
    std::vector<PanelControl> rows;
    for (int r = 0; r < 7; ++r)
    {
        const int y = kGridTop + kGridPitch * r;
        // As juce::String the names are compared by text in the tests below; the raw const char*
        // entries would be compared by address.
        const juce::String left = kChannels[r][0], right = kChannels[r][1];
        rows.push_back(Row::toggle("mute toggle button", "Mute", {kMuteX, y, kMuteWidth, kGridHeight}));
        rows.push_back(Row::label("channel label", kChannels[r][0], {kLeftLabelX, y, kChannelLabelWidth, kGridHeight}));
        // Only row 1 has "C" on its left, so that one box gets a name of its own.
        rows.push_back(Row::multiselect(left == "C" ? "center loudspeakers combo box" : "channel select combo box",
                                        {kLeftBoxX, y, kChannelBoxWidth, kGridHeight})
                           .focus(1));
        rows.push_back(Row::label("channel label", kChannels[r][1],
                                  {right == "LFE" ? kLfeLabelX : kRightLabelX, y, kChannelLabelWidth, kGridHeight}));
        rows.push_back(
            Row::multiselect("channel select combo box", {kRightBoxX, y, kChannelBoxWidth, kGridHeight}).focus(1));
    }
    rows.push_back(Row::label("c to rear trim label", "C to Rear Trim", {596, 168, 200, 18}).left());
    // The range starts one 0.1 step below -20 dB, which leaves an extra bottom position for
    // "Mute"; the other end gets no text.
    rows.push_back(Row::endSlider("trim slider", {kTrimX, 187, kTrimWidth, kTrimHeight}, -20.1, 12, 0.1, " dB")
                       .ends("Mute", nullptr));
    rows.push_back(Row::label("gain trim label", "Gain L, R, C", {596, 204, 200, 18}).left());
    // The gains follow the grid's pitch. The first starts at 223, 3 pixels below the top of row 2
    // (164 + 2 * 28 = 220), so a 20-pixel slider sits about level with its 24-pixel row. Unlike
    // the trim above, which reaches 12 dB, these stop at 0 dB.
    for (int k = 0; k < 5; ++k)
        rows.push_back(Row::endSlider("trim slider", {kTrimX, kGainTop + kGridPitch * k, kTrimWidth, kTrimHeight},
                                      -20.1, 0, 0.1, " dB")
                           .ends("Mute", nullptr));
    return rows;
}

std::vector<PanelControl> table()
{
    // The group boxes stay first because JUCE draws later siblings over earlier ones; placed after
    // their contents, they would be drawn on top of them.
    std::vector<PanelControl> rows = {
        Row::group("upmix group", "Corvastic Immersive Upmix", {16, 12, 844, 95}),
        Row::group("routing group", "Output Format & Routing", {16, 117, 844, 255}),
        Row::group("expert group", "Expert Settings", {872, 12, 356, 428}),

        // Corvastic Immersive Upmix
        Row::toggle("on toggle button", "On", {30, 28, 48, 24}).focus(1),
        Row::label("center label", "Center", {80, 26, 64, 20}),
        Row::slider("center slider", {146, 26, 198, 20}, 0, 26, 1).box(kAmountBoxWidth).focus(2),
        Row::label("depth label", "Depth", {80, 50, 64, 20}),
        Row::slider("depth slider", {146, 50, 198, 20}, 0, 26, 1).box(kAmountBoxWidth).focus(2),
        Row::label("immersion label", "Immersion", {62, 74, 82, 20}),
        Row::slider("immersion slider", {146, 74, 198, 20}, 0, 26, 1).box(kAmountBoxWidth).focus(2),
        Row::label("clarity label", "Clarity", {392, 26, 62, 20}),
        Row::slider("clarity slider", {456, 26, 198, 20}, 0, 26, 1).box(kAmountBoxWidth).focus(2),
        Row::label("tilt label", "Tilt", {344, 74, 48, 20}),
        Row::slider("tilt slider", {394, 74, 198, 20}, 0, 26, 1).box(kAmountBoxWidth).focus(2),
        Row::label("rt60 label", "RT60", {592, 74, 51, 20}),
        Row::slider("rt60 slider", {645, 74, 198, 20}, 0, 26, 1).box(kAmountBoxWidth).focus(2),
        Row::toggle("tuning toggle button", "Tuning", {718, 24, 120, 24}).focus(1),
        Row::toggle("mono upmix toggle button", "Mono Upmix", {718, 48, 120, 24}).focus(1),

        // Output Format & Routing
        Row::combo("format combo box", {40, 136, 200, 24},
                   {"Stereo", "Quad", "LRC", "5.1", "7.1", "5.1.2", "5.1.4", "7.1.2", "7.1.4", "7.1.6"}),
    };
    // The temporary vector lives until the loop ends, so its rows can be moved out instead of
    // copied.
    for (auto& row : routingRows())
        rows.push_back(std::move(row));

    const std::vector<PanelControl> expert = {
        Row::label("on gain label", "Corvastic On Gain", {884, 30, 140, 22}),
        Row::slider("on gain slider", {1024, 30, 186, 22}, -6, 6, 0.1, " dB"),
        Row::toggle("mute direct toggle button", "Mute Direct", {884, 54, 150, 22}),
        Row::toggle("broadcast toggle button", "Broadcast", {1090, 54, 120, 22}),
        Row::toggle("mute immersive toggle button", "Mute Immersive", {884, 76, 200, 22}),
        Row::toggle("downmix center toggle button", "Downmix Center Input", {884, 98, 200, 22}),
        Row::label("lfe gain label", "LFE Input Gain", {884, 122, 110, 22}).left(),
        Row::slider("lfe gain slider", {994, 122, 216, 22}, -12, 12, 0.1, " dB"),
        // A heading's line feed leaves its text on the line above its row.
        Row::label("depth heading label", "Depth\n", {884, 146, 100, 36}).left(),
        Row::label("depth trim label", "Gain Trim", {912, 164, 90, 20}).font(13),
        Row::slider("depth trim slider", {1002, 164, 208, 20}, -10, 10, 0.1, " dB"),
        Row::label("immersion heading label", "Immersion\n", {884, 186, 100, 36}).left(),
        Row::label("immersion trim label", "Gain Trim", {912, 204, 90, 20}).font(13),
        Row::slider("immersion trim slider", {1002, 204, 208, 20}, -10, 10, 0.1, " dB"),
        Row::toggle("transient remover toggle button", "Immersion Transient Remover", {884, 228, 240, 22}),
        Row::label("balance heading label", "3D Balance\n", {884, 250, 100, 36}),
        Row::label("front label", "Front", {912, 268, 90, 20}).font(13),
        Row::slider("front slider", {1002, 268, 208, 20}, -12, 12, 0.1, " dB"),
        Row::label("height label", "Height", {912, 290, 90, 20}).font(13),
        Row::slider("height slider", {1002, 290, 208, 20}, -12, 12, 0.1, " dB"),
        Row::label("center heading label", "Center", {884, 314, 100, 20}).left(),
        Row::label("phantom gain label", "Ctr/Phantom Gain", {884, 336, 118, 22}),
        Row::slider("phantom gain slider", {1002, 336, 208, 22}, -12, 12, 0.1, " dB"),
        Row::toggle("center eq toggle button", "Center EQ", {884, 360, 150, 22}),
        Row::label("center xo label", "Center XO", {884, 384, 100, 22}).left(),
        Row::combo("center xo combo box", {990, 384, 220, 22},
                   {"Off", "24 dB/oct", "18 dB/oct", "24 dB/oct, bass inv", "18 dB/oct, bass inv"}),
        Row::slider("center xo slider", {990, 410, 220, 22}, 20, 400, 1, " Hz"),
    };
    rows.insert(rows.end(), expert.begin(), expert.end());
    return rows;
}
} // namespace

CorvasticComponent::CorvasticComponent(MEZDelegate* d) : delegate(d)
{
    // The panel is passed as listener for all four callback kinds it implements. As a member,
    // children is destroyed before the listener base classes, so those still exist while it is
    // torn down.
    children = PanelBuilder::build(*this, table(), PanelBuilder::Style(), {this, this, this, this});
    setSize(kWidth, kHeight);
}

CorvasticComponent::~CorvasticComponent() = default;

void CorvasticComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(PanelBuilder::backgroundArgb));
}

// Nothing to lay out: the bounds come from the table, so resizing the panel moves no control.
void CorvasticComponent::resized() {}

void CorvasticComponent::multiselectComboBoxChanged(MultiselectComboBox*) {}

// The value is read and discarded, so moving a slider affects nothing beyond the slider itself.
void CorvasticComponent::sliderValueChanged(juce::Slider* slider)
{
    juce::ignoreUnused(slider->getValue());
}

void CorvasticComponent::comboBoxChanged(juce::ComboBox*) {}

void CorvasticComponent::buttonClicked(juce::Button*) {}
