// Record readers: one getter per field, in the device's fixed order.
#include <string.h>

#include "device/zeq_commands.h"
#include "device/zeq_exchange.h"
#include "device/zeq_param.h"
#include "device/zeq_status.h"

namespace {

// Leaves the range to the callers, since each count has its own array to fit. The result is the
// link's, and *count may be used only when it is 0.
int read_count(zeq_device *device, int group, int id, int *count)
{
    return zeq_param_read_u8(device, zeq_cmd(group, id), ZEQ_NO_INDEX, count);
}

} // namespace

// The record is cleared first, so when a getter fails and ends the read, the fields behind it are
// 0 and not leftovers.
int zeq_read_adhoc(zeq_device *device, zeq_adhoc *adhoc)
{
    memset(adhoc, 0, sizeof *adhoc);
    ZEQ_STEP(zeq_get_adhoc_balance(device, &adhoc->balance));
    ZEQ_STEP(zeq_get_adhoc_sub_gain(device, &adhoc->sub_gain_dB));
    return zeq_get_adhoc_center_gain(device, &adhoc->center_gain_dB);
}

int zeq_read_control(zeq_device *device, zeq_control *control)
{
    memset(control, 0, sizeof *control);
    ZEQ_STEP(zeq_get_input(device, &control->input));
    ZEQ_STEP(zeq_get_volume(device, &control->volume_dB));
    return zeq_get_mute(device, &control->mute);
}

int zeq_read_input(zeq_device *device, zeq_input *input, unsigned i)
{
    memset(input, 0, sizeof *input);
    ZEQ_STEP(zeq_get_input_name(device, input->name, i));
    ZEQ_STEP(zeq_get_input_delay(device, &input->delay_ms, i));
    ZEQ_STEP(zeq_get_input_gain(device, &input->gain_dB, i));
    ZEQ_STEP(zeq_get_input_hide(device, &input->hide, i));
    ZEQ_STEP(zeq_get_input_hdmi_show(device, &input->hdmi_show, i));
    ZEQ_STEP(zeq_get_input_physical(device, &input->physical, i));
    return zeq_get_input_preset(device, &input->preset, i);
}

int zeq_read_inputs(zeq_device *device, zeq_inputs *inputs)
{
    // Clearing the whole list also sets num_inputs to 0, which is what the caller finds when the
    // count is refused.
    memset(inputs, 0, sizeof *inputs);
    int count;
    // The count bounds the loop below, so it must fit the array; exactly ZEQ_NUM_INPUTS is still
    // accepted. A failed request and an excessive count both give ZEQ_ERR_REPLY.
    if (read_count(device, 3, 7, &count) != 0 || count > ZEQ_NUM_INPUTS)
        return ZEQ_ERR_REPLY;
    // Set before the entries are read: if input 3 fails, num_inputs still holds the full count
    // while the inputs after it are zero. Go by the result, not by the count.
    inputs->num_inputs = (uint32_t)count;
    for (unsigned i = 0; i < inputs->num_inputs; i++)
        ZEQ_STEP(zeq_read_input(device, &inputs->input[i], i));
    return 0;
}

