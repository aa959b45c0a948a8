#include "ui/ColumnSpans.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float none = std::numeric_limits<float>::infinity();

} // namespace

void ColumnSpans::begin(int left_, int columns_, float lineWidth)
{
    left = left_;
    columns = std::max(0, columns_);
    halfWidth = std::max(0.5f, lineWidth / 2.0f);
    low.assign((size_t)columns * kSteps, none);
    high.assign((size_t)columns * kSteps, -none);
    enter.assign((size_t)columns, none);
    leave.assign((size_t)columns, -none);
    broken = true;
    fell = false;
    anySegment = false;
    lowest = none;
    highest = -none;
}

juce::Range<float> ColumnSpans::rows() const
{
    if (!anySegment || !(lowest <= highest))
        return {};
    return { lowest - halfWidth, highest + halfWidth };
}

void ColumnSpans::add(float x, float y)
{
    if (!broken) {
        if (x < lastX)
            fell = true;
        else
            addSegment(lastX, lastY, x, y);
    }
    broken = false;
    lastX = x;
    lastY = y;
}

void ColumnSpans::breakLine()
{
    broken = true;
}

void ColumnSpans::addSegment(float x0, float y0, float x1, float y1)
{
    anySegment = true;
    const int steps = columns * kSteps;
    // In steps from the first column's left edge.
    const float u0 = (x0 - (float)left) * kSteps, u1 = (x1 - (float)left) * kSteps;
    if (u1 < 0.0f || u0 > (float)steps || steps == 0)
        return;
    const float ua = std::max(u0, 0.0f), ub = std::min(u1, (float)steps);
    const float slope = u1 > u0 ? (y1 - y0) / (u1 - u0) : 0.0f;
    const auto at = [&](float u) { return u1 > u0 ? y0 + (u - u0) * slope : y0; };
    lowest = std::min({ lowest, y0, y1 });
    highest = std::max({ highest, y0, y1 });

    const int first = std::min((int)ua, steps - 1), last = std::min((int)ub, steps - 1);
    if (first == last) {
        // The common case of a dense line: the segment stays inside one step.
        const float ya = at(ua), yb = u1 > u0 ? at(ub) : y1;
        low[(size_t)first] = std::min({ low[(size_t)first], ya, yb });
        high[(size_t)first] = std::max({ high[(size_t)first], ya, yb });
    } else {
        for (int b = first; b <= last; ++b) {
            const float ya = at(std::max(ua, (float)b)), yb = at(std::min(ub, (float)(b + 1)));
            low[(size_t)b] = std::min({ low[(size_t)b], ya, yb });
            high[(size_t)b] = std::max({ high[(size_t)b], ya, yb });
        }
    }
    for (int c = first / kSteps; c <= last / kSteps; ++c) {
        enter[(size_t)c] = std::min(enter[(size_t)c], std::max(x0, (float)(left + c)));
        leave[(size_t)c] = std::max(leave[(size_t)c], std::min(x1, (float)(left + c + 1)));
    }
}

template <typename Span>
void ColumnSpans::forEachSpan(Span span) const
{
    if (!anySegment || columns == 0)
        return;
    // The pen is round and stands at the column's centre, where the stroke's
    // edge decides whether a pixel is more than half covered: a step whose
    // centre is d from there reaches sqrt(r^2 - d^2) above and below the
    // line. allowance[j] for the step j - reach of the column.
    const float r = halfWidth;
    const int reach = (int)std::ceil(r * kSteps);
    std::vector<float> allowance((size_t)(kSteps + 2 * reach));
    for (size_t j = 0; j < allowance.size(); ++j) {
        const float d = std::abs(((float)j - (float)reach + 0.5f) / kSteps - 0.5f);
        allowance[j] = d < r ? std::sqrt(r * r - d * d) : -1.0f;
    }
    const int steps = columns * kSteps;
    for (int c = 0; c < columns; ++c) {
        if (!(enter[(size_t)c] <= leave[(size_t)c]))
            continue;
        float top = none, bottom = -none;
        const int first = c * kSteps - reach;
        for (int b = std::max(0, first); b <= std::min(steps - 1, first + (int)allowance.size() - 1); ++b) {
            const float a = allowance[(size_t)(b - first)];
            if (a < 0.0f || !(low[(size_t)b] <= high[(size_t)b]))
                continue;
            top = std::min(top, low[(size_t)b] - a);
            bottom = std::max(bottom, high[(size_t)b] + a);
        }
        if (!(top <= bottom))
            continue;
        // Where the line starts or ends inside the column it covers only
        // that part, as the stroke's flat end does; a line that only rises
        // or falls there is as wide as the pen.
        float x0 = enter[(size_t)c], x1 = leave[(size_t)c];
        if (x1 <= x0) {
            x0 = std::max((float)(left + c), x0 - r);
            x1 = std::min((float)(left + c + 1), x1 + r);
        }
        span(x0, x1, top, bottom);
    }
}

