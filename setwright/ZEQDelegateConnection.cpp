// Opening and closing the link, the communication-error loop, the start-up
// connection with its version and power checks, and the read of every group.
#include "setwright/ZEQDelegate.h"

#include "device/zeq_commands.h"
#include "device/zeq_exchange.h"
#include "device/zeq_validate.h"
#include "setwright/ZEQAlert.h"
#include "ui/BackgroundTask.h"
#include "ui/CannotConnectMessage.h"

#include <cstring>

namespace {

// Setwright talks to firmware 8.1 .. 10.1.
constexpr int oldestFirmware = 8001;
// Versions are compared as major times 1000 plus minor, so 8.1 is 8001 and 8.7 is 8007. This limit
// serves twice in connect: newer firmware is refused, older firmware inside the window gets the
// offer to update.
constexpr int newestFirmware = zeqLatestFirmware;
// From 8.7 on a running device reports power state 2, before it 1.
constexpr int powerTwoFirmware = 8007;

const char* const versionTitle = "Can not read ZEQ version";
const char* const versionMessage = "Make sure ZEQ is connected and powered on.";
const char* const firmwareFailedTitle = "WARNING: ZEQ firmware update failed!";

} // namespace

// A non-null handle is the sign of an open link, and it points at the mirror's own device record.
// With the link already open nothing is reopened.
bool ZEQDelegate::openDevice()
{
    if (mirror.handle != nullptr)
        return true;
    if (zeq_open(&mirror.device, ZEQ_OPEN_BAUD) == 0)
        mirror.handle = &mirror.device;
    return mirror.handle != nullptr;
}

void ZEQDelegate::closeDevice()
{
    if (mirror.handle == nullptr)
        return;
    zeq_close(mirror.handle);
    mirror.handle = nullptr;
}

// Returns either with the link open again or with a null handle, so callers must test the handle
// and repeat their transfer themselves; nothing is resent or reread here.
void ZEQDelegate::handleCommError()
{
    for (;;) {
        // Closing comes first because openDevice returns at once while the handle is set, which
        // would make a retry succeed without opening anything.
        closeDevice();
        const int answer = ZEQAlert::warn(
            "An error occurred while communicating with ZEQ.\n",
            "Please reconnect ZEQ and retry.\nIf you go to Offline Mode now your ZEQ will be left in an "
            "inconsistent state.",
            { "Retry", "Go to Offline Mode" });
        if (answer != 1) {
            if (titleHandler)
                titleHandler(false);
            refreshInfoPage();
            return;
        }
        if (openDevice())
            return;
    }
}

// The version bytes and model code of the last read become the open device's.
void ZEQDelegate::copyVersionIntoDevice()
{
    const zeq_device& v = mirror.version;
    zeq_device& d = mirror.device;
    std::memcpy(d.loader_info, v.loader_info, sizeof d.loader_info);
    d.fw_major = v.fw_major;
    d.fw_minor = v.fw_minor;
    d.fw_patch = v.fw_patch;
    d.dsp_major = v.dsp_major;
    d.dsp_minor = v.dsp_minor;
    d.hdmi_hw = v.hdmi_hw;
    d.hdmi_major = v.hdmi_major;
    d.hdmi_minor = v.hdmi_minor;
    std::memcpy(d.version_extra, v.version_extra, sizeof d.version_extra);
    d.model = v.model;
}

