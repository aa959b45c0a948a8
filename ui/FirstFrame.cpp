// The toolkit's X11 declarations: this file hands the display a picture.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/FirstFrame.h"

#include <cstdlib>

namespace FirstFrame {
namespace {

#if JUCE_LINUX || JUCE_BSD
// An 8-bit channel value placed in a visual's colour mask.
unsigned long inMask(juce::uint8 value, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long top = mask >> shift;
    return ((value * top + 127u) / 255u) << shift;
}

// The picture as an image of the window's visual, 32 bits a pixel; null
// where the visual stores pixels otherwise.
XImage* imageOf(::Display* d, const XWindowAttributes& window, const juce::Image& picture)
{
    auto& x = *juce::X11Symbols::getInstance();
    XImage* image = x.xCreateImage(d, window.visual, (unsigned int)window.depth, ZPixmap, 0, nullptr,
                                   (unsigned int)window.width, (unsigned int)window.height, 32, 0);
    if (image == nullptr)
        return nullptr;
    // Freed by the image's own destroy function, with free().
    image->data = static_cast<char*>(std::calloc((size_t)image->bytes_per_line, (size_t)window.height));
    if (image->bits_per_pixel != 32 || image->data == nullptr) {
        x.xDestroyImage(image);
        return nullptr;
    }
    // Written in this machine's order; the client library puts it in the
    // display's.
    image->byte_order = juce::ByteOrder::isBigEndian() ? MSBFirst : LSBFirst;
    const unsigned long colourBits = image->red_mask | image->green_mask | image->blue_mask;
    const unsigned long opaque = window.depth == 32 ? 0xFFFFFFFFul & ~colourBits : 0;
    const juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::readOnly);
    const int width = juce::jmin(window.width, picture.getWidth());
    const int height = juce::jmin(window.height, picture.getHeight());
    for (int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<juce::uint32*>(image->data + (size_t)row * (size_t)image->bytes_per_line);
        for (int column = 0; column < width; ++column) {
            const juce::Colour c = pixels.getPixelColour(column, row);
            line[column] = (juce::uint32)(inMask(c.getRed(), image->red_mask) | inMask(c.getGreen(), image->green_mask)
                                          | inMask(c.getBlue(), image->blue_mask) | opaque);
        }
    }
    return image;
}
#endif

} // namespace

void prepare(juce::ComponentPeer& peer)
{
#if JUCE_LINUX || JUCE_BSD
    auto* box = dynamic_cast<juce::AlertWindow*>(&peer.getComponent());
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* d = windowing != nullptr ? windowing->getDisplay() : nullptr;
    if (box == nullptr || d == nullptr || box->getWidth() <= 0 || box->getHeight() <= 0)
        return;
    const auto window = (::Window)(juce::pointer_sized_uint)peer.getNativeHandle();
    // One show asks twice (brought to the front, then made visible); under a
    // window manager the window is not mapped yet the second time either.
    static juce::Component::SafePointer<juce::Component> lastBox;
    static ::Window lastWindow = 0;
    if (lastBox == box && lastWindow == window)
        return;

    auto& x = *juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    if (x.xGetWindowAttributes(d, window, &attributes) == 0 || attributes.map_state != IsUnmapped)
        return;
    // The size the window maps at: the display may not have it yet (a window
    // manager applies it in its own time, before the map that follows).
    const auto scale = (float)peer.getPlatformScaleFactor();
    attributes.width = juce::roundToInt((float)box->getWidth() * scale);
    attributes.height = juce::roundToInt((float)box->getHeight() * scale);
    const juce::Image picture = box->createComponentSnapshot(box->getLocalBounds(), true, scale);
    XImage* image = imageOf(d, attributes, picture);
    if (image == nullptr)
        return;
    const Pixmap background = x.xCreatePixmap(d, window, (unsigned int)attributes.width,
                                              (unsigned int)attributes.height, (unsigned int)attributes.depth);
    GC gc = x.xCreateGC(d, background, 0, nullptr);
    x.xPutImage(d, background, gc, image, 0, 0, 0, 0, (unsigned int)attributes.width, (unsigned int)attributes.height);
    // Not among the toolkit's own X functions; the window keeps the pixmap.
    XSetWindowBackgroundPixmap(d, window, background);
    x.xFreeGC(d, gc);
    x.xFreePixmap(d, background);
    x.xDestroyImage(image);
    lastBox = box;
    lastWindow = window;
#else
    juce::ignoreUnused(peer);
#endif
}

} // namespace FirstFrame
