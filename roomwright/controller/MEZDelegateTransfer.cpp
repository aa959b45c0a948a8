// Device transfer: the applied mixer goes to the device by differences
// against what the device holds (sentMixer), one command per changed value in
// a fixed order, and the device's records come back into the controller.
#include "roomwright/controller/MEZDelegate.h"

#include "common/ov_eq_type.h"
#include "device/zeq_commands.h"
#include "device/zeq_exchange.h"
#include "device/zeq_status.h"
#include "device/zeq_validate.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/controller/FirstPreset.h"
#include "roomwright/controller/MixerEqSections.h"
#include "roomwright/project/MixerValueRanges.h"
#include "ui/BackgroundTask.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The device's ranges. Values are brought into them before a write: a write
// the device refuses would look like a broken link and be retried without end.
constexpr float kDelayMaxMs = 50.0f;
constexpr float kSubsonicMinHz = 20.0f; // below: off
constexpr float kSubsonicMaxHz = 100.0f;
constexpr float kSubOverheadUnsetDb = 96.0f; // above: no sub overhead chosen
constexpr float kSubOverheadMaxDb = 20.0f;
constexpr float kBassTrimMaxDb = 10.0f;
constexpr int kLargestSpeakerSize = 2;
constexpr int kLargestLimiterMode = 2;
constexpr int kSubOutput = 15;
// Clarity tables travel as one byte: ms / 5, dB * -10, ms / 50.
constexpr float kClarityErMaxMs = 255 * 5.0f;
constexpr float kClarityGainMinDb = -25.5f;
constexpr float kClarityRt60MaxMs = 255 * 50.0f;

float within(float value, float lo, float hi)
{
    return std::min(std::max(value, lo), hi);
}

int within(int value, int lo, int hi)
{
    return std::min(std::max(value, lo), hi);
}

int flag(int value)
{
    return value != 0 ? 1 : 0;
}

// One pass of device writes: compares the applied mixer with the record of
// what the device holds, writes each difference and stops at the first
// failure. A value the device still refuses (4) is a value error, not a link
// failure: it is reported on one line and stays unsent.
class WritePass
{
public:
    WritePass(zeq_device* device, MixerState& mixer, const MixerState& sent,
              const MeasurementSettings& measurement, const zeq_calibration& calibration)
        : device(device), mixer(mixer), sent(sent), measurement(measurement), calibration(calibration)
    {
    }

    int run()
    {
        sendStatus = 0;
        writeOutputs();
        if (differs(mixer.apply_eq_gain, sent.apply_eq_gain))
            write(zeq_set_eq_on_gain(device, mixer.apply_eq_gain), "eq on gain", &mixer.apply_eq_gain);
        writeCrossover(mixer.cross_over_1, sent.cross_over_1, 0);
        writeCrossover(mixer.cross_over_2, sent.cross_over_2, 1);
        writeBassLevels();
        writeTone();
        if (switchesDiffer() && sendStatus == 0)
            write(sendSwitches(device, mixer, false), "processing switches", &mixer.apply_bm);
        writeUpmix();
        return sendStatus;
    }

    // The fields that stayed unsent take the sent record's value back, so the
    // next pass tries them again.
    void keepUnsent(MixerState& record, const MixerState& before) const
    {
        for (const Unsent& u : unsent)
            std::memcpy(reinterpret_cast<char*>(&record) + u.offset,
                        reinterpret_cast<const char*>(&before) + u.offset, u.size);
    }

    // The device's processing switches of the first preset.
    static int sendSwitches(zeq_device* device, const MixerState& mixer, bool allOff)
    {
        zeq_preset_switches switches {};
        if (!allOff) {
            const zeq_preset target = firstPresetOf(mixer);
            switches.bmgt = target.bmgt;
            switches.eq = target.eq;
            switches.trim = target.trim;
            switches.immersive_audio = target.immersive_audio;
            switches.tone_control = target.tone_control;
        }
        return zeq_set_preset_flags(device, &switches, kFirstPreset);
    }

private:
    struct Unsent
    {
        std::size_t offset, size;
    };

