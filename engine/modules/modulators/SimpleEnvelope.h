#pragma once

#include "engine/processors/modulators/EnvelopeModulator.h"

namespace orvo
{

/** The plainest gain envelope: full level while the key is held, then a short linear fade
    that ends the voice.

    Every generator needs an envelope in its gain chain before its voices start; a generator
    without one gets this envelope as its "DefaultEnvelope".
*/
class SimpleEnvelope  : public EnvelopeModulator
{
public:
    SimpleEnvelope (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~SimpleEnvelope() override;

    static juce::Identifier getClassType()                     { return "SimpleEnvelope"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Simple Envelope"; }
    juce::String getDescription() const override               { return "The most simple envelope (only attack and release)."; }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }

    ModulatorState* createState (int voiceIndex) const override;

    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;

    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;

    /** Audio thread: no allocation. */
    void calculateBlock (int startSample, int numSamples) override;

    /** The length of the fade after the key is released; short enough to feel immediate,
        long enough not to click.
    */
    static constexpr double releaseTimeMs = 10.0;

protected:
    /** A held note's block is all 1. */
    bool getHeldConstantValue (int voiceIndex, float& value) const noexcept override;

private:
    class State;

    State* getState (int voiceIndex) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleEnvelope)
};

} // namespace orvo
