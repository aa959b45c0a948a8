/*
 * Draws one preset's picture into a new image, first the room plan and then the table beside it.
 * The preset number becomes three flags (open side, listening place at the rear wall, side of the
 * opening) that choose the image size, the position table and the geometry. The positions are
 * gathered in one array, which the plan and the table both walk in the same order, so a square's
 * number agrees with its row. Later shapes cover earlier ones, so the order of the drawing steps
 * matters.
 */
#include "roomwright/measurement/PositionPresetPicture.h"

#include <algorithm>
#include <cmath>

namespace
{
// Colours of the picture.
const juce::Colour kPaper(0xffffffff);
const juce::Colour kFloor(0xff3a6fc4);
const juce::Colour kWall(0xff1c2430);
const juce::Colour kSpeaker(0xff20242a);
const juce::Colour kOpenFloor(0xff8fb3e8);
const juce::Colour kTableLine(0xff707070);
const juce::Colour kText(0xff101010);
const juce::Colour kSeat(0xffffd23f);  // S, SL, SR
const juce::Colour kSide(0xff5ed16a);  // L, R
const juce::Colour kFront(0xffff8a3d); // front pairs
const juce::Colour kRear(0xffd94ad9);  // rear pair
const juce::Colour kAway(0xff3fd6d6);  // off-listening points

// x and y count in room sides, with y growing from the front wall to the rear. Copies of a
// Position share the label and description text, which are string literals in the tables below.
struct Position
{
    const char* label;
    const char* description;
    float x, y; // within the room, 0..1 from the front-left corner
    juce::Colour colour;
};

// The nine positions of the standard layout and of the sweet spot at the rear wall.
const Position kStandard[] = {
    {"S", "Sweet spot (centre)", 0.50f, 0.55f, kSeat},
    {"SL", "10 cm left of S", 0.45f, 0.55f, kSeat},
    {"SR", "10 cm right of S", 0.55f, 0.55f, kSeat},
    {"L", "Left of S (or the seat left of it)", 0.30f, 0.55f, kSide},
    {"R", "Right of S (or the seat right of it)", 0.70f, 0.55f, kSide},
    {"FL", "Front left of S", 0.38f, 0.38f, kFront},
    {"FR", "Front right of S", 0.62f, 0.38f, kFront},
    {"RL", "Rear left of S", 0.38f, 0.72f, kRear},
    {"RR", "Rear right of S", 0.62f, 0.72f, kRear},
};
// Must keep as many entries as kStandard: render() picks one of the two arrays in a conditional
// expression, and the result can be looped over only if both have the same type, length included.
const Position kAtWall[] = {
    {"S", "Sweet spot (centre), at the rear wall", 0.50f, 0.86f, kSeat},
    {"SL", "10 cm left of S", 0.45f, 0.86f, kSeat},
    {"SR", "10 cm right of S", 0.55f, 0.86f, kSeat},
    {"L", "Left of S (or the seat left of it)", 0.30f, 0.86f, kSide},
    {"R", "Right of S (or the seat right of it)", 0.70f, 0.86f, kSide},
    {"FL", "Front left of S", 0.38f, 0.70f, kFront},
    {"FR", "Front right of S", 0.62f, 0.70f, kFront},
    {"FL 2", "Second front left, further forward", 0.38f, 0.52f, kFront},
    {"FR 2", "Second front right, further forward", 0.62f, 0.52f, kFront},
};
// The x values are not drawn as they stand: render() replaces them on its copies, to the left or
// the right of the room. The y values fall inside the open part, which spans 0.25 to 0.90 of the
// room's depth.
const Position kOffPoints[] = {
    {"O1", "Off-listening point in the open part", 0.0f, 0.40f, kAway},
    {"O2", "Off-listening point in the open part", 0.0f, 0.70f, kAway},
};

// Leaves the bold number font and the text colour set on g, so a caller must set its own again
// before it draws anything else.
void drawSquare(juce::Graphics& g, juce::Point<float> centre, float size, juce::Colour colour, int number)
{
    const auto box = juce::Rectangle<float>(size, size).withCentre(centre);
    g.setColour(colour);
    g.fillRect(box);
    g.setColour(kWall);
    g.drawRect(box, size * 0.06f);
    g.setColour(kText);
    g.setFont(juce::Font(size * 0.6f, juce::Font::bold));
    g.drawText(juce::String(number), box, juce::Justification::centred, false);
}
} // namespace