int zeq_read_preset(zeq_device *device, zeq_preset *preset, unsigned p)
{
    memset(preset, 0, sizeof *preset);
    // The six switches arrive together in one call and are then spread over the preset's own
    // fields; zeq_send_presets gathers them again.
    zeq_preset_switches s;
    ZEQ_STEP(zeq_get_preset_flags(device, &s, p));
    preset->bmgt = s.bmgt;
    preset->eq = s.eq;
    preset->trim = s.trim;
    preset->immersive_audio = s.immersive_audio;
    preset->tone_control = s.tone_control;
    preset->hide = s.hide;
    ZEQ_STEP(zeq_get_preset_center(device, &preset->center, p));
    // The result is held back, because a negative width has to be dealt with before the result is
    // judged. The centre must already have been read at this point.
    int rc = zeq_get_preset_width(device, &preset->width, p);
    // A negative width means that the centre field holds the width. With centre 0.4 and width -1,
    // the preset ends with width 0.4 and centre 1.0.
    if (preset->width < 0.0f) {
        // Wide stereo on firmware 10.00: the centre level byte held the width.
        preset->width = preset->center;
        // No centre level was received in this case, so a fixed 1.0 takes its place. This must
        // follow the copy above, which would otherwise pick up the 1.0 as width.
        preset->center = 1.0f;
    }
    ZEQ_STEP(rc);
    ZEQ_STEP(zeq_get_preset_depth(device, &preset->depth_3d, p));
    ZEQ_STEP(zeq_get_preset_immersion(device, &preset->immersion_gain, p));
    ZEQ_STEP(zeq_get_preset_clarity(device, &preset->clarity, p));
    ZEQ_STEP(zeq_get_preset_dynamic_range(device, &preset->dynamic_range, p));
    ZEQ_STEP(zeq_get_preset_lowcut(device, &preset->lowcut_Hz, p));
    ZEQ_STEP(zeq_get_preset_center_gain(device, &preset->center_dB, p));
    ZEQ_STEP(zeq_get_preset_broadcast(device, &preset->broadcast, p));
    ZEQ_STEP(zeq_get_preset_gain(device, &preset->gain_dB, p));
    ZEQ_STEP(zeq_get_preset_bass_gain(device, &preset->bass_gain_dB, p));
    ZEQ_STEP(zeq_get_preset_bass_freq(device, &preset->bass_freq_Hz, p));
    ZEQ_STEP(zeq_get_preset_treble_gain(device, &preset->treble_gain_dB, p));
    ZEQ_STEP(zeq_get_preset_treble_freq(device, &preset->treble_freq_Hz, p));
    ZEQ_STEP(zeq_get_preset_mode(device, &preset->mode, p));
    return zeq_get_preset_name(device, preset->name, p);
}

int zeq_read_presets(zeq_device *device, zeq_presets *presets)
{
    memset(presets, 0, sizeof *presets);
    int count;
    // Same rule as for the inputs: a count beyond the array is refused before it can steer the
    // loop, and num_presets stays 0.
    if (read_count(device, 2, 13, &count) != 0 || count > ZEQ_NUM_PRESETS)
        return ZEQ_ERR_REPLY;
    presets->num_presets = (uint32_t)count;
    for (unsigned p = 0; p < presets->num_presets; p++)
        ZEQ_STEP(zeq_read_preset(device, &presets->preset[p], p));
    return 0;
}

int zeq_read_speaker_config(zeq_device *device, zeq_speaker_config *config)
{
    memset(config, 0, sizeof *config);
    ZEQ_STEP(zeq_get_speaker_fmt(device, &config->speaker_fmt, &config->sub, &config->multi_room));
    // Entry k must belong to the same output as zeq_connector_map_outputs[k];
    // zeq_set_speaker_config lists the maps in this order too. A map moved here alone would be
    // filled with another output's connectors.
    int32_t *maps[] = {&config->fl_map, &config->fr_map, &config->fc_map,
                       &config->rl_map, &config->rr_map, &config->sub_map};
    for (int k = 0; k < ZEQ_NUM_CONNECTOR_MAPS; k++)
        ZEQ_STEP(zeq_get_connector_map(device, maps[k], zeq_connector_map_outputs[k]));
    return 0;
}

