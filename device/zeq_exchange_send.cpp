// Record senders: one setter per field, in the device's fixed order.
#include "device/zeq_commands.h"
#include "device/zeq_exchange.h"
#include "device/zeq_formats.h"
#include "device/zeq_param.h"
#include "device/zeq_status.h"

namespace {

// Whether every bass level can travel: 0 or 4.
int check_bass_levels(float subsonic_freq_Hz, float sub_overhead_dB, float lfe_gain_dB, float bass_trim_dB)
{
    // The encoders are called only for their verdict; v is overwritten each time and never sent.
    int v;
    if (zeq_encode_freq(subsonic_freq_Hz, &v) != 0 || zeq_encode_gain(sub_overhead_dB, &v) != 0 ||
        zeq_encode_gain(lfe_gain_dB, &v) != 0 || zeq_encode_gain(bass_trim_dB, &v) != 0)
        return ZEQ_ERR_ARGUMENT;
    return 0;
}

// Everything zeq_send_calibration would refuse on the way, checked before
// the first request: 0 or 4.
int check_calibration(const zeq_device *device, const zeq_calibration *c)
{
    // A calibration may have fewer channels than the device has outputs, but not more: 16 channels
    // are refused on 8 outputs. A negative output number counts as 0, as in zeq_read_calibration.
    // These limits also keep the loops below inside the arrays.
    if (c->num_channels > (uint32_t)(device->num_outputs > 0 ? device->num_outputs : 0) ||
        c->num_channels > ZEQ_NUM_CHANNELS || c->num_eq > ZEQ_NUM_EQ)
        return ZEQ_ERR_ARGUMENT;
    int v;
    for (unsigned ch = 0; ch < c->num_channels; ch++) {
        ZEQ_STEP(zeq_check_output_gain(device, c->channel[ch].gain_dB, ch));
        ZEQ_STEP(zeq_check_output_delay(c->channel[ch].delay_ms, ch));
    }
    ZEQ_STEP(check_bass_levels(c->subsonic_freq_Hz, c->sub_overhead_dB, c->lfe_gain_dB, c->bass_trim_dB));
    for (unsigned x = 0; x < ZEQ_NUM_XOVER; x++) {
        // The order encoder takes the whole crossover, the cutoff is tested by itself; either one
        // failing refuses the calibration.
        if (zeq_encode_xover_order(&c->xover[x], &v) != 0 || zeq_encode_freq(c->xover[x].cutoff_Hz, &v) != 0)
            return ZEQ_ERR_ARGUMENT;
    }
    if (zeq_encode_gain(c->eq_on_gain_dB, &v) != 0)
        return ZEQ_ERR_ARGUMENT;
    // May run only after the limits at the top have passed, since num_channels and num_eq index
    // the filter arrays here.
    for (unsigned ch = 0; ch < c->num_channels; ch++) {
        for (unsigned e = 0; e < c->num_eq; e++)
            ZEQ_STEP(zeq_check_eq(device, &c->channel[ch].eq[e], ch, e));
    }
    return 0;
}

// Does no checking of its own: both callers run zeq_check_input first. Keeping the two apart lets
// zeq_send_inputs check the whole list before it sends the first input.
int send_input(zeq_device *device, zeq_input *input, unsigned i)
{
    ZEQ_STEP(zeq_set_input_name(device, input->name, i));
    ZEQ_STEP(zeq_set_input_delay(device, input->delay_ms, i));
    ZEQ_STEP(zeq_set_input_gain(device, input->gain_dB, i));
    ZEQ_STEP(zeq_set_input_hide(device, input->hide, i));
    ZEQ_STEP(zeq_set_input_hdmi_show(device, input->hdmi_show, i));
    ZEQ_STEP(zeq_set_input_physical(device, input->physical, i));
    return zeq_set_input_preset(device, input->preset, i);
}

} // namespace

// Values are sent one by one with no check ahead, so when the sub gain fails, the new balance is
// already in the device.
int zeq_send_adhoc(zeq_device *device, const zeq_adhoc *adhoc)
{
    ZEQ_STEP(zeq_set_adhoc_balance(device, adhoc->balance));
    ZEQ_STEP(zeq_set_adhoc_sub_gain(device, adhoc->sub_gain_dB));
    return zeq_set_adhoc_center_gain(device, adhoc->center_gain_dB);
}

// As with the adhoc values, nothing is undone on failure: if the volume fails, the input has
// already been switched and the mute is not sent.
int zeq_send_control(zeq_device *device, const zeq_control *control)
{
    ZEQ_STEP(zeq_set_input(device, control->input));
    ZEQ_STEP(zeq_set_volume(device, control->volume_dB));
    return zeq_set_mute(device, control->mute);
}

int zeq_send_input(zeq_device *device, zeq_input *input, unsigned i)
{
    ZEQ_STEP(zeq_check_input(device, input, i));
    return send_input(device, input, i);
}

