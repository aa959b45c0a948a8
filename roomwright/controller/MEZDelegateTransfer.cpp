#include "roomwright/controller/MEZDelegate.h"

#include "roomwright/controller/ControllerGlobals.h"

void MEZDelegate::sendToZEQ(bool) {}

// Until the device is read: the model's default calibration record.
void MEZDelegate::readFromZEQ()
{
    zeq_calibration_init(&deviceCalibration, getModelCode());
}
