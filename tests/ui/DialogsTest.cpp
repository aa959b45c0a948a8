// The real dialogs under the virtual display: a modal alert with a custom
// component inside, answered by keys as the keyboard would send them.
#include "support/ChooserDriver.h"
#include "support/Screens.h"
#include "support/WhenModal.h"
#include "ui/Dialogs.h"
#include "support/UnderWindow.h"
#include "ui/CORVASTICLookAndFeel.h"
#include "default_look.h"

#include <cmath>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

// Opens the box once per case, since a single key ends it. What alert() returns is the value of
// the button carrying that key press, so Escape has to come back as 0 and Return as 1.
TEST(JuceDialogs, AlertWithCustomComponentAnsweredByKeys)
{
    struct Case { juce::KeyPress key; int expected; const char* why; };
    const Case cases[] = {
        { juce::KeyPress(juce::KeyPress::escapeKey), 0, "Escape belongs to Cancel" },
        { juce::KeyPress(juce::KeyPress::returnKey), 1, "Return belongs to OK" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        juce::Label custom({}, "inside the box");
        custom.setSize(300, 40);

        // The component and the request are made anew on each pass, so nothing carries over from
        // the box closed before.
        AlertRequest request;
        request.icon = juce::MessageBoxIconType::InfoIcon;
        request.title = "Choose Loudspeaker Setup";
        request.message = "A message";
        request.buttons = { { "OK", 1, juce::KeyPress(juce::KeyPress::returnKey) },
                            { "Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey) } };
        // A bare pointer to the label on this stack frame: the label has to outlive the alert()
        // call, which it does by being declared before the request.
        request.custom = &custom;

        bool shownInside = false;
        juce::String shownTitle;
        // alert() returns only after the box has closed, so the driver has to be set up before
        // that call. Returning false means the box is not ready yet and the callback wants another
        // try; true ends the driver's work.
        WhenModal driver([&](juce::Component& modal) {
            auto* window = WhenModal::alertWindow();
            if (window == nullptr || !custom.isShowing())
                return false;
            // Parent and title are read while the box is open, because the label has no parent
            // once alert() has returned.
            shownInside = custom.getParentComponent() == window;
            shownTitle = window->getName();
            screens::save(*window, "alert-with-custom");
            return WhenModal::pressKey(modal, c.key);
        });

        EXPECT_EQ(Dialogs::get().alert(request), c.expected);
        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(shownInside);
        EXPECT_EQ(shownTitle, request.title);
        // The caller still owns the component; the box let go of it.
        EXPECT_EQ(custom.getParentComponent(), nullptr);
    }
}

TEST(JuceDialogs, SyncMenuDismissedByEscape)
{
    // Item ids start at 1, since a popup menu reports 0 when it is dismissed without a choice;
    // that 0 is what Escape has to give here.
    juce::PopupMenu menu;
    menu.addItem(1, "One");
    menu.addItem(2, "Two");
    WhenModal driver([](juce::Component& modal) { return WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::escapeKey)); });
    EXPECT_EQ(Dialogs::get().showMenu(menu, {}), 0);
    EXPECT_TRUE(driver.done());
}

// Puts a window of one known colour on the display, opens a box and then a menu over it, and after
// each reads the display where the thing had been. The window's own colour has to be back there,
// whatever the dialog call returned.
TEST(JuceDialogs, ClosedBoxesAndMenusLeaveNothingOnTheScreen)
{
    UnderWindow under;
    // Both are assertions because every later pixel comparison rests on them: if the window behind
    // did not show its colour at the start, its return would prove nothing.
    ASSERT_TRUE(under.screen.ok());
    ASSERT_TRUE(under.showsItselfAt(under.getScreenBounds().getCentre()));
    // Pixels read from the display are compared without alpha, so the top byte is masked off the
    // window's colour.
    const juce::uint32 beneath = UnderWindow::colour & 0xFFFFFFu;

    // Each closes its window once the display shows it; `covered` is where it was.
    juce::Rectangle<int> covered;
    // Being marked as showing is not enough: the display may still hold the old picture. The
    // centre pixel has to differ from the window behind before the key is sent, otherwise the
    // later check could pass for a box that was never drawn.
    auto closeOnceShown = [&](juce::Component& modal, const juce::KeyPress& key) {
        juce::Component* window = modal.getTopLevelComponent();
        if (!window->isShowing() || under.pixelAt(window->getScreenBounds().getCentre()) == beneath)
            return false;
        // Taken before the key goes out, as the window may be gone right after it.
        covered = window->getScreenBounds();
        return WhenModal::pressKey(modal, key);
    };

    {
        SCOPED_TRACE("a box");
        AlertRequest request;
        request.title = "Leftovers";
        request.message = "Nothing of this box stays.";
        request.buttons = { { "OK", 1, juce::KeyPress(juce::KeyPress::returnKey) } };
        // The driver lives in this block alone, so it is gone before the menu's own driver is
        // made.
        WhenModal driver([&](juce::Component& modal) {
            return closeOnceShown(modal, juce::KeyPress(juce::KeyPress::returnKey));
        });
        EXPECT_EQ(Dialogs::get().alert(request), 1);
        ASSERT_TRUE(driver.done());
        EXPECT_TRUE(under.showsItselfAt(covered.getCentre()));
    }
    {
        SCOPED_TRACE("a menu");
        // A menu closes itself while no window of the process has the
        // focus, which can still be on its way from the box just closed.
        ASSERT_TRUE(under.holdsFocus());
        juce::PopupMenu menu;
        for (int i = 1; i <= 12; ++i)
            menu.addItem(i, "Item with a long name " + juce::String(i));
        WhenModal driver([&](juce::Component& modal) {
            return closeOnceShown(modal, juce::KeyPress(juce::KeyPress::escapeKey));
        });
        // Both corners of the target area are the same point, an empty rectangle at the middle of
        // the window behind, so the menu opens over that window and its pixels can be told from
        // it.
        const juce::Point<int> at = under.getScreenBounds().getCentre();
        EXPECT_EQ(Dialogs::get().showMenu(menu, juce::PopupMenu::Options().withTargetScreenArea({ at, at })), 0);
        ASSERT_TRUE(driver.done());
        EXPECT_TRUE(under.showsItselfAt(covered.getCentre()));
    }
}

// ---------------------------------------------------------------------------
// Boxes and file choosers in both programs' looks

namespace {

// The background expected of boxes in every look: it serves as the sign that a box has reached the
// display, and as the colour its right margin has to keep.
const juce::Colour boxBackground(0xff222222);

// Compares red, green and blue one by one and ignores alpha. The channels are bytes but are
// subtracted as ints, so a darker first colour gives a negative difference instead of wrapping
// round.
bool sameRgb(juce::Colour a, juce::Colour b, int tolerance = 0)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
        && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is made
// linear before weighting, so a grey of 0x22 comes to about 0.016, far below its 0.13 share of
// full scale.
double luminance(juce::Colour c)
{
    auto channel = [](juce::uint8 v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
}

// The contrast ratio of the most distinct pixel in `area` against `background`
// (1 to 21; 4.5 is the usual least for text).
double contrastIn(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    const double lb = luminance(background);
    // Starting at 1 means an empty area, or one filled with the background alone, reports no
    // contrast at all and fails any threshold above that.
    double best = 1.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const double l = luminance(image.getPixelAt(x, y));
            // The lighter of the two goes on top, so light text on dark and dark text on light are
            // measured alike. White on 0x222222 gives 1.05 / 0.066, about 15.9.
            best = std::max(best, (std::max(l, lb) + 0.05) / (std::min(l, lb) + 0.05));
        }
    return best;
}

} // namespace

// Each box: opaque with an outline over the window behind it, its icon of
// one size inside its corner with nothing of the box under it, and its text
// clear of the right edge.
TEST(JuceDialogs, BoxesHoldTheirIconAndTextInsideAnOutline)
{
    UnderWindow under;
    ASSERT_TRUE(under.screen.ok());
    ASSERT_TRUE(under.showsItselfAt(under.getScreenBounds().getCentre()));

    // One component serves both looks, going into a fresh box each time, so it has to outlive both
    // passes of the loop below.
    juce::Component editor; // as the selections editor or the loudspeaker setup, under a title alone
    editor.setSize(620, 232);
    // What varies from box to box. `custom` is null for a plain message box, and `message` is
    // empty for the one that holds the editor.
    struct Box
    {
        juce::MessageBoxIconType icon;
        const char* title;
        juce::String message;
        juce::StringArray buttons;
        juce::Component* custom;
    };
    const juce::String deepPath = "/home/someone/Measurements/Living room/2026-12-14 evening/second try with the "
                                  "sofa moved/nine positions/sixteen loudspeakers/room-measurement-final.zeqc";
    // Covers short and long messages, one to three buttons, a title ending in a line break and a
    // title used twice. The order matters: the first box sets the icon size for the rest, and file
    // names count the earlier boxes of the same title.
    const Box boxes[] = {
        { juce::MessageBoxIconType::InfoIcon, "Measuring", "Get ready to measure microphone position: 1 (P1)",
          { "Continue", "Repeat Previous Measurement", "Cancel" }, nullptr },
        { juce::MessageBoxIconType::WarningIcon, "File already exists",
          "There's already a file called: " + deepPath + "\n\nAre you sure you want to overwrite it?",
          { "Overwrite", "Cancel" }, nullptr },
        { juce::MessageBoxIconType::WarningIcon, "File already exists",
          "There's already a file called: " + deepPath + "\n\nSaving over it replaces or removes:\n"
              "room-measurement-final.zeqc (84.1 KB)\nroom-measurement-final_excitation.wav, a recording (46.9 KB)\n"
              "room-measurement-final_measurement.wav, a recording (41.2 MB)\n"
              "room-measurement-final_measurement.wav.saving-Ab12Cd, left by a save that was cut short (41.2 MB)"
              "\n\nAre you sure you want to overwrite it?",
          { "Overwrite", "Cancel" }, nullptr },
        { juce::MessageBoxIconType::QuestionIcon, "Do you want to save the changes you made?",
          "Your changes will be lost if you don't save them.", { "Save", "Don't Save", "Cancel" }, nullptr },
        { juce::MessageBoxIconType::WarningIcon, "ERROR!", "Audio output device error - Please choose another one.",
          { "OK" }, nullptr },
        { juce::MessageBoxIconType::WarningIcon, "An error occurred while saving the report.\n",
          "Please try to save again in a different directory.", { "OK" }, nullptr },
        { juce::MessageBoxIconType::InfoIcon, "Edit Spk-Mic Selections", {}, { "OK", "Cancel" }, &editor },
        { juce::MessageBoxIconType::QuestionIcon, "Newer save found",
          "A save of " + deepPath + " was cut short. Its newer project file, room-measurement-final.zeqc.saving-"
          "Ab12Cd, is complete and goes with the recordings beside it, which room-measurement-final.zeqc was not "
          "saved with.\n\nOpen the newer save, which then takes the older one's place? Or open the older save "
          "without recordings, and keep the newer one as room-measurement-final (interrupted save).zeqc?",
          { "Open Newer Save", "Open Older Save", "Cancel" }, nullptr },
        { juce::MessageBoxIconType::WarningIcon, "Recordings of another project",
          "These files have the names of the recordings of room-measurement-final.zeqc, but it was not saved with "
          "them; they may belong to another project:\n\n" + deepPath.upToLastOccurrenceOf(".", false, false)
              + "_excitation.wav\n" + deepPath.upToLastOccurrenceOf(".", false, false)
              + "_measurement.wav\n\nSave, and keep them under new names?",
          { "Save", "Cancel" }, nullptr },
    };
    for (const Look& look : looks)
    {
        // Stays in scope for all the boxes of this look and goes before the next look is set up.
        DefaultLook lf(look.variant);
        // Starts empty for each look, so icon sizes are compared among the boxes of one look and
        // not between looks.
        juce::Rectangle<int> firstIcon;
        for (const Box& box : boxes)
        {
            SCOPED_TRACE(juce::String(look.name) + ": " + box.title);
            AlertRequest request;
            request.icon = box.icon;
            request.title = box.title;
            request.message = box.message;
            request.custom = box.custom;
            // Buttons are numbered from 1 in their order, so Save, Don't Save and Cancel are 1, 2
            // and 3. None is given a key press here, which is why the driver below has a second
            // way to close the box.
            for (int i = 0; i < box.buttons.size(); ++i)
                request.buttons.push_back({ box.buttons[i], i + 1, {} });

            // Filled in by the driver while the box is open and checked after alert() returns,
            // when the window can no longer be asked.
            juce::Image shot;
            juce::Rectangle<int> onScreen, controls;
            bool outlinedOnScreen = false;
            juce::Colour edgeSeen;
            juce::uint32 shownAt = 0;
            // Waits in stages: the window exists and is showing, its centre has reached the
            // display, its background is there beside the left edge, and then its outline. Only
            // after that are the snapshot and the bounds taken and the box closed.
            WhenModal driver([&](juce::Component& modal) {
                auto* window = WhenModal::alertWindow();
                if (window == nullptr || !window->isShowing()
                    || under.pixelAt(window->getScreenBounds().getCentre()) == (UnderWindow::colour & 0xFFFFFFu))
                    return false;
                onScreen = window->getScreenBounds();
                // Once the display shows the box beside its left edge, the
                // outline on that edge, where the window behind would show through.
                // A loaded machine may show the box a piece at a time: the
                // outline gets a few seconds to come.
                const juce::Point<int> inside(onScreen.getX() + 6, onScreen.getCentreY());
                // The point lies 6 pixels in from the left edge at half height, far enough to miss
                // the outline. The byte for full alpha is put back because the display gives bare
                // RGB.
                if (!sameRgb(juce::Colour(0xff000000 | under.pixelAt(inside)), boxBackground))
                    return false;
                const juce::Colour edge(0xff000000 | under.pixelAt({ onScreen.getX(), onScreen.getCentreY() }));
                edgeSeen = edge;
                // An outline counts when the outermost column has neither the colour of the window
                // behind nor that of the box.
                outlinedOnScreen = !sameRgb(edge, juce::Colour(UnderWindow::colour)) && !sameRgb(edge, boxBackground);
                // Zero stands for not seen yet, so the clock starts at the first try that finds
                // the background. After 3000 ms the driver goes on without an outline, and the
                // test fails with the colour it saw instead of waiting on.
                if (shownAt == 0)
                    shownAt = juce::Time::getMillisecondCounter();
                if (!outlinedOnScreen && juce::Time::getMillisecondCounter() - shownAt < 3000)
                    return false;
                // Drawn by the component itself and not read from the display, at scale 1, so a
                // pixel in the image has the same coordinates as the window's children.
                shot = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
                controls = {};
                // Ends up as the smallest rectangle round all buttons and the custom component.
                // With a null `custom` the comparison matches no child, so the buttons alone
                // count.
                for (juce::Component* c : window->getChildren())
                    if (dynamic_cast<juce::Button*>(c) != nullptr || c == box.custom)
                        controls = controls.isEmpty() ? c->getBounds() : controls.getUnion(c->getBounds());
                // A second box of the same title gets its number after it.
                const auto earlier = std::count_if(std::begin(boxes), &box, [&box](const Box& b) {
                    return juce::String(b.title) == box.title;
                });
                screens::save(shot, juce::String("box-") + look.name + "-"
                                        + juce::String(box.title).retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
                                        + (earlier > 0 ? juce::String(earlier + 1) : juce::String()));
                // Should the key not be taken, the modal state is ended directly. The comma
                // expression makes the result true either way, so alert() cannot be left waiting.
                return WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::escapeKey))
                    || (modal.exitModalState(0), true);
            });
            // The answer is ignored, as this test looks at the drawing and the box may have been
            // closed by either way.
            Dialogs::get().alert(request);
            ASSERT_TRUE(driver.done());
            ASSERT_TRUE(shot.isValid());
            // The next box is read on a display that no longer shows this one.
            for (const auto p : { onScreen.getTopLeft(), onScreen.getBottomRight() - juce::Point<int>(1, 1),
                                  onScreen.getCentre(), juce::Point<int>(onScreen.getX(), onScreen.getBottom() - 1),
                                  juce::Point<int>(onScreen.getRight() - 1, onScreen.getY()) })
                ASSERT_TRUE(under.showsItselfAt(p));
            EXPECT_TRUE(outlinedOnScreen) << "an outline between the box and the window behind it " << edgeSeen.toString() << " " << onScreen.toString();

            // The icon: its pixels, in its own colour, lie inside the box.
            const juce::Colour iconColour = box.icon == juce::MessageBoxIconType::WarningIcon
                                                ? boxBackground.overlaidWith(juce::Colour(0x55ff5555))
                                                : juce::Colour(0xff63a8ff);
            // Grows to the bounding box of every pixel within 2 steps of the icon's colour, which
            // allows for rounding in the blend; the warning colour, a third of the way to ff5555,
            // is about (108, 51, 51). Looking at the first 200 columns alone keeps matching pixels
            // further right from stretching it.
            juce::Rectangle<int> icon;
            for (int y = 0; y < shot.getHeight(); ++y)
                for (int x = 0; x < juce::jmin(shot.getWidth(), 200); ++x)
                    if (sameRgb(shot.getPixelAt(x, y), iconColour, 2))
                        icon = icon.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : icon.getUnion({ x, y, 1, 1 });
            // Without a single matching pixel the position and size checks below would have
            // nothing to measure, so the test stops here.
            ASSERT_FALSE(icon.isEmpty());
            EXPECT_GE(icon.getX(), 8) << icon.toString();
            EXPECT_GE(icon.getY(), 8) << icon.toString();
            // The first box of the look becomes the measure; it is compared with itself and
            // passes, and the others may differ by 2 pixels.
            if (firstIcon.isEmpty())
                firstIcon = icon;
            EXPECT_NEAR(icon.getWidth(), firstIcon.getWidth(), 2) << "one size in every box";
            EXPECT_NEAR(icon.getHeight(), firstIcon.getHeight(), 2) << "one size in every box";
            // Nothing of the box lies under its icon.
            EXPECT_FALSE(controls.intersects(icon)) << controls.toString() << " " << icon.toString();

            // The text keeps its margin from the right edge: the strip there,
            // above the box's controls, shows the box's own colour only.
            const juce::Rectangle<int> strip(shot.getWidth() - 20, 4, 16, juce::jmax(0, controls.getY() - 8));
            // In a box 400 wide the strip covers columns 380 to 395, leaving out the outermost 4
            // where the outline is. It ends 4 pixels above the topmost control; with controls at 8
            // or higher up its height is 0 and nothing is checked.
            for (int y = strip.getY(); y < strip.getBottom(); ++y)
                for (int x = strip.getX(); x < strip.getRight(); ++x)
                    ASSERT_TRUE(sameRgb(shot.getPixelAt(x, y), boxBackground, 8)) << x << ", " << y;
        }
    }
}

