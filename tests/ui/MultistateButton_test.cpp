/*
 * Checks a button that shows one drawable for each state and moves to the next state with every
 * click, returning to the first after the last. The drawables are plain coloured squares, so the
 * centre pixel of a snapshot tells which state is painted. triggerClick() works through the
 * message loop and needs pumping, while a direct buttonClicked() changes the state and calls the
 * listeners before it returns. A global environment prepares the X server before the first test
 * and keeps its connection open until the last has ended.
 */
#include "ui/MultistateButton.h"

#include "support/Screens.h"
#include "widget_input.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <stdexcept>

namespace {

// JUCE sets and reads the ICCCM properties of every window it shows, but looks their
// atoms up only if they exist; a bare X server without a window manager has none of
// them, and the first use ends the process with BadAtom. Interning them before JUCE
// first connects avoids that.
class WindowManagerAtoms : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Without a display the pointer stays null and both SetUp() and TearDown() do nothing
        // more.
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        // False for only_if_exists makes the server create an atom that is not there yet.
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE" })
            XInternAtom(display, name, False);
    }
    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

private:
    // Held open for the whole run: an X server by default resets when its last client disconnects,
    // and the atoms would be lost with it.
    Display* display = nullptr;
};

// The variable exists to have the registration run during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment and deletes it.
const auto* const windowManagerAtoms = ::testing::AddGlobalTestEnvironment(new WindowManagerAtoms);

std::unique_ptr<juce::Drawable> square(juce::Colour colour)
{
    auto d = std::make_unique<juce::DrawablePath>();
    juce::Path p;
    p.addRectangle(0, 0, 10, 10);
    d->setPath(p);
    d->setFill(colour);
    return d;
}

// Filled by push_back because the elements of an initializer_list cannot be moved from, and a
// unique_ptr cannot be copied.
std::vector<std::unique_ptr<juce::Drawable>> squares(std::initializer_list<juce::Colour> colours)
{
    std::vector<std::unique_ptr<juce::Drawable>> v;
    for (auto c : colours)
        v.push_back(square(c));
    return v;
}

const juce::Colour red(0xffff0000), green(0xff00ff00), blue(0xff0000ff);

// Paints the button into an image, which needs no window. For a 40 x 40 button the pixel read is
// (20, 20).
juce::Colour centreColour(MultistateButton& b)
{
    const auto image = b.createComponentSnapshot(b.getLocalBounds(), true, 1.0f);
    return image.getPixelAt(b.getWidth() / 2, b.getHeight() / 2);
}

// Writes its id into a vector shared with other listeners, so the vector shows the order of calls;
// it is held by reference and has to outlive them.
struct Log : juce::Button::Listener
{
    Log(std::vector<int>& order_, int id_) : order(order_), id(id_) {}
    void buttonClicked(juce::Button*) override { order.push_back(id); }
    std::vector<int>& order;
    int id;
};

TEST(MultistateButton, CyclesThroughItsStates)
{
    MultistateButton b("state", squares({ red, green, blue }));
    b.setSize(40, 40);
    EXPECT_EQ(b.currentState, 0);
    EXPECT_EQ(centreColour(b), red);
    const juce::Colour expected[] = { green, blue, red, green };
    // Four clicks on three states pass the wrap: after i = 2 the state is 3 % 3 = 0, red, and
    // after i = 3 it is 1, green.
    for (int i = 0; i < 4; ++i)
    {
        b.triggerClick();
        // triggerClick() only posts the click, so the state is awaited before the colour is read.
        ASSERT_TRUE(widget_input::pumpUntil([&] { return b.currentState == (i + 1) % 3; }));
        EXPECT_EQ(centreColour(b), expected[i]) << "click " << i + 1;
    }
}

TEST(MultistateButton, ListenersLastAddedFirst)
{
    MultistateButton b("state", squares({ red, green }));
    std::vector<int> order;
    Log first(order, 1), second(order, 2), third(order, 3);
    b.addStateListener(&first);
    b.addStateListener(&second);
    b.addStateListener(&third);
    b.addStateListener(nullptr);
    b.buttonClicked(&b);
    EXPECT_EQ(order, (std::vector<int>{ 3, 2, 1 }));
    EXPECT_EQ(b.currentState, 1);

    order.clear();
    b.removeStateListener(&second);
    b.buttonClicked(&b);
    EXPECT_EQ(order, (std::vector<int>{ 3, 1 }));
    EXPECT_EQ(b.currentState, 0);
}

TEST(MultistateButton, ListenerDeletingTheButtonStopsTheLoop)
{
    std::vector<int> order;
    auto b = std::make_unique<MultistateButton>("state", squares({ red, green }));
    Log first(order, 1);
    struct Deleter : juce::Button::Listener
    {
        explicit Deleter(std::unique_ptr<MultistateButton>& owner_) : owner(owner_) {}
        void buttonClicked(juce::Button*) override { owner.reset(); }
        std::unique_ptr<MultistateButton>& owner;
    } deleter(b);
    b->addStateListener(&first);
    b->addStateListener(&deleter); // called first: deletes the button
    // Had the loop gone on after the deletion, first would have logged a 1. Nothing of the button
    // may be touched once a listener has destroyed it.
    b->buttonClicked(b.get());
    EXPECT_EQ(b, nullptr);
    EXPECT_TRUE(order.empty());
}

// An empty list and a list with a null entry are both refused by the constructor, so a finished
// button has a drawable for each state. With a single one, a click leads back to state 0.
TEST(MultistateButton, RefusesNoDrawables)
{
    EXPECT_THROW(MultistateButton("none", {}), std::invalid_argument);
    std::vector<std::unique_ptr<juce::Drawable>> withNull;
    withNull.push_back(square(red));
    withNull.push_back(nullptr);
    EXPECT_THROW(MultistateButton("null", std::move(withNull)), std::invalid_argument);
    MultistateButton one("one", squares({ red }));
    one.buttonClicked(&one);
    EXPECT_EQ(one.currentState, 0);
}

// With the keyboard focus the button is outlined in the focused text editor's colour.
TEST(MultistateButton, FocusOutline)
{
    juce::Component window;
    window.setSize(60, 60);
    MultistateButton b("state", squares({ red, green }));
    b.setBounds(10, 10, 40, 40);
    b.setWantsKeyboardFocus(true);
    window.addAndMakeVisible(b);
    window.addToDesktop(0);
    window.setVisible(true);
    // False keeps the lookup from asking parent components for the colour.
    const auto outline = b.findColour(juce::TextEditor::focusedOutlineColourId, false);

    auto corner = [&] { return b.createComponentSnapshot(b.getLocalBounds(), true, 1.0f).getPixelAt(0, 0); };
    // Checked before the focus is taken, so that the match below can only come from the focus.
    EXPECT_NE(corner(), outline);
    b.grabKeyboardFocus();
    // The window system grants the focus through events, so it has to be awaited.
    ASSERT_TRUE(widget_input::pumpUntil([&] { return b.hasKeyboardFocus(true); }));
    EXPECT_EQ(corner(), outline);
    screens::save(b, "multistate-button-focused");
    window.removeFromDesktop();
}

} // namespace
