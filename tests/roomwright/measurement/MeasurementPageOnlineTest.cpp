// The Measurement tab end to end: the controller online against the simulated
// device through the stand-in driver, PortAudio on the test JACK server with
// the simulated room as its sound card. The page is driven as a user does,
// with the message loop running the commands its buttons invoke; the levels
// it shows are checked against the room's path gains and the set-up's gains.
#include "roomwright/controller/transfer_support.h"

#include "common/calib_api.h"
#include "common/playrec.h"
#include "roomwright/controller/CommandIDs.h"
#include "roomwright/controller/OfflineController.h"
#include "roomwright/measurement/MeasurementComponent.h"
#include "roomwright/controller/room_devices.h"
#include "sim_room.h"
#include "sim_room_bridge.h"
#include "support/PageDriver.h"
#include "support/RefreshProbe.h"
#include "support/Screens.h"
#include "ui/CORVASTICLookAndFeel.h"

#include <algorithm>
#include <cmath>

using namespace transfertest;
using namespace pagedriver;

namespace
{
constexpr int kRoomSpeakers = 16;
constexpr int kRoomMics = 1;
constexpr double kFs = 48000.0;
// Flat paths: the level of what the microphone hears is the played level times the gain.
constexpr double kPathGain[2] = {0.25, 0.18};
constexpr int kDelay[2] = {240, 310};
constexpr float kSweepGain_dB = -2.0f;
constexpr float kOutGain_dB = -1.0f;
constexpr int kContinue = 1;

// The number a peak label shows.
double levelOf(const juce::String& text)
{
    return text.retainCharacters("-0123456789.").getDoubleValue();
}

class MeasurementPageOnlineTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        if (HasFatalFailure())
            return;
        std::free(measurementRecording);
        measurementRecording = nullptr;
        measurementLoaded = 0;
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);

        room = std::make_unique<zeqtest::SimRoom>(kRoomSpeakers, kRoomMics, "zeq-page-room");
        ASSERT_TRUE(room->ok()) << room->error();
        for (int o = 0; o < 2; ++o)
            ASSERT_TRUE(room->setPath(o, 0, zeqtest::bellPath(kDelay[o], kPathGain[o], 1000.0, 0.0, 1.0, kFs)));
        room->setNoise(1e-5);
        zeqtest::followMeasurementMode(sim, *room);
        ASSERT_TRUE(room->start()) << room->error();

        if (!playrec_initialized)
            ASSERT_EQ(playrec_init(&noiseContext), 0);
        goOnline();
        commands = std::make_unique<RegisteredCommands>(services.getCommandManager(), *delegate);
        configure();
        page = std::make_unique<MeasurementComponent>(*delegate);
        page->setSize(1280, 700);
        settle();
        chooseRoomAsSoundCard();
    }

    void TearDown() override
    {
        page.reset();
        commands.reset();
        sim.setWriteObserver({});
        ControllerTest::TearDown();
        room.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    // Two loudspeakers on device outputs 0 and 1, one custom position.
    void configure()
    {
        MeasurementSettings& w = delegate->project.measurement;
        w.mic_pos_preset = 0;
        w.nchan_mic = 1;
        w.nchan_spk = 2;
        w.chmap_spk[0] = 0;
        w.chmap_spk[1] = 1;
        w.subs = 0;
        w.sfreq_Hz = (float)kFs;
        w.sweep_len_s = 1.0f;
        w.sweep_pad_s = 0.6f;
        w.wait = 0.2f;
        w.wait_test_sweep = 0.0f;
        w.input_offset = 0;
        w.nrooms = 1;
        w.room = 0;
        w.rooms[0] = kAllBits;
        w.gain_sweep_dB = kSweepGain_dB;
        w.gain_out_dB = kOutGain_dB;
        w.low_cut_spk_Hz[0] = w.low_cut_spk_Hz[1] = 0.0f;
        w.gain_spk_dB[0] = w.gain_spk_dB[1] = 0.0f;
        w.spk_test_sweep = 0;
        std::snprintf(w.names_mic[0], kNameSize, "P1");
        delegate->setMeasurementSettings(w);
    }

    // The room's ports chosen in the page's device combos, as a user does.
    void chooseRoomAsSoundCard()
    {
        DeviceNameLists& names = delegate->project.device_names;
        int listedIn = -1, listedOut = -1;
        ASSERT_TRUE(zeqtest::findRoomDevices(*delegate, names, room->clientName(), listedIn, listedOut))
            << "the room " << room->clientName() << " is not among the sound cards";
        currentProject.device_names = names; // both copies hold the lists, as after start-up
        page->refresh();
        auto* input = find<juce::ComboBox>(*page, "input combo");
        auto* output = find<juce::ComboBox>(*page, "output combo");
        ASSERT_NE(input, nullptr);
        ASSERT_NE(output, nullptr);
        int in = -1, out = -1;
        for (int i = 0; i < input->getNumItems(); ++i)
            if (input->getItemText(i) == juce::String(room->clientName()))
                in = input->getItemId(i);
        for (int i = 0; i < output->getNumItems(); ++i)
            if (output->getItemText(i) == juce::String(room->clientName()))
                out = output->getItemId(i);
        ASSERT_GT(in, 0);
        ASSERT_GT(out, 0);
        choose(dialogs, *input, in);
        choose(dialogs, *output, out);
        ASSERT_EQ(currentProject.measurement.input_device_index, in - 1);
        ASSERT_EQ(currentProject.measurement.output_device_index, out - 1);
    }

    // Lets the message loop run until `done`, at most about a minute.
    static void runUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 3000 && !done(); ++i)
            settle();
    }

    // What loudspeaker j plays at its peak, in dBFS, times the room's path gain.
    double predicted_dB(int j) const
    {
        const float* x = measurementExcitation;
        float peak = 0.0f;
        for (int k = 0; k < mezState.buf_len; ++k)
            peak = std::max(peak, std::fabs(x[k]));
        return 20.0 * std::log10(peak * kPathGain[j]) + kSweepGain_dB + kOutGain_dB;
    }

    CORVASTICLookAndFeel lookAndFeel;
    std::unique_ptr<zeqtest::SimRoom> room;
    std::unique_ptr<RegisteredCommands> commands;
    std::unique_ptr<MeasurementComponent> page;
};
} // namespace

