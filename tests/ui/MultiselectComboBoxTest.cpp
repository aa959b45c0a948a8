// The tick box: text, ticks, asynchronous notification, the popup through the
// dialog seam, mouse and keys through a real window, and its drawing.
#include "support/ScriptedDialogs.h"
#include "support/Screens.h"
#include "ui/CORVASTICLookAndFeel.h"
#include "ui/MultiselectComboBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Variant = MultiselectComboBox::Variant;

// Runs the message loop four times for 5 ms each, about 20 ms in all. Listener calls sent later
// and the answers to scripted menus are delivered only while the loop runs, so expectations about
// them come after a pump().
void pump()
{
    for (int i = 0; i < 4; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

// Counts the calls each listener receives and the order of all calls.
struct Counter final : MultiselectComboBox::Listener
{
    // Both arguments may be left out: without a log the listener only counts its calls. Several
    // counters can share one log, where their tags show who was called in what order.
    Counter(std::vector<int>* log = nullptr, int tag = 0) : order(log), id(tag) {}
    void multiselectComboBoxChanged(MultiselectComboBox* b) override
    {
        ++calls;
        box = b;
        if (order != nullptr)
            order->push_back(id);
        // The hook runs last, so the call is already counted and logged when the hook destroys the
        // box that is calling.
        if (onCall)
            onCall();
    }
    int calls = 0;
    MultiselectComboBox* box = nullptr;
    // Not owned, and null when no order is wanted; the vector has to outlive the counter.
    std::vector<int>* order;
    int id;
    std::function<void()> onCall;
};

// A box 220 x 24 with three items, ids 1 to 3, none ticked, and one listener that counts calls.
// The tests use these ids and this size in their choices, click points and pixel positions.
struct Fixture
{
    explicit Fixture(Variant v = Variant::roomwright) : box("box", v)
    {
        box.setBounds(0, 0, 220, 24);
        box.addItem("FL", 1);
        box.addItem("FR", 2);
        box.addItem("SUB", 3);
        box.addListener(&counter);
    }
    MultiselectComboBox box;
    Counter counter;
};

// A window holding the box, so mouse and keys arrive through the desktop peer.
struct Window
{
    explicit Window(juce::Component& content)
    {
        holder.setBounds(100, 100, 240, 40);
        // Only the position changes. A box of 220 x 24 placed here reaches x 230 and y 32, inside
        // the 240 x 40 holder.
        content.setTopLeftPosition(10, 8);
        holder.addAndMakeVisible(content);
        // Creates the native window, and with it the peer that click() sends its events to.
        holder.addToDesktop(0);
        holder.setVisible(true);
    }
    ~Window() { holder.removeFromDesktop(); }

    // Sends a press and a release at a point given in the target's own coordinates. The ASSERT
    // inside leaves only this helper, not the test that called it.
    void click(juce::Component& target, juce::Point<int> local)
    {
        auto* peer = holder.getPeer();
        ASSERT_NE(peer, nullptr);
        // The peer expects window coordinates: with the content at (10, 8), the local point (20,
        // 12) becomes (30, 20).
        const auto at = holder.getLocalPoint(&target, local).toFloat();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                               juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               ++time);
        // The same point with no button held: the change from the left button to none is what
        // makes this event the release.
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               ++time);
    }

    juce::Component holder;
    // Raised by one before each event, so that every event carries a later time than the one
    // before.
    juce::int64 time = juce::Time::currentTimeMillis();
};

} // namespace

