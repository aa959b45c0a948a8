// How the head turns the auralization sources in one block: a connected
// tracker's orientation while "Head Tracking" is on, else the orientation of
// the rotation controls while "Rotation" is on. The thread that renders the
// block calls it; it allocates nothing and takes no lock.
#pragma once

#include "roomwright/controller/ProjectState.h"

// True when something turns the sources in this block.
bool headTurnsSources(const NoiseSettings& noise);

// Turns count directions (degrees) into outAzimuth / outElevation and
// returns true; false leaves the outputs alone (nothing turns them). With a
// tracker it first runs the tracker's block, so call it once per block.
bool turnByHead(const NoiseSettings& noise, const float* azimuth, const float* elevation, int count,
                float* outAzimuth, float* outElevation);
