// Equaliser edits against the simulated device: what each edit writes, as
// the simulator's request log shows.
#include "transfer_support.h"

#include <initializer_list>

using namespace transfertest;

namespace
{
// Runs equaliser edits through an online delegate and compares the simulator's log with exact
// write requests. The editor's type codes and the device's differ for some types, Bell being 5
// here and 1 there, so slots use the kOnline names and expected writes the kDevice ones. start
// must come first; put prepares slots behind the delegate's back, and sim.clearLog cuts off
// whatever earlier edits wrote.
constexpr int kOnlineLowShelf18 = 9, kOnlineLowShelf18B = 10, kOnlineBell = 5;
constexpr int kDeviceLowShelf18 = 9, kDeviceLowShelf18B = 10, kDeviceBell = 1, kDeviceOff = 0;

class EqOnline : public ControllerTest
{
protected:
    // Online with the working mixer equal to the applied one.
    void start()
    {
        goOnline();
        delegate->project.mixer = currentMixer;
    }

    // Writes a slot into both mixers and pretends the device holds it.
    void put(int c, int s, EqSlot slot, int group = 0)
    {
        for (MixerState* m : {&delegate->project.mixer, &currentMixer, &sentMixer}) {
            // sentMixer gets the slot too, so what is set up here does not count as a change still
            // to be sent and requests shows only the edit under test.
            m->eq[c][s] = slot;
            m->grps[c][s] = group;
        }
    }
};
} // namespace

TEST_F(EqOnline, DraggingALinkedPairWritesEveryChangedCellOnEveryStep)
{
    start();
    for (DisplayState* d : {&delegate->project.display, &currentProject.display}) {
        d->spk_auto_link_on = 3;
        for (int c : {0, 2, 5})
            d->spk_auto_link[2][c] = 1;
    }
    delegate->addEQ(0, kOnlineLowShelf18, 0.1f);
    sim.clearLog();

    struct Step { float hz, gain; bool final; };
    const Step steps[] = {{120.0f, -2.0f, false}, {140.0f, -2.5f, false}, {160.0f, -3.0f, false},
                          {160.0f, -3.0f, false}, {180.0f, -3.0f, true}};
    // Where addEQ left the pair: 0.1 kHz is 100 Hz, at 0 dB. The fourth step repeats the third, so
    // it must write nothing; the fifth moves only the frequency and again costs six writes, two
    // sections in three loudspeakers.
    Step previous {100.0f, 0.0f, false};
    for (const Step& step : steps) {
        delegate->setEQFreqGain(2, step.hz, step.gain, 0, step.final);
        std::vector<bytes> expected;
        if (step.hz != previous.hz || step.gain != previous.gain)
            for (int output : {0, 2, 5}) {
                // 200 is the Q of 2.0 times a hundred.
                expected.push_back(cellWrite(output, 0, (int)step.hz, 200, step.gain, kDeviceLowShelf18));
                expected.push_back(cellWrite(output, 1, (int)step.hz, 200, step.gain, kDeviceLowShelf18B));
            }
        EXPECT_EQ(requests(), expected) << step.hz << " Hz " << step.gain << " dB";
        sim.clearLog();
        previous = step;
    }
    for (int c : {0, 2, 5})
        for (int s : {0, 1}) {
            EXPECT_EQ(sentMixer.eq[c][s].freq, 180.0f);
            EXPECT_EQ(currentMixer.eq[c][s].type, s == 0 ? kOnlineLowShelf18 : kOnlineLowShelf18B);
        }
}

TEST_F(EqOnline, RefusedTypeChangeSendsNothing)
{
    start();
    put(0, 0, {kOnlineBell, 500.0f, -4.0f, 2.0f}, 1);
    put(2, 3, {kOnlineBell, 500.0f, -4.0f, 2.0f}, 1);
    // Every slot of loudspeaker 2 is now taken. Loudspeaker 0 has room for a second section, but
    // its linked partner has none, so the whole change is refused.
    for (int s : {0, 1, 2, 4, 5})
        put(2, s, {kOnlineBell, 3000.0f, 1.0f, 1.0f});
    const MixerState before = currentMixer;

    delegate->changeEQType(0, kOnlineLowShelf18, 0);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(same(currentMixer, before));

    // With room in both loudspeakers, each gets its pair, cell by cell.
    put(2, 5, {0, 3000.0f, 1.0f, 1.0f});
    delegate->changeEQType(0, kOnlineLowShelf18, 0);
    const std::vector<bytes> expected = {
        cellWrite(0, 0, 500, 200, -4.0f, kDeviceLowShelf18),
        cellWrite(0, 1, 500, 200, -4.0f, kDeviceLowShelf18B),
        cellWrite(2, 3, 500, 200, -4.0f, kDeviceLowShelf18),
        cellWrite(2, 5, 500, 200, -4.0f, kDeviceLowShelf18B),
    };
    EXPECT_EQ(requests(), expected);
}

TEST_F(EqOnline, LinksAndSelectionAreNotDeviceSettings)
{
    start();
    put(1, 0, {kOnlineBell, 800.0f, 2.0f, 1.0f}, 4);
    put(3, 2, {kOnlineBell, 800.0f, 2.0f, 1.0f}, 4);
    put(4, 1, {kOnlineBell, 800.0f, 2.0f, 1.0f}, 4);
    delegate->selectEQ(2);
    delegate->unlinkEQ(4, 1);
    // Loudspeaker 4 has already left group 4, so this clears the ids of loudspeakers 1 and 3.
    delegate->unlinkEQGroup(1, 0);
    delegate->copyEQ(1, 0);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(currentMixer.grps[3][2], 0);

    // Linking copies the equaliser: the copy is a device cell.
    delegate->linkEQToChannel(1, 0, 6);
    EXPECT_EQ(requests(), (std::vector<bytes> {cellWrite(6, 0, 800, 100, 2.0f, kDeviceBell)}));
    sim.clearLog();

    // Deleting turns both cells off, keeping their values.
    delegate->deleteEQ(6, 0);
    // Deleting the copy in 6 also switches off its source in 1, as the link made them one group.
    EXPECT_EQ(requests(), (std::vector<bytes> {cellWrite(1, 0, 800, 100, 2.0f, kDeviceOff),
                                              cellWrite(6, 0, 800, 100, 2.0f, kDeviceOff)}));
}