// Each case fills a fresh box and compares the whole text. The first variant joins complete item
// texts with ", ". The second cuts each text to ten characters and puts a space after each one,
// the last included, so "LFE-Subwoofer" reads "LFE-Subwoo ".
TEST(MultiselectComboBox, TextOfTheTickedItemsInBothVariants)
{
    struct Case { Variant variant; std::vector<std::pair<const char*, bool>> items; const char* text; };
    const Case cases[] = {
        { Variant::roomwright, { { "FL", true }, { "FR", false }, { "SUB", true } }, "FL, SUB" },
        { Variant::setwright, { { "FL", true }, { "FR", false }, { "SUB", true } }, "FL SUB " },
        { Variant::roomwright, { { "FL", false }, { "FR", false } }, "" },
        { Variant::setwright, { { "LFE-Subwoofer", true } }, "LFE-Subwoo " },
        { Variant::roomwright, { { "LFE-Subwoofer", true }, { "FR", true } }, "LFE-Subwoofer, FR" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        MultiselectComboBox box({}, c.variant);
        Counter counter;
        box.addListener(&counter);
        // Ids count from 1 because an item with id 0 is refused.
        int id = 1;
        for (const auto& [text, ticked] : c.items)
        {
            box.addItem(text, id);
            box.setItemTicked(id, ticked);
            ++id;
        }
        EXPECT_EQ(box.getText(), c.text);
        pump();
        EXPECT_EQ(counter.calls, 0); // setting ticks tells nobody
    }
}

TEST(MultiselectComboBox, ItemsAndLookup)
{
    MultiselectComboBox box;
    // An empty text and an id of 0 are each enough to have the item refused, so the count stays at
    // 0.
    box.addItem("", 5);
    box.addItem("zero", 0);
    EXPECT_EQ(box.getNumItems(), 0);

    box.addItem("A", 7);
    box.addItem("B", 8);
    box.addItem("A again", 7); // a duplicate id: lookup by id finds the last
    EXPECT_EQ(box.getNumItems(), 3);
    EXPECT_EQ(box.getItemText(2), "A again");
    // Three items occupy the indices 0 to 2. An index outside them gives id 0, which no item can
    // have, or an empty text.
    EXPECT_EQ(box.getItemId(3), 0);
    EXPECT_EQ(box.getItemText(-1), "");
    // The two lookups differ for a duplicate id: the index is that of the first item with id 7,
    // while findItemById() returns the last one.
    EXPECT_EQ(box.indexOfItemId(7), 0);
    EXPECT_EQ(box.indexOfItemId(9), -1);
    ASSERT_NE(box.findItemById(7), nullptr);
    EXPECT_EQ(box.findItemById(7)->text, "A again");
    EXPECT_EQ(box.findItemById(0), nullptr);

    // Ticking goes to the last item with the id as well: the text shows "A again" alone, so the
    // first "A" stays unticked.
    box.setItemTicked(7, true);
    EXPECT_EQ(box.getText(), "A again");
    EXPECT_TRUE(box.isItemTicked(7));
    EXPECT_FALSE(box.isItemTicked(0));
    box.setItemTicked(0, true);   // nothing
    box.setItemTicked(42, true);  // nothing
    EXPECT_EQ(box.getText(), "A again");

    box.clear();
    EXPECT_EQ(box.getNumItems(), 0);
    EXPECT_EQ(box.getText(), "");
}

// A box without items still opens a menu, with one disabled row in it. That row has id 1 although
// the box has no such item, and the scripted answer 0 stands for a menu closed without a choice.
TEST(MultiselectComboBox, EmptyBoxPopupOffersNoChoices)
{
    ScriptedDialogs scripted;
    MultiselectComboBox box;
    box.setBounds(0, 0, 150, 30);
    scripted.expectMenu(0);
    box.showPopup();
    // The scripted answer arrives only when the loop runs, so the popup counts as open until the
    // pump() below.
    EXPECT_TRUE(box.isPopupActive());
    box.showPopup(); // open already: no second menu
    pump();
    EXPECT_FALSE(box.isPopupActive());

    const auto menu = scripted.last();
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0].id, 1);
    EXPECT_EQ(menu.items[0].text, "(no choices)");
    EXPECT_FALSE(menu.items[0].enabled);
    EXPECT_EQ(menu.options.target, &box);
    EXPECT_EQ(menu.options.minimumWidth, 150);
    EXPECT_EQ(menu.options.maximumColumns, 1);
    EXPECT_EQ(menu.options.standardItemHeight, 24); // 30 clamped to 12..24
}

