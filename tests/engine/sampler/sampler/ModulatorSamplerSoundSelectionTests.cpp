/*
 * Tests selecting sounds by a regular expression on their file names. Every sound comes from a
 * short file whose name carries the words to search for, and the helper select runs a pattern and
 * returns the names now selected. The selection persists between calls, so in the tables of steps
 * each expected result builds on the step before. The later tests cover what protects the search
 * from very long names and from expressions that could run for minutes.
 */
#include "engine/sampler/sampler/ModulatorSamplerSound.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
/** Sounds of short files named after the instrument, the dynamic and the articulation. */
class SoundSelectionFixture  : public ::testing::Test
{
protected:
    // The order here is the order of the names in the expected results, because sounds are
    // searched in the order of the array.
    SoundSelectionFixture()
    {
        testing::registerTestFormats (soundPool.getFormatManager());
        folder.createDirectory();

        for (const auto* name : { "Violin_pp_sustain", "Violin_ff_staccato", "Viola_pp_sustain", "Viola_ff_sustain", "Cello_pp_staccato" })
            addSound (name);
    }

    void addSound (const juce::String& name)
    {
        const auto file = testing::writeSampleFile (folder, { "wav", 1, 16 }, testing::createTestSignal (1, 64), name);
        StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (file.getFullPathName(), soundPool));
        mic->checkFileReference();

        ModulatorSamplerSound::MicSounds mics;
        mics.add (mic);
        // No undo manager and no tree listener are needed, as these tests only read the properties
        // of a sound.
        sounds.add (new ModulatorSamplerSound (ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1), nullptr, mics));
    }

    // The selection holds sounds as well, so both it and the array are emptied before the files
    // go.
    ~SoundSelectionFixture() override
    {
        selection.deselectAll();
        sounds.clear();
        folder.deleteRecursively();
    }

    /** The file names of the selected sounds, in selection order. */
    std::string select (const juce::String& pattern)
    {
        // The result is dropped here, so a refused pattern looks like an unchanged selection.
        // Tests that care about the reason call selectSoundsByPattern themselves.
        ModulatorSamplerSound::selectSoundsByPattern (pattern, sounds, selection);

        juce::StringArray names;

        for (const auto& s : selection.getItemArray())
            names.add (juce::File (s->getPropertyText (SampleIds::FileName)).getFileNameWithoutExtension());

        return names.joinIntoString (" ").toStdString();
    }

    // A new identifier per fixture keeps tests that run at the same time out of each other's
    // folders.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("soundsel-" + juce::Uuid().toString()) };
    StreamingSamplerSoundPool soundPool;
    juce::Array<ModulatorSamplerSound::Ptr> sounds;
    ModulatorSamplerSound::SelectedSounds selection;
};

TEST_F (SoundSelectionFixture, APrefixAddsOrRemovesAndNoPrefixReplacesTheSelection)
{
    struct Step { const char* pattern; juce::StringArray expected; };

    // The steps run in sequence on one selection. Adding Violin again creates no duplicates and
    // keeps the order; a pattern may match anywhere in the name; and "violin" in lower case
    // matches nothing, which empties the selection because it has no prefix.
    const Step steps[] = {
        { "Violin", { "Violin_pp_sustain", "Violin_ff_staccato" } },
        { "add:Viola", { "Violin_pp_sustain", "Violin_ff_staccato", "Viola_pp_sustain", "Viola_ff_sustain" } },
        { "add:Violin", { "Violin_pp_sustain", "Violin_ff_staccato", "Viola_pp_sustain", "Viola_ff_sustain" } },
        { "sub:_pp_", { "Violin_ff_staccato", "Viola_ff_sustain" } },
        { "Cello", { "Cello_pp_staccato" } },
        { "V.*_ff_", { "Violin_ff_staccato", "Viola_ff_sustain" } },
        { "violin", {} },
    };

    for (const auto& step : steps)
        EXPECT_EQ (select (step.pattern), step.expected.joinIntoString (" ").toStdString()) << step.pattern;
}

