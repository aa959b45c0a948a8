// Loudspeaker format table, output names, output-to-connector tables, the
// configuration normaliser, multi-room zones and output labels.
#include "device/zeq_formats.h"

#include <stdio.h>
#include <string.h>

// Turns a loudspeaker configuration into output masks, physical connectors, room zones and display
// labels, by table lookup and 16-bit mask arithmetic. zeq_format_output_mask is the common core:
// it joins a format's fixed outputs with the extra ones requested by the per-signal maps, and the
// normaliser, the zone split and the labels build on its result. The zone and label functions read
// the maps as they stand, so a configuration should pass through zeq_check_speaker_config first.
// The tables are constant and results go to the caller's memory, so no state is kept between
// calls.
static unsigned bit(int output)
{
    return 1u << output;
}

static const unsigned kMask16 = 0xFFFF;
// No mask in the format table holds SUB, so the functions below add this bit themselves when the
// subwoofer is on.
static const unsigned kSubBit = 1u << ZEQ_OUT_SUB;

// ---- Output names ----

static const char* const kOutputNames[ZEQ_NUM_OUTPUTS][3] = {
    // name set 0  name set 1  name set 2
    { "FL",   "FL",   "FL" },
    { "FR",   "FR",   "FR" },
    { "FC",   "FC",   "FC" },
    { "RL",   "RL",   "RL" },
    { "RR",   "RR",   "RR" },
    { "RLC",  "RC",   "RLC/RC" },
    { "RRC",  "RCH",  "RRC/RCH" },
    { "FLW",  "FLW",  "FLW" },
    { "FRW",  "FRW",  "FRW" },
    { "FLH",  "FLH",  "FLH" },
    { "FRH",  "FRH",  "FRH" },
    { "RLH",  "RLH",  "RLH" },
    { "RRH",  "RRH",  "RRH" },
    { "RLCH", "FLWH", "RLCH/FLWH" },
    { "RRCH", "FRWH", "RRCH/FRWH" },
    { "SUB",  "SUB",  "SUB" },
};

// ---- Output-to-connector tables ----

enum { NC = -1 }; // no connector
// These values index the columns of kOutputConnector directly, so their order must match the
// table; NUM_COLS stays last because it sizes the rows.
enum { COL_577, COL_1089, COL_2113, COL_4096, NUM_COLS };

// Rows follow the output numbers. On the smaller models several outputs share a connector (FC, RL
// and FLH all sit on connector 2 of the 1089), so a connector cannot be turned back into one
// output there. In the last column connector and output numbers are equal, which the map
// arithmetic below relies on.
static const signed char kOutputConnector[ZEQ_NUM_OUTPUTS][NUM_COLS] = {
    //        577 1089 2113 4096 and any other code
    /* FL   */ {  2,  0,  0,  0 },
    /* FR   */ {  3,  1,  1,  1 },
    /* FC   */ { NC,  2,  2,  2 },
    /* RL   */ { NC,  2,  3,  3 },
    /* RR   */ { NC,  3,  4,  4 },
    /* RLC  */ { NC, NC,  5,  5 },
    /* RRC  */ { NC, NC,  6,  6 },
    /* FLW  */ { NC, NC, NC,  7 },
    /* FRW  */ { NC, NC, NC,  8 },
    /* FLH  */ { NC,  2,  5,  9 },
    /* FRH  */ { NC,  3,  6, 10 },
    /* RLH  */ { NC, NC,  2, 11 },
    /* RRH  */ { NC, NC,  7, 12 },
    /* RLCH */ { NC, NC, NC, 13 },
    /* RRCH */ { NC, NC, NC, 14 },
    /* SUB  */ { NC,  3,  7, 15 },
};

// An unknown model code gets the 4096 column rather than an error, so the result is always a valid
// column index.
static int connector_column(int model)
{
    switch (model) {
    case ZEQ_MODEL_577: return COL_577;
    case ZEQ_MODEL_1089: return COL_1089;
    case ZEQ_MODEL_2113: return COL_2113;
    default: return COL_4096;
    }
}

// ---- Loudspeaker formats ----

enum { NO_TOP = -1 };

