/*
 * Tests how WavetableSynth finds, lists and loads banks, either from a folder of .vwt files or
 * from a single .vwm map file. The helpers build both formats in memory, and
 * ScopedWavetableAppData supplies the folders in which the synth looks for them. The static
 * functions are called with explicit files and keys, while a synth built on a TestMainController
 * takes the same data through the project info and reports failures on the console. Damaged sets,
 * wrong keys and cut-off files must lead to fewer sounds or none.
 */
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "tests/engine/modules/synths/wavetable/WavetableAppData.h"
#include "tests/engine/modules/synths/wavetable/WavetableTestData.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{

using namespace wavetable_test_data;

constexpr const char* productName = ScopedWavetableAppData::productName;

/** A map file as the exporting tool writes it: index end, header, entries, an ignored int64 and
    the trees of the wavetables.
*/
juce::MemoryBlock makeMap (const juce::String& product, const juce::String& key,
                           const std::vector<std::pair<juce::String, juce::ValueTree>>& wavetables)
{
    // Three streams are needed because the index end depends on the size of the header and
    // entries, and each entry depends on the size of the data before it.
    juce::MemoryOutputStream header, entries, data;
    WavetableSynth::writeMapHeader (header, product, key);

    for (const auto& [name, tree] : wavetables)
    {
        const auto bytes = toBytes (tree);
        // The length takes a single byte, so a name of more than 255 UTF-8 bytes would not fit.
        entries.writeByte ((char) name.getNumBytesAsUTF8());
        entries.write (name.toRawUTF8(), name.getNumBytesAsUTF8());
        // The offset counts from the start of the data area and is taken before the tree is
        // appended: the first entry gets 0, the second the byte size of the first tree.
        entries.writeInt64 ((juce::int64) data.getDataSize());
        entries.writeInt64 ((juce::int64) bytes.getSize());
        data.write (bytes.getData(), bytes.getSize());
    }

    juce::MemoryOutputStream out;
    // The index end is a position in the file and counts its own 8 bytes. It points at the ignored
    // int64, so the trees begin 8 bytes after it.
    out.writeInt64 ((juce::int64) (8 + header.getDataSize() + entries.getDataSize()));
    out << header.getMemoryBlock() << entries.getMemoryBlock();
    out.writeInt64 (0);
    out << data.getMemoryBlock();
    return out.getMemoryBlock();
}

// The amount becomes the table count of the single set, which lets a test tell from getTableAmount
// which bank was loaded.
juce::ValueTree makeNamedWavetable (int amount)
{
    return makeWavetable ({ makeSet (amount, 256, 60, 0, 127, [] (int t, int) { return (float) t; }) });
}

// Returns the messages waiting in the console queue. Tests that call it repeatedly on one
// controller count only the new lines, so a call must also leave the queue empty.
juce::StringArray takeConsoleLines (MainController& mc)
{
    juce::StringArray lines;
    mc.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
    {
        lines.add (m.message);
        return MultithreadedQueueHelpers::ReturnStatus::Continue;
    });
    return lines;
}

//==============================================================================
TEST (WavetableFiles, VwtFilesAreBanksInTheOrderOfTheirPaths)
{
    const ScopedWavetableAppData appData;
    const auto folder = ScopedWavetableAppData::getAudioFolder();
    folder.getChildFile ("b").createDirectory();

    // The later bank is written first, so the expected order can't come from the order of
    // creation. The list shows names without subfolder or extension, and the text file takes no
    // bank number.
    folder.getChildFile ("b/Second.vwt").replaceWithData (toBytes (makeNamedWavetable (2)).getData(), toBytes (makeNamedWavetable (2)).getSize());
    folder.getChildFile ("a.vwt").replaceWithData (toBytes (makeNamedWavetable (1)).getData(), toBytes (makeNamedWavetable (1)).getSize());
    folder.getChildFile ("notes.txt").replaceWithText ("not a wavetable");

    EXPECT_EQ (WavetableSynth::listWavetables ({}, folder, productName, {}), juce::StringArray ({ "a", "Second" }));

    const auto second = WavetableSynth::readBank (2, {}, folder, productName, {});
    ASSERT_TRUE (second.isValid());
    EXPECT_TRUE (second.isEquivalentTo (makeNamedWavetable (2)));

    // Bank numbers start at 1: with two files, 3 is past the end and 0 stands for no bank.
    EXPECT_FALSE (WavetableSynth::readBank (3, {}, folder, productName, {}).isValid());
    EXPECT_FALSE (WavetableSynth::readBank (0, {}, folder, productName, {}).isValid());

    testing::TestMainController mc;
    WavetableSynth synth (&mc, "Wavetable", 1);
    EXPECT_EQ (synth.getWavetableList(), juce::StringArray ({ "a", "Second" }));

    synth.setAttribute (WavetableSynth::LoadedBankIndex, 2.0f, dispatch::DispatchType::ignore);
    ASSERT_EQ (synth.getNumSounds(), 1);
    EXPECT_EQ (synth.getWavetableSound (0)->getTableAmount(), 2);

    // Bank 3 with two files clears the sounds.
    synth.setAttribute (WavetableSynth::LoadedBankIndex, 3.0f, dispatch::DispatchType::ignore);
    EXPECT_EQ (synth.getNumSounds(), 0);
}

