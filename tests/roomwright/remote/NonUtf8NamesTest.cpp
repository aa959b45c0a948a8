// The folder scans of the demo and remote-tuning pages over names that are
// not UTF-8: every such song, car and road is listed, shown with U+FFFD for
// its broken bytes, and the file a choice names is the one loaded. Before,
// the toolkit overran its heap while it scanned the folder (the guarded
// arrays linked into this program and the sanitizer catch the toolkit's
// writes), and the names showed cut at their first broken byte.
#include "DemoFixture.h"
#include "ZokaFixture.h"

#include "support/NonUtf8Names.h"
#include "support/Screens.h"

namespace
{
using nonutf8::Name;

// "<prefix><k> " and each name of the fault, in order.
std::vector<Name> numbered(const char* prefix, const std::string& extension)
{
    std::vector<Name> names = nonutf8::names(extension);
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string number = prefix + std::to_string(k + 1) + " ";
        names[k].bytes = number + names[k].bytes;
        names[k].shown = number + names[k].shown;
    }
    return names;
}

// What a name after its number shows, without the extension.
std::u32string titleOf(const Name& n, const std::string& extension)
{
    const std::string shown = n.shown.substr(n.shown.find(' ') + 1);
    return nonutf8::charsOf(nonutf8::text(shown.substr(0, shown.size() - extension.size())));
}

class DemoNames : public DemoFixture
{
};

class ZokaNames : public ZokaFixture
{
};
} // namespace

TEST_F(DemoNames, TheSongScanShowsEachTitleWithReplacementCharactersAndLoadsItsFile)
{
    const std::vector<Name> songs = numbered("S", ".wav");
    for (size_t k = 0; k < songs.size(); ++k)
        song(nonutf8::text(songs[k].bytes), 1000 * (int)(k + 1));
    setSongs();

    ASSERT_EQ(page->getSongCount(), (int)songs.size());
    const juce::StringArray buttons = shown("song");
    ASSERT_EQ(buttons.size(), (int)songs.size());
    for (size_t k = 0; k < songs.size(); ++k) {
        SCOPED_TRACE(songs[k].what);
        EXPECT_EQ(nonutf8::charsOf(page->getSongTitle((int)k)), titleOf(songs[k], ".wav"));
        EXPECT_EQ(nonutf8::charsOf(buttons[(int)k]), titleOf(songs[k], ".wav"));
        pagedriver::click(button("song " + juce::String((int)k + 1)));
        page->ensureCurrentSong();
        EXPECT_EQ(page->getLoadedSong(), (int)k);
        EXPECT_EQ(playbackLength.load(), 1000 * (int)(k + 1)) << "its own file was read";
    }
    screens::showAndSave(*page, "demo_page_non_utf8_names");
    EXPECT_EQ(dialogs.requests().size(), 1u); // the folder chooser only: no error box
}

TEST_F(ZokaNames, TheDirectoryScanShowsEachItemWithReplacementCharactersAndLoadsItsFile)
{
    const std::vector<Name> cars = numbered("C", ".zeqc"), songs = numbered("S", ".wav"),
                            roads = numbered("R", ".wav");
    for (size_t k = 0; k < cars.size(); ++k)
        saveCar(nonutf8::text(cars[k].bytes), 1.0f + (float)k);
    for (size_t k = 0; k < songs.size(); ++k)
        wav(nonutf8::text(songs[k].bytes), 2, 1000 * (int)(k + 1));
    wav(nonutf8::text(roads[0].bytes), 6, kRate / 2);
    setData(dir);
    ASSERT_EQ(page->pageReady, 1);

    const struct
    {
        const char* box;
        const std::vector<Name>& names;
        size_t count;
    } lists[] = {{"car combo box", cars, cars.size()}, {"song combo box", songs, songs.size()},
                 {"road combo box", roads, 1}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.box);
        const juce::StringArray texts = items(*list(l.box));
        ASSERT_EQ(texts.size(), (int)l.count);
        for (size_t k = 0; k < l.count; ++k)
            EXPECT_EQ(nonutf8::charsOf(texts[(int)k]), titleOf(l.names[k], l.box[0] == 'c' ? ".zeqc" : ".wav"))
                << l.names[k].what;
    }
    // The first of each is loaded from its own file; then each car in turn.
    EXPECT_EQ(roadChannels.load(), 6);
    EXPECT_EQ(playbackLength.load(), 1000);
    for (size_t k = 0; k < cars.size(); ++k) {
        SCOPED_TRACE(cars[k].what);
        if (k > 0)
            pagedriver::choose(dialogs, *list("car combo box"), (int)k + 1);
        EXPECT_EQ(nonutf8::bytesOf(delegate.projectFile), nonutf8::bytesOf(dir.getFullPathName()) + "/" + cars[k].bytes);
        EXPECT_EQ(currentMixer.gain_trim[0], 1.0f + (float)k);
        EXPECT_TRUE(delegate.hasMeasurement()) << "its recordings were read";
    }
    screens::showAndSave(*page, "remote_page_non_utf8_names");
    EXPECT_EQ(dialogs.pending(), 0);
    for (const ScriptedDialogs::Request& r : dialogs.requests())
        EXPECT_NE(r.kind, ScriptedDialogs::Kind::alert) << r.title << ": " << r.message;
}