// The row position is the format number, so rows must not be reordered. Each mask has one bit per
// output: 0x0603 has bits 0, 1, 9 and 10, which are FL, FR, FLH and FRH. The top signal borrows an
// output the format leaves free, as in format 7, where 0x1E1B plus RRC (0x0040) gives 0x1E5B in
// total.
static const struct {
    const char* name;
    unsigned mask;  // outputs of the format
    int top;        // output of the top signal ("+ T"), not in mask
    int v;          // name set of outputs 13 and 14
    int r;          // 1: outputs 5 and 6 from name set 1
} kFormats[ZEQ_NUM_SPEAKER_FMTS] = {
    // name              mask    top             v  r     format
    { "2",               0x0003, NO_TOP,        0, 0 },  // 0
    { "2 + 2H",          0x0603, NO_TOP,        0, 0 },  // 1
    { "3",               0x0007, NO_TOP,        0, 0 },  // 2
    { "3 + 2H",          0x0607, NO_TOP,        0, 0 },  // 3
    { "4-I",             0x001B, NO_TOP,        0, 0 },  // 4
    { "4-I + 2H",        0x061B, NO_TOP,        0, 0 },  // 5
    { "4-I + 4H",        0x1E1B, NO_TOP,        0, 0 },  // 6
    { "4-I + 4H + T",    0x1E1B, ZEQ_OUT_RRC,   0, 0 },  // 7
    { "4-II",            0x0183, NO_TOP,        0, 0 },  // 8
    { "4-II + 2H",       0x0783, NO_TOP,        0, 0 },  // 9
    { "4-II + 4H",       0x6783, NO_TOP,        1, 0 },  // 10
    { "5-I",             0x001F, NO_TOP,        0, 0 },  // 11
    { "5-I + 2H",        0x061F, NO_TOP,        0, 0 },  // 12
    { "5-I + 4H",        0x1E1F, NO_TOP,        0, 0 },  // 13
    { "5-I + 4H + T",    0x1E1F, ZEQ_OUT_RRC,   0, 0 },  // 14
    { "5-II",            0x0187, NO_TOP,        0, 0 },  // 15
    { "5-II + 2H",       0x0787, NO_TOP,        0, 0 },  // 16
    { "5-II + 4H",       0x6787, NO_TOP,        1, 0 },  // 17
    { "5-III",           0x003B, NO_TOP,        0, 1 },  // 18
    { "5-III + 2H",      0x063B, NO_TOP,        0, 1 },  // 19
    { "5-III + 4H",      0x1E3B, NO_TOP,        0, 1 },  // 20
    { "5-III + 4H + T",  0x1E3B, ZEQ_OUT_RLCH,  0, 1 },  // 21
    { "5-III + 5H",      0x1E7B, NO_TOP,        0, 1 },  // 22
    { "5-III + 5H + T",  0x1E7B, ZEQ_OUT_RLCH,  0, 1 },  // 23
    { "6-I",             0x007B, NO_TOP,        0, 0 },  // 24
    { "6-I + 2H",        0x067B, NO_TOP,        0, 0 },  // 25
    { "6-I + 4H",        0x1E7B, NO_TOP,        0, 0 },  // 26
    { "6-I + 4H + T",    0x1E7B, ZEQ_OUT_FC,    0, 0 },  // 27
    { "6-I + 6H",        0x7E7B, NO_TOP,        0, 0 },  // 28
    { "6-I + 6H + T",    0x7E7B, ZEQ_OUT_FC,    0, 0 },  // 29
    { "6-II",            0x019B, NO_TOP,        0, 0 },  // 30
    { "6-II + 2H",       0x079B, NO_TOP,        0, 0 },  // 31
    { "6-II + 4H",       0x1F9B, NO_TOP,        0, 0 },  // 32
    { "6-II + 4H + T",   0x1F9B, ZEQ_OUT_RRC,   0, 0 },  // 33
    { "6-II + 6H",       0x7F9B, NO_TOP,        0, 0 },  // 34
    { "6-II + 6H + T",   0x7F9B, ZEQ_OUT_RRC,   0, 0 },  // 35
    { "6-III",           0x003F, NO_TOP,        0, 1 },  // 36
    { "6-III + 2H",      0x063F, NO_TOP,        0, 1 },  // 37
    { "6-III + 4H",      0x1E3F, NO_TOP,        0, 1 },  // 38
    { "6-III + 4H + T",  0x1E3F, ZEQ_OUT_RLCH,  0, 1 },  // 39
    { "6-III + 5H",      0x1E7F, NO_TOP,        0, 1 },  // 40
    { "6-III + 5H + T",  0x1E7F, ZEQ_OUT_RLCH,  0, 1 },  // 41
    { "7-I",             0x007F, NO_TOP,        0, 0 },  // 42
    { "7-I + 2H",        0x067F, NO_TOP,        0, 0 },  // 43
    { "7-I + 4H",        0x1E7F, NO_TOP,        0, 0 },  // 44
    { "7-I + 4H + T",    0x1E7F, ZEQ_OUT_FLW,   0, 0 },  // 45
    { "7-I + 6H",        0x7E7F, NO_TOP,        0, 0 },  // 46
    { "7-I + 6H + T",    0x7E7F, ZEQ_OUT_FLW,   0, 0 },  // 47
    { "7-II",            0x019F, NO_TOP,        0, 0 },  // 48
    { "7-II + 2H",       0x079F, NO_TOP,        0, 0 },  // 49
    { "7-II + 4H",       0x1F9F, NO_TOP,        0, 0 },  // 50
    { "7-II + 4H + T",   0x1F9F, ZEQ_OUT_RRC,   0, 0 },  // 51
    { "7-II + 6H",       0x7F9F, NO_TOP,        1, 0 },  // 52
    { "7-II + 6H + T",   0x7F9F, ZEQ_OUT_RRC,   1, 0 },  // 53
    { "7-III",           0x01BB, NO_TOP,        0, 1 },  // 54
    { "7-III + 2H",      0x07BB, NO_TOP,        0, 1 },  // 55
    { "7-III + 4H",      0x1FBB, NO_TOP,        0, 1 },  // 56
    { "7-III + 4H + T",  0x1FBB, ZEQ_OUT_FC,    0, 1 },  // 57
    { "7-III + 5H",      0x1FFB, NO_TOP,        0, 1 },  // 58
    { "7-III + 5H + T",  0x1FFB, ZEQ_OUT_FC,    0, 1 },  // 59
    { "7-III + 6H",      0x7FBB, NO_TOP,        1, 1 },  // 60
    { "7-III + 6H + T",  0x7FBB, ZEQ_OUT_FC,    1, 1 },  // 61
    { "7-III + 7H",      0x7FFB, NO_TOP,        1, 1 },  // 62
    { "7-III + 7H + T",  0x7FFB, ZEQ_OUT_FC,    1, 1 },  // 63
    { "8-I",             0x01FB, NO_TOP,        0, 0 },  // 64
    { "8-I + 2H",        0x07FB, NO_TOP,        0, 0 },  // 65
    { "8-I + 4H",        0x1FFB, NO_TOP,        0, 0 },  // 66
    { "8-I + 4H + T",    0x1FFB, ZEQ_OUT_FC,    0, 0 },  // 67
    { "8-I + 6H",        0x7FFB, NO_TOP,        2, 0 },  // 68
    { "8-I + 6H + T",    0x7FFB, ZEQ_OUT_FC,    2, 0 },  // 69
    { "8-II",            0x01BF, NO_TOP,        0, 1 },  // 70
    { "8-II + 2H",       0x07BF, NO_TOP,        0, 1 },  // 71
    { "8-II + 4H",       0x1FBF, NO_TOP,        0, 1 },  // 72
    { "8-II + 4H + T",   0x1FBF, ZEQ_OUT_RRC,   0, 1 },  // 73
    { "8-II + 5H",       0x1FFF, NO_TOP,        0, 1 },  // 74
    { "8-II + 5H + T",   0x1FFF, ZEQ_OUT_RLCH,  0, 1 },  // 75
    { "8-II + 6H",       0x7FBF, NO_TOP,        1, 1 },  // 76
    { "8-II + 6H + T",   0x7FBF, ZEQ_OUT_RRC,   1, 1 },  // 77
    { "8-II + 7H",       0x7FFF, NO_TOP,        1, 1 },  // 78
    { "9",               0x01FF, NO_TOP,        0, 0 },  // 79
    { "9 + 2H",          0x07FF, NO_TOP,        0, 0 },  // 80
    { "9 + 4H",          0x1FFF, NO_TOP,        0, 0 },  // 81
    { "9 + 4H + T",      0x1FFF, ZEQ_OUT_RLCH,  0, 0 },  // 82
    { "9 + 6H",          0x7FFF, NO_TOP,        2, 0 },  // 83
};

