// The four processing panels against the simulated device: what each edit
// sends, step by step, as the simulator's request log shows.
#include "MixerPanelFixture.h"
#include "ui/widget_input.h"

using namespace mixerpanels;

namespace
{
// Device commands: group | 0x40 for a write, then the id.
const bytes kBassTrim = {0x45, 6};
// Used as a prefix only; the order value that follows it in the payload is not compared.
const bytes kCrossover1Order = {0x45, 1, 0};
const bytes kCrossover1Frequency = {0x45, 2, 0};
const bytes kSubsonic = {0x44, 6};
const bytes kSubOverhead = {0x45, 4};
const bytes kTrebleGain = {0x42, 8, 0};
const bytes kCenter = {0x42, 4, 0};
// A whole payload without a value, expected right after the centre value.
const bytes kApplyPresets = {0x42, 14};

// Low byte first, so 300 becomes 44, 1. Bits above the lowest 16 are dropped.
bytes little16(int v)
{
    return {(uint8_t)(v & 0xFF), (uint8_t)((v >> 8) & 0xFF)};
}

bool startsWith(const bytes& b, const bytes& prefix)
{
    // The length is tested first, so a payload shorter than the prefix is a plain mismatch and is
    // never read past its end.
    return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

// The panels are members, built after the base class has started the controller and destroyed
// before the delegate they point to.
class PanelsOnline : public OnlinePanelFixture
{
protected:
    void SetUp() override
    {
        OnlinePanelFixture::SetUp();
        // The sliders need a size before a mouse can be used on them, since SliderMouse turns
        // values into positions on the track.
        for (auto [panel, height] : stack.panels())
            panel->setSize(700, height);
        // A small loudspeaker: the bass management panel is enabled.
        setLoudspeakers(4, 1u << 3);
        delegate.project.mixer.spk_size[0] = 1;
        // The panels were built before these settings were made, so they have to read them again.
        refreshAll();
    }

    void refreshAll() { stack.refresh(); }

    // Makes the working mixer the device's, sent by a full apply; the log is emptied.
    void holdOnDevice()
    {
        // The order matters: the apply and the refresh come first, and the log and the change list
        // are emptied after them, so a test sees just what its own edits cause.
        delegate.setMixerState(delegate.project.mixer, true);
        refreshAll();
        takeRequests();
        listener.changes.clear();
    }

    juce::Slider& slider(juce::Component& panel, const char* name) { return child<juce::Slider>(panel, name); }

    PanelStack stack {&delegate};
    // These references are bound to the stack, so they must stay declared after it.
    SubsonicSubOverheadPanel& subsonic = stack.subsonic;
    ToneControlPanel& tone = stack.tone;
    BMGTCrossoversPanel& bmgt = stack.bmgt;
    CorvasticPanel& upmix = stack.upmix;
};
} // namespace

// The bass trim goes to the device in whole decibels. Positions from 2.1 to 2.3 all round to the 2
// dB it already holds, so nothing is written, even on release.
TEST_F(PanelsOnline, BassGainStepsWithinAWholeDecibelSendNothing)
{
    delegate.project.mixer.bass_gain_dB = 2.0f;
    holdOnDevice();

    SliderMouse mouse(slider(bmgt, "bass gain slider"));
    mouse.press(2.0);
    for (double v : {2.1, 2.2, 2.3}) {
        mouse.moveTo(v);
        // Shows that the thumb really moved, so the empty log comes from the rounding and not from
        // a drag that missed.
        ASSERT_NEAR(slider(bmgt, "bass gain slider").getValue(), v, 1e-9);
        EXPECT_TRUE(takeRequests().empty()) << v;
    }
    mouse.release(2.3);
    EXPECT_TRUE(takeRequests().empty());

    mouse.press(2.3);
    mouse.moveTo(2.6); // rounds to 3 dB: one write of the bass trim
    // 3 dB is code 3 * 20 + 1920 = 1980, sent as the bytes 188, 7. The later 3.4 rounds to the
    // same 3 dB and sends nothing.
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{join(kBassTrim, gainBytes(3.0f))}));
    mouse.moveTo(3.4);
    EXPECT_TRUE(takeRequests().empty());
    mouse.release(3.4);
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(PanelsOnline, ACrossoverDragSendsEachWholeHertzOnce)
{
    delegate.project.mixer.cross_over_1.f_Hz = 80.0f;
    holdOnDevice();

    SliderMouse mouse(slider(bmgt, "crossover 1 frequency slider"));
    mouse.press(80.0);
    EXPECT_TRUE(takeRequests().empty());
    for (int hz = 81; hz <= 120; ++hz) {
        mouse.moveTo(hz);
        // The crossover goes as its order and its frequency; nothing else.
        const auto requests = takeRequests();
        // Fatal, because the next two checks index both requests.
        ASSERT_EQ(requests.size(), 2u) << hz;
        EXPECT_TRUE(startsWith(requests[0], kCrossover1Order)) << hz;
        EXPECT_EQ(requests[1], join(kCrossover1Frequency, little16(hz)));
    }
    mouse.release(120.0);
    EXPECT_TRUE(takeRequests().empty()); // the full apply finds nothing new
    // Forty moves and one release leave a single pair of codes, so the moves write to the device
    // without telling the listeners.
    EXPECT_EQ(listener.changes, (std::vector<int>{MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer}));
}

