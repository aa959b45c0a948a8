// Device connection and start-up state: opening the device with its checks,
// the communication-error dialog every device operation falls back to, and
// the project state the window set-up starts from.
#include "roomwright/controller/MEZDelegate.h"

#include "common/playrec.h"
#include "common/roomfit.h"
#include "device/zeq_commands.h"
#include "device/zeq_device.h"
#include "device/zeq_exchange.h"
#include "device/zeq_formats.h"
#include "device/zeq_status.h"
#include "roomwright/audio/AudioDeviceNames.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/DeviceOpener.h"
#include "roomwright/controller/FatalExit.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "ui/BackgroundTask.h"
#include "ui/CannotConnectMessage.h"
#include "ui/Dialogs.h"
#include "ui/ZEQLoudspeakerSetupDialogFull.h"
#include "ui/ZEQLoudspeakerSetupDialogList.h"
#include "ui/ExternalText.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// The one firmware this version talks to: 10.1 as major * 1000 + minor.
constexpr int kSupportedMajor = 10;
// Held apart from the combined number because warnAndGoOffline prints major and minor separately.
constexpr int kSupportedMinor = 1;
constexpr int kSupportedFirmware = kSupportedMajor * 1000 + kSupportedMinor;
// Firmware that knows the calibration mode: above 9.000.
constexpr int kCalibrationModeFirmware = 9000;
// connect treats any other power state as standby.
constexpr int kPowerRunning = 2;
constexpr int kMicPositionPreset = 1;

constexpr int kRetry = 1;
constexpr int kLeave = 0;
constexpr int kAccept = 1;

// Packs the version into one number that can be compared: 10.1 becomes 10001 and 9.0 becomes 9000.
// The order holds as long as the minor part stays below 1000.
int firmwareOf(const zeq_device& device)
{
    return device.fw_major * 1000 + device.fw_minor;
}

// Needs an open device, since connectedDevice is used without a test; the callers check it first.
// 0 means success.
int setCalibrationMode(int on)
{
    return connectedDevice->exchange([on](zeq_device& d) { return zeq_set_calibration_mode(&d, on); });
}

// "Retry" or the way out (Escape); true for "Retry". A box about a failure
// shows the warning icon, one about the device's state the information icon.
bool askRetry(const juce::String& title, const juce::String& message, const juce::String& leaveText,
              juce::MessageBoxIconType icon = juce::MessageBoxIconType::WarningIcon)
{
    AlertRequest request;
    request.icon = icon;
    request.title = title;
    request.message = message;
    request.buttons = {{"Retry", kRetry, {}}, {leaveText, kLeave, juce::KeyPress(juce::KeyPress::escapeKey)}};
    return Dialogs::get().alert(request) == kRetry;
}

bool askRetryOrContinueOffline(const juce::String& title, const juce::String& message,
                               juce::MessageBoxIconType icon = juce::MessageBoxIconType::WarningIcon)
{
    return askRetry(title, message, "Continue Offline", icon);
}

// The format needs two %d, filled with the supported major and minor. This shows the message and
// no more: connect has closed the device beforehand, and it is the null connectedDevice that puts
// the rest of the start-up offline.
void warnAndGoOffline(const juce::String& title, const char* format)
{
    AlertRequest request;
    request.icon = juce::MessageBoxIconType::WarningIcon;
    request.title = title;
    request.message = juce::String::formatted(format, kSupportedMajor, kSupportedMinor);
    request.buttons = {{"OK", kAccept, juce::KeyPress(juce::KeyPress::returnKey)}};
    Dialogs::get().alert(request);
}

// An unknown model is logged and treated like ZEQ_MODEL_577, with the smallest of the values.
int softwareTypeOf(int model)
{
    switch (model) {
    case ZEQ_MODEL_577: return 2000;
    case ZEQ_MODEL_1089: return 4000;
    case ZEQ_MODEL_2113: return 8000;
    case ZEQ_MODEL_16:
    case 4161: return 16000;
    default:
        std::fputs("ERROR: unknown ZEQ model !\n", stderr);
        return 2000;
    }
}

