#pragma once

#include "engine/modules/modulators/FlexAhdsrCore.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/modulators/EnvelopeModulator.h"

namespace orvo
{

/** The flexible AHDSR envelope modulator: curves for every moving stage and three playback
    modes (one-shot, sustain until the note-off, loop while held).

    It keeps its voices inside a `FlexAhdsrCore` with one voice per synth voice and one
    more for the monophonic mode, ticked at the control rate; it has no per-voice state
    objects of its own. The engine writes into the module's one display buffer, and drags in
    the graph change the module's attributes.
*/
class FlexAhdsrEnvelope  : public EnvelopeModulator,
                           public ProcessorWithStaticExternalData
{
public:
    enum Parameters
    {
        Attack = EnvelopeModulator::numParameters,
        Hold,
        Decay,
        Sustain,
        Release,
        Mode,
        AttackLevel,
        AttackCurve,
        DecayCurve,
        ReleaseCurve,
        numTotalParameters
    };

    /** Turns drags in the graph into attribute changes of the module. */
    class AttributeDragHandler  : public flex_ahdsr_base::DragHandlerBase
    {
    public:
        explicit AttributeDragHandler (FlexAhdsrEnvelope& e) noexcept  : envelope (e) {}

        /** Sets the attribute of the parameter (parameter index + 2) with asynchronous
            notification; always handled.
        */
        bool onDrag (int parameterIndex, float newValue) override;

    private:
        FlexAhdsrEnvelope& envelope;
    };

    /** The floating-tile panel that shows the envelope's graph (built with the interface). */
    class Panel;

    FlexAhdsrEnvelope (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~FlexAhdsrEnvelope() override;

    static juce::Identifier getClassType()                     { return "FlexAHDSR"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Flex AHDSR Envelope"; }
    juce::String getDescription() const override
    {
        return "A more complex AHDSR envelope modulator with draggable curves & more playback modes";
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }

    float getAttribute (int parameterIndex) const override;
    float getDefaultValue (int parameterIndex) const override;

    /** None: the engine keeps the voices. */
    ModulatorState* createState (int) const override           { return nullptr; }

    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;

    /** Audio thread. */
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;

    /** One engine tick per control-rate value. Audio thread: no allocation. */
    void calculateBlock (int startSample, int numSamples) override;

    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

    const FlexAhdsrCore& getEngine() const noexcept     { return engine; }
    FlexAhdsrCore& getEngine() noexcept                 { return engine; }

    /** Attaches a new display buffer to the engine. */
    void onDataObjectChanged (kurn::ExternalData::DataType t, int index) override;

protected:
    void applyAttribute (int parameterIndex, float newValue) override;

private:
    /** The engine voice of a synth voice; the last one in monophonic mode. */
    int engineVoice (int voiceIndex) const noexcept;

    AttributeDragHandler dragHandler { *this };
    // The envelope core, not the node graph's flex_ahdsr node around it: this area sits below
    // the node graph and cannot include it. The node wraps the same core, so both envelopes
    // sound alike.
    FlexAhdsrCore engine;
    float values[numTotalParameters] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlexAhdsrEnvelope)
};

} // namespace orvo
