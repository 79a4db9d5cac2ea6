/*
 * Drives the AHDSR envelope node with notes, pedal and audio and compares it with the engine's
 * envelope core, its state machine and its display values. A rig does what a host would: it
 * creates the parameters, sends their defaults, prepares and resets the node, and then passes
 * events in. The reference envelope runs the bare core one sample at a time, so the node's output
 * can be checked sample by sample. Further tests cover single voices of a polyphonic node and the
 * forms that the factory creates.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/envelope/AhdsrNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
using Core = envelope::pimpl::ahdsr_base;

// NV is the number of voices: the tests use 1 for the monophonic node and 256 with a voice
// handler.
template <int NV>
struct AhdsrRig
{
    explicit AhdsrRig (VoiceIndexHandler* h = nullptr, int blockSize = 512)
    {
        node.createParameters (parameters);

        // Sends each default through its callback, so the node starts from the very values its
        // parameter list declares.
        for (auto& p : parameters)
            p.callback.call (p.defaultValue);

        node.prepare ({ 44100.0, blockSize, 2, h });
        node.reset();
    }

    // Parameters are matched by id, and a name that matches none changes nothing, so a misspelt
    // name leaves the default in place.
    void set (const char* name, double v)
    {
        for (auto& p : parameters)
            if (p.id == name)
                p.callback.call (v);
    }

    // The number is the key for notes and the controller number for controller events, and the
    // value is the velocity or the controller's position.
    void event (orvo::OrvoEvent::Type t, int number = 60, int value = 100)
    {
        orvo::OrvoEvent e (t, number, value, 1);
        node.handleOrvoEvent (e);
    }

    int state()                                  { return node.getStates().getFirst().currentState; }

    envelope::ahdsr<NV> node;
    parameter::data::List parameters;
};

/** The engine's envelope core on its own, set like the node's defaults with a gate opened. */
struct ReferenceEnvelope
{
    ReferenceEnvelope()
    {
        core.setSampleRate (44100.0);
        core.setAttackTime (10.0f);
        core.setHoldTime (20.0f);
        core.setDecayTime (300.0f);
        core.setSustainLevel (0.5f);
        core.setReleaseTime (20.0f);
        core.setAttackCurve (0.5f);
        // The state points at the core beside it, so a copied ReferenceEnvelope would still use
        // the core of the original.
        state.envelope = &core;
        // These calls take attack, decay and release from the core, so they have to come after the
        // setters above.
        state.applyAttackTime (core.attack);
        state.applyDecayTime (core.decay);
        state.applyReleaseTime (core.release);
        state.currentState = Core::Attack;
    }

    Core core;
    Core::state_base state;
};
}

