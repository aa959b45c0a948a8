#include "roomwright/controller/MEZDelegate.h"

#include "device/zeq_device.h"
#include "roomwright/controller/ControllerGlobals.h"

int MEZDelegate::getModelCode() const
{
    if (connectedDevice != nullptr)
        return connectedDevice->model;
    switch (softwareType) {
    case 2000: return ZEQ_MODEL_577;
    case 4000: return ZEQ_MODEL_1089;
    case 8000: return ZEQ_MODEL_2113;
    case 16000: return ZEQ_MODEL_16;
    default: return 0;
    }
}

void MEZDelegate::restoreGuiState() {}
