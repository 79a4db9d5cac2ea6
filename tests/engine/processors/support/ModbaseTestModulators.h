/*
 * Minimal modulators with predictable output, a holder that owns modulators, and a bare synth, for
 * tests of the modulation base classes. The modulators compute their values from the event, a
 * public field or a running count, so a test can tell from a buffer which call wrote it. Editors
 * are null and attributes do nothing, which leaves only the base classes' behaviour to observe. A
 * controller must be passed to every constructor, and the holder takes over the modulators given
 * to it.
 */
#pragma once

#include "tests/support/TestMainController.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/modulators/EnvelopeModulator.h"
#include "engine/processors/modulators/TimeVariantModulator.h"
#include "engine/processors/modulators/VoiceStartModulator.h"
#include "engine/processors/synths/ModulatorSynth.h"

#include <memory>
#include <vector>

namespace orvo::testing
{

/** A main controller without a module tree. */
using ModbaseTestController = TestMainController;

//==============================================================================
/** A velocity-like voice-start modulator: the note-on's velocity / 127. */
class ModbaseVelocityModulator  : public VoiceStartModulator
{
public:
    // Modulation is a virtual base, so the most derived class has to initialise it here; the mode
    // passed on to VoiceStartModulator does not reach it. The other modulators below that derive
    // from an engine modulator class do the same.
    ModbaseVelocityModulator (MainController* mc, const juce::String& processorId, int voiceAmount, int modulationMode)
        : Modulation (modulationMode), VoiceStartModulator (mc, processorId, voiceAmount, modulationMode) {}

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "ModbaseVelocity"; }
    juce::String getDescription() const override       { return "velocity for tests"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}

    // Maps 0 to 0.0, 64 to about 0.504 and 127 to 1.0.
    float computeStartValue (const OrvoEvent& e) override    { return (float) e.getVelocity() / 127.0f; }
};

//==============================================================================
/** A time-variant modulator that writes one constant value into its range. */
class ModbaseConstantTimeVariant  : public TimeVariantModulator
{
public:
    ModbaseConstantTimeVariant (MainController* mc, const juce::String& processorId, int modulationMode)
        : Modulation (modulationMode), TimeVariantModulator (mc, processorId, modulationMode) {}

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "ModbaseConstantTimeVariant"; }
    juce::String getDescription() const override       { return "constant block for tests"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}
    void handleEvent (const OrvoEvent&) override       {}
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }

    void calculateBlock (int startSample, int numSamples) override
    {
        // Touches only the requested range: a start of 32 with 16 samples writes indices 32 to 47
        // and leaves the rest of the buffer as it was.
        juce::FloatVectorOperations::fill (getValueBuffer() + startSample, value, numSamples);
    }

    // Read anew on every calculateBlock, so a change shows from the next computed range on.
    float value = 0.5f;
};

//==============================================================================
/** An envelope whose every computation writes a new value (0.1, 0.2, ...) and counts itself. */
class ModbaseCountingEnvelope  : public EnvelopeModulator
{
public:
    ModbaseCountingEnvelope (MainController* mc, const juce::String& processorId, int voiceAmount, int modulationMode)
        : Modulation (modulationMode), EnvelopeModulator (mc, processorId, voiceAmount, modulationMode) {}

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "ModbaseCountingEnvelope"; }
    juce::String getDescription() const override       { return "counting envelope for tests"; }

    // Stays true even after stopVoice, so a voice never ends because of this envelope.
    bool isPlaying (int) const override                { return true; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }
    ModulatorState* createState (int voiceIndex) const override    { return new ModulatorState (voiceIndex); }

    // Only records the call, in order, so that a test can check which voices were stopped and how
    // often.
    void stopVoice (int voiceIndex) override           { stoppedVoices.push_back (voiceIndex); }

    void calculateBlock (int startSample, int numSamples) override
    {
        // Counted before the fill, so the first computation writes 0.1 and the third 0.3. A buffer
        // that still holds the earlier value shows that nothing was computed again. From the
        // eleventh computation on the values exceed 1.0.
        ++numComputations;
        // Entry i belongs to the computation that wrote 0.1 * (i + 1), which links each value to
        // its voice.
        computedForVoice.push_back (getCurrentVoice());
        juce::FloatVectorOperations::fill (getValueBuffer() + startSample, 0.1f * (float) numComputations, numSamples);
    }

    // This count and the two lists below are never reset here, so a test that checks a later phase
    // compares with the numbers it noted before.
    int numComputations = 0;
    std::vector<int> computedForVoice;
    std::vector<int> stoppedVoices;
};

//==============================================================================
/** A modulator that holds other modulators as children and has a modulation of its own,
    like a chain does as far as colours, parent modes and display links go.
*/
class ModbaseModulatorHolder  : public Modulator,
                                public Modulation
{
public:
    // Modulation is a direct base here, unlike in the modulators above. The holder is set up for a
    // single voice.
    ModbaseModulatorHolder (MainController* mc, const juce::String& processorId, int modulationMode)
        : Modulator (mc, processorId, 1), Modulation (modulationMode) {}

    // Deletes the children before any member or base class of the holder is destroyed, so the
    // parent they are linked to is still whole.
    ~ModbaseModulatorHolder() override    { children.clear(); }

    // Takes ownership and returns a plain pointer for the test to use, valid as long as the holder
    // lives. The type has to derive from Modulator to fit into the list.
    template <class ModulatorType>
    ModulatorType* addChild (std::unique_ptr<ModulatorType> child)
    {
        // Fetched before release, which leaves the unique_ptr empty.
        auto* c = child.get();
        children.add (child.release());
        // Linked once the child is in the list, so the holder already reports it as a child at
        // that point.
        c->linkToParent (this);
        return c;
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "ModbaseModulatorHolder"; }
    juce::String getDescription() const override       { return "holder for tests"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}
    void handleEvent (const OrvoEvent&) override       {}

    // An index out of range gives null, because OwnedArray checks its bounds.
    Processor* getChildProcessor (int index) override                  { return children[index]; }
    const Processor* getChildProcessor (int index) const override      { return children[index]; }
    int getNumChildProcessors() const override                         { return children.size(); }

    // Leads from the Modulation side back to the module, which is the same object here.
    Processor* getProcessor() override                 { return this; }

private:
    juce::OwnedArray<Modulator> children;
};

//==============================================================================
/** A sound generator with nothing but the generator start; tests mark its first voice. */
class ModbaseTestSynth  : public ModulatorSynth
{
public:
    // Adds no voices or sounds and neither completes the chain setup nor prepares for playback, so
    // a test that needs these does them itself.
    ModbaseTestSynth (MainController* mc, const juce::String& processorId, int voiceAmount)
        : ModulatorSynth (mc, processorId, voiceAmount) {}

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override          { return "ModbaseTestSynth"; }
    juce::String getDescription() const override       { return "a sound generator for tests"; }
    float getAttribute (int) const override            { return 0.0f; }
    void applyAttribute (int, float) override          {}
};

} // namespace orvo::testing
