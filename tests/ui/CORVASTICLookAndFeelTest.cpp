/*
 * Checks the look-and-feel by calling its drawing methods on in-memory images and reading back
 * pixels, counts of opaque pixels or sums of brightness. Most tests walk a table of rows, draw
 * through render() and compare with values worked out by hand, often for both variants. Tests of
 * focus, modal boxes and progress bars use real components, so a file-scope object readies the
 * display before main() starts JUCE. A look-and-feel has to outlive the components that use it,
 * hence it is declared before them, and one made the process default is withdrawn before it goes
 * out of scope.
 */
#include "ui/CORVASTICLookAndFeel.h"
#include "support/Screens.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

using juce::Colour;
using juce::Graphics;
using juce::Image;
using Variant = CORVASTICLookAndFeel::Variant;

namespace {

// The blue that several tests look for by exact value: the alert's icon, the mark on the
// Roomwright slider thumb and the plain centre of a sphere. It equals the Roomwright button colour
// in the colour table below.
const Colour accent(0xff63a8ff);

// The bare test display has no window manager, so the window-manager atoms
// JUCE looks up without creating are missing, and its first desktop window
// fails with BadAtom. Create them before JUCE starts and keep this
// connection open, so the server does not reset and drop them.
struct WindowManagerAtoms
{
    // Opened by the member initialiser, so the connection exists before the constructor body asks
    // for atoms. Without a display it stays null, and both constructor and destructor then do
    // nothing.
    Display* display = XOpenDisplay(nullptr);
    WindowManagerAtoms()
    {
        if (display == nullptr)
            return;
        // The last argument of XInternAtom is "only if exists"; False makes the server create a
        // name it does not know yet.
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN" })
            XInternAtom(display, name, False);
        XSync(display, False);
    }
    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
} windowManagerAtoms;

// Draws into a fresh ARGB image over the given background.
Image render(int w, int h, const std::function<void(Graphics&)>& draw,
             Colour background = juce::Colours::transparentBlack)
{
    // The image starts cleared. With the default transparent background the fill below changes
    // nothing, so alpha tells what was drawn; an opaque black background instead turns the alpha
    // of white ink into a red level, such as 51 for one fifth.
    Image im(Image::ARGB, w, h, true);
    Graphics g(im);
    g.fillAll(background);
    draw(g);
    return im;
}

// Compares channel by channel and stops at the first pixel that differs by more than the
// tolerance; the default of 0 asks for exact equality. The area is in image coordinates and should
// lie inside both images, because JUCE reads a pixel outside an image as transparent black, which
// would match itself.
bool sameImages(const Image& a, const Image& b, juce::Rectangle<int> area, int tolerance = 0)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            // The channels are bytes but are promoted to int before the subtraction, so 3 - 250
            // gives -247 and std::abs sees the true distance.
            if (std::abs(p.getRed() - q.getRed()) > tolerance || std::abs(p.getGreen() - q.getGreen()) > tolerance
                || std::abs(p.getBlue() - q.getBlue()) > tolerance || std::abs(p.getAlpha() - q.getAlpha()) > tolerance)
                return false;
        }
    return true;
}

