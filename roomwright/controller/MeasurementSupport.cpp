/*
 * Shared helpers for the tasks that play through the audio engine: message boxes, a size guard for
 * curve buffers, and the engine's running, stopping and progress queries. The boxes go through
 * Dialogs or showErrorBox, and the engine helpers work on the one global noiseContext. Fields read
 * with shared() are loaded with acquire ordering.
 */
#include "roomwright/controller/MeasurementSupport.h"
#include "roomwright/controller/ErrorBox.h"

#include "common/playrec.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/FatalExit.h"

#include <cstdio>

namespace measurementSupport
{
namespace
{
// The controller's curve buffers hold at most this many bands and samples.
constexpr int kMaxSmoothingBands = 2048;
constexpr int kMaxResponseSamples = 192000;
constexpr int kOk = 1;

// The limit itself still fits: 2048 bands pass, 2049 end the program.
void guard(int needed, int limit)
{
    if (needed > limit) {
        std::fprintf(stderr, "%s: Constant OCTSPECSIZE_MAX is too small (should be >= %d)!\n", "", needed);
        fatalExit(-1);
    }
}
} // namespace

AlertButton button(const char* text, int result, int key)
{
    // A key of 0 gives a default KeyPress, so the button gets no shortcut.
    return { text, result, key != 0 ? juce::KeyPress(key) : juce::KeyPress() };
}

void errorBox(const juce::String& message)
{
    showErrorBox(message);
}

void attentionBox(const juce::String& message)
{
    Dialogs::get().alert({ std::nullopt, "Attention", message, { button("OK", kOk) } });
}

int ask(const juce::String& title, const juce::String& message, std::vector<AlertButton> buttons)
{
    return Dialogs::get().alert({ juce::MessageBoxIconType::InfoIcon, title, message, std::move(buttons) });
}

void showRestartAlert()
{
    auto* app = juce::JUCEApplicationBase::getInstance();
    const juce::String name = app != nullptr ? app->getApplicationName() : juce::String("Roomwright");
    ask("Alert", "To make measurements, restart " + name + " with ZEQ connected", { button("OK", kOk) });
}

void guardCurveBuffers(int bands, int responseSamples)
{
    guard(bands, kMaxSmoothingBands);
    guard(responseSamples, kMaxResponseSamples);
}

bool engineRunning()
{
    // Both tests are needed, since a lost device ends the run without relying on the done flag.
    return shared(noiseContext.done) == 0 && playrec_lost(&noiseContext) == 0;
}

int stopEngine(const char* what)
{
    // The engine is stopped before the box opens, so it no longer runs while the user reads the
    // message.
    const int stopped = playrec_stop(&noiseContext);
    if (stopped == PLAYREC_ERR_LOST)
        errorBox(juce::String("The audio device went away: the ") + what + " was stopped.\n\n"
                 "Choose the audio devices again once the sound server runs.");
    return stopped;
}

void publishEngineProgress(TaskContext& context)
{
    // A progress of -1 stands for busy; the fraction is used once preroll_count reaches
    // preroll_frames.
    if (shared(noiseContext.preroll_count) < noiseContext.preroll_frames)
        context.setProgress(-1.0);
    else
        context.setProgress(playrec_progress(&noiseContext));
}
} // namespace measurementSupport
