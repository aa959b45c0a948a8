/*
 * Converts between data values and component pixels, paints the plot's axes and pointer overlay,
 * and turns mouse actions into calls on the controller. Each pointer event stores a rounded
 * reading and raw pixel position, and hit tests, readout and handles all work from that shared
 * state. A press records the grabbed slot and start reading; the release compares readings to tell
 * a move from a click, which opens a menu. Handlers take the overlay's region before changing
 * state, so old and new places both get repainted. Painting runs kept axes and curves first, then
 * the overlay.
 */
#include "ui/DataDisplay2D.h"

#include "common/ov_eq_type.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "ui/Dialogs.h"
#include "ui/ExternalText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Readout and axes.
constexpr int readoutGap = 2;          // below the bottom strip
constexpr int xTickBoxWidth = 80;      // centred on the tick
constexpr int yTickBoxHeight = 80;     // centred on the tick
constexpr int yTickLabelGap = 3;       // between a Y label and the plot area
constexpr int yTitleInset = 2;         // from the component's left edge
// Ticks at the very end of a range can miss it by rounding after a transformation; this slack
// keeps them. A range from 0.1 to 1.0 gets 9e-7 on either side.
constexpr double tickTolerance = 1e-6; // of the range's width, on each side
constexpr float xLabelGap = 0.5f;      // the least space between two X labels, in font heights
constexpr float yLabelGap = 1.0f;      // ... and between two Y labels, in pixels

// Overlay.
constexpr int hoverBoxDx = -70, hoverBoxDy = 20, hoverBoxWidth = 180, hoverBoxHeight = 16;
constexpr int hintBoxDx = -50, hintBoxWidth = 140;
constexpr int hoverBoxPadding = 12; // beside the text, both sides together
constexpr float hoverFontScale = 1.2f;
const juce::Colour hoverBoxColour { 0xff808080 };
constexpr float grabbedHandleDiameter = 20.0f;
constexpr float pointerHandleDiameter = 12.0f;
const juce::Colour grabbedHandleColour { 0x4cffffff };
const juce::Colour grabbedHandleExportColour { 0x800000ff };
const juce::Colour pointerHandleColour { 0x80ffffff };
const juce::Colour pointerHandleExportColour { 0xb20000ff };

// Frequency steps of the pointer reading: above `above` Hz the step is `step` Hz.
struct FrequencyStep
{
    double above;
    double step;
};
// Searched from the top and the first match wins, so the rows must stay in descending order of
// `above`. The comparison is strict: exactly 5000 Hz still takes the 50 Hz step, and 200 Hz or
// less falls through to 1 Hz.
constexpr FrequencyStep frequencySteps[] = {
    { 5000.0, 100.0 }, { 2000.0, 50.0 }, { 1000.0, 20.0 }, { 500.0, 10.0 },
    { 300.0, 5.0 },    { 200.0, 2.0 },
};

// Equaliser editing.
const char* const addEqHint = "Click to add a new EQ";
// Types offered for a new equaliser, in menu order (mez_eq_type numbers).
constexpr int basicTypes[] = { 5, 3, 4, 1, 2 };
// Each number serves both as an index into mez_eq_type_names and, in the new-equaliser menu, as
// the item id itself. They must therefore be at least 1 and differ from pasteId.
constexpr int expertTypes[] = { 5,  8,  3,  9,  11, 13, 4,  14, 16, 7,  6,  18, 1,
                                19, 20, 22, 24, 26, 2,  27, 28, 30, 32, 34, 35, 36 };
// Each string is both the menu text and, parsed back by showEqMenu, the value that is set. The
// position gives the id: 20 entries take 101 to 120, which must stay below linkChannelId.
const char* const qChoices[] = { "0.5", "0.6", "0.8", "1.0", "1.2", "1.4", "1.6", "1.8", "2.0", "2.5",
                                 "3.0", "4.0", "5.0", "6.0", "7.0", "8.0", "10.0", "12.0", "14.0", "16.0" };
// Menu item ids.
constexpr int pasteId = 40;
// These ids match no branch in showNewEqMenu, so the disabled entries and Cancel can share 10000
// without any effect.
constexpr int newEqUnavailableId = 10000, newEqExpertUnavailableId = 10001, newEqCancelId = 10000;
constexpr int firstQId = 101, qUnavailableId = 9999;
// Loudspeaker i gets id 200 + i to link and 300 + i to unlink. Index 50 would give 350 and collide
// with unlinkAllId, so the loudspeaker count has to stay at 50 or fewer.
constexpr int linkChannelId = 200, unlinkChannelId = 300, unlinkAllId = 350, linkAllId = 351;
constexpr int deleteId = 400, copyId = 401, cancelId = 402;
constexpr int changeTypeId = 7000;

void fillCircle(juce::Graphics& g, float cx, float cy, float diameter)
{
    g.fillEllipse(cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
}

} // namespace

DataDisplay2D::DataDisplay2D(MEZDelegate* controller_, int eqMode_) : controller(controller_), eqMode(eqMode_) {}

