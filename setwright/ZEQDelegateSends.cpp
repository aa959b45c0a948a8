// The sends the pages and commands call: each stores into the mirror first,
// sends when a device is open (until done, or until the user goes offline)
// and then refreshes the pages that show the group.
#include "setwright/ZEQDelegate.h"

#include <cstdio>
#include <cstring>

#include "device/zeq_commands.h"
#include "device/zeq_encoding.h"
#include "device/zeq_exchange.h"
#include "device/zeq_status.h"
#include "device/zeq_validate.h"
#include "setwright/ZEQAlert.h"
#include "ui/BackgroundTask.h"

namespace {

// LFE gains below this are off.
constexpr float lfeFloorDb = -10.0f;
// Stands for an LFE gain that is off: a request of -12 dB becomes -96, while exactly -10 stays as
// it is.
constexpr float lfeOffDb = -96.0f;
// Differs also when either is a NaN.
bool differs(float a, float b) { return !(a == b); }

// Sends the fields of `now` that differ from `was`, in the device's order,
// stopping at the first failure; then applies the preset when it is active.
int sendPresetDifferences(zeq_device* d, const zeq_preset& was, const zeq_preset& now, unsigned p)
{
    // Holds the first failure. Each stage below runs only while this is still 0, so a failure
    // skips the rest and reaches the caller unchanged.
    int s = 0;
    // The switches travel as one set: a change in a single switch sends the whole set in one call.
    const zeq_preset_switches sw = zeq_preset_switches_of(&now);
    const zeq_preset_switches swWas = zeq_preset_switches_of(&was);
    if (std::memcmp(&sw, &swWas, sizeof sw) != 0)
        s = zeq_set_preset_flags(d, &sw, p);

    // Pairs a preset field with the call that sends it, so one loop can compare and send a whole
    // table.
    struct FloatField
    {
        float zeq_preset::*field;
        int (*set)(zeq_device*, float, unsigned);
    };
    // The order of the rows is the order of sending. The fields are split over two tables because
    // the broadcast value goes out between them.
    const FloatField upmix[] = {
        { &zeq_preset::center, zeq_set_preset_center },
        { &zeq_preset::width, zeq_set_preset_width },
        { &zeq_preset::depth_3d, zeq_set_preset_depth },
        { &zeq_preset::immersion_gain, zeq_set_preset_immersion },
        { &zeq_preset::clarity, zeq_set_preset_clarity },
        { &zeq_preset::dynamic_range, zeq_set_preset_dynamic_range },
        { &zeq_preset::lowcut_Hz, zeq_set_preset_lowcut },
        { &zeq_preset::center_dB, zeq_set_preset_center_gain },
    };
    const FloatField tone[] = {
        { &zeq_preset::gain_dB, zeq_set_preset_gain },
        { &zeq_preset::bass_gain_dB, zeq_set_preset_bass_gain },
        { &zeq_preset::bass_freq_Hz, zeq_set_preset_bass_freq },
        { &zeq_preset::treble_gain_dB, zeq_set_preset_treble_gain },
        { &zeq_preset::treble_freq_Hz, zeq_set_preset_treble_freq },
    };
    // Works on the s of the enclosing function. If only the bass gain changed, the upmix table
    // sends nothing and the tone table makes one call.
    auto sendFloats = [&](const FloatField* fields, size_t n) {
        for (size_t i = 0; i < n && s == 0; ++i)
            if (differs(was.*fields[i].field, now.*fields[i].field))
                s = fields[i].set(d, now.*fields[i].field, p);
    };

    sendFloats(upmix, std::size(upmix));
    if (s == 0 && was.broadcast != now.broadcast)
        s = zeq_set_preset_broadcast(d, now.broadcast, p);
    sendFloats(tone, std::size(tone));
    if (s == 0 && was.mode != now.mode)
        s = zeq_set_preset_mode(d, now.mode, p);
    if (s == 0 && std::strncmp(was.name, now.name, ZEQ_NAME_SIZE) != 0)
        s = zeq_set_preset_name(d, now.name, p);
    // Also reached when no field differed, so sending an unchanged preset still applies it if it
    // is active.
    if (s == 0)
        s = zeq_apply_preset_if_active(d, p);
    return s;
}

// The device refuses names with characters outside its set (and the library
// reports that like a link failure): such characters go out as blanks.
void sanitizeNames(zeq_presets& presets)
{
    // Covers the whole array, including entries beyond the number of presets in use.
    for (auto& p : presets.preset)
        zeq_sanitize_name(p.name);
}
void sanitizeNames(zeq_inputs& inputs)
{
    for (auto& i : inputs.input)
        zeq_sanitize_name(i.name);
}

} // namespace

