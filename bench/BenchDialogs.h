// Dialogs for the benchmarks: nothing waits for a person. Every box is
// recorded and answered 0, as Escape answers it ("Cancel", "Continue
// Offline", "Go to Offline Mode"); file choosers are cancelled and menus
// dismissed. A box is how the programs report a failure (a save, a load, a
// device write): a benchmark whose subject raised one ends with what it said
// as its error, never with the time of a path cut short.
#pragma once

#include <benchmark/benchmark.h>

#include "ui/Dialogs.h"

#include <mutex>
#include <string>

class BenchDialogs final : public Dialogs
{
public:
    BenchDialogs() { Dialogs::set(this); }
    ~BenchDialogs() override { Dialogs::set(nullptr); }
    BenchDialogs(const BenchDialogs&) = delete;
    BenchDialogs& operator=(const BenchDialogs&) = delete;

    int alert(const AlertRequest& request) override
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (first.empty())
            first = (request.title.trim() + " " + request.message.trim()).toStdString();
        return 0;
    }
    juce::File chooseFile(const FileRequest&) override { return {}; }
    int showMenu(const juce::PopupMenu&, const juce::PopupMenu::Options&) override { return 0; }
    void showMenuAsync(const juce::PopupMenu&, const juce::PopupMenu::Options&,
                       std::function<void(int)> callback) override
    {
        if (callback)
            callback(0);
    }

    // The first box's title and message; empty when none came.
    std::string said() const
    {
        const std::lock_guard<std::mutex> hold(lock);
        return first;
    }

    // True, with the benchmark ended by what the first box said, when one came.
    bool failed(benchmark::State& state) const
    {
        const std::string text = said();
        if (text.empty())
            return false;
        state.SkipWithError(("the program said: " + text).c_str());
        return true;
    }

private:
    mutable std::mutex lock;
    std::string first;
};
