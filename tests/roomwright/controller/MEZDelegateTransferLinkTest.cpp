// The device link under the controller's tasks and what runs beside them,
// against the simulated device: a remote message handled while a read's task
// runs, whose write fails, closes the link under the read, which then ends
// without reaching the device and without a second box; a drag write that
// fails while another box is up is reported once that box closes, as a lost
// link, and a later load is not refused for it.
#include "transfer_support.h"

#include "roomwright/remote/ZOKAComponent.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <utility>

using namespace transfertest;

namespace
{
const juce::String kReadTitle = "Reading data from ZEQ...";
constexpr int kOfflineAnswer = 0;

// Runs the tasks with the message loop going, as behind their progress
// window. Before the first read task's first exchange, `between` runs on the
// message thread; the task goes on once it is over.
class TasksWithMessageLoop final : public TaskRunner
{
public:
    TasksWithMessageLoop(InlineTaskRunner& inner, std::function<void()> between)
        : inner(inner), between(std::move(between))
    {
        inner.runMessageLoop(true);
        set(this);
    }
    ~TasksWithMessageLoop() override
    {
        inner.runMessageLoop(false);
        set(&inner);
    }

    bool run(const TaskSpec& request, BackgroundTask& task) override
    {
        if (request.title != kReadTitle || !between)
            return inner.run(request, task);
        Held held(task, std::exchange(between, nullptr));
        return inner.run(request, held);
    }

private:
    struct Held final : BackgroundTask
    {
        Held(BackgroundTask& t, std::function<void()> b) : task(t), between(std::move(b)) {}
        void run(TaskContext& context) override
        {
            auto over = std::make_shared<std::promise<void>>();
            std::future<void> done = over->get_future();
            juce::MessageManager::callAsync([over, between = between] {
                between();
                over->set_value();
            });
            // The bound only keeps a broken build from waiting for ever.
            if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
                ADD_FAILURE() << "the message loop did not run while the task waited";
            task.run(context);
        }
        BackgroundTask& task;
        const std::function<void()> between;
    };

    InlineTaskRunner& inner;
    std::function<void()> between;
};

class TransferLinkTest : public ControllerTest
{
protected:
    int alertsTitled(const juce::String& title) const
    {
        int n = 0;
        for (const auto& r : dialogs.requests())
            n += r.title == title ? 1 : 0;
        return n;
    }

    int readsRun() const
    {
        int n = 0;
        for (const TaskSpec& t : tasks.runs())
            n += t.title == kReadTitle ? 1 : 0;
        return n;
    }

    // Dispatches messages until everything posted before now has run.
    static void settle()
    {
        bool reached = false;
        juce::MessageManager::callAsync([&reached] { reached = true; });
        while (!reached)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }

    // Dispatches messages until `done` holds; the bound only keeps a broken
    // build from waiting for ever.
    template <class F> static bool dispatchUntil(F done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < giveUp)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        return done();
    }

    // Online, with the remote page ready and a DSP preset it can choose
    // whose first gain differs from the main configuration's: choosing it
    // writes to the device.
    void remotePageWithAPreset()
    {
        goOnline();
        currentProject.display.preset_on[0] = 1;
        dspPresets[0] = currentMixer;
        dspPresets[0].gain_trim[0] = currentMixer.gain_trim[0] + 3.0f;
        delegate->project = currentProject;
        delegate->ipAddress = "127.0.0.1";
        delegate->sendPort = 9; // its replies go nowhere
        page = std::make_unique<ZOKAComponent>(delegate.get());
        page->updateFromSettings();
        page->pageReady = 1;
    }

    // A read of the device whose task, before its first exchange, waits for a
    // remote message that chooses the preset; the message's write gets no
    // answer, and the communication-error box, answered with `answer`,
    // closes the link the task holds. The user is told once.
    void readWhileARemoteMessageLosesTheLink(int answer)
    {
        remotePageWithAPreset();
        readsBefore = readsRun();
        dialogs.expectAlert(kCommError, answer);
        TasksWithMessageLoop runner(tasks, [this] {
            sim.inject(zeqtest::ZeqSimFault::drop_reply, 4); // the write's four attempts
            juce::OSCMessage preset(juce::OSCAddressPattern("/corvastic/index-preset"));
            preset.addInt32(0);
            page->receivedOnPort(false, preset, "127.0.0.1");
        });
        delegate->readFromZEQ();
        page.reset();
        EXPECT_EQ(alertsTitled(kCommError), 1);
        EXPECT_EQ(dialogs.pending(), 0);
    }

