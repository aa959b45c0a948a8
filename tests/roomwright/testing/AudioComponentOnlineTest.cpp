// The Testing tab's Start/Stop online: the simulated device, the simulated
// room as the sound card. The device's routing request (output + 2) is read
// from the simulator's log; the WAV file's playback moves the transport.
#include "roomwright/controller/room_support.h"

#include "SimulatedMidiTracker.h"
#include "TestingPageFixture.h"

namespace
{
using namespace roomtest;
using pagedriver::click;

constexpr float kOnlineRate = (float)kFs;

// Puts the page on the simulated room that RoomControllerTest sets up. The base has to be set up
// first, because the page is built on its delegate, and torn down last, because the page and the
// noise still use that delegate.
class TestingPageOnlineTest : public RoomControllerTest
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        RoomControllerTest::SetUp();
        // A fatal failure in the base returns from its SetUp alone, so this stops before the
        // delegate is dereferenced. TearDown still runs then, hence its null check.
        if (HasFatalFailure())
            return;
        // The working and the applied project get the same values, so it does not matter which of
        // the two a control or a start reads.
        for (ProjectState* p : { &delegate->project, &currentProject }) {
            p->measurement.sfreq_Hz = kOnlineRate;
            p->measurement.chmap_spk[3] = 9; // loudspeaker 3 on output 9
            p->noise.tracking = p->noise.rotation = 0;
            p->display.spk_include = firstBits(p->measurement.nchan_spk);
        }
        mezState.fs = kOnlineRate;
        playbackLength = 0;
        page = std::make_unique<AudioComponent>(delegate.get(), tracker);
        // Drops what the setup wrote to the device, so that a test can compare the complete list
        // of mode writes.
        sim.clearLog();
    }

    void TearDown() override
    {
        // The page holds the raw delegate pointer and a reference to the tracker, so it goes
        // before the base releases the delegate.
        page.reset();
        if (delegate != nullptr)
            delegate->stopNoise();
        playbackLength = 0;
        RoomControllerTest::TearDown();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    template <typename T = juce::Component>
    T& child(const char* name)
    {
        // The function returns a reference and is not void, so an ASSERT cannot be used here. The
        // exception ends the test with the name that was not found.
        auto* c = pagedriver::find<T>(*page, name);
        if (c == nullptr)
            throw std::runtime_error(std::string("no child ") + name);
        return *c;
    }

    CORVASTICLookAndFeel lookAndFeel;
    SimulatedMidiTracker tracker;
    std::unique_ptr<AudioComponent> page;
};

TEST_F(TestingPageOnlineTest, PinkNoiseOnTheTestLoudspeakerThenStop)
{
    pagedriver::choose(dialogs, child<juce::ComboBox>("mode combo box"), 1);
    pagedriver::choose(dialogs, child<juce::ComboBox>("signal combo box"), 1);
    // Item ids count from 1, so id 4 selects loudspeaker index 3. Its channel map entry is 9,
    // which makes the routing request 9 + 2 = 11.
    pagedriver::choose(dialogs, child<juce::ComboBox>("test loudspeaker combo box"), 4);
    ASSERT_EQ(currentProject.display.spk_select, 3);
    ASSERT_EQ(currentProject.noise.mode, 0);
    ASSERT_EQ(currentProject.noise.type, 0);
    sim.clearLog();

    auto& startStop = child<juce::Button>("Start/Stop");
    click(startStop);
    ASSERT_TRUE(delegate->noiseRunning) << dialogs.last().message;
    EXPECT_TRUE(startStop.getToggleState());
    EXPECT_TRUE(page->isTimerRunning(AudioComponent::transportTimer));
    EXPECT_EQ(modeWrites(), std::vector<bytes>({modeWrite(9 + 2)}));
    EXPECT_EQ(room->live(), 9);
    EXPECT_FALSE(child("mode combo box").isEnabled());

    click(startStop);
    EXPECT_FALSE(delegate->noiseRunning);
    EXPECT_FALSE(startStop.getToggleState());
    EXPECT_FALSE(page->isTimerRunning(AudioComponent::transportTimer));
    // The list covers everything since clearLog: one write for the start, one 0 for the stop, and
    // no repeats in between.
    EXPECT_EQ(modeWrites(), std::vector<bytes>({modeWrite(9 + 2), modeWrite(0)}));
    EXPECT_EQ(room->live(), -1);
    EXPECT_TRUE(dialogs.requests().empty() || dialogs.last().kind == ScriptedDialogs::Kind::menu);
}

TEST_F(TestingPageOnlineTest, WavFileInStereoPlaybackMovesTheTransport)
{
    const juce::File wav = juce::File::createTempFile(".wav");
    ASSERT_TRUE(writeTestWav(wav, 2, (int)kOnlineRate * 5, kOnlineRate));
    dialogs.expectFile("Please select audio input file...", wav);
    click(child<juce::Button>("Choose..."));
    wav.deleteFile();
    ASSERT_TRUE(delegate->isWavLoaded());
    EXPECT_EQ(child<juce::Button>("Choose...").getButtonText(), "Change...");
    EXPECT_EQ(child<juce::Label>("elapsed time").getText(), "0:00   /   -0:05");

    // The mode is set in the working project and then applied through the delegate. The refresh
    // follows so that the controls match before the click.
    delegate->project.noise.mode = 2;
    delegate->project.noise.type = 13;
    delegate->setNoiseSettings(delegate->project.noise);
    page->refresh();
    sim.clearLog();
    auto& startStop = child<juce::Button>("Start/Stop");
    click(startStop);
    ASSERT_TRUE(delegate->noiseRunning) << dialogs.last().message;
    EXPECT_FALSE(child("Save...").isEnabled());

    // The timer shows the position the playback reached.
    auto& transport = child<juce::Slider>("transport slider");
    // Waits up to 400 rounds of 10 ms, about four seconds, for two seconds of playback. The
    // message loop has to run, since JUCE calls its timers from it; a plain sleep would leave the
    // slider where it is.
    for (int k = 0; k < 400 && transport.getValue() < 2.0; ++k)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_GE(transport.getValue(), 2.0);
    const juce::String shown = child<juce::Label>("elapsed time").getText();
    EXPECT_NE(shown, "0:00   /   -0:05");
    EXPECT_TRUE(shown.startsWith("0:0")) << shown;

    click(startStop);
    EXPECT_FALSE(delegate->noiseRunning);
    EXPECT_FALSE(page->isTimerRunning(AudioComponent::transportTimer));
    EXPECT_EQ(modeWrites().back(), modeWrite(0));
    EXPECT_TRUE(child("Save...").isEnabled());
}
} // namespace