// Judges by alpha alone, so it fits images rendered over the transparent default background; over
// an opaque one it would return false.
bool isBlank(const Image& im)
{
    for (int y = 0; y < im.getHeight(); ++y)
        for (int x = 0; x < im.getWidth(); ++x)
            if (im.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

// Adds up the red channel as a measure of how much ink was laid down. It suits pictures with an
// opaque ground, where a half-covered pixel of white on black counts about half of 255.
double redSum(const Image& im)
{
    double sum = 0;
    for (int y = 0; y < im.getHeight(); ++y)
        for (int x = 0; x < im.getWidth(); ++x)
            sum += im.getPixelAt(x, y).getRed();
    return sum;
}

// Counts pixels that are more than half opaque, so the faint anti-aliased fringe of a shape does
// not widen it. The pointer test uses this to tell a narrow tip from a broad base.
int opaqueInRow(const Image& im, int y)
{
    int n = 0;
    for (int x = 0; x < im.getWidth(); ++x)
        n += im.getPixelAt(x, y).getAlpha() > 128;
    return n;
}

int opaqueInColumn(const Image& im, int x)
{
    int n = 0;
    for (int y = 0; y < im.getHeight(); ++y)
        n += im.getPixelAt(x, y).getAlpha() > 128;
    return n;
}

// A progress bar takes its value on its timer; tests take it at once. The
// timer is a private base, which only a C-style cast reaches.
void takeProgress(juce::ProgressBar& bar)
{
    ((juce::Timer&) bar).timerCallback();
}

} // namespace

// ---------------------------------------------------------------------------
// Colour tables

TEST(LookAndFeelColours, VariantsDifferOnlyWhereTheyShould)
{
    // The first is built without an argument and is held to the Roomwright column, the second to
    // the Setwright one.
    CORVASTICLookAndFeel room, set(Variant::setwright);
    juce::LookAndFeel_V2 plain;
    // Reads the value from an untouched LookAndFeel_V2. A row that uses it states that the variant
    // leaves this colour as JUCE has it, without writing JUCE's number into the test.
    const auto dflt = [&](int id) { return plain.findColour(id).getARGB(); };

    struct Row { int id; juce::uint32 roomwright; juce::uint32 setwright; };
    // The first row differs between the variants and the next six are the same in both. After that
    // come three colours that Roomwright alone changes and two that Setwright alone changes.
    const Row rows[] = {
        { juce::TextButton::buttonColourId, 0xff63a8ff, 0xff5d5d5d },
        { juce::TextButton::buttonOnColourId, 0xff63a8ff, 0xff63a8ff },
        { juce::Label::textColourId, 0xffffffff, 0xffffffff },
        { juce::Slider::textBoxOutlineColourId, 0x00222222, 0x00222222 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff505050, 0xff505050 },
        { juce::AlertWindow::backgroundColourId, 0xff222222, 0xff222222 },
        { juce::ProgressBar::backgroundColourId, 0xff63a8ff, 0xff63a8ff },
        { juce::Label::textWhenEditingColourId, 0xffffffff, dflt(juce::Label::textWhenEditingColourId) },
        { juce::PopupMenu::headerTextColourId, 0xffffffff, dflt(juce::PopupMenu::headerTextColourId) },
        { juce::ResizableWindow::backgroundColourId, 0xff000000, dflt(juce::ResizableWindow::backgroundColourId) },
        { juce::ScrollBar::backgroundColourId, dflt(juce::ScrollBar::backgroundColourId), 0x00ffffff },
        { juce::ListBox::backgroundColourId, dflt(juce::ListBox::backgroundColourId), 0xff222222 },
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(room.findColour(r.id).getARGB(), r.roomwright) << std::hex << r.id;
        EXPECT_EQ(set.findColour(r.id).getARGB(), r.setwright) << std::hex << r.id;
    }
}

TEST(LookAndFeelColours, ButtonStateRule)
{
    // The flags lighter and darker say in which direction the brightness must move; both false
    // means it stays within the margin of 0.05.
    struct Row { juce::uint32 base; bool highlighted, down; bool lighter, darker; };
    const Row rows[] = {
        { 0xff5d5d5d, false, true, true, false },  // dark pressed: white overlay
        { 0xffffffff, false, true, false, true },  // light pressed: black overlay
        { 0xff5d5d5d, true, false, false, false }, // hovered: all but unchanged
        { 0xff5d5d5d, false, false, false, false },
    };
    for (const auto& r : rows)
    {
        const Colour base(r.base);
        const auto c = lafButtonColour(base, true, r.highlighted, r.down);
        // Worked for the dark grey: 0x5d is 93, and 93 / 255 gives a brightness of 0.365, so
        // pressed must come out above 0.415. Hovering may shift the colour a little without
        // crossing the margin.
        EXPECT_EQ(c.getBrightness() > base.getBrightness() + 0.05f, r.lighter);
        EXPECT_EQ(c.getBrightness() < base.getBrightness() - 0.05f, r.darker);
        // The bases are greys with saturation 0, and a white or black overlay on grey is grey
        // again, so exact equality holds.
        EXPECT_EQ(c.getSaturation(), base.getSaturation());
    }
}

// ---------------------------------------------------------------------------
// Label, buttons, tick box

TEST(LookAndFeelLabel, DisabledDrawsTextAndOutlineAtOneFifthAlpha)
{
    CORVASTICLookAndFeel lf;
    juce::Label label({}, "Hello 42");
    label.setLookAndFeel(&lf);
    label.setColour(juce::Label::outlineColourId, juce::Colours::white);
    label.setSize(120, 30);

    // Draws the same label twice, changing nothing but its enabled state, so the ratio of the two
    // pictures is the effect of that state alone. Black behind it makes alpha readable as red.
    const auto draw = [&](bool enabled) {
        label.setEnabled(enabled);
        return render(120, 30, [&](Graphics& g) { lf.drawLabel(g, label); }, juce::Colours::black);
    };
    const auto on = draw(true), off = draw(false);

    // The left edge at half height belongs to the outline. One fifth of 255 is 51, and the next
    // check allows one level for rounding.
    EXPECT_EQ(on.getPixelAt(0, 15).getRed(), 255);
    EXPECT_NEAR(off.getPixelAt(0, 15).getRed(), 51, 1);
    // Cuts away the one-pixel outline, leaving 118 x 28 pixels, so the text is measured apart from
    // the edge that was checked above.
    const auto inside = [](const Image& im) {
        return redSum(im.getClippedImage({ 1, 1, im.getWidth() - 2, im.getHeight() - 2 }));
    };
    // Makes sure that text was drawn at all; otherwise the ratio below would divide by zero or by
    // noise.
    ASSERT_GT(inside(on), 1000.0);
    EXPECT_NEAR(inside(off) / inside(on), 0.2, 0.01);
}

TEST(LookAndFeelButton, ToggledOnIsFixedBlueWhateverItsColours)
{
    struct Row { juce::uint32 colour; bool enabled; };
    // An opaque red, a disabled green and a translucent black. If the fill took anything from the
    // button's colours or its enabled state, the centre pixel would differ between these rows.
    const Row rows[] = { { 0xffff0000, true }, { 0xff00ff00, false }, { 0x40000000, true } };
    CORVASTICLookAndFeel lf;
    for (const auto& r : rows)
    {
        juce::TextButton button;
        button.setLookAndFeel(&lf);
        button.setColour(juce::TextButton::buttonColourId, Colour(r.colour));
        button.setColour(juce::TextButton::buttonOnColourId, Colour(r.colour));
        button.setToggleState(true, juce::dontSendNotification);
        button.setEnabled(r.enabled);
        button.setSize(60, 24);
        const auto im = render(60, 24, [&](Graphics& g) {
            lf.drawButtonBackground(g, button, Colour(r.colour), false, false);
        });
        // The middle of the 60 x 24 button, well away from rounded corners and edge shading.
        EXPECT_EQ(im.getPixelAt(30, 12).getARGB(), 0xff70b0ffu) << std::hex << r.colour;
        button.setLookAndFeel(nullptr);
    }
}

TEST(LookAndFeelButton, OnePixelWideOrHighDrawsNothing)
{
    // One size for each narrow direction and one for both, drawn as hovered and pressed at once,
    // the state with the most to draw.
    const int sizes[][2] = { { 1, 30 }, { 30, 1 }, { 1, 1 } };
    for (auto variant : { Variant::roomwright, Variant::setwright })
    {
        CORVASTICLookAndFeel lf(variant);
        for (const auto& s : sizes)
        {
            juce::TextButton button;
            button.setLookAndFeel(&lf);
            button.setSize(s[0], s[1]);
            // The image is larger than the button, so a stray mark outside the button's bounds
            // would be caught too.
            const auto im = render(40, 40, [&](Graphics& g) {
                lf.drawButtonBackground(g, button, accent, true, true);
            });
            EXPECT_TRUE(isBlank(im)) << s[0] << "x" << s[1];
        }
    }
}

TEST(LookAndFeelButton, CornersPerVariant)
{
    // Roomwright rounds corners by 2, Setwright gives round ends; a connected
    // side keeps its corners square.
    struct Row { Variant variant; int flags; juce::Point<int> probe; bool filled; };
    // Worked for (2, 2) in a button 31 high: a round end has its centre near (15.5, 15.5), and the
    // pixel's middle is about 18.4 away, beyond the radius of 15.5, so it is empty. The probe at
    // (97, 2) is its mirror image on the right. The probes at (50, 1) and (1, 15) lie on the
    // straight top and at the tip of the round end, so both are filled.
    const Row rows[] = {
        { Variant::roomwright, 0, { 2, 2 }, true },
        { Variant::setwright, 0, { 2, 2 }, false },
        { Variant::setwright, 0, { 50, 1 }, true },
        { Variant::setwright, 0, { 1, 15 }, true },
        { Variant::setwright, juce::Button::ConnectedOnLeft, { 2, 2 }, true },
        { Variant::setwright, juce::Button::ConnectedOnLeft, { 97, 2 }, false },
    };
    for (const auto& r : rows)
    {
        CORVASTICLookAndFeel lf(r.variant);
        juce::TextButton button;
        button.setLookAndFeel(&lf);
        // The edges must be set before drawing, since the drawing method takes the connected sides
        // from the button and not as arguments.
        button.setConnectedEdges(r.flags);
        button.setSize(100, 31);
        const auto im = render(100, 31, [&](Graphics& g) {
            lf.drawButtonBackground(g, button, Colour(0xff5d5d5d), false, false);
        });
        EXPECT_EQ(im.getPixelAt(r.probe.x, r.probe.y).getAlpha() > 100, r.filled)
            << (int) r.variant << " " << r.probe.toString();
    }
}

TEST(LookAndFeelTickBox, SquareWithWhiteTickOrRoundWithBlueTick)
{
    struct Row { Variant variant; bool cornerFilled; bool tickBlue; };
    // The two properties change together: a square box goes with a white tick, a round box with a
    // blue one.
    const Row rows[] = { { Variant::roomwright, true, false }, { Variant::setwright, false, true } };
    for (const auto& r : rows)
    {
        CORVASTICLookAndFeel lf(r.variant);
        juce::ToggleButton button;
        button.setLookAndFeel(&lf);
        button.setSize(40, 40);
        const auto im = render(40, 40, [&](Graphics& g) {
            lf.drawTickBox(g, button, 0, 0, 40, 40, true, true, false, false);
        });
        // The box spans 28 pixels from (0, 6); the tick's long stroke covers (19, 13).
        EXPECT_EQ(im.getPixelAt(1, 7).getAlpha() > 200, r.cornerFilled);
        EXPECT_EQ(im.getPixelAt(14, 20).getAlpha(), 255);
        // White has equal channels, so blue minus red is 0 for it, while the accent blue gives 255
        // - 99 = 156. The limit of 60 leaves room for a blend with the box beneath the tick.
        const auto tick = im.getPixelAt(19, 13);
        if (r.tickBlue)
            EXPECT_GT(tick.getBlue() - tick.getRed(), 60) << tick.toString();
        else
            EXPECT_GT(juce::jmin(tick.getRed(), tick.getGreen(), tick.getBlue()), 200) << tick.toString();
    }
}

// ---------------------------------------------------------------------------
// Progress bar

TEST(LookAndFeelProgressBar, StripesMoveOnlyWithoutAFractionAndNoPercentageIsShown)
{
    // Notes the text JUCE hands to the drawing method and then draws as usual, so both the text
    // and the picture can be checked.
    struct Recorder : CORVASTICLookAndFeel
    {
        std::vector<juce::String> texts;
        void drawProgressBar(Graphics& g, juce::ProgressBar& bar, int w, int h, double p,
                             const juce::String& text) override
        {
            texts.push_back(text);
            CORVASTICLookAndFeel::drawProgressBar(g, bar, w, h, p, text);
        }
    };
    struct Row { double progress; bool moves; };
    // A finished job (1.0) is a full bar, not a moving one.
    const Row rows[] = { { 1.0, false }, { 1.5, true }, { -1.0, true }, { 0.5, false } };
    for (const auto& r : rows)
    {
        Recorder lf;
        double progress = r.progress;
        // The bar keeps a reference to this variable and reads it later, so the variable has to be
        // declared first and outlive the bar.
        juce::ProgressBar bar(progress);
        bar.setLookAndFeel(&lf);
        bar.setSize(200, 20);
        takeProgress(bar);

        // A phase that steps every 15 ms and starts again after 40 steps, that is every 600 ms.
        // The test waits on it so that two snapshots are taken at different stages of the
        // movement.
        const auto tick = [] { return (juce::Time::getMillisecondCounter() / 15) % 40; };
        const auto first = bar.createComponentSnapshot(bar.getLocalBounds());
        // Read after the first snapshot. Once the phase has changed from this value, the second
        // snapshot is at least one step later, which takes no more than about 15 ms.
        const auto before = tick();
        while (tick() == before)
            juce::Thread::sleep(1);
        const auto second = bar.createComponentSnapshot(bar.getLocalBounds());
        const auto third = bar.createComponentSnapshot(bar.getLocalBounds());

        EXPECT_EQ(!sameImages(first, second, bar.getLocalBounds()), r.moves) << r.progress;
        // One drawing for each of the three snapshots. It is an ASSERT because the next lines
        // index into the vector.
        ASSERT_EQ(lf.texts.size(), 3u);
        EXPECT_TRUE(lf.texts[1].isEmpty()) << lf.texts[1];
        EXPECT_TRUE(lf.texts[2].isEmpty()) << lf.texts[2];
        // A message of the owner is still shown.
        bar.setTextToDisplay("Reading");
        bar.createComponentSnapshot(bar.getLocalBounds());
        // Here the owner's own message comes through, so the empty texts above concern the
        // percentage and not text in general.
        EXPECT_EQ(lf.texts.back(), "Reading");
        bar.setLookAndFeel(nullptr);
    }
}

// A bar asked to show its percentage keeps it, over the share it fills; a
// complete one is filled from end to end.
TEST(LookAndFeelProgressBar, PercentageShownWhereAskedAndCompleteBarIsFull)
{
    CORVASTICLookAndFeel lf;
    // An unfinished share, whose fill ends at 0.42 x 200 = 84 pixels, and the complete one.
    for (const double share : { 0.42, 1.0 })
    {
        double progress = share;
        juce::ProgressBar bar(progress);
        bar.setLookAndFeel(&lf);
        bar.setSize(200, 20);
        // The request belongs to this one bar and not to the look-and-feel, so other bars drawn by
        // the same object are not affected.
        CORVASTICLookAndFeel::setShowsPercentage(bar, true);
        takeProgress(bar);
        const auto shot = bar.createComponentSnapshot(bar.getLocalBounds());
        // Used in the failure message alone; the test looks for ink and does not read the digits.
        const juce::String number = juce::String(juce::roundToInt(share * 100)) + "%";
        // The percentage's ink: pixels in the middle band that are neither the
        // bar's white nor the background's blue.
        const auto white = bar.findColour(juce::ProgressBar::foregroundColourId);
        // Brightness is the largest channel over 255, and the background 0xff63a8ff reaches 1.0
        // through its blue channel. Pixels within 0.3 of that do not count, so ink has to be
        // darker than 0.7.
        const auto blue = bar.findColour(juce::ProgressBar::backgroundColourId);
        int ink = 0;
        // The band is 40 x 8 = 320 pixels around the middle of the 200 x 20 bar, where centred
        // text falls. It keeps clear of the upper and lower edges, whose shading could be taken
        // for ink.
        for (int y = 6; y < 14; ++y)
            for (int x = 80; x < 120; ++x)
            {
                const auto c = shot.getPixelAt(x, y);
                if (std::abs(c.getBrightness() - white.getBrightness()) > 0.3f
                    && std::abs(c.getBrightness() - blue.getBrightness()) > 0.3f)
                    ++ink;
            }
        EXPECT_GT(ink, 10) << number << " is drawn in the bar";
        if (share == 1.0)
        {
            // The bar's white from near the left end to near the right end.
            for (const int x : { 4, 100, 195 })
                EXPECT_GT(shot.getPixelAt(x, 3).getBrightness(), 0.9f) << x;
        }
        bar.setLookAndFeel(nullptr);
    }
    // Without the request no percentage is drawn (the test above).
}

// ---------------------------------------------------------------------------
// Modal boxes

// A press on a window behind a modal box reaches the box as an input attempt,
// which the framework answers with its alert sound: a BEL byte on standard
// output unless the look-and-feel says otherwise.
TEST(LookAndFeelModal, ClickOutsideAModalBoxWritesNothingToStandardOutput)
{
    for (const auto variant : { Variant::roomwright, Variant::setwright })
    {
        CORVASTICLookAndFeel lf(variant);
        // Made the process default because the alert sound is requested by the framework, not by a
        // component that was given its own look-and-feel.
        juce::LookAndFeel::setDefaultLookAndFeel(&lf);
        juce::Component behind, box;
        // The windows lie side by side, 0 to 300 and 400 to 500, so a press at (20, 20) hits the
        // blocked window and not the box.
        behind.setBounds(0, 0, 300, 300);
        box.setBounds(400, 0, 100, 100);
        behind.addToDesktop(0);
        box.addToDesktop(0);
        behind.setVisible(true);
        box.setVisible(true);
        box.enterModalState(false);
        // Lets the message loop run for 20 ms so that the new windows and the modal state take
        // effect before the check.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        ASSERT_TRUE(behind.isCurrentlyBlockedByAnotherModalComponent());

        auto* peer = behind.getPeer();
        ASSERT_NE(peer, nullptr);
        // Capturing starts after the windows are up, so output from setting them up does not count
        // against the clicks.
        testing::internal::CaptureStdout();
        for (int click = 0; click < 3; ++click)
        {
            // The clicks carry times one second apart, so they count as separate clicks and not as
            // a double click, without the test having to wait.
            const auto now = juce::Time::currentTimeMillis() + click * 1000;
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, { 20.0f, 20.0f },
                                   juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, now);
            // The same position with no button held is the release, stamped 50 ms after the press.
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, { 20.0f, 20.0f },
                                   juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, now + 50);
        }
        // Text may still sit in the C++ stream or in the C library's buffer; both are emptied so
        // that it reaches the capture before the capture is read.
        std::cout.flush();
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << (variant == Variant::setwright ? "Setwright" : "Roomwright");
        EXPECT_TRUE(box.isCurrentlyModal()) << "the clicks leave the box up";

        // Modality ends first and the loop runs once more, so that its follow-up messages are
        // handled while both windows still exist.
        box.exitModalState(0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        box.removeFromDesktop();
        behind.removeFromDesktop();
        // The object is local to this pass of the loop, so the default must stop pointing at it
        // before the pass ends.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
}

// ---------------------------------------------------------------------------
// Alert

TEST(LookAndFeelAlert, TextPlacedBesideIconOrBelowTop)
{
    struct Row { juce::MessageBoxIconType icon; int dx; int width; };
    // With an icon the text moves 100 to the right and has 240 of width; without one it keeps the
    // area's left edge and its full 300.
    const Row rows[] = {
        { juce::MessageBoxIconType::InfoIcon, 100, 240 },
        { juce::MessageBoxIconType::QuestionIcon, 100, 240 },
        { juce::MessageBoxIconType::NoIcon, 0, 300 },
    };
    CORVASTICLookAndFeel lf;
    for (const auto& r : rows)
    {
        juce::AlertWindow alert("Title", "Message", r.icon);
        alert.setLookAndFeel(&lf);
        alert.setSize(420, 200);
        juce::AttributedString s("Measured 42");
        s.setColour(juce::Colours::white);
        s.setFont(juce::Font(15.0f));
        juce::TextLayout layout;
        layout.createLayout(s, 240.0f);

        const juce::Rectangle<int> textArea(20, 120, 300, 60);
        const auto drawn = render(420, 200, [&](Graphics& g) { lf.drawAlertBox(g, alert, textArea, layout); });
        // Builds the expected picture by hand with the same layout object, so glyphs match pixel
        // for pixel. The text starts at y = 140, which is 20 below the top of the area at 120, and
        // for an icon at x = 20 + 100 = 120.
        const auto expected = render(420, 200, [&](Graphics& g) {
            g.fillAll(Colour(0xff222222));
            layout.draw(g, juce::Rectangle<int>(20 + r.dx, 140, r.width, 60).toFloat());
            g.setColour(Colour(0xff8c8c8c));
            g.drawRect(0, 0, 420, 200, 2);
        });

        // Below the icon (64 pixels from 16) only the text and the box's outline are drawn.
        const juce::Rectangle<int> below(0, 100, 420, 100);
        EXPECT_TRUE(sameImages(drawn, expected, below)) << (int) r.icon;
        // The single blank pixel contributes 0. The plain background alone would give 34 x 420 x
        // 100 = 1,428,000, and the drawing has to exceed that by more than 1000.
        EXPECT_GT(redSum(drawn.getClippedImage(below)) - redSum(Image(Image::ARGB, 1, 1, true)),
                  0x22 * 420.0 * 100 + 1000);
        // Row 48 is the middle of an icon that runs from 16 to 80, near its left side. The accent
        // colour must be there exactly when the alert has an icon.
        const auto iconPixel = drawn.getPixelAt(22, 48);
        EXPECT_EQ(iconPixel == accent, r.icon != juce::MessageBoxIconType::NoIcon) << iconPixel.toString();
    }
}

// A wide editor under the title at the left edge: the icon ends above it.
TEST(LookAndFeelAlert, IconEndsAboveAnEditorBelowIt)
{
    CORVASTICLookAndFeel lf;
    juce::AlertWindow alert("Title", {}, juce::MessageBoxIconType::InfoIcon);
    alert.setLookAndFeel(&lf);
    alert.setSize(420, 300);
    juce::Component editor;
    editor.setBounds(20, 80, 380, 150);
    alert.addCustomComponent(&editor);
    // Adding a component makes the alert lay itself out again, which moves the editor, so its
    // place is set once more.
    editor.setBounds(20, 80, 380, 150);
    juce::TextLayout layout;
    const auto drawn = render(420, 300, [&](Graphics& g) { lf.drawAlertBox(g, alert, { 10, 10, 400, 290 }, layout); });
    EXPECT_EQ(drawn.getPixelAt(20, 40), accent) << "the icon is drawn";
    // Scans a strip below the editor's top edge at y = 80, as wide as any icon at the left could
    // reach, and stops at the first accent pixel.
    for (int y = 80; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_NE(drawn.getPixelAt(x, y), accent) << x << ", " << y;
    // The alert does not own a custom component. It is taken out while both are alive, since the
    // editor is a local that is destroyed first.
    alert.removeCustomComponent(0);
}

// ---------------------------------------------------------------------------
// Combo box

TEST(LookAndFeelComboBox, FocusOutlineAndDisabledChevron)
{
    CORVASTICLookAndFeel lf;
    // edge0 and edge1 are the colours of the two outermost columns at the left. The chevron range
    // bounds the brightest grey found in the button part.
    struct Row { bool focused, enabled; juce::uint32 edge0, edge1; int chevronMin, chevronMax; };
    // A focused box has a two-pixel outline, so both columns are 0xcc. Otherwise the outline is
    // one pixel of 0x80 and the second column already shows the body, 0x5d.
    const Row rows[] = {
        { true, true, 0xffcccccc, 0xffcccccc, 0xf0, 0xff },
        { false, true, 0xff808080, 0xff5d5d5d, 0xf0, 0xff },
        { false, false, 0xff808080, 0xff5d5d5d, 0x60, 0x80 },
    };
    for (const auto& r : rows)
    {
        juce::ComboBox box;
        box.setLookAndFeel(&lf);
        box.setBounds(0, 0, 120, 24);
        box.setEnabled(r.enabled);
        if (r.focused)
        {
            // A component can take the keyboard focus only when it is in a window, so the focused
            // case goes on the desktop and stays there until the drawing is done.
            box.addToDesktop(0);
            box.setVisible(true);
            box.grabKeyboardFocus();
            ASSERT_TRUE(box.hasKeyboardFocus(true));
        }
        const auto im = render(120, 24, [&](Graphics& g) { lf.drawComboBox(g, 120, 24, false, 100, 0, 20, 24, box); });
        if (r.focused)
            box.removeFromDesktop();

        EXPECT_EQ(im.getPixelAt(0, 12).getARGB(), r.edge0) << r.focused << r.enabled;
        EXPECT_EQ(im.getPixelAt(1, 12).getARGB(), r.edge1) << r.focused << r.enabled;
        int brightest = 0;
        // Leaves out two pixels at the top and bottom and at the right, so the outline is not
        // mistaken for the chevron.
        for (int y = 2; y < 22; ++y)
            for (int x = 100; x < 118; ++x)
            {
                const auto p = im.getPixelAt(x, y);
                EXPECT_TRUE(p.getRed() == p.getGreen() && p.getGreen() == p.getBlue()) << p.toString();
                brightest = juce::jmax(brightest, (int) p.getRed());
            }
        // The lower bound also proves that a disabled chevron is drawn: the body's 0x5d lies below
        // 0x60, so the body alone would fail.
        EXPECT_GE(brightest, r.chevronMin);
        EXPECT_LE(brightest, r.chevronMax);
    }
}

TEST(LookAndFeelComboBox, SetwrightButtonIsAShadedBoxWithTwoArrows)
{
    CORVASTICLookAndFeel lf(Variant::setwright);
    juce::ComboBox box;
    box.setLookAndFeel(&lf);
    box.setSize(120, 24);
    // Red appears nowhere else in the drawing, so a red pixel can only be an arrow.
    box.setColour(juce::ComboBox::arrowColourId, juce::Colours::red);
    // The button part starts at x = 100 and is 20 wide, which puts the arrows' middle at x = 110.
    const auto im = render(120, 24, [&](Graphics& g) { lf.drawComboBox(g, 120, 24, false, 100, 0, 20, 24, box); });
    EXPECT_EQ(im.getPixelAt(110, 6 + 2), juce::Colours::red);   // upper arrow, below its apex
    EXPECT_EQ(im.getPixelAt(110, 18 - 2), juce::Colours::red);  // lower arrow
    EXPECT_NE(im.getPixelAt(110, 12), juce::Colours::red);      // gap between them
    EXPECT_NE(im.getPixelAt(110, 12), Colour(0xff5d5d5d));     // button body drawn
}

// ---------------------------------------------------------------------------
// Scroll bar

TEST(LookAndFeelScrollBar, ThinBarsHaveNoSlotIndent)
{
    CORVASTICLookAndFeel lf;
    juce::ScrollBar bar(true);
    bar.setLookAndFeel(&lf);
    struct Row { int width; bool slotAtEdge; int thumbColumn; };
    // The indent sets in between 15 and 16. Up to 15 the slot starts at column 0 and the thumb at
    // column 1; at 16 both move in by one, leaving column 0 empty.
    const Row rows[] = { { 15, true, 1 }, { 16, false, 2 }, { 10, true, 1 } };
    for (const auto& r : rows)
    {
        const auto im = render(r.width, 100, [&](Graphics& g) {
            // The thumb starts at 30 and is 40 long. Row 50 therefore cuts through it, and row 10
            // shows the bare slot.
            lf.drawScrollbar(g, bar, 0, 0, r.width, 100, true, 30, 40, false, false);
        });
        EXPECT_EQ(im.getPixelAt(0, 10) == Colour(0xff5d5d5d), r.slotAtEdge) << r.width;
        EXPECT_EQ(im.getPixelAt(0, 10).getAlpha() == 0, !r.slotAtEdge) << r.width;
        // Together with the next line this finds the thumb's left edge to the pixel: this column
        // is nearly white, the one before it is still dark slot.
        EXPECT_GT(im.getPixelAt(r.thumbColumn, 50).getRed(), 0xe0) << r.width;
        EXPECT_LT(im.getPixelAt(r.thumbColumn - 1, 50).getRed(), 0x80) << r.width;
    }
}

// ---------------------------------------------------------------------------
// Slider thumbs

TEST(LookAndFeelSlider, TwoValuePointerPlaces)
{
    struct Call { float x, y, d; juce::uint32 outline; float thickness; int direction; };
    // Records the arguments in place of drawing. Positions can then be compared as numbers, which
    // pixels would blur.
    struct Recorder : CORVASTICLookAndFeel
    {
        std::vector<Call> calls;
        void drawSliderPointer(Graphics&, float x, float y, float d, const Colour&, const Colour& outline,
                               float thickness, int direction) override
        {
            calls.push_back({ x, y, d, outline.getARGB(), thickness, direction });
        }
    };
    using S = juce::Slider;
    // Slider size, drawing area, and the two expected pointers. The directions follow the
    // numbering of the pointer test below: 1 right, 2 down, 3 left, and 4 up like 0.
    struct Row { S::SliderStyle style; int sw, sh; int x, y, w, h; Call lower, upper; };
    // For the first row the lower value sits at 50, so x = 50 - 6.4 = 43.6; the upper sits at 150,
    // so x = 150 - 7 = 143. The diameter is 2 x 7 = 14, and the upper pointer rests on the bottom
    // of the area: 2 + 16 - 14 = 4. The vertical row swaps the axes and gives the 6.4 to the upper
    // value: 150 - 6.4 = 143.6.
    const Row rows[] = {
        // drawing height 16, r = 7: lower offset 0.4 * 16 = 6.4, upper offset r
        { S::TwoValueHorizontal, 200, 20, 10, 2, 180, 16, { 43.6f, 0, 14, 0xff63a8ff, 0.8f, 2 }, { 143, 4, 14, 0xff63a8ff, 0.8f, 4 } },
        // drawing height 20: 0.4 * 20 > r, so both offsets are r
        { S::ThreeValueHorizontal, 200, 24, 10, 2, 180, 20, { 43, 0, 14, 0xff63a8ff, 0.8f, 2 }, { 143, 8, 14, 0xff63a8ff, 0.8f, 4 } },
        { S::TwoValueVertical, 20, 200, 2, 10, 16, 180, { 0, 43, 14, 0xff63a8ff, 0.8f, 1 }, { 4, 143.6f, 14, 0xff63a8ff, 0.8f, 3 } },
    };
    for (const auto& r : rows)
    {
        Recorder lf;
        S slider(r.style, S::NoTextBox);
        slider.setLookAndFeel(&lf);
        slider.setSize(r.sw, r.sh);
        render(r.sw, r.sh, [&](Graphics& g) {
            // The numbers 100, 50 and 150 are the pixel positions of the current, lowest and
            // highest value, not slider values.
            lf.drawLinearSliderThumb(g, r.x, r.y, r.w, r.h, 100, 50, 150, r.style, slider);
        });
        // Two calls for the three-value style as well: its middle value is not drawn as a pointer.
        // The lower pointer comes first, and the loop below relies on that order.
        ASSERT_EQ(lf.calls.size(), 2u);
        for (int i = 0; i < 2; ++i)
        {
            const auto& want = i == 0 ? r.lower : r.upper;
            const auto& got = lf.calls[(size_t) i];
            // Positions such as 50 - 6.4 are not exact in float, hence the small tolerance; the
            // diameter is compared exactly.
            EXPECT_NEAR(got.x, want.x, 1e-4) << i;
            EXPECT_NEAR(got.y, want.y, 1e-4) << i;
            EXPECT_EQ(got.d, want.d);
            EXPECT_EQ(got.outline, want.outline);
            EXPECT_FLOAT_EQ(got.thickness, want.thickness);
            EXPECT_EQ(got.direction, want.direction);
        }
    }
}

TEST(LookAndFeelSlider, SingleThumbIsABarOrACircle)
{
    // Slider 200 x 20: r = 7; the thumb at 100.5 in a drawing centred on y = 10.
    struct Row { Variant variant; bool cornerFilled; bool accentMark; };
    const Row rows[] = { { Variant::roomwright, true, true }, { Variant::setwright, false, false } };
    for (const auto& r : rows)
    {
        CORVASTICLookAndFeel lf(r.variant);
        juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel(&lf);
        slider.setSize(200, 20);
        const auto im = render(200, 20, [&](Graphics& g) {
            lf.drawLinearSliderThumb(g, 0, 0, 200, 20, 100.5f, 0, 0, juce::Slider::LinearHorizontal, slider);
        });
        // The corner probe at (96, 3): from the thumb's centre (100.5, 10) the middle of this
        // pixel is about 7.6 away, outside a circle of radius 7 but inside a bar that reaches up
        // to y = 3.
        EXPECT_EQ(im.getPixelAt(96, 3).getAlpha() > 200, r.cornerFilled);
        EXPECT_EQ(im.getPixelAt(100, 10) == accent, r.accentMark) << im.getPixelAt(100, 10).toString();
        // Beside the centre the thumb is plain white in both variants, so the accent mark is a
        // narrow one.
        EXPECT_EQ(im.getPixelAt(97, 10).getARGB(), 0xffffffffu);
    }
}

TEST(LookAndFeelSlider, TextBoxIgnoresTheWheelAndSizesItsFont)
{
    CORVASTICLookAndFeel lf;
    struct Row { int boxHeight; float font; };
    // The font does not follow the height in a fixed proportion: 12 gives 9, 20 gives 14, and 30
    // gives no more than 16.
    const Row rows[] = { { 12, 9 }, { 20, 14 }, { 30, 16 } };
    for (const auto& r : rows)
    {
        juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
        slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 60, r.boxHeight);
        // The method returns a new label that the caller owns; no slider has taken it over here,
        // so the unique_ptr deletes it.
        std::unique_ptr<juce::Label> box(lf.createSliderTextBox(slider));
        EXPECT_NE(dynamic_cast<CORVASTICLookAndFeel::SliderLabelComp*>(box.get()), nullptr);
        EXPECT_FLOAT_EQ(box->getFont().getHeight(), r.font);
        EXPECT_EQ(box->getFont().getTypefaceStyle(), "Regular");
        EXPECT_EQ(box->getJustificationType(), juce::Justification::centred);
    }

    // The wheel over the box leaves the slider where it was.
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setLookAndFeel(&lf);
    slider.setBounds(0, 0, 200, 24);
    slider.setRange(0, 10, 1);
    slider.setValue(5);
    // The slider makes its text box itself and offers no access to it, so the test finds it among
    // the children.
    juce::Label* box = nullptr;
    for (auto* c : slider.getChildren())
        if (auto* l = dynamic_cast<juce::Label*>(c))
            box = l;
    // A dynamic_cast of null gives null, so this also stops the test when no label was found,
    // before the pointer is used below.
    ASSERT_NE(dynamic_cast<CORVASTICLookAndFeel::SliderLabelComp*>(box), nullptr);
    // A full upward step. With a range of 0 to 10 in steps of 1 the value 5 has room to move
    // either way, so an unchanged value is not the effect of a limit.
    juce::MouseWheelDetails wheel { 0.0f, 1.0f, false, false, false };
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, box, box, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(),
                             1, false);
    // A plain component passes the wheel on to its parent, which here is the slider. The box's own
    // handler has to stop that.
    box->mouseWheelMove(e, wheel);
    EXPECT_EQ(slider.getValue(), 5.0);
    slider.setLookAndFeel(nullptr);
}

