/*
 * Exercises the scripted dialogs mostly through Dialogs::get(), the route the program's own code
 * takes, so installation is tested along with the answers. Where a failure is the wanted outcome,
 * EXPECT_NONFATAL_FAILURE intercepts it and checks its text, which ties these tests to the wording
 * of the messages. Each test scripts its own instance, makes the requests and then reads back both
 * the results and the record.
 */
#include "support/ScriptedDialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

// The message is built from the title, so "First" gives "message of First" and a test can predict
// it. Because the icon is the information one, a title must not speak of an error or a warning, or
// alert() would add an icon failure of its own.
AlertRequest okCancel(const juce::String& title, juce::Component* custom = nullptr)
{
    AlertRequest r;
    r.icon = juce::MessageBoxIconType::InfoIcon;
    r.title = title;
    r.message = "message of " + title;
    r.buttons = { { "OK", 1, juce::KeyPress(juce::KeyPress::returnKey) },
                  { "Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey) } };
    r.custom = custom;
    return r;
}

} // namespace

TEST(ScriptedDialogs, InstallsItselfForItsLifetime)
{
    {
        ScriptedDialogs scripted;
        EXPECT_EQ(&Dialogs::get(), &scripted);
    }
    // get() still returns some Dialogs after the scope ends; the cast shows that it is no longer a
    // scripted one.
    EXPECT_EQ(dynamic_cast<ScriptedDialogs*>(&Dialogs::get()), nullptr);
}

TEST(ScriptedDialogs, AnswersAlertsInOrderAndRecordsThem)
{
    ScriptedDialogs scripted;
    juce::Label editor("editor", "before");
    // The action receives the live component and edits it before alert() returns, as a person
    // typing into the box would. That is why the label's new text can be checked right after the
    // call.
    scripted.expectAlert("First", 1, [](const ScriptedDialogs::Request& r) {
        ASSERT_NE(r.custom, nullptr);
        static_cast<juce::Label*>(r.custom)->setText("edited", juce::dontSendNotification);
    });
    scripted.expectAlert("Second", 0);

    EXPECT_EQ(Dialogs::get().alert(okCancel("First", &editor)), 1);
    EXPECT_EQ(editor.getText(), "edited");
    EXPECT_EQ(Dialogs::get().alert(okCancel("Second")), 0);
    EXPECT_EQ(scripted.pending(), 0);

    const auto seen = scripted.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, "First");
    EXPECT_EQ(seen[0].message, "message of First");
    EXPECT_TRUE(seen[0].withCustom);
    // The record keeps the fact that there was a custom component but not the pointer to it.
    EXPECT_EQ(seen[0].custom, nullptr);
    EXPECT_EQ(seen[0].icon, juce::MessageBoxIconType::InfoIcon);
    ASSERT_EQ(seen[0].buttons.size(), 2u);
    EXPECT_EQ(seen[0].buttons[1].text, "Cancel");
    EXPECT_EQ(seen[0].buttons[1].key, juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(seen[1].withCustom);
}

TEST(ScriptedDialogs, FailsOnWhatNobodyExpected)
{
    ScriptedDialogs scripted;
    int result = -1;
    // Starting from -1 proves that the 0 checked below came from the call: an unexpected request
    // is answered with the default result.
    EXPECT_NONFATAL_FAILURE(result = Dialogs::get().alert(okCancel("Surprise")), "unexpected alert \"Surprise\"");
    EXPECT_EQ(result, 0);

    scripted.expectAlert("Wanted", 1);
    EXPECT_NONFATAL_FAILURE(result = Dialogs::get().alert(okCancel("Other")), "expected alert \"Wanted\"");
    EXPECT_EQ(result, 0);
    // The title is the one expected, but the kind differs, and that alone is a mismatch.
    EXPECT_NONFATAL_FAILURE(Dialogs::get().chooseFile({ "Wanted", {}, "*", FileRequest::Kind::open, true }),
                            "got file chooser");
    EXPECT_EQ(Dialogs::get().alert(okCancel("Wanted")), 1); // the mismatch consumed nothing
    // Surprise, Other, the file chooser and Wanted: requests that failed are recorded too.
    EXPECT_EQ(scripted.requests().size(), 4u);
}

TEST(ScriptedDialogs, FailsWhenExpectedRequestsNeverCame)
{
    // The object lives inside the braces so that its destructor, which reports the leftover
    // answer, runs while the macro is still intercepting failures.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs scripted;
            scripted.expectAlert("Never", 1);
        },
        "expected alert \"Never\" never came");
}