// Guards the index into kFormats; the lookups below go through this test, so a negative or too
// large format number never reaches the table.
static int fmt_in_table(int fmt)
{
    return fmt >= 0 && fmt < ZEQ_NUM_SPEAKER_FMTS;
}

const char* zeq_speaker_fmt_name(int fmt)
{
    return fmt_in_table(fmt) ? kFormats[fmt].name : "";
}

int zeq_speaker_fmt_valid(int fmt, int model)
{
    return model == ZEQ_MODEL_4096 && fmt_in_table(fmt);
}

// Looks at the mask only, so a format that uses the FC output for its top signal, such as 27,
// counts as having no centre.
int zeq_speaker_fmt_has_center(int fmt)
{
    return fmt_in_table(fmt) && (kFormats[fmt].mask & bit(ZEQ_OUT_FC)) != 0;
}

int zeq_speaker_fmt_has_rear(int fmt)
{
    const unsigned rear = bit(ZEQ_OUT_RL) | bit(ZEQ_OUT_RR);
    // Both rear bits must be present. A number outside the table counts as having rears, the
    // opposite of the centre test above.
    return !fmt_in_table(fmt) || (kFormats[fmt].mask & rear) == rear;
}

int zeq_speaker_fmt_is_surround(int fmt)
{
    return fmt >= 4 && fmt_in_table(fmt);
}