namespace {

// A folder of projects with a socket and a pipe besides, both named as the
// chooser's type.
struct ChooserFolder : chooserdriver::ProjectFolder
{
    // Adds two entries that match the name pattern without being regular files. Failures are kept
    // in flags, since a fatal gtest assertion cannot be used in a constructor; the test has to
    // assert the flags before relying on the folder.
    ChooserFolder()
    {
        const juce::String socketPath = folder.getChildFile("socket.zeqc").getFullPathName();
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed first, so that copying at most one byte less than the field holds leaves the path
        // terminated.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.toRawUTF8(), sizeof address.sun_path - 1);
        // Binding is what creates the socket's entry in the folder; a descriptor alone would leave
        // nothing for the chooser to come across.
        bound = socketFd >= 0 && ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        piped = ::mkfifo(folder.getChildFile("pipe.zeqc").getFullPathName().toRawUTF8(), 0600) == 0;
    }
    ~ChooserFolder()
    {
        if (socketFd >= 0)
            ::close(socketFd);
    }

    // -1 means no descriptor, the value socket() also gives on failure, so the destructor closes
    // just what was opened.
    int socketFd = -1;
    bool bound = false, piped = false;
};

using chooserdriver::frontBrowser;

} // namespace

// The list shows regular files of the asked type and folders only, in
// colours that read on the box's background, with a title that reads too.
TEST(JuceDialogs, FileChooserListsFilesAndFoldersReadably)
{
    ChooserFolder dir;
    // Had either entry not been made, its absence from the list would say nothing about the
    // chooser's filtering.
    ASSERT_TRUE(dir.bound);
    ASSERT_TRUE(dir.piped);
    for (const Look& look : looks)
    {
        SCOPED_TRACE(look.name);
        DefaultLook lf(look.variant);
        juce::StringArray listed;
        // contrastIn() gives at least 1, so a value still at 0 means the part was not measured,
        // and its check fails. That is how a missing path box or label shows up.
        double listContrast = 0, titleContrast = 0, detailsContrast = 0, pathButtonContrast = 0;
        WhenModal driver([&](juce::Component& modal) {
            juce::FileBrowserComponent* browser = frontBrowser(modal);
            if (browser == nullptr)
                return false;
            auto* list = dynamic_cast<juce::FileListComponent*>(browser->getDisplayComponent());
            // The folder is read in the background, so the names are taken only once loading has
            // finished; earlier the list could be short.
            if (list == nullptr || list->directoryContentsList.isStillLoading())
                return false;
            listed.clear();
            for (int i = 0; i < list->directoryContentsList.getNumFiles(); ++i)
                listed.add(list->directoryContentsList.getFile(i).getFileName());
            juce::Component* box = modal.getTopLevelComponent();
            // Covers the whole top-level window, so every area below is converted to that window's
            // coordinates before its pixels are read.
            const juce::Image shot = box->createComponentSnapshot(box->getLocalBounds(), true, 1.0f);
            screens::save(shot, juce::String("chooser-") + look.name);
            // The first row's text against the list's own background beside it.
            const juce::Rectangle<int> listArea = box->getLocalArea(list, list->getLocalBounds());
            const juce::Rectangle<int> row(listArea.getX() + 2, listArea.getY() + 2, listArea.getWidth() / 2,
                                           list->getRowHeight() - 2);
            // Taken 30 pixels from the right and 10 from the bottom. The point has to stay clear
            // of row text, because both ratios for the list are measured against it.
            const juce::Colour listBackground = shot.getPixelAt(listArea.getRight() - 30, listArea.getBottom() - 10);
            // Shifted down by one row height, so the pixels measured are those of the second row,
            // in the left half where names stand.
            listContrast = contrastIn(shot, row.translated(0, list->getRowHeight()), listBackground);
            // A file's size and date, in the right-hand columns of its row.
            const juce::Rectangle<int> details(listArea.getX() + listArea.getWidth() * 7 / 10, listArea.getY() + 1,
                                               listArea.getWidth() * 3 / 10 - 12, list->getRowHeight() - 2);
            // The columns begin at seven tenths of the width and stop 12 pixels short of the right
            // edge: in a list 500 wide, from 350 up to 488.
            detailsContrast = contrastIn(shot, details, listBackground);
            // The path box's drop-down button: its mark against the button's own face.
            juce::ComboBox* path = nullptr;
            for (juce::Component* child : browser->getChildren())
                if (auto* c = dynamic_cast<juce::ComboBox*>(child))
                    path = c;
            // The label takes up the text part of the path box, so whatever lies to the right of
            // it is the button.
            juce::Label* pathText = nullptr;
            if (path != nullptr)
                for (juce::Component* child : path->getChildren())
                    if (auto* l = dynamic_cast<juce::Label*>(child))
                        pathText = l;
            if (path != nullptr && pathText != nullptr) {
                const juce::Rectangle<int> button
                    = box->getLocalArea(path, juce::Rectangle<int>(pathText->getRight(), 0,
                                                                    path->getWidth() - pathText->getRight(),
                                                                    path->getHeight()))
                          .reduced(3);
                // The button's area was cut by 3 pixels on each side to leave its border out; the
                // pixel at its left edge, half way down, stands for the face the mark is drawn on.
                pathButtonContrast = contrastIn(shot, button, shot.getPixelAt(button.getX(), button.getCentreY()));
                screens::save(shot.getClippedImage(button.expanded(3)), juce::String("chooser-path-button-") + look.name);
            }
            // The title over the box's background above the browser.
            const juce::Rectangle<int> browserArea = box->getLocalArea(browser, browser->getLocalBounds());
            // With the browser at y 40 the area spans rows 4 to 37, and the background is sampled
            // in the last of them at half width, so the title has to end above that row.
            titleContrast = contrastIn(shot, { 4, 4, box->getWidth() - 8, browserArea.getY() - 6 },
                                       shot.getPixelAt(box->getWidth() / 2, 3 + (browserArea.getY() - 6)));
            return WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::escapeKey))
                || (modal.exitModalState(0), true);
        });
        FileRequest request;
        request.title = "Please select measurement data...";
        request.start = dir.folder;
        request.pattern = "*.zeqc";
        // A chooser closed without a choice returns an empty File.
        EXPECT_EQ(Dialogs::get().chooseFile(request), juce::File());
        ASSERT_TRUE(driver.done());
        // Sorted without regard to case, so the check is about which entries are listed and not
        // their order. socket.zeqc and pipe.zeqc match the pattern and still have to be missing.
        listed.sort(true);
        EXPECT_EQ(listed.joinIntoString(", "), juce::String("alpha.zeqc, beta.zeqc, rooms"));
        EXPECT_GE(listContrast, 4.5) << "file names read on the list";
        EXPECT_GE(detailsContrast, 4.5) << "sizes and dates read on the list";
        // A mark needs less contrast than text: WCAG asks 3 of graphics and 4.5 of ordinary text.
        EXPECT_GE(pathButtonContrast, 3.0) << "the path box's button shows its mark";
        EXPECT_GE(titleContrast, 4.5) << "the title reads on the box";
    }
}
