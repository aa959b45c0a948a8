// The parameter-exchange files that the remote-tuning page trades with the
// companion application: "dsp_params_send_tmp.txt" (the applied mixer,
// written here) and "dsp_params_receive_tmp.txt" (written by that page).
// They live in a folder of this user's own inside the temporary folder, so
// that no other user can plant or read them.
#pragma once

#include <string>

struct MixerState;

extern const char* const dspParamsSendFileName;    // "dsp_params_send_tmp.txt"
extern const char* const dspParamsReceiveFileName; // "dsp_params_receive_tmp.txt"

// The exchange folder: "roomwright-<uid>" inside $TMPDIR (or /tmp), created
// with mode 0700 when missing. A folder of that name that is not a real
// folder, belongs to another user or is open to others is not used. The full
// path, or the empty string when there is no usable folder.
std::string dspParamsExchangeFolder();

// Writes the mixer as the section `dsp_params` into the send file: a
// temporary file in the exchange folder renamed over the send file, so that
// a link at that name is replaced, not followed. On failure no send file is
// left behind for the remote page to pick up. Returns 0, the section
// writer's non-zero result, or 1 when the file cannot be written.
int writeDspParamsSendFile(const MixerState& mixer);
