// While a project is being read, nothing else may act on the project: the
// read runs modal loops (its tasks' progress windows, its boxes) in which
// timers, remote messages and other handlers still run, while the project is
// half replaced. What arrives meanwhile waits at the gate and runs once the
// read is over, in the order it arrived, on the project the read left; what
// arrives while any of it still waits queues behind it.
// Message thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>

class ProjectGate
{
public:
    ProjectGate();
    // What still waits is dropped.
    ~ProjectGate();

    // Closes the gate for as long as it lives; holds may nest.
    class Hold
    {
    public:
        explicit Hold(ProjectGate& gate);
        // The last hold to end lets what waits run, after the current
        // message (the read's caller finishes first).
        ~Hold();

    private:
        ProjectGate& gate;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

    bool isOpen() const { return holds == 0; }

    // While the gate is closed or anything still waits, keeps `action` for
    // later and returns true; else returns false: the caller acts now. A
    // kept action runs as it is, without asking the gate again.
    bool holdBack(std::function<void()> action);

private:
    // Runs what waits, oldest first, for as long as the gate stays open; a
    // run asked for while one is under way leaves it to that one.
    void runWaiting();

    int holds = 0;
    bool running = false; // runWaiting is under way
    std::deque<std::function<void()>> waiting;
    std::shared_ptr<ProjectGate*> self; // lets a scheduled run find the gate, or find it gone

    ProjectGate(const ProjectGate&) = delete;
    ProjectGate& operator=(const ProjectGate&) = delete;
};