    // What the mixer sets in the device's first preset, as the device takes it.
    static zeq_preset firstPresetOf(const MixerState& mixer)
    {
        zeq_preset preset {};
        setFirstPresetFromMixer(preset, mixer);
        return preset;
    }

    template <class T> bool differs(const T& a, const T& b) const
    {
        return sendStatus == 0 && std::memcmp(&a, &b, sizeof a) != 0;
    }

    // Stores the status of one write; a refused value is marked unsent.
    template <class T> void write(int status, const char* what, const T* field)
    {
        if (status == ZEQ_ERR_ARGUMENT) {
            std::fprintf(stderr, "Warning: %s not accepted by ZEQ, not sent.\n", what);
            markUnsent(field, sizeof *field);
            return;
        }
        sendStatus = status;
    }

    void markUnsent(const void* field, std::size_t size)
    {
        const auto offset = std::size_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&mixer));
        unsent.push_back({offset, size});
    }

    void writeOutputs()
    {
        const int nchan = within((int)measurement.nchan_spk, 0, kMixerChannels);
        for (int i = 0; i < nchan && sendStatus == 0; ++i) {
            const int output = measurement.chmap_spk[i];
            if (output < 0 || output >= ZEQ_NUM_CHANNELS)
                continue;
            // Roomwright never changes a subwoofer's size; the SUB output is large.
            if (((measurement.subs >> i) & 1) != 0)
                mixer.spk_size[i] = calibration.channel[output].spk_size;
            if (i == kSubOutput)
                mixer.spk_size[i] = 0;

            // With the delay sync loudspeaker 1 plays loudspeaker 0's delay.
            const bool synced = i == 1 && mixer.ch2_uses_ch1_del != 0;
            const bool sentSynced = i == 1 && sent.ch2_uses_ch1_del != 0;
            const float delay = mixer.delay_trim[synced ? 0 : i];
            const float sentDelay = sent.delay_trim[sentSynced ? 0 : i];
            if (differs(mixer.gain_trim[i], sent.gain_trim[i]) || differs(delay, sentDelay)
                || differs(mixer.spk_size[i], sent.spk_size[i]) || differs(mixer.polarity[i], sent.polarity[i])) {
                // A muted channel (-120) goes to the device as its off.
                const float gain = within(mixer.gain_trim[i], mixer_range::gainTrimOffDb, mixer_range::gainTrimMaxDb);
                const int status = zeq_set_output(device, gain, within(delay, -kDelayMaxMs, kDelayMaxMs),
                                                  flag(mixer.polarity[i]),
                                                  within((int)mixer.spk_size[i], 0, kLargestSpeakerSize),
                                                  (unsigned)output);
                if (status == ZEQ_ERR_ARGUMENT) {
                    std::fprintf(stderr, "Warning: output settings of channel %d not accepted by ZEQ, not sent.\n",
                                 output);
                    markUnsent(&mixer.gain_trim[i], sizeof(float));
                    markUnsent(&mixer.delay_trim[i], sizeof(float));
                    markUnsent(&mixer.polarity[i], sizeof(int32_t));
                    markUnsent(&mixer.spk_size[i], sizeof(int32_t));
                } else {
                    sendStatus = status;
                }
            }
            const int cells = within((int)mixer.neq, 0, (int)ZEQ_NUM_EQ);
            for (int c = 0; c < cells && sendStatus == 0; ++c)
                writeCell(i, c, output);
        }
    }

    void writeCell(int i, int c, int output)
    {
        const EqSlot& slot = mixer.eq[i][c];
        if (!differs(slot, sent.eq[i][c]))
            return;
        zeq_eq_cell cell {ov_eq_type_from_mez(slot.type), slot.freq, slot.gain, slot.qfct};
        if (zeq_eq_cell_validate(&cell, &cell) != 0)
            std::fprintf(stderr, "Warning: invalid values found in EQ %d for channel %d. Replaced by valid values.\n",
                         c, output);
        write(zeq_set_eq(device, &cell, (unsigned)output, (unsigned)c), "equaliser cell", &mixer.eq[i][c]);
    }

    void writeCrossover(const CrossoverSettings& x, const CrossoverSettings& sentX, int index)
    {
        if (!differs(x, sentX))
            return;
        zeq_xover xover {x.order, x.f_Hz, x.lp_inv, x.f_overlap, x.lp_off, x.hp_off};
        if (zeq_xover_validate(&xover, &xover) != 0)
            std::fprintf(stderr, "Warning: invalid values found in xover %d. Replaced by valid values.\n", index + 1);
        write(zeq_set_xover(device, &xover, (unsigned)index), "crossover", &x);
    }

    void writeBassLevels()
    {
        if (differs(mixer.bass_hp_Hz, sent.bass_hp_Hz)) {
            const float hz = mixer.bass_hp_Hz < kSubsonicMinHz ? 0.0f : std::min(mixer.bass_hp_Hz, kSubsonicMaxHz);
            write(zeq_set_subsonic(device, hz), "subsonic filter", &mixer.bass_hp_Hz);
        }
        if (differs(mixer.sub_overhead_dB, sent.sub_overhead_dB) && mixer.sub_overhead_dB <= kSubOverheadUnsetDb)
            write(zeq_set_sub_overhead(device, within(mixer.sub_overhead_dB, -kSubOverheadMaxDb, kSubOverheadMaxDb)),
                  "sub overhead", &mixer.sub_overhead_dB);
        if (differs(mixer.bass_gain_dB, sent.bass_gain_dB))
            write(zeq_set_bass_trim(device, within(mixer.bass_gain_dB, -kBassTrimMaxDb, kBassTrimMaxDb)),
                  "bass trim", &mixer.bass_gain_dB);
        if (differs(mixer.limiter, sent.limiter))
            write(zeq_set_limiter(device, within((int)mixer.limiter, 0, kLargestLimiterMode)), "limiter",
                  &mixer.limiter);
    }

    void writeTone()
    {
        const zeq_preset target = firstPresetOf(mixer);
        if (differs(mixer.bass_gain, sent.bass_gain))
            write(zeq_set_preset_bass_gain(device, target.bass_gain_dB, kFirstPreset), "bass gain", &mixer.bass_gain);
        if (differs(mixer.bass_freq, sent.bass_freq))
            write(zeq_set_preset_bass_freq(device, target.bass_freq_Hz, kFirstPreset), "bass frequency",
                  &mixer.bass_freq);
        if (differs(mixer.treble_gain, sent.treble_gain))
            write(zeq_set_preset_treble_gain(device, target.treble_gain_dB, kFirstPreset), "treble gain",
                  &mixer.treble_gain);
        if (differs(mixer.treble_freq, sent.treble_freq))
            write(zeq_set_preset_treble_freq(device, target.treble_freq_Hz, kFirstPreset), "treble frequency",
                  &mixer.treble_freq);
    }

    bool switchesDiffer() const
    {
        return mixer.apply_bm != sent.apply_bm || mixer.apply_eq != sent.apply_eq
            || mixer.apply_trim != sent.apply_trim || mixer.apply_corvastic != sent.apply_corvastic
            || mixer.apply_tc != sent.apply_tc;
    }

    // The upmix values; the device takes the preset values over only after
    // zeq_apply_presets, which follows when any of them was written.
    void writeUpmix()
    {
        bool apply = false;
        const zeq_preset target = firstPresetOf(mixer);
        auto written = [&](bool changed) {
            apply = apply || changed;
            return changed;
        };
        if (written(differs(mixer.clarity_tuning, sent.clarity_tuning)))
            write(zeq_set_clarity_tuning(device, flag(mixer.clarity_tuning)), "clarity tuning", &mixer.clarity_tuning);
        for (unsigned b = 0; b < (unsigned)kClarityBands; ++b) {
            if (written(differs(mixer.er_ms[b], sent.er_ms[b])))
                write(zeq_set_clarity_er(device, within(mixer.er_ms[b], 0.0f, kClarityErMaxMs), b),
                      "clarity early reflections", &mixer.er_ms[b]);
            if (written(differs(mixer.r_gain_dB[b], sent.r_gain_dB[b])))
                write(zeq_set_clarity_r_gain(device, within(mixer.r_gain_dB[b], kClarityGainMinDb, 0.0f), b),
                      "clarity reverb gain", &mixer.r_gain_dB[b]);
            if (written(differs(mixer.r_rt60_ms[b], sent.r_rt60_ms[b])))
                write(zeq_set_clarity_rt60(device, within(mixer.r_rt60_ms[b], 0.0f, kClarityRt60MaxMs), b),
                      "clarity reverb time", &mixer.r_rt60_ms[b]);
        }
        written(differs(mixer.apply_corvastic, sent.apply_corvastic));
        if (written(differs(mixer.center, sent.center)))
            write(zeq_set_preset_center(device, target.center, kFirstPreset), "center", &mixer.center);
        if (written(differs(mixer.depth, sent.depth)))
            write(zeq_set_preset_depth(device, target.depth_3d, kFirstPreset), "depth", &mixer.depth);
        if (written(differs(mixer.immersion, sent.immersion)))
            write(zeq_set_preset_immersion(device, target.immersion_gain, kFirstPreset), "immersion",
                  &mixer.immersion);
        if (written(differs(mixer.clarity, sent.clarity)))
            write(zeq_set_preset_clarity(device, target.clarity, kFirstPreset), "clarity", &mixer.clarity);
        if (written(differs(mixer.broadcast_upmix, sent.broadcast_upmix)))
            write(zeq_set_preset_broadcast(device, target.broadcast, kFirstPreset), "broadcast",
                  &mixer.broadcast_upmix);
        if (apply && sendStatus == 0)
            sendStatus = zeq_apply_presets(device);
    }

    zeq_device* device;
    MixerState& mixer;
    const MixerState& sent;
    const MeasurementSettings& measurement;
    const zeq_calibration& calibration;
    std::vector<Unsent> unsent;
    int sendStatus = 0; // the pass's own: it may run on the link's thread
};

