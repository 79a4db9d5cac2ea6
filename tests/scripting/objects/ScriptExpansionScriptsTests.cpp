/*
 * Builds script tables in memory and checks how ScriptExpansionHandler::restoreEncryptedScripts
 * swaps the numeric hash in a node's "Script" property for the text stored under the same hash. A
 * test makes a cipher, fills a "Scripts" tree with entries, runs the call on a preset tree and
 * compares both the returned count and the properties left behind. Entries that cannot be decoded
 * must leave the hash in place and count nothing. The closing test takes the table and the cipher
 * from an Expansion initialised on a temporary folder.
 */
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/project/expansions/Expansion.h"
#include "scripting/objects/ScriptExpansionHandler.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{
namespace script_expansion_scripts_tests
{

/** A script table entry as a full-instrument expansion stores it: compressed, encrypted, base64. */
juce::ValueTree tableEntry (juce::int64 hash, const juce::String& script, const juce::BlowFish& cipher)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
    juce::MemoryBlock bytes;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a ValueTree. The order compress, encrypt, encode is the
    // contract with the restoring side, which has to undo the three steps backwards.
    EXPECT_TRUE (compressor.compress (script, bytes).wasOk());
    cipher.encrypt (bytes);

    juce::ValueTree entry ("Script");
    entry.setProperty ("Hash", hash, nullptr);
    // MemoryBlock's own text format: the byte count in decimal, a dot, then six bits per
    // character. Hand-written entries further down imitate it.
    entry.setProperty ("Data", bytes.toBase64Encoding(), nullptr);
    return entry;
}

TEST (ExpansionScripts, EveryNodeWithAKnownHashGetsItsDecryptedScript)
{
    const auto cipher = Expansion::createCipher ("the key");
    juce::ValueTree table ("Scripts");
    table.appendChild (tableEntry (11, "Console.print('outer');", *cipher), nullptr);
    // 7000000000 does not fit 32 bits, whose signed maximum is 2147483647, so a lookup that
    // narrowed the hash to int would miss this entry.
    table.appendChild (tableEntry (7000000000LL, "Console.print('deep');", *cipher), nullptr);

    // child gets no "Script" of its own, so the walk has to pass through a node without the
    // property to reach grandChild.
    juce::ValueTree preset ("Processor"), child ("Processor"), grandChild ("Processor"), unknown ("Processor"), plain ("Processor");
    preset.setProperty ("Script", 11, nullptr);
    grandChild.setProperty ("Script", 7000000000LL, nullptr);
    unknown.setProperty ("Script", 12, nullptr);
    plain.setProperty ("Script", "already text", nullptr);
    child.appendChild (grandChild, nullptr);
    child.appendChild (unknown, nullptr);
    preset.appendChild (child, nullptr);
    preset.appendChild (plain, nullptr);

    // Two replacements are counted: 11 on the root and 7000000000 two levels down. The hash 12 and
    // the plain text add nothing.
    EXPECT_EQ (ScriptExpansionHandler::restoreEncryptedScripts (preset, table, cipher.get()), 2);
    EXPECT_EQ (preset.getProperty ("Script").toString(), "Console.print('outer');");
    // grandChild is a handle to the shared node inside preset, so the change made through preset
    // shows here.
    EXPECT_EQ (grandChild.getProperty ("Script").toString(), "Console.print('deep');");

    // An entry the table does not have, and a script that is text already, stay as they were.
    EXPECT_EQ ((int) unknown.getProperty ("Script"), 12);
    EXPECT_EQ (plain.getProperty ("Script").toString(), "already text");
}

TEST (ExpansionScripts, DataThatDoesNotDecodeLeavesTheHash)
{
    const auto cipher = Expansion::createCipher ("the key");
    const auto otherCipher = Expansion::createCipher ("another key");

    juce::ValueTree table ("Scripts");
    // Encrypted with another key than the one passed below: a well-formed entry that does not
    // decrypt to its script.
    table.appendChild (tableEntry (1, "var a = 1;", *otherCipher), nullptr);

    juce::ValueTree broken ("Script");
    broken.setProperty ("Hash", 2, nullptr);
    broken.setProperty ("Data", "not base64 at all", nullptr);
    table.appendChild (broken, nullptr);

    // A byte count the data cannot fill: nothing is allocated for it.
    juce::ValueTree oversized ("Script");
    oversized.setProperty ("Hash", 4, nullptr);
    oversized.setProperty ("Data", "3000000000.AAAAAAAAAAA", nullptr);
    table.appendChild (oversized, nullptr);

    juce::ValueTree truncated ("Script");
    // The text is long enough for the 8 bytes it announces, so this entry has to fail on its
    // content and not on its length.
    truncated.setProperty ("Hash", 3, nullptr);
    truncated.setProperty ("Data", "8.AAAAAAAAAAA", nullptr);
    table.appendChild (truncated, nullptr);

    for (int hash = 1; hash <= 4; ++hash)
    {
        juce::ValueTree node ("Processor");
        node.setProperty ("Script", hash, nullptr);

        EXPECT_EQ (ScriptExpansionHandler::restoreEncryptedScripts (node, table, cipher.get()), 0) << hash;
        EXPECT_EQ ((int) node.getProperty ("Script"), hash);
    }

    // Without a cipher nothing is touched.
    juce::ValueTree node ("Processor");
    node.setProperty ("Script", 1, nullptr);
    EXPECT_EQ (ScriptExpansionHandler::restoreEncryptedScripts (node, table, nullptr), 0);
}