TEST_F(PanelsOnline, SubsonicAndSubOverheadSendTheirValues)
{
    delegate.project.mixer.bass_hp_Hz = 50.0f;
    holdOnDevice();

    SliderMouse mouse(slider(subsonic, "subsonic slider"));
    mouse.press(50.0);
    mouse.moveTo(51.0);
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{join(kSubsonic, little16(51))}));
    mouse.moveTo(19.0);
    // The slider's 19 stands for off and is sent as 0, not as 19 Hz.
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{join(kSubsonic, little16(0))}));
    mouse.release(19.0);
    EXPECT_TRUE(takeRequests().empty());

    pagedriver::typeInto(child<juce::Label>(subsonic, "sub overhead value"), "3.3");
    // The typed 3.3 is taken to the nearest half decibel, 3.5, which is code 1990.
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{join(kSubOverhead, gainBytes(3.5f))}));
    EXPECT_EQ(listener.changes.size(), 2u); // from the end of the subsonic drag only
}

// Treble keeps its tenths where the bass trim is rounded: -3.7 dB is code 1846, the bytes 54, 7.
TEST_F(PanelsOnline, ToneAndUpmixSendOnlyTheirValue)
{
    holdOnDevice();
    SliderMouse mouse(slider(tone, "treble gain slider"));
    // Pressing at the present value changes nothing, so what is sent afterwards comes from the
    // move.
    mouse.press(slider(tone, "treble gain slider").getValue());
    EXPECT_TRUE(takeRequests().empty());
    mouse.moveTo(-3.7);
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{join(kTrebleGain, gainBytes(-3.7f))}));
    mouse.release(-3.7);
    EXPECT_TRUE(takeRequests().empty());

    SliderMouse center(slider(upmix, "center slider"));
    center.press(slider(upmix, "center slider").getValue());
    EXPECT_TRUE(takeRequests().empty());
    center.moveTo(13.0);
    EXPECT_EQ(takeRequests(), (std::vector<bytes>{join(kCenter, {13}), kApplyPresets}));
    center.release(13.0);
    EXPECT_TRUE(takeRequests().empty());

    // The renderer's mono upmix is no device setting; the device's broadcast switch stays.
    const int32_t broadcast = currentMixer.broadcast_upmix;
    pagedriver::click(child<juce::Button>(upmix, "broadcast upmix toggle button"));
    EXPECT_EQ(currentMixer.mono_upmix, 1);
    EXPECT_EQ(currentMixer.broadcast_upmix, broadcast);
    EXPECT_TRUE(takeRequests().empty());
}

