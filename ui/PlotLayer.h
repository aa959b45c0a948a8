// What a plot draws that changes only with its data, scale or size, kept as
// images: the pointer's readout, the hover box and the handles repaint over
// them without drawing the curves again.
//
// Two images: the axes (background, titles, ticks, grid), and the axes with
// the curves over them. A curve change puts back the axes where the curves
// were drawn before and draws only the curves; a change of scale or size
// draws both.
//
// Whether a kept image is still right is decided by a fingerprint of
// everything it is drawn from, the curves' values included, so an owner that
// changes a curve in place needs to tell nobody.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>

class PlotLayer
{
public:
    // A 64-bit hash of what a layer is drawn from, fed field by field.
    class Fingerprint
    {
    public:
        Fingerprint& add(const void* data, size_t bytes);
        template <typename T> Fingerprint& add(const T& value) { return add(&value, sizeof value); }
        Fingerprint& add(const juce::String& text) { return add(text.toRawUTF8(), text.getNumBytesAsUTF8()); }
        Fingerprint& add(juce::Colour colour) { return add(colour.getARGB()); }
        // count values of an array; a null array adds nothing but its absence.
        template <typename T> Fingerprint& addArray(const T* values, int count)
        {
            add(values != nullptr);
            return values != nullptr && count > 0 ? add(values, sizeof(T) * (size_t)count) : *this;
        }
        uint64_t value() const { return hash; }

    private:
        void mix(uint64_t word);
        uint64_t hash = 0x9e3779b97f4a7c15ull;
    };

    // What to draw: each part with the fingerprint of what it is drawn from.
    // The curves are drawn over the axes, through a Graphics in component
    // coordinates and straight into the image (in device pixels) when they
    // can do better than the Graphics.
    struct Parts
    {
        uint64_t axesFingerprint;
        std::function<void(juce::Graphics&)> paintAxes;
        uint64_t curvesFingerprint;
        // Returns where it drew, or more (component coordinates).
        std::function<juce::RectangleList<int>(juce::Graphics&, juce::Image&)> paintCurves;
    };

    // Brings the kept images of a width x height component up to date (at
    // g's display scale) and copies the part g paints of the second into g.
    // An opaque layer (paintAxes fills every pixel) is kept without alpha and
    // copied without blending.
    void draw(juce::Graphics& g, int width, int height, bool opaque, const Parts& parts);
    // How many times the curves were drawn into the kept image.
    int renders() const { return renderCount; }

private:
    juce::Image axes, full;
    juce::RectangleList<int> drawn; // where the kept curves are, in pixels of the images
    uint64_t keptAxes = 0, keptCurves = 0;
    float keptScale = 0.0f;
    int renderCount = 0;
};