DataDisplay2D::~DataDisplay2D() = default;

// Only stores the text and asks for no repaint. The title is part of the axes' fingerprint, so the
// next paint picks it up.
void DataDisplay2D::setXLabel(const juce::String& label)
{
    xLabel = label;
}

void DataDisplay2D::setYLabel(const juce::String& label)
{
    yLabel = label;
}

void DataDisplay2D::setBackgroundColour(juce::Colour colour)
{
    backgroundColour = colour;
    // An opaque component promises JUCE to cover all its pixels, which paintAxes does by filling
    // with this colour. Assigning backgroundColour directly would leave this flag out of step with
    // it.
    setOpaque(colour.isOpaque());
    repaint();
}

void DataDisplay2D::setXValueFormatter(const OV_StringFormater& formatter)
{
    xFormatter = std::make_unique<OV_StringFormater>(formatter);
}

void DataDisplay2D::setYValueFormatter(const OV_StringFormater& formatter)
{
    yFormatter = std::make_unique<OV_StringFormater>(formatter);
}

// Each margin is cut to the space still left, so the plot's size never drops below zero. With the
// default margins, 800 x 300 gives left 24, top 5, width 764, height 271; at a width of 30 the
// right margin shrinks from 12 to 6 and the plot width is 0.
juce::Rectangle<int> DataDisplay2D::plotArea() const
{
    const int w = getWidth(), h = getHeight();
    const int top = std::min(h, marginTop);
    const int left = std::min(w, marginLeft);
    const int plotWidth = w - left - std::min(w - left, marginRight);
    const int plotHeight = h - top - std::min(h - top, marginBottom);
    return { left, top, plotWidth, plotHeight };
}

// Applies each axis's transformation to both ends in place. All position arithmetic is linear
// between these results, so ticks, handles and pointer readings agree with one another.
void DataDisplay2D::transformedRanges(double& x0, double& x1, double& y0, double& y1) const
{
    double x[2] = { xMin, xMax }, y[2] = { yMin, yMax };
    if (xTransform != nullptr)
        xTransform->forward(x, x, 2);
    if (yTransform != nullptr)
        yTransform->forward(y, y, 2);
    x0 = x[0];
    x1 = x[1];
    y0 = y[0];
    y1 = y[1];
}

// The value goes through the same transformation as the range ends, then is interpolated between
// them. On a linear axis 800 pixels wide with default settings, 0.55 lies halfway and lands at 24
// + 0.5 * 764 = 406. Nothing is clamped: values outside the range give pixels outside the plot.
// The two ends must differ, since their distance is the divisor.
float DataDisplay2D::xToPixel(double value) const
{
    double x0, x1, y0, y1;
    transformedRanges(x0, x1, y0, y1);
    if (xTransform != nullptr)
        xTransform->forward(&value, &value, 1);
    const auto area = plotArea();
    return (float)(area.getX() + (value - x0) / (x1 - x0) * area.getWidth());
}

// Pixels count downwards, so the offset is subtracted from the bottom edge: in a component 300
// high, yMin lies at 276 and yMax at 5.
float DataDisplay2D::yToPixel(double value) const
{
    double x0, x1, y0, y1;
    transformedRanges(x0, x1, y0, y1);
    if (yTransform != nullptr)
        yTransform->forward(&value, &value, 1);
    const auto area = plotArea();
    return (float)(area.getY() + area.getHeight() - (value - y0) / (y1 - y0) * area.getHeight());
}

// Works in Hz and returns kHz. 2.537 becomes 2537 Hz, takes the 50 Hz step, rounds to 51 steps and
// returns 2.55.
double DataDisplay2D::roundCursorX(double kHz)
{
    const double f = kHz * 1000.0;
    double step = 1.0;
    for (const auto& s : frequencySteps)
        if (f > s.above) {
            step = s.step;
            break;
        }
    return std::round(f / step) * step / 1000.0;
}

double DataDisplay2D::roundCursorY(double value)
{
    return std::round(value * 10.0) / 10.0;
}

// 0.5 becomes ".5" when stripping, while "0" and "-0.5" stay as they are because neither begins
// with "0.". From a million upwards %g switches to exponents, as in "1e+06".
juce::String DataDisplay2D::tickLabel(double value, bool stripLeadingZero)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    juce::String label(text);
    if (stripLeadingZero && label.startsWith("0."))
        label = label.substring(1);
    return label;
}

bool DataDisplay2D::tickInRange(double value, double rangeStart, double rangeEnd)
{
    // Sorting the ends lets a reversed range, with its start above its end, work as well.
    const double lo = std::min(rangeStart, rangeEnd), hi = std::max(rangeStart, rangeEnd);
    const double slack = (hi - lo) * tickTolerance;
    return value >= lo - slack && value <= hi + slack;
}

