// The 16 colours that tell curves (and linked channels) apart, in the order
// they are handed out.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace curvePalette
{
constexpr int size = 16;

constexpr juce::uint32 argb[size] = {
    0xffffffff, 0xffff0000, 0xff00ff00, 0xff0000ff, //
    0xff00ffff, 0xffff00ff, 0xffffff00, 0xffff7f7f, //
    0xff7fff7f, 0xff7f7fff, 0xff007f7f, 0xff7f007f, //
    0xff7f7f00, 0xffffa500, 0xffa52a2a, 0xffdda0dd, //
};

// Entry index mod 16 (negative indices wrap as well).
inline juce::Colour colour(int index)
{
    return juce::Colour(argb[((index % size) + size) % size]);
}
} // namespace curvePalette