// Tells a value that was turned down from a link fault. sendUntilDone keeps the connection for the
// former and goes through handleCommError for the latter.
bool ZEQDelegate::isValueRefusal(int status)
{
    return status == ZEQ_ERR_ARGUMENT || status == ZEQ_LINK_ERR_MISMATCH;
}

// Both refusals bring up the box, but only the mismatch is logged with its status.
void ZEQDelegate::reportRefusedValue(int status)
{
    if (status == ZEQ_LINK_ERR_MISMATCH)
        std::fprintf(stderr, "Error: ZEQ refused the value (%d).\n", status);
    ZEQAlert::warn("ZEQ did not accept the value.",
                  "The value is kept in Setwright but ZEQ still holds its previous one.", { "OK" });
}

// Runs the call at most once. Success gives true and a refusal false; after a link fault, a
// reopened handle hands the result over to resynchronise, and a null one ends the loop. Callers
// write the mirror first, since the success path takes its snapshot from there.
bool ZEQDelegate::sendUntilDone(const std::function<int(zeq_device*)>& call)
{
    while (mirror.handle != nullptr) {
        const int status = call(mirror.handle);
        if (status == 0) {
            // Records the whole mirror as what the device holds, not just the group this call
            // sent.
            deviceHeld = snapshotOfMirror();
            return true;
        }
        // A refused value would be refused again: keep the link and say so once.
        if (isValueRefusal(status)) {
            reportRefusedValue(status);
            return false;
        }
        // May leave a new handle or none, so the handle must be read again afterwards.
        handleCommError();
        // Reconnected: the device may have restarted meanwhile, so the one
        // change would not bring it in step with the window.
        if (mirror.handle != nullptr)
            return resynchronise();
    }
    // Reached without a device, either from the start or after the fault above. The new value then
    // lives in the mirror alone.
    return false;
}

// Sends all five groups even if an early one fails. The results are joined with OR, so 0 means
// each succeeded, while another value does not tell which group failed.
int ZEQDelegate::sendEveryGroup(zeq_device* d, const ZEQDeviceMirror& groups)
{
    zeq_inputs inputs = groups.inputs; // the library cuts names in place
    int status = zeq_send_setup(d, &groups.setup);
    status |= zeq_send_control(d, &groups.control);
    status |= zeq_send_presets(d, &groups.presets);
    status |= zeq_send_inputs(d, &inputs);
    status |= zeq_send_calibration(d, &groups.calibration);
    return status;
}

// c is checked against the number of EQs in use; k must already be a valid position in
// channelList.
void ZEQDelegate::sendEQ(const zeq_eq_cell& cell, int k, unsigned c)
{
    if (c >= mirror.calibration.num_eq) {
        std::fprintf(stderr, "Error: invalid EQ index (%u >= %u)\n", c, mirror.calibration.num_eq);
        return;
    }
    const unsigned o = (unsigned)channelList[k];
    zeq_eq_cell& stored = mirror.calibration.channel[o].eq[c];
    // Fills the mirror's cell from the request, and the send reads that same cell, so device and
    // window get identical values.
    zeq_eq_cell_validate(&stored, &cell);
    sendUntilDone([&](zeq_device* d) { return zeq_set_eq(d, &stored, o, c); });
}

void ZEQDelegate::sendBassLevels(float subsonicHz, float subOverheadDb, float lfeGainDb, float bassTrimDb,
                                 int limiter)
{
    if (lfeGainDb < lfeFloorDb)
        lfeGainDb = lfeOffDb;
    zeq_calibration& c = mirror.calibration;
    // The validator takes a whole calibration, so the five values are tried in a copy. Copying
    // back just those five keeps its changes to other fields out of the mirror.
    zeq_calibration inRange = c;
    inRange.subsonic_freq_Hz = subsonicHz;
    inRange.sub_overhead_dB = subOverheadDb;
    inRange.lfe_gain_dB = lfeGainDb;
    inRange.bass_trim_dB = bassTrimDb;
    inRange.limiter = limiter;
    zeq_calibration_validate(&inRange, &inRange);
    c.subsonic_freq_Hz = inRange.subsonic_freq_Hz;
    c.sub_overhead_dB = inRange.sub_overhead_dB;
    c.lfe_gain_dB = inRange.lfe_gain_dB;
    c.bass_trim_dB = inRange.bass_trim_dB;
    c.limiter = inRange.limiter;
    sendUntilDone([&](zeq_device* d) {
        return zeq_send_bass_levels(d, c.limiter, c.subsonic_freq_Hz, c.sub_overhead_dB, c.lfe_gain_dB,
                                    c.bass_trim_dB);
    });
}