// 0 for 1, 10, 0.1 ... (and 0), 1 for twice and five times those, else 2.
static int roundness(double value)
{
    // Zero has no logarithm, so it is ranked here before the decade is computed.
    if (value == 0.0 || !std::isfinite(value))
        return 0;
    // The small addition keeps a logarithm that came out just under a whole number in its proper
    // decade. 50 gives decade 10 and mantissa 5, rank 1; 30 gives mantissa 3, rank 2.
    const double decade = std::pow(10.0, std::floor(std::log10(std::abs(value)) + 1e-9));
    const double mantissa = std::abs(value) / decade;
    const auto near = [mantissa](double m) { return std::abs(mantissa - m) < 1e-6 * m; };
    if (near(1.0) || near(10.0))
        return 0;
    return near(2.0) || near(5.0) ? 1 : 2;
}

// Greedy choice: a label once accepted is never withdrawn for a later one. With values 1, 2, 3
// centred at 0, 20, 30, sizes of 12 and a gap of 6, 1 takes -6 to 6, 2 fits at 14 to 26, and 3
// would start at 24, before the required 32, so it is dropped.
std::vector<bool> DataDisplay2D::labelsThatFit(const std::vector<double>& values, const std::vector<float>& centres,
                                               const std::vector<float>& sizes, float gap)
{
    // The shortest list sets the count, so lists of unequal length are never read past their end.
    const size_t n = std::min({ values.size(), centres.size(), sizes.size() });
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    // Sorting indices leaves the inputs untouched, and a stable sort is what keeps equally round
    // values in tick order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return roundness(values[a]) < roundness(values[b]); });
    std::vector<bool> shown(n, false);
    for (const size_t i : order) {
        const float lo = centres[i] - sizes[i] / 2.0f, hi = centres[i] + sizes[i] / 2.0f;
        bool fits = true;
        // Compares only with labels already accepted; the candidate must end a gap before such a
        // label or begin a gap after it.
        for (size_t j = 0; j < n && fits; ++j)
            if (shown[j])
                fits = hi + gap <= centres[j] - sizes[j] / 2.0f || lo >= centres[j] + sizes[j] / 2.0f + gap;
        shown[i] = fits;
    }
    return shown;
}

// Measures with the same font height that paintOverChildren draws with; if the two differed, the
// text could be cut short. A text of 150 pixels keeps the box at 180, one of 170 widens it to 182.
int DataDisplay2D::hoverBoxWidthFor(const juce::String& text) const
{
    const juce::Font font(hoverFontScale * fontHeight);
    return std::max(hoverBoxWidth, (int)std::ceil(font.getStringWidthFloat(text)) + hoverBoxPadding);
}

// The mode doubles as the array index, so it is checked against 0 to 2 first; other modes, or no
// controller, have no offset.
double DataDisplay2D::levelOffset() const
{
    return controller != nullptr && eqMode >= 0 && eqMode < 3 ? controller->eqDisplayOffset[eqMode] : 0.0;
}

int DataDisplay2D::currentChannel()
{
    return currentProject.display.spk_select;
}

bool DataDisplay2D::eqDisplayOn() const
{
    return controller != nullptr && eqMode >= 0 && eqMode < 3 && controller->isEQShownInPlot(eqMode);
}

// ---- Pointer ----

void DataDisplay2D::updateCursor(int x, int y)
{
    // Stored even when the pointer is in a margin, because the boxes and the pointer's circle are
    // placed by raw pixels and not by the rounded reading.
    mouseX = x;
    mouseY = y;
    const auto area = plotArea();
    // Right and bottom edges are exclusive. An empty plot area always takes this branch too, which
    // keeps the divisions below from dividing by zero.
    if (x < area.getX() || x >= area.getRight() || y < area.getY() || y >= area.getBottom()) {
        cursorX = cursorEqLevel = cursorY = outside;
    } else {
        double x0, x1, y0, y1;
        transformedRanges(x0, x1, y0, y1);
        // The fraction is applied between the transformed ends and only then inverted, the reverse
        // order of xToPixel. Pixel 406 of the 800-wide default plot gives (406 - 24) / 764 = 0.5
        // and so reads 0.55.
        const double fx = (double)(x - area.getX()) / area.getWidth();
        const double fy = 1.0 - (double)(y - area.getY()) / area.getHeight();
        double X = x0 + fx * (x1 - x0), Y = y0 + fy * (y1 - y0);
        if (xTransform != nullptr)
            xTransform->inverse(&X, &X, 1);
        if (yTransform != nullptr)
            yTransform->inverse(&Y, &Y, 1);
        cursorX = roundCursorX(X);
        cursorY = roundCursorY(Y);
        // The equaliser curve is drawn raised by the offset, so hit tests need it taken off: a
        // reading of 63.4 with an offset of 60 tests at 3.4.
        cursorEqLevel = cursorY - levelOffset();
    }
}

bool DataDisplay2D::readingInside() const
{
    return std::isfinite(cursorX) && std::isfinite(cursorEqLevel);
}

