#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::newMeasurement() {}