TEST(ScriptedDialogs, AnswersFileChoosers)
{
    ScriptedDialogs scripted;
    const juce::File chosen("/tmp/project.zeqc");
    // The expect methods return the object itself, so they can be chained. The empty File plays a
    // cancelled chooser.
    scripted.expectFile("Save Project", chosen).expectFile("Open Project", juce::File());

    FileRequest save { "Save Project", juce::File("/tmp"), "*.zeqc", FileRequest::Kind::save, true };
    EXPECT_EQ(Dialogs::get().chooseFile(save), chosen);
    FileRequest open { "Open Project", juce::File("/tmp"), "*.zeqc", FileRequest::Kind::open, false };
    EXPECT_EQ(Dialogs::get().chooseFile(open), juce::File());

    const auto seen = scripted.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].file.pattern, "*.zeqc");
    EXPECT_EQ(seen[0].file.kind, FileRequest::Kind::save);
    EXPECT_EQ(seen[1].file.kind, FileRequest::Kind::open);
}

TEST(ScriptedDialogs, RecordsMenuItemsAndAnswersAsyncMenusLater)
{
    ScriptedDialogs scripted;
    juce::PopupMenu sub;
    sub.addItem(20, "Inner", true, true);
    juce::PopupMenu menu;
    menu.addItem(1, "One", true, false);
    menu.addItem(2, "Two", false, true);
    menu.addSeparator();
    menu.addSubMenu("More", sub);

    // The direct call takes the 2 and the asynchronous one the 20, each from the front of the
    // queue.
    scripted.expectMenu(2).expectMenu(20);
    juce::Label target;
    // The four numbers all differ, so two options stored in each other's place would show up.
    const auto options = juce::PopupMenu::Options().withTargetComponent(&target).withMinimumWidth(120)
                             .withMaximumNumColumns(1).withStandardItemHeight(20).withItemThatMustBeVisible(2);
    EXPECT_EQ(Dialogs::get().showMenu(menu, options), 2);
    // Read before the asynchronous menu below, whose request then becomes the last one.
    const auto asked = scripted.last().options;
    EXPECT_EQ(asked.target, &target);
    EXPECT_EQ(asked.minimumWidth, 120);
    EXPECT_EQ(asked.maximumColumns, 1);
    EXPECT_EQ(asked.standardItemHeight, 20);
    EXPECT_EQ(asked.visibleItemId, 2);

    int chosen = -1;
    Dialogs::get().showMenuAsync(menu, {}, [&](int id) { chosen = id; });
    EXPECT_EQ(chosen, -1); // not before the message loop delivers it
    // Runs the message loop for up to 50 ms, enough to deliver the posted callback.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(chosen, 20);

    const auto items = scripted.last().items;
    // Two items, the separator, the "More" parent and the one item inside it. The separator and
    // the parent carry id 0, as neither was given an id.
    ASSERT_EQ(items.size(), 5u);
    struct Row { int id; const char* text; bool enabled, ticked, separator; int depth; };
    const Row rows[] = { { 1, "One", true, false, false, 0 },   { 2, "Two", false, true, false, 0 },
                         { 0, "", true, false, true, 0 },       { 0, "More", true, false, false, 0 },
                         { 20, "Inner", true, true, false, 1 } };
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Names the row index in the failures, since the checks below look alike for every row.
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].id, rows[i].id);
        EXPECT_EQ(items[i].text, rows[i].text);
        EXPECT_EQ(items[i].enabled, rows[i].enabled);
        EXPECT_EQ(items[i].ticked, rows[i].ticked);
        EXPECT_EQ(items[i].separator, rows[i].separator);
        EXPECT_EQ(items[i].depth, rows[i].depth);
    }
}

TEST(ScriptedDialogs, AnswersFromAnotherThread)
{
    ScriptedDialogs scripted;
    scripted.expectAlert("From a task", 7);
    int result = 0;
    std::thread t([&] { result = Dialogs::get().alert(okCancel("From a task")); });
    // Joining first makes the thread's write to result complete and visible before it is compared.
    t.join();
    EXPECT_EQ(result, 7);
}

TEST(ScriptedDialogs, TellsBoxesThatReportAFailure)
{
    struct Row
    {
        const char* title;
        const char* message;
        bool failure;
    };
    // The upper-case "WARNING" and the capital "Can not" need the lower-casing. In the "HDMI" row
    // the title says nothing, so the message decides. The last three rows are plain notices or
    // questions that hold none of the listed words.
    const Row rows[] = {
        { "An error occurred while communicating with ZEQ.\n", "Please reconnect ZEQ and retry.", true },
        { "An error occurred while saving the report.\n", "Please try to save again.", true },
        { "WARNING: Setwright is newer than ZEQ's firmware version!", "", true },
        { "Can not connect to ZEQ", "", true },
        { "Invalid settings found", "", true },
        { "ZEQ did not accept the value.", "", true },
        { "HDMI", "Could not save HDMI version to eeprom.\n", true },
        { "Error", "HDMI firmware update failed!\n", true },
        { "ZEQ is currently in standby.", "Please turn it on.", false },
        { "Measuring", "Are you sure you want to delete existing measurement?", false },
        { "Notice", "ZEQ already has the latest firmware.", false },
    };
    for (const Row& r : rows) {
        AlertRequest request;
        request.title = r.title;
        request.message = r.message;
        EXPECT_EQ(ScriptedDialogs::reportsFailure(request), r.failure) << r.title;
    }
}