void DataDisplay2D::mouseMove(const juce::MouseEvent& e)
{
    // Must come before any state changes, since the region is computed from that state; taken
    // later, the old hover box would stay on screen.
    const auto before = overlayRegion();
    updateCursor(e.x, e.y);
    hoverText.clear();
    hintText.clear();
    // The margins read +infinity, which is no frequency to test.
    if (controller != nullptr && eqMode < 3 && readingInside()) {
        const float freq = (float)cursorX, level = (float)cursorEqLevel;
        // Results count from 1, so slot n - 1 is meant and anything below 1 is a miss.
        const int n = controller->findEQAtPoint(eqMode, freq, level);
        if (n >= 1) {
            char* text = nullptr;
            controller->getEQTooltip(eqMode, n - 1, &text);
            if (text != nullptr)
                hoverText = externalText(text);
        }
        // Tested even when a handle was hit. Both texts may then be set, and painting gives the
        // hover text precedence.
        if (controller->isOnEQCurve(eqMode, freq, level))
            hintText = addEqHint;
    }
    repaintOverlay(before);
}

void DataDisplay2D::mouseExit(const juce::MouseEvent&)
{
    // The last pixel position is left alone here; with both texts empty, no box is drawn from it.
    const auto before = overlayRegion();
    cursorX = cursorEqLevel = cursorY = outside;
    hoverText.clear();
    hintText.clear();
    repaintOverlay(before);
}

// Takes the reading left by the latest move or drag event and does not compute one from the press
// position.
void DataDisplay2D::mouseDown(const juce::MouseEvent&)
{
    if (controller == nullptr || eqMode >= 3)
        return;
    const auto before = overlayRegion();
    hoverText.clear();
    repaintOverlay(before);
    // A press in the margins reads +infinity: nothing to hit there.
    if (!eqDisplayOn() || !readingInside())
        return;

    // Kept so that mouseUp can tell a click from a drag by comparing readings.
    dragStartX = cursorX;
    dragStartY = cursorEqLevel;
    const float freq = (float)cursorX, level = (float)cursorEqLevel;
    // The controller also fills in the handle's frequency and level, which fix where the grabbed
    // circle is drawn for the whole drag.
    const int n = controller->findEQAtPoint(eqMode, freq, level, &grabbedEqFrequency, &grabbedEqLevel);
    // A miss of 0 becomes -1, the value that mouseDrag and mouseUp take as nothing grabbed.
    grabbedEq = n - 1;
    dragActive = false;
    if (n >= 1) {
        dragActive = true;
        repaintOverlay(before);
    } else if (controller->isOnEQCurve(eqMode, freq, level)) {
        // The call returns only when the menu has closed, so the resets below run after the choice
        // was carried out.
        showNewEqMenu();
        dragStartX = dragStartY = -1.0;
        grabbedEq = -1;
    }
}

void DataDisplay2D::mouseDrag(const juce::MouseEvent& e)
{
    const auto before = overlayRegion();
    updateCursor(e.x, e.y);
    hoverText.clear();
    hintText.clear();
    // Derived again on each event. The grab survives a trip through the margins, so the user can
    // drag out and back in before releasing.
    dragActive = eqMode < 3 && grabbedEq >= 0;
    repaintOverlay(before);
}

void DataDisplay2D::mouseUp(const juce::MouseEvent&)
{
    const auto before = overlayRegion();
    hoverText.clear();
    hintText.clear();
    dragActive = false;
    repaintOverlay(before);
    // A release in the margins, or with the equaliser display off, drops the grab and changes
    // nothing.
    if (controller == nullptr || eqMode >= 3 || !eqDisplayOn() || !readingInside()) {
        grabbedEq = -1;
        return;
    }
    if (grabbedEq < 0)
        return;

    const int channel = currentChannel();
    const int eq = grabbedEq;
    // Cleared before the controller or the menu is called, so that pointer events arriving
    // meanwhile find nothing grabbed.
    grabbedEq = -1;
    // Both sides are rounded readings, so a small wobble still counts as a click: 1003 Hz and 1008
    // Hz both round to 1000 Hz in the 20 Hz step.
    if (cursorX != dragStartX || cursorEqLevel != dragStartY) {
        // The pointer gives a level on the curve, which the controller converts to a gain for this
        // slot. Frequency is held in kHz here but passed in Hz.
        const float gain = controller->getEQGainForLevel(channel, (float)cursorEqLevel, eq);
        controller->setEQFreqGain(channel, (float)(cursorX * 1000.0), gain, eq, true);
    } else {
        const auto beforeMenu = overlayRegion();
        showEqMenu(eq);
        dragActive = false;
        repaintOverlay(beforeMenu);
    }
}

// ---- Equaliser menus ----

