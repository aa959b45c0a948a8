#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::initCalibrationLibrary(const float*, int, bool) {}

void MEZDelegate::estimateGainDelay() {}