// ---- Signals and their connector maps ----

// The signals that carry a connector map, in the order the maps are resolved.
enum { NUM_SIGNALS = 6, NUM_MAIN_SIGNALS = 5 };
// Runs parallel to kSignalMap: entry s of both arrays describes the same signal. The order is also
// a priority, because earlier signals win a contested connector in the normaliser and name a
// shared output in the labels. SUB must stay last, since loops over NUM_MAIN_SIGNALS stop before
// it and other code finds it at NUM_SIGNALS - 1.
static const int kSignalOutput[NUM_SIGNALS] = {
    ZEQ_OUT_FL, ZEQ_OUT_FR, ZEQ_OUT_FC, ZEQ_OUT_RL, ZEQ_OUT_RR, ZEQ_OUT_SUB
};
// Pointers to members let one loop read and write the six separately named map fields.
static int32_t zeq_speaker_config::* const kSignalMap[NUM_SIGNALS] = {
    &zeq_speaker_config::fl_map, &zeq_speaker_config::fr_map, &zeq_speaker_config::fc_map,
    &zeq_speaker_config::rl_map, &zeq_speaker_config::rr_map, &zeq_speaker_config::sub_map
};

// Reads a map as unsigned and drops everything above bit 15, so a negative or oversized stored
// value cannot add bits outside the sixteen outputs.
static unsigned map_bits(const zeq_speaker_config* c, int signal)
{
    return (unsigned)(c->*kSignalMap[signal]) & kMask16;
}

// ---- Output and connector masks ----