// ---------------------------------------------------------------------------
// Shape primitives

TEST(LookAndFeelShapes, LozengeCorners)
{
    CORVASTICLookAndFeel lf;
    const Colour colour(0xff4080c0);
    // The same box each time, covering x from 10 to 109 and y from 10 to 39, with all four sides
    // flat or none. Flat sides win over the corner size of 8.
    const auto lozenge = [&](float corner, bool flat) {
        return render(120, 50, [&](Graphics& g) {
            lf.drawLozenge(g, 10, 10, 100, 30, colour, 0.5f, corner, flat, flat, flat, flat);
        });
    };
    // Every row inside a box with no edge shading is one colour, the highlight included.
    const auto uniformRows = [](const Image& im) {
        for (int y = 12; y < 38; ++y)
            for (int x = 12; x < 108; ++x)
                if (std::abs(im.getPixelAt(x, y).getBrightness() - im.getPixelAt(60, y).getBrightness()) > 0.01f)
                    return false;
        return true;
    };

    const auto flat = lozenge(8, true);
    EXPECT_GT(flat.getPixelAt(10, 10).getAlpha(), 200);
    EXPECT_GT(flat.getPixelAt(109, 39).getAlpha(), 200);
    EXPECT_TRUE(uniformRows(flat));
    // The upper part carries a highlight, and it reaches to the left edge when the sides are flat.
    EXPECT_GT(flat.getPixelAt(11, 14).getBrightness(), flat.getPixelAt(60, 30).getBrightness() + 0.05f);

    const auto rounded = lozenge(8, false);
    EXPECT_EQ(rounded.getPixelAt(10, 10).getAlpha(), 0);
    EXPECT_FALSE(uniformRows(rounded));

    // A negative corner size stands for fully round ends, half the shorter side: 30 / 2 = 15, as
    // the next line confirms.
    const auto ends = lozenge(-1, false);
    EXPECT_TRUE(sameImages(ends, lozenge(15, false), { 0, 0, 120, 50 }));
    // The round end has its centre at (25, 25). The pixel at (12, 12) is about 17.7 away and
    // empty; the one at (11, 25) is 13.5 away and filled.
    EXPECT_EQ(ends.getPixelAt(12, 12).getAlpha(), 0);
    EXPECT_GT(ends.getPixelAt(11, 25).getAlpha(), 200);
}

