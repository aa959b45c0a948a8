// Firmware update with its recovery loop, the two-pass reflash, the restore
// after an update, the HDMI update and the about box.
#include "setwright/ZEQDelegate.h"

#include "device/zeq_exchange.h"
#include "device/zeq_firmware.h"
#include "device/zeq_sleep.h"
#include "device/zeq_status.h"
#include "setwright/FirmwareImages.h"
#include "setwright/VersionText.h"
#include "setwright/ZEQAlert.h"
#include "setwright/ZEQMainComponent.h"
#include "ui/BackgroundTask.h"

namespace {

// Power-state waits poll every 250 ms for at most 60 s; a device that never
// gets there fails the flow instead of holding Setwright forever.
constexpr long powerPollUs = 250000;
constexpr int powerPolls = 240;
constexpr int powerStandby = 0;
constexpr int powerRunning = 2;

// The HDMI 2.0b hardware and the HDMI firmware Setwright carries for it.
constexpr int hdmiKind20b = 0x38;
constexpr int hdmiCarried = 46052;

const char* const firmwareFailedTitle = "WARNING: ZEQ firmware update failed!";
const char* const offlineTitle = "No ZEQ connected";
const char* const offlineMessage =
    "Setwright runs offline.\n"
    "Connect ZEQ and start Setwright again to update its firmware.";
const char* const aboutNotice =
    "Setwright edits the settings of the ZEQ multichannel audio processor\n"
    "and updates its firmware.";

// The versions a finished update leaves on the device, one per line.
juce::String versionsOnDevice(const zeq_device& v)
{
    return "Microcontroller firmware " + versiontext::microcontroller(v) + "\nDSP firmware " + versiontext::dsp(v)
           + "\nHDMI firmware " + versiontext::hdmi(v);
}

// Firmware tasks show each upload's share of its bytes (the restore after an
// update its share of its steps) as a bar and a percentage, from the start:
// no stage is a bar without a fraction.
TaskSpec firmwareTask(const juce::String& title)
{
    TaskSpec task { title, true, false };
    task.percentage = true;
    return task;
}

// Shows an upload's share of its bytes in the task's progress box while it lives.
class UploadProgress
{
public:
    UploadProgress(zeq_device* device, TaskContext& context) : link(device != nullptr ? device->link : nullptr)
    {
        if (link != nullptr)
            link->upload_observer = { toTask, &context };
    }
    ~UploadProgress()
    {
        if (link != nullptr)
            link->upload_observer = { nullptr, nullptr };
    }

private:
    static void toTask(void* user, uint64_t done, uint64_t total)
    {
        static_cast<TaskContext*>(user)->setProgress((double)done / (double)total);
    }
    zeq_link* link;
};

// True once a read succeeds with standby (0), or reports running (2 or more,
// whatever the reads return) when `running`.
bool waitForPower(zeq_device* device, bool running)
{
    for (int poll = 0; poll < powerPolls; ++poll) {
        int state = -1;
        const int status = zeq_get_power_state(device, &state);
        if (running ? state >= powerRunning : (status == 0 && state == powerStandby))
            return true;
        zeq_usleep(powerPollUs);
    }
    return false;
}

// A question before a flash: Escape and the first button answer no.
bool confirmFlash(const juce::String& title, const juce::String& message, const juce::String& yes)
{
    return ZEQAlert::choose(title, message, { "No", yes }, 0) == 1;
}

} // namespace

bool ZEQDelegate::readFirmware(FirmwareImages& images, std::initializer_list<int> which)
{
    const juce::String problem = images.load(FirmwareImages::folder(preferences), which);
    if (problem.isEmpty())
        return true;
    ZEQAlert::warn("ZEQ firmware images", problem + "\n\nNothing was sent to ZEQ.", { "OK" });
    return false;
}

int ZEQDelegate::rereadVersion()
{
    if (mirror.handle == nullptr)
        return ZEQ_LINK_ERR_MODE;
    const int status = zeq_read_version(mirror.handle, &mirror.version);
    if (status == 0) {
        copyVersionIntoDevice();
        refreshInfoPage();
    }
    return status;
}

void ZEQDelegate::reportUpdateFinished(const juce::String& title)
{
    ZEQAlert::ask(title, "The update has finished. ZEQ now has:\n" + versionsOnDevice(mirror.version), { "OK" });
}

