#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::selectDspPreset(int) {}

void MEZDelegate::updateCalibrationParams(bool) {}
