// The remote-tuning page playing on the harness's JACK server, offline with
// the headphone auralization ("Eco"): start, a song change that fades out
// and restarts, the road noise started and stopped by the speed list, a car
// change that restarts with the start settings, and the stop.
#include "ZokaFixture.h"

#include "common/playrec.h"
#include "support/RecordingListener.h"

#include <algorithm>

using pagedriver::choose;
using pagedriver::click;

namespace
{
class ZokaPlayingTest : public ZokaFixture
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(playrec_init(&noiseContext), 0);
        ZokaFixture::SetUp();
        delegate.addListener(&listener);
    }

    void TearDown() override
    {
        delegate.removeListener(&listener);
        ZokaFixture::TearDown();
    }

    // Both copies play through the server's default output.
    void useDefaultOutput()
    {
        for (MeasurementSettings* m : {&currentProject.measurement, &delegate.project.measurement})
            m->output_device_id = m->hp_output_device_id = Pa_GetDefaultOutputDevice();
    }

    bool alerted(const juce::String& message) const
    {
        const auto all = dialogs.requests();
        return std::any_of(all.begin(), all.end(), [&](const auto& r) { return r.message == message; });
    }

    RecordingListener listener;
};
} // namespace

TEST_F(ZokaPlayingTest, StartsChangesSongSpeedAndCarWhilePlaying)
{
    saveCar("C1 Sedan.zeqc", 1.0f);
    saveCar("C2 Coupe.zeqc", 2.0f);
    wav("S1 First.wav", 2, kRate);
    wav("S2 Second.wav", 2, kRate * 2);
    wav("R1 City.wav", 6, kRate);
    wav("R2 Town.wav", 4, kRate);
    setData(dir);
    ASSERT_EQ(page->pageReady, 1);
    useDefaultOutput();

    // "Eco": the headphone auralization, which plays without the device.
    click(*button("eco toggle button"));
    juce::Button& start = *button("start stop button");
    click(start);
    ASSERT_TRUE(delegate.noiseRunning) << dialogs.last().message;
    EXPECT_TRUE(start.getToggleState());
    EXPECT_EQ(currentProject.noise.mode, 1);
    EXPECT_EQ(currentProject.noise.type, 13);
    EXPECT_EQ(currentProject.noise.tracking, 0);
    EXPECT_EQ(currentProject.noise.rotation, 1);
    EXPECT_TRUE(page->isTimerRunning(ZOKAComponent::PositionTimer));
    EXPECT_TRUE(page->isTimerRunning(ZOKAComponent::SongPositionTimer));
    EXPECT_FALSE(button("eco toggle button")->isEnabled());
    EXPECT_FALSE(list("output combo box")->isEnabled());

    // Another song: faded out, stopped, loaded and started again.
    listener.changes.clear();
    choose(dialogs, *list("song combo box"), 2);
    EXPECT_TRUE(delegate.noiseRunning);
    EXPECT_EQ(page->loadedSong, 1);
    EXPECT_EQ(playbackLength.load(), kRate * 2);
    EXPECT_EQ(listener.changes,
              std::vector<int>({MEZDelegate::ChangeNoiseStopped, MEZDelegate::ChangeNoiseStarted}));

    // A speed starts the road noise on its pair; "Off" stops it.
    choose(dialogs, *list("speed combo box"), 3);
    EXPECT_TRUE(delegate.playbackRunning);
    EXPECT_EQ(page->speedIndex, 2);
    EXPECT_EQ(roadSource.load(), 2);
    // Another road while it plays: stopped, loaded, started again.
    choose(dialogs, *list("road combo box"), 2);
    EXPECT_TRUE(delegate.playbackRunning);
    EXPECT_EQ(roadChannels.load(), 4);
    EXPECT_EQ(page->speedIndex, 2);
    choose(dialogs, *list("speed combo box"), 1);
    EXPECT_FALSE(delegate.playbackRunning);
    EXPECT_EQ(page->speedIndex, 0);

    // Another car: the restart takes the start settings again, so without
    // "OV HT" no serial head tracker is looked for. The start settings
    // changed the open car's project: the page offers to save it first.
    listener.changes.clear();
    dialogs.expectMenu(2).expectAlert("Do you want to save the changes you made?", 2); // "Don't Save"
    list("car combo box")->showPopup();
    pagedriver::settle();
    EXPECT_TRUE(delegate.projectFile.endsWith("C2 Coupe.zeqc"));
    EXPECT_TRUE(delegate.noiseRunning) << dialogs.last().message;
    EXPECT_FALSE(alerted("Head-tracker not found."));
    EXPECT_EQ(currentProject.noise.tracking, 0);
    EXPECT_EQ(currentProject.noise.rotation, 1);
    EXPECT_EQ(page->pageReady, 1);
    EXPECT_TRUE(start.getToggleState());
    EXPECT_TRUE(page->isTimerRunning(ZOKAComponent::PositionTimer));
    EXPECT_EQ(listener.changes.back(), MEZDelegate::ChangeNoiseStarted);

    // Stop: the stream ends and both timers with it.
    click(start);
    EXPECT_FALSE(delegate.noiseRunning);
    EXPECT_FALSE(start.getToggleState());
    EXPECT_FALSE(page->isTimerRunning(ZOKAComponent::PositionTimer));
    EXPECT_FALSE(page->isTimerRunning(ZOKAComponent::SongPositionTimer));
    EXPECT_TRUE(list("output combo box")->isEnabled());
    EXPECT_FALSE(alerted("Head-tracker not found."));
}