TEST(LookAndFeelShapes, NothingWhenDiameterEqualsOutlineThickness)
{
    CORVASTICLookAndFeel lf;
    // Each shape is 2 wide with an outline of 2, which leaves no inside to draw. For the lozenge
    // the width decides, although it is 10 high.
    const std::function<void(Graphics&)> shapes[] = {
        [&](Graphics& g) { lf.drawPointer(g, 5, 5, 2, accent, 2, 0); },
        [&](Graphics& g) { lf.drawSliderPointer(g, 5, 5, 2, accent, juce::Colours::red, 2, 0); },
        [&](Graphics& g) { lf.drawSphere(g, 5, 5, 2, accent, 2); },
        [&](Graphics& g) { lf.drawLozenge(g, 5, 5, 2, 10, accent, 2, 1, false, false, false, false); },
    };
    for (const auto& draw : shapes)
        EXPECT_TRUE(isBlank(render(20, 20, draw)));
    // The counterpart: at 2.5 with the same outline something is drawn, so the checks above do not
    // pass merely because small shapes vanish.
    EXPECT_FALSE(isBlank(render(20, 20, [&](Graphics& g) { lf.drawPointer(g, 5, 5, 2.5f, accent, 2, 0); })));
}

TEST(LookAndFeelShapes, PointerDirections)
{
    CORVASTICLookAndFeel lf;
    // A pointer 40 across at (10, 10): its point is one end of the 60-pixel image.
    enum Edge { top, right, bottom, left };
    // Runs to 4 on purpose: direction 4 must look like 0, which the remainder below expresses.
    for (int direction = 0; direction < 5; ++direction)
    {
        const auto im = render(60, 60, [&](Graphics& g) { lf.drawPointer(g, 10, 10, 40, accent, 1, direction); });
        const int widths[] = { opaqueInRow(im, 12), opaqueInColumn(im, 47), opaqueInRow(im, 47), opaqueInColumn(im, 12) };
        const int point = direction % 4;
        // The side opposite the point, two steps further round: for direction 3 it is (3 + 2) % 4
        // = 1, the right side. There the shape must be nearly its full 40 wide.
        const int base = (point + 2) % 4;
        EXPECT_LT(widths[point], 10) << direction;
        EXPECT_GT(widths[base], 36) << direction;
    }
}