// The menu rows record the state at opening, so FL is unticked there although it is chosen
// afterwards. Choosing id 1 then flips FL alone: SUB keeps its tick and the text becomes "FL,
// SUB".
TEST(MultiselectComboBox, PopupShowsItemsWithTheirTicksAndFlipsTheChosenOne)
{
    ScriptedDialogs scripted;
    Fixture f;
    f.box.setItemTicked(3, true);
    f.box.setItemEnabled(2, false);
    scripted.expectMenu(1);
    f.box.showPopup();
    pump();

    const auto menu = scripted.last();
    ASSERT_EQ(menu.items.size(), 3u);
    struct Row { int id; const char* text; bool enabled; bool ticked; };
    const Row rows[] = { { 1, "FL", true, false }, { 2, "FR", false, false }, { 3, "SUB", true, true } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(menu.items[i].id, rows[i].id);
        EXPECT_EQ(menu.items[i].text, rows[i].text);
        EXPECT_EQ(menu.items[i].enabled, rows[i].enabled);
        EXPECT_EQ(menu.items[i].ticked, rows[i].ticked);
    }
    EXPECT_EQ(menu.options.standardItemHeight, 24);
    EXPECT_EQ(f.box.getText(), "FL, SUB");
    // The choice is applied while the loop runs, and its notification is a further message. This
    // second pump gives it time to arrive, and would also show a surplus call.
    pump();
    EXPECT_EQ(f.counter.calls, 1);
    EXPECT_EQ(f.counter.box, &f.box);
}

// With allowEmptySelection off, choosing the only ticked item in the popup changes nothing and
// tells no listener. Other choices still work, and the rule is read at the time of the choice, so
// it can be switched while the box is in use.
TEST(MultiselectComboBox, LastTickStaysWhenEmptySelectionIsNotAllowed)
{
    ScriptedDialogs scripted;
    Fixture f;
    f.box.allowEmptySelection = false;
    f.box.setItemTicked(2, true);

    scripted.expectMenu(2); // the only ticked item
    f.box.showPopup();
    pump();
    EXPECT_TRUE(f.box.isItemTicked(2));
    EXPECT_EQ(f.counter.calls, 0);

    scripted.expectMenu(1);
    f.box.showPopup();
    pump();
    EXPECT_TRUE(f.box.isItemTicked(1));
    EXPECT_EQ(f.box.getText(), "FL, FR");
    EXPECT_EQ(f.counter.calls, 1);

    f.box.allowEmptySelection = true; // now the last one may go
    // Unticking FL from code calls no listener. FR is the only tick again, and the second call
    // counted below comes from the popup choice alone.
    f.box.setItemTicked(1, false);
    scripted.expectMenu(2);
    f.box.showPopup();
    pump();
    EXPECT_FALSE(f.box.isItemTicked(2));
    EXPECT_EQ(f.counter.calls, 2);
}

// toggleItem() notifies later, and changes made before the message loop runs share one call.
// Listeners therefore have to read the current ticks from the box and cannot count changes by
// counting calls.
TEST(MultiselectComboBox, SeveralChangesBeforeDeliveryGiveOneCall)
{
    Fixture f;
    f.box.toggleItem(1);
    f.box.toggleItem(3);
    f.box.toggleItem(0);  // nothing
    f.box.toggleItem(99); // nothing
    EXPECT_EQ(f.counter.calls, 0); // never at once
    pump();
    EXPECT_EQ(f.counter.calls, 1);
    EXPECT_EQ(f.box.getText(), "FL, SUB");
}

TEST(MultiselectComboBox, SetwrightThirdArgumentOfSetItemTicked)
{
    Fixture f(Variant::setwright);
    // In this variant true as the third argument keeps the change silent, and false sends the
    // notification, which still arrives only through the loop.
    f.box.setItemTicked(1, true, true);
    pump();
    EXPECT_EQ(f.counter.calls, 0);
    f.box.setItemTicked(2, true, false);
    pump();
    EXPECT_EQ(f.counter.calls, 1);
    EXPECT_EQ(f.box.getText(), "FL FR ");
}