// The main window shows " - offline" from now on; nothing without a window.
void showOfflineTitle()
{
    auto* app = dynamic_cast<RoomwrightApplication*>(juce::JUCEApplication::getInstance());
    if (app != nullptr && app->getMainWindow() != nullptr)
        app->getMainWindow()->setOnlineTitle(false);
}

// The last entry named `wanted`, else the system default; -1 when neither.
int chooseDevice(const char (&names)[kDeviceNameCount][kDeviceNameSize], const playrec_device_list& list,
                 const juce::String& wanted)
{
    // The first loop has no early exit, so with names A, B, A and A wanted the result is 2. It
    // stops at kDeviceNameCount because the names array holds no more than that, even if the list
    // is longer. The second loop runs only while nothing is chosen and takes the first entry whose
    // index is the default device.
    int chosen = -1;
    for (int i = 0; i < juce::jmin(list.count, kDeviceNameCount); ++i)
        if (wanted == externalText(names[i], kDeviceNameSize))
            chosen = i;
    for (int i = 0; chosen < 0 && i < list.count; ++i)
        if (list.default_device >= 0 && list.devices[i].index == list.default_device)
            chosen = i;
    return chosen;
}

// Turns a position in the list into the index playrec gave the device; the two can differ. -1
// passes through as "no device".
int deviceIdOf(const playrec_device_list& list, int chosen)
{
    return chosen >= 0 ? list.devices[chosen].index : -1;
}

void chooseAudioDevices(ProjectState& state)
{
    playrec_device_list inputs {};
    playrec_device_list outputs {};
    playrec_list_devices(&inputs, &outputs);
    DeviceNameLists& names = state.device_names;
    // The names are copied before the choice, because chooseDevice compares the preferences with
    // these copies. Both output choices search the same output list, each with its own preference.
    copyAudioDeviceNames(names.input_names, names.input_count, inputs);
    copyAudioDeviceNames(names.output_names, names.output_count, outputs);

    MEZPreferences& preferences = RoomwrightApplication::getPreferences();
    MeasurementSettings& m = state.measurement;
    m.input_device_index = chooseDevice(names.input_names, inputs, preferences.getSoundInputKey());
    m.output_device_index = chooseDevice(names.output_names, outputs, preferences.getSoundOutputKey());
    m.hp_output_device_index = chooseDevice(names.output_names, outputs, preferences.getSoundOutputHpKey());
    m.input_device_id = deviceIdOf(inputs, m.input_device_index);
    m.output_device_id = deviceIdOf(outputs, m.output_device_index);
    m.hp_output_device_id = deviceIdOf(outputs, m.hp_output_device_index);
}

// Offline nothing tells the configuration: the 2-output model has only one;
// the others are chosen in the setup dialog of the model.
zeq_speaker_config chooseOfflineSpeakerConfig(int model, const zeq_speaker_config& current)
{
    // Starts zeroed, so for the 2-output model everything but fl_map 1 and fr_map 2 stays 0 and no
    // dialog is shown.
    zeq_speaker_config chosen {};
    if (model == ZEQ_MODEL_577) {
        chosen.fl_map = 1;
        chosen.fr_map = 2;
        return chosen;
    }
    zeq_speaker_config initial {};
    zeq_check_speaker_config(&initial, &current, model);
    // dialog owns the component, while setup points to the same object through its setup
    // interface. setup is taken before the move, which empties the local pointer.
    std::unique_ptr<juce::Component> dialog;
    ZEQLoudspeakerSetupDialog* setup = nullptr;
    if (model == ZEQ_MODEL_1089) {
        auto list = std::make_unique<ZEQLoudspeakerSetupDialogList>(model, &initial);
        setup = list.get();
        dialog = std::move(list);
    } else {
        auto full = std::make_unique<ZEQLoudspeakerSetupDialogFull>(model, &initial);
        setup = full.get();
        dialog = std::move(full);
    }
    AlertRequest request;
    request.icon = juce::MessageBoxIconType::InfoIcon;
    request.title = "Choose Loudspeaker Setup";
    request.message = "See Chapter 4 of the Owner's Manual";
    request.buttons = {{"Continue", kAccept, juce::KeyPress(juce::KeyPress::returnKey)}};
    // Passed as a raw pointer, so dialog has to outlive the alert.
    request.custom = dialog.get();
    Dialogs::get().alert(request);
    // The alert's answer is not looked at: whatever is set in the dialog when it closes becomes
    // the configuration.
    setup->getSpeakerConfig(&chosen);
    return chosen;
}