unsigned zeq_format_output_mask(const zeq_speaker_config* config, unsigned* main_mask,
                                unsigned* sub_mask, unsigned* top_mask, int* height_variant,
                                int* rear_center)
{
    // These zeros stay in force for a format outside the table, which then has no outputs of its
    // own; only the subwoofer can still add some.
    unsigned base = 0, top = 0;
    int v = 0, r = 0;
    if (fmt_in_table(config->speaker_fmt)) {
        const auto& f = kFormats[config->speaker_fmt];
        base = f.mask;
        top = f.top == NO_TOP ? 0 : bit(f.top);
        v = f.v;
        r = f.r;
    }
    unsigned fmt_outputs = base | top;
    // Only signals in the base mask contribute their map, so a signal whose output serves as the
    // top signal adds nothing. With format 0 (0x0003) and an FL map of 0x0005, bit 0 is already
    // taken, bit 2 is extra, and the used mask becomes 0x0007.
    unsigned used = fmt_outputs;
    // A map's connectors beyond the format's outputs are extra outputs that
    // carry a copy of that signal (connector n is output n on model 4096).
    for (int s = 0; s < NUM_MAIN_SIGNALS; s++)
        if (base & bit(kSignalOutput[s]))
            used |= map_bits(config, s) & ~fmt_outputs;
    unsigned sub = 0;
    if (config->sub) {
        // SUB's own bit is added even when its map lacks it, and outputs the format already uses
        // are removed. Format 0 with a SUB map of 0x0011 gives 0x8010: output 0 belongs to FL,
        // output 4 is an extra copy.
        sub = ((unsigned)config->sub_map & kMask16 & ~fmt_outputs) | kSubBit;
        used |= sub;
    }
    if (main_mask)
        *main_mask = fmt_outputs;
    if (sub_mask)
        *sub_mask = sub;
    if (top_mask)
        *top_mask = top;
    if (height_variant)
        *height_variant = v;
    if (rear_center)
        *rear_center = r;
    return used;
}

unsigned zeq_speaker_config_masks(const zeq_speaker_config* config, int model, unsigned* main_mask,
                                  unsigned* sub_mask, unsigned* top_mask)
{
    (void)model;
    return zeq_format_output_mask(config, main_mask, sub_mask, top_mask, NULL, NULL);
}

unsigned zeq_output_mask_for_model(unsigned mask, int model)
{
    (void)model;
    return mask;
}

unsigned zeq_outputs_to_connectors(unsigned mask, int model)
{
    // Connectors are gathered by OR, so outputs that share one yield a single bit. On model 1089
    // the mask 0x8003 (FL, FR, SUB) becomes connectors 0, 1 and 3, which is 0x000B.
    int col = connector_column(model);
    unsigned connectors = 0;
    for (int o = 0; o < ZEQ_NUM_OUTPUTS; o++)
        if ((mask & bit(o)) && kOutputConnector[o][col] != NC)
            connectors |= bit(kOutputConnector[o][col]);
    return connectors;
}

