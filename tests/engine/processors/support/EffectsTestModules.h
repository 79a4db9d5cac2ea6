#pragma once

#include "tests/support/TestMainController.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/synths/ModulatorSynth.h"

#include <functional>
#include <string>
#include <vector>

namespace orvo::testing
{

/** A main controller without a module tree for the effect and routing tests. */
using EffectsTestController = TestMainController;

/** Where the stand-in effects write what they were asked to do, in call order. */
using EffectsCallLog = std::vector<std::string>;

//==============================================================================
/** A sound generator with nothing but the generator start: its chains, matrix and hooks. */
class EffectsTestSynth  : public ModulatorSynth
{
public:
    // Whether it is a send container is fixed here, while the voice count can be changed during a
    // test.
    EffectsTestSynth (MainController* mc, const juce::String& id, int numVoices = 8, bool sendContainer = false)
        : ModulatorSynth (mc, id, numVoices), isSend (sendContainer) {}

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "EffectsTestSynth"; }
    juce::String getDescription() const override       { return "a sound generator for tests"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}
    bool isSendContainer() const override              { return isSend; }

    int getNumActiveVoices() const override            { return numActiveVoices; }
    // Sets just the number that getNumActiveVoices() reports; no voice is started or stopped, so a
    // test can pretend that voices are sounding.
    void setNumActiveVoices (int n)                    { numActiveVoices = n; }

private:
    const bool isSend;
    int numActiveVoices = 0;
};

//==============================================================================
/** A master effect that multiplies its channels by a wet gain (or adds a constant to them),
    with a choice of tail and suspension, logging every call.
*/
class EffectsMasterEffect  : public MasterEffectProcessor
{
public:
    // The log may be null, which turns logging off. It is not owned and has to outlive the effect.
    EffectsMasterEffect (MainController* mc, const juce::String& id, EffectsCallLog* callLog = nullptr)
        : MasterEffectProcessor (mc, id), log (callLog)
    {
        // Runs in the constructor body, when the base class and all members here are already set.
        // The other two effects do the same.
        completeChainSetup();
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "EffectsMasterEffect"; }
    juce::String getDescription() const override       { return "a master effect for tests"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}

    // Tail and suspension are read from public fields on each call, so a test can change them
    // between blocks.
    bool hasTail() const override                      { return withTail; }
    bool canSuspendOnSilence() const override          { return suspendable; }
    void clearEffectState() override                   { ++numStateClears; }

    // Works on the samples from start to start + num and leaves the rest of the buffer alone. The
    // gain comes first and doesn't scale the offset: 0.8 with a wet gain of 0.5 and an offset of
    // 0.1 becomes 0.5.
    void applyEffect (juce::AudioSampleBuffer& b, int start, int num) override
    {
        // Counts calls even without a log, once per call and not per channel.
        ++numApplied;

        if (log != nullptr)
            log->push_back ("master:" + getId().toStdString());

        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            b.applyGain (c, start, num, wetGain);

            // An offset gives a signal even for silent input, where a gain alone would leave zeros
            // and show nothing.
            if (offset != 0.0f)
                juce::FloatVectorOperations::add (b.getWritePointer (c, start), offset, num);
        }
    }

    // With gain 1 and offset 0 the effect passes the audio through unchanged.
    float wetGain = 1.0f;
    float offset = 0.0f;
    bool withTail = false;
    bool suspendable = false;
    int numApplied = 0;
    int numStateClears = 0;

private:
    EffectsCallLog* log;
};

//==============================================================================
/** A monophonic effect that records the length of every sub-block it is given. */
class EffectsMonoEffect  : public MonophonicEffectProcessor
{
public:
    EffectsMonoEffect (MainController* mc, const juce::String& id, EffectsCallLog* callLog = nullptr)
        : MonophonicEffectProcessor (mc, id), log (callLog)
    {
        completeChainSetup();
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "EffectsMonoEffect"; }
    juce::String getDescription() const override       { return "a monophonic effect for tests"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}
    bool hasTail() const override                      { return false; }

    void applyEffect (juce::AudioSampleBuffer&, int, int num) override
    {
        // Only the length is kept and the audio stays untouched. Calls with 32, 32 and 64 samples
        // leave 32, 32, 64, so both the split and the total can be checked.
        subBlockLengths.push_back (num);

        if (log != nullptr)
            log->push_back ("mono:" + getId().toStdString());
    }

    // Grows over all blocks; a test that looks at a single block has to clear it first.
    std::vector<int> subBlockLengths;

private:
    EffectsCallLog* log;
};

//==============================================================================
/** A voice effect that logs the voices it processes; the block step does nothing. */
class EffectsVoiceEffect  : public VoiceEffectProcessor
{
public:
    EffectsVoiceEffect (MainController* mc, const juce::String& id, int numVoices, EffectsCallLog* callLog = nullptr)
        : VoiceEffectProcessor (mc, id, numVoices), log (callLog)
    {
        completeChainSetup();
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "EffectsVoiceEffect"; }
    juce::String getDescription() const override       { return "a voice effect for tests"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}
    bool hasTail() const override                      { return false; }
    bool canSuspendOnSilence() const override          { return true; }

    // Overrides the block step with nothing, so this class logs per voice and not per block.
    void renderNextBlock (juce::AudioSampleBuffer&, int, int) override {}

    void applyEffect (int voiceIndex, juce::AudioSampleBuffer&, int, int) override
    {
        // Voice 3 of an effect with the id "Fx" gives "voice3:Fx". The audio isn't changed.
        if (log != nullptr)
            log->push_back ("voice" + std::to_string (voiceIndex) + ":" + getId().toStdString());
    }

private:
    EffectsCallLog* log;
};

//==============================================================================
/** A MIDI processor that ignores every event with one note number. */
class EffectsNoteFilter  : public MidiProcessor
{
public:
    EffectsNoteFilter (MainController* mc, const juce::String& id, int noteToIgnore)
        : MidiProcessor (mc, id), ignoredNote (noteToIgnore) {}

    juce::Identifier getType() const override          { return "EffectsNoteFilter"; }
    juce::String getDescription() const override       { return "ignores one note"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}

    void processEvent (OrvoEvent& e) override
    {
        // Compares the note number alone, not the kind of event, so any event that reports this
        // number is ignored, a note-off as well as a note-on. Other events pass unchanged.
        if (e.getNoteNumber() == ignoredNote)
            e.ignoreEvent (true);
    }

private:
    const int ignoredNote;
};

} // namespace orvo::testing