// One pass, in the link's turn: writes what `mixer` changed against
// sentMixer; on success sentMixer holds what the device now holds. Returns
// the link status.
int writeDifferences(zeq_device* device, MixerState& mixer, const MeasurementSettings& measurement,
                     const zeq_calibration& calibration)
{
    WritePass pass(device, mixer, sentMixer, measurement, calibration);
    const int status = pass.run();
    if (status != 0)
        return status;
    const MixerState before = sentMixer;
    sentMixer = mixer;
    pass.keepUnsent(sentMixer, before);
    return 0;
}

// What one pass writes, copied on the message thread: the thread that runs
// it (the caller's, a task's or the link's own) reads nothing the message
// thread may change meanwhile, and the applied mixer keeps its own values.
struct HandedPass
{
    MixerState mixer;
    MeasurementSettings measurement;
    zeq_calibration calibration;
};

// The applied mixer as the device is to run it: without the selected
// equaliser while that is bypassed.
std::shared_ptr<const HandedPass> passOfAppliedMixer()
{
    auto pass = std::make_shared<HandedPass>(HandedPass {currentMixer, currentProject.measurement, deviceCalibration});
    bypassSelectedEq(pass->mixer, currentProject.display, currentProject.measurement.nchan_spk);
    return pass;
}

int writePass(zeq_device& device, const HandedPass& pass)
{
    MixerState mixer = pass.mixer;
    return writeDifferences(&device, mixer, pass.measurement, pass.calibration);
}

