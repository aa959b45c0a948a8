// What the measurement run, the test sweep and the verification share besides
// the device: their alert boxes, the guard of the controller's curve buffers
// and the progress their tasks show while the engine plays.
#pragma once

#include "ui/BackgroundTask.h"
#include "ui/Dialogs.h"

#include <vector>

namespace measurementSupport
{
AlertButton button(const char* text, int result, int key = 0);
// "ERROR!" with the warning icon and "OK".
void errorBox(const juce::String& message);
// "Attention" with no icon and "OK".
void attentionBox(const juce::String& message);
// An information box; the result of the button pressed.
int ask(const juce::String& title, const juce::String& message, std::vector<AlertButton> buttons);
// "To make measurements, restart <application> with ZEQ connected".
void showRestartAlert();
// Ends the program (status -1) when the library's band count or response
// length exceeds what the controller's curve buffers hold.
void guardCurveBuffers(int bands, int responseSamples);
// Busy during the engine's pre-roll, then the fraction played and recorded.
void publishEngineProgress(TaskContext& context);
// True while the engine's run goes on: not done, and its stream still runs
// (it stops by itself when the audio device goes away).
bool engineRunning();
// Stops the engine, and says in a box when its audio device had gone away,
// naming what was stopped ("measurement", "test sweep"). The result of
// playrec_stop (PLAYREC_ERR_LOST then).
int stopEngine(const char* what);
// Shared engine fields, read with acquire as the engine's callbacks store them.
template <class T> T shared(const T& field)
{
    return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}
} // namespace measurementSupport