int ZEQDelegate::updateZEQ(int mode)
{
    FirmwareImages images;
    if (!readFirmware(images, { FirmwareImages::microcontroller, FirmwareImages::dsp }))
        return ZEQ_ERR_ARGUMENT;

    int status = mirror.handle != nullptr ? 0 : ZEQ_LINK_ERR_MODE;
    if (status == 0 && mode == 0) {
        status = zeq_set_power_state(mirror.handle, 0);
        if (status == 0 && !waitForPower(mirror.handle, false))
            status = ZEQ_ERR_REPLY;
        // Settings the device does not keep by itself are read back so the
        // restore after the update sends what it held.
        if (status == 0 && mirror.setup.save_off) {
            readZEQdata();
            if (mirror.handle == nullptr)
                status = ZEQ_LINK_ERR_MODE;
        }
    }

    struct MyTask final : BackgroundTask
    {
        MyTask(zeq_device* d, const FirmwareImages& i, int s) : device(d), images(i), status(s) {}
        void run(TaskContext& context) override
        {
            context.setProgress(0.0);
            if (status != 0)
                return;
            const UploadProgress shown(device, context);
            const auto& mcu = images.get(FirmwareImages::microcontroller);
            const auto& dsp = images.get(FirmwareImages::dsp);
            context.setStatusMessage("Updating Microcontroller");
            status = zeq_update_mcu(device, mcu.data(), mcu.size());
            // The DSP goes too, so both halves of a broken pair get rewritten.
            context.setStatusMessage("Updating DSP");
            status |= zeq_update_dsp(device, dsp.data(), dsp.size());
        }
        zeq_device* device;
        const FirmwareImages& images;
        int status;
    };

    MyTask task(mirror.handle, images, status);
    TaskRunner::get().run(firmwareTask("ZEQ Firmware"), task);
    status = task.status;
    if (status == 0 && mode != 1)
        status = zeq_send_reset(mirror.handle);
    return status;
}

int ZEQDelegate::restoreZEQ(bool fullSend)
{
    struct MyTask final : BackgroundTask
    {
        MyTask(ZEQDeviceMirror& m, bool all) : mirror(m), sendAll(all) {}
        // Its steps as its share done: the five groups (when sent), the
        // permanent store, the device running again.
        void run(TaskContext& context) override
        {
            const int steps = (sendAll ? 5 : 0) + 2;
            int done = 0;
            const auto stepsDone = [&](int n) { context.setProgress((double)(done += n) / steps); };
            context.setProgress(0.0);
            zeq_device* d = mirror.handle;
            if (d == nullptr) {
                status = ZEQ_LINK_ERR_MODE;
                return;
            }
            if (sendAll) {
                status = sendEveryGroup(d, mirror);
                if (status != 0)
                    return;
                stepsDone(5);
            }
            status = zeq_store_settings(d);
            if (status != 0)
                return;
            stepsDone(1);
            status = zeq_set_power_state(d, 1);
            if (!waitForPower(d, true) && status == 0)
                status = ZEQ_ERR_REPLY;
            stepsDone(1);
        }
        ZEQDeviceMirror& mirror;
        const bool sendAll;
        int status = 0;
    };

    MyTask task(mirror, fullSend);
    TaskRunner::get().run(firmwareTask("Restoring ZEQ Settings..."), task);
    return task.status;
}

int ZEQDelegate::updateFirmware()
{
    if (mirror.handle == nullptr)
        return ZEQ_LINK_ERR_MODE;
    // A missing image is not a device fault: say so and keep the device.
    {
        FirmwareImages images;
        if (!readFirmware(images, { FirmwareImages::microcontroller, FirmwareImages::dsp }))
            return ZEQ_ERR_ARGUMENT;
    }
    for (bool first = true;; first = false) {
        int status = updateZEQ(first ? 0 : 1);
        // The second pass resets the device; its failure is a failure too.
        if (!first && status == 0)
            status = updateZEQ(2);
        if (status == 0)
            status = restoreZEQ(true);
        if (status == 0)
            status = rereadVersion();
        if (status == 0) {
            reportUpdateFinished("ZEQ Firmware");
            return 0;
        }

        const int answer = ZEQAlert::warn(firmwareFailedTitle,
                                         "Retry updating ZEQ. If it fails repeatedly,\n"
                                         "continue and save data as a backup.\n",
                                         { "Retry", "Continue" });
        closeDevice();
        if (answer != 1) {
            refreshInfoPage();
            return status;
        }
        openDevice();
    }
}

