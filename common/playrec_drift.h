// Time-drift correction of a recording made on separate input and output
// sound cards with a repeated playback (PLAYREC_REPEAT_PLAYBACK): finds how far
// the second repetition has moved against the first and rebuilds the first
// with a delay that grows from segment to segment, in whole frames, so that
// each segment lines up as if both cards shared one clock.
#pragma once

#include "common/playrec.h"

// Results of playrec_correct_drift besides 0.
enum playrec_drift_status {
    PLAYREC_DRIFT_NOT_REPEATED = -1,   // the recording was made without a repeated playback
    PLAYREC_DRIFT_AT_EDGE = -2,        // the best lag lies at an edge of the search (-480 or +479 frames)
    PLAYREC_DRIFT_NO_CORRELATION = -3, // no lag correlates positively (silence, or too short to search)
    PLAYREC_DRIFT_SEGMENT = -4         // half the recording is not a whole number of segments
};

// Search range of the lag between the two repetitions, in frames: -480 .. +479.
#define PLAYREC_DRIFT_MAX_LAG 480

// Corrects ctx->record_buffer in place: afterwards its first half holds the
// first repetition with segment j shifted by lag x j x segment / half frames
// (advanced for a negative lag), its second half the uncorrected copy.
// segment_samples: samples of one segment (frames x input_channels).
// Results, each optional (null): error_db, the residual between the aligned
// repetitions in whole dB; drift_ppm, the lag per repetition in whole ppm;
// lag_ms, the lag in ms to 0.1 ms. Prints nothing.
// Returns 0 or a playrec_drift_status; on refusal nothing is changed.
int playrec_correct_drift(playrec_context* ctx, int segment_samples,
                          float* error_db, float* drift_ppm, float* lag_ms);
