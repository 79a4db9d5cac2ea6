#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/midi/ChokeGroupProcessor.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace orvo
{
namespace choke_render_tests
{

constexpr int blockSize = 512;

/** Three sines, each with a choke group processor that lets one octave through: the first
    two share group 3, the third is in group 4. They render in that order, or with the first
    two swapped; the lists below keep the order Open, Closed, Other.
*/
struct ChokedInstrument
{
    explicit ChokedInstrument (bool closedRendersFirst = false)
    {
        registerModuleTypes();
        auto* chain = instrument.getMainSynthChain();

        struct Member { const char* id; int group; int loKey; };
        const Member members[] = { { "Open", 3, 36 }, { "Closed", 3, 48 }, { "Other", 4, 60 } };
        const int renderOrder[] = { closedRendersFirst ? 1 : 0, closedRendersFirst ? 0 : 1, 2 };

        for (auto index : renderOrder)
        {
            const auto& m = members[index];

            auto* sine = new SineSynth (&instrument, m.id, 8);
            sine->ensureDefaultEnvelope();
            chain->getHandler()->add (sine, nullptr);

            auto* midiChain = sine->getMidiProcessorChain();
            auto created = midiChain->getFactoryType()->createFromType ("ChokeGroupProcessor", juce::String (m.id) + " Choke");
            created->setAttribute (ChokeGroupProcessor::ChokeGroup, (float) m.group, dispatch::DispatchType::ignore);
            created->setAttribute (ChokeGroupProcessor::LoKey, (float) m.loKey, dispatch::DispatchType::ignore);
            created->setAttribute (ChokeGroupProcessor::HiKey, (float) (m.loKey + 12), dispatch::DispatchType::ignore);
            chokes.push_back (created.get());
            midiChain->getHandler()->add (created.release(), nullptr);

            synths.push_back (sine);
        }

        if (closedRendersFirst)
        {
            std::swap (synths[0], synths[1]);
            std::swap (chokes[0], chokes[1]);
        }

        instrument.prepareToPlay (44100.0, blockSize);
    }

    std::vector<int> activeVoicesAfter (const juce::MidiBuffer& midi, int numSamples)
    {
        instrument.renderInBlocks (midi, numSamples, blockSize);

        std::vector<int> counts;

        for (auto* s : synths)
            counts.push_back (s->getNumActiveVoices());

        return counts;
    }

    testing::TestInstrumentProcessor instrument;
    std::vector<ModulatorSynth*> synths;
    std::vector<Processor*> chokes;
};

TEST (ChokeGroupRender, TwoMembersOfAGroupCutEachOthersNotesInTheSameBlock)
{
    struct Case { int firstNote; int secondNote; int secondPosition; std::vector<int> expected; };

    const Case cases[] = {
        { 40, 50, 256,  { 0, 1, 0 } },      // the closed hi-hat cuts the open one in the block of both notes
        { 50, 40, 1280, { 1, 0, 0 } },      // and the other way round, a note played earlier
        { 62, 40, 1280, { 1, 0, 1 } },      // another group keeps its note
        { 40, 62, 1280, { 1, 0, 1 } },
    };

    for (const auto& c : cases)
    {
        ChokedInstrument i;

        // The kill fade is over within a few blocks.
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, c.firstNote, 0.8f), 16);
        midi.addEvent (juce::MidiMessage::noteOn (1, c.secondNote, 0.8f), c.secondPosition);

        EXPECT_EQ (i.activeVoicesAfter (midi, 8 * blockSize), c.expected) << c.firstNote << " then " << c.secondNote;
    }
}

