// Where a box draws its icon and text, and the fitting that makes its window
// hold them: one icon size in every box, inside its top-left corner; a margin
// right of the text; the box's own controls below the icon; a component wider
// than the box's standard width whole.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace AlertBoxLayout {

constexpr int iconSize = 64;
constexpr int iconInset = 16;  // from the box's top and left edges
constexpr int textLeft = 110;  // text beside an icon starts here
constexpr int textTop = 30;    // the text's first line
constexpr int margin = 24;     // kept free right of the text and below the icon
constexpr int borderWidth = 2; // the outline round the box

// The icon's place in a box.
juce::Rectangle<int> iconArea();

// Widens and lengthens a box laid out by the toolkit (its buttons and
// components added) so that its text keeps the margin from the right edge
// and no control lies under the icon; a component wider than the box gets a
// box as wide as the display allows. The box keeps its centre. `message` is
// the box's message, as the box was made with it.
void fit(juce::AlertWindow& window, const juce::String& message);

} // namespace AlertBoxLayout
