#pragma once

#include "engine/modules/modulators/ahdsr_base.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/modulators/EnvelopeModulator.h"

namespace orvo
{

/** The gain envelope with attack, hold, decay, sustain and release stages, a level for the
    attack peak and curves for the attack and the decay.

    It runs the shared AHDSR core at the control rate, one core voice per synth voice. Levels
    are set in decibels, times in milliseconds. Its one display buffer shows the envelope's
    settings to the AHDSR graph.
*/
class AhdsrEnvelope  : public EnvelopeModulator,
                       public ProcessorWithStaticExternalData
{
public:
    enum Parameters
    {
        Attack = EnvelopeModulator::numParameters,
        AttackLevel,
        Hold,
        Decay,
        Sustain,
        Release,
        AttackCurve,
        DecayCurve,
        EcoMode,
        numTotalParameters
    };

    /** The per-voice record: the core's voice state. */
    struct AhdsrEnvelopeState  : public EnvelopeModulator::ModulatorState,
                                 public lattix::envelope::pimpl::ahdsr_base::state_base
    {
        AhdsrEnvelopeState (int voice, lattix::envelope::pimpl::ahdsr_base& core);
    };

    /** The floating-tile panel that shows the envelope's graph (built with the interface). */
    class Panel;

    AhdsrEnvelope (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~AhdsrEnvelope() override;

    static juce::Identifier getClassType()                     { return "AHDSR"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "AHDSR Envelope"; }
    juce::String getDescription() const override               { return "A envelope modulator with five states"; }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }

    float getAttribute (int parameterIndex) const override;
    float getDefaultValue (int parameterIndex) const override;

    ModulatorState* createState (int voiceIndex) const override;

    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;

    /** Starts the voice's attack (from its current value when it still sounds). Audio thread. */
    float startVoice (int voiceIndex) override;

    /** Starts the release; a monophonic envelope waits for its last held key. Audio thread. */
    void stopVoice (int voiceIndex) override;

    /** One core tick per control-rate value. Audio thread: no allocation. */
    void calculateBlock (int startSample, int numSamples) override;

    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

    /** Attaches a new display buffer to the core and shows the current settings in it. */
    void onDataObjectChanged (kurn::ExternalData::DataType t, int index) override;

    /** Writes the attributes "Attack" to "AttackCurve" into the first values of the display
        buffer's read buffer, so that the graph shows them before the next read.
    */
    void onDisplayBufferChanged();

    /** The core, for the display and for tests. */
    const lattix::envelope::pimpl::ahdsr_base& getCore() const noexcept    { return core; }

protected:
    void applyAttribute (int parameterIndex, float newValue) override;

private:
    AhdsrEnvelopeState* getState (int voiceIndex) const noexcept;

    lattix::envelope::pimpl::ahdsr_base core;

    // The attribute values as set (levels in decibels), so that a saved state reads back
    // exactly.
    float values[numTotalParameters] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AhdsrEnvelope)
};

} // namespace orvo