// The index must lie below the number of inputs in use, not merely within the array; otherwise
// nothing is stored or sent.
void ZEQDelegate::sendInput(const zeq_input& input, unsigned index)
{
    if (index >= mirror.inputs.num_inputs) {
        std::fprintf(stderr, "Error: invalid input index (%u >= %u)\n", index, mirror.inputs.num_inputs);
        return;
    }
    // Validation and name cleaning run over a copy of the whole group, and only the edited input
    // is taken back, so its neighbours in the mirror stay untouched.
    zeq_inputs inRange = mirror.inputs;
    inRange.input[index] = input;
    zeq_inputs_validate(&inRange, &inRange, ZEQ_NUM_PRESETS, getModelCode());
    sanitizeNames(inRange);
    mirror.inputs.input[index] = inRange.input[index];
    // The copy is made inside the call so that the name in the mirror stays uncut.
    sendUntilDone([&](zeq_device* d) {
        zeq_input sent = mirror.inputs.input[index]; // the library cuts the name in place
        return zeq_send_input(d, &sent, index);
    });
    // Runs whatever the send returned, so the pages show the mirror's value offline and after a
    // refusal too.
    notifyInputsChanged();
}

// Sends differences rather than the whole preset: the stored one is compared with the validated
// new one, field by field.
void ZEQDelegate::sendPreset(const zeq_preset& preset, unsigned index)
{
    if (index >= mirror.presets.num_presets) {
        std::fprintf(stderr, "Error: invalid preset index (%u >= %u)\n", index, mirror.presets.num_presets);
        return;
    }
    zeq_presets inRange = mirror.presets;
    inRange.preset[index] = preset;
    zeq_presets_validate(&inRange, &inRange);
    sanitizeNames(inRange);
    // Must be copied before the next line overwrites the entry; otherwise old and new would be
    // equal and no changed field would be sent.
    const zeq_preset was = mirror.presets.preset[index];
    mirror.presets.preset[index] = inRange.preset[index];
    // Each retry sends again what still differs from the old preset.
    sendUntilDone([&](zeq_device* d) { return sendPresetDifferences(d, was, mirror.presets.preset[index], index); });
    notifyPresetsChanged();
}

// With limitRise, a volume that would rise by more than volumeRiseLimitDb is cut to the old volume
// plus that limit. Lowering it is never limited.
void ZEQDelegate::sendControl(const zeq_control& control, bool limitRise)
{
    // Read before validation overwrites the mirror, as the limit counts from the old volume.
    const float before = mirror.control.volume_dB;
    zeq_control_validate(&mirror.control, &control);
    if (limitRise && mirror.control.volume_dB >= before + volumeRiseLimitDb)
        mirror.control.volume_dB = before + volumeRiseLimitDb;
    sendUntilDone([&](zeq_device* d) { return zeq_send_control(d, &mirror.control); });
    notifyControlChanged();
}

void ZEQDelegate::setSetupNoSpkFmt(const zeq_setup& setup)
{
    // This flag and the loudspeaker configuration below must be saved before validation replaces
    // the mirror's setup.
    const bool saveOffWasOff = mirror.setup.save_off == 0;
    const zeq_speaker_config own = mirror.setup.speaker;
    zeq_setup_validate(&mirror.setup, &setup, getModelCode());
    // Puts back the configuration the mirror had, so the one in the given setup is neither kept
    // nor sent.
    mirror.setup.speaker = own;

    // Sends the setup with the mirror's loudspeaker configuration, so a file or
    // revert without the loudspeaker setup leaves the device's as it is.
    struct MyTask final : BackgroundTask
    {
        MyTask(zeq_device* d, const zeq_setup& s) : device(d), setup(s) {}
        void run(TaskContext& context) override
        {
            context.setProgress(-1);
            status = sendSetup(device, setup);
        }
        // Shared by the task and the direct path, so both send the same steps. The presets are
        // applied only after the setup went through.
        static int sendSetup(zeq_device* d, const zeq_setup& s)
        {
            int status = zeq_send_setup(d, &s);
            if (status == 0)
                status = zeq_apply_presets(d);
            return status;
        }
        zeq_device* device;
        const zeq_setup setup;
        int status = 0;
    };

    // True only when save_off goes from 0 to nonzero. From 0 to 1 the send runs as a task with its
    // own title; from 1 to 1 it is called directly.
    const bool savesPermanently = saveOffWasOff && setup.save_off != 0;
    sendUntilDone([&](zeq_device* d) {
        if (!savesPermanently)
            return MyTask::sendSetup(d, mirror.setup);
        MyTask task(d, mirror.setup);
        TaskRunner::get().run({ "Saving ZEQ settings permanently...", false, false }, task);
        return task.status;
    });
    refreshOutputsPage();
    refreshSetupPage();
}

