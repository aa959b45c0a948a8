// Loudspeaker formats, outputs and connectors.
//
// The device renders sixteen logical outputs and drives them on up to sixteen
// physical connectors. A zeq_speaker_config (zeq_settings.h) names one of 84
// loudspeaker formats, the subwoofer and multi-room switches, and for FL, FR,
// FC, RL, RR and SUB a mask of the connectors that carry that signal. Output
// masks hold one bit per output (zeq_output); on model 4096 connector n is
// output n. Masks use 16 bits.
#pragma once

#include "device/zeq_settings.h"

// Outputs, bit n of every output mask.
enum zeq_output {
    ZEQ_OUT_FL, ZEQ_OUT_FR, ZEQ_OUT_FC, ZEQ_OUT_RL, ZEQ_OUT_RR, ZEQ_OUT_RLC, ZEQ_OUT_RRC,
    ZEQ_OUT_FLW, ZEQ_OUT_FRW, ZEQ_OUT_FLH, ZEQ_OUT_FRH, ZEQ_OUT_RLH, ZEQ_OUT_RRH,
    ZEQ_OUT_RLCH, ZEQ_OUT_RRCH, ZEQ_OUT_SUB,
    ZEQ_NUM_OUTPUTS
};

enum {
    ZEQ_NUM_SPEAKER_FMTS = 84, // loudspeaker formats 0..83
    ZEQ_MAX_ZONES = 4,         // multi-room zones
    ZEQ_LABEL_SIZE = 15,       // destination bytes zeq_output_label needs
    ZEQ_OUTPUT_NAME_SIZE = 16  // destination bytes zeq_output_name needs
};

// Result of the multi-room split.
typedef struct zeq_room_zones {
    int32_t count;                  // zones in use, 0..4
    uint32_t zone[ZEQ_MAX_ZONES];   // output mask of each zone
} zeq_room_zones;

// ---- Format table ----

// Name of format 0..83 ("2" .. "9 + 6H"); "" for any other value.
const char* zeq_speaker_fmt_name(int fmt);

// 1 when the model is 4096 and the format 0..83, else 0.
int zeq_speaker_fmt_valid(int fmt, int model);

// 1 when the format's outputs hold FC (2, 3, 11..17, 36..53, 70..83), else 0.
int zeq_speaker_fmt_has_center(int fmt);

// 0 for the formats without RL and RR (0..3, 8..10, 15..17), 1 for every
// other value, those outside 0..83 included.
int zeq_speaker_fmt_has_rear(int fmt);

// 1 for formats 4..83, else 0.
int zeq_speaker_fmt_is_surround(int fmt);

// ---- Output and connector masks ----

// Outputs a configuration uses (returned): the format's outputs and top output
// (main), the extra outputs of the FL..RR maps outside them, and with the
// subwoofer on the SUB map's outputs outside main plus SUB (sub). Also gives
// the top output's bit (top), the height-name variant 0..2 and the
// rear-centre flag. Every out-pointer may be null.
unsigned zeq_format_output_mask(const zeq_speaker_config* config, unsigned* main_mask,
                                unsigned* sub_mask, unsigned* top_mask, int* height_variant,
                                int* rear_center);

// zeq_format_output_mask without the two naming outputs; the model is not used.
// The top mask may be left out by callers that do not need it.
unsigned zeq_speaker_config_masks(const zeq_speaker_config* config, int model, unsigned* main_mask,
                                  unsigned* sub_mask, unsigned* top_mask = nullptr);

// The output mask, unchanged for every model.
unsigned zeq_output_mask_for_model(unsigned mask, int model);

// Connectors that carry the outputs of the mask on the model; outputs without
// a connector on that model contribute nothing.
unsigned zeq_outputs_to_connectors(unsigned mask, int model);

// Normalises a configuration for the model (format, flags, connector maps:
// each signal of the format keeps its own connector plus the free connectors
// of its map; without multi-room the maps are made disjoint). Copy-in,
// copy-out like the validators; 1 when the result differs from the source.
// On model 577 the FL and FR maps name connectors 2 and 3 of that model's
// output table, although its connector mask holds only 0 and 1.
int zeq_check_speaker_config(zeq_speaker_config* dest, const zeq_speaker_config* src, int model);

// Connectors in sub_map when the subwoofer is on, else 0.
int zeq_count_sub_outputs(const zeq_speaker_config* config);

// Splits the used outputs into zones: one zone of every used output without
// multi-room; with it zone 0 holds the format's outputs and SUB, and each FL
// connector starts a zone of the extra outputs up to the next FL connector.
// The model is not used.
void zeq_multi_room_zones(zeq_room_zones* zones, const zeq_speaker_config* config, int model);

// ---- Labels ----

// Writes the label of output 0..15 on model 4096 into dest (at least 15
// bytes): "UNUSED", "TOP", the output's name, or for an extra output a copy
// label such as "FL 2" ("FL 1", "TOP 1", "FL+FR 2" with multi-room). Returns
// its length, or -1 with dest empty for another model or output.
int zeq_output_label(char* dest, const zeq_speaker_config* config, int model, unsigned output);

// Writes the fixed name of output 0..15 on model 4096 ("FL" .. "RRCH/FRWH",
// "SUB") into dest (at least 16 bytes) and returns its length; with skip_used
// set and the output in use, returns 0 with dest empty. -1 with dest empty for
// another model or output.
int zeq_output_name(char* dest, const zeq_speaker_config* config, int model, unsigned output,
                    int skip_used);