// Each zone's loudspeakers: those whose device output lies in the zone.
void assignRooms(MeasurementSettings& m, const zeq_speaker_config& config, int model)
{
    // Bit n of a zone's mask stands for device output n, and bit s of a room for loudspeaker s. If
    // zone 0 is 6 (binary 110) and loudspeaker 0 is mapped to output 2, bit 0 of rooms[0] is set.
    // Loudspeakers mapped outside 0 to 15 join no room.
    zeq_room_zones zones {};
    zeq_multi_room_zones(&zones, &config, model);
    m.nrooms = zones.count;
    const int speakers = juce::jlimit(0, kMaxSpeakers, (int) m.nchan_spk);
    // Runs over all kRooms entries, so rooms beyond zones.count are cleared rather than left with
    // old loudspeakers.
    for (int z = 0; z < kRooms; ++z) {
        m.rooms[z] = 0;
        for (int s = 0; z < zones.count && s < speakers; ++s)
            if (m.chmap_spk[s] >= 0 && m.chmap_spk[s] < 16 && ((zones.zone[z] >> m.chmap_spk[s]) & 1u) != 0)
                m.rooms[z] |= 1ULL << s;
    }
}

// Longer text is cut to fit and the result is terminated either way. Taking the array by reference
// lets the compiler check its size.
void setName(char (&name)[kNameSize], const char* text)
{
    std::snprintf(name, kNameSize, "%s", text);
}
} // namespace

// Settles in turn the link, the firmware version, the power state and the calibration mode. Each
// stage can drop to offline, which shows as a null connectedDevice and makes the later loops fall
// through. It has to run before initStartupState, which relies on the model and software type set
// here.
void MEZDelegate::connect()
{
    // The audio library is set up once, even if connect is called again; a failure ends the
    // program.
    if (!playrec_initialized) {
        const int error = playrec_init(&noiseContext);
        if (error != 0) {
            std::fprintf(stderr, "ERROR (%d) in playrec_init!\n", error);
            fatalExit(-1);
        }
    }
    softwareType = 0;

    int versionModel = 0;
    // The first attempt is made directly, without a dialog; reopenDevice and its progress window
    // come in once the user chooses Retry.
    if (zeq_open(&deviceRecord, ZEQ_OPEN_BAUD) == 0)
        attachConnectedDevice();
    for (;;) {
        if (connectedDevice == nullptr) {
            if (!askRetryOrContinueOffline("Can not connect to ZEQ", cannotConnectMessage("Setwright")))
                break;
            // The result can be ignored, because the loop tests connectedDevice again.
            reopenDevice();
            continue;
        }
        zeq_device version {};
        if (connectedDevice->exchange([&](zeq_device& d) { return zeq_read_version(&d, &version); }) != 0) {
            closeDevice();
            if (!askRetryOrContinueOffline("Can not read ZEQ version", "Make sure ZEQ is connected and powered on."))
                break;
            reopenDevice();
            continue;
        }
        const int firmware = firmwareOf(version);
        // Just one version passes both tests: 10.0 gives 10000 and is too old, 10.2 gives 10002
        // and is too new, and 10.1 matches 10001.
        if (firmware < kSupportedFirmware) {
            closeDevice();
            warnAndGoOffline("WARNING: ZEQ firmware is too old for this Roomwright version!",
                             "Minimum supported version: PIC %d.%d.\nPlease update ZEQ firmware with Setwright "
                             "and try again.\nGoing to offline mode.");
        } else if (firmware > kSupportedFirmware) {
            closeDevice();
            warnAndGoOffline("WARNING: Roomwright is too old for ZEQ's firmware version!",
                             "Maximum supported version: PIC %d.%d.\nPlease update Roomwright and try "
                             "again.\nGoing to offline mode.");
        }
        // Also reached after a refused firmware, but the device is closed by then and the offline
        // branch below replaces the model.
        versionModel = version.model;
        break;
    }

    // Retry reads the state again, and going offline closes the device, which ends the loop. A
    // failed read, unlike standby, ends the program.
    while (connectedDevice != nullptr) {
        int state = 0;
        if (connectedDevice->exchange([&](zeq_device& d) { return zeq_get_power_state(&d, &state); }) != 0) {
            std::fputs("Could not read ZEQ's power status.\n", stderr);
            fatalExit(-1);
        }
        if (state == kPowerRunning)
            break;
        if (!askRetryOrContinueOffline("ZEQ is currently in standby.", "Please turn it on.",
                                       juce::MessageBoxIconType::InfoIcon))
            closeDevice();
    }

    // Ends when the mode is on or when handleCommError returns without a device.
    while (connectedDevice != nullptr && setCalibrationMode(1) != 0)
        handleCommError();

    int model = versionModel;
    if (connectedDevice == nullptr) {
        zeq_device_init_offline(&deviceRecord);
        model = ZEQ_MODEL_16;
    }
    // Set before the init calls below, which take their layout from modelCode.
    modelCode = model;
    softwareType = softwareTypeOf(model);

    deviceSettingsSource = 0;
    zeq_control_init(&deviceControl);
    zeq_setup_init(&deviceSetup, modelCode);
    zeq_inputs_init(&deviceInputs, modelCode);
    zeq_presets_init(&devicePresets);
}

