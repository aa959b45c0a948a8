// Stereo playback heard through the auralization renderer ("Binauralize
// Playback"): the pair feeds each loudspeaker's source as the Testing page
// routes it, and the renderer turns the sources into the two ears and the
// binaural subwoofers, with the sources turned by the head. The thread that
// renders the test-signal stream's blocks (the stream's, or the export's
// while the stream is stopped) calls it; it allocates nothing and takes no lock.
#pragma once

#include "roomwright/audio/AudioState.h"

// Renders n frames of the pair (left, right, at the stream's gain) into the
// renderer's outputs in renderScratch (kRenderOutputs buffers of n frames,
// left ear first) and publishes the renderer's meters. False, with nothing
// rendered, while no renderer can take the block (none, or blocks of another
// length).
bool renderBinauralPair(const NoiseStreamParams& params, const float* left, const float* right, int n);

// Forgets the configuration and directions taken; before each start and export.
void resetBinauralPair();