TEST(LookAndFeelShapes, SliderPointerOutlineKeepsItsWidth)
{
    CORVASTICLookAndFeel lf;
    // The fill is blue and the ground black, so neither adds to the red sum.
    const auto draw = [&](float thickness) {
        return render(60, 60, [&](Graphics& g) {
            lf.drawSliderPointer(g, 10, 10, 40, juce::Colours::blue, juce::Colours::red, thickness, 2);
        }, juce::Colours::black);
    };
    // Only the outline has red: its amount is 0.6 x the perimeter (3.362 d).
    const double thin = redSum(draw(0.5f)), thick = redSum(draw(2.0f));
    EXPECT_NEAR(thick, thin, thin * 0.001);
    // Dividing by 255 turns the sum into an area in fully red pixels. Expected are 0.6 x 3.362 x
    // 40 = 80.7, and 15 percent either way allows about 68.6 to 92.8.
    EXPECT_NEAR(thin / 255.0, 0.6 * 3.362 * 40, 0.15 * 0.6 * 3.362 * 40);
}

TEST(LookAndFeelShapes, SphereIsFlatShadedDisc)
{
    CORVASTICLookAndFeel lf;
    const auto im = render(60, 60, [&](Graphics& g) { lf.drawSphere(g, 10, 10, 40, accent, 1.0f); });
    EXPECT_EQ(im.getPixelAt(30, 30), accent);   // plain centre
    EXPECT_EQ(im.getPixelAt(30, 17), accent);   // no highlight at the top
    // The accent has brightness 1.0, so the rim, two pixels inside the left edge, must fall below
    // 0.9.
    EXPECT_LT(im.getPixelAt(12, 30).getBrightness(), accent.getBrightness() - 0.1f);  // shaded rim
    EXPECT_EQ(im.getPixelAt(11, 11).getAlpha(), 0);
}