TEST_F (SoundSelectionFixture, JoinedPatternsApplyTheModeToTheSoundsMatchingEveryPattern)
{
    struct Step { const char* pattern; juce::StringArray expected; };

    // A prefix counts for the whole joined pattern, not just its first part. "sub:Viol&pp" removes
    // only names containing both words, and no name holds both Violin and Cello, so the last step
    // leaves nothing.
    const Step steps[] = {
        { "Violin&sustain", { "Violin_pp_sustain" } },
        { "_pp_&sustain&Vio", { "Violin_pp_sustain", "Viola_pp_sustain" } },
        { "add:Cello&staccato", { "Violin_pp_sustain", "Viola_pp_sustain", "Cello_pp_staccato" } },
        { "sub:Viol&pp", { "Cello_pp_staccato" } },
        { "Violin&Cello", {} },
    };

    for (const auto& step : steps)
        EXPECT_EQ (select (step.pattern), step.expected.joinIntoString (" ").toStdString()) << step.pattern;
}

TEST_F (SoundSelectionFixture, APatternMatchesCharactersBeyondAsciiAsSingleCharacters)
{
    // The accented letter is two bytes in UTF-8. The hex escape ends where it should only because
    // the next letter, t, is not a hex digit; a letter from a to f there would be taken into the
    // number.
    const auto flute = juce::String::fromUTF8 ("Fl\xc3\xbbte_pp");
    addSound (flute);
    addSound ("Flute_ff");

    struct Case { juce::String pattern; juce::StringArray expected; };

    // A search by bytes would fail here: the dot and the class would each take one of the two
    // bytes, and "te" would not follow.
    const Case cases[] = {
        { "Fl.te_", { flute, "Flute_ff" } },
        { juce::String::fromUTF8 ("Fl[\xc3\xbbu]te_pp"), { flute } },
        { juce::String::fromUTF8 ("\xc3\xbb"), { flute } },
        { "Fl[^u]te", { flute } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (select (c.pattern), c.expected.joinIntoString (" ").toStdString()) << c.pattern;
}

TEST_F (SoundSelectionFixture, AnInvalidExpressionSelectsNothingMore)
{
    EXPECT_EQ (select ("Cello"), "Cello_pp_staccato");
    EXPECT_EQ (select ("add:(["), "Cello_pp_staccato");
    // Without a prefix the selection is replaced by the matches, of which there are none, so it
    // ends up empty. With "add:" it stayed as it was.
    EXPECT_EQ (select ("(["), "");
}

TEST_F (SoundSelectionFixture, ALongNameOrDeeplyNestedGroupsAreSearchedWithoutRunningOutOfStack)
{
    // A map can name a file of any length; the search must not take stack per character.
    const auto longName = juce::String::repeatedString ("a", 30000);
    // No such file is written, and the reference is not checked as in addSound; the name alone is
    // enough for the search.
    StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (folder.getFullPathName() + "/" + longName + ".wav", soundPool));
    ModulatorSamplerSound::MicSounds mics;
    mics.add (mic);
    sounds.add (new ModulatorSamplerSound (ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1), nullptr, mics));

    const auto all = "Violin_pp_sustain Violin_ff_staccato Viola_pp_sustain Viola_ff_sustain Cello_pp_staccato " + longName;
    const auto nested = juce::String::repeatedString ("(", 30) + "." + juce::String::repeatedString (")", 30) + "*";

    EXPECT_EQ (select ("(.)*"), all.toStdString());
    EXPECT_EQ (select ("a{100}&(.)*"), longName.toStdString());
    // Thirty groups around one dot, repeated as a whole. The nesting inside the expression must
    // not exhaust the stack any more than the length of the name does.
    EXPECT_EQ (select (nested), all.toStdString());

    // A back-reference still works.
    EXPECT_EQ (select ("(l)\\1"), "Cello_pp_staccato");
}

} // namespace
TEST_F (SoundSelectionFixture, PatternsThatCouldBacktrackForeverAreRefusedAtOnceWithAReason)
{
    // The name that makes a repeated repetition try every way of splitting its run of letters.
    addSound ("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_x");
    select ("Violin");

    // The inner repetition can hide in several forms: deeper in a group, as a bounded count, in a
    // group without capture, as alternatives of different length, in the second of two joined
    // parts, or behind a prefix.
    const char* refused[] = { "(a+)+$", "(a*)*$", "((a)+b?)*$", "(a|aa)*$", "(a{1,3})+$", "(?:a+){2,}$", "V&(a+)+$", "add:(a+)+$" };

    for (const auto* pattern : refused)
    {
        select ("Violin");
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto result = ModulatorSamplerSound::selectSoundsByPattern (pattern, sounds, selection);

        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0) << pattern;
        EXPECT_TRUE (result.failed()) << pattern;
        EXPECT_TRUE (result.getErrorMessage().contains ("repeat")) << pattern << ": " << result.getErrorMessage();
        // The two Violin sounds are still selected. A refused pattern changes nothing even without
        // a prefix, unlike the malformed one above, which clears the selection.
        EXPECT_EQ (selection.getNumSelected(), 2) << pattern;
    }

    // The length of the expression has a limit of its own, with its own message, even when it
    // holds no repetition at all.
    EXPECT_TRUE (ModulatorSamplerSound::selectSoundsByPattern (juce::String::repeatedString ("a", 300), sounds, selection)
                   .getErrorMessage().contains ("long"));

    // Repetitions that can't overlap, groups and alternatives that are not repeated still work.
    const struct { const char* pattern; const char* expected; } accepted[] = {
        { "V.*_ff_", "Violin_ff_staccato Viola_ff_sustain" },
        { "(Violin|Cello)_pp", "Violin_pp_sustain Cello_pp_staccato" },
        { "V[a-z]+_pp", "Violin_pp_sustain Viola_pp_sustain" },
        { "a{30}", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_x" },
        { "[(a+)+]_x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_x" },
        { "\\(a+\\)+", "" },
    };

    // Inside a class, parentheses and plus signs are plain characters, and so are escaped
    // parentheses. The last pattern is therefore valid but finds nothing, since no name contains a
    // parenthesis.
    for (const auto& c : accepted)
    {
        EXPECT_TRUE (ModulatorSamplerSound::selectSoundsByPattern (c.pattern, sounds, selection).wasOk()) << c.pattern;
        EXPECT_EQ (select (c.pattern), c.expected) << c.pattern;
    }
}

} // namespace orvo
namespace orvo
{
namespace
{
/** Repetitions one after another, none inside another, still try every way of splitting a
    name among them: with four or more a long name takes seconds to minutes.
*/
TEST_F (SoundSelectionFixture, PatternsWithManyRepetitionsOfOpenCountAreRefusedAtOnce)
{
    const auto longName = juce::String::repeatedString ("a", 120) + "_x";
    addSound (longName);
    select ("Violin");

    // Each letter b is missing from all names, so the search would have to try every split before
    // giving up. Besides star and plus, "?", "{2,}" and "{1,9}" count as open repetitions too, as
    // they leave the number of characters undecided.
    const char* refused[] = { ".*.*.*.*b", "a+a+a+a+b", ".+.*.?.{2,}b", "a{1,9}a{1,9}a{1,9}a{1,9}b", "V&.*.*.*.*.*.*.*.*.*.*.*.*b", "sub:a*a*a*a*b" };

    for (const auto* pattern : refused)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto result = ModulatorSamplerSound::selectSoundsByPattern (pattern, sounds, selection);

        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0) << pattern;
        EXPECT_TRUE (result.failed()) << pattern;
        EXPECT_TRUE (result.getErrorMessage().contains ("repetitions")) << pattern << ": " << result.getErrorMessage();
        // The selection is made once before the loop, so this also checks that none of the earlier
        // refusals has changed it.
        EXPECT_EQ (selection.getNumSelected(), 2) << pattern;
    }

    // Three, exact counts and repetitions inside a class are fine.
    const struct { const char* pattern; const char* expected; } accepted[] = {
        { "V.*_.*_.*n", "Violin_pp_sustain Viola_pp_sustain Viola_ff_sustain" },
        { "a{30}a{30}a{30}a{30}_", longName.toRawUTF8() },
        { "[*+?]*.*_ff_s+", "Violin_ff_staccato Viola_ff_sustain" },
    };

    // An exact count can match in one way only, so four of them pass. In the last pattern the
    // signs inside the class do not count, which leaves three: the one on the class, the one on
    // the dot and the one on the s.
    for (const auto& c : accepted)
    {
        EXPECT_TRUE (ModulatorSamplerSound::selectSoundsByPattern (c.pattern, sounds, selection).wasOk()) << c.pattern;
        EXPECT_EQ (select (c.pattern), c.expected) << c.pattern;
    }
}

} // namespace
} // namespace orvo
