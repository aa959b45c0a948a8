// The Outputs page's channel list and calibration view: which outputs a
// configuration lists, their labels and role flags, the page order of the
// outputs and the LFE gain shown for off.
#include "SetwrightSimTest.h"

#include "device/zeq_formats.h"

using namespace setwrighttest;

namespace {

struct ChannelCase
{
    const char* name;
    int model;
    zeq_speaker_config config;
    std::vector<const char*> labels;
    std::vector<int> flags;
    std::vector<int> outputs;
};

zeq_speaker_config configOf(int fmt, int sub, int flMap = 0, int subMap = 0)
{
    zeq_speaker_config c {};
    c.speaker_fmt = fmt;
    c.sub = sub;
    c.fl_map = flMap;
    c.sub_map = subMap;
    zeq_speaker_config n;
    zeq_check_speaker_config(&n, &c, ZEQ_MODEL_4096);
    return n;
}

// Flag words: 2 an output outside the format's own (an extra one), bit 0 a sub output.
const ChannelCase channelCases[] = {
    { "5-I + 4H with sub", ZEQ_MODEL_4096, configOf(13, 1),
      { "FL", "FR", "FC", "RL", "RR", "FLH", "FRH", "RLH", "RRH", "SUB" },
      { 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 },
      { 0, 1, 2, 3, 4, 9, 10, 11, 12, 15 } },
    { "2 without sub", ZEQ_MODEL_4096, configOf(0, 0), { "FL", "FR" }, { 0, 0 }, { 0, 1 } },
    { "2 with a second FL and a second sub", ZEQ_MODEL_4096, configOf(0, 1, 0x0001 | 0x0004, 0x8000 | 0x0020),
      { "FL", "FR", "FL 2", "SUB 2", "SUB" },
      { 0, 0, 2, 3, 1 },
      { 0, 1, 2, 5, 15 } },
    // Labels exist only for the 16-output model: nothing listed.
    { "8-output model", ZEQ_MODEL_2113, configOf(13, 1), {}, {}, {} },
};

class ChannelTable : public ::testing::TestWithParam<ChannelCase>
{
};

} // namespace

TEST_P(ChannelTable, LabelsFlagsAndOrder)
{
    const ChannelCase& c = GetParam();
    juce::StringArray names;
    juce::Array<int> flags;
    int channels[ZEQ_NUM_CHANNELS] = {};
    const int count = ZEQDelegate::listOutputChannels(c.config, c.model, names, flags, channels);
    ASSERT_EQ(count, (int)c.labels.size()) << names.joinIntoString(" ");
    ASSERT_EQ(names.size(), count);
    ASSERT_EQ(flags.size(), count);
    for (int k = 0; k < count; ++k) {
        EXPECT_EQ(names[k], c.labels[(size_t)k]) << k;
        EXPECT_EQ(flags[k], c.flags[(size_t)k]) << k;
        EXPECT_EQ(channels[k], c.outputs[(size_t)k]) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Setwright, ChannelTable, ::testing::ValuesIn(channelCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum((unsigned char)ch))
            ch = '_';
    return n;
});

TEST(ZEQDelegateChannels, EmptyListGivesSixteenBlankOutputs)
{
    zeq_calibration calibration;
    zeq_calibration_init(&calibration, ZEQ_MODEL_4096);
    for (int o = 0; o < ZEQ_NUM_CHANNELS; ++o) {
        calibration.channel[o].gain_dB = 1.0f + (float)o;
        calibration.channel[o].polarity = 1;
        calibration.channel[o].eq[0] = { 1, 500.0f, -2.0f, 3.0f };
    }
    zeq_calibration view;
    ZEQDelegate::arrangeCalibrationView(calibration, nullptr, 0, view);
    for (int k = 0; k < ZEQ_NUM_CHANNELS; ++k) {
        EXPECT_EQ(view.channel[k].gain_dB, 0.0f);
        EXPECT_EQ(view.channel[k].delay_ms, 0.0f);
        EXPECT_EQ(view.channel[k].polarity, 0);
        EXPECT_EQ(view.channel[k].spk_size, 0);
        for (const auto& cell : view.channel[k].eq) {
            EXPECT_EQ(cell.type, 0);
            EXPECT_EQ(cell.freq_Hz, 150.0f);
            EXPECT_EQ(cell.gain_dB, 0.0f);
            EXPECT_EQ(cell.Q, 1.0f);
        }
    }
}

// Offline, through the delegate: the view follows the page order and shows
// an LFE gain that is off as -10.5 dB.
TEST_F(SetwrightSimTest, CalibrationViewInPageOrder)
{
    dialogs.expectAlert("Can not connect to ZEQ", 0);
    startUp();

    zeq_calibration calibration = delegate().getMirror().calibration;
    for (int o = 0; o < ZEQ_NUM_CHANNELS; ++o)
        calibration.channel[o].gain_dB = 0.5f * (float)o;
    delegate().setPresetsInputsOutputs(nullptr, nullptr, &calibration);
    delegate().sendBassLevels(0.0f, 0.0f, -10.5f, 0.0f, 2);
    EXPECT_EQ(delegate().getMirror().calibration.lfe_gain_dB, -96.0f);

    juce::StringArray names;
    juce::Array<int> flags;
    delegate().getOutputChannelLists(names, flags);
    ASSERT_EQ(delegate().getChannelCount(), 10);
    zeq_calibration view;
    delegate().getCalibrationView(view);
    const int outputs[] = { 0, 1, 2, 3, 4, 9, 10, 11, 12, 15 };
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(view.channel[k].gain_dB, 0.5f * (float)outputs[k]) << k;
    for (int k = 10; k < ZEQ_NUM_CHANNELS; ++k)
        EXPECT_EQ(view.channel[k].gain_dB, 0.0f) << k;
    EXPECT_EQ(view.lfe_gain_dB, -10.5f);

    // The Outputs page got the same lists and view at start-up and after the change.
    auto* main = dynamic_cast<ZEQMainComponent*>(window->getContentComponent());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->getOutputsPage().getNamesShown(), names);
    EXPECT_EQ(main->getOutputsPage().getViewShown().channel[5].gain_dB, 4.5f);
}
