// The timers of the pages whose ticks read or change the project: a tick
// that falls while a project is being read (ProjectGate) runs once the read
// is over, on the project it left, if its timer still runs then; ticks that
// fall while one already waits are one tick.
#pragma once

#include "roomwright/project/ProjectGate.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <set>

class ProjectTimer : public juce::MultiTimer
{
public:
    explicit ProjectTimer(ProjectGate& gate);
    ~ProjectTimer() override;

    // The gated tick; the page's own work is in projectTimerCallback.
    void timerCallback(int timerId) final;

protected:
    virtual void projectTimerCallback(int timerId) = 0;

private:
    ProjectGate& gate;
    std::set<int> waiting; // timers with a tick held back
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ProjectTimer(const ProjectTimer&) = delete;
    ProjectTimer& operator=(const ProjectTimer&) = delete;
};
