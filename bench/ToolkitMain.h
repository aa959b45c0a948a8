// The main of a benchmark of the programs' windows: the toolkit up once for
// the whole run (its font list read once), and down before the program's
// static objects go, the toolkit's own among them.
#pragma once

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

inline int runWithToolkit(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
