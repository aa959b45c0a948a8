// Dialogs for tests: answers every alert, file chooser and popup menu from a
// queue the test fills beforehand, records each request, and fails the test on
// a request nobody expected instead of blocking on a person. A box that
// reports a failure or warns (reportsFailure) without the warning icon fails
// the test too.
// Installs itself for its lifetime; safe to call from a task's thread.
#pragma once

#include "ui/Dialogs.h"

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class ScriptedDialogs final : public Dialogs
{
public:
    enum class Kind { alert, file, menu };

    struct MenuItem
    {
        int id = 0;
        juce::String text;
        bool enabled = true;
        bool ticked = false;
        bool separator = false;
        int depth = 0; // 0 in the top menu, 1 in a sub-menu, ...
    };

    // What a menu's options asked for.
    struct MenuOptions
    {
        juce::Component* target = nullptr; // compare only, it may be gone
        int minimumWidth = 0;
        int maximumColumns = 0;
        int standardItemHeight = 0;
        int visibleItemId = 0;
    };

    // One request as the program made it.
    struct Request
    {
        Kind kind = Kind::alert;
        juce::String title;   // alert or file chooser title; empty for menus
        juce::String message; // alert message
        std::optional<juce::MessageBoxIconType> icon;
        std::vector<AlertButton> buttons;
        bool withCustom = false;
        juce::Component* custom = nullptr; // live only while the action runs; null in requests()
        FileRequest file;                  // the file chooser's request
        std::vector<MenuItem> items;       // the menu's items, sub-menus flattened after their parent
        MenuOptions options;               // the menu's options
    };

    // Runs before the answer is given, e.g. to edit the custom component or start a peer.
    using Action = std::function<void(const Request&)>;

    ScriptedDialogs();
    ~ScriptedDialogs() override; // fails the test when expected requests never came

    // Answers the next alert, whose title must be `title`, with a button result.
    ScriptedDialogs& expectAlert(const juce::String& title, int result, Action action = {});
    // As expectAlert, for a box that may or may not come next: when the next
    // request is another, this answer is dropped and the next one tried.
    ScriptedDialogs& expectAlertIfAsked(const juce::String& title, int result);
    // Answers the next file chooser, whose title must be `title`; an empty File cancels.
    ScriptedDialogs& expectFile(const juce::String& title, const juce::File& file, Action action = {});
    // Answers the next popup menu with an item id; 0 dismisses it.
    ScriptedDialogs& expectMenu(int itemId, Action action = {});

    // Every request so far, in order.
    std::vector<Request> requests() const;
    // The most recent request; a default Request when there was none.
    Request last() const;
    // Answers still waiting in the queue.
    int pending() const;
    // Drops the answers still waiting, for a box that may or may not come;
    // returns how many there were.
    int dropPending();

    // True when the box's title speaks of an error, a warning, a failure,
    // something invalid or something that could not be done or was not
    // accepted, or its message of something that could not be done or failed.
    static bool reportsFailure(const AlertRequest& request);

    int alert(const AlertRequest& request) override;
    juce::File chooseFile(const FileRequest& request) override;
    int showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override;
    // The callback comes later on the message thread, as with a real menu.
    void showMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                       std::function<void(int)> callback) override;

    // The items of a menu in order, sub-menus flattened after their parent item.
    static std::vector<MenuItem> itemsOf(const juce::PopupMenu& menu);

private:
    struct Answer
    {
        Kind kind;
        juce::String title;
        int result = 0;
        juce::File file;
        Action action;
        bool optional = false;
    };

    // Records the request and returns the matching answer; a default one (cancel) on a mismatch.
    Answer answer(Request request);

    mutable std::mutex lock;
    std::deque<Answer> queue;
    std::vector<Request> seen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScriptedDialogs)
};