// Every input is checked before the first request: a bad value anywhere
// leaves the device as it was.
int zeq_send_inputs(zeq_device *device, zeq_inputs *inputs)
{
    // Tested before the array is indexed. The result is the one zeq_read_inputs gives for a count
    // that is too large.
    if (inputs->num_inputs > ZEQ_NUM_INPUTS)
        return ZEQ_ERR_REPLY;
    for (unsigned i = 0; i < inputs->num_inputs; i++)
        ZEQ_STEP(zeq_check_input(device, &inputs->input[i], i));
    for (unsigned i = 0; i < inputs->num_inputs; i++)
        ZEQ_STEP(send_input(device, &inputs->input[i], i));
    return 0;
}

// Works in two passes: the presets are checked together, then sent in turn. A bad value therefore
// costs no request, but a link failure during preset 2 leaves presets 0 and 1 written and preset 2
// in part.
int zeq_send_presets(zeq_device *device, const zeq_presets *presets)
{
    if (presets->num_presets > ZEQ_NUM_PRESETS)
        return ZEQ_ERR_REPLY;
    for (unsigned p = 0; p < presets->num_presets; p++)
        ZEQ_STEP(zeq_check_preset(device, &presets->preset[p], p));
    for (unsigned p = 0; p < presets->num_presets; p++) {
        const zeq_preset *q = &presets->preset[p];
        // Gathers the preset's separate switch fields into the one struct that the flags setter
        // takes, the reverse of zeq_read_preset.
        zeq_preset_switches s = zeq_preset_switches_of(q);
        ZEQ_STEP(zeq_set_preset_flags(device, &s, p));
        ZEQ_STEP(zeq_set_preset_center(device, q->center, p));
        ZEQ_STEP(zeq_set_preset_width(device, q->width, p));
        ZEQ_STEP(zeq_set_preset_depth(device, q->depth_3d, p));
        ZEQ_STEP(zeq_set_preset_immersion(device, q->immersion_gain, p));
        ZEQ_STEP(zeq_set_preset_clarity(device, q->clarity, p));
        ZEQ_STEP(zeq_set_preset_dynamic_range(device, q->dynamic_range, p));
        ZEQ_STEP(zeq_set_preset_lowcut(device, q->lowcut_Hz, p));
        ZEQ_STEP(zeq_set_preset_center_gain(device, q->center_dB, p));
        ZEQ_STEP(zeq_set_preset_broadcast(device, q->broadcast, p));
        ZEQ_STEP(zeq_set_preset_gain(device, q->gain_dB, p));
        ZEQ_STEP(zeq_set_preset_bass_gain(device, q->bass_gain_dB, p));
        ZEQ_STEP(zeq_set_preset_bass_freq(device, q->bass_freq_Hz, p));
        ZEQ_STEP(zeq_set_preset_treble_gain(device, q->treble_gain_dB, p));
        ZEQ_STEP(zeq_set_preset_treble_freq(device, q->treble_freq_Hz, p));
        ZEQ_STEP(zeq_set_preset_mode(device, q->mode, p));
        ZEQ_STEP(zeq_set_preset_name(device, q->name, p));
        // Has to follow the last field of preset p, so that it acts on the complete preset and not
        // on a mix of old and new values.
        ZEQ_STEP(zeq_apply_preset_if_active(device, p));
    }
    return 0;
}

int zeq_set_speaker_config(zeq_device *device, const zeq_speaker_config *config)
{
    // The format goes out before the connector maps, in the order in which zeq_read_speaker_config
    // reads them.
    ZEQ_STEP(zeq_set_speaker_fmt(device, config->speaker_fmt, config->sub, config->multi_room));
    // Same order as in zeq_read_speaker_config: entry k belongs to zeq_connector_map_outputs[k],
    // so a change of order has to be made in both functions.
    const int32_t maps[] = {config->fl_map, config->fr_map, config->fc_map,
                            config->rl_map, config->rr_map, config->sub_map};
    for (int k = 0; k < ZEQ_NUM_CONNECTOR_MAPS; k++)
        ZEQ_STEP(zeq_set_connector_map(device, maps[k], zeq_connector_map_outputs[k]));
    return 0;
}