void ZEQDelegate::sendAdhoc(const zeq_adhoc& adhoc)
{
    // Compared before the mirror is overwritten, as afterwards the two would match. A NaN on
    // either side counts as a change.
    const bool balanceChanged = differs(adhoc.balance, mirror.adhoc.balance);
    mirror.adhoc = adhoc;
    sendUntilDone([&](zeq_device* d) {
        int status = zeq_send_adhoc(d, &mirror.adhoc);
        // A changed balance needs the presets applied again after the values are sent; other
        // changes end with the first call.
        if (status == 0 && balanceChanged)
            status = zeq_apply_presets(d);
        return status;
    });
    // A revert sends values the page has not shown.
    refreshAdhocSliders();
}

// Replaces the whole configuration in the mirror and sends only that part of the setup.
void ZEQDelegate::setSpeakerConfig(const zeq_speaker_config& config)
{
    mirror.setup.speaker = config;
    sendUntilDone([&](zeq_device* d) { return zeq_set_speaker_config(d, &mirror.setup.speaker); });
    refreshOutputsPage();
    refreshSetupPage();
    notifyPresetsChanged();
}

// A null group is skipped in the mirror, on the pages and in the send. The others are validated
// and shown before anything goes to the device.
void ZEQDelegate::setPresetsInputsOutputs(const zeq_presets* presets, const zeq_inputs* inputs,
                                          const zeq_calibration* calibration)
{
    if (presets != nullptr) {
        zeq_presets_validate(&mirror.presets, presets);
        sanitizeNames(mirror.presets);
        notifyPresetsChanged();
    }
    if (inputs != nullptr) {
        zeq_inputs_validate(&mirror.inputs, inputs, ZEQ_NUM_PRESETS, getModelCode());
        sanitizeNames(mirror.inputs);
        notifyInputsChanged();
    }
    if (calibration != nullptr) {
        zeq_calibration_validate(&mirror.calibration, calibration);
        refreshOutputsPage();
    }

    // Sends the given groups; a link failure (-1) skips the later ones.
    struct MyTask final : BackgroundTask
    {
        // The link failure -1 has all bits set, so OR leaves it at -1 and the checks below still
        // see it. Another nonzero result from the presets lets the inputs go out.
        void run(TaskContext& context) override
        {
            context.setProgress(-1);
            if (presets != nullptr)
                status |= zeq_send_presets(device, presets);
            if (inputs != nullptr && status != -1)
                status |= zeq_send_inputs(device, inputs);
            if (calibration != nullptr && status != -1)
                status |= zeq_send_calibration(device, calibration);
        }
        // The pointers are borrowed from the calling lambda and the mirror, which outlive the run.
        // Inputs are not const because the library writes to them.
        zeq_device* device = nullptr;
        const zeq_presets* presets = nullptr;
        zeq_inputs* inputs = nullptr;
        const zeq_calibration* calibration = nullptr;
        int status = 0;
    };

    sendUntilDone([&](zeq_device* d) {
        zeq_inputs sentInputs = mirror.inputs; // the library cuts names in place
        MyTask task;
        task.device = d;
        // The caller's pointer only decides whether the group goes; what is sent is the validated
        // mirror. The same holds for inputs and calibration.
        task.presets = presets != nullptr ? &mirror.presets : nullptr;
        task.inputs = inputs != nullptr ? &sentInputs : nullptr;
        task.calibration = calibration != nullptr ? &mirror.calibration : nullptr;
        TaskRunner::get().run({ "Sending data to ZEQ...", false, false }, task);
        return task.status;
    });
}
