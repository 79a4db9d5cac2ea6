#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/modules/dsp/AttackReleaseSmoother.h"

namespace lattix::envelope::pimpl
{

/** The core of the simple attack-release envelope nodes: a gate switches each voice between
    rising towards 1 and falling towards 0, and the output blends an exponential smoother with
    a linear ramp by one curve value (0 exponential, 0.5 linear, 1 a steep power curve).

    It keeps the three display values (attack ms, release ms, curve) of its display buffer.
    The owner serialises setters and ticks; the core takes no lock.
*/
class simple_ar_base  : public orvo::SimpleRingBuffer::WriterBase
{
public:
    /** The class index of the display buffer properties the core asks for. */
    static constexpr int displayPropertyClassIndex = 2001;

    enum DisplayIndex { AttackTimeDisplay = 0, ReleaseTimeDisplay, CurveDisplay, GateDisplay };

    /** One voice of the envelope. */
    struct State
    {
        /** The ramp's steps per sample from the smoother's times (1 for a time of 0). */
        void updateDeltas() noexcept;

        /** The attack time; 0 makes the attack instant. */
        void setAttackTime (float ms) noexcept;
        void setReleaseTime (float ms) noexcept;
        void setSampleRate (double newRate) noexcept;

        /** On above 0.5; a change makes the voice move. */
        void setGate (double value) noexcept;

        /** Advances one sample and returns the output. Audio thread. */
        float tick() noexcept;

        orvo::AttackReleaseSmoother smoother;
        float targetValue = 0.0f;
        float lastValue = 0.0f;
        double linearRamp = 0.0;
        bool running = false;
        bool active = false;
        double attackDelta = 1.0;
        double releaseDelta = 1.0;
        float curve = 0.5f;
    };

    /** The display buffer's properties: one channel of 1024 samples that it fills with the
        writer's envelope, rendered so that attack, release and 100 ms span the first 512.
    */
    class PropertyObject  : public orvo::SimpleRingBuffer::PropertyObject
    {
    public:
        explicit PropertyObject (orvo::SimpleRingBuffer::WriterBase* writer = nullptr)
            : orvo::SimpleRingBuffer::PropertyObject (writer) {}

        static constexpr int bufferLength = 1024;

        int getClassIndex() const override      { return displayPropertyClassIndex; }

        /** The shape is fixed: true when the length or channel count had to change. */
        bool validateInt (const juce::Identifier& id, int& value) const override;

        /** Replaces channel 0 with the curve of the writer's display values (nothing without
            a writer).
        */
        void transformReadBuffer (juce::AudioSampleBuffer& b) override;

        /** The curve of attack a ms, release r ms and curve c into the samples. */
        static void renderCurve (float* samples, int numSamples, double a, double r, double c) noexcept;
    };

    simple_ar_base() = default;
    ~simple_ar_base() override;

    /** Stores a display value (index 3, the gate, is sent as the display position instead)
        and tells the display. Audio-thread safe.
    */
    void setDisplayValue (int index, double value) noexcept;

    /** Attaches the display buffer (anything but a ring buffer detaches). Not on the audio thread. */
    void setDisplayBuffer (orvo::ComplexDataUIBase* data);

    orvo::SimpleRingBuffer* getDisplayBuffer() const noexcept   { return displayBuffer.get(); }

    double displayValues[3] = { 0.0, 0.0, 0.0 };

private:
    orvo::SimpleRingBuffer::Ptr displayBuffer;

    JUCE_DECLARE_NON_COPYABLE (simple_ar_base)
};

} // namespace lattix::envelope::pimpl