juce::Image PositionPresetPicture::render(int preset)
{
    if (preset < 1 || preset > 6)
        return {};
    // Presets 1 and 2 are the closed rooms, standard and at the rear wall. Presets 3 and 4 are the
    // standard layout with the opening on the left and on the right, and 5 and 6 are the same for
    // the rear wall.
    const bool open = preset >= 3;
    const bool atWall = preset == 2 || preset == 5 || preset == 6;
    const bool openLeft = preset == 3 || preset == 5;
    // A closed room gives 3006 x 0.25 = 751.5, rounded to 752, by 1928 x 0.25 = 482 pixels.
    const int width = juce::roundToInt((open ? kOpenWidth : kClosedWidth) * kScale);
    const int height = juce::roundToInt((open ? kOpenHeight : kClosedHeight) * kScale);

    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(kPaper);

    const float h = static_cast<float>(height);
    const float margin = h * 0.06f;
    const float roomSize = h - 2.0f * margin;
    const float openWidth = open ? roomSize * 0.45f : 0.0f;
    // The room, with the open part beside it.
    float roomX = margin + (open && openLeft ? openWidth : 0.0f);
    const juce::Rectangle<float> room(roomX, margin, roomSize, roomSize);
    const float wall = h * 0.012f;

    if (open) {
        // The open part shares an edge with the room: on the left it ends at room.getX(), because
        // roomX was moved right by openWidth, and on the right it starts at room.getRight().
        const juce::Rectangle<float> part(openLeft ? margin : room.getRight(), margin + roomSize * 0.25f, openWidth,
                                          roomSize * 0.65f);
        g.setColour(kOpenFloor);
        g.fillRect(part);
        g.setColour(kWall);
        g.drawRect(part, wall);
    }
    g.setColour(kFloor);
    g.fillRect(room);
    g.setColour(kWall);
    g.drawRect(room, wall);
    // Must follow both outlines, since it paints over them. Each outline lies inside its own
    // rectangle, so a strip two walls wide, centred on the shared edge, covers both. It runs from
    // 0.30 to 0.85 of the depth, which leaves some wall at either end of the open part.
    if (open) {
        // The gap through which the room opens to the side.
        const float gapX = openLeft ? room.getX() - wall : room.getRight() - wall;
        g.setColour(kOpenFloor);
        g.fillRect(juce::Rectangle<float>(gapX, margin + roomSize * 0.30f, 2.0f * wall, roomSize * 0.55f));
    }

    // The two front loudspeakers.
    g.setColour(kSpeaker);
    const juce::Rectangle<float> speaker(roomSize * 0.09f, roomSize * 0.06f);
    g.fillRect(speaker.withCentre({room.getX() + roomSize * 0.25f, room.getY() + roomSize * 0.08f}));
    g.fillRect(speaker.withCentre({room.getX() + roomSize * 0.75f, room.getY() + roomSize * 0.08f}));

    juce::Array<Position> positions;
    for (const Position& p : atWall ? kAtWall : kStandard)
        positions.add(p);
    if (open) {
        // p is a copy, so the constant table stays unchanged. A quarter of a room side beyond the
        // wall lies within the open part, which is 0.45 wide. Added last, these points get the
        // numbers 10 and 11.
        for (Position p : kOffPoints) {
            p.x = openLeft ? -0.25f : 1.25f;
            positions.add(p);
        }
    }
    const float square = roomSize * 0.055f;
    for (int i = 0; i < positions.size(); ++i) {
        const Position& p = positions.getReference(i);
        // With a height of 482 the margin is 28.92 and the room side 424.16, so S at (0.50, 0.55)
        // is centred near pixel (241, 262).
        drawSquare(g, {room.getX() + p.x * roomSize, room.getY() + p.y * roomSize}, square, p.colour, i + 1);
    }

    // The table: Point, Label, Description.
    const float tableX = (open ? margin + roomSize + openWidth : margin + roomSize) + margin;
    const float tableW = static_cast<float>(width) - tableX - margin;
    // The heading and nine positions take ten rows, or twelve with the two off-listening points,
    // so thirteen rows always leave one spare.
    const float rowH = roomSize / 13.0f;
    const juce::Font headingFont(rowH * 0.45f, juce::Font::bold);
    const juce::Font rowFont(rowH * 0.5f);
    const char* headings[3] = {"Point", "Label", "Description"};
    // Each column as wide as its widest text, and a gap before the next.
    const float gap = rowH * 0.4f;
    float labelWidth = headingFont.getStringWidthFloat(headings[1]);
    for (const Position& p : positions)
        labelWidth = std::max(labelWidth, rowFont.getStringWidthFloat(p.label));
    // The number squares need this minimum: each is 0.7 of a row wide and centred at 0.4, so it
    // reaches to 0.75.
    const float pointWidth = std::max(headingFont.getStringWidthFloat(headings[0]), rowH * 0.8f);
    const float columns[3] = {tableX, tableX + pointWidth + gap, tableX + pointWidth + labelWidth + 2.0f * gap};
    const float descriptionW = tableX + tableW - columns[2];
    g.setFont(headingFont);
    g.setColour(kText);
    for (int c = 0; c < 3; ++c) {
        const float right = c < 2 ? columns[c + 1] - gap : tableX + tableW;
        g.drawText(headings[c], juce::Rectangle<float>(columns[c], margin, right - columns[c], rowH),
                   juce::Justification::centredLeft, false);
    }
    g.setColour(kTableLine);
    g.drawLine(tableX, margin + rowH, tableX + tableW, margin + rowH, 1.5f);
    g.setFont(rowFont);
    for (int i = 0; i < positions.size(); ++i) {
        const Position& p = positions.getReference(i);
        const float y = margin + rowH * static_cast<float>(i + 1);
        drawSquare(g, {columns[0] + rowH * 0.4f, y + rowH * 0.5f}, rowH * 0.7f, p.colour, i + 1);
        g.setColour(kText);
        // Needed for each row, as drawSquare() has just set its own font.
        g.setFont(rowFont);
        g.drawText(p.label, juce::Rectangle<float>(columns[1], y, labelWidth + gap, rowH),
                   juce::Justification::centredLeft, false);
        // Descriptions are not measured like the labels. They get the width that is left, and may
        // wrap to two lines and be squeezed to 0.7 of their width to fit it.
        g.drawFittedText(p.description, juce::Rectangle<float>(columns[2], y, descriptionW, rowH).toNearestInt(),
                         juce::Justification::centredLeft, 2, 0.7f);
        g.setColour(kTableLine);
        g.drawLine(tableX, y + rowH, tableX + tableW, y + rowH, 0.5f);
    }
    return image;
}