void ZEQDelegate::updateHDMI()
{
    if (mirror.handle == nullptr)
        return;
    zeq_device& device = mirror.device;
    bool storeFirst = true;
    const int kind = device.hdmi_hw;
    if (kind != hdmiKind20b && kind != 0) {
        ZEQAlert::ask("HDMI", "HDMI firmware is up to date.\n", { "OK" });
        return;
    }
    if (zeqFirmwareOf(device) != zeqLatestFirmware || device.fw_patch != 0) {
        ZEQAlert::warn("HDMI can not be updated", "First update ZEQ Firmware.\n", { "OK" });
        return;
    }
    const int version = zeqVersionNumber(device.hdmi_major, device.hdmi_minor);
    if (kind == 0) {
        if (!confirmFlash("HDMI hardware version unrecognisable.\n", "Do you want to update assuming HDMI 2.0b?\n",
                          "Update"))
            return;
        device.hdmi_hw = hdmiKind20b;
        storeFirst = false;
    } else if (version == hdmiCarried) {
        if (!confirmFlash("HDMI firmware is already up to date\n", "Do you want to flash the same update again?\n",
                          "Update Again"))
            return;
    } else if (version == 0) {
        ZEQAlert::warn("HDMI has no valid firmware", "If ZEQ display shows error, click it away before proceeding.\n",
                      { "OK" });
        storeFirst = false;
    } else if (version > hdmiCarried) {
        if (!confirmFlash("HDMI firmware is newer than this Setwright software\n",
                          "Do you want to update HDMI to an older version?\n", "Update to Older Version"))
            return;
    }

    FirmwareImages images;
    if (!readFirmware(images, { FirmwareImages::hdmiPart, FirmwareImages::hdmiMicrocontroller }))
        return;

    struct MyTask final : BackgroundTask
    {
        MyTask(zeq_device* d, const FirmwareImages& i, bool s) : device(d), images(i), storeFirst(s) {}
        void run(TaskContext& context) override
        {
            context.setProgress(0.0);
            // A failed store ends the task: the user hears of it once it has
            // ended, and the upload runs as a task of its own.
            if (storeFirst && zeq_store_settings(device) != 0) {
                storeFailed = true;
                return;
            }
            const UploadProgress shown(device, context);
            const auto& part = images.get(FirmwareImages::hdmiPart);
            const auto& mcu = images.get(FirmwareImages::hdmiMicrocontroller);
            context.setStatusMessage("Updating HDMI 2.0b HDCP");
            status = zeq_update_hdmi_parts(device, part.data(), part.size(), nullptr, 0);
            if (status != 0)
                return;
            context.setStatusMessage("Updating HDMI 2.0b Microcontroller");
            status = zeq_update_hdmi_mcu(device, mcu.data(), mcu.size());
            if (status != 0)
                return;
            // Every byte is sent: the bar stays full while the device restarts.
            context.setStatusMessage("Restarting ZEQ");
            status = zeq_set_power_state(device, 0);
            if (status == 0 && !waitForPower(device, false))
                status = ZEQ_ERR_REPLY;
            if (status == 0)
                status = zeq_set_power_state(device, 1);
            if (status == 0 && !waitForPower(device, true))
                status = ZEQ_ERR_REPLY;
        }
        zeq_device* device;
        const FirmwareImages& images;
        const bool storeFirst;
        bool storeFailed = false;
        int status = 0;
    };

    MyTask task(mirror.handle, images, storeFirst);
    TaskRunner::get().run(firmwareTask("HDMI Firmware"), task);
    int status = task.status;
    if (task.storeFailed) {
        ZEQAlert::warn("HDMI", "Could not save HDMI version to eeprom.\n", { "Continue" });
        MyTask upload(mirror.handle, images, false);
        TaskRunner::get().run(firmwareTask("HDMI Firmware"), upload);
        status = upload.status;
    }
    if (status == 0)
        status = rereadVersion();
    if (status == 0)
        reportUpdateFinished("HDMI Firmware");
    else
        ZEQAlert::warn("Error", "HDMI firmware update failed!\nRestart ZEQ and Setwright and try again.\n", { "OK" });
}

void ZEQDelegate::showAbout()
{
    auto* app = juce::JUCEApplicationBase::getInstance();
    const juce::String title = app != nullptr ? app->getApplicationName() : juce::String("Setwright");
    const juce::String message = juce::String(aboutNotice) + "\n\nVersion " + zeqOwnVersion;
    // Escape closes the box; it never starts an update.
    const int answer = ZEQAlert::choose(title, message, { "Close", "ZEQ Firmware Update", "HDMI Firmware Update" }, 0);
    if ((answer == 1 || answer == 2) && !isOnline()) {
        ZEQAlert::ask(offlineTitle, offlineMessage, { "OK" });
        return;
    }
    if (answer == 1) {
        const zeq_device& v = mirror.version;
        const bool latest = zeqFirmwareOf(v) == zeqLatestFirmware && v.fw_patch == 0 && zeqDspOf(v) == zeqLatestDsp;
        if (latest
            && ZEQAlert::choose("Notice", "ZEQ already has the latest firmware.", { "Don't Update", "Update ZEQ" }, 0) != 1)
            return;
        updateFirmware();
    } else if (answer == 2) {
        updateHDMI();
    }
}
