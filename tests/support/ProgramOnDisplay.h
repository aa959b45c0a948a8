// A built or installed program started on the test's display with a home
// folder of its own and no device, its standard output and error in files;
// killed at the end if it still runs.
#pragma once

#include "support/XScreen.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <utility>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class ProgramOnDisplay
{
public:
    explicit ProgramOnDisplay(std::string path) : program(std::move(path))
    {
        home = juce::File::createTempFile("home");
        home.createDirectory();
        out = home.getChildFile("stdout.txt");
        err = home.getChildFile("stderr.txt");
    }

    ~ProgramOnDisplay()
    {
        stop();
        home.deleteRecursively();
    }

    ProgramOnDisplay(const ProgramOnDisplay&) = delete;
    ProgramOnDisplay& operator=(const ProgramOnDisplay&) = delete;

    // Starts the program with the test's environment, or with only the
    // variables `kept` names of it when it names any; either way without a
    // device driver (the program asks what to do) or diagnostics, and with
    // the home folder of its own.
    bool start(const std::set<std::string>& kept = {})
    {
        environment.clear();
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::string name = text.substr(0, text.find('='));
            if (name == "HOME" || name == "ZEQ_D2XX_LIBRARY" || name == "ZEQ_DEBUG")
                continue;
            if (kept.empty() || kept.count(name) != 0)
                environment.push_back(text);
        }
        environment.push_back("HOME=" + home.getFullPathName().toStdString());
        std::vector<char*> envp;
        for (auto& text : environment)
            envp.push_back(text.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.getFullPathName().toRawUTF8(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.getFullPathName().toRawUTF8(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Nothing else the test (or the test runner) holds open reaches the program.
        posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
        char* const argv[] = {program.data(), nullptr};
        const bool started = posix_spawn(&pid, program.c_str(), &files, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&files);
        return started;
    }

    // True once the display shows a window with the title while the program
    // runs; a generous deadline, as a loaded machine starts the program slowly.
    bool waitForWindow(XScreen& screen, const std::string& title)
    {
        for (int i = 0; i < 1200 && running(); ++i) {
            if (screen.showsWindowTitled(title))
                return true;
            usleep(100 * 1000);
        }
        return false;
    }

    bool running()
    {
        if (pid == 0)
            return false;
        if (waitpid(pid, &status, WNOHANG) == 0)
            return true;
        pid = 0;
        return false;
    }

    void stop()
    {
        if (running()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            pid = 0;
        }
    }

    int exitStatus() const { return status; }
    pid_t id() const { return pid; }
    // The environment the program was started with, as NAME=value lines.
    const std::vector<std::string>& startedWith() const { return environment; }
    juce::String output() const { return out.loadFileAsString(); }
    juce::StringArray errorLines() const
    {
        juce::StringArray lines;
        lines.addLines(err.loadFileAsString());
        lines.removeEmptyStrings(false);
        return lines;
    }

private:
    std::string program;
    juce::File home, out, err;
    std::vector<std::string> environment;
    pid_t pid = 0;
    int status = 0;
};
