// The ids of Roomwright's application commands. Quit is JUCE's own
// (juce::StandardApplicationCommandIDs::quit); ours use one block of their own.
// Written CommandIDs::name; the namespace keeps the names off the global scope,
// where several would meet the controller's operations of the same name.
#pragma once

namespace CommandIDs
{
enum Id : int
{
    openMeasurement = 0x200010,
    saveMeasurement = 0x200020,
    saveMeasurementAs = 0x200021,
    saveReport = 0x200022,
    revertToSaved = 0x200023,
    exportZeq = 0x200024,
    importZeq = 0x200025,
    showAbout = 0x200030,
    resetMixer = 0x200050,
    revertMixer = 0x200051,
    revertMixerToZeq = 0x200052,
    computeGainsDelays = 0x200060,
    showMeasurementTab = 0x200070,
    showCalibrationTab = 0x200080,
    showTestingTab = 0x200090,
    showDemoTab = 0x2000a0,
    showZokaTab = 0x2000b0,
    testSweep = 0x2000c0,
    measure = 0x2000c1,
    verification = 0x2000c2,
    beforeAfter = 0x2000c3,
    startStop = 0x2000c4
};
} // namespace CommandIDs
