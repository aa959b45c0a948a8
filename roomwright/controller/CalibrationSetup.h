// How the controller sets up a calibration-library context: shared by the
// measurement processing and the verification, which keeps a context of its
// own (ResponseProcessing feeds both their recordings).
#pragma once

#include "common/calib_api.h"
#include "roomwright/controller/ProjectState.h"

#include <string>

#include <iniparser.h>

// Samples of one loudspeaker's block: sweep and its trailing silence.
int sweepBlockLength(const MeasurementSettings& m);

// The library's set-up for the project's sweep and microphone calibration:
// positions microphones, a block of length samples (excitation null: the
// library makes the sweep). The analysed length is held within the block,
// else the library refuses it.
mez_params calibrationParams(const ProjectState& project, int positions, const float* excitation, int length);

// Why the calibration library cannot be set up for the project with a block
// of `length` samples (read from the excitation file when `fromFile`), in
// words for the user; empty when it can. `file`, when given, is the project
// file read: the words quote its own text for the pause, and say what was
// taken where it holds none or no number. Allocates nothing of the library.
std::string calibrationSetupProblem(const ProjectState& project, int length, bool fromFile,
                                    const dictionary* file = nullptr);