// The result is true offline as well; whether there is a link shows in mirror.handle. Each stage
// runs only if the one before left online set, and the groups are cleared first so that nothing
// from an earlier connection remains.
bool ZEQDelegate::connect()
{
    mirror.control = {};
    mirror.presets = {};
    mirror.inputs = {};
    mirror.calibration = {};
    mirror.setup = {};
    mirror.version = {};
    mirror.adhoc = {};

    // Each step either goes on with the device open or ends offline.
    bool online = false;
    for (;;) {
        if (openDevice()) {
            online = true;
            break;
        }
        const int answer = ZEQAlert::warn("Can not connect to ZEQ", cannotConnectMessage("Roomwright"), { "Retry", "Continue Offline" });
        if (answer != 1)
            break;
    }

    if (online) {
        while (zeq_read_version(mirror.handle, &mirror.version) != 0) {
            const int answer = ZEQAlert::warn(versionTitle, versionMessage,
                                             { "Retry", "Reset ZEQ", "Continue Offline" });
            // The second update step runs only if the first returned 0. Whatever the outcome, the
            // version is then read again, and a further failure brings the question back.
            if (answer == 2) {
                if (updateZEQ(1) == 0)
                    updateZEQ(2);
            } else if (answer != 1) {
                closeDevice();
                online = false;
                break;
            }
            // The update calls work on the same link, so the handle is tested before the loop
            // condition uses it again.
            if (mirror.handle == nullptr) {
                online = false;
                break;
            }
        }
    }

    if (online) {
        // Firmware 8.6 is 8006 and must report state 1; 8.7 is 8007 and must report 2.
        const int expected = zeqFirmwareOf(mirror.version) < powerTwoFirmware ? 1 : 2;
        for (;;) {
            int state = -1;
            // A failed query ends offline without a question, while an unexpected state is taken
            // as standby and can be retried for as long as the user likes.
            if (zeq_get_power_state(mirror.handle, &state) != 0) {
                closeDevice();
                online = false;
                break;
            }
            if (state == expected)
                break;
            if (ZEQAlert::ask("ZEQ is in standby", "Power on ZEQ and retry.", { "Retry", "Continue Offline" }) != 1) {
                closeDevice();
                online = false;
                break;
            }
        }
    }

    if (online) {
        // The version is read anew once the power state is right, and it is this second reading
        // that goes into the open device and through the firmware check.
        while (zeq_read_version(mirror.handle, &mirror.version) != 0) {
            if (ZEQAlert::warn(versionTitle, versionMessage, { "Retry", "Continue Offline" }) != 1) {
                closeDevice();
                online = false;
                break;
            }
        }
        if (online)
            copyVersionIntoDevice();
    }

    if (online) {
        const int v = zeqFirmwareOf(mirror.version);
        if (v < oldestFirmware || v > newestFirmware) {
            // Firmware 8000 lies below the window, so Setwright counts as too new and an upgrade
            // is offered; a version above newestFirmware gets the opposite texts and a downgrade.
            const bool tooNew = v < oldestFirmware;
            const juce::String title = tooNew ? "WARNING: Setwright is too new for ZEQ's firmware version!"
                                              : "WARNING: Setwright is too old for ZEQ's firmware version!";
            const juce::String message =
                juce::String(tooNew ? "Use an older version of Setwright.\n\nAlternatively you can upgrade to ZEQ %s.\n"
                                    : "Use a newer version of Setwright.\n\nAlternatively you can downgrade to ZEQ %s.\n")
                    .replace("%s", zeqOwnVersion)
                + "Note that this will reset all settings in ZEQ.";
            const juce::String change = tooNew ? "Upgrade and reset ZEQ" : "Downgrade and reset ZEQ";
            if (ZEQAlert::warn(title, message, { change, "Continue Offline" }) == 1) {
                // The chain stops at the first failure. The version is read again between the two
                // update steps so that the second one works with a device record that matches what
                // the first one left.
                bool changed = updateZEQ(1) == 0 && mirror.handle != nullptr
                               && zeq_read_version(mirror.handle, &mirror.version) == 0;
                if (changed) {
                    copyVersionIntoDevice();
                    changed = updateZEQ(2) == 0 && restoreZEQ(false) == 0;
                }
                if (changed)
                    reportUpdateFinished("ZEQ Firmware");
                // Firmware outside the window, or half flashed, must not be worked with.
                if (!changed) {
                    ZEQAlert::warn(firmwareFailedTitle,
                                  "ZEQ could not be updated. Setwright continues in offline mode.", { "OK" });
                    closeDevice();
                }
            } else {
                closeDevice();
            }
        }
    }

    // This covers every way of ending offline above. A refused ZEQ may have left its own model in
    // mirror.version, and setOfflineDefaults chooses by that model, so it is set here before
    // readZEQdata runs.
    if (mirror.handle == nullptr) {
        mirror.device = {};
        mirror.version.model = ZEQ_MODEL_4096;
    }

    readZEQdata();

    // The handle is tested again because readZEQdata can itself end offline. Either an older
    // firmware or an older DSP version is enough to bring up the offer.
    if (mirror.handle != nullptr
        && (zeqFirmwareOf(mirror.version) < newestFirmware || zeqDspOf(mirror.version) < zeqLatestDsp)) {
        if (ZEQAlert::warn("WARNING: Setwright is newer than ZEQ's firmware version!",
                          "Files can be loaded and saved when needed,\nbut certain functions may be disabled.\n"
                          "Please update the ZEQ firmware.",
                          { "Update ZEQ", "Continue without updating" })
            == 1)
            updateFirmware();
    }
    return true;
}