juce::PopupMenu DataDisplay2D::buildNewEqMenu() const
{
    juce::PopupMenu menu;
    if (controller == nullptr)
        return menu;
    const int channel = currentChannel();
    const int free = controller->countFreeEQSlots(channel);
    if (free >= 1) {
        const auto typeList = [&](const int* types, size_t count) {
            juce::PopupMenu list;
            for (size_t i = 0; i < count; ++i) {
                const int type = types[i];
                // A nonzero second section means the type occupies two slots, so it is greyed when
                // only one is free.
                const bool twoSlots = MEZDelegate::getSecondSectionType(type) != 0;
                list.addItem(type, mez_eq_type_names[type], !(twoSlots && free <= 1));
            }
            return list;
        };
        menu.addSubMenu("New EQ", typeList(basicTypes, std::size(basicTypes)));
        menu.addSubMenu("New EQ (Expert)", typeList(expertTypes, std::size(expertTypes)));
    } else {
        menu.addItem(newEqUnavailableId, "New EQ", false);
        menu.addItem(newEqExpertUnavailableId, "New EQ (Expert)", false);
    }
    // The whole clipboard must fit: two copied equalisers need at least two free slots.
    menu.addItem(pasteId, "Paste EQ", channel >= 0 && eqClipboard.count != 0 && free >= eqClipboard.count);
    menu.addItem(newEqCancelId, "Cancel");
    return menu;
}

juce::PopupMenu DataDisplay2D::buildEqMenu(int eq) const
{
    juce::PopupMenu menu;
    if (controller == nullptr)
        return menu;
    const int channel = currentChannel();
    const bool grabbed = eq >= 0;

    char* linkText = nullptr;
    controller->getEQLinkText(channel, eq, &linkText);
    if (linkText != nullptr)
        menu.addSectionHeader(externalText(linkText));

    const bool unlinked = controller->isEQUnlinked(channel, eq);
    const bool linkedToAll = controller->isEQLinkedToAllChannels(channel, eq);
    const bool canCopy = controller->canCopyEQ(channel, eq);
    // The stored count is forced into 0 to kMaxSpeakers, since it bounds the index into the names
    // below.
    const int speakers = std::clamp(currentProject.measurement.nchan_spk, 0, (int)kMaxSpeakers);
    juce::PopupMenu link;
    for (int i = 0; i < speakers; ++i) {
        const juce::String name = externalText(currentProject.measurement.names_spk[i], kNameSize);
        // Both -1 and 1 give a ticked item that unlinks, but the -1 item is greyed while the
        // equaliser is unlinked. Other results offer linking, provided the equaliser can be
        // copied.
        const int r = controller->isEQLinkedToChannel(channel, eq, i);
        if (r == -1)
            link.addItem(unlinkChannelId + i, name, !unlinked, true);
        else if (r == 1)
            link.addItem(unlinkChannelId + i, name, true, true);
        else
            link.addItem(linkChannelId + i, name, canCopy, false);
    }
    link.addSeparator();
    link.addItem(unlinkAllId, "Unlink All", !unlinked && grabbed);
    link.addItem(linkAllId, "Link All Channels", !linkedToAll && grabbed && (canCopy || speakers == 1));
    menu.addSubMenu("Link", link, grabbed);

    // A Q of zero or less counts as having none to choose, and the submenu gives way to a greyed
    // entry.
    const float q = controller->getEQQ(channel, eq);
    if (q > 0.0f) {
        juce::PopupMenu qMenu;
        for (size_t i = 0; i < std::size(qChoices); ++i)
            qMenu.addItem(firstQId + (int)i, qChoices[i]);
        menu.addSubMenu(juce::String::formatted("Q (%.2f)", q), qMenu);
    } else {
        menu.addItem(qUnavailableId, "Q", false);
    }

    // A two-section type needs a free slot here. An equaliser without a
    // second section yet needs one in every loudspeaker of its group too, or
    // the controller refuses the change.
    bool roomForSecondSection = controller->countFreeEQSlots(channel) >= 1;
    // Slots outside the mixer table count as having no second section, so the group is checked for
    // them as well.
    if (!hasSecondSection(channel, eq))
        for (int i = 0; i < speakers; ++i)
            if (controller->isEQLinkedToChannel(channel, eq, i) == 1 && controller->countFreeEQSlots(i) < 1)
                roomForSecondSection = false;
    juce::PopupMenu types;
    for (const int type : expertTypes) {
        const bool twoSlots = MEZDelegate::getSecondSectionType(type) != 0;
        types.addItem(changeTypeId + type, mez_eq_type_names[type], !(twoSlots && !roomForSecondSection));
    }
    menu.addSubMenu("Change EQ Type", types);

    menu.addSeparator();
    menu.addItem(copyId, "Copy");
    menu.addItem(deleteId, "Delete", grabbed);
    menu.addSeparator();
    menu.addItem(cancelId, "Cancel");
    return menu;
}

void DataDisplay2D::showNewEqMenu()
{
    const int channel = currentChannel();
    const int result = Dialogs::get().showMenu(buildNewEqMenu(), juce::PopupMenu::Options());
    // The type range is tested first, so pasteId is reached only while MEZ_EQ_TYPE_COUNT does not
    // exceed it. Cancel and a dismissed menu, which returns 0, match neither branch.
    if (result >= 1 && result < MEZ_EQ_TYPE_COUNT)
        controller->addEQ(channel, result, (float)cursorX);
    else if (result == pasteId)
        controller->pasteEQ(channel);
}