TEST (ChokeGroupRender, InsideOneBlockTheLaterNoteChokesTheEarlierWhateverOrderTheSynthsRenderIn)
{
    // Both notes fall into the first block: the one played later survives.
    struct Case { int openPosition; int closedPosition; bool killVoice; std::vector<int> expected; };

    const Case cases[] = {
        { 300, 100, true,  { 1, 0, 0 } },
        { 100, 300, true,  { 0, 1, 0 } },
        { 300, 100, false, { 1, 0, 0 } },
        { 100, 300, false, { 0, 1, 0 } },
        { 200, 200, true,  { 0, 1, 0 } },       // at one sample the closed hi-hat, played second in the chain order, wins
    };

    for (const auto closedRendersFirst : { false, true })
    {
        for (const auto& c : cases)
        {
            if (c.openPosition == c.closedPosition && closedRendersFirst)
                continue;

            ChokedInstrument i (closedRendersFirst);

            for (auto* choke : i.chokes)
                choke->setAttribute (ChokeGroupProcessor::KillVoice, c.killVoice ? 1.0f : 0.0f, dispatch::DispatchType::ignore);

            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 40, 0.8f), c.openPosition);
            midi.addEvent (juce::MidiMessage::noteOn (1, 50, 0.8f), c.closedPosition);

            EXPECT_EQ (i.activeVoicesAfter (midi, 88200), c.expected)
                << "open at " << c.openPosition << ", closed at " << c.closedPosition
                << (closedRendersFirst ? ", closed renders first" : ", open renders first") << ", kill " << c.killVoice;
        }
    }
}

TEST (ChokeGroupRender, AChokedNoteTakesNoLaterNoteOfTheSameKeyWithIt)
{
    // The open hi-hat is played twice in the block, the closed one between them: the first
    // open note is choked, the second chokes the closed note and rings on.
    for (const auto closedRendersFirst : { false, true })
    {
        for (const auto killVoice : { true, false })
        {
            ChokedInstrument i (closedRendersFirst);

            for (auto* choke : i.chokes)
                choke->setAttribute (ChokeGroupProcessor::KillVoice, killVoice ? 1.0f : 0.0f, dispatch::DispatchType::ignore);

            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 40, 0.8f), 100);
            midi.addEvent (juce::MidiMessage::noteOn (1, 50, 0.8f), 200);
            midi.addEvent (juce::MidiMessage::noteOn (1, 40, 0.8f), 300);

            EXPECT_EQ (i.activeVoicesAfter (midi, 88200), (std::vector<int> { 1, 0, 0 }))
                << (closedRendersFirst ? "closed renders first" : "open renders first") << ", kill " << killVoice;
        }
    }
}

TEST (ChokeGroupRender, ANoteReleasedInTheBlockCountsFromItsStartWhateverOrderTheSynthsRenderIn)
{
    // Under the pedal, the open hi-hat (40) is released in the block of the closed one (50),
    // after it: an open note started before the closed one is choked, one started after it
    // chokes the closed note although it is already released.
    struct Case { int openOn; int openOff; std::vector<int> expected; };

    const Case cases[] = {
        { 16,        512 + 300, { 0, 1, 0 } },
        { 512 + 100, 512 + 150, { 1, 0, 0 } },
    };

    for (const auto closedRendersFirst : { false, true })
    {
        for (const auto killVoice : { true, false })
        {
            for (const auto& c : cases)
            {
                ChokedInstrument i (closedRendersFirst);

                for (auto* choke : i.chokes)
                    choke->setAttribute (ChokeGroupProcessor::KillVoice, killVoice ? 1.0f : 0.0f, dispatch::DispatchType::ignore);

                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
                midi.addEvent (juce::MidiMessage::noteOn (1, 40, 0.8f), c.openOn);
                midi.addEvent (juce::MidiMessage::noteOn (1, 50, 0.8f), 512 + 50);
                midi.addEvent (juce::MidiMessage::noteOff (1, 40), c.openOff);

                EXPECT_EQ (i.activeVoicesAfter (midi, 88200), c.expected)
                    << "open " << c.openOn << ".." << c.openOff << (closedRendersFirst ? ", closed renders first" : ", open renders first")
                    << ", kill " << killVoice;
            }
        }
    }
}

