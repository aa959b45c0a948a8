// The Outputs page's view of the mirror: which outputs it lists, in what
// order, and the calibration rearranged into that order.
#include "setwright/ZEQDelegate.h"

#include "device/zeq_formats.h"
#include "setwright/ZEQMainComponent.h"

namespace {

// The page shows an LFE gain of -96 (off) as just below its range.
constexpr float lfeOffDb = -96.0f;
constexpr float lfeShownOffDb = -10.5f;

} // namespace

// Besides the two arrays this fills channelList and channelCount, which getCalibrationView reads,
// so it has to run before that method, as it does in refreshOutputsPage.
void ZEQDelegate::getOutputChannelLists(juce::StringArray& names, juce::Array<int>& flags)
{
    channelCount = listOutputChannels(mirror.setup.speaker, getModelCode(), names, flags, channelList);
}

// Entry k of names, flags and channels describes the same page row. The channels array must have
// room for ZEQ_NUM_OUTPUTS entries; those past the returned count keep their old contents.
int ZEQDelegate::listOutputChannels(const zeq_speaker_config& config, int model, juce::StringArray& names,
                                    juce::Array<int>& flags, int* channels)
{
    names.clear();
    flags.clear();
    zeq_speaker_config normalised;
    zeq_check_speaker_config(&normalised, &config, model);
    unsigned mainMask = 0, subMask = 0;
    const unsigned used = zeq_speaker_config_masks(&normalised, model, &mainMask, &subMask);
    mainMask = zeq_output_mask_for_model(mainMask, model);

    int count = 0;
    for (unsigned i = 0; i < ZEQ_NUM_OUTPUTS; ++i) {
        const unsigned bit = 1u << i;
        if ((used & bit) == 0)
            continue;
        const bool subFifteen = i == ZEQ_OUT_SUB && (subMask & bit) != 0;
        // The value 2 marks an output outside the main mask and the value 1 one inside the sub
        // mask. An output in the main mask alone gets 0, in both 1, in the sub mask alone 3.
        // ZEQ_OUT_SUB in the sub mask gets 1 at most, because subFifteen holds back the 2.
        int flag = ((mainMask & bit) == 0 && !subFifteen) ? 2 : 0;
        if ((subMask & bit) != 0)
            flag |= 1;
        // Labels come from the configuration as stored, not the normalised copy.
        char label[ZEQ_LABEL_SIZE] = {};
        zeq_output_label(label, &config, model, i);
        // The skip comes before the three additions, so an output without a label leaves no gap
        // between the lists.
        if (label[0] == '\0')
            continue;
        names.add(label);
        flags.add(flag);
        channels[count++] = (int)i;
    }
    return count;
}

void ZEQDelegate::getCalibrationView(zeq_calibration& view) const
{
    arrangeCalibrationView(mirror.calibration, channelList, channelCount, view);
}

// The view must not be the same object as the calibration, since rows are overwritten while later
// ones are still read from the source. With channels {0, 1, 5} and count 3, row 2 shows output 5
// and the rows from 3 on are blank.
void ZEQDelegate::arrangeCalibrationView(const zeq_calibration& calibration, const int* channels, int count,
                                         zeq_calibration& view)
{
    view = calibration;
    for (int k = 0; k < ZEQ_NUM_CHANNELS; ++k) {
        if (k < count) {
            view.channel[k] = calibration.channel[channels[k]];
            continue;
        }
        zeq_channel& blank = view.channel[k];
        blank.gain_dB = 0;
        blank.delay_ms = 0;
        blank.polarity = 0;
        blank.spk_size = 0;
        for (auto& cell : blank.eq)
            zeq_eq_cell_init(&cell);
    }
    // The exact comparison works because -96 has an exact float value. The replacement goes into
    // the view alone; the source calibration keeps -96.
    if (calibration.lfe_gain_dB == lfeOffDb)
        view.lfe_gain_dB = lfeShownOffDb;
}

// The window pointer is kept for the refresh and notify methods below and for the tab commands;
// while it is null they do nothing.
void ZEQDelegate::refreshPages(ZEQMainComponent* main)
{
    mainComponent = main;
    refreshOutputsPage();
}

void ZEQDelegate::refreshOutputsPage()
{
    if (mainComponent == nullptr)
        return;
    juce::StringArray names;
    juce::Array<int> flags;
    getOutputChannelLists(names, flags);
    zeq_calibration view;
    getCalibrationView(view);
    mainComponent->getOutputsPage().refresh(names, view, flags);
}

void ZEQDelegate::refreshSetupPage()
{
    if (mainComponent != nullptr)
        mainComponent->getControlsPage().refreshSetup(mirror.setup);
}

void ZEQDelegate::refreshAdhocSliders()
{
    if (mainComponent != nullptr)
        mainComponent->getControlsPage().refreshAdhoc(mirror.adhoc);
}

void ZEQDelegate::notifyPresetsChanged()
{
    if (mainComponent != nullptr)
        mainComponent->presetsChanged(&mirror.presets);
}

void ZEQDelegate::notifyInputsChanged()
{
    if (mainComponent != nullptr)
        mainComponent->inputsChanged(&mirror.inputs);
}

void ZEQDelegate::notifyControlChanged()
{
    if (mainComponent != nullptr)
        mainComponent->controlChanged(nullptr, &mirror.control, nullptr);
}

void ZEQDelegate::refreshEveryPage()
{
    if (mainComponent == nullptr)
        return;
    notifyPresetsChanged();
    notifyInputsChanged();
    refreshOutputsPage();
    refreshSetupPage();
    refreshAdhocSliders();
    refreshInfoPage();
}

void ZEQDelegate::refreshInfoPage()
{
    if (mainComponent != nullptr)
        mainComponent->getControlsPage().refreshInfo(mirror.version);
}
