// Acts on the display as a user would, one step after another, through the
// server (XScreen): the pointer, the mouse button and keys, and what the
// screen shows. The steps run from a timer on the message thread, so they go
// on while the program sits in the modal loop of a box, a menu or a progress
// window, as a user's hand does. Each step is polled until it is done or its
// time runs out: a check that fails is noted and the script goes on; a step
// that must succeed ends the script, closing what is open so that nothing
// waits for a person.
#pragma once

#include "support/Screens.h"
#include "support/XScreen.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

class DesktopScript final : private juce::Timer
{
public:
    // Long enough for the toolkit to let go of an idle window's back
    // buffer (three seconds without a paint): a rest before a click.
    static constexpr int idleSpellMs = 3300;

    using Poll = std::function<bool()>;
    using Where = std::function<juce::Point<int>()>;

    explicit DesktopScript(XScreen& s) : screen(s) {}
    ~DesktopScript() override { stopTimer(); }

    // A step polled until it is true; after `timeoutMs` it fails, and ends
    // the script unless it is only a check.
    DesktopScript& until(std::string what, Poll poll, int timeoutMs = 5000)
    {
        steps.push_back({ std::move(what), std::move(poll), timeoutMs, true });
        return *this;
    }
    DesktopScript& check(std::string what, Poll poll, int timeoutMs = 3000)
    {
        steps.push_back({ std::move(what), std::move(poll), timeoutMs, false });
        return *this;
    }
    // Does something once.
    DesktopScript& then(std::function<void()> act)
    {
        return until("", [act = std::move(act)] { act(); return true; });
    }
    // Lets the program run undisturbed for a while.
    DesktopScript& pause(int ms)
    {
        auto since = std::make_shared<juce::uint32>(0);
        return until("", [since, ms] {
            const juce::uint32 now = juce::Time::getMillisecondCounter();
            if (*since == 0)
                *since = now;
            return now - *since >= (juce::uint32)ms;
        }, ms + 1000);
    }
    // The pointer moves to a place worked out when the step runs.
    DesktopScript& moveTo(Where where)
    {
        return until("move the pointer", [this, where = std::move(where)] {
            const juce::Point<int> p = where();
            return screen.movePointer(p.x, p.y);
        });
    }
    // A click where the pointer is.
    DesktopScript& click()
    {
        return until("click", [this] { return screen.click(); });
    }
    DesktopScript& clickAt(Where where) { return moveTo(std::move(where)).pause(50).click(); }
    DesktopScript& key(unsigned long keysym)
    {
        return until("key", [this, keysym] { return screen.pressKey(keysym); });
    }

    // Waits until a window stays where it is for half a second: a window
    // manager places and frames a window after it shows.
    DesktopScript& settle(std::function<juce::Component*()> window)
    {
        auto last = std::make_shared<std::pair<juce::Rectangle<int>, juce::uint32>>();
        return until("the window settles", [window, last] {
            const juce::uint32 now = juce::Time::getMillisecondCounter();
            const juce::Rectangle<int> bounds = window()->getScreenBounds();
            if (bounds != last->first || last->second == 0)
                *last = { bounds, now };
            return now - last->second >= 500;
        }, 10000);
    }

    // Waits until the screen shows a box (its own colour just inside its
    // left edge), not only the window for it.
    DesktopScript& untilBoxShown(const std::string& what, std::function<juce::AlertWindow*()> box, int timeoutMs = 20000)
    {
        return until(what, [this, box] {
            juce::AlertWindow* b = box();
            if (b == nullptr || !b->isShowing())
                return false;
            const juce::Rectangle<int> r = b->getScreenBounds();
            const juce::uint32 own = b->findColour(juce::AlertWindow::backgroundColourId).getARGB() & 0xFFFFFFu;
            return pixelAt({ r.getX() + 6, r.getCentreY() }) == own;
        }, timeoutMs);
    }

