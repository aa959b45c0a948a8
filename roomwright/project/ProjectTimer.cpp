/*
 * Passes a tick straight on or leaves it with the gate, `waiting` merging repeats per timer id.
 */
#include "roomwright/project/ProjectTimer.h"

ProjectTimer::ProjectTimer(ProjectGate& g) : gate(g) {}

ProjectTimer::~ProjectTimer() = default;

void ProjectTimer::timerCallback(int timerId)
{
    if (waiting.count(timerId) != 0)
        return;
    const std::weak_ptr<bool> living = alive;
    const bool heldBack = gate.holdBack([this, living, timerId] {
        // A held tick can outlive this object, so nothing of it is touched before this check.
        if (living.expired())
            return;
        waiting.erase(timerId);
        if (isTimerRunning(timerId))
            projectTimerCallback(timerId);
    });
    if (heldBack)
        waiting.insert(timerId);
    else
        projectTimerCallback(timerId);
}