TEST (WavetableFiles, BadSetsInAFileAreDroppedWithAMessageAndTheRestLoads)
{
    struct Case { const char* name; std::function<void (juce::ValueTree&)> damage; };

    // The undamaged set has 4 * 256 = 1024 samples, and the table size follows from dividing by
    // the amount: 1024 / 5000 gives 0, and 1024 / 3 gives 341 with a remainder. The data1 cases
    // keep the amount at 4 but supply too few samples for it.
    const Case cases[] =
    {
        { "amount 0",          [] (juce::ValueTree& v) { v.setProperty ("amount", 0, nullptr); } },
        { "negative amount",   [] (juce::ValueTree& v) { v.setProperty ("amount", -1, nullptr); } },
        { "table size 0",      [] (juce::ValueTree& v) { v.setProperty ("amount", 5000, nullptr); } },
        { "table size 341",    [] (juce::ValueTree& v) { v.setProperty ("amount", 3, nullptr); } },
        { "short data1",       [] (juce::ValueTree& v) { v.setProperty ("data1", makeChannel (1, 16, [] (int, int) { return 1.0f; }), nullptr); } },
        { "empty data1",       [] (juce::ValueTree& v) { v.setProperty ("data1", juce::MemoryBlock(), nullptr); } },
    };

    const ScopedWavetableAppData appData;
    const auto file = ScopedWavetableAppData::getAudioFolder().getChildFile ("Bad.vwt");

    for (const auto& c : cases)
    {
        auto bad = makeSet (4, 256, 30, 0, 59, [] (int t, int) { return (float) t; });
        c.damage (bad);
        // The root note 90 differs from the damaged set's 30, so the check below shows which of
        // the two survived.
        const auto good = makeSet (4, 256, 90, 60, 127, [] (int t, int) { return (float) t; });
        const auto bytes = toBytes (makeWavetable ({ bad, good }));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        // A new controller for each case starts with its own console queue, so the single line
        // expected below belongs to this case.
        testing::TestMainController mc;
        WavetableSynth synth (&mc, "Wavetable", 1);
        synth.setBankIndex (1, true);

        ASSERT_EQ (synth.getNumSounds(), 1) << c.name;
        EXPECT_EQ (synth.getWavetableSound (0)->getRootNote(), 90) << c.name;

        const auto lines = takeConsoleLines (mc);
        ASSERT_EQ (lines.size(), 1) << c.name;
        EXPECT_TRUE (lines[0].contains ("wavetable set 0 was dropped")) << c.name << ": " << lines[0];
    }
}

TEST (WavetableFiles, MapEntriesAreBanksAndTheirTreesAreRead)
{
    const auto map = makeMap (productName, {}, { { "Soft", makeNamedWavetable (1) }, { "Hard", makeNamedWavetable (4) } });
    const auto file = juce::File::createTempFile (".vwm");
    file.replaceWithData (map.getData(), map.getSize());

    // The stream reads from map without copying it, so map has to outlive it.
    juce::MemoryInputStream in (map, false);
    const auto entries = WavetableSynth::readMapEntries (in, productName, {});
    ASSERT_EQ (entries.size(), 2);
    EXPECT_EQ (entries[1].name, "Hard");
    // After the last entry the stream must stand exactly at the int64 that makeMap writes as 0.
    EXPECT_EQ (in.readInt64(), 0);

    EXPECT_EQ (WavetableSynth::listWavetables (file, {}, productName, {}), juce::StringArray ({ "Soft", "Hard" }));
    // The tree of the second entry lies behind the first one, so this fails if the offset or the
    // length is misread.
    EXPECT_TRUE (WavetableSynth::readBank (2, file, {}, productName, {}).isEquivalentTo (makeNamedWavetable (4)));
    EXPECT_FALSE (WavetableSynth::readBank (3, file, {}, productName, {}).isValid());

    // A map of another product lists nothing.
    EXPECT_TRUE (WavetableSynth::listWavetables (file, {}, "Other Product", {}).isEmpty());
    file.deleteFile();
}