    // Clicks a box's button (found by `button` when its turn comes), and the
    // box must go: when it stays, the script ends there, closing it, rather
    // than leave the program waiting for an answer.
    DesktopScript& answerBox(const std::string& what, std::function<juce::AlertWindow*()> box,
                             std::function<juce::Button*(juce::AlertWindow&)> button)
    {
        return clickAt([box, button] {
                   juce::AlertWindow* b = box();
                   juce::Button* target = b != nullptr ? button(*b) : nullptr;
                   return target != nullptr ? target->getScreenBounds().getCentre() : juce::Point<int>();
               })
            .until(what + " closes the box", [box] {
                juce::AlertWindow* b = box();
                return b == nullptr || !b->isShowing();
            });
    }

    // Asks for a window (its X window id) to take a size, as another client
    // does, and waits for the window manager's answer: it may come in steps,
    // or be a refusal.
    DesktopScript& askSize(unsigned long id, juce::Point<int> size, std::function<juce::Component*()> window)
    {
        return then([this, id, size] { screen.resizeWindow(id, size.x, size.y); }).pause(800).settle(std::move(window));
    }

    // Where a control's menu shows: below or above it (a menu bar item, a
    // drop-down, a button with a menu), or at the pointer (a menu opened
    // where the user clicked).
    enum class MenuAt { control, pointer };