TEST (ChokeGroupRender, AChokeEndsTheNotesOfTheOtherMemberEvenUnderThePedalAndOnAnyChannel)
{
    // The open hi-hat (note 40) is played, maybe released under the sustain pedal, then the
    // closed one (note 50) chokes it: with either kind of choke it must end.
    struct Case { bool killVoice; bool pedal; bool released; int channel; };

    const Case cases[] = {
        { false, true,  true,  1 },
        { false, true,  false, 1 },
        { false, false, false, 1 },
        { true,  true,  true,  1 },
        { true,  false, false, 10 },     // a drum kit on the drum channel
        { false, false, false, 10 },
    };

    for (const auto& c : cases)
    {
        ChokedInstrument i;

        for (auto* choke : i.chokes)
            choke->setAttribute (ChokeGroupProcessor::KillVoice, c.killVoice ? 1.0f : 0.0f, dispatch::DispatchType::ignore);

        juce::MidiBuffer midi;

        if (c.pedal)
            midi.addEvent (juce::MidiMessage::controllerEvent (c.channel, 64, 127), 0);

        midi.addEvent (juce::MidiMessage::noteOn (c.channel, 40, 0.8f), 16);

        if (c.released)
            midi.addEvent (juce::MidiMessage::noteOff (c.channel, 40), 600);

        midi.addEvent (juce::MidiMessage::noteOn (c.channel, 50, 0.8f), 1300);

        EXPECT_EQ (i.activeVoicesAfter (midi, 88200), (std::vector<int> { 0, 1, 0 }))
            << "kill " << c.killVoice << " pedal " << c.pedal << " released " << c.released << " channel " << c.channel;
    }
}

TEST (ChokeGroupRenderConcurrency, TheMessageThreadChangesTheAttributesWhileNotesAreChoked)
{
    ChokedInstrument i;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int block = 0; block < 200; ++block)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (block % 3) * 10, 0.8f), 8);
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + ((block + 2) % 3) * 10), 100);
            i.instrument.renderInBlocks (midi, blockSize, blockSize);
        }

        done = true;
    });

    for (int n = 0; ! done; ++n)
    {
        auto* choke = i.chokes[(size_t) (n % 3)];
        choke->setAttribute (ChokeGroupProcessor::KillVoice, (float) (n % 2), dispatch::DispatchType::ignore);
        choke->setAttribute (ChokeGroupProcessor::HiKey, (float) (60 + n % 20), dispatch::DispatchType::ignore);
        choke->setAttribute (ChokeGroupProcessor::LoKey, (float) (n % 40), dispatch::DispatchType::ignore);
        choke->setAttribute (ChokeGroupProcessor::ChokeGroup, (float) (3 + n % 2), dispatch::DispatchType::ignore);
    }

    audio.join();
}

TEST (ChokeGroupRenderConcurrency, MembersBuiltAddedRemovedAndDeletedWhileTheGroupPlaysLeaveItsListIntact)
{
    ChokedInstrument i;
    const auto before = i.instrument.getEventIdHandler().getNumChokeListeners();
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int block = 0; block < 200; ++block)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (block % 2) * 10, 0.8f), 8);
            i.instrument.renderInBlocks (midi, blockSize, blockSize);
        }

        done = true;
    });

    auto* handler = static_cast<ModulatorSynth*> (i.synths[0])->getMidiProcessorChain()->getHandler();

    for (int n = 0; ! done; ++n)
    {
        // One member joins the playing tree and leaves it, another is built and deleted
        // outside the tree: both register with the group's list on construction.
        auto* joining = new ChokeGroupProcessor (&i.instrument, "Joining" + juce::String (n));
        joining->setAttribute (ChokeGroupProcessor::ChokeGroup, 3.0f, dispatch::DispatchType::ignore);
        joining->setAttribute (ChokeGroupProcessor::HiKey, 127.0f, dispatch::DispatchType::ignore);
        handler->add (joining, nullptr);

        {
            ChokeGroupProcessor outside (&i.instrument, "Outside" + juce::String (n));
            outside.setAttribute (ChokeGroupProcessor::ChokeGroup, 3.0f, dispatch::DispatchType::ignore);
        }

        handler->remove (joining, true);
    }

    audio.join();
    EXPECT_EQ (i.instrument.getEventIdHandler().getNumChokeListeners(), before);
}

} // namespace choke_render_tests
} // namespace orvo
