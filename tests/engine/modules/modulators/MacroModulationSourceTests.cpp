/*
 * Checks a sound source that stays silent and turns the values of its eight modulator chains into
 * the instrument's macros, and a modulator that turns a macro back into gain. A chain value from 0
 * to 1 appears as a macro from 0 to 127. MacroRig holds the source, and MacroReaderRig adds a sine
 * after it whose gain chain may hold the reading modulator. Modules are added first, then prepare
 * is called, then render as often as needed, with the state carried on from one render to the
 * next.
 */
#include "tests/support/TestInstrumentProcessor.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/AhdsrEnvelope.h"
#include "engine/modules/modulators/MacroModulationSource.h"
#include "engine/modules/modulators/MacroModulator.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/modulators/TimeVariantModulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo
{
namespace macro_source_tests
{
constexpr double sampleRate = 44100.0;
// At 44100 Hz a block lasts about 11.6 ms, the unit in which the attack, release and smoothing
// times below are judged.
constexpr int blockSize = 512;

/** A time-variant source with a value the test sets between renders. */
class SettableModulator  : public TimeVariantModulator
{
public:
    // Modulation is a virtual base, so the most derived class has to initialise it; the same holds
    // for HostFlagRecorder further down.
    SettableModulator (MainController* mc, const juce::String& id)
        : Modulation (Modulation::GainMode), TimeVariantModulator (mc, id, Modulation::GainMode) {}

    juce::Identifier getType() const override           { return "Settable"; }
    juce::String getDescription() const override        { return {}; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override         { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }
    float getAttribute (int) const override             { return 0.0f; }
    void applyAttribute (int, float) override           {}
    void handleEvent (const OrvoEvent&) override        {}

    void calculateBlock (int startSample, int numSamples) override
    {
        // Fills only the range asked for, as the value buffer is addressed from the start of the
        // block and a call may begin inside it.
        juce::FloatVectorOperations::fill (getValueBuffer() + startSample, value, numSamples);
    }

    // A plain float without a lock: it is changed between renders, not during one.
    float value = 0.5f;
};

struct MacroRig
{
    // The source goes into the main chain before anything a derived rig adds, which puts it ahead
    // of the sine in MacroReaderRig.
    MacroRig()
    {
        registerModuleTypes();
        auto* chain = instrument.getMainSynthChain();
        source = dynamic_cast<MacroModulationSource*> (chain->getFactoryType()->createFromType ("MacroModulationSource", "Macros").release());
        chain->getHandler()->add (source, nullptr);
    }

    // macroIndex counts from 0 and is the number that macro() takes. The returned pointer is
    // borrowed; the chain's handler is given the modulator.
    SettableModulator* addSettable (int macroIndex)
    {
        auto* m = new SettableModulator (&instrument, "Settable " + juce::String (macroIndex));
        source->getMacroChain (macroIndex)->getHandler()->add (m, nullptr);
        return m;
    }

    /** Prepares; time-variant modulators start at their full intensity instead of fading it in. */
    void prepare()
    {
        instrument.prepareToPlay (sampleRate, blockSize);

        // Visits only modulators that are in the tree by now, so one added after prepare would
        // still fade in and its first values would miss the exact figures expected.
        ProcessorIterator<TimeVariantModulator> it (instrument.getMainSynthChain());

        while (auto* tv = it.next())
            tv->resetIntensitySmoothing();
    }

    // Does not prepare, so voices, envelopes and the last values sent go on from one call to the
    // next. Several tests rely on this to compare successive blocks.
    juce::AudioSampleBuffer render (int numBlocks, const juce::MidiBuffer& midi = {})
    {
        return instrument.renderInBlocks (midi, numBlocks * blockSize, blockSize);
    }

    // In the macro's own range of 0 to 127, unlike getLastValue of the source, which is 0 to 1: a
    // chain value of 0.5 reads 63.5 here.
    float macro (int index)
    {
        return instrument.getMainSynthChain()->getMacroControlData (index)->getValue();
    }

    testing::TestInstrumentProcessor instrument;
    MacroModulationSource* source = nullptr;
};


TEST (MacroModulationSource, ChainValueSetsTheMacroOfTheSameNumberAndNoSound)
{
    MacroRig rig;
    ASSERT_NE (rig.source, nullptr);
    rig.addSettable (2)->value = 0.5f;
    // A marker on a macro whose chain is empty: if empty chains sent their value too, the 42 would
    // be overwritten.
    rig.instrument.getMainSynthChain()->setMacroControl (0, 42.0f, juce::dontSendNotification);

    rig.prepare();

    juce::MidiBuffer midi;
    // The note makes the silence below mean something, as without one any synth would be silent.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    const auto output = rig.render (4, midi);

    EXPECT_FLOAT_EQ (rig.macro (2), 63.5f);
    EXPECT_FLOAT_EQ (rig.macro (0), 42.0f) << "a chain without modulators sends nothing";
    EXPECT_EQ (output.getMagnitude (0, 0, output.getNumSamples()), 0.0f);
    EXPECT_EQ (output.getMagnitude (1, 0, output.getNumSamples()), 0.0f);
}

TEST (MacroModulationSource, AnEnvelopeDrivenMacroStartsAtZeroAndFollowsEachNote)
{
    MacroRig rig;
    auto* chain = rig.source->getMacroChain (0);
    auto* envelope = dynamic_cast<AhdsrEnvelope*> (chain->getFactoryType()->createFromType ("AHDSR", "Envelope").release());
    ASSERT_NE (envelope, nullptr);
    chain->getHandler()->add (envelope, nullptr);

    // About 11 blocks of attack to full level, then 11 of release.
    envelope->setAttribute (AhdsrEnvelope::Attack, 128.0f, dispatch::DispatchType::ignore);
    envelope->setAttribute (AhdsrEnvelope::Sustain, 0.0f, dispatch::DispatchType::ignore);
    envelope->setAttribute (AhdsrEnvelope::Decay, 20000.0f, dispatch::DispatchType::ignore);
    envelope->setAttribute (AhdsrEnvelope::Release, 128.0f, dispatch::DispatchType::ignore);
    rig.prepare();

    // Runs with no voice started, so a macro driven by an envelope has to rest at 0 and not at
    // full level.
    rig.render (4);
    EXPECT_FLOAT_EQ (rig.macro (0), 0.0f) << "before any note";
    EXPECT_FLOAT_EQ (rig.source->getLastValue (0), 0.0f) << "before any note";

    // The second pass starts from a released envelope and shows that the macro falls back and
    // rises again with a new note.
    for (int note = 0; note < 2; ++note)
    {
        juce::MidiBuffer on;
        on.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        rig.render (1, on);

        auto last = rig.source->getLastValue (0);
        // One block is about 11.6 of 128 ms of attack, so the value should still be low.
        EXPECT_LT (last, 0.5f) << "note " << note << ": the first block of the attack";

        // Together with the block above this makes nine of about eleven attack blocks: enough to
        // pass one half while the value is still rising. Equal neighbours are allowed, a drop is
        // not.
        for (int block = 0; block < 8; ++block)
        {
            rig.render (1);
            const auto v = rig.source->getLastValue (0);
            EXPECT_GE (v, last) << "note " << note << ", attack block " << block;
            last = v;
        }

        EXPECT_GT (last, 0.5f) << "note " << note;

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        rig.render (1, off);

        // last still holds the end of the attack, so the first value read here is compared with
        // that. The 100 blocks last about 1.16 s, some nine times the release.
        for (int block = 0; block < 100; ++block)
        {
            rig.render (1);
            const auto v = rig.source->getLastValue (0);
            EXPECT_LE (v, last) << "note " << note << ", release block " << block;
            last = v;
        }

        EXPECT_LT (rig.source->getLastValue (0), 1.0e-3f) << "note " << note << ": after the release";
        // The same limit as above on the macro's scale: 0.001 * 127 = 0.127.
        EXPECT_LT (rig.macro (0), 0.127f) << "note " << note << ": after the release";
    }
}

TEST (MacroModulationSource, UnchangedValueIsSentOnlyOnce)
{
    MacroRig rig;
    auto* m = rig.addSettable (0);
    rig.prepare();
    rig.render (2);
    ASSERT_FLOAT_EQ (rig.macro (0), 63.5f);

    // Someone else moves the macro; the source keeps quiet while its value stays.
    rig.instrument.getMainSynthChain()->setMacroControl (0, 10.0f, juce::dontSendNotification);
    rig.render (4);
    EXPECT_FLOAT_EQ (rig.macro (0), 10.0f);

    // A changed value is sent again and replaces the 10 set from outside: 0.25 * 127 = 31.75.
    m->value = 0.25f;
    rig.render (2);
    EXPECT_FLOAT_EQ (rig.macro (0), 31.75f);
    EXPECT_FLOAT_EQ (rig.source->getLastValue (0), 0.25f);
}

/** Remembers whether the host was to hear of changes when the macro set its attribute. */
class HostFlagRecorder  : public SettableModulator
{
public:
    HostFlagRecorder (MainController* mc, const juce::String& id)
        : Modulation (Modulation::GainMode), SettableModulator (mc, id) {}

    // Runs while the macro is setting the parameter, which is the only moment at which the flag
    // can be seen switched off; each call overwrites the last reading.
    void applyAttribute (int, float) override
    {
        ++numCalls;
        hostNotifiedDuringCall = getMainController()->shouldNotifyHost();
    }

    int numCalls = 0;
    // Starts as true, so the check for false cannot pass unless a call has changed it.
    bool hostNotifiedDuringCall = true;
};

TEST (MacroModulationSource, MacrosSetByTheChainsAreNotReportedToTheHost)
{
    // The source moves the macros from the audio thread in every block: the parameters they
    // drive must not flood the host with automation, and the flag is back afterwards.
    MacroRig rig;
    rig.addSettable (2)->value = 0.5f;

    auto* recorder = new HostFlagRecorder (&rig.instrument, "Recorder");
    // Chain 5 is just a place where the recorder can be found by its id; the macro that drives it
    // is number 2. It has to be in the tree before the connection names it.
    rig.source->getMacroChain (5)->getHandler()->add (recorder, nullptr);
    rig.instrument.getMainSynthChain()->connectParameterToMacro (2, "Recorder", 0, "Value", {}, { 0.0, 1.0 }, false);

    rig.prepare();
    // Drops calls made while connecting and preparing, so that the count covers the render alone.
    recorder->numCalls = 0;
    rig.render (2);

    ASSERT_FLOAT_EQ (rig.macro (2), 63.5f);
    ASSERT_GT (recorder->numCalls, 0);
    EXPECT_FALSE (recorder->hostNotifiedDuringCall);
    // The flag is shared by the whole instrument, so leaving it off would silence later changes
    // made by the user as well.
    EXPECT_TRUE (rig.instrument.shouldNotifyHost());
}

TEST (MacroModulationSource, EachActiveChainKeepsItsLatestValueAsItsScaleFactor)
{
    MacroRig rig;
    auto* m = rig.addSettable (3);
    m->value = 0.25f;
    rig.prepare();
    rig.render (2);

    EXPECT_FLOAT_EQ (rig.source->getMacroChain (3)->getScaleFactor(), 0.25f);
    // Chain 5 has no modulators here, so nothing is calculated for it and its factor stays at 1.
    EXPECT_FLOAT_EQ (rig.source->getMacroChain (5)->getScaleFactor(), 1.0f) << "an inactive chain keeps its factor";

    m->value = 0.75f;
    rig.render (2);
    EXPECT_FLOAT_EQ (rig.source->getMacroChain (3)->getScaleFactor(), 0.75f);
}

TEST (MacroModulationSource, ChainValuesAtTheRangeEndsAndNotANumber)
{
    MacroRig rig;
    auto* m = rig.addSettable (1);
    rig.prepare();

    // In order: each value of the chain and the macro it leaves.
    const struct { float value; float expectedMacro; } steps[] = {
        { 1.0f, 127.0f },
        { 0.0f, 0.0f },
        { 0.5f, 63.5f },
        { std::numeric_limits<float>::quiet_NaN(), 63.5f },
        { 1.0f, 127.0f },
    };

    for (const auto& step : steps)
    {
        m->value = step.value;
        rig.render (2);
        EXPECT_FLOAT_EQ (rig.macro (1), step.expectedMacro) << "chain value " << step.value;
    }
}

TEST (MacroModulationSource, ChildrenAreTheGeneratorChainsThenTheEightMacroChains)
{
    MacroRig rig;
    auto* s = rig.source;

    // Four children of the synth come first, at 0 to 3, and eight macro chains follow at 4 to 11.
    ASSERT_EQ (s->getNumChildProcessors(), 12);
    EXPECT_EQ (s->getChildProcessor (ModulatorSynth::GainModulation), s->getGainChain());
    // The cast brings both sides to the same pointer type before they are compared.
    EXPECT_EQ (s->getChildProcessor (ModulatorSynth::EffectChainIndex), (Processor*) s->getEffectChain());

    for (int i = 4; i < 12; ++i)
    {
        auto* c = dynamic_cast<ModulatorChain*> (s->getChildProcessor (i));
        ASSERT_NE (c, nullptr) << i;
        // Names count from 1 while children count from 4: child 4 is "Macro 1" and child 11 is
        // "Macro 8".
        EXPECT_EQ (c->getId(), "Macro " + juce::String (i - 3));
        EXPECT_EQ (c->getColour(), MacroModulationSource::getMacroChainColour());
    }

    // One past the end and one before the start: both have to give null, not a neighbouring chain.
    EXPECT_EQ (s->getChildProcessor (12), nullptr);
    EXPECT_EQ (s->getChildProcessor (-1), nullptr);
}

TEST (MacroModulationSource, MacroChainColourIsTheDarkenedGreenBrightened)
{
    // 0xff90ffb1 at brightness 0.4 is (41, 102, 67); brightening by 0.9 takes each part c
    // to 255 - (255 - c) / 1.9.
    const auto c = MacroModulationSource::getMacroChainColour();
    const auto dark = juce::Colour (0xff90ffb1).withBrightness (0.4f);

    // The brightest part of the base colour is 255, and 0.4 * 255 = 102.
    EXPECT_EQ (dark.getGreen(), 102);

    // The int cast cuts off the fraction. Green, for example, goes from 102 to 255 - 153 / 1.9 =
    // 174.47, which becomes 174.
    for (const auto& [part, base] : { std::pair { c.getRed(), dark.getRed() },
                                      std::pair { c.getGreen(), dark.getGreen() },
                                      std::pair { c.getBlue(), dark.getBlue() } })
        EXPECT_EQ ((int) part, (int) (255 - (255 - base) / 1.9f));

    EXPECT_EQ (c.getAlpha(), 0xff);
}

TEST (MacroModulationSource, KillingAllVoicesResetsThemAtOnce)
{
    MacroRig rig;
    auto* chain = rig.source->getMacroChain (0);
    // The envelope keeps the source's voices active after their start, although the source itself
    // makes no sound.
    chain->getHandler()->add (chain->getFactoryType()->createFromType ("SimpleEnvelope", "Env").release(), nullptr);
    rig.prepare();

    juce::MidiBuffer midi;

    for (int note = 60; note < 64; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

    juce::AudioSampleBuffer buffer (2, blockSize);
    rig.instrument.processBlock (buffer, midi);

    int started = 0;

    // Counts the voices in use, so the check after the kill cannot pass merely because none had
    // started.
    for (int i = 0; i < rig.source->getNumVoices(); ++i)
        started += static_cast<ModulatorSynthVoice*> (rig.source->getVoice (i))->isInactive() ? 0 : 1;

    ASSERT_EQ (started, 4) << "held by the macro chain's envelope";

    rig.source->killAllVoices();

    // No block is rendered after the kill, so a voice that was only fading out would still be
    // found active or marked as being killed.
    for (int i = 0; i < rig.source->getNumVoices(); ++i)
    {
        auto* v = static_cast<ModulatorSynthVoice*> (rig.source->getVoice (i));
        EXPECT_TRUE (v->isInactive()) << i;
        EXPECT_FALSE (v->isBeingKilled()) << i;
    }
}

TEST (MacroModulationSource, IsCreatedByItsTypeIdAndRestoresToTheSameState)
{
    MacroRig rig;
    auto* chain = rig.source->getMacroChain (1);
    auto constant = chain->getFactoryType()->createFromType ("Constant", "Constant");
    ASSERT_NE (constant, nullptr);
    chain->getHandler()->add (constant.release(), nullptr);

    const auto first = rig.source->exportState();

    // The new rig's source has empty macro chains, so the one processor found in chain 1 below can
    // come only from the restored state.
    MacroRig other;
    other.source->restoreState (first);

    EXPECT_EQ (other.source->getMacroChain (1)->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (other.source->exportState().toXmlString(), first.toXmlString());
}

/** A sine after the macro source, with its default envelope and a macro modulator. */
struct MacroReaderRig  : public MacroRig
{
    // The base constructor has run by now, so the source is already in the main chain. Without the
    // modulator reader stays null, and the rig serves as the unscaled reference.
    explicit MacroReaderRig (bool withModulator, int macroIndex = 0)
    {
        auto* chain = instrument.getMainSynthChain();
        sine = dynamic_cast<ModulatorSynth*> (chain->getFactoryType()->createFromType ("SineSynth", "Sine").release());
        chain->getHandler()->add (sine, nullptr);
        sine->ensureDefaultEnvelope();

        if (withModulator)
        {
            auto* gain = sine->getGainChain();
            reader = dynamic_cast<MacroModulator*> (gain->getFactoryType()->createFromType ("MacroModulator", "Macro Reader").release());
            gain->getHandler()->add (reader, nullptr);
            reader->setAttribute (MacroModulator::MacroIndex, (float) macroIndex, dispatch::DispatchType::ignore);
            // With no smoothing a macro's value is the gain at once, so measured levels can be
            // compared directly with macro / 127.
            reader->setAttribute (MacroModulator::SmoothTime, 0.0f, dispatch::DispatchType::ignore);
        }
    }

    // Starts the note in the first block and never ends it, so later calls to render go on with
    // the same voice.
    juce::AudioSampleBuffer renderNote (int numBlocks)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 0);
        return render (numBlocks, midi);
    }

    ModulatorSynth* sine = nullptr;
    MacroModulator* reader = nullptr;
};

TEST (MacroModulator, GainFollowsTheMacroValue)
{
    MacroReaderRig reference (false);
    reference.prepare();
    const auto expected = reference.renderNote (6);

    for (const auto macroValue : { 127.0f, 63.5f, 31.75f, 0.0f })
    {
        MacroReaderRig rig (true, 5);
        // Macro 5 stays where it is put, because the source's chains are empty here and send
        // nothing.
        rig.instrument.getMainSynthChain()->setMacroControl (5, macroValue, juce::dontSendNotification);
        rig.prepare();
        const auto output = rig.renderNote (6);

        // Skips the block in which the note starts and takes the remaining five. Both rigs play
        // the same sine and envelope, so what is left is the gain: 63.5 / 127 = 0.5.
        const auto ratio = output.getRMSLevel (0, blockSize, 5 * blockSize) / expected.getRMSLevel (0, blockSize, 5 * blockSize);
        EXPECT_NEAR (ratio, macroValue / 127.0f, 1.0e-3f) << "macro at " << macroValue;
    }
}

TEST (MacroModulator, ReadsTheValueTheMacroSourceSentInTheSameBlock)
{
    MacroReaderRig rig (true, 0);
    auto* source = rig.addSettable (0);
    // The value goes through the whole path: 0.25 from the chain becomes 31.75 on the macro, and
    // the reader divides it by 127 to get 0.25 again.
    source->value = 0.25f;
    rig.prepare();

    MacroReaderRig reference (false);
    reference.prepare();

    const auto output = rig.renderNote (6);
    const auto expected = reference.renderNote (6);

    // Measured block by block, so a single block with a wrong gain cannot hide in an average over
    // the whole note. The first 64 samples are left out, which leaves 448.
    for (int block = 1; block < 6; ++block)
        EXPECT_NEAR (output.getRMSLevel (0, block * blockSize + 64, blockSize - 64) / expected.getRMSLevel (0, block * blockSize + 64, blockSize - 64),
                     0.25f, 1.0e-3f) << "block " << block;
}

TEST (MacroModulator, SmoothingGlidesToANewMacroValue)
{
    MacroReaderRig rig (true, 1);
    rig.reader->setAttribute (MacroModulator::SmoothTime, 100.0f, dispatch::DispatchType::ignore);
    rig.prepare();
    // Lets the reader settle on the macro's starting value, so that the jump to 127 below is a
    // change it has to glide to.
    rig.renderNote (1);

    rig.instrument.getMainSynthChain()->setMacroControl (1, 127.0f, juce::dontSendNotification);
    rig.render (1);
    const auto afterOneBlock = rig.reader->getLastValue();
    // 200 blocks last about 2.3 s, over twenty times the smoothing time of 100 ms, whereas the
    // single block above covers only about a ninth of it.
    rig.render (200);

    EXPECT_GT (afterOneBlock, 0.0f);
    EXPECT_LT (afterOneBlock, 0.5f);
    EXPECT_NEAR (rig.reader->getLastValue(), 1.0f, 1.0e-3f);
}

TEST (MacroModulator, ASmoothingTimeThatIsNoLengthGoesStraightToANewMacroValue)
{
    for (const auto smoothTime : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        MacroReaderRig rig (true, 1);
        rig.reader->setAttribute (MacroModulator::SmoothTime, smoothTime, dispatch::DispatchType::ignore);
        rig.prepare();
        rig.renderNote (1);

        rig.instrument.getMainSynthChain()->setMacroControl (1, 127.0f, juce::dontSendNotification);
        // Two blocks are about 23 ms, so the value arrives only if the time is treated as no
        // smoothing; an endless glide would still be near the start.
        rig.render (2);

        EXPECT_NEAR (rig.reader->getLastValue(), 1.0f, 1.0e-3f) << "smoothing time " << smoothTime;
        // The stored time has to be a usable number too, and not just ignored while rendering.
        EXPECT_TRUE (std::isfinite (rig.reader->getAttribute (MacroModulator::SmoothTime))) << smoothTime;
    }
}

TEST (MacroModulator, IsCreatedByItsTypeIdAndRestoresToTheSameState)
{
    MacroReaderRig rig (true, 6);
    rig.reader->setAttribute (MacroModulator::SmoothTime, 35.0f, dispatch::DispatchType::ignore);

    const auto first = rig.reader->exportState();
    EXPECT_EQ (first.getProperty ("Type").toString(), "MacroModulator");

    // Made by the factory with none of the rig's settings, so the macro index 6 and the 35 ms can
    // come only from the state.
    auto copy = rig.sine->getGainChain()->getFactoryType()->createFromType ("MacroModulator", "Macro Reader");
    copy->restoreState (first);
    EXPECT_EQ (copy->exportState().toXmlString(), first.toXmlString());

    const auto range = MacroModulator::getRange();
    EXPECT_EQ (range.start, 0.0);
    EXPECT_EQ (range.end, 1.0);
    // An interval of 0 means no steps and a skew of 1 a linear scale, so the modulator's values
    // are shown unchanged.
    EXPECT_EQ (range.interval, 0.0);
    EXPECT_EQ (range.skew, 1.0);
}

} // namespace macro_source_tests
} // namespace orvo
