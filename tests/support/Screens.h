// Writes a screenshot of a GUI test as build/screens/<name>.png, for review.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace screens {

// The folder CTest gives every test in ZEQ_SCREENS_DIR; the working folder otherwise.
inline juce::File folder()
{
    const char* dir = std::getenv("ZEQ_SCREENS_DIR");
    auto f = dir != nullptr ? juce::File(juce::String::fromUTF8(dir))
                            : juce::File::getCurrentWorkingDirectory().getChildFile("screens");
    f.createDirectory();
    return f;
}

// Saves the image; true when the file was written.
inline bool save(const juce::Image& image, const juce::String& name)
{
    const auto file = folder().getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, out);
}

// Renders a component (sized already) and saves it.
inline bool save(juce::Component& component, const juce::String& name)
{
    return save(component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f), name);
}

// Shows the component in a bare window of its own, lets the message loop run,
// saves it and returns its image; a null image when the file was not written.
inline juce::Image showAndSave(juce::Component& component, const juce::String& name)
{
    juce::DocumentWindow window(name, juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar(false);
    window.setTitleBarHeight(0);
    window.setContentNonOwned(&component, true);
    component.setVisible(true);
    window.setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    const bool saved = save(image, name);
    window.clearContentComponent();
    return saved ? image : juce::Image();
}

// True when some pixel of the image is exactly `colour`.
inline bool hasColour(const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getPixelARGB().getInARGBMaskOrder() == colour.getARGB())
                return true;
    return false;
}

} // namespace screens
