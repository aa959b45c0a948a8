#include "ui/PlotLayer.h"

#include <cstring>

void PlotLayer::Fingerprint::mix(uint64_t word)
{
    // Multiply and fold: every bit of a word reaches every bit of the hash.
    hash = (hash ^ word) * 0xbf58476d1ce4e5b9ull;
    hash ^= hash >> 31;
}

PlotLayer::Fingerprint& PlotLayer::Fingerprint::add(const void* data, size_t bytes)
{
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        mix(word);
    }
    uint64_t tail = bytes; // the length too: "ab" + "c" differs from "a" + "bc"
    for (; i < bytes; ++i)
        tail = (tail << 8) | p[i];
    mix(tail);
    return *this;
}

void PlotLayer::draw(juce::Graphics& g, int width, int height, uint64_t fingerprint,
                     const std::function<void(juce::Graphics&)>& paintLayer)
{
    if (width <= 0 || height <= 0)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt((float)width * scale), h = juce::roundToInt((float)height * scale);
    if (w <= 0 || h <= 0)
        return;
    if (image.isNull() || image.getWidth() != w || image.getHeight() != h || keptScale != scale
        || kept != fingerprint) {
        if (image.isNull() || image.getWidth() != w || image.getHeight() != h)
            image = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        else
            image.clear(image.getBounds());
        juce::Graphics layer(image);
        if (scale != 1.0f)
            layer.addTransform(juce::AffineTransform::scale(scale));
        paintLayer(layer);
        kept = fingerprint;
        keptScale = scale;
        ++renderCount;
    }
    if (scale == 1.0f)
        g.drawImageAt(image, 0, 0);
    else
        g.drawImageTransformed(image, juce::AffineTransform::scale(1.0f / scale));
}