// Leaves the calibration mode before closing, on firmware that has it. If the switch-off fails,
// handleCommError either reopens the device for another try or leaves none, which ends the loop.
void MEZDelegate::closeDevice()
{
    while (connectedDevice != nullptr && firmwareOf(connectedDevice->record()) > kCalibrationModeFirmware) {
        if (setCalibrationMode(0) == 0)
            break;
        handleCommError();
    }
    closeConnectedDevice();
}

// Returns either with a reopened device or with connectedDevice null after the user chose offline.
// Callers therefore have to test connectedDevice again before they repeat their operation. The
// status says why the link failed: after ZEQ_LINK_ERR_IO not even the single switch-off is tried.
void MEZDelegate::handleCommError(int status)
{
    for (;;) {
        if (connectedDevice != nullptr) {
            // One try only: on a dead link the switch-off fails again, and
            // going through closeDevice would bring us back here without end.
            if (firmwareOf(connectedDevice->record()) > kCalibrationModeFirmware && status != ZEQ_LINK_ERR_IO)
                setCalibrationMode(0);
            // The status described the link that is closed here and must not affect a later pass.
            status = 0;
            closeConnectedDevice();
        }
        if (!askRetry("An error occurred while communicating with ZEQ.\n",
                      "Please reconnect ZEQ and retry.\nIf you go to Offline Mode now your ZEQ will be left in an "
                      "inconsistent state.",
                      "Go to Offline Mode")) {
            showOfflineTitle();
            // Only the value 1 is turned into 2; a source of 0 stays as it is.
            if (deviceSettingsSource == 1)
                deviceSettingsSource = 2;
            return;
        }
        // The calibration mode stays as the device has it: it is not switched on again.
        if (reopenDevice())
            return;
    }
}

bool MEZDelegate::reopenDevice()
{
    // Opens into its own record, so deviceRecord keeps its old content until the attempt has
    // succeeded.
    struct MyTask : BackgroundTask
    {
        explicit MyTask(DeviceOpener& o) : opener(o) {}
        void run(TaskContext& context) override
        {
            context.setProgress(-1.0);
            result = opener.open(record, ZEQ_OPEN_BAUD, [&context] { return context.threadShouldExit(); });
        }
        DeviceOpener& opener;
        zeq_device record {};
        // Starts as failed, so a task that never gets to run counts as a failure.
        DeviceOpener::Result result = DeviceOpener::Result::failed;
    };

    MyTask task(*deviceOpener);
    TaskRunner::get().run({"Connecting to ZEQ...", true, true}, task);
    // Anything but opened, a cancelled attempt included, reports false and leaves the shared
    // record alone.
    if (task.result != DeviceOpener::Result::opened)
        return false;
    // The record is copied before attaching, the same order as in connect, where zeq_open fills
    // deviceRecord first.
    deviceRecord = task.record;
    attachConnectedDevice();
    return true;
}

