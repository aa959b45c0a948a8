/*
 * Builds a drawable from the embedded SVG once, in the constructor, and scales it into the
 * component on each paint.
 */
#include "roomwright/controller/Wordmark.h"

namespace
{
constexpr int kWidth = 360, kHeight = 80;
constexpr int kMargin = 8;

const char* const kSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="320" height="62" viewBox="0 0 320 62">
  <rect x="2" y="34" width="10" height="24" rx="2" fill="#63a8ff"/>
  <rect x="16" y="20" width="10" height="38" rx="2" fill="#63a8ff"/>
  <rect x="30" y="6" width="10" height="52" rx="2" fill="#63a8ff"/>
  <text x="52" y="50" font-family="Sans" font-size="44" fill="#ffffff">Roomwright</text>
</svg>)svg";
} // namespace

Wordmark::Wordmark() : mark(createDrawable())
{
    setSize(kWidth, kHeight);
}

std::unique_ptr<juce::Drawable> Wordmark::createDrawable()
{
    // kSvg must stay well-formed XML: parseXML returns null on a parse error.
    return juce::Drawable::createFromSVG(*juce::parseXML(kSvg));
}

void Wordmark::paint(juce::Graphics& g)
{
    // At 360 x 80 the margin leaves 344 x 64 for the mark.
    if (mark != nullptr)
        mark->drawWithin(g, getLocalBounds().reduced(kMargin).toFloat(), juce::RectanglePlacement::centred, 1.0f);
}