// ---------------------------------------------------------------------------
// Gallery screenshots

namespace {

// Every control the look-and-feel draws, built while it is the process
// default, as in the programs.
class Gallery : public juce::Component
{
public:
    // The reference is kept for paint(), so the look-and-feel must outlive the gallery. The
    // members are already built when this body runs; it sets their states and adds them as
    // children.
    explicit Gallery(CORVASTICLookAndFeel& lookAndFeel) : lf(lookAndFeel)
    {
        for (auto* b : { &plain, &toggled, &disabled, &left, &right })
            addAndMakeVisible(b);
        toggled.setClickingTogglesState(true);
        toggled.setToggleState(true, juce::dontSendNotification);
        disabled.setEnabled(false);
        left.setConnectedEdges(juce::Button::ConnectedOnRight);
        right.setConnectedEdges(juce::Button::ConnectedOnLeft);

        for (auto* t : { &tickOn, &tickOff, &tickDisabled })
            addAndMakeVisible(t);
        tickOn.setToggleState(true, juce::dontSendNotification);
        tickDisabled.setToggleState(true, juce::dontSendNotification);
        tickDisabled.setEnabled(false);

        for (auto* c : { &combo, &comboDisabled })
        {
            // Item ids start at 1 because a combo box uses 0 for "nothing selected".
            c->addItemList({ "Front left", "Front right", "Centre" }, 1);
            c->setSelectedId(1, juce::dontSendNotification);
            addAndMakeVisible(c);
        }
        comboDisabled.setEnabled(false);

        addAndMakeVisible(label);
        addAndMakeVisible(labelDisabled);
        labelDisabled.setEnabled(false);

        // The order matters to resized(): the three vertical styles must stay at indexes 3 to 5,
        // from which their columns are worked out.
        const juce::Slider::SliderStyle styles[] = {
            juce::Slider::LinearHorizontal, juce::Slider::TwoValueHorizontal, juce::Slider::ThreeValueHorizontal,
            juce::Slider::LinearVertical, juce::Slider::TwoValueVertical, juce::Slider::ThreeValueVertical,
            juce::Slider::LinearBar,
        };
        for (auto style : styles)
        {
            auto s = std::make_unique<juce::Slider>(style, style == juce::Slider::LinearHorizontal
                                                               ? juce::Slider::TextBoxRight
                                                               : juce::Slider::NoTextBox);
            s->setRange(0, 10, 0.1);
            // Only these styles have a minimum and a maximum thumb; JUCE does not accept such
            // values for the others.
            if (style == juce::Slider::TwoValueHorizontal || style == juce::Slider::TwoValueVertical
                || style == juce::Slider::ThreeValueHorizontal || style == juce::Slider::ThreeValueVertical)
            {
                s->setMinAndMaxValues(2, 8, juce::dontSendNotification);
            }
            s->setValue(5, juce::dontSendNotification);
            addAndMakeVisible(*s);
            // The child list holds the slider's address. Moving the pointer into the vector hands
            // over ownership but does not move the slider, so that address stays valid.
            sliders.push_back(std::move(s));
        }
        sliderDisabled.setRange(0, 10);
        sliderDisabled.setValue(3);
        sliderDisabled.setEnabled(false);
        addAndMakeVisible(sliderDisabled);

        addAndMakeVisible(progress);
        addAndMakeVisible(busy);
        // No timer runs before the picture is taken, so both bars are given their values here: 0.4
        // shows a share, -1.0 the moving stripes.
        takeProgress(progress);
        takeProgress(busy);
        busy.setTextToDisplay("Measuring");

        vscroll.setRangeLimits(0, 100);
        vscroll.setCurrentRange(20, 30);
        hscroll.setRangeLimits(0, 100);
        hscroll.setCurrentRange(50, 25);
        addAndMakeVisible(vscroll);
        addAndMakeVisible(hscroll);

        tabs.addTab("Measurement", juce::Colour(0xff333333), 0);
        tabs.addTab("Tuning", juce::Colour(0xff333333), 1);
        tabs.addTab("Testing", juce::Colour(0xff333333), 2);
        tabs.setCurrentTabIndex(1, false);
        addAndMakeVisible(tabs);

        alert.addButton("Continue", 1);
        alert.addButton("Cancel", 0);
        addAndMakeVisible(alert);

        // Comes last because it calls resized(), which needs the sliders in place.
        setSize(760, 560);
    }