void MEZDelegate::initStartupState(ProjectState& state)
{
    showVerification = false;
    verificationChannelCount = 0;
    verificationBassManaged = false;
    std::memset(&currentProject, 0, sizeof currentProject);
    std::memset(&savedProject, 0, sizeof savedProject);

    // Every block's start-up values, the format fields and tab selections among them.
    initProjectState(state, softwareType);
    // Comes after initProjectState, which would otherwise overwrite the chosen devices with
    // start-up values.
    chooseAudioDevices(state);

    MeasurementSettings& m = state.measurement;
    applyMicPositionPreset(m, kMicPositionPreset);
    setName(m.names_spk[0], "FL");
    setName(m.names_spk[1], "FR");
    // Provisional: assignRooms replaces it with the number of zones once the configuration is
    // known.
    m.nrooms = 1;
    state.display.spk_include = firstBits(m.nchan_spk);
    state.display.mic_include = firstBits(m.nchan_mic);
    for (int b = 0; b < kClarityBands; ++b)
        clarityBandLevels[b] = roomfit_model_level(m.sfreq_Hz, ROOMFIT_BLOCK, state.mixer.er_ms[b],
                                                   state.mixer.r_gain_dB[b], state.mixer.r_rt60_ms[b]);

    // Repeats until a configuration is read. After a failure handleCommError either reconnects,
    // and the device is read again, or goes offline, and the next pass takes the offline choice,
    // where status stays 0 and the loop ends.
    for (;;) {
        zeq_speaker_config config {};
        int status = 0;
        if (connectedDevice != nullptr)
            status = connectedDevice->exchange([&](zeq_device& d) { return zeq_read_speaker_config(&d, &config); });
        else
            config = chooseOfflineSpeakerConfig(getModelCode(), state.speaker_config);
        zeq_check_speaker_config(&state.speaker_config, &config, modelCode);
        if (status == 0)
            break;
        handleCommError();
    }

    // The layout goes first, because the room assignment works from the loudspeaker count and
    // output map in m.
    applyLoudspeakerLayout(state);
    assignRooms(m, state.speaker_config, modelCode);
    m.center_channel = findCenterChannel(m);

    // From here state and currentProject are separate copies, so values that arrive later, such as
    // sub_overhead_dB, have to be written to both.
    std::memcpy(&currentProject, &state, sizeof currentProject);
    updateLowCutSections();

    if (connectedDevice != nullptr) {
        readFromZEQ();
        state.measurement.sub_overhead_dB = currentMixer.sub_overhead_dB;
        currentProject.measurement.sub_overhead_dB = currentMixer.sub_overhead_dB;
        const int eqCount = (int) deviceCalibration.num_eq;
        state.mixer.neq = eqCount;
        currentMixer.neq = eqCount;
        // Checked before sendToZEQ, so nothing is sent by that call to a device whose equalizer
        // count differs from the mixer's.
        if (eqCount != kMixerEqSlotsMin) {
            std::fprintf(stderr, "But, NEQ is wrong!\n");
            fatalExit(-1);
        }
        sendToZEQ(false);
    } else {
        // Without a device the calibration and setup blocks get the model's initial values before
        // revertToZEQ runs. The resulting mixer and clarity are then copied back, so that state
        // agrees with the working copies.
        zeq_calibration_init(&deviceCalibration, getModelCode());
        zeq_setup_init(&deviceSetup, getModelCode());
        revertToZEQ(false);
        std::memcpy(&state.mixer, &currentMixer, sizeof state.mixer);
        std::memcpy(&state.clarity, &currentProject.clarity, sizeof state.clarity);
    }

    // Last, so that the values from either branch are in place when the project is marked as
    // saved.
    markProjectSaved();
}