void DataDisplay2D::showEqMenu(int eq)
{
    // Selects the slot before the menu is built and shown, so the selection holds even if the user
    // then cancels.
    controller->selectEQ(eq);
    const int channel = currentChannel();
    const int result = Dialogs::get().showMenu(buildEqMenu(eq), juce::PopupMenu::Options());
    const int speakers = std::clamp(currentProject.measurement.nchan_spk, 0, (int)kMaxSpeakers);

    // Id 104 gives index 3, the text "1.0", and so a Q of 1.
    if (result >= firstQId && result < firstQId + (int)std::size(qChoices)) {
        controller->setEQQ(channel, juce::String(qChoices[result - firstQId]).getFloatValue(), eq, true);
    } else if (result >= linkChannelId && result < linkChannelId + speakers) {
        controller->linkEQToChannel(channel, eq, result - linkChannelId);
    } else if (result == unlinkAllId) {
        controller->unlinkEQGroup(channel, eq);
    } else if (result == linkAllId) {
        // Links only where the controller reports 0, leaving loudspeakers already in the group
        // untouched.
        for (int i = 0; i < speakers; ++i)
            if (controller->isEQLinkedToChannel(channel, eq, i) == 0)
                controller->linkEQToChannel(channel, eq, i);
    } else if (result >= unlinkChannelId && result < unlinkChannelId + speakers) {
        const int other = result - unlinkChannelId;
        if (other == channel) {
            controller->unlinkEQ(channel, eq);
        } else {
            // The linked copy in the other loudspeaker need not sit in the
            // same slot: unlink the slot there that carries the group.
            const int slot = slotOfGroup(other, channel, eq);
            if (slot >= 0)
                controller->unlinkEQ(other, slot);
        }
    } else if (result == deleteId) {
        controller->deleteEQ(channel, eq);
    } else if (result == copyId) {
        // Copying works on the grabbed slot and fills no new one; pasting is offered by the other
        // menu, the one for the bare curve.
        controller->copyEQ(channel, eq);
    } else if (result > changeTypeId && result < changeTypeId + MEZ_EQ_TYPE_COUNT) {
        controller->changeEQType(channel, result - changeTypeId, eq);
    }
}

// Checks both indices before reading the mixer table, so a channel or slot below 0 yields false.
bool DataDisplay2D::hasSecondSection(int channel, int eq)
{
    if (channel < 0 || channel >= kMixerChannels || eq < 0 || eq >= kMixerEqSlots)
        return false;
    return MEZDelegate::getSecondSectionType(currentProject.mixer.eq[channel][eq].type) != 0;
}

int DataDisplay2D::slotOfGroup(int other, int channel, int eq)
{
    const MixerState& mixer = currentProject.mixer;
    if (channel < 0 || channel >= kMixerChannels || other < 0 || other >= kMixerChannels || eq < 0
        || eq >= kMixerEqSlots)
        return -1;
    // Group 0 stands for no link; the loop condition then fails at once and -1 is returned, so
    // unlinked slots are never matched with each other.
    const int group = mixer.grps[channel][eq];
    const int slots = std::clamp(mixer.neq, 0, kMixerEqSlots);
    for (int s = 0; group != 0 && s < slots; ++s)
        if (mixer.grps[other][s] == group)
            return s;
    return -1;
}

void DataDisplay2D::mouseDoubleClick(const juce::MouseEvent&) {}

// Nothing to lay out: the geometry is computed from the current size whenever it is needed, and
// the size is part of the axes' fingerprint.
void DataDisplay2D::resized() {}

// ---- Painting ----

void DataDisplay2D::paint(juce::Graphics& g)
{
    // The light look is drawn once into an image of its own: nothing to keep.
    if (whiteBackground) {
        paintAxes(g);
        paintCurves(g, nullptr);
    } else {
        // Axes and curves get separate fingerprints, so the layer can tell which of the two
        // changed.
        PlotLayer::Fingerprint axes, curves;
        addAxesToFingerprint(axes);
        addCurvesToFingerprint(curves);
        layer.draw(g, getWidth(), getHeight(), backgroundColour.isOpaque(),
                   { axes.value(), [this](juce::Graphics& l) { paintAxes(l); }, curves.value(),
                     [this](juce::Graphics& l, juce::Image& image) { return paintCurves(l, &image); } });
    }
    // Comes last and stays out of the fingerprints, so moving the pointer does not make the kept
    // image stale.
    paintOverlay(g);
}

juce::RectangleList<int> DataDisplay2D::paintCurves(juce::Graphics&, juce::Image*)
{
    return {};
}

void DataDisplay2D::addCurvesToFingerprint(PlotLayer::Fingerprint&) const {}