// The defaults depend on mirror.version.model, which must be set beforehand. It is copied to a
// local first, as the version record itself is initialised near the end.
void ZEQDelegate::setOfflineDefaults()
{
    const int model = mirror.version.model;
    zeq_control_init(&mirror.control);
    zeq_setup_init(&mirror.setup, model);
    zeq_speaker_config& speaker = mirror.setup.speaker;
    switch (model) {
        case ZEQ_MODEL_577:
        case ZEQ_MODEL_1089:
            speaker.speaker_fmt = 0; // "2"
            speaker.sub = 0;
            break;
        case ZEQ_MODEL_2113:
            speaker.speaker_fmt = 11; // "5-I"
            speaker.sub = 1;
            break;
        case ZEQ_MODEL_4096:
        case 4161:
            speaker.speaker_fmt = 13; // "5-I + 4H"
            speaker.sub = 1;
            break;
        default:
            speaker = {};
            break;
    }
    // Validation works in place and comes after the switch, so the formats chosen there are
    // checked against the model too.
    zeq_setup_validate(&mirror.setup, &mirror.setup, model);
    zeq_inputs_init(&mirror.inputs, model);
    zeq_calibration_init(&mirror.calibration, model);
    zeq_presets_init(&mirror.presets);
    zeq_device_init_offline(&mirror.version);
    mirror.adhoc.balance = 0;
    mirror.adhoc.sub_gain_dB = 0;
}

// Reads every group straight into `into` on the task's thread, while the
// message thread waits; stops at the first failure.
int ZEQDelegate::readDevice(ZEQDeviceMirror& into)
{
    struct MyTask final : BackgroundTask
    {
        MyTask(zeq_device* d, ZEQDeviceMirror& m) : device(d), mirror(m) {}
        void run(TaskContext& context) override
        {
            context.setProgress(-1);
            zeq_device* d = device;
            // After a failure the target is a mixture: if the inputs cannot be read, control and
            // setup are already new while presets and calibration are still old. Callers must
            // replace or discard the target when the status is not 0.
            status = zeq_read_control(d, &mirror.control);
            if (status == 0)
                status = zeq_read_setup(d, &mirror.setup);
            if (status == 0)
                status = zeq_read_inputs(d, &mirror.inputs);
            if (status == 0)
                status = zeq_read_presets(d, &mirror.presets);
            if (status == 0)
                status = zeq_read_calibration(d, &mirror.calibration);
            if (status == 0)
                status = zeq_read_version(d, &mirror.version);
            if (status == 0)
                status = zeq_read_adhoc(d, &mirror.adhoc);
        }
        zeq_device* device;
        ZEQDeviceMirror& mirror;
        int status = 0;
    };

    // The link is always the mirror's, even when the target is another object. The task lives on
    // this stack frame and holds a reference to the target, so run must not return before the task
    // has ended.
    MyTask task(mirror.handle, into);
    TaskRunner::get().run({ "Reading data from ZEQ...", false, false }, task);
    if (task.status == 0) {
        // The model comes from the version just read, not from the earlier one, and the checks are
        // skipped after a failure because the groups may then be incomplete.
        const int model = into.version.model;
        zeq_control_validate(&into.control, &into.control);
        zeq_setup_validate(&into.setup, &into.setup, model);
        zeq_inputs_validate(&into.inputs, &into.inputs, ZEQ_NUM_PRESETS, model);
        zeq_presets_validate(&into.presets, &into.presets);
        zeq_calibration_validate(&into.calibration, &into.calibration);
    }
    return task.status;
}

void ZEQDelegate::readZEQdata()
{
    bool read = false;
    // Each failed read goes through handleCommError, which either reopens the link for another
    // pass or clears the handle and so ends the loop.
    while (mirror.handle != nullptr) {
        if (readDevice(mirror) == 0) {
            read = true;
            break;
        }
        handleCommError();
    }
    // The defaults also overwrite whatever a broken read left half filled in the mirror.
    if (!read)
        setOfflineDefaults();

    // Three baselines start out equal: initial is what revertToInitial goes back to, deviceHeld is
    // what ZEQ is taken to hold, and kept is the state of the last open or save. Right after this
    // call nothing counts as unsent or unsaved.
    initial = snapshotOfMirror();
    deviceHeld = initial;
    kept = initial;
    refreshEveryPage();
}