// The controller's copies of the device's records as a read leaves them:
// each record replaced only when it was read whole (the library's readers
// clear their record first).
struct DeviceRecords
{
    zeq_calibration calibration = deviceCalibration;
    zeq_control control = deviceControl;
    zeq_setup setup = deviceSetup;
    zeq_inputs inputs = deviceInputs;
    zeq_presets presets = devicePresets;

    // Stops at the first failure and returns its status.
    int read(DeviceLink& link)
    {
        int status = readRecord(link, zeq_read_calibration, calibration);
        if (status == 0)
            status = readRecord(link, zeq_read_control, control);
        if (status == 0)
            status = readRecord(link, zeq_read_setup, setup);
        if (status == 0)
            status = readRecord(link, zeq_read_inputs, inputs);
        if (status == 0)
            status = readRecord(link, zeq_read_presets, presets);
        return status;
    }

    void apply() const
    {
        deviceCalibration = calibration;
        deviceControl = control;
        deviceSetup = setup;
        deviceInputs = inputs;
        devicePresets = presets;
    }

    template <class Record> static int readRecord(DeviceLink& link, int (*reader)(zeq_device*, Record*), Record& target)
    {
        Record record {};
        const int status = link.exchange([&](zeq_device& device) { return reader(&device, &record); });
        if (status == 0)
            target = record;
        return status;
    }
};
} // namespace