    // A click on a control that opens a menu, checked by what the screen
    // shows: the pointer comes to the control's centre (and rests there for
    // `restMs`: a user reading, a window idle), the click, the menu's colour
    // within 3 s where the menu shows and still there 400 ms later, Escape,
    // and the colour gone. `control` is looked up when its turn comes.
    DesktopScript& clickOpensMenu(const std::string& name, std::function<juce::Component*()> control, MenuAt at,
                                  int restMs = 0)
    {
        // Points just outside the control's bottom and top edges (a menu
        // opens downwards where there is room), or inside the menu whichever
        // way from the pointer it opens, clear of a small control. Those
        // that show no menu's colour before the click tell.
        auto probes = std::make_shared<std::vector<juce::Point<int>>>();
        auto colours = std::make_shared<std::vector<juce::uint32>>();
        auto isMenuColour = [colours](juce::uint32 rgb) {
            return std::find(colours->begin(), colours->end(), rgb) != colours->end();
        };
        auto shown = [this, probes, isMenuColour] {
            for (const auto p : *probes)
                if (isMenuColour(pixelAt(p)))
                    return true;
            return false;
        };
        until(name + ": shows", [control] {
            juce::Component* c = control();
            return c != nullptr && c->isShowing();
        });
        moveTo([control] { return control()->getScreenBounds().getCentre(); });
        if (restMs > 0)
            pause(restMs);
        then([control, at, probes, colours] {
            juce::Component* c = control();
            const juce::Rectangle<int> r = c->getScreenBounds();
            probes->clear();
            if (at == MenuAt::control)
                *probes = { { r.getX() + 4, r.getBottom() + 4 }, { r.getX() + 4, r.getY() - 5 } };
            else
                for (const auto d : { juce::Point<int>(40, 24), juce::Point<int>(40, -24), juce::Point<int>(-40, 24),
                                      juce::Point<int>(-40, -24) })
                    probes->push_back(r.getCentre() + d);
            *colours = { c->findColour(juce::PopupMenu::backgroundColourId).getARGB() & 0xFFFFFFu,
                         c->findColour(juce::PopupMenu::highlightedBackgroundColourId).getARGB() & 0xFFFFFFu };
        });
        check(name + ": a place for its menu that shows no menu's colour before the click", [this, probes, isMenuColour] {
            probes->erase(std::remove_if(probes->begin(), probes->end(),
                                         [this, isMenuColour](juce::Point<int> p) { return isMenuColour(pixelAt(p)); }),
                          probes->end());
            return !probes->empty();
        }, 0);
        click();
        check(name + ": its menu opens", shown, 3000);
        pause(400);
        check(name + ": its menu stays open", shown, 0);
        then([this, name, probes] {
            // What the screen showed round the menu, for review.
            const juce::Point<int> p = probes->empty() ? juce::Point<int>() : probes->front();
            saveScreen(shotPrefix + juce::String(name).retainCharacters("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                                         .trim().replace(" ", "-").toLowerCase(),
                       { p.x - 200, p.y - 150, 520, 400 });
        });
        key(0xff1b); // Escape
        return check(name + ": its menu closes on Escape", [shown] { return !shown(); }, 3000);
    }

    // Names the screenshots of the menus clickOpensMenu opens:
    // build/screens/<prefix><menu>.png.
    void setShotPrefix(const juce::String& prefix) { shotPrefix = prefix; }

    // The whole screen.
    static juce::Rectangle<int> screenArea()
    {
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return display->totalArea;
        return {};
    }

    // Saves what the screen shows in `area` (the part of it on the screen)
    // as build/screens/<name>.png.
    bool saveScreen(const juce::String& name, juce::Rectangle<int> area)
    {
        area = area.getIntersection(screenArea());
        const std::vector<uint32_t> pixels = screen.grab(area.getX(), area.getY(), area.getWidth(), area.getHeight());
        if (pixels.empty())
            return false;
        juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt(x, y, juce::Colour(0xff000000u | pixels[(size_t)(y * area.getWidth() + x)]));
        return screens::save(image, name);
    }

    // Runs the message loop until every step ran or the script ended, for
    // at most `timeoutMs`; false when it ended early. The program may run
    // the steps meanwhile in modal loops of its own.
    bool run(int timeoutMs = 120000)
    {
        start(timeoutMs);
        while (!ended)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return !stoppedEarly;
    }
    // Starts the steps without waiting, to end within `timeoutMs`: for a
    // program that enters its modal loops from the caller's next call (its
    // start-up, say). The timer keeps the time even inside those loops.
    void start(int timeoutMs = 120000)
    {
        deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
        if (!ended)
            startTimer(10);
    }

    // What failed, in order.
    const std::vector<std::string>& failures() const { return failed; }

    // The colour at a screen point, as 0xRRGGBB.
    juce::uint32 pixelAt(juce::Point<int> p) { return screen.pixelAt(p.x, p.y); }

private:
    struct Step
    {
        std::string what;
        Poll poll;
        int timeoutMs;
        bool required;
    };

    std::string currentName() const { return current < steps.size() ? steps[current].what : std::string("(end)"); }

    void timerCallback() override
    {
        if (ended || busy)
            return;
        if (juce::Time::getMillisecondCounter() > deadline) {
            end("the script ran out of time at: " + currentName());
            return;
        }
        // A step may run a modal loop of the program, which calls this again.
        const juce::ScopedValueSetter<bool> inside(busy, true);
        while (current < steps.size()) {
            Step& s = steps[current];
            const juce::uint32 now = juce::Time::getMillisecondCounter();
            if (stepStart == 0)
                stepStart = now;
            if (s.poll()) {
                ++current;
                stepStart = 0;
                continue; // the next step at once: a click right after a move
            }
            if (now - stepStart > (juce::uint32)s.timeoutMs) {
                failed.push_back(s.what);
                if (s.required) {
                    end({});
                    return;
                }
                ++current;
                stepStart = 0;
                continue;
            }
            return;
        }
        ended = true;
        stopTimer();
    }

    // Ends the script, closing the menus and boxes still open.
    void end(const std::string& why)
    {
        if (!why.empty())
            failed.push_back(why);
        stoppedEarly = current < steps.size();
        ended = true;
        stopTimer();
        juce::PopupMenu::dismissAllActiveMenus();
        for (int i = 0; i < 10; ++i)
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState(0);
    }

    XScreen& screen;
    std::vector<Step> steps;
    size_t current = 0;
    juce::uint32 stepStart = 0, deadline = 0;
    bool ended = false, stoppedEarly = false, busy = false;
    std::vector<std::string> failed;
    juce::String shotPrefix = "desktop-menu-";

    JUCE_DECLARE_NON_COPYABLE(DesktopScript)
};
