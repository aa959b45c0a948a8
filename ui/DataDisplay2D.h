// The frame of every analysis plot: maps data to pixels over a range (through
// an optional AxisTransformation per axis), draws the axis titles, tick
// labels, grid, frame and the pointer readout, and lets the user edit the
// current channel's equalisers with the mouse. Every equaliser change is made
// by the controller; the plot only decides what to call and when.
//
// Owners set the public settings directly after construction. GraphDisplay
// derives from it and draws the curves.
//
// Painting comes in two layers: what changes only with the settings and the
// data (titles, ticks, grid and, in GraphDisplay, the curves) is kept as an
// image (PlotLayer) and drawn again only when any of it changed; the readout,
// the hover box and the handles are drawn over it on every paint. A pointer
// move repaints only the places of the overlay.
#pragma once

#include "ui/AxisTransformation.h"
#include "ui/OV_StringFormater.h"
#include "ui/PlotLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>
#include <memory>
#include <vector>

class MEZDelegate;

class DataDisplay2D : public juce::Component
{
public:
    // eqMode: 0 overview, 1 detail, 2 decay (equaliser editing with that
    // view's display setting and level offset); 3 no equaliser editing.
    DataDisplay2D(MEZDelegate* controller, int eqMode);
    ~DataDisplay2D() override;