void MEZDelegate::sendToZEQ(bool withProgress)
{
    if (connectedDevice == nullptr)
        return;

    if (mixerDrags > 0 && !withProgress) {
        const std::shared_ptr<const HandedPass> pass = passOfAppliedMixer();
        connectedDevice->setFailureListener(linkFailureListener(connectedDevice));
        connectedDevice->post([pass](zeq_device& device) { return writePass(device, *pass); });
        return;
    }

    struct MyTask : BackgroundTask
    {
        MyTask(std::shared_ptr<DeviceLink> l, std::shared_ptr<const HandedPass> p) : link(std::move(l)), pass(std::move(p)) {}
        void run(TaskContext& context) override
        {
            context.setProgress(-1.0);
            status = link->exchange([this](zeq_device& device) { return writePass(device, *pass); });
        }
        const std::shared_ptr<DeviceLink> link;
        const std::shared_ptr<const HandedPass> pass;
        int status = 0;
    };

    // Each pass takes the applied mixer anew: a retry on another link writes
    // what the mixer holds then.
    while (connectedDevice != nullptr) {
        const std::shared_ptr<DeviceLink> link = connectedDevice;
        const std::shared_ptr<const HandedPass> pass = passOfAppliedMixer();
        if (withProgress) {
            MyTask task(link, pass);
            TaskRunner::get().run({"Sending data to ZEQ...", true, false}, task);
            sendStatus = task.status;
        } else {
            sendStatus = link->exchange([&pass](zeq_device& device) { return writePass(device, *pass); });
        }
        if (sendStatus == 0)
            return;
        // A link closed under the task: whoever closed it told the user, who
        // chose another link or offline.
        if (!link->isClosed())
            handleCommError(sendStatus);
    }
}

MEZDelegate::MixerDrag::MixerDrag(MEZDelegate& d) : delegate(&d)
{
    ++d.mixerDrags;
}

MEZDelegate::MixerDrag::~MixerDrag()
{
    if (MEZDelegate* d = delegate.get())
        --d->mixerDrags;
}

std::unique_ptr<MEZDelegate::MixerDrag> MEZDelegate::beginMixerDrag()
{
    return std::make_unique<MixerDrag>(*this);
}

void MEZDelegate::endMixerDrag(std::unique_ptr<MixerDrag> drag)
{
    drag.reset();
    sendToZEQ(false);
}

std::function<void()> MEZDelegate::linkFailureListener(const std::shared_ptr<DeviceLink>& link)
{
    const juce::WeakReference<MEZDelegate> self(this);
    const std::weak_ptr<DeviceLink> failed = link;
    return [self, failed] {
        juce::MessageManager::callAsync([self, failed] {
            if (MEZDelegate* d = self.get())
                d->reportLinkFailure(failed);
        });
    };
}