int zeq_send_setup(zeq_device *device, const zeq_setup *setup)
{
    // The standby level is encoded before the first request, so one that cannot be encoded is
    // refused with the device unchanged. The encoded value waits here until its turn below.
    int led;
    if (zeq_encode_standby_led(setup->standby_led, &led) != 0)
        return ZEQ_ERR_ARGUMENT;
    ZEQ_STEP(zeq_set_brightness(device, setup->display_brightness));
    ZEQ_STEP(zeq_param_write_flag(device, zeq_cmd(0, 1), ZEQ_NO_INDEX, setup->display_sleep));
    // The result is dropped on purpose of symmetry with zeq_read_setup, which also carries on when
    // this command fails.
    zeq_param_write_flag(device, zeq_cmd(0, 2), ZEQ_NO_INDEX, setup->display_osd);
    ZEQ_STEP(zeq_param_write_flag(device, zeq_cmd(0, 16), ZEQ_NO_INDEX, setup->lock_settings));
    ZEQ_STEP(zeq_param_write_16(device, zeq_cmd(0, 10), ZEQ_NO_INDEX, led));
    // The pairing switch travels in the place of the index and the id as the value. Nonzero is
    // brought to 1, so a remote_pairing of 5 is sent as index 1.
    ZEQ_STEP(zeq_param_write_u8(device, zeq_cmd(0, 3), setup->remote_pairing != 0 ? 1 : 0, setup->remote_id));
    ZEQ_STEP(zeq_set_measurement_mode(device, setup->measurement_mode, setup->measurement_on));
    ZEQ_STEP(zeq_set_speaker_config(device, &setup->speaker));
    // The clarity results are ignored, as these values are optional in zeq_read_setup too. Here
    // the bands are sent even when the tuning was refused.
    zeq_set_clarity_tuning(device, setup->clarity_tuning);
    for (unsigned b = 0; b < ZEQ_NUM_CLARITY_BANDS; b++) {
        zeq_set_clarity_er(device, setup->clarity_er_ms[b], b);
        zeq_set_clarity_r_gain(device, setup->clarity_r_gain_dB[b], b);
        zeq_set_clarity_rt60(device, setup->clarity_rt60_ms[b], b);
    }
    // Sent after the other settings, unlike its place in zeq_read_setup, and its result becomes
    // the result of the whole setup.
    return zeq_set_save_off(device, setup->save_off);
}

int zeq_send_bass_levels(zeq_device *device, int limiter, float subsonic_freq_Hz, float sub_overhead_dB,
                         float lfe_gain_dB, float bass_trim_dB)
{
    // zeq_send_calibration has already made this check, but direct callers have not. It covers the
    // four levels, not the limiter, which goes straight to its setter.
    ZEQ_STEP(check_bass_levels(subsonic_freq_Hz, sub_overhead_dB, lfe_gain_dB, bass_trim_dB));
    ZEQ_STEP(zeq_set_limiter(device, limiter));
    ZEQ_STEP(zeq_set_subsonic(device, subsonic_freq_Hz));
    ZEQ_STEP(zeq_set_sub_overhead(device, sub_overhead_dB));
    ZEQ_STEP(zeq_set_lfe_gain(device, lfe_gain_dB));
    return zeq_set_bass_trim(device, bass_trim_dB);
}

int zeq_send_calibration(zeq_device *device, const zeq_calibration *calibration)
{
    const zeq_calibration *c = calibration;
    // Must precede the check, which reads device->num_outputs. The code differs from the
    // ZEQ_ERR_REPLY that zeq_read_calibration returns for a null device.
    if (!device)
        return ZEQ_LINK_ERR_MODE;
    // Refusing bad values here keeps a calibration from being half written because of one bad
    // filter at its end. A link failure later on can still leave it in part.
    ZEQ_STEP(check_calibration(device, c));
    for (unsigned ch = 0; ch < c->num_channels; ch++) {
        ZEQ_STEP(zeq_set_output_gain(device, c->channel[ch].gain_dB, ch));
        ZEQ_STEP(zeq_set_output_delay(device, c->channel[ch].delay_ms, ch));
        ZEQ_STEP(zeq_set_polarity(device, c->channel[ch].polarity, ch));
    }
    ZEQ_STEP(zeq_send_bass_levels(device, c->limiter, c->subsonic_freq_Hz, c->sub_overhead_dB, c->lfe_gain_dB,
                                  c->bass_trim_dB));
    // A separate pass, mirroring the order of zeq_read_calibration: the sizes follow the bass
    // levels and precede the crossovers.
    for (unsigned ch = 0; ch < c->num_channels; ch++)
        ZEQ_STEP(zeq_set_spk_size(device, c->channel[ch].spk_size, ch));
    for (unsigned x = 0; x < ZEQ_NUM_XOVER; x++)
        ZEQ_STEP(zeq_set_xover(device, &c->xover[x], x));
    ZEQ_STEP(zeq_set_eq_on_gain(device, c->eq_on_gain_dB));
    // Goes channel by channel, with the filters of one channel together. Filters sent before a
    // failure stay in the device.
    for (unsigned ch = 0; ch < c->num_channels; ch++) {
        for (unsigned e = 0; e < c->num_eq; e++)
            ZEQ_STEP(zeq_set_eq(device, &c->channel[ch].eq[e], ch, e));
    }
    return 0;
}