TEST (AhdsrNode, ShapesTheSignalAsTheEnvelopeCoreAtEveryBlockSizeAndInFrames)
{
    constexpr int length = 40000;

    // Zero stands for frame processing, one stereo frame per step, and the other numbers are block
    // sizes.
    for (int blockSize : { 1, 7, 512, 4096, 0 })
    {
        AhdsrRig<1> rig;
        rig.event (orvo::OrvoEvent::Type::NoteOn);

        ReferenceEnvelope reference;
        juce::AudioBuffer<float> b (4, length);

        // Each channel gets its own constant level, 0.5, 0.6, 0.7 and 0.8, so a gain applied to
        // the wrong channel shows up.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, 0.5f + 0.1f * (float) c);

        for (int pos = 0; pos < length; )
        {
            if (pos == 20000)
                rig.event (orvo::OrvoEvent::Type::NoteOff);

            // A block is cut short so that one starts exactly at sample 20000, where the note
            // ends. With 512 samples, 39 blocks reach 19968 and the next takes only 32. After that
            // point the last limit is the whole length and has no effect.
            const auto n = blockSize == 0 ? 1 : juce::jmin (blockSize, length - pos, 20000 - pos > 0 ? 20000 - pos : length);

            if (blockSize == 0)
            {
                rig.node.processStereoFrame (*b.getWritePointer (0, pos), *b.getWritePointer (1, pos));
            }
            else
            {
                float* ch[4] = { b.getWritePointer (0, pos), b.getWritePointer (1, pos), b.getWritePointer (2, pos), b.getWritePointer (3, pos) };
                BlockData d { ch, nullptr, n, 0, 4 };
                rig.node.process (d);
            }

            pos += n;
        }

        for (int i = 0; i < length; ++i)
        {
            // The release begins before this sample's tick, just as the note-off reaches the rig
            // before the block that starts here.
            if (i == 20000)
                reference.state.currentState = Core::Release;

            // One tick serves both channels, since a tick moves the envelope on and a second one
            // would put the right channel ahead.
            const auto v = reference.state.tick();
            ASSERT_FLOAT_EQ (b.getSample (0, i), 0.5f * v) << blockSize << " sample " << i;
            ASSERT_FLOAT_EQ (b.getSample (1, i), 0.6f * v) << blockSize << " sample " << i;

            // A stereo frame never hands over channels 2 and 3, so there is nothing to check for
            // them in that mode.
            if (blockSize != 0)
            {
                ASSERT_EQ (b.getSample (2, i), 0.7f) << "channels beyond the second are left alone";
                ASSERT_EQ (b.getSample (3, i), 0.8f);
            }
        }

        // The 20000 samples after the note-off last about 450 ms against a release time of 20 ms,
        // so the envelope has long ended.
        EXPECT_EQ (rig.state(), Core::Idle) << blockSize;
        EXPECT_EQ (rig.node.getOutputs().getLastValue (1), 0.0) << "the gate output closed with the envelope";
        EXPECT_EQ (rig.node.getOutputs().getLastValue (0), 0.0);
    }
}

TEST (AhdsrNode, HeldKeysAndThePedalDecideTheGateWithoutRetrigger)
{
    using T = orvo::OrvoEvent::Type;

    // No audio is processed in this test, so states move only through events and Attack stays
    // Attack until the gate closes.
    AhdsrRig<1> rig;
    rig.event (T::NoteOn, 60);
    EXPECT_EQ (rig.state(), Core::Attack);
    rig.event (T::NoteOn, 64);
    EXPECT_EQ (rig.state(), Core::Attack) << "a second key gives no second attack";
    rig.event (T::NoteOff, 60);
    EXPECT_NE (rig.state(), Core::Release) << "a key is still held";
    rig.event (T::NoteOff, 64);
    EXPECT_EQ (rig.state(), Core::Release);

    // the sustain pedal keeps a released key's gate open
    AhdsrRig<1> pedal;
    // The pedal goes down before the key, and 64 is its controller number here, not a key.
    pedal.event (T::Controller, 64, 127);
    pedal.event (T::NoteOn, 60);
    pedal.event (T::NoteOff, 60);
    EXPECT_EQ (pedal.state(), Core::Attack);
    // The key is already up, so lifting the pedal removes the last thing that holds the gate.
    pedal.event (T::Controller, 64, 0);
    EXPECT_EQ (pedal.state(), Core::Release);

    // all notes off closes whatever is held
    AhdsrRig<1> panic;
    panic.event (T::NoteOn, 60);
    panic.event (T::NoteOn, 61);
    panic.event (T::AllNotesOff);
    EXPECT_EQ (panic.state(), Core::Release);
}

TEST (AhdsrNode, RetriggerRestartsTheAttackAtEveryNote)
{
    AhdsrRig<1> rig;
    rig.set ("Retrigger", 1.0);
    rig.event (orvo::OrvoEvent::Type::NoteOn, 60);

    // 2000 samples are about 45 ms, longer than the default attack and hold of 10 and 20 ms
    // together, so the second note arrives while the envelope is well under way.
    juce::AudioBuffer<float> b (1, 2000);
    b.clear();
    float* ch[1] = { b.getWritePointer (0) };
    BlockData d { ch, nullptr, 2000, 0, 1 };
    rig.node.process (d);

    rig.event (orvo::OrvoEvent::Type::NoteOn, 64);
    EXPECT_EQ (rig.state(), Core::Retrigger);
}