// Whatever paintAxes reads must be added here, or a change to it would leave the old image
// showing. The light look is absent because it bypasses the kept layer.
void DataDisplay2D::addAxesToFingerprint(PlotLayer::Fingerprint& f) const
{
    double x0, x1, y0, y1;
    transformedRanges(x0, x1, y0, y1);
    f.add(getWidth()).add(getHeight()).add(x0).add(x1).add(y0).add(y1);
    f.add(stripLeadingZeroX).add(stripLeadingZeroY).add(fontHeight);
    f.add(xMin).add(xMax).add(yMin).add(yMax);
    f.add(marginTop).add(marginLeft).add(marginRight).add(marginBottom);
    // The contents of the tick arrays are added, not just their addresses, so an owner refilling
    // the same array is noticed.
    f.add(numXTicks).addArray(xTicks, numXTicks).add(xTicksTransformed).addArray(xTickLabelled, numXTicks);
    f.add(numYTicks).addArray(yTicks, numYTicks).add(yTicksTransformed).addArray(yTickLabelled, numYTicks);
    f.add(xTransform).add(yTransform);
    f.add(xLabel).add(yLabel).add(frameColour).add(gridColour).add(backgroundColour);
}

// Takes the lower half of the bottom margin less the gap: a height of 300 and a margin of 24 give
// a strip from 288, 10 high. The size is limited so that it cannot go negative.
juce::Rectangle<int> DataDisplay2D::bottomStrip() const
{
    const int h = getHeight();
    const auto area = plotArea();
    const int stripY = std::min(h, h - marginBottom / 2);
    const int stripHeight = (h - stripY) - std::min(h - stripY, readoutGap);
    return { area.getX(), stripY, area.getWidth(), stripHeight };
}

void DataDisplay2D::paintAxes(juce::Graphics& g)
{
    if (whiteBackground)
        g.fillAll(juce::Colours::white);
    else if (!backgroundColour.isTransparent())
        g.fillAll(backgroundColour);
    // Has to precede paintTicks, which measures its labels with the context's current font.
    g.setFont(fontHeight);
    g.setColour(frameColour);

    const auto strip = bottomStrip();
    g.drawText(xLabel, strip, juce::Justification::centredBottom, true);

    paintTicks(g, true, strip.getHeight());
    paintYTitle(g);
    paintTicks(g, false, strip.getHeight());
}

// Outside the plot the formatters receive +infinity and decide what to show for it. The Y part
// uses the reading with the offset still in it.
void DataDisplay2D::paintOverlay(juce::Graphics& g)
{
    juce::String readout;
    if (xFormatter != nullptr)
        readout = xFormatter->format((float)cursorX);
    if (yFormatter != nullptr)
        readout << " " << yFormatter->format((float)cursorY);
    g.setFont(fontHeight);
    g.setColour(frameColour);
    g.drawText(readout, bottomStrip(), juce::Justification::bottomRight, true);
}

// Has to mirror paintOverlay and paintOverChildren exactly, including the hover box's precedence
// over the hint. Anything they draw outside this region would leave traces when the pointer moves.
juce::RectangleList<int> DataDisplay2D::overlayRegion() const
{
    juce::RectangleList<int> region(bottomStrip());
    if (hoverText.isNotEmpty())
        region.add({ mouseX + hoverBoxDx, mouseY + hoverBoxDy, hoverBoxWidthFor(hoverText), hoverBoxHeight });
    else if (hintText.isNotEmpty())
        region.add({ mouseX + hintBoxDx, mouseY + hoverBoxDy, hintBoxWidth, hoverBoxHeight });
    if (dragActive) {
        // Both circles, with a pixel of their smoothed edges to spare.
        const auto circle = [](float cx, float cy, float d) {
            return juce::Rectangle<float>(cx - d / 2.0f, cy - d / 2.0f, d, d).getSmallestIntegerContainer().expanded(1);
        };
        const double offset = eqMode < 3 ? levelOffset() : 0.0;
        region.add(circle(xToPixel(std::max(xMin, (double)grabbedEqFrequency)), yToPixel(grabbedEqLevel + offset),
                          grabbedHandleDiameter));
        region.add(circle((float)mouseX, (float)mouseY, pointerHandleDiameter));
    }
    return region;
}

// Call it after the state has changed, since it computes the new region itself.
void DataDisplay2D::repaintOverlay(const juce::RectangleList<int>& before)
{
    juce::RectangleList<int> region(before);
    region.add(overlayRegion());
    for (const auto& r : region)
        repaint(r);
}