    void resized() override
    {
        tabs.setBounds(10, 10, 360, 26);
        plain.setBounds(10, 50, 90, 26);
        toggled.setBounds(110, 50, 90, 26);
        disabled.setBounds(210, 50, 90, 26);
        left.setBounds(310, 50, 60, 26);
        right.setBounds(370, 50, 60, 26);
        tickOn.setBounds(10, 90, 120, 22);
        tickOff.setBounds(140, 90, 120, 22);
        tickDisabled.setBounds(270, 90, 140, 22);
        combo.setBounds(10, 125, 160, 24);
        comboDisabled.setBounds(180, 125, 160, 24);
        label.setBounds(350, 125, 100, 24);
        labelDisabled.setBounds(450, 125, 100, 24);

        // Running height for the horizontal sliders alone. The four of them land at 165, 197, 229
        // and 261, and the disabled one at 293, so it ends at 317, above the progress bar at 330.
        int y = 165;
        for (size_t i = 0; i < sliders.size(); ++i)
        {
            auto& s = *sliders[i];
            // Vertical sliders stand side by side: indexes 3, 4 and 5 give x = 460, 500 and 540.
            // The subtraction is unsigned and does not wrap, since no vertical slider comes before
            // index 3.
            const bool vertical = s.isVertical();
            if (vertical)
                s.setBounds(460 + (int) (i - 3) * 40, 165, 30, 150);
            else
            {
                s.setBounds(10, y, 420, 24);
                y += 32;
            }
        }
        sliderDisabled.setBounds(10, y, 420, 24);
        progress.setBounds(10, 330, 300, 20);
        busy.setBounds(10, 360, 300, 20);
        vscroll.setBounds(600, 165, 16, 150);
        hscroll.setBounds(320, 330, 200, 16);
        // Only the position is set; the alert has worked out its own size from its text and
        // buttons.
        alert.setTopLeftPosition(10, 400);
        menuArea = { 560, 10, 180, 110 };
    }