TEST (AhdsrNode, DisplayValuesShowLevelsInDecibelsAndTheUpdatePeriodFollowsTheBlockSize)
{
    AhdsrRig<1> rig;
    rig.set ("Sustain", 0.0);
    // A level of zero has no finite decibel value, so the display stops at -100.
    EXPECT_EQ (rig.node.getCore().displayValues[Core::SustainLevelDisplay].load(), -100.0f);

    rig.set ("AttackLevel", 1.5);
    // 1.5 would be about +3.5 dB, but the display ends at 0 dB.
    EXPECT_EQ (rig.node.getCore().displayValues[Core::AttackLevelDisplay].load(), 0.0f);
    EXPECT_EQ (rig.node.getStates().getFirst().attackLevel, 1.5f) << "the core gets the unclamped level";

    EXPECT_EQ (rig.node.getUpdatePeriod(), 3) << "44100 Hz, 512 samples, 30 updates a second";
}

TEST (AhdsrNode, APolyphonicNoteOpensOnlyItsVoice)
{
    VoiceIndexHandler handler (true);
    AhdsrRig<256> rig (&handler);

    // The voice is chosen only after the rig is set up, so the note events that follow belong to
    // voice 3.
    handler.setVoiceIndex (3);
    rig.event (orvo::OrvoEvent::Type::NoteOn);

    // Taken by reference, so the check after the note-off sees the live states and not an earlier
    // copy.
    auto& all = rig.node.getStates().getAll();
    EXPECT_EQ (all[3].currentState, Core::Attack);
    EXPECT_EQ (all[4].currentState, Core::Idle);

    rig.event (orvo::OrvoEvent::Type::NoteOff);
    EXPECT_EQ (all[3].currentState, Core::Release);
}

TEST (AhdsrNode, TheFactoryMakesBothFormsWithTwoOutputs)
{
    NodeLibrary::registerFactories();

    for (bool poly : { false, true })
    {
        // The network's own flag decides the form: the same node id gives a polyphonic or a
        // monophonic object.
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
        auto* n = dynamic_cast<InterpretedModNode*> (network->createFromValueTree (true, nettest::makeNode ("envelope.ahdsr", "env"), true));

        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->isPolyphonic(), poly);
        EXPECT_EQ (n->getNumParameters(), 9);
        EXPECT_EQ (n->getNodeDescription(), "The AHDSR envelope from ORVO");

        // each form is the envelope over the dynamic output list
        auto* m = static_cast<mothernode*> (n->getEditedObjectPtr());
        using Poly = envelope::ahdsr<256, parameter::dynamic_list>;
        using Mono = envelope::ahdsr<1, parameter::dynamic_list>;
        // The two casts have unrelated pointer types, so both become void pointers to fit into one
        // conditional.
        EXPECT_NE (poly ? (void*) dynamic_cast<Poly*> (m) : (void*) dynamic_cast<Mono*> (m), nullptr);

        if (poly)
            EXPECT_EQ (dynamic_cast<envelope::ahdsr<256>*> (m)->getOutputs().getNumOutputs(), 2);
        else
            EXPECT_EQ (dynamic_cast<envelope::ahdsr<1>*> (m)->getOutputs().getNumOutputs(), 2);
    }
}

TEST (AhdsrNode, TheDisplayIsWrittenAboutThirtyTimesASecondAtEveryRateAndBlockSize)
{
    struct Case { double sampleRate; int blockSize, period; };

    // The period counts blocks between two display writes: the block rate divided by 30. 48000 /
    // 64 / 30 is exactly 25, 44100 / 512 / 30 is 2.87 and becomes 3, and 96000 / 4096 / 30 is
    // 0.78, where the period stays at 1.
    for (auto c : { Case { 48000.0, 64, 25 }, Case { 44100.0, 512, 3 }, Case { 96000.0, 4096, 1 }, Case { 44100.0, 1, 1470 } })
    {
        AhdsrRig<1> rig;
        // The rig has already prepared the node at 44100 Hz and 512 samples, so this also shows
        // that a second prepare works the period out again.
        rig.node.prepare ({ c.sampleRate, c.blockSize, 2, nullptr });
        EXPECT_EQ (rig.node.getUpdatePeriod(), c.period) << c.sampleRate << " " << c.blockSize;
    }
}