TEST (WavetableFiles, EncipheredMapHeaderIsReadWithTheRunTimeExpansionKeyOnly)
{
    const juce::String key ("a run-time key");
    // Not const, as the cases below change the key. Declared before the synth, it is destroyed
    // after it, so the folder outlasts its user.
    ScopedWavetableAppData appData (key);

    const auto map = makeMap (productName, key, { { "Soft", makeNamedWavetable (1) }, { "Hard", makeNamedWavetable (4) } });
    // The index end fills bytes 0 to 7, which makes byte 8 the first of the header.
    ASSERT_EQ (map[8], 1);      // the header says it is enciphered
    ASSERT_TRUE (ScopedWavetableAppData::getMapFile().replaceWithData (map.getData(), map.getSize()));

    testing::TestMainController mc;
    WavetableSynth synth (&mc, "Wavetable", 1);
    EXPECT_EQ (synth.getWavetableMonolith(), ScopedWavetableAppData::getMapFile());
    EXPECT_EQ (synth.getWavetableList(), juce::StringArray ({ "Soft", "Hard" }));

    synth.setBankIndex (2, true);
    ASSERT_EQ (synth.getNumSounds(), 1);
    EXPECT_EQ (synth.getWavetableSound (0)->getTableAmount(), 4);
    EXPECT_TRUE (takeConsoleLines (mc).isEmpty());

    struct Case { const char* name; const char* key; const char* message; };
    const Case cases[] =
    {
        { "no key",     "",            "encrypted, but no expansion key is set" },
        { "wrong key",  "another key", "can't be deciphered with the expansion key" },
    };

    for (const auto& c : cases)
    {
        // The synth stays alive while the key changes, so it has to look up the current key for
        // each listing instead of keeping the one it started with.
        appData.setKey (c.key);
        EXPECT_TRUE (synth.getWavetableList().isEmpty()) << c.name;

        juce::String error;
        juce::MemoryInputStream in (map, false);
        // The static reader hands its reason back through the error string, which must carry the
        // same text as the console line checked below.
        EXPECT_TRUE (WavetableSynth::readMapEntries (in, productName, c.key, &error).isEmpty()) << c.name;
        EXPECT_TRUE (error.contains (c.message)) << c.name << ": " << error;

        // In the first case bank 2 is still loaded from the right key. Selecting the same index
        // again must try the load anew and clear the old sound when it fails.
        synth.setBankIndex (2, true);
        EXPECT_EQ (synth.getNumSounds(), 0) << c.name;

        const auto lines = takeConsoleLines (mc);
        // The listing and the failed load above both hit the bad key, yet together they may leave
        // only one line.
        ASSERT_EQ (lines.size(), 1) << c.name;
        EXPECT_TRUE (lines[0].contains (c.message)) << c.name << ": " << lines[0];
    }
}

TEST (WavetableFiles, TruncatedMapsGiveNoEntriesAndNoTree)
{
    const auto map = makeMap (productName, {}, { { "Soft", makeNamedWavetable (1) } });

    // Lengths 0 and 5 end inside the 8-byte index end, and 9 leaves one byte of the header. The
    // last length keeps the whole index but cuts 10 bytes off the tree, so the entry promises more
    // data than the file holds.
    for (size_t length : { (size_t) 0, (size_t) 5, (size_t) 9, (size_t) 12, (size_t) 30, map.getSize() - 10 })
    {
        const auto file = juce::File::createTempFile (".vwm");
        file.replaceWithData (map.getData(), length);

        EXPECT_FALSE (WavetableSynth::readBank (1, file, {}, productName, {}).isValid()) << length;

        file.deleteFile();
    }
}

} // namespace
} // namespace orvo
