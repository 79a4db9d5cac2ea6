#include "scripting/api/AudioRenderer.h"
#include "scripting/api/ScriptingMessageHolder.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo
{

// The holders' events fill lists of 256; other elements are skipped; an unprepared
// instrument starts no render.
TEST (ScriptAudioRenderer, MessageHoldersFillEventListsOf256AndOtherElementsAreSkipped)
{
    struct Case { int numHolders; int expectedLists; int expectedInLast; };
    const Case cases[] = { { 300, 2, 44 }, { 256, 1, 256 }, { 0, 1, 0 } };

    testing::TestInstrumentProcessor instrument;
    ScriptEngineOwner owner;

    for (const auto& c : cases)
    {
        juce::Array<juce::var> list;
        list.add (juce::var ("not a holder"), juce::var (12));

        for (int i = 0; i < c.numHolders; ++i)
        {
            auto* holder = new ScriptingObjects::ScriptingMessageHolder (&owner);
            OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
            e.setTimeStamp (i * 10);
            holder->setMessage (e);
            list.add (juce::var (holder));
        }

        AudioRenderer renderer (&instrument, &owner, nullptr, list, juce::var());

        EXPECT_EQ (renderer.getNumEventLists(), c.expectedLists) << c.numHolders;
        EXPECT_EQ (renderer.getNumEventsInList (renderer.getNumEventLists() - 1), c.expectedInLast) << c.numHolders;
        EXPECT_FALSE (renderer.isThreadRunning()) << "nothing renders before the instrument is prepared";
    }
}

} // namespace orvo

namespace orvo
{

// The render's length comes from the last event list: with holders not in time order the
// latest event must still land in it, or the render ends before the events of earlier lists.
TEST (ScriptAudioRenderer, HoldersOutOfTimeOrderStillRenderUpToTheLatestEvent)
{
    testing::TestInstrumentProcessor instrument;
    instrument.prepareToPlay (44100.0, 512);
    ScriptEngineOwner owner;

    juce::Array<juce::var> list;

    for (int i = 0; i < 300; ++i)
    {
        // The first 256 holders come late in time, the last 44 early.
        auto* holder = new ScriptingObjects::ScriptingMessageHolder (&owner);
        OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
        e.setTimeStamp (i < 256 ? 20000 + i : i);
        holder->setMessage (e);
        list.add (juce::var (holder));
    }

    AudioRenderer renderer (&instrument, &owner, nullptr, list, juce::var());

    ASSERT_FALSE (renderer.getChannels().isEmpty());
    EXPECT_GE (renderer.getChannels()[0]->size, 20255);
    EXPECT_EQ (renderer.getNumEventsInList (0), 256);
    EXPECT_EQ (renderer.getNumEventsInList (1), 44);
}

} // namespace orvo
