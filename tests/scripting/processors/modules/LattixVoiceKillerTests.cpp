/*
 * Checks the voice killer, an envelope that keeps a voice alive until a network resets it, first
 * alone and then with a host. The standalone tests call its voice and block methods directly on a
 * plain sine's gain chain. The registration tests add it to a chain and run the message loop,
 * because it announces itself to the host only after a delay.
 */
#include "scripting/processors/modules/LattixVoiceKiller.h"
#include "scripting/processors/modules/ScriptModuleTypes.h"
#include "scripting/processors/modules/ScriptNetworkHost.h"
#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "tests/support/MessageLoop.h"

namespace orvo
{

namespace
{
/** A sound generator that hosts polyphonic networks, as the script synthesiser does. */
class NetworkHostingSine  : public SineSynth,
                            public ScriptNetworkHost
{
public:
    using SineSynth::SineSynth;
    // A host that answers false here refuses a resetter, so registration could never succeed.
    bool isPolyphonic() const override      { return true; }
};

// Holds a plain sine and a network-hosting one side by side, so a killer can be placed under
// either.
struct KillerInstrument
{
    KillerInstrument()
    {
        // The type must be known before addKiller can create a killer from its id.
        registerScriptModuleTypes();
        host = new NetworkHostingSine (&s.instrument, "Host", 16);
        host->ensureDefaultEnvelope();
        s.instrument.getMainSynthChain()->getHandler()->add (host, nullptr);
    }

    LattixVoiceKiller* addKiller (ModulatorChain* chain, const juce::String& id = "Killer")
    {
        return s.add<LattixVoiceKiller> (chain, "LattixVoiceKiller", id);
    }

    testing::ModulatedSine s;
    NetworkHostingSine* host = nullptr;
};

struct KillerFixture  : public ::testing::Test,
                       public KillerInstrument
{
};
}

TEST_F (KillerFixture, IsCreatedByItsTypeIdWithItsIdentityAndNoAttributes)
{
    auto* k = addKiller (s.sine->getGainChain());
    ASSERT_NE (k, nullptr);

    EXPECT_EQ (k->getType().toString(), "LattixVoiceKiller");
    EXPECT_EQ (k->getName(), "Lattix Voice Killer");
    EXPECT_EQ (k->getDescription(), "kills the voices from a lattix envelope's gate output");
    EXPECT_EQ (k->getMode(), Modulation::GainMode);
    EXPECT_EQ (k->getNumChildProcessors(), 0);

    // The write is ignored: the attribute still reads 0 after being set to 1.
    k->setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::DispatchType::ignore);
    EXPECT_EQ (k->getAttribute (EnvelopeModulator::Monophonic), 0.0f);
    EXPECT_EQ (k->getDefaultValue (1), 0.0f);
}

TEST_F (KillerFixture, AVoiceLivesThroughItsNoteOffUntilTheNetworkResetsIt)
{
    auto* k = addKiller (s.sine->getGainChain());
    ASSERT_NE (k, nullptr);

    EXPECT_EQ (k->startVoice (3), 1.0f);
    k->startVoice (5);
    EXPECT_TRUE (k->isPlaying (3));
    EXPECT_EQ (k->getNumActiveVoices(), 2);

    // A note-off alone must not end the voice; only onVoiceReset does.
    k->stopVoice (3);
    EXPECT_TRUE (k->isPlaying (3));

    k->onVoiceReset (false, 3);
    EXPECT_FALSE (k->isPlaying (3));
    EXPECT_TRUE (k->isPlaying (5));

    k->startVoice (3);
    // With the all-voices flag set the index is ignored: voices 3 and 5 both end although 0 is
    // passed.
    k->onVoiceReset (true, 0);
    EXPECT_EQ (k->getNumActiveVoices(), 0);
    EXPECT_TRUE (k->shouldResetVoices());
}

TEST_F (KillerFixture, ItsBlockIsFullGain)
{
    auto* k = addKiller (s.sine->getGainChain());
    ASSERT_NE (k, nullptr);
    float values[64] = {};
    // Zeros and one odd value show that the block is overwritten with 1, not multiplied or left as
    // it was.
    values[2] = 0.25f;
    k->setValueBufferToRefer (values, 64);
    k->calculateBlock (0, 64);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (values[i], 1.0f) << i;
}

TEST_F (KillerFixture, RegistersWithAHostingGeneratorOnlyFromItsGainChain)
{
    // The two results differ for the host's pitch chain: the killer marks itself registered there,
    // yet the host gets no resetter.
    struct Case { bool inHost; bool inGainChain; bool registers; bool setsFlag; };

    const Case cases[] = {
        { true,  true,  true,  true },
        { true,  false, false, true },
        { false, true,  false, false },
    };

    for (const auto& c : cases)
    {
        // A fresh instrument for each case keeps an earlier killer from still being the host's
        // resetter.
        KillerInstrument f;
        auto* synth = c.inHost ? static_cast<ModulatorSynth*> (f.host) : static_cast<ModulatorSynth*> (f.s.sine);
        auto* k = f.addKiller (c.inGainChain ? synth->getGainChain() : synth->getPitchChain());
        ASSERT_NE (k, nullptr);

        testing::runMessageLoopFor (LattixVoiceKiller::registrationDelayMs + 200);

        EXPECT_EQ (f.host->getVoiceResetter() == k, c.registers) << c.inHost << c.inGainChain;
        EXPECT_EQ (k->isRegistered(), c.setsFlag) << c.inHost << c.inGainChain;
    }
}

TEST_F (KillerFixture, AKillerDeletedBeforeItsRegistrationRegistersNothing)
{
    auto* k = addKiller (host->getGainChain());
    ASSERT_NE (k, nullptr);
    // Removal deletes the killer, so from here only the host may be examined, not k.
    host->getGainChain()->getHandler()->remove (k);

    testing::runMessageLoopFor (LattixVoiceKiller::registrationDelayMs + 200);
    EXPECT_EQ (host->getVoiceResetter(), nullptr);
}

TEST_F (KillerFixture, AMonophonicHostTakesNoResetter)
{
    struct MonophonicHost  : public ScriptNetworkHost
    {
        bool isPolyphonic() const override  { return false; }
    } mono;

    auto* k = addKiller (s.sine->getGainChain());
    // Called directly, with no message loop, since the refusal comes from the host itself.
    mono.setVoiceResetter (k);
    EXPECT_EQ (mono.getVoiceResetter(), nullptr);
}

} // namespace orvo
