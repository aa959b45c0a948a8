#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::setMeasurementSettings(MeasurementSettings&) {}