// The handle, the device record and the version are left out, since they describe the link and not
// the user's settings.
ZEQDelegate::Snapshot ZEQDelegate::snapshotOfMirror() const
{
    Snapshot s;
    s.control = mirror.control;
    s.presets = mirror.presets;
    s.inputs = mirror.inputs;
    s.calibration = mirror.calibration;
    s.setup = mirror.setup;
    s.adhoc = mirror.adhoc;
    return s;
}

// The live values in adhoc are not compared: settings files do not store them, so changing them
// alone gives nothing to save. unsentGroups does compare them.
bool ZEQDelegate::mirrorDiffersFrom(const Snapshot& s) const
{
    return recordsDiffer(mirror.control, s.control) || recordsDiffer(mirror.presets, s.presets)
           || recordsDiffer(mirror.inputs, s.inputs) || recordsDiffer(mirror.calibration, s.calibration)
           || recordsDiffer(mirror.setup, s.setup);
}

// Compares with deviceHeld and returns page titles for the question in resynchronise. Control,
// setup and the live values share one entry, so a change in all three still gives a single "Misc".
juce::StringArray ZEQDelegate::unsentGroups() const
{
    const Snapshot& held = deviceHeld;
    juce::StringArray pages;
    if (recordsDiffer(mirror.presets, held.presets))
        pages.add("Sound Settings");
    if (recordsDiffer(mirror.inputs, held.inputs))
        pages.add("Inputs");
    if (recordsDiffer(mirror.calibration, held.calibration))
        pages.add("Outputs");
    if (recordsDiffer(mirror.control, held.control) || recordsDiffer(mirror.setup, held.setup)
        || recordsDiffer(mirror.adhoc, held.adhoc))
        pages.add("Misc");
    return pages;
}

// True means that no edit in the window was lost: either nothing was unsent or it has now been
// sent. False means that the user took ZEQ's settings over unsent edits, or that the link stayed
// closed.
bool ZEQDelegate::resynchronise()
{
    // Sends the window's groups, then its live values, and applies the presets.
    struct MyTask final : BackgroundTask
    {
        MyTask(zeq_device* d, const ZEQDeviceMirror& m) : device(d), groups(m) {}
        void run(TaskContext& context) override
        {
            context.setProgress(-1);
            status = sendEveryGroup(device, groups);
            if (status == 0)
                status = zeq_send_adhoc(device, &groups.adhoc);
            if (status == 0)
                status = zeq_apply_presets(device);
        }
        zeq_device* device;
        const ZEQDeviceMirror& groups;
        int status = 0;
    };

    while (mirror.handle != nullptr) {
        // Reading into a copy keeps the window's edits intact if the read fails or the user
        // decides to send them.
        ZEQDeviceMirror fresh = mirror;
        int status = readDevice(fresh);
        // The comparison must come before the mirror is overwritten below. After a failed send
        // deviceHeld is unchanged, so the next pass finds the same pages and asks again.
        const juce::StringArray unsent = unsentGroups();
        bool sendWindow = false;
        if (status == 0 && !unsent.isEmpty())
            sendWindow = ZEQAlert::ask("ZEQ is connected again.",
                                       "ZEQ did not receive the changes made on these pages: " + unsent.joinIntoString(", ")
                                           + ".\nIt may also have restarted with other settings.\n\n"
                                             "Send Setwright's settings to ZEQ, or take the settings ZEQ holds now?",
                                       { "Send Setwright's Settings", "Take ZEQ's Settings" })
                         == 1;
        if (status == 0 && sendWindow) {
            MyTask task(mirror.handle, mirror);
            TaskRunner::get().run({ "Sending data to ZEQ...", false, false }, task);
            status = task.status;
        } else if (status == 0) {
            // Also taken when nothing was unsent, which picks up settings that changed in ZEQ
            // meanwhile. The groups are copied one by one so that the mirror's device record and
            // handle are not replaced by the copy's older ones.
            mirror.control = fresh.control;
            mirror.presets = fresh.presets;
            mirror.inputs = fresh.inputs;
            mirror.calibration = fresh.calibration;
            mirror.setup = fresh.setup;
            mirror.adhoc = fresh.adhoc;
        }
        if (status == 0) {
            mirror.version = fresh.version;
            copyVersionIntoDevice();
            // From here the mirror and ZEQ agree whichever side won. The initial and kept
            // snapshots stay as they are, so reverting and the check for unsaved edits still refer
            // to the earlier states.
            deviceHeld = snapshotOfMirror();
            refreshEveryPage();
            return unsent.isEmpty() || sendWindow;
        }
        handleCommError();
    }
    return false;
}
