/*
 * Turns every alert, file chooser and menu into a Request and hands it to answer(), which records
 * it and compares it with the front of a queue filled by the expect methods. Answers of all kinds
 * share that one queue, so a test must script them in the order in which the program will ask. One
 * mutex guards both the queue and the list of requests seen, because requests may come from
 * another thread than the test's. Mismatches are reported as non-fatal failures and answered like
 * a cancel, so the program under test carries on.
 */
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace {

const char* kindName(ScriptedDialogs::Kind kind)
{
    switch (kind)
    {
        case ScriptedDialogs::Kind::alert: return "alert";
        case ScriptedDialogs::Kind::file: return "file chooser";
        case ScriptedDialogs::Kind::menu: return "popup menu";
    }
    return "?";
}

void addItems(const juce::PopupMenu& menu, int depth, std::vector<ScriptedDialogs::MenuItem>& out)
{
    // The iterator stays in its own menu by default. The recursion enters the sub-menus instead,
    // because that is how each item learns its depth.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // The parent goes in before its sub-menu is walked: a "More" entry at depth 0 is followed
        // directly by its inner items at depth 1.
        out.push_back({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSeparator, depth });
        if (item.subMenu != nullptr)
            addItems(*item.subMenu, depth + 1, out);
    }
}

} // namespace

ScriptedDialogs::ScriptedDialogs()
{
    Dialogs::set(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Uninstalled before the leftovers are reported, so Dialogs no longer points at an object that
    // is being destroyed.
    Dialogs::set(nullptr);
    for (const auto& a : queue)
        if (!a.optional)
            ADD_FAILURE() << "expected " << kindName(a.kind) << " \"" << a.title << "\" never came";
}

ScriptedDialogs& ScriptedDialogs::expectAlert(const juce::String& title, int result, Action action)
{
    std::lock_guard<std::mutex> hold(lock);
    queue.push_back({ Kind::alert, title, result, {}, std::move(action) });
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectAlertIfAsked(const juce::String& title, int result)
{
    std::lock_guard<std::mutex> hold(lock);
    queue.push_back({ Kind::alert, title, result, {}, {}, true });
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectFile(const juce::String& title, const juce::File& file, Action action)
{
    std::lock_guard<std::mutex> hold(lock);
    // The 0 only fills the result field; chooseFile() reads nothing but the file.
    queue.push_back({ Kind::file, title, 0, file, std::move(action) });
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectMenu(int itemId, Action action)
{
    std::lock_guard<std::mutex> hold(lock);
    // A menu has no title to compare, so only the kind has to match. The item id travels in the
    // result field.
    queue.push_back({ Kind::menu, {}, itemId, {}, std::move(action) });
    return *this;
}

std::vector<ScriptedDialogs::Request> ScriptedDialogs::requests() const
{
    std::lock_guard<std::mutex> hold(lock);
    return seen;
}

ScriptedDialogs::Request ScriptedDialogs::last() const
{
    std::lock_guard<std::mutex> hold(lock);
    return seen.empty() ? Request() : seen.back();
}

int ScriptedDialogs::pending() const
{
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(queue.size());
}

int ScriptedDialogs::dropPending()
{
    std::lock_guard<std::mutex> hold(lock);
    const int dropped = static_cast<int>(queue.size());
    queue.clear();
    return dropped;
}

ScriptedDialogs::Answer ScriptedDialogs::answer(Request request)
{
    // Result 0 and an empty File mean cancel. Both failure paths below return this answer
    // unchanged.
    Answer next { request.kind, {}, 0, {}, {} };
    {
        std::lock_guard<std::mutex> hold(lock);
        auto stored = request;
        // Only the stored copy loses the pointer, since the component may be gone when a test
        // reads the record. The action still gets the live one through request.
        stored.custom = nullptr;
        seen.push_back(std::move(stored));

        const auto mismatch = [&request](const Answer& a) {
            return a.kind != request.kind || (request.kind != Kind::menu && a.title != request.title);
        };
        // With an optional "A" before "B", a request for "B" drops "A" and takes "B". A request
        // for "A" stops the loop at once and uses the optional answer. Dropped answers stay
        // dropped even when the request then fails.
        while (!queue.empty() && queue.front().optional && mismatch(queue.front()))
            queue.pop_front();
        if (queue.empty())
        {
            ADD_FAILURE() << "unexpected " << kindName(request.kind) << " \"" << request.title << "\": "
                          << request.message;
            return next;
        }
        const auto& front = queue.front();
        if (mismatch(front))
        {
            ADD_FAILURE() << "expected " << kindName(front.kind) << " \"" << front.title << "\", got "
                          << kindName(request.kind) << " \"" << request.title << "\": " << request.message;
            return next;
        }
        // Copied before the pop, which destroys the element that front refers to.
        next = queue.front();
        queue.pop_front();
    }
    // Outside the lock: the action may start peers or edit components at leisure.
    if (next.action)
        next.action(request);
    return next;
}

bool ScriptedDialogs::reportsFailure(const AlertRequest& request)
{
    static const char* const titleWords[] = { "error", "warning", "fail", "can not", "cannot", "could not",
                                              "did not accept", "invalid" };
    static const char* const messageWords[] = { "could not", "failed" };
    if (request.custom != nullptr)
        return false; // an editor in a box, whatever its caption says
    // The words are matched as lower-case substrings, so entries in both tables must be lower
    // case; "fail" also covers "failed" and "failure".
    const juce::String title = request.title.toLowerCase(), message = request.message.toLowerCase();
    for (const char* word : titleWords)
        if (title.contains(word))
            return true;
    for (const char* word : messageWords)
        if (message.contains(word))
            return true;
    return false;
}

int ScriptedDialogs::alert(const AlertRequest& request)
{
    Request r;
    r.kind = Kind::alert;
    r.title = request.title;
    r.message = request.message;
    r.icon = request.icon;
    r.buttons = request.buttons;
    r.withCustom = request.custom != nullptr;
    r.custom = request.custom;
    // A box that reports a failure or warns shows the warning icon; the
    // information icon would not say what happened.
    if (reportsFailure(request))
        EXPECT_EQ(request.icon, std::optional(juce::MessageBoxIconType::WarningIcon))
            << request.title << " / " << request.message;
    return answer(std::move(r)).result;
}

juce::File ScriptedDialogs::chooseFile(const FileRequest& request)
{
    Request r;
    r.kind = Kind::file;
    r.title = request.title;
    r.file = request;
    return answer(std::move(r)).file;
}

int ScriptedDialogs::showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    Request r;
    r.kind = Kind::menu;
    // Copied into plain values now, so the record does not depend on the caller's menu afterwards.
    r.items = itemsOf(menu);
    r.options = { options.getTargetComponent(), options.getMinimumWidth(), options.getMaximumNumColumns(),
                  options.getStandardItemHeight(), options.getItemThatMustBeVisible() };
    return answer(std::move(r)).result;
}

void ScriptedDialogs::showMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                    std::function<void(int)> callback)
{
    // The answer is taken and its action runs before this returns, which keeps queue order equal
    // to request order. Only the callback waits for the message loop.
    const int result = showMenu(menu, options);
    juce::MessageManager::callAsync([callback = std::move(callback), result] {
        if (callback)
            callback(result);
    });
}

std::vector<ScriptedDialogs::MenuItem> ScriptedDialogs::itemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    addItems(menu, 0, items);
    return items;
}