void MEZDelegate::reportLinkFailure(const std::weak_ptr<DeviceLink>& failed)
{
    const std::shared_ptr<DeviceLink> link = failed.lock();
    // Closed since: whoever closed it told the user about the link.
    if (link == nullptr || link != connectedDevice)
        return;
    const juce::WeakReference<MEZDelegate> self(this);
    auto again = [self, failed] {
        if (MEZDelegate* d = self.get())
            d->reportLinkFailure(failed);
    };
    // Another operation's box or progress window is up: the report waits
    // until it closes (as a message of its own: the manager's callback is no
    // place for a box), and a project being read until the read is over.
    juce::ModalComponentManager& modal = *juce::ModalComponentManager::getInstance();
    if (juce::Component* box = modal.getModalComponent(0)) {
        modal.attachCallback(box, juce::ModalCallbackFunction::create(
                                      [again](int) { juce::MessageManager::callAsync(again); }));
        return;
    }
    if (projectGate.holdBack(again))
        return;
    const int status = link->takeFailure();
    if (status == 0)
        return;
    // The steps after the failed write never reached the device: the strips
    // go back to what it holds, in both copies of the mixer.
    for (MixerState* mixer : {&currentMixer, &project.mixer})
        for (int c = 0; c < kMixerChannels; ++c) {
            mixer->gain_trim[c] = sentMixer.gain_trim[c];
            mixer->delay_trim[c] = sentMixer.delay_trim[c];
        }
    callListeners(ChangeDisplay);
    callListeners(ChangeMixer);
    handleCommError(status);
    applyMixerState(currentMixer, false);
}

void MEZDelegate::readFromZEQ()
{
    if (connectedDevice == nullptr) {
        auto* app = juce::JUCEApplicationBase::getInstance();
        const juce::String name = app != nullptr ? app->getApplicationName() : juce::String("Roomwright");
        Dialogs::get().alert({juce::MessageBoxIconType::InfoIcon, "Alert",
                              "To read parameters from ZEQ, restart " + name + " with ZEQ connected",
                              {{"OK", 1, {}}}});
        return;
    }

    // The task reads into copies of its own, which the message thread takes
    // over once it has ended.
    struct MyTask : BackgroundTask
    {
        explicit MyTask(std::shared_ptr<DeviceLink> l) : link(std::move(l)) {}
        void run(TaskContext& context) override
        {
            context.setProgress(-1.0);
            status = records.read(*link);
        }
        const std::shared_ptr<DeviceLink> link;
        DeviceRecords records;
        int status = 0;
    };

    while (connectedDevice != nullptr) {
        MyTask task(connectedDevice);
        TaskRunner::get().run({"Reading data from ZEQ...", true, false}, task);
        // After "Go to Offline Mode" the records keep what was read before the failure.
        task.records.apply();
        if (task.status == 0 && !task.link->isClosed())
            break;
        // A link closed under the task: whoever closed it told the user.
        if (!task.link->isClosed())
            handleCommError();
    }

    if (connectedDevice != nullptr) {
        const int model = getModelCode();
        zeq_calibration_validate(&deviceCalibration, &deviceCalibration);
        zeq_control_validate(&deviceControl, &deviceControl);
        zeq_setup_validate(&deviceSetup, &deviceSetup, model);
        zeq_inputs_validate(&deviceInputs, &deviceInputs, ZEQ_NUM_PRESETS, model);
        zeq_presets_validate(&devicePresets, &devicePresets);
        deviceSettingsSource = 1;
        revertToZEQ(false);
        sentMixer = currentMixer;

        if (removeOrphanSections() > 0) {
            Dialogs::get().alert({juce::MessageBoxIconType::WarningIcon, "WARNING!", "Removed invalid EQs in ZEQ.",
                                  {{"OK", 1, {}}}});
            sendToZEQ(false);
            sentMixer = currentMixer;
            if (connectedDevice != nullptr
                && DeviceRecords::readRecord(*connectedDevice, zeq_read_calibration, deviceCalibration) == 0)
                zeq_calibration_validate(&deviceCalibration, &deviceCalibration);
        }
    }

    if (noiseRunning)
        updateCalibrationParams(false);
}

void MEZDelegate::sendProcessingSwitches(bool allOff)
{
    if (connectedDevice != nullptr)
        connectedDevice->exchange(
            [allOff](zeq_device& device) { return WritePass::sendSwitches(&device, currentMixer, allOff); });
}