TEST_F(MeasurementPageOnlineTest, MeasureShowsTheRecordingsLevelAndEndsTheGuidance)
{
    for (const char* button : {"help button", "next button", "next button", "next button"})
        click(*find<juce::Button>(*page, button));
    ASSERT_EQ(page->getHelpStep(), 4);
    auto* measure = find<juce::Button>(*page, "measure button");
    ASSERT_NE(measure, nullptr);
    ASSERT_TRUE(measure->isEnabled());

    dialogs.expectAlert("Measuring", kContinue); // the one position's prompt
    // The page reads the project again for the run.
    RefreshProbe probe(find<juce::Slider>(*page, "wait test sweep slider"),
                       [this] { return (double)delegate->project.measurement.wait_test_sweep; });
    ASSERT_TRUE(probe.valid());
    probe.arm();
    measure->triggerClick();
    runUntil([&] { return measurementLoaded != 0 && dialogs.pending() == 0 && probe.refreshed(); });
    settle();

    ASSERT_NE(measurementLoaded, 0);
    int alerts = 0;
    for (const auto& r : dialogs.requests())
        alerts += r.kind == ScriptedDialogs::Kind::alert ? 1 : 0;
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(dialogs.requests().back().message, "Get ready to measure microphone position: 1 (P1)");
    EXPECT_EQ(page->getHelpStep(), 0);
    EXPECT_FALSE(find<juce::Button>(*page, "next button")->isVisible());
    EXPECT_FALSE(find<juce::Button>(*page, "help button")->isEnabled()); // a measurement exists
    EXPECT_EQ(find<juce::Label>(*page, "peak label")->getText(), "Peak: --- dBfs");

    // The louder loudspeaker sets the recording's peak.
    const juce::String shown = find<juce::Label>(*page, "measure peak label")->getText();
    const double want = std::max(predicted_dB(0), predicted_dB(1));
    EXPECT_NEAR(levelOf(shown), want, 1.0) << shown;
    EXPECT_TRUE(shown.startsWith("Peak: ")) << shown;
    // The device lists read again for the run still show the room.
    for (const char* name : {"input combo", "output combo"}) {
        auto* box = find<juce::ComboBox>(*page, name);
        EXPECT_EQ(box->getText(), juce::String(room->clientName())) << name << " " << box->getNumItems() << " "
                                                                   << box->getSelectedId();
    }
    EXPECT_TRUE(screens::save(*page, "measurement_probemeasured"));
}

TEST_F(MeasurementPageOnlineTest, StartShowsTheTestSweepsLevel)
{
    auto* start = find<juce::Button>(*page, "start button");
    auto* first = find<juce::Label>(*page, "peak label");
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isEnabled());
    ASSERT_NE(measurementExcitation, nullptr);
    const double want = predicted_dB(0); // loudspeaker 0 on output 0
    const juce::String untouched = "(untouched)";
    first->setText(untouched, juce::dontSendNotification);
    start->triggerClick();
    // The sweep clears the label with the page's refresh, then shows its level.
    const auto shownLevel = [&] {
        const juce::String text = first->getText();
        return text != untouched && text != "Peak: --- dBfs";
    };
    runUntil(shownLevel);
    settle();
    ASSERT_TRUE(shownLevel()) << first->getText();
    EXPECT_NEAR(levelOf(first->getText()), want, 1.0) << first->getText();
    EXPECT_EQ(find<juce::Label>(*page, "measure peak label")->getText(), "Peak: - dBfs");
    EXPECT_EQ(measurementLoaded, 0); // a test sweep keeps no measurement
}

TEST_F(MeasurementPageOnlineTest, ReleasingTheMouseOnADeviceComboListsTheDevicesAgain)
{
    auto* input = find<juce::ComboBox>(*page, "input combo");
    ASSERT_NE(input, nullptr);
    delegate->project.device_names.input_count = 0;
    page->refresh();
    ASSERT_EQ(input->getNumItems(), 0);

    // As the framework hands the page a release on the combo's text.
    juce::Component* text = input->getNumChildComponents() > 0 ? input->getChildComponent(0) : input;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent up(source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, text, text, now, {}, now, 1, false);
    page->mouseUp(up);
    EXPECT_GT(input->getNumItems(), 0);
    EXPECT_EQ(input->getText(), juce::String(room->clientName()));
}