// Listeners are called in the reverse order of their registration. The counters are declared
// before the box and so outlive it.
TEST(MultiselectComboBox, ListenersLastFirstOnceEachAndStopWhenTheBoxGoes)
{
    std::vector<int> order;
    Counter a(&order, 1), b(&order, 2), c(&order, 3);
    auto box = std::make_unique<MultiselectComboBox>();
    box->addItem("X", 1);
    box->addListener(&a);
    box->addListener(&b);
    // Were a registered twice, the log would read 3, 1, 2, 1 instead of 3, 2, 1.
    box->addListener(&a); // present already
    box->addListener(nullptr);
    box->addListener(&c);
    box->toggleItem(1);
    pump();
    EXPECT_EQ(order, (std::vector<int> { 3, 2, 1 }));

    order.clear();
    // The second listener destroys the box in the middle of its notification loop. The loop has to
    // notice this before it goes on to a, so the log ends at 3, 2.
    b.onCall = [&] { box.reset(); };
    auto* raw = box.get();
    raw->toggleItem(1);
    pump();
    EXPECT_EQ(order, (std::vector<int> { 3, 2 })); // a never heard of it
}

// A single selection lies over the ticks without changing them: the text shows FR alone while FL
// and SUB stay ticked underneath. The next change of a tick brings the text of all ticked items
// back.
TEST(MultiselectComboBox, SingleSelectionShowsItsTextUntilTheTicksChange)
{
    Fixture f;
    f.box.setItemTicked(1, true);
    f.box.setItemTicked(3, true);
    f.box.setSelectedId(2, juce::dontSendNotification);
    EXPECT_EQ(f.box.getText(), "FR");
    EXPECT_EQ(f.box.getSelectedId(), 2);
    EXPECT_EQ(f.box.getSelectedItemIndex(), 1);
    pump();
    EXPECT_EQ(f.counter.calls, 0);

    f.box.setItemTicked(2, true);
    EXPECT_EQ(f.box.getText(), "FL, FR, SUB");
    // The selected id holds only as long as the text shows that item; otherwise the id is 0 and
    // the index -1.
    EXPECT_EQ(f.box.getSelectedId(), 0); // the text no longer shows it
    EXPECT_EQ(f.box.getSelectedItemIndex(), -1);

    // The synchronous form calls the listener before it returns, so the count is checked without a
    // pump().
    f.box.setSelectedItemIndex(0, juce::sendNotificationSync);
    EXPECT_EQ(f.counter.calls, 1);
    EXPECT_EQ(f.box.getText(), "FL");

    f.box.getSelectedIdAsValue() = 3; // from outside: selected, with a later notification
    pump();
    EXPECT_EQ(f.box.getText(), "SUB");
    EXPECT_EQ(f.counter.calls, 2);
}

