/*
 * Checks that an expansion takes its script table from the description file in its folder. The
 * fixture makes a folder of its own for each test, the test writes a description into it, and
 * initialise() then reads that description, so the file has to be written before the call. A
 * second initialise() on the same object shows that the table follows the file and keeps no
 * earlier entries.
 */
#include "engine/project/expansions/Expansion.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    struct ScriptTableFixture  : public ::testing::Test
    {
        ScriptTableFixture()
        {
            folder.createDirectory();
        }

        ~ScriptTableFixture() override      { folder.deleteRecursively(); }

        /** A file-based description with a script table of the given payloads. */
        void writeDescription (const juce::ValueTree& scripts)
        {
            juce::ValueTree info ("ExpansionInfo");
            info.setProperty ("Name", "Full", nullptr);

            // A default-constructed tree is invalid, so writeDescription ({}) gives a description
            // without any script child. The copy is added because a ValueTree can have just one
            // parent, and the caller's tree stays free this way.
            if (scripts.isValid())
                info.appendChild (scripts.createCopy(), nullptr);

            ASSERT_TRUE (folder.getChildFile (Expansion::fileBasedInfoFileName).replaceWithText (info.toXmlString()));
        }

        static juce::ValueTree payload (juce::int64 hash, const juce::String& data)
        {
            juce::ValueTree s ("Script");
            s.setProperty (Expansion::hashId, hash, nullptr);
            s.setProperty (Expansion::dataId, data, nullptr);
            return s;
        }

        testing::TestMainController mc;
        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("ExpansionScriptTable" + juce::String (juce::Random::getSystemRandom().nextInt())) };
    };
}

TEST_F (ScriptTableFixture, TheScriptTableComesFromTheDescription)
{
    juce::ValueTree scripts (Expansion::scriptTableId);
    scripts.appendChild (payload (7, "abc"), nullptr);
    writeDescription (scripts);

    Expansion e (&mc, folder);
    ASSERT_TRUE (e.initialise ("key").wasOk());
    EXPECT_EQ (e.getScriptTable().getNumChildren(), 1);
    EXPECT_EQ ((juce::int64) e.getScriptTable().getChild (0)[Expansion::hashId], 7);

    writeDescription ({});
    ASSERT_TRUE (e.initialise ("key").wasOk());
    EXPECT_EQ (e.getScriptTable().getNumChildren(), 0) << "a description without scripts leaves none";
}

} // namespace orvo
