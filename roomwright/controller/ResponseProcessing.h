// Deconvolution and truncation of a measurement's responses on several
// threads, for the processing task and the verification. The excitation's
// spectra are made once; then every response is one job run by whichever
// worker is free, each worker with scratch of its own. A job's result does
// not depend on the worker or on the others, so any number of threads gives
// the results of one, bit for bit.
#pragma once

#include "common/calib_api.h"
#include "roomwright/controller/ProjectState.h"

#include <cstdint>
#include <functional>

namespace responseProcessing
{
// Threads the processing uses: one per core.
int defaultThreads();

// What the processing reports: 0, or the library's first error of the
// deconvolution (in loudspeaker-then-position order) and of the truncation.
struct Status
{
    int submit = 0;
    int truncate = 0;
};

// Deconvolves the recordings of the loudspeakers whose bit is set in
// `speakers` (below the context's count) at positions 0..positions-1 into the
// context, and truncates each position, on `threads` threads (at least one
// runs). response(position, speaker) gives `length` samples. Each is
// deconvolved against the controller's excitation with the gain
// gain_sweep_dB + gain_spk_dB[speaker] - gain_mic_dB[position]; a loudspeaker
// with a low cut against its filtered excitation floored by the context's
// excitation. Each position is truncated as soon as its responses are made
// (by the worker that made the last, while they are in the cache), in mode 1
// or 2 (both work position by position) for each mask of masks[count] in
// turn: what mez_truncate_rirs gives for each mask in turn.
Status process(mez_state& state, mez_measurement& meas, const MeasurementSettings& m, uint64_t speakers,
               int positions, const std::function<const float*(int position, int speaker)>& response, int length,
               int mode, const uint64_t* masks, int count, int threads);
} // namespace responseProcessing