TEST (ExpansionScripts, HashesWithoutAnIntegerValueMatchNoEntry)
{
    // Numbers beyond the 64-bit range, and not-a-number, have no integer hash: they must not
    // all land on the same entry.
    const auto cipher = Expansion::createCipher ("the key");
    juce::ValueTree table ("Scripts");
    // Converting a double outside the int64 range is undefined in C++, and common processors
    // answer with the lowest int64. The entry sits at that value so that an unchecked conversion
    // would find it and fail the test.
    table.appendChild (tableEntry (std::numeric_limits<juce::int64>::min(), "var lowest = 1;", *cipher), nullptr);

    // The last value is 2^63, one above the largest int64. That largest value itself rounds to
    // 2^63 as a double, so a range check has to exclude the upper bound.
    for (const double stored : { 1.0e300, -1.0e300, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), 9223372036854775808.0 })
    {
        juce::ValueTree node ("Processor");
        node.setProperty ("Script", stored, nullptr);

        EXPECT_EQ (ScriptExpansionHandler::restoreEncryptedScripts (node, table, cipher.get()), 0) << stored;
        // The type is tested instead of the value because a NaN compares unequal even to itself.
        EXPECT_TRUE (node.getProperty ("Script").isDouble()) << stored;
    }

    // The lowest hash itself, stored as a double, still finds its entry.
    juce::ValueTree node ("Processor");
    // -2^63 is exact as a double, so it converts to the entry's hash without rounding.
    node.setProperty ("Script", -9223372036854775808.0, nullptr);
    EXPECT_EQ (ScriptExpansionHandler::restoreEncryptedScripts (node, table, cipher.get()), 1);
}

TEST (ExpansionScripts, DataThatIsNotPlainTextLeavesTheHash)
{
    // Bytes of a cut UTF-8 sequence: the decoder would read past the end of the text.
    const auto cipher = Expansion::createCipher ("the key");
    // 0xd3 opens a two-byte UTF-8 character, but the next byte is the terminator. The length
    // passed below leaves the terminator out, so the string ends on the lone lead byte.
    const char bytes[] = "55555555555555555551\xd3";

    juce::ValueTree table ("Scripts"), entry ("Script");
    entry.setProperty ("Hash", 3, nullptr);
    entry.setProperty ("Data", juce::String::fromUTF8 (bytes, (int) sizeof (bytes) - 1), nullptr);
    table.appendChild (entry, nullptr);

    juce::ValueTree node ("Processor");
    node.setProperty ("Script", 3, nullptr);

    EXPECT_EQ (ScriptExpansionHandler::restoreEncryptedScripts (node, table, cipher.get()), 0);
    EXPECT_EQ ((int) node.getProperty ("Script"), 3);
}

} // namespace script_expansion_scripts_tests
} // namespace orvo

namespace orvo
{

TEST (ExpansionScripts, AnInitialisedExpansionsOwnTableAndCipherRestoreItsPresetsScripts)
{
    testing::TestMainController mc;
    // TemporaryFile picks a unique path without creating anything there, so the path is free to
    // become a directory.
    const juce::TemporaryFile tempFolder;
    const auto folder = tempFolder.getFile();
    ASSERT_TRUE (folder.createDirectory().wasOk());

    const auto cipher = Expansion::createCipher ("the key");
    juce::ValueTree info ("ExpansionInfo"), scripts ("Scripts");
    info.setProperty ("Name", "Full", nullptr);
    scripts.appendChild (script_expansion_scripts_tests::tableEntry (5, "Console.print('full');", *cipher), nullptr);
    info.appendChild (scripts, nullptr);
    // Written before initialise(), so that the folder holds the info by then. XML attributes are
    // text: the hash leaves as the characters "5", while the node below holds the integer 5, and
    // the two have to match.
    ASSERT_TRUE (folder.getChildFile (Expansion::fileBasedInfoFileName).replaceWithText (info.toXmlString()));

    // mc is declared earlier and so outlives the expansion that was given a pointer to it.
    Expansion e (&mc, folder);
    ASSERT_TRUE (e.initialise ("the key").wasOk());

    juce::ValueTree preset ("Processor");
    preset.setProperty ("Script", 5, nullptr);

    // Both arguments come from e and are asked for after initialise(), which got the same key text
    // that encrypted the entry.
    EXPECT_EQ (ScriptExpansionHandler::restoreEncryptedScripts (preset, e.getScriptTable(), e.getBlowFish()), 1);
    EXPECT_EQ (preset.getProperty ("Script").toString(), "Console.print('full');");

    folder.deleteRecursively();
}

} // namespace orvo
