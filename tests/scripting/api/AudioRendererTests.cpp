#include "engine/main_controller/threading/LockHelpers.h"
#include "scripting/api/AudioRenderer.h"
#include "scripting/api/ScriptingMessageHolder.h"
#include "tests/scripting/api/CoreApiScript.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <memory>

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

    // The render thread takes the audio lock before it renders, and frees the buffers and
    // lists when it is done: held here, the renderer is read as its constructor left it. It
    // goes after the lock, or its destructor would wait for a thread that waits for the lock.
    std::unique_ptr<AudioRenderer> renderer;

    {
        const LockHelpers::ScopedTypeLock audioLock (&instrument, LockHelpers::AudioLock);
        renderer = std::make_unique<AudioRenderer> (&instrument, &owner, nullptr, list, juce::var());

        ASSERT_FALSE (renderer->getChannels().isEmpty());
        EXPECT_GE (renderer->getChannels()[0]->size, 20255);
        EXPECT_EQ (renderer->getNumEventsInList (0), 256);
        EXPECT_EQ (renderer->getNumEventsInList (1), 44);
    }
}

} // namespace orvo

namespace orvo
{

// Events whose timestamps reach past the longest render size no output and start nothing, where
// the latest timestamp would have sized every channel (about 4 GB each near the largest one);
// the script hears why.
TEST (ScriptAudioRenderer, EventsPastTheLongestRenderStartNothingAndTheScriptHearsWhy)
{
    testing::TestInstrumentProcessor instrument;
    instrument.prepareToPlay (44100.0, 512);
    ScriptEngineOwner owner;

    const auto longest = (int) (AudioRendererBase::maxRenderSeconds * 44100.0);

    struct Case { int timestamp; bool refused; };
    const Case cases[] = { { OrvoEvent::maxTimeStamp, true }, { longest + 1, true }, { 1000, false } };

    for (const auto& c : cases)
    {
        juce::Array<juce::var> list;
        auto* holder = new ScriptingObjects::ScriptingMessageHolder (&owner);
        OrvoEvent e (OrvoEvent::Type::NoteOn, 60, 100, 1);
        e.setTimeStamp (c.timestamp);
        holder->setMessage (e);
        list.add (juce::var (holder));

        // Read under the audio lock, before the render thread can free the buffers (see above).
        std::unique_ptr<AudioRenderer> renderer;

        {
            const LockHelpers::ScopedTypeLock audioLock (&instrument, LockHelpers::AudioLock);
            renderer = std::make_unique<AudioRenderer> (&instrument, &owner, nullptr, list, juce::var());

            EXPECT_EQ (renderer->isLongerThanTheLongestRender(), c.refused) << c.timestamp;
            EXPECT_EQ (renderer->getChannels().isEmpty(), c.refused) << c.timestamp;
            EXPECT_EQ (renderer->getNumSamplesToRender() == 0, c.refused) << c.timestamp;
        }
    }

    CoreApiScript script (&instrument);

    EXPECT_EQ (script.run (R"(
        const var h = Engine.createMessageHolder();
        h.setType (1);
        h.setChannel (1);
        h.setNoteNumber (60);
        h.setVelocity (100);
        h.setTimestamp (1000000000);
        Engine.renderAudio ([h], function (obj) {});
        Console.print ("went on");
    )"), "renderAudio: the events reach past 600 seconds, the longest render");
}

} // namespace orvo
