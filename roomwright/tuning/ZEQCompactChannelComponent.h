// One loudspeaker channel of the gain and delay panel: its name, size,
// polarity, trim gain and trim delay. Edits go into the controller's working
// mixer and are applied full at once; with a link preset active, gain, delay
// and polarity move the channel's whole link group. A mouse-up outside the
// controls opens the channel's link menu (or selects, by link mode).
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/project/MixerValueRanges.h"
#include "ui/MenuComboBox.h"
#include "ui/SliderWithEndPoints.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ZEQCompactChannelComponent : public juce::Component,
                                   public juce::ComboBox::Listener,
                                   public juce::Button::Listener,
                                   public juce::Slider::Listener
{
public:
    static constexpr int stripWidth = 528, stripHeight = 24;
    // The gain slider's minimum is the device's "off", in single precision;
    // a channel set to it is kept as muted.
    static constexpr double gainMinimum = mixer_range::gainTrimOffDb;
    static constexpr double gainMaximum = mixer_range::gainTrimMaxDb;
    static constexpr float mutedGainDb = mixer_range::mutedGainTrimDb;
    static constexpr double delayMinimum = -50.0, delayMaximum = 50.0;
    // Size combo: 0 shown, 1 shown disabled, 2 hidden.
    enum SizeMode { sizeShown = 0, sizeDisabled = 1, sizeHidden = 2 };

    // subwoofer: 1 a subwoofer, 0 not, -1 the two-output model (no size choice).
    ZEQCompactChannelComponent(MEZDelegate* delegate, const juce::String& name, int channel, int subwoofer);
    ~ZEQCompactChannelComponent() override;

    // Shows the values; no control notifies.
    void refresh(int size, float gainDb, float delayMs, bool inverted, int sizeMode);

    // The channels linked to channel c by the working display's link mode, c excluded.
    static std::vector<int> linkedChannels(const MEZDelegate& delegate, int c);
    // The name label's background for channel c.
    static juce::Colour nameColour(const MEZDelegate& delegate, int c);
    // The delay a gesture from start reaches at raw value v: a power curve
    // that is fine near the start and still reaches both ends.
    static float curvedDelay(float start, float v);

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;

    int getChannel() const { return channel; }

private:
    // The last step of a gesture on a slider: its value, as the slider ends it.
    void finishGesture(juce::Slider* slider);
    void editGain();
    // Stores the channel's new delay, moves the linked channels by the same step.
    void storeDelay(float delayMs);
    void apply();

    MEZDelegate* delegate;
    // The drag under way on a slider; it ends with the strip when a rebuild
    // removes the strip in the middle of it.
    std::unique_ptr<MEZDelegate::MixerDrag> drag;
    const int channel;
    const int subwoofer;
    int gestureCount = 0;      // delay value changes since the last drag end
    float gestureStart = 0.0f; // ms, the stored delay when the gesture began
    float lastRaw = 0.0f;      // ms, the slider's last raw value

    MenuComboBox sizeCombo { "speaker size menu" };
    juce::Label nameLabel { "name label" };
    juce::TextButton polarityButton { "INV" };
    SliderWithEndPoints gainSlider { "gain slider" };
    juce::Slider delaySlider { "delay slider" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQCompactChannelComponent)
};
