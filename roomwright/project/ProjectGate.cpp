#include "roomwright/project/ProjectGate.h"

#include <juce_events/juce_events.h>

#include <utility>

ProjectGate::ProjectGate() : self(std::make_shared<ProjectGate*>(this)) {}

ProjectGate::~ProjectGate() = default;

ProjectGate::Hold::Hold(ProjectGate& g) : gate(g)
{
    ++gate.holds;
}

ProjectGate::Hold::~Hold()
{
    if (--gate.holds > 0 || gate.waiting.empty())
        return;
    const std::weak_ptr<ProjectGate*> weak = gate.self;
    juce::MessageManager::callAsync([weak] {
        if (const auto alive = weak.lock())
            (*alive)->runWaiting();
    });
}

bool ProjectGate::holdBack(std::function<void()> action)
{
    // Once the gate opens, what waited runs after the current message: an
    // action arriving before then comes after it.
    if (isOpen() && waiting.empty())
        return false;
    waiting.push_back(std::move(action));
    return true;
}

void ProjectGate::runWaiting()
{
    // An action's modal loop may deliver another run: the actions after it
    // wait for it to end.
    if (running)
        return;
    running = true;
    // An action may read another project: what is left waits for that read.
    while (isOpen() && !waiting.empty()) {
        const std::function<void()> next = std::move(waiting.front());
        waiting.pop_front();
        next();
    }
    running = false;
}
