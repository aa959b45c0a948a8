// What a plot draws that changes only with its data, scale or size (grid,
// axes, curves), kept as an image: the pointer's readout, the hover box and
// the handles repaint over it without drawing the curves again.
//
// Whether the kept image is still right is decided by a fingerprint of
// everything the layer is drawn from, the curves' values included, so an
// owner that changes a curve in place needs to tell nobody.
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

    // Draws the layer of a width x height component through paintLayer when
    // the fingerprint, the size or the display scale differ from the kept
    // image's (or nothing is kept), then the kept image into g.
    void draw(juce::Graphics& g, int width, int height, uint64_t fingerprint,
              const std::function<void(juce::Graphics&)>& paintLayer);
    // How many times the layer was drawn.
    int renders() const { return renderCount; }

private:
    juce::Image image;
    uint64_t kept = 0;
    float keptScale = 0.0f;
    int renderCount = 0;
};