// Clamps a switch to 0 or 1: negative values turn it off and values above 1 turn it on.
static int32_t flag(int32_t v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

int zeq_check_speaker_config(zeq_speaker_config* dest, const zeq_speaker_config* src, int model)
{
    // All work happens on a local copy, so dest may be the same object as src.
    zeq_speaker_config c = *src;
    if (!fmt_in_table(c.speaker_fmt))
        c.speaker_fmt = 0;
    c.sub = flag(c.sub);
    c.multi_room = flag(c.multi_room);
    // Models other than 4096 have only format 0. This and the 577 switches must be settled before
    // the masks below are computed from them.
    if (model != ZEQ_MODEL_4096)
        c.speaker_fmt = 0;
    if (model == ZEQ_MODEL_577) {
        c.sub = 0;
        c.multi_room = 0;
    }

    unsigned fmt_outputs = 0, sub = 0, top = 0;
    // The masks come from the corrected format and switches but the still unfiltered maps; the
    // loop further down filters those maps.
    zeq_format_output_mask(&c, &fmt_outputs, &sub, &top, NULL, NULL);
    // Connectors driven by the format, its top signal or SUB are reserved, so no map can claim
    // another signal's own connector.
    unsigned taken = zeq_outputs_to_connectors(fmt_outputs | (sub ? kSubBit : 0), model);
    unsigned free_connectors = zeq_model_connectors(model) & ~taken;

    // Each signal keeps its own connector plus the free connectors of its map;
    // for SUB those are the free ones among its sub outputs (connector n is
    // output n on model 4096).
    if (c.sub)
        c.sub_map = (int32_t)(zeq_outputs_to_connectors(kSubBit, model) | (free_connectors & sub));
    else
        c.sub_map = 0;
    for (int s = 0; s < NUM_MAIN_SIGNALS; s++) {
        unsigned own = bit(kSignalOutput[s]);
        // A signal missing from the format, or one whose output carries the top signal, gets an
        // empty map. For the others the own connector is put in even when the source map lacks it.
        c.*kSignalMap[s] = (fmt_outputs & ~top & own)
            ? (int32_t)(zeq_outputs_to_connectors(own, model) | (map_bits(&c, s) & free_connectors))
            : 0;
    }

    // Without multi-room a connector may carry only one signal, and the first in signal order
    // keeps it. If connectors 2 and 4 are free on model 4096 in format 0, maps FL 0x0015 and FR
    // 0x0016 both want them; FL keeps 0x0015 and FR shrinks to 0x0002. With multi-room the overlap
    // is kept, and the labels show it as "FL+FR".
    if (!c.multi_room) {
        unsigned held = 0;
        for (int s = 0; s < NUM_SIGNALS; s++) {
            unsigned m = (unsigned)(c.*kSignalMap[s]) & ~held;
            c.*kSignalMap[s] = (int32_t)m;
            held |= m;
        }
    }

    // The comparison has to come before the copy to dest; when dest and src are the same object,
    // it would otherwise find no difference.
    int changed = memcmp(&c, src, sizeof c) != 0;
    *dest = c;
    return changed;
}

int zeq_count_sub_outputs(const zeq_speaker_config* config)
{
    // Counts the map as stored, SUB's own connector included if its bit is set.
    return config->sub ? __builtin_popcount(map_bits(config, NUM_SIGNALS - 1)) : 0;
}

void zeq_multi_room_zones(zeq_room_zones* zones, const zeq_speaker_config* config, int model)
{
    (void)model;
    // Clears every zone first, because the code below only ORs into zones 1 to 3 and leaves unused
    // ones untouched.
    memset(zones, 0, sizeof *zones);
    unsigned fmt_outputs = 0, sub = 0;
    unsigned used = zeq_format_output_mask(config, &fmt_outputs, &sub, NULL, NULL, NULL);
    if (!config->multi_room) {
        zones->count = 1;
        zones->zone[0] = used;
        return;
    }
    // Only SUB's own bit joins the base zone; further outputs of the SUB map count as extras and
    // are shared out below.
    unsigned base = fmt_outputs | (sub & kSubBit);
    zones->zone[0] = base;
    unsigned extra = used & ~base;
    unsigned fl = map_bits(config, 0);
    // k is the current zone, and -1 means no FL connector has been met, so extras below the first
    // one land in no zone; those after a fifth FL connector are dropped too. In format 0 with maps
    // FL 0x0015 and FR 0x002A, the FL bits 0, 2 and 4 start three zones: 0x0003, 0x000C and
    // 0x0030.
    int k = -1;
    for (int n = 0; n < ZEQ_NUM_OUTPUTS; n++) {
        // The step comes before the assignment, so an FL connector belongs to the zone it opens.
        if (fl & bit(n))
            k++;
        if (k >= 0 && k < ZEQ_MAX_ZONES)
            zones->zone[k] |= extra & bit(n);
    }
    // One zone per FL connector, capped at the array size. A normalised configuration has at least
    // FL's own connector here, so its count starts at 1.
    int count = __builtin_popcount(fl);
    zones->count = count < ZEQ_MAX_ZONES ? count : ZEQ_MAX_ZONES;
}

// ---- Labels ----

static int min2(int v)
{
    return v < 2 ? v : 2;
}

// The output's name in a format: outputs 5 and 6 follow the rear-centre flag,
// 13 and 14 the height variant, the rest name set 0.
static const char* name_in_format(int output, int v, int r)
{
    int set = 0;
    if (output == ZEQ_OUT_RLC || output == ZEQ_OUT_RRC)
        set = min2(r);
    else if (output == ZEQ_OUT_RLCH || output == ZEQ_OUT_RRCH)
        set = min2(v);
    return kOutputNames[output][set];
}

// Fixed names take at most 14 characters, formatted labels 13; byte 14 is
// always cleared.
static int put_fixed(char* dest, const char* name)
{
    // strncpy writes no terminator when the name fills the given length, hence the explicit one on
    // the next line.
    strncpy(dest, name, ZEQ_LABEL_SIZE - 1);
    dest[ZEQ_LABEL_SIZE - 1] = '\0';
    return (int)strlen(dest);
}

// Cuts an overlong label instead of overrunning dest; the returned length is measured afterwards,
// so it matches what was stored.
static int put_numbered(char* dest, const char* name, unsigned number)
{
    snprintf(dest, ZEQ_LABEL_SIZE - 1, "%s %u", name, number);
    dest[ZEQ_LABEL_SIZE - 1] = '\0';
    return (int)strlen(dest);
}

// Empties dest before judging the arguments, so callers can return early and still leave a valid
// string. A negative output converted to unsigned becomes huge and fails the range test.
static int output_on_model(char* dest, int model, unsigned output)
{
    dest[0] = '\0';
    return model == ZEQ_MODEL_4096 && output < ZEQ_NUM_OUTPUTS;
}

int zeq_output_label(char* dest, const zeq_speaker_config* config, int model, unsigned output)
{
    if (!output_on_model(dest, model, output))
        return -1;
    unsigned fmt_outputs = 0, top = 0;
    int v = 0, r = 0;
    unsigned used = zeq_format_output_mask(config, &fmt_outputs, NULL, &top, &v, &r);
    unsigned own = fmt_outputs | (config->sub ? kSubBit : 0);
    unsigned b = bit((int)output);
    int multi = config->multi_room != 0;

    if (!(used & b))
        return put_fixed(dest, "UNUSED");
    // Must come before the test of own, because own contains the top output too and would give it
    // its ordinary name.
    if (top & b)
        return put_fixed(dest, multi ? "TOP 1" : "TOP");
    if (own & b) {
        const char* name = name_in_format((int)output, v, r);
        return multi ? put_numbered(dest, name, 1) : put_fixed(dest, name);
    }

    // An extra output: named after the first signal whose map holds it.
    int owner = -1;
    // Stops at the first active signal in signal order. The main signals are active when the
    // format has their output, SUB when its switch is on.
    for (int s = 0; s < NUM_SIGNALS && owner < 0; s++) {
        bool active = s == NUM_SIGNALS - 1 ? config->sub != 0 : (own & bit(kSignalOutput[s])) != 0;
        if (active && (map_bits(config, s) & b))
            owner = s;
    }
    if (owner < 0)
        return put_fixed(dest, "UNUSED");
    const char* owner_name = kOutputNames[kSignalOutput[owner]][0];

    if (!multi) {
        // Numbers the copies from 2, the signal's own output being the first. With an FL map of
        // 0x0014 plus its own bit, output 4 gives upto 0x001F and two copies counted, so the label
        // is "FL 3"; output 2 becomes "FL 2".
        unsigned copies = map_bits(config, owner) & ~bit(kSignalOutput[owner]);
        unsigned upto = (2u << output) - 1;
        return put_numbered(dest, owner_name, (unsigned)__builtin_popcount(copies & upto) + 1);
    }
    zeq_room_zones zones;
    zeq_multi_room_zones(&zones, config, model);
    unsigned zone = 0;
    // Turns the zone index into a number counted from 1; zone stays 0 when no zone holds the
    // output.
    for (unsigned k = ZEQ_MAX_ZONES; k >= 1 && zone == 0; k--)
        if (zones.zone[k - 1] & b)
            zone = k;
    // In multi-room an output may be in both front maps and then carries both signals, so the
    // label names the pair instead of the first owner alone.
    if ((map_bits(config, 0) & b) && (map_bits(config, 1) & b))
        return put_numbered(dest, "FL+FR", zone);
    return put_numbered(dest, owner_name, zone);
}

int zeq_output_name(char* dest, const zeq_speaker_config* config, int model, unsigned output,
                    int skip_used)
{
    if (!output_on_model(dest, model, output))
        return -1;
    // dest was already emptied by output_on_model, so returning 0 hands back an empty string.
    if (skip_used && (zeq_format_output_mask(config, NULL, NULL, NULL, NULL, NULL) & bit((int)output)))
        return 0;
    // Uses the combined name set, so the text does not depend on the chosen format: output 13 is
    // "RLCH/FLWH" in all of them.
    strncpy(dest, kOutputNames[output][2], ZEQ_OUTPUT_NAME_SIZE - 1);
    dest[ZEQ_OUTPUT_NAME_SIZE - 1] = '\0';
    return (int)strlen(dest);
}
