// The plot of the analysis views: a DataDisplay2D that draws a list of curves
// with a legend, and the current channel's equaliser handles as circles.
// The curve records and their arrays belong to the owner, which empties
// `curves` (without deleting) and adds its records again whenever its data
// change.
#pragma once

#include "ui/ColumnSpans.h"
#include "ui/DataDisplay2D.h"

#include <memory>

class GraphDisplay : public DataDisplay2D
{
public:
    struct Curve
    {
        int kind = 0;                 // the controller's category; 2: equaliser handle points
        const float* x = nullptr;     // data units, not owned
        const float* y = nullptr;
        int numPoints = 0;
        juce::Colour colour { 0xff000000 };
        float lineWidth = 1.0f;       // pixels
        juce::String name;            // legend text
    };

    // Legend placement bits (legendFlags); 0: no legend.
    enum LegendBits
    {
        legendFromTop = 0x01,    // rows run down from the top margin
        legendFromBottom = 0x04, // rows run up from the plot's bottom edge
        legendRight = 0x10,      // right-aligned at the plot's right edge
        legendCentre = 0x20      // near 80 % of the plot's centre
    };

    static constexpr int workSize = 1024; // points transformed per chunk

    GraphDisplay(MEZDelegate* controller, int eqMode);
    ~GraphDisplay() override;

    void resized() override;

    // Top of legend row e (0 for the last curve of the list) with c curves of
    // which s are short, rows rowHeight high, for the vertical bits of flags.
    static int legendRowTop(int flags, int rowHeight, int c, int s, int e, int marginTop, int plotTop,
                            int plotHeight);

    std::unique_ptr<float[]> workX; // workSize floats each
    std::unique_ptr<float[]> workY;
    int legendFlags = legendFromBottom | legendRight;
    int legendLineLength = 20;      // pixels of a legend's line sample
    float legendFontHeight = 12.0f;
    juce::Array<Curve*> curves;     // not owned, in the owner's order

protected:
    // The curves drawn as lines, with their legend, are part of the kept
    // layer; the handles are drawn over it.
    juce::RectangleList<int> paintCurves(juce::Graphics& g, juce::Image* target) override;
    void addCurvesToFingerprint(PlotLayer::Fingerprint& f) const override;
    void paintOverlay(juce::Graphics& g) override;

private:
    // A curve of at most 6 points while the last curve has more.
    bool drawnAsHandles(const Curve& curve) const;
    // Returns the rows it drew in.
    juce::Range<float> paintLine(juce::Graphics& g, juce::Image* target, const Curve& curve, int legendRow,
                                 int shortCurves);
    // The plain stroke through every point; returns the rows it drew in.
    juce::Range<float> strokeLine(juce::Graphics& g, const Curve& curve);
    // Calls point(x, y) for each point in pixels, gap() for each point that
    // breaks the line.
    template <typename Point, typename Gap> void forEachPixel(const Curve& curve, Point point, Gap gap);
    void paintHandles(juce::Graphics& g, const Curve& curve);
    // Transforms points [start, start + count) of the curve into pixels in
    // workX and workY.
    void toPixels(const Curve& curve, int start, int count);

    ColumnSpans spans;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GraphDisplay)
};