int zeq_read_setup(zeq_device *device, zeq_setup *setup)
{
    memset(setup, 0, sizeof *setup);
    ZEQ_STEP(zeq_get_brightness(device, &setup->display_brightness));
    ZEQ_STEP(zeq_param_read_flag(device, zeq_cmd(0, 1), ZEQ_NO_INDEX, &setup->display_sleep));
    // The one display setting that may fail: the read goes on with 0, whatever the failed call
    // left in the field.
    if (zeq_param_read_flag(device, zeq_cmd(0, 2), ZEQ_NO_INDEX, &setup->display_osd) != 0)
        setup->display_osd = 0;
    ZEQ_STEP(zeq_param_read_flag(device, zeq_cmd(0, 16), ZEQ_NO_INDEX, &setup->lock_settings));
    ZEQ_STEP(zeq_get_save_off(device, &setup->save_off));
    ZEQ_STEP(zeq_get_standby_led(device, &setup->standby_led));
    ZEQ_STEP(zeq_get_remote(device, &setup->remote_pairing, &setup->remote_id));
    ZEQ_STEP(zeq_get_measurement_mode(device, &setup->measurement_mode, &setup->measurement_on));
    ZEQ_STEP(zeq_read_speaker_config(device, &setup->speaker));
    // The clarity values come last because they are optional. When the tuning cannot be read, the
    // setup still counts as read and the band values stay 0 from the clearing above.
    if (zeq_get_clarity_tuning(device, &setup->clarity_tuning) != 0)
        return 0;
    for (unsigned b = 0; b < ZEQ_NUM_CLARITY_BANDS; b++) {
        // Results are dropped here, so one band that fails neither stops the others nor fails the
        // setup.
        zeq_get_clarity_er(device, &setup->clarity_er_ms[b], b);
        zeq_get_clarity_r_gain(device, &setup->clarity_r_gain_dB[b], b);
        zeq_get_clarity_rt60(device, &setup->clarity_rt60_ms[b], b);
    }
    return 0;
}

int zeq_read_calibration(zeq_device *device, zeq_calibration *calibration)
{
    zeq_calibration *c = calibration;
    memset(c, 0, sizeof *c);
    // Must come before device->num_outputs is read. The record is already cleared by then, so the
    // caller gets zeros along with the error.
    if (!device)
        return ZEQ_ERR_REPLY;
    // A negative output number becomes 0 channels. Cast directly, -1 would turn into 4294967295
    // and be refused by the limit below.
    c->num_channels = (uint32_t)(device->num_outputs > 0 ? device->num_outputs : 0);
    int count;
    ZEQ_STEP(read_count(device, 6, 2, &count));
    c->num_eq = (uint32_t)count;
    // Both counts are checked before a loop uses them, and both go back to 0 on refusal, so the
    // record never carries a count larger than its arrays.
    if (c->num_channels > ZEQ_NUM_CHANNELS || c->num_eq > ZEQ_NUM_EQ) {
        c->num_channels = c->num_eq = 0;
        return ZEQ_ERR_REPLY;
    }
    ZEQ_STEP(zeq_get_limiter(device, &c->limiter));
    ZEQ_STEP(zeq_get_subsonic(device, &c->subsonic_freq_Hz));
    for (unsigned ch = 0; ch < c->num_channels; ch++) {
        ZEQ_STEP(zeq_get_output_gain(device, &c->channel[ch].gain_dB, ch));
        ZEQ_STEP(zeq_get_output_delay(device, &c->channel[ch].delay_ms, ch));
        ZEQ_STEP(zeq_get_polarity(device, &c->channel[ch].polarity, ch));
    }
    // The sizes take a pass of their own after gain, delay and polarity, to keep the device's
    // order; do not merge the two loops.
    for (unsigned ch = 0; ch < c->num_channels; ch++)
        ZEQ_STEP(zeq_get_spk_size(device, &c->channel[ch].spk_size, ch));
    for (unsigned x = 0; x < ZEQ_NUM_XOVER; x++) {
        ZEQ_STEP(zeq_get_xover_order(device, &c->xover[x], x));
        ZEQ_STEP(zeq_get_xover_freq(device, &c->xover[x].cutoff_Hz, x));
    }
    ZEQ_STEP(zeq_get_sub_overhead(device, &c->sub_overhead_dB));
    ZEQ_STEP(zeq_get_lfe_gain(device, &c->lfe_gain_dB));
    ZEQ_STEP(zeq_get_bass_trim(device, &c->bass_trim_dB));
    ZEQ_STEP(zeq_get_eq_on_gain(device, &c->eq_on_gain_dB));
    // One request per channel and filter: 8 channels with 10 filters make 80. Coming last, a
    // failure here leaves the other fields filled.
    for (unsigned ch = 0; ch < c->num_channels; ch++) {
        for (unsigned e = 0; e < c->num_eq; e++)
            ZEQ_STEP(zeq_get_eq(device, &c->channel[ch].eq[e], ch, e));
    }
    return 0;
}
