// Directions of the loudspeaker outputs, for rendering them over headphones.
//
// On the 16-output model every output a configuration uses has a nominal
// direction: azimuth in degrees (positive to the left, 0 ahead) and elevation
// in degrees (0 at ear height, 90 overhead). Extra outputs that copy a main
// signal take that signal's direction.
#pragma once

#include "device/zeq_settings.h"

enum { ZEQ_NO_DIRECTION = -1000 }; // the output has no direction

// Azimuth / elevation of output 0..15 in whole degrees, or ZEQ_NO_DIRECTION
// for an output of 16 or more, a model other than 4096, or an output the
// configuration does not use.
int zeq_output_azimuth(const zeq_speaker_config *config, int model, unsigned output);
int zeq_output_elevation(const zeq_speaker_config *config, int model, unsigned output);
