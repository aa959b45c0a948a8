#include "roomwright/controller/MEZDelegate.h"

#include "device/zeq_device.h"
#include "roomwright/controller/ControllerGlobals.h"

#include <cstring>

// Offline until the device connection is built: the 16-output variant.
void MEZDelegate::connect()
{
    connectedDevice = nullptr;
    modelCode = 4096;
    softwareType = 16000;
    deviceSettingsSource = 0;
}

void MEZDelegate::initStartupState(ProjectState& state)
{
    initProjectState(state, softwareType);
    std::memcpy(&currentProject, &state, sizeof currentProject);
    std::memcpy(&savedProject, &currentProject, sizeof savedProject);
}

void MEZDelegate::closeDevice()
{
    connectedDevice = nullptr;
}

// Until the communication-error dialog is built: the link is given up.
void MEZDelegate::handleCommError()
{
    zeq_close(connectedDevice);
    connectedDevice = nullptr;
}