    std::unique_ptr<ZOKAComponent> page;
    int readsBefore = 0;
};
} // namespace

TEST_F(TransferLinkTest, ALinkClosedUnderAReadEndsItOfflineWithoutReachingTheDeviceAndTellsOnce)
{
    readWhileARemoteMessageLosesTheLink(kOfflineAnswer);
    EXPECT_EQ(connectedDevice, nullptr);
    EXPECT_EQ(readsRun() - readsBefore, 1);
    EXPECT_EQ(deviceSettingsSource, 2); // read from the device, then offline
    // The task's reads never reached the device: the last it heard were the
    // four attempts of the remote message's write, which got no answer.
    const std::vector<bytes> heard = requests();
    ASSERT_GE(heard.size(), 4u);
    const bytes failedWrite = heard.back();
    EXPECT_NE(failedWrite[0] & 0x40, 0);
    for (size_t k = heard.size() - 4; k < heard.size(); ++k)
        EXPECT_EQ(heard[k], failedWrite);
}

TEST_F(TransferLinkTest, ALinkClosedUnderAReadAndReopenedIsReadAgainWithoutASecondBox)
{
    readWhileARemoteMessageLosesTheLink(kRetry);
    ASSERT_NE(connectedDevice, nullptr);
    // The read whose link was closed ended; a fresh one read the reopened device.
    EXPECT_EQ(readsRun() - readsBefore, 2);
    EXPECT_EQ(deviceSettingsSource, 1);
    const std::vector<bytes> heard = requests();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back()[0] & 0x40, 0) << "the device was read last";
    // The preset the remote message chose reached the reopened device (in
    // the device's 0.05 dB steps).
    EXPECT_NEAR(sentMixer.gain_trim[0], dspPresets[0].gain_trim[0], 0.05f);
}

TEST_F(TransferLinkTest, ADragWriteFailedWhileABoxWasUpIsReportedWhenItClosesAndALaterLoadGoesThrough)
{
    goOnline();
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const juce::File saved = folder.getFile().getChildFile("room.zeqc");
    delegate->project = currentProject;
    dialogs.expectFile("Save measurement data as...", saved);
    ASSERT_TRUE(delegate->saveMeasurementAs());

    // Another operation's box is up while a drag step's write gets no answer.
    auto drag = delegate->beginMixerDrag();
    juce::Component box;
    box.enterModalState(false);
    sim.inject(zeqtest::ZeqSimFault::drop_reply, 4);
    MixerState mixer = delegate->project.mixer;
    mixer.gain_trim[0] += 1.0f;
    delegate->project.mixer = mixer;
    delegate->setMixerState(mixer, false);
    connectedDevice->waitForWrites(); // failed, and its listener told
    settle();
    EXPECT_EQ(alertsTitled(kCommError), 0) << "reported while the box was up";

    // The box closes: the lost link is reported then, by itself.
    bool reported = false;
    dialogs.expectAlert(kCommError, kRetry, [&](const ScriptedDialogs::Request&) { reported = true; });
    box.exitModalState(0);
    ASSERT_TRUE(dispatchUntil([&] { return reported; })) << "no report after the box closed";
    ASSERT_NE(connectedDevice, nullptr);
    delegate->endMixerDrag(std::move(drag));
    connectedDevice->waitForWrites();
    EXPECT_EQ(connectedDevice->takeFailure(), 0);

    // A load after it sends the loudspeaker format and its mixer: not refused.
    sim.clearLog();
    EXPECT_TRUE(delegate->loadMeasurement(saved.getFullPathName()));
    EXPECT_EQ(alertsTitled(kCommError), 1);
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_NE(connectedDevice, nullptr);
    EXPECT_FALSE(requests().empty());
}