void DataDisplay2D::paintTicks(juce::Graphics& g, bool xAxis, int stripHeight)
{
    double x0, x1, y0, y1;
    transformedRanges(x0, x1, y0, y1);
    const auto area = plotArea();
    const double* ticks = xAxis ? xTicks : yTicks;
    const int count = xAxis ? numXTicks : numYTicks;
    const bool transformed = xAxis ? xTicksTransformed : yTicksTransformed;
    const bool* labelled = xAxis ? xTickLabelled : yTickLabelled;
    const bool grid = gridColour.getAlpha() != 0;
    const juce::Font font = g.getCurrentFont();

    // The ticks in range with their pixels; the labelled ones with their texts.
    std::vector<float> gridPixels;
    std::vector<double> values;
    std::vector<float> centres, sizes;
    std::vector<juce::String> texts;
    for (int i = 0; i < count && ticks != nullptr; ++i) {
        const double v = ticks[i];
        // Ticks already in drawing space are compared with the transformed ends, the others with
        // the raw range; the pixel calculation below makes the same distinction.
        const bool inRange = xAxis ? (transformed ? tickInRange(v, x0, x1) : tickInRange(v, xMin, xMax))
                                   : (transformed ? tickInRange(v, y0, y1) : tickInRange(v, yMin, yMax));
        if (!inRange)
            continue;
        float p;
        if (xAxis)
            p = transformed ? (float)(area.getX() + (v - x0) / (x1 - x0) * area.getWidth()) : xToPixel(v);
        else
            p = transformed ? (float)(area.getBottom() - (v - y0) / (y1 - y0) * area.getHeight()) : yToPixel(v);
        // Collected before the label test, so a tick without a label still gets its grid line.
        gridPixels.push_back(p);
        if (labelled == nullptr || labelled[i]) {
            const juce::String text = tickLabel(v, xAxis ? stripLeadingZeroX : stripLeadingZeroY);
            values.push_back(v);
            centres.push_back(p);
            // Sizes are measured along the axis: text width matters between X labels, line height
            // between Y labels.
            sizes.push_back(xAxis ? font.getStringWidthFloat(text) : font.getHeight());
            texts.push_back(text);
        }
    }

    if (grid) {
        g.setColour(gridColour);
        for (const float p : gridPixels) {
            if (xAxis)
                g.drawVerticalLine((int)p, (float)area.getY(), (float)area.getBottom());
            else
                g.drawHorizontalLine((int)p, (float)area.getX(), (float)area.getRight());
        }
    }

    // At a font height of 12 the X gap comes to about 6 pixels. The result has one entry per text,
    // so index k fits both lists.
    const std::vector<bool> shown
        = labelsThatFit(values, centres, sizes, xAxis ? xLabelGap * font.getHeight() : yLabelGap);
    g.setColour(frameColour);
    for (size_t k = 0; k < texts.size(); ++k) {
        if (!shown[k])
            continue;
        // X labels fill the upper half of the bottom margin, 276 to 286 in a component 300 high,
        // which leaves the strip from 288 to the title and readout.
        const int p = (int)centres[k];
        if (xAxis)
            g.drawText(texts[k],
                       juce::Rectangle<int>(p - xTickBoxWidth / 2, getHeight() - marginBottom, xTickBoxWidth,
                                            stripHeight),
                       juce::Justification::centredBottom, false);
        else
            g.drawText(texts[k],
                       juce::Rectangle<int>(0, p - yTickBoxHeight / 2, marginLeft - yTickLabelGap, yTickBoxHeight),
                       juce::Justification::centredRight, false);
    }
}

void DataDisplay2D::paintYTitle(juce::Graphics& g)
{
    const auto area = plotArea();
    // Undoes the rotation on return; paintAxes draws the Y ticks next and needs the normal
    // orientation.
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi));
    g.setColour(frameColour);
    // After the quarter turn x runs up the component and y runs right, hence the negative start.
    // With a top margin of 5 and a plot height of 271, x from -276 to -5 covers the plot from
    // bottom to top.
    g.drawText(yLabel, juce::Rectangle<int>(-(marginTop + area.getHeight()), yTitleInset, area.getHeight(),
                                            marginLeft - yTitleInset),
               juce::Justification::centredTop, true);
}

// JUCE calls this after the children have painted, so the frame, boxes and handles stay visible
// above them.
void DataDisplay2D::paintOverChildren(juce::Graphics& g)
{
    const auto area = plotArea();
    g.setColour(frameColour);
    g.drawRect(area, 1);

    const auto box = [&](int dx, int width, const juce::String& text) {
        const juce::Rectangle<int> r(mouseX + dx, mouseY + hoverBoxDy, width, hoverBoxHeight);
        g.setColour(hoverBoxColour);
        g.fillRect(r);
        g.setColour(juce::Colours::white);
        g.setFont(hoverFontScale * fontHeight);
        g.drawText(text, r, juce::Justification::centred, true);
    };
    if (hoverText.isNotEmpty())
        box(hoverBoxDx, hoverBoxWidthFor(hoverText), hoverText);
    else if (hintText.isNotEmpty())
        box(hintBoxDx, hintBoxWidth, hintText);

    if (dragActive) {
        const double offset = eqMode < 3 ? levelOffset() : 0.0;
        g.setColour(whiteBackground ? grabbedHandleExportColour : grabbedHandleColour);
        // The stored level has no offset, so it is added back to place the circle on the raised
        // curve. A frequency below xMin is held at the left edge of the plot.
        fillCircle(g, xToPixel(std::max(xMin, (double)grabbedEqFrequency)), yToPixel(grabbedEqLevel + offset),
                   grabbedHandleDiameter);
        // The same comparison as in mouseUp, so the second circle appears only once the release
        // would no longer count as a click.
        if (cursorX != dragStartX || cursorEqLevel != dragStartY) {
            g.setColour(whiteBackground ? pointerHandleExportColour : pointerHandleColour);
            fillCircle(g, (float)mouseX, (float)mouseY, pointerHandleDiameter);
        }
    }
}