    void paint(Graphics& g) override
    {
        g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));

        // A popup menu as it opens.
        juce::Graphics::ScopedSaveState ss(g);
        // The origin moves first, so the clip on the next line is given in the menu's own
        // coordinates, starting at zero. The saved state undoes both when paint() ends.
        g.setOrigin(menuArea.getPosition());
        g.reduceClipRegion(menuArea.withZeroOrigin());
        lf.drawPopupMenuBackground(g, menuArea.getWidth(), menuArea.getHeight());
        // One row, inset by 1 at the sides and 22 high. The rows below are the same rectangle
        // moved down; after the separator the next one follows 12 further on, 56 - 44.
        const juce::Rectangle<int> item(1, 4, menuArea.getWidth() - 2, 22);
        // The five flags are separator, active, highlighted, ticked and submenu, so these four
        // calls cover a ticked, a highlighted, a separating and an inactive row with a submenu
        // arrow.
        lf.drawPopupMenuItem(g, item, false, true, false, true, false, "Ticked", "Ctrl+T", nullptr, nullptr);
        lf.drawPopupMenuItem(g, item.translated(0, 22), false, true, true, false, false, "Highlighted", {}, nullptr, nullptr);
        lf.drawPopupMenuItem(g, item.translated(0, 44), true, true, false, false, false, {}, {}, nullptr, nullptr);
        lf.drawPopupMenuItem(g, item.translated(0, 56), false, false, false, false, true, "Inactive", {}, nullptr, nullptr);
    }

private:
    CORVASTICLookAndFeel& lf;
    juce::TextButton plain { "Apply" }, toggled { "Linked" }, disabled { "Disabled" }, left { "Left" }, right { "Right" };
    juce::ToggleButton tickOn { "Bypass" }, tickOff { "Mute" }, tickDisabled { "Locked" };
    juce::ComboBox combo, comboDisabled;
    juce::Label label { {}, "Gain 3.0 dB" }, labelDisabled { {}, "Disabled" };
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    juce::Slider sliderDisabled { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    // Declared before the bars, which keep references to these two values; members are built in
    // order of declaration and destroyed in reverse.
    double progressValue = 0.4, busyValue = -1.0;
    juce::ProgressBar progress { progressValue }, busy { busyValue };
    juce::ScrollBar vscroll { true }, hscroll { false };
    juce::TabbedButtonBar tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::AlertWindow alert { "Device not found", "The device did not answer. Check the cable and try again.",
                              juce::MessageBoxIconType::InfoIcon };
    juce::Rectangle<int> menuArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Gallery)
};

} // namespace

TEST(LookAndFeelGallery, Screenshots)
{
    struct Row { Variant variant; const char* name; };
    const Row rows[] = { { Variant::roomwright, "look-and-feel-roomwright" },
                         { Variant::setwright, "look-and-feel-setwright" } };
    for (const auto& r : rows)
    {
        CORVASTICLookAndFeel lf(r.variant);
        // Set before the gallery is built, so controls without a look-and-feel of their own find
        // this one from the start.
        juce::LookAndFeel::setDefaultLookAndFeel(&lf);
        {
            // The inner block destroys the gallery and its controls while the look-and-feel is
            // still the default and still alive.
            Gallery gallery(lf);
            EXPECT_TRUE(screens::save(gallery, r.name));
        }
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        // Looks for the file itself, so a save that reports success without leaving a picture in
        // the folder also fails.
        EXPECT_TRUE(screens::folder().getChildFile(juce::String(r.name) + ".png").existsAsFile());
    }
}