TEST(MultiselectComboBox, MouseAndKeysOpenThePopup)
{
    ScriptedDialogs scripted;
    Fixture f;
    Window window(f.box);

    // A click on the text (the inner label) and one on the arrow each open it once.
    scripted.expectMenu(3).expectMenu(1);
    // The label covers x 1 to 200 and the arrow button x 200 to 220, so x 20 hits the first and x
    // 210 the second. The menus answer 3 and then 1, yet the text follows the order of the items,
    // not that of the clicks.
    window.click(f.box, { 20, 12 });
    pump();
    window.click(f.box, { 210, 12 });
    pump();
    EXPECT_EQ(f.box.getText(), "FL, SUB");
    EXPECT_EQ(scripted.pending(), 0);
    EXPECT_EQ(scripted.requests().size(), 2u);

    // Return opens it; while it is open the arrows move the single selection.
    f.box.setSelectedId(1, juce::dontSendNotification);
    f.box.setItemEnabled(2, false);
    // The answer 0 waits for the next pump(), which keeps the popup open during the key presses in
    // between.
    scripted.expectMenu(0);
    EXPECT_TRUE(f.box.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(f.box.isPopupActive());
    EXPECT_TRUE(f.box.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(f.box.getSelectedId(), 3); // FR is disabled: skipped
    // SUB is the last item: the key is still used up, but the selection neither moves nor wraps
    // round.
    EXPECT_TRUE(f.box.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    EXPECT_EQ(f.box.getSelectedId(), 3);
    // Left steps backwards and skips the disabled FR too, from 3 to 1.
    EXPECT_TRUE(f.box.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_EQ(f.box.getSelectedId(), 1);
    pump();
    EXPECT_FALSE(f.box.isPopupActive());
    EXPECT_FALSE(f.box.keyPressed(juce::KeyPress(juce::KeyPress::downKey))); // closed: not used
    EXPECT_FALSE(f.box.keyPressed(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));

    // Disabled: a click opens nothing (an unexpected menu would fail the test).
    f.box.setEnabled(false);
    window.click(f.box, { 20, 12 });
    pump();
}

TEST(MultiselectComboBox, TooltipGoesToTheInnerLabelAndSurvivesANewLook)
{
    Fixture f;
    f.box.setItemTicked(1, true);
    f.box.setTooltip("Channels");
    EXPECT_EQ(f.box.getTooltip(), "Channels");
    CORVASTICLookAndFeel look;
    f.box.setLookAndFeel(&look);
    EXPECT_EQ(f.box.getTooltip(), "Channels");
    EXPECT_EQ(f.box.getText(), "FL");
    // The look is declared after the fixture and is destroyed first. The box does not own it and
    // has to let go of it here.
    f.box.setLookAndFeel(nullptr);
}

// Draws three boxes into one image and checks single pixels. The looks and the strip are declared
// before the boxes and outlive them.
TEST(MultiselectComboBox, DrawsItsBoxArrowAndText)
{
    CORVASTICLookAndFeel roomLook(CORVASTICLookAndFeel::Variant::roomwright);
    CORVASTICLookAndFeel setLook(CORVASTICLookAndFeel::Variant::setwright);
    juce::Component strip;
    strip.setSize(240, 100);
    Fixture room(Variant::roomwright), disabled(Variant::roomwright), set(Variant::setwright);
    for (auto* f : { &room, &disabled, &set })
    {
        f->box.setItemTicked(1, true);
        f->box.setItemTicked(3, true);
    }
    room.box.setLookAndFeel(&roomLook);
    disabled.box.setLookAndFeel(&roomLook);
    set.box.setLookAndFeel(&setLook);
    disabled.box.setEnabled(false);
    room.box.setBounds(10, 4, 220, 24);
    disabled.box.setBounds(10, 38, 220, 24);
    set.box.setBounds(10, 72, 220, 24);
    strip.addAndMakeVisible(room.box);
    strip.addAndMakeVisible(disabled.box);
    strip.addAndMakeVisible(set.box);
    // At scale 1 an image pixel is a strip coordinate, so a point in a box is found by adding the
    // box's position: (10, 4) for the first, (10, 38) for the disabled one.
    const auto image = strip.createComponentSnapshot(strip.getLocalBounds(), true, 1.0f);
    screens::save(image, "multiselect-combo-box");

    // The label ends at 1 + 220 - 24 + 3 = 200; the button is x 200..220.
    EXPECT_EQ(room.box.getChildComponent(0)->getBounds(), juce::Rectangle<int>(1, 1, 199, 22));
    const auto background = roomLook.findColour(juce::ComboBox::backgroundColourId);
    EXPECT_EQ(image.getPixelAt(10 + 100, 4 + 2), background); // body, clear of the text

    // The arrow's tip: x = 200 + 0.35 x 20 = 207, y = 0.7 x 24 = 16.8; white, mid grey when disabled.
    const auto tip = image.getPixelAt(10 + 207, 4 + 16);
    EXPECT_GT(tip.getBrightness(), 0.9f);
    const auto greyTip = image.getPixelAt(10 + 207, 38 + 16);
    EXPECT_GT(greyTip.getBrightness(), background.getBrightness() - 0.05f);
    // The limit of 0.6 keeps the disabled arrow clearly apart from the enabled one, which has to
    // be brighter than 0.9.
    EXPECT_LT(greyTip.getBrightness(), 0.6f);

    for (auto* f : { &room, &disabled, &set })
        f->box.setLookAndFeel(nullptr);
}
