// A controller as an offline start-up leaves it, for tests that run without
// the application's start-up: the project state at its defaults in all three
// copies, and the controller's commands in the command manager, with the
// application object in place for its own quit command.
#pragma once

#include "device/zeq_device.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/controller/RoomwrightApplication.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The offline start-up state: working, applied and saved copies equal.
inline void startOffline(MEZDelegate& delegate)
{
    closeConnectedDevice();
    softwareType = 16000;
    modelCode = 4096;
    initProjectState(delegate.project, softwareType);
    currentProject = delegate.project;
    savedProject = currentProject;
}

// No device open, and the device's records as a start-up leaves them for the
// model the tests use.
inline void resetOfflineDevice()
{
    closeConnectedDevice();
    modelCode = ZEQ_MODEL_4096;
    softwareType = 16000;
    deviceSettingsSource = 0;
    zeq_control_init(&deviceControl);
    zeq_setup_init(&deviceSetup, ZEQ_MODEL_4096);
    zeq_inputs_init(&deviceInputs, ZEQ_MODEL_4096);
    zeq_presets_init(&devicePresets);
    zeq_calibration_init(&deviceCalibration, ZEQ_MODEL_4096);
}

// Pretends a device is open for as long as it lives; nothing talks to it.
class PretendOnline
{
public:
    PretendOnline() { attachConnectedDevice(); }
    ~PretendOnline() { closeConnectedDevice(); }
    PretendOnline(const PretendOnline&) = delete;
    PretendOnline& operator=(const PretendOnline&) = delete;
};

class RegisteredCommands
{
public:
    RegisteredCommands(juce::ApplicationCommandManager& commandManager, MEZDelegate& delegate)
        : manager(commandManager)
    {
        juce::JUCEApplicationBase::createInstance = &createApplication;
        application.reset(juce::JUCEApplicationBase::createInstance());
        manager.registerAllCommandsForTarget(&delegate);
        manager.setFirstCommandTarget(&delegate);
    }

    ~RegisteredCommands()
    {
        manager.setFirstCommandTarget(nullptr);
        manager.clearCommands();
        application.reset();
        juce::JUCEApplicationBase::createInstance = nullptr;
    }

    RegisteredCommands(const RegisteredCommands&) = delete;
    RegisteredCommands& operator=(const RegisteredCommands&) = delete;

private:
    static juce::JUCEApplicationBase* createApplication() { return new RoomwrightApplication(); }

    juce::ApplicationCommandManager& manager;
    std::unique_ptr<juce::JUCEApplicationBase> application;
};
