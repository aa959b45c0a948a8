/*
 * Turns content limits into window limits by adding the native frame. set() and the listener
 * callbacks all end in apply(), which touches the window only when the framed result differs from
 * the last.
 */
#include "ui/ContentSizeLimits.h"

ContentSizeLimits::ContentSizeLimits(juce::ResizableWindow& w) : window(w)
{
    window.addComponentListener(this);
}

ContentSizeLimits::~ContentSizeLimits()
{
    window.removeComponentListener(this);
}

void ContentSizeLimits::set(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    limits = { minWidth, minHeight, maxWidth, maxHeight };
    given = true;
    applied = {};
    apply();
}

void ContentSizeLimits::apply()
{
    if (!given || applying)
        return;
    const juce::ComponentPeer* peer = window.isOnDesktop() ? window.getPeer() : nullptr;
    juce::BorderSize<int> now;
    if (peer != nullptr)
        if (const auto known = peer->getFrameSizeIfPresent())
            now = *known;
    // Only the least size gains the frame: height 400 with a 30 pixel title bar gives 430.
    const juce::Rectangle<int> wanted(limits.getX() + now.getLeftAndRight(), limits.getY() + now.getTopAndBottom(),
                                      limits.getWidth(), limits.getHeight());
    if (wanted == applied)
        return;
    // Resizing the window here calls apply() again through the listener; the flag makes that call
    // return.
    const juce::ScopedValueSetter<bool> inside(applying, true);
    applied = wanted;
    // Also brings the window up to the new least size.
    window.setResizeLimits(wanted.getX(), wanted.getY(), juce::jmax(wanted.getX(), wanted.getWidth()),
                           juce::jmax(wanted.getY(), wanted.getHeight()));
}
