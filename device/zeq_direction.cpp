// Output directions from the format's own outputs and the connector maps.
#include "device/zeq_direction.h"

#include "device/zeq_formats.h"

namespace {

enum { ROWS = 2 };

// By output FL, FR, FC, RL, RR, RLC, RRC, FLW, FRW, FLH, FRH, RLH, RRH, RLCH,
// RRCH, SUB; row 1 holds the alternative rear-centre and rear-height places.
const int azimuth[ROWS][ZEQ_NUM_OUTPUTS] = {
    {30, -30, 0, 110, -110, 140, -140, 70, -70, 30, -30, 110, -110, 140, -140, 0},
    {30, -30, 0, 110, -110, 180, 180, 70, -70, 30, -30, 110, -110, 70, -70, 0},
};

const int elevation[ROWS][ZEQ_NUM_OUTPUTS] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 30, 30, 30, 30, 30, 0},
    {0, 0, 0, 0, 0, 0, 30, 0, 0, 30, 30, 30, 30, 30, 30, 0},
};

const int top_azimuth = 0, top_elevation = 90;

// Row of the table for an output of the format's main mask. Height variant
// 2 names both places at once and has no row of its own: it keeps row 0.
int row_of(unsigned output, int height_variant, int rear_center)
{
    int row = 0;
    if (output == ZEQ_OUT_RLC || output == ZEQ_OUT_RRC)
        row = rear_center;
    else if (output == ZEQ_OUT_RLCH || output == ZEQ_OUT_RRCH)
        row = height_variant;
    return row >= 0 && row < ROWS ? row : 0;
}

int direction(const zeq_speaker_config *config, int model, unsigned output, const int table[ROWS][ZEQ_NUM_OUTPUTS],
              int top_value)
{
    if (!config || output >= ZEQ_NUM_OUTPUTS || model != ZEQ_MODEL_4096)
        return ZEQ_NO_DIRECTION;
    unsigned main_mask = 0, sub_mask = 0, top_mask = 0;
    int variant = 0, rear_center = 0;
    unsigned used = zeq_format_output_mask(config, &main_mask, &sub_mask, &top_mask, &variant, &rear_center);
    unsigned bit = 1u << output;
    if (!(used & bit))
        return ZEQ_NO_DIRECTION;
    if (top_mask & bit)
        return top_value;
    if (config->sub)
        main_mask |= 1u << ZEQ_OUT_SUB;
    if (main_mask & bit)
        return table[row_of(output, variant, rear_center)][output];
    // A copy of a main signal: the first of FL..RR that carries it, else SUB.
    const int32_t maps[] = {config->fl_map, config->fr_map, config->fc_map, config->rl_map, config->rr_map};
    for (unsigned k = 0; k < sizeof maps / sizeof maps[0]; k++) {
        if ((main_mask & (1u << k)) && ((unsigned)maps[k] & bit))
            return table[0][k];
    }
    if (config->sub && ((unsigned)config->sub_map & bit))
        return table[0][ZEQ_OUT_SUB];
    return ZEQ_NO_DIRECTION;
}

} // namespace

int zeq_output_azimuth(const zeq_speaker_config *config, int model, unsigned output)
{
    return direction(config, model, output, azimuth, top_azimuth);
}

int zeq_output_elevation(const zeq_speaker_config *config, int model, unsigned output)
{
    return direction(config, model, output, elevation, top_elevation);
}
