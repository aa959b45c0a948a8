#include "ui/PlotLayer.h"

#include <cstring>
#include <memory>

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

namespace {

// The component-sized image of g's display scale, made anew when it has
// another size or format; true when it was.
bool fit(juce::Image& image, int w, int h, juce::Image::PixelFormat format)
{
    if (image.isValid() && image.getWidth() == w && image.getHeight() == h && image.getFormat() == format)
        return false;
    image = juce::Image(format, w, h, true, juce::SoftwareImageType());
    return true;
}

// Copies the pixels of area from one image into the other, of one size and format.
void copyPixels(const juce::Image& from, juce::Image& to, juce::Rectangle<int> area)
{
    area = area.getIntersection(from.getBounds());
    if (area.isEmpty())
        return;
    const juce::Image::BitmapData source(from, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    const juce::Image::BitmapData target(to, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                         juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy(target.getLinePointer(y), source.getLinePointer(y),
                    (size_t)area.getWidth() * (size_t)source.pixelStride);
}

} // namespace

void PlotLayer::draw(juce::Graphics& g, int width, int height, bool opaque, const Parts& parts)
{
    if (width <= 0 || height <= 0)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt((float)width * scale), h = juce::roundToInt((float)height * scale);
    if (w <= 0 || h <= 0)
        return;
    const auto format = opaque ? juce::Image::RGB : juce::Image::ARGB;
    const auto scaled = [scale](juce::Image& image) {
        auto context = std::make_unique<juce::Graphics>(image);
        if (scale != 1.0f)
            context->addTransform(juce::AffineTransform::scale(scale));
        return context;
    };

    bool axesChanged = fit(axes, w, h, format);
    axesChanged = fit(full, w, h, format) || axesChanged;
    if (axesChanged || keptScale != scale || keptAxes != parts.axesFingerprint) {
        if (!opaque)
            axes.clear(axes.getBounds());
        parts.paintAxes(*scaled(axes));
        keptAxes = parts.axesFingerprint;
        keptScale = scale;
        axesChanged = true;
    }
    if (axesChanged || keptCurves != parts.curvesFingerprint) {
        // Away from where the curves were drawn the copy of the axes holds.
        if (axesChanged)
            drawn = full.getBounds();
        for (const auto& r : drawn)
            copyPixels(axes, full, r);
        drawn.clear();
        for (const auto& r : parts.paintCurves(*scaled(full), full))
            drawn.add((r.toFloat() * scale).getSmallestIntegerContainer().expanded(1));
        keptCurves = parts.curvesFingerprint;
        ++renderCount;
    }

    // Only the part that is repainted: a pointer move asks for a few strips.
    const auto area = g.getClipBounds().getIntersection({ 0, 0, width, height });
    if (area.isEmpty())
        return;
    if (scale == 1.0f) {
        g.drawImageAt(full.getClippedImage(area), area.getX(), area.getY());
    } else {
        const auto pixels = (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection(full.getBounds());
        g.drawImageTransformed(full.getClippedImage(pixels),
                               juce::AffineTransform::translation((float)pixels.getX(), (float)pixels.getY())
                                   .scaled(1.0f / scale));
    }
}
