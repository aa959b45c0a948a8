#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::setMeasurementSettings(MeasurementSettings&) {}

void MEZDelegate::updateLowCutSections() {}

void MEZDelegate::applyMicPositionPreset(MeasurementSettings&, int) {}

void MEZDelegate::applyLoudspeakerLayout(ProjectState&) {}