    void setXLabel(const juce::String& label);
    void setYLabel(const juce::String& label);
    // Keep a copy; the previous formatter is dropped.
    void setXValueFormatter(const OV_StringFormater& formatter);
    void setYValueFormatter(const OV_StringFormater& formatter);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    // The pointer left: no reading, no hover box, no hint.
    void mouseExit(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    // The plot area inside the margins.
    juce::Rectangle<int> plotArea() const;
    // Pixel of a data value (through the axis's transformation).
    float xToPixel(double value) const;
    float yToPixel(double value) const;

    // A pointer X reading (kHz) rounded to the frequency step of its range.
    static double roundCursorX(double kHz);
    // A pointer Y reading rounded to 0.1.
    static double roundCursorY(double value);
    // A tick's label: general notation, six significant digits; "0." becomes
    // "." when stripLeadingZero is set.
    static juce::String tickLabel(double value, bool stripLeadingZero);
    // A tick is drawn when it lies in the range widened by 1e-6 of its width.
    static bool tickInRange(double value, double rangeStart, double rangeEnd);
    // Which of the tick labels centred at `centres` (pixels along the axis),
    // each `sizes` pixels long there, are drawn: those that keep at least
    // `gap` pixels from every label drawn, rounder values taken first (1, 10,
    // 0.1 ... before 2 and 5 times those, before the rest; in tick order
    // among equals), so labels never run together.
    static std::vector<bool> labelsThatFit(const std::vector<double>& values, const std::vector<float>& centres,
                                           const std::vector<float>& sizes, float gap);
    // The hover box's width for its text: the text's with a margin, at least
    // the box's usual width.
    int hoverBoxWidthFor(const juce::String& text) const;

    // How many times the kept layer was drawn (a paint that finds it
    // still right only copies it).
    int layerRenders() const { return layer.renders(); }

    // The popup of a press on the equaliser curve away from any handle.
    juce::PopupMenu buildNewEqMenu() const;
    // The menu of a click on the handle of equaliser slot `eq`.
    juce::PopupMenu buildEqMenu(int eq) const;

    MEZDelegate* const controller; // not owned
    const int eqMode;

    // Settings.
    bool stripLeadingZeroX = false;
    bool stripLeadingZeroY = false;
    float fontHeight = 12.0f;
    double xMin = 0.1, xMax = 1.0;
    double yMin = 0.0, yMax = 1.0;
    int marginTop = 5, marginLeft = 24, marginRight = 12, marginBottom = 24;
    const double* xTicks = nullptr; // not owned
    int numXTicks = 0;
    bool xTicksTransformed = false;  // tick values are in drawing space already
    const bool* xTickLabelled = nullptr; // one per tick; none: every tick
    const double* yTicks = nullptr;
    int numYTicks = 0;
    bool yTicksTransformed = false;
    const bool* yTickLabelled = nullptr;
    const AxisTransformation* xTransform = nullptr; // none: linear
    const AxisTransformation* yTransform = nullptr;
    juce::String xLabel { "X" };
    juce::String yLabel { "Y" };
    juce::Colour frameColour { 0xff808080 };
    juce::Colour gridColour { 0x00000000 }; // alpha 0: no grid
    bool whiteBackground = false;           // the light look of image export
    // The colour the owner paints behind the plot (transparent: none). An
    // opaque one is filled by the plot itself, which is then opaque and its
    // kept layer copied without blending. Set through setBackgroundColour.
    juce::Colour backgroundColour { 0x00000000 };
    void setBackgroundColour(juce::Colour colour);

    // Pointer and equaliser-editing state.
    static constexpr double outside = std::numeric_limits<double>::infinity();
    double cursorX = outside;        // data units after rounding
    double cursorEqLevel = outside;  // cursorY minus the view's level offset
    double cursorY = outside;        // as the readout shows it
    double dragStartX = -1.0;
    double dragStartY = -1.0;
    float grabbedEqFrequency = 0.0f; // kHz
    float grabbedEqLevel = 0.0f;     // equaliser response at the pointer at the press
    juce::String hoverText;          // empty: none
    juce::String hintText;           // empty: none
    int mouseX = 0, mouseY = 0;
    bool dragActive = false;
    std::unique_ptr<OV_StringFormater> xFormatter;
    std::unique_ptr<OV_StringFormater> yFormatter;
    int grabbedEq = -1;

protected:
    // The kept axes: background, axis titles, tick labels and grid lines.
    void paintAxes(juce::Graphics& g);
    // Everything the axes are drawn from (the plot's geometry among it).
    void addAxesToFingerprint(PlotLayer::Fingerprint& f) const;
    // Drawn over the axes and kept with them: nothing here, the curves in
    // GraphDisplay. target is the kept image in device pixels (null when g
    // paints elsewhere), for drawing straight into its pixels. Returns where
    // it drew (or more).
    virtual juce::RectangleList<int> paintCurves(juce::Graphics& g, juce::Image* target);
    // Everything the curves are drawn from besides the axes.
    virtual void addCurvesToFingerprint(PlotLayer::Fingerprint& f) const;
    // Drawn over the kept layer on every paint: the readout.
    virtual void paintOverlay(juce::Graphics& g);
    // Where the overlay draws now: the readout's strip, the hover or hint
    // box and the dragged handle with the pointer's circle.
    juce::RectangleList<int> overlayRegion() const;
    // Repaints where the overlay was (before) and where it is now.
    void repaintOverlay(const juce::RectangleList<int>& before);

    // Drawing-space ends of both ranges.
    void transformedRanges(double& x0, double& x1, double& y0, double& y1) const;
    // The level by which the controller raised this view's equaliser curve.
    double levelOffset() const;
    // The equaliser channel being edited; below 0 none.
    static int currentChannel();
    // eqMode 0..2 and the controller shows the equaliser curve in this view.
    bool eqDisplayOn() const;

private:
    void updateCursor(int x, int y);
    bool readingInside() const;
    // Shown synchronously through the dialog seam; the controller acts on the choice.
    void showNewEqMenu();
    void showEqMenu(int eq);
    // Slot eq of `channel` holds the first section of a two-section type.
    static bool hasSecondSection(int channel, int eq);
    // The slot of loudspeaker `other` that carries the link group of slot eq
    // of `channel`; -1 none.
    static int slotOfGroup(int other, int channel, int eq);
    // Labels and grid lines of the X (xAxis) or Y ticks.
    void paintTicks(juce::Graphics& g, bool xAxis, int stripHeight);
    void paintYTitle(juce::Graphics& g);
    // The bottom strip: the X title and the readout.
    juce::Rectangle<int> bottomStrip() const;

    PlotLayer layer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DataDisplay2D)
};
