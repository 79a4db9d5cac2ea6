/*
 * Checks the settings and bookkeeping of the generator base class through a plain test synth,
 * without rendering a block of audio. The tests set an attribute or change a list, then read back
 * the stored value and the value derived from it, which may differ because of limits and scaling.
 * Most build their own controller first and the synth after it, so the synth is destroyed before
 * the controller it points to. Tables of cases hold the edge values, and the streamed values name
 * the failing case.
 */
#include "tests/engine/processors/support/SynthTestModules.h"

#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/documentation/ProcessorDocumentation.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvo
{
namespace
{

using namespace orvo::testing;

TEST (ModulatorSynthAttributes, FreshSynthPlaysAtQuarterGainWhileItsDefaultIsUnity)
{
    TestMainController mc;
    SynthTestSynth synth (&mc, "Synth");

    EXPECT_FLOAT_EQ (synth.getAttribute (ModulatorSynth::Gain), 0.25f);
    EXPECT_FLOAT_EQ (synth.getDefaultValue (ModulatorSynth::Gain), 1.0f);
    EXPECT_FLOAT_EQ (synth.getAttribute (ModulatorSynth::KillFadeTime), 20.0f);
    EXPECT_FLOAT_EQ (synth.getDefaultValue (ModulatorSynth::VoiceLimit), 64.0f);
    // The limit of a new synth follows its eight voices, not the attribute default of 64 checked
    // above.
    EXPECT_EQ (synth.getVoiceLimitSetting(), 8);

    EXPECT_EQ (synth.getParameterId (0).toString(), "Gain");
    EXPECT_EQ (synth.getParameterId (3).toString(), "KillFadeTime");

    // Index 7 lies beyond the four attributes: writing it has no visible effect and reading it
    // gives 0.
    synth.setAttribute (7, 3.0f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (synth.getAttribute (7), 0.0f);
}

TEST (ModulatorSynthAttributes, VoiceLimitIsAtLeastTwoAndAtMost256)
{
    TestMainController mc;
    SynthTestSynth synth (&mc, "Synth");

    struct Case { int requested, setting; };
    // Requests are clamped into 2 to 256, so 0 and 1 both become 2 and 300 becomes 256, while
    // values in between pass unchanged.
    const Case cases[] = { { 0, 2 }, { 1, 2 }, { 5, 5 }, { 64, 64 }, { 300, 256 } };

    for (const auto& c : cases)
    {
        synth.applyAttribute (ModulatorSynth::VoiceLimit, (float) c.requested);
        EXPECT_EQ ((int) synth.getAttribute (ModulatorSynth::VoiceLimit), c.setting) << c.requested;
        EXPECT_EQ (synth.getVoiceLimit(), c.setting) << c.requested;
    }
}

TEST (ModulatorSynthAttributes, EffectiveVoiceLimitScalesOnlyAboveEightAndNeverBelowIt)
{
    struct Case { int setting; double multiplier; int expected; };
    // A scaled limit never drops under eight: 40 x 0.125 would be 5 and is raised to 8. A setting
    // already below eight is left alone, so 5 stays 5, while 100 x 0.5 gives 50.
    const Case cases[] = { { 64, 0.125, 8 }, { 5, 0.125, 5 }, { 100, 0.5, 50 }, { 40, 0.125, 8 }, { 64, 1.0, 64 } };

    for (const auto& c : cases)
        EXPECT_EQ (ModulatorSynth::getEffectiveVoiceLimit (c.setting, c.multiplier), c.expected) << c.setting;
}

TEST (ModulatorSynthAttributes, VoiceLimitFollowsTheVoiceAmountSetting)
{
    struct VoiceAmountController  : public TestMainController,
                                    public GlobalSettingManager
    {
    };

    // Declared before the controller, so the folder is still there when the controller is
    // destroyed.
    ScopedSettingsFolder folder;
    VoiceAmountController mc;
    SynthTestSynth synth (&mc, "Synth");

    struct Case { int amountSetting, requested, expected; };
    // The amount setting works as a divisor: 64 with setting 4 gives 16. With 20 and setting 4 the
    // result would be 5, so the floor of eight applies.
    const Case cases[] = { { 8, 64, 8 }, { 4, 64, 16 }, { 2, 64, 32 }, { 1, 64, 64 }, { 8, 5, 5 }, { 4, 20, 8 } };

    for (const auto& c : cases)
    {
        mc.setVoiceAmountMultiplier (c.amountSetting);
        // The limit is set again after each change of the amount, so the effective limit is worked
        // out with the new amount.
        synth.setVoiceLimit (c.requested);

        EXPECT_EQ (synth.getVoiceLimit(), c.expected) << c.amountSetting << " " << c.requested;
        // The requested value is kept apart from the scaled one, so a reduced voice amount does
        // not overwrite what the user asked for.
        EXPECT_EQ (synth.getVoiceLimitSetting(), c.requested) << c.amountSetting << " " << c.requested;
    }
}

TEST (ModulatorSynthAttributes, BalanceGivesEqualPowerFactorsClampedAtFullSide)
{
    TestMainController mc;
    SynthTestSynth synth (&mc, "Synth");
    const auto sqrt2 = std::sqrt (2.0f);
    const auto pi = juce::MathConstants<float>::pi;

    struct Case { float balance, left, right; };
    // Balance maps to the angle (balance + 1) x pi / 4, and the factors are sqrt(2) times its
    // cosine and sine. At 0.5 the angle is 3 pi / 8, giving about 0.54 left and 1.31 right. The
    // squares of both factors add up to 2 at each position.
    const Case cases[] = { { 0.0f, 1.0f, 1.0f },
                           { 0.5f, sqrt2 * std::cos (3.0f * pi / 8.0f), sqrt2 * std::sin (3.0f * pi / 8.0f) },
                           { -1.0f, sqrt2, 0.0f },
                           { 3.0f, 0.0f, sqrt2 } };

    for (const auto& c : cases)
    {
        synth.applyAttribute (ModulatorSynth::Balance, c.balance);
        // The attribute keeps the value as it was set, even 3.0; only the gain factors treat it as
        // full right.
        EXPECT_FLOAT_EQ (synth.getAttribute (ModulatorSynth::Balance), c.balance);
        EXPECT_NEAR (synth.getBalanceGain (0), c.left, 1.0e-6f) << c.balance;
        EXPECT_NEAR (synth.getBalanceGain (1), c.right, 1.0e-6f) << c.balance;
    }
}

TEST (ModulatorSynthAttributes, KillFadeFactorReachesMinus60DecibelsInTheFadeTime)
{
    const auto f = ModulatorSynth::getKillFadeFactor (20.0f, 44100.0);
    // 20 ms at 44100 Hz are 882 samples, and the factor is applied once per sample, so its 882nd
    // power must be 0.001, which is -60 dB.
    EXPECT_NEAR (std::pow ((double) f, 882.0), 0.001, 1.0e-5);

    // A fade shorter than one sample silences the voice at once.
    EXPECT_EQ (ModulatorSynth::getKillFadeFactor (0.0f, 44100.0), 0.0f);
    // At 10 Hz, 20 ms cover only 0.2 samples, which counts as shorter than one sample.
    EXPECT_EQ (ModulatorSynth::getKillFadeFactor (20.0f, 10.0), 0.0f);
}

TEST (ModulatorSynthAttributes, PreparingAndChangingTheFadeTimeReachEveryVoice)
{
    TestMainController mc;
    SynthTestSynth synth (&mc, "Synth", 3);

    synth.prepareToPlay (44100.0, 512);
    // A fade time of zero gives the factor 0, so a single faded sample is enough below to show
    // that a voice received the new time.
    synth.setKillFadeTime (0.0f);

    for (int i = 0; i < 3; ++i)
    {
        auto* v = synth.getTestVoice (i);
        EXPECT_EQ (v->getVoiceIndex(), i);
        EXPECT_EQ (v->getVoiceBuffer().getNumSamples(), 512);

        // The fade works on the voice buffer, so the buffer gets defined contents first.
        v->getVoiceBuffer().clear();
        v->killVoice();
        v->applyKillFade (0, 1);
        EXPECT_EQ (v->getKillFadeLevel(), 0.0f) << i;
    }

    EXPECT_EQ (synth.getInternalBuffer().getNumSamples(), 512);
    EXPECT_EQ (synth.getInternalBuffer().getNumChannels(), synth.getMatrix().getNumSourceChannels());
}

TEST (ModulatorSynthAttributes, SavedStateRestoresAttributesAndIconColour)
{
    TestMainController mc;
    SynthTestSynth synth (&mc, "Synth");
    synth.applyAttribute (ModulatorSynth::Gain, 0.5f);
    synth.applyAttribute (ModulatorSynth::Balance, -0.25f);
    synth.applyAttribute (ModulatorSynth::VoiceLimit, 32.0f);
    synth.applyAttribute (ModulatorSynth::KillFadeTime, 55.0f);
    synth.setIconColour (juce::Colour (0xff123456));

    const auto saved = synth.exportState();
    // The colour is saved as text, eight hex digits with alpha first.
    EXPECT_EQ (saved.getProperty ("IconColour").toString(), "ff123456");
    EXPECT_EQ (saved.getChild (saved.getNumChildren() - 1).getType().toString(), "RoutingMatrix");

    // A second synth, still at its defaults, takes the state, so the values checked below can only
    // come from the saved tree.
    SynthTestSynth restored (&mc, "Synth");
    restored.restoreState (saved);

    EXPECT_FLOAT_EQ (restored.getGain(), 0.5f);
    EXPECT_FLOAT_EQ (restored.getBalance(), -0.25f);
    EXPECT_EQ (restored.getVoiceLimitSetting(), 32);
    EXPECT_FLOAT_EQ (restored.getAttribute (ModulatorSynth::KillFadeTime), 55.0f);
    EXPECT_EQ (restored.getIconColour(), juce::Colour (0xff123456));
}

TEST (ModulatorSynthAttributes, RestoringWithoutPropertiesReadsZeroAndTransparentBlack)
{
    TestMainController mc;
    SynthTestSynth synth (&mc, "Synth");
    // A visible colour is set first, so the transparent black at the end proves that restoring
    // overwrote it and did not just skip the missing property.
    synth.setIconColour (juce::Colour (0xff00ff00));

    auto saved = synth.exportState();

    for (auto* id : { "Gain", "Balance", "VoiceLimit", "KillFadeTime", "IconColour" })
        saved.removeProperty (id, nullptr);

    synth.restoreState (saved);

    EXPECT_EQ (synth.getGain(), 0.0f);
    // The missing limit is read as 0 and then raised to the minimum of 2, not to the attribute
    // default of 64.
    EXPECT_EQ (synth.getVoiceLimitSetting(), 2);
    EXPECT_EQ (synth.getIconColour(), juce::Colour (0x00000000));
}

TEST (ModulatorSynthAttributes, ChainSetupLabelsGainAndPitchAndJoiningAGroupDisablesTheMidiChain)
{
    TestMainController mc;
    SynthTestSynth synth (&mc, "Synth");

    EXPECT_TRUE (synth.areChainsFinalised());

    for (int i = 0; i < ModulatorSynth::numInternalChains; ++i)
        EXPECT_FALSE (synth.isChainDisabled (i)) << i;

    EXPECT_FALSE (synth.isInGroup());

    auto converterOf = [] (ModulatorChain* c)
    {
        return dynamic_cast<ModulatorChain::ModulatorChainHandler*> (c->getHandler())->getTableConverterFunction();
    };

    struct Case { ModulatorChain* chain; float value; const char* text; };
    // Gain text is 20 x log10 of the value with a floor of -100 dB: 0.5 gives -6.0 dB, and 1.0e-9,
    // really -180 dB, shows the floor just as 0 does. Pitch text is 12 semitones times the value,
    // so -0.5 gives -6.00 st.
    const Case cases[] = { { synth.getGainChain(), 0.5f, "-6.0 dB" }, { synth.getGainChain(), 0.0f, "-100.0 dB" },
                           { synth.getGainChain(), 1.0e-9f, "-100.0 dB" }, { synth.getPitchChain(), -0.5f, "-6.00 st" } };

    for (const auto& c : cases)
        EXPECT_EQ (converterOf (c.chain) (c.value), c.text) << c.value;

    // Only the pointer matters here; the group is never reached through it.
    auto* fakeGroup = reinterpret_cast<ModulatorSynthGroup*> (&synth);
    synth.setGroup (fakeGroup);

    // Joining a group changes the synth in two ways: its MIDI chain is switched off, and its
    // effect chain gets a constrainer that limits which effects it accepts.
    EXPECT_TRUE (synth.isInGroup());
    EXPECT_TRUE (synth.isChainDisabled (ModulatorSynth::MidiProcessorChainIndex));
    ASSERT_NE (synth.getEffectChain()->getFactoryType()->getConstrainer(), nullptr);
    EXPECT_EQ (synth.getEffectChain()->getFactoryType()->getConstrainer()->getDescription(), "Only Polyphonic FX");
}

TEST (ModulatorSynthAttributes, VoiceListsSaturateAndCountFreeVoices)
{
    TestMainController mc;
    SynthTestSynth synth (&mc, "Synth", 4);

    auto& active = synth.getActiveVoices();
    active.insert (synth.getTestVoice (0));
    // Inserting the same voice twice keeps one entry, so the four inserts leave three voices.
    active.insert (synth.getTestVoice (0));
    active.insert (synth.getTestVoice (1));
    active.insert (synth.getTestVoice (2));
    synth.addToPendingRemoval (synth.getTestVoice (2));

    EXPECT_EQ (active.size(), 3);
    // A voice pending removal no longer counts as active, 3 - 1 = 2, but it still sits in the
    // list, and the free count below is taken from the full list size of 3.
    EXPECT_EQ (synth.getNumActiveVoices(), 2);
    EXPECT_EQ (synth.getNumFreeVoices(), synth.getVoiceLimit() + 1 - 3);

    active.remove (synth.getTestVoice (0));
    EXPECT_FALSE (active.contains (synth.getTestVoice (0)));
    EXPECT_TRUE (active.contains (synth.getTestVoice (1)));

    ModulatorSynth::VoiceList list;
    // The list stores plain pointers; this vector owns the voices and keeps them alive while the
    // list is checked.
    std::vector<std::unique_ptr<SynthTestVoice>> many;

    for (int i = 0; i < 300; ++i)
    {
        many.push_back (std::make_unique<SynthTestVoice> (&synth));
        list.insert (many.back().get());
    }

    // One slot of the capacity is never filled, and further inserts are dropped instead of writing
    // past the end.
    EXPECT_EQ (list.size(), ModulatorSynth::voiceListCapacity - 1);
}

TEST (ModulatorSynthAttributes, AVoiceLeavesTheListWithoutReorderingTheOthers)
{
    TestMainController mc;
    SynthTestSynth synth (&mc, "Synth", 4);

    ModulatorSynth::VoiceList list;

    for (int i = 0; i < 4; ++i)
        list.insert (synth.getTestVoice (i));

    // Removing the second of four must close the gap by shifting. Moving the last voice into the
    // hole would give 0, 3, 2 instead of 0, 2, 3.
    list.remove (synth.getTestVoice (1));

    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0], synth.getTestVoice (0));
    EXPECT_EQ (list[1], synth.getTestVoice (2));
    EXPECT_EQ (list[2], synth.getTestVoice (3));
}

TEST (ModulatorSynthAttributes, BypassMarksTheSynthAsSilentOnlyAfterTheVoicesAreKilled)
{
    TestMainController mc;
    SynthTestSynth synth (&mc, "Synth", 2);
    synth.getActiveVoices().insert (synth.getTestVoice (0));
    ASSERT_TRUE (synth.areVoicesActive());

    synth.setBypassed (true, dispatch::DispatchType::ignore);
    // The change may arrive later through the message loop, so the test keeps the loop running
    // until the state flips or the wait ends.
    orvo::testing::runMessageLoopUntil ([&] { return ! synth.areVoicesActive(); }, 500);
    EXPECT_FALSE (synth.areVoicesActive());

    synth.setBypassed (false, dispatch::DispatchType::ignore);
    orvo::testing::runMessageLoopUntil ([&] { return synth.areVoicesActive(); }, 500);
    // No voice is inserted again, so the synth reports active voices here just because the bypass
    // was lifted.
    EXPECT_TRUE (synth.areVoicesActive());
}

TEST (ModulatorSynthAttributes, InternalBufferFollowsTheRoutingSourceChannels)
{
    TestMainController mc;
    SynthTestSynth synth (&mc, "Synth");
    synth.prepareToPlay (44100.0, 256);

    // The notification lets the synth resize its buffer to six channels; the length stays at the
    // 256 samples it was prepared with.
    synth.getMatrix().setNumSourceChannels (6, juce::sendNotification);

    EXPECT_EQ (synth.getInternalBuffer().getNumChannels(), 6);
    EXPECT_EQ (synth.getInternalBuffer().getNumSamples(), 256);
}

TEST (ModulatorSynthAttributes, DocumentationListsTheAttributesAndChainsInIndexOrder)
{
    TestMainController mc;
    SynthTestSynth synth (&mc, "Synth");
    std::unique_ptr<ProcessorDocumentation> doc (synth.createDocumentation());

    ASSERT_EQ (doc->getNumParameters(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (doc->getParameterId (i), synth.getParameterId (i)) << i;

    EXPECT_TRUE (doc->getMarkdownText().contains ("the effect chain of this module"));
}

TEST (ModulatorSynthAttributes, SoundAppliesByChannelNoteAndVelocity)
{
    SynthTestSound sound (60, 1, 10, 100);

    struct Case { int channel, note; float velocity; bool expected; };
    // Velocity arrives as 0 to 1 and is compared on the 0 to 127 scale: 0.5 falls within 10 to
    // 100, 5 / 127 is 5 and too low, and 1.0 is 127 and too high.
    const Case cases[] = { { 1, 60, 0.5f, true }, { 2, 60, 0.5f, false }, { 1, 61, 0.5f, false },
                           { 1, 60, 5.0f / 127.0f, false }, { 1, 60, 1.0f, false } };

    for (const auto& c : cases)
        EXPECT_EQ (sound.appliesToEvent (c.channel, c.note, c.velocity), c.expected) << c.channel << " " << c.note;
}

} // namespace
} // namespace orvo
