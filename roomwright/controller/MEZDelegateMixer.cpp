#include "roomwright/controller/MEZDelegate.h"

#include "roomwright/controller/ControllerGlobals.h"

void MEZDelegate::selectDspPreset(int) {}

void MEZDelegate::setMixerState(const MixerState& mixer, bool)
{
    currentMixer = mixer;
}

void MEZDelegate::updateCalibrationParams(bool) {}