// Setting a widget from the mixer must not count as an edit. The values are unlike the applied
// ones, and some do not fit their widget, so a refresh that corrected or stored anything would
// show.
TEST_F(PanelsOnline, ARefreshNeverApplies)
{
    holdOnDevice();
    const MixerState applied = currentMixer;
    MixerState& m = delegate.project.mixer;
    m.apply_bm = 1;
    m.cross_over_1 = {4, 150.0f, 1, 1, 0, 1};
    m.cross_over_2.order = 7;
    m.bass_gain_dB = -4.0f;
    m.bass_hp_Hz = 35.0f;
    m.sub_overhead_dB = 6.5f;
    m.apply_tc = 1;
    m.bass_freq = 300.0f;
    m.treble_gain = 2.5f;
    m.treble_freq = 25000.0f;
    m.apply_corvastic = 1;
    m.center = 0.52f;
    m.clarity_tuning = 1;
    m.mono_upmix = 1;
    const MixerState edited = m;
    refreshAll();
    // Lets queued widget notifications arrive before the log is checked; an apply caused by one of
    // them would otherwise go unseen.
    pagedriver::settle();

    EXPECT_TRUE(takeRequests().empty());
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_EQ(std::memcmp(&currentMixer, &applied, sizeof applied), 0);
    EXPECT_EQ(std::memcmp(&m, &edited, sizeof edited), 0); // nothing written back
    // The widgets did take the new values, so the silence above is not that of a refresh that did
    // nothing.
    EXPECT_EQ(slider(bmgt, "crossover 1 frequency slider").getValue(), 150.0);
    // Order 7 matches no item, so the combo goes blank and does not fall back to another type.
    EXPECT_EQ(child<juce::ComboBox>(bmgt, "crossover 2 type combo box").getText(), "");
}

// Typed text that is not wholly a number, in each kind of value field of the
// panels: the field keeps its value and nothing reaches the device. A decimal
// comma reads as a point.
TEST_F(PanelsOnline, TypedTextThatIsNoNumberSendsNothing)
{
    delegate.project.mixer.sub_overhead_dB = 2.5f;
    delegate.project.mixer.bass_gain_dB = 3.0f;
    delegate.project.mixer.apply_tc = 1;
    delegate.project.mixer.treble_gain = 1.5f;
    holdOnDevice();
    const MixerState before = delegate.project.mixer;

    struct Field
    {
        const char* name;
        juce::Label* text;
    };
    // The slider's text box is a label inside it. The result can be null, which the loop checks
    // before using it.
    auto box = [](juce::Slider& s) { return widget_input::findChild<juce::Label>(s); };
    const Field fields[] = {
        {"sub overhead value label", &child<juce::Label>(subsonic, "sub overhead value")},
        {"bass gain slider", box(slider(bmgt, "bass gain slider"))},
        {"crossover frequency slider", box(slider(bmgt, "crossover 1 frequency slider"))},
        {"treble gain slider", box(slider(tone, "treble gain slider"))},
        {"subsonic slider (OFF at its minimum)", box(slider(subsonic, "subsonic slider"))},
    };
    for (const Field& f : fields) {
        ASSERT_NE(f.text, nullptr) << f.name;
        const juce::String shown = f.text->getText();
        // Several of these begin with a valid number, and "1e1" would be 10 to an ordinary parser,
        // so reading just the leading digits is not enough to pass.
        for (const char* typed : {"abc", "xyz dB", "", "-", "1e1", "12abc", "2k", "1,5x", "3 ms"}) {
            ASSERT_TRUE(widget_input::type(*f.text, typed)) << f.name;
            pagedriver::settle();
            EXPECT_EQ(f.text->getText(), shown) << f.name << " " << typed;
            EXPECT_TRUE(takeRequests().empty()) << f.name << " " << typed;
        }
    }
    // Compared once after all fields and texts, so a change to a neighbouring setting would be
    // noticed too.
    EXPECT_EQ(std::memcmp(&delegate.project.mixer, &before, sizeof before), 0);

    // A unit that belongs to the field is accepted after the number. The index relies on the order
    // of the table above: 3 is treble, 0 is the sub overhead.
    ASSERT_TRUE(widget_input::type(*fields[3].text, "-2,5 dB"));
    pagedriver::settle();
    EXPECT_FLOAT_EQ(delegate.project.mixer.treble_gain, -2.5f);
    // The same way of typing does reach the device when the text is valid, which gives the empty
    // logs above their meaning.
    EXPECT_FALSE(takeRequests().empty());
    ASSERT_TRUE(widget_input::type(*fields[0].text, "-1,5"));
    pagedriver::settle();
    EXPECT_FLOAT_EQ(delegate.project.mixer.sub_overhead_dB, -1.5f);
}
