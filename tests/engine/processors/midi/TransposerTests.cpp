/*
 * Checks how a Transposer changes the transpose field of MIDI events: a note-on gets the amount
 * added and held between -128 and 127, while a note-off keeps the field it came with. The fixture
 * owns a synth whose MIDI chain supplies the factory, so the processors are made by type id and
 * then driven directly or through that chain. Further tests cover amounts that are NaN, infinite
 * or far out of range, and a state that is exported from one processor and restored into another.
 */
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/midi/Transposer.h"
#include "tests/engine/processors/support/SynthTestModules.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{
namespace transposer_tests
{

// Writes the tree out as bytes so that two states can be compared by content; == on two ValueTrees
// only tells whether they share the same underlying object.
juce::MemoryBlock toBytes (const juce::ValueTree& v)
{
    juce::MemoryOutputStream out;
    v.writeToStream (out);
    return out.getMemoryBlock();
}

OrvoEvent makeEvent (OrvoEvent::Type type, int transpose)
{
    OrvoEvent e (type, 60, 100, 1);
    e.setTransposeAmount (transpose);
    return e;
}

class TransposerTest  : public ::testing::Test
{
protected:
    // The synth was built with a pointer to mc, so it goes first. The message loop then runs
    // briefly, so that messages posted by the teardown can be handled while mc still exists.
    ~TransposerTest() override
    {
        synth.reset();
        testing::runMessageLoopFor (20);
    }

    // The result is not part of the chain yet: a test either calls it directly or hands it to the
    // chain's handler.
    std::unique_ptr<Processor> create (const juce::String& id)
    {
        return synth->getMidiProcessorChain()->getFactoryType()->createFromType ("Transposer", id);
    }

    // Must stay declared before synth, whose initialiser takes its address.
    testing::TestMainController mc;
    std::unique_ptr<testing::SynthTestSynth> synth = std::make_unique<testing::SynthTestSynth> (&mc, "Synth");
};

//==============================================================================
TEST_F (TransposerTest, NoteOnsAreShiftedAndHeldInsideTheTransposeField)
{
    struct Case { float amount; int incoming; int expected; };

    const Case cases[] = {
        { 12.0f,   0,    12 },
        { -2.7f,   0,    -2 },      // truncated towards zero
        { 12.0f,   120,  127 },     // stops at the top instead of wrapping to -124
        { -12.0f,  -120, -128 },
        { 300.0f,  0,    127 },
        { -300.0f, 5,    -128 },
    };

    auto created = create ("T");
    ASSERT_NE (created, nullptr);
    auto& t = dynamic_cast<Transposer&> (*created);

    for (const auto& c : cases)
    {
        t.setAttribute (Transposer::TransposeAmount, c.amount, dispatch::DispatchType::ignore);

        auto on = makeEvent (OrvoEvent::Type::NoteOn, c.incoming);
        t.processEvent (on);
        EXPECT_EQ (on.getTransposeAmount(), c.expected) << c.amount << " on " << c.incoming;

        // The note-off starts from the same incoming value, so a shift would show: with 12 on 0 it
        // must still read 0, not 12.
        auto off = makeEvent (OrvoEvent::Type::NoteOff, c.incoming);
        t.processEvent (off);
        EXPECT_EQ (off.getTransposeAmount(), c.incoming) << "a note-off keeps its field";
    }
}

TEST_F (TransposerTest, AmountsThatAreNotNumbersOrTooLargeAreHandledSafely)
{
    struct Case { float amount; float readBack; int incoming; int expected; };

    // An infinite or huge amount is held at 255 either way, just enough to cross the whole field:
    // -128 + 255 = 127. NaN leaves the 5 set before it, so -3 becomes 2.
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), 5.0f,    -3,  2 },      // keeps the amount it had
        { std::numeric_limits<float>::infinity(),  255.0f,  -128, 127 },
        { -std::numeric_limits<float>::infinity(), -255.0f, 127, -128 },
        { 3.0e9f,                                  255.0f,  -128, 127 },
        { -3.0e9f,                                 -255.0f, -5,  -128 },
    };

    auto created = create ("T");
    auto& t = dynamic_cast<Transposer&> (*created);

    for (const auto& c : cases)
    {
        // Gives the NaN case a known amount to keep, and stops the previous case's amount from
        // carrying over.
        t.setAttribute (Transposer::TransposeAmount, 5.0f, dispatch::DispatchType::ignore);
        t.setAttribute (Transposer::TransposeAmount, c.amount, dispatch::DispatchType::ignore);
        EXPECT_FLOAT_EQ (t.getAttribute (Transposer::TransposeAmount), c.readBack) << c.amount;

        auto on = makeEvent (OrvoEvent::Type::NoteOn, c.incoming);
        t.processEvent (on);
        EXPECT_EQ (on.getTransposeAmount(), c.expected) << c.amount;
    }
}

TEST_F (TransposerTest, TwoTransposersInAChainAddUp)
{
    auto* chain = synth->getMidiProcessorChain();

    for (auto id : { "A", "B" })
    {
        auto t = create (id);
        t->setAttribute (Transposer::TransposeAmount, 12.0f, dispatch::DispatchType::ignore);
        // release() gives up ownership, so t must not be used after this call.
        chain->getHandler()->add (t.release(), nullptr);
    }

    auto on = makeEvent (OrvoEvent::Type::NoteOn, 0);
    // The one event passes through both processors: 0 + 12 = 12, then 12 + 12 = 24.
    chain->processEvent (on);
    EXPECT_EQ (on.getTransposeAmount(), 24);
}

TEST_F (TransposerTest, IsCreatedByItsTypeIdAndRestoresItsStateByteForByte)
{
    auto original = create ("T");
    ASSERT_NE (original, nullptr);
    EXPECT_EQ (original->getType().toString(), "Transposer");
    EXPECT_EQ (original->getName(), "Transposer");
    EXPECT_EQ (original->getDescription(), "Transposes all midi note messages by the specified amount.");
    // The owner is known as soon as the factory has made the processor, before it is added to a
    // chain.
    EXPECT_EQ (dynamic_cast<MidiProcessor&> (*original).getOwnerSynth(), synth.get());

    original->setAttribute (Transposer::TransposeAmount, -7.0f, dispatch::DispatchType::ignore);
    const auto state = original->exportState();

    // Uses the original's id, so an id held in the state cannot make the bytes differ.
    auto copy = create ("T");
    copy->restoreState (state);
    EXPECT_FLOAT_EQ (copy->getAttribute (Transposer::TransposeAmount), -7.0f);
    EXPECT_EQ (toBytes (copy->exportState()), toBytes (state));
}

} // namespace transposer_tests
} // namespace orvo