void ColumnSpans::draw(juce::Graphics& g) const
{
    forEachSpan([&g](float x0, float x1, float top, float bottom) {
        g.fillRect(juce::Rectangle<float>(x0, top, x1 - x0, bottom - top));
    });
}

namespace {

// Blends colour into one pixel at coverage 0..1.
template <typename Pixel>
inline void cover(juce::uint8* p, juce::PixelARGB colour, float coverage)
{
    if (coverage > 0.0f)
        reinterpret_cast<Pixel*>(p)->blend(colour, (juce::uint32)std::min(256.0f, coverage * 256.0f));
}

// Fills one column's span in the pixels of data (clip's top left at its
// origin): the partly covered end pixels by their coverage, the rows between
// whole.
template <typename Pixel>
void fillColumn(const juce::Image::BitmapData& data, juce::Rectangle<int> clip, juce::PixelARGB colour,
                bool opaque, int x, float width, float top, float bottom)
{
    top = std::max(top, (float)clip.getY());
    bottom = std::min(bottom, (float)clip.getBottom());
    if (!(top < bottom))
        return;
    const int first = (int)top, last = std::min((int)bottom, clip.getBottom() - 1);
    auto* p = data.getPixelPointer(x - clip.getX(), first - clip.getY());
    if (first == last) {
        cover<Pixel>(p, colour, width * (bottom - top));
        return;
    }
    cover<Pixel>(p, colour, width * ((float)(first + 1) - top));
    p += data.lineStride;
    if (width >= 1.0f && opaque) {
        for (int y = first + 1; y < last; ++y, p += data.lineStride)
            reinterpret_cast<Pixel*>(p)->set(colour);
    } else if (width >= 1.0f) {
        for (int y = first + 1; y < last; ++y, p += data.lineStride)
            reinterpret_cast<Pixel*>(p)->blend(colour);
    } else {
        for (int y = first + 1; y < last; ++y, p += data.lineStride)
            cover<Pixel>(p, colour, width);
    }
    cover<Pixel>(p, colour, width * (bottom - (float)last));
}

template <typename Pixel, typename ForEach>
void fillSpans(juce::Image& image, juce::Rectangle<int> clip, juce::Colour colour, ForEach forEach)
{
    const juce::Image::BitmapData data(image, clip.getX(), clip.getY(), clip.getWidth(), clip.getHeight(),
                                       juce::Image::BitmapData::readWrite);
    const juce::PixelARGB argb = colour.getPixelARGB();
    const bool opaque = colour.isOpaque();
    forEach([&](float x0, float x1, float top, float bottom) {
        const int x = (int)std::floor(x0);
        if (x >= clip.getX() && x < clip.getRight())
            fillColumn<Pixel>(data, clip, argb, opaque, x, std::min(1.0f, x1 - x0), top, bottom);
    });
}

} // namespace

void ColumnSpans::draw(juce::Image& image, juce::Rectangle<int> clip, juce::Colour colour) const
{
    clip = clip.getIntersection(image.getBounds());
    if (clip.isEmpty())
        return;
    const auto forEach = [this](auto span) { forEachSpan(span); };
    if (image.getFormat() == juce::Image::RGB)
        fillSpans<juce::PixelRGB>(image, clip, colour, forEach);
    else if (image.getFormat() == juce::Image::ARGB)
        fillSpans<juce::PixelARGB>(image, clip, colour, forEach);
}
