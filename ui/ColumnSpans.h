// Draws a line through more points than the plot has pixel columns as one
// vertical span per column, instead of stroking a path through every point:
// the span reaches from the lowest to the highest point of the line within the
// pen's reach of the column, widened by half the line width. The rasteriser
// then fills a rectangle per column instead of an outline of thousands of
// segments, and the same columns are lit as by the stroke, within a pixel.
//
// The points are given in pixels with x never falling; a point whose x falls
// ends the spans (falls() tells the caller to stroke the line instead).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

class ColumnSpans
{
public:
    // Steps of a column that the line's x positions are resolved to.
    static constexpr int kSteps = 4;

    // Starts a line over the pixel columns left .. left + columns - 1 (the
    // clip area) with a pen of lineWidth pixels.
    void begin(int left, int columns, float lineWidth);
    // The next point; x must not fall.
    void add(float x, float y);
    // A gap in the data: no span joins the points on either side.
    void breakLine();
    // An x fell: the spans are not the line.
    bool falls() const { return fell; }
    // The rows the spans reach into (empty when none).
    juce::Range<float> rows() const;
    // Fills the spans in the current colour; nothing when no segment was given.
    void draw(juce::Graphics& g) const;
    // The same written straight into the pixels of a software image (RGB or
    // ARGB) whose pixels are those the points were given in, within clip:
    // no rectangle goes through the rasteriser.
    void draw(juce::Image& image, juce::Rectangle<int> clip, juce::Colour colour) const;

private:
    void addSegment(float x0, float y0, float x1, float y1);
    // Calls span(x0, x1, top, bottom) for every column the line covers.
    template <typename Span> void forEachSpan(Span span) const;

    int left = 0, columns = 0;
    float halfWidth = 0.5f;
    // Per step of a column: the line's lowest and highest y there.
    std::vector<float> low, high;
    // Per column: where the line enters and leaves it (x in pixels).
    std::vector<float> enter, leave;
    bool broken = true, fell = false, anySegment = false;
    float lastX = 0.0f, lastY = 0.0f;
    float lowest = 0.0f, highest = 0.0f; // of every segment given
};
