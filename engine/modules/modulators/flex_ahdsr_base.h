#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"

namespace orvo
{

/** The display side of the flexible AHDSR envelope: the writer of its display buffer, the
    receiver of drags in its graph and the text form of its parameters.

    The envelope engine derives from it and answers a snapshot of its ten parameters; the
    display buffer's properties copy that snapshot for the graph before each read. The module
    that runs the engine installs a drag handler, so that drags change its attributes.
*/
class flex_ahdsr_base  : public SimpleRingBuffer::WriterBase
{
public:
    /** The class index of the display buffer properties the envelope asks for. */
    static constexpr int displayPropertyClassIndex = 2003;

    /** "Attack", "Hold", "Decay", "Sustain", "Release", "Mode", "AttackLevel", "AttackCurve",
        "DecayCurve", "ReleaseCurve".
    */
    static constexpr int numDisplayValues = 10;

    /** The index of "Mode", which the text form leaves out. */
    static constexpr int modeIndex = 5;

    /** Gets the drags of the graph before the envelope applies them itself. */
    class DragHandlerBase
    {
    public:
        virtual ~DragHandlerBase() = default;

        /** True when the drag was handled; the envelope then leaves its parameter alone. */
        virtual bool onDrag (int parameterIndex, float newValue) = 0;
    };

    class Properties;
    class FlexAhdsrGraph;

    flex_ahdsr_base() = default;
    ~flex_ahdsr_base() override;

    /** The ten values the graph shows, in parameter order. Message thread: plain fields read
        without a lock, so a value changed meanwhile costs one frame.
    */
    virtual void getDisplayValues (float* values) const = 0;

    /** Sets one of the ten parameters, as the text form and unhandled drags do. */
    virtual void setDisplayParameter (int parameterIndex, double newValue) = 0;

    //==============================================================================
    void setDragHandler (DragHandlerBase* newHandler) noexcept     { dragHandler = newHandler; }

    /** A drag in the graph: the drag handler gets it first; when it doesn't handle it, the
        envelope sets its own parameter (0 to 9).
    */
    void handleDrag (int parameterIndex, float newValue);

    /** Attaches the display buffer (anything but a ring buffer detaches): the envelope becomes
        its writer and the buffer takes the flexible AHDSR properties. Not on the audio thread;
        the owner keeps the audio thread out while it changes.
    */
    void setDisplayBuffer (ComplexDataUIBase* data);

    SimpleRingBuffer* getDisplayBuffer() const noexcept            { return displayBuffer.get(); }

protected:
    SimpleRingBuffer::Ptr displayBuffer;

private:
    DragHandlerBase* dragHandler = nullptr;

    JUCE_DECLARE_NON_COPYABLE (flex_ahdsr_base)
};

//==============================================================================
/** The properties of a flexible AHDSR display buffer: one channel of the ten values, copied
    from the envelope before each read, and the parameters' text form (the nine values other
    than "Mode" as 32-bit floats, in Base64).
*/
class flex_ahdsr_base::Properties  : public SimpleRingBuffer::PropertyObject
{
public:
    explicit Properties (SimpleRingBuffer::WriterBase* writer);

    int getClassIndex() const override      { return displayPropertyClassIndex; }

    /** Forces 10 samples and 1 channel; true when the value had to change. */
    bool validateInt (const juce::Identifier& id, int& value) const override;

    /** Lets the envelope write its ten values into the first channel, while it exists. */
    void transformReadBuffer (juce::AudioSampleBuffer& b) override;

    /** The graph draws the envelope itself. */
    juce::Path createPath (juce::Range<int>, juce::Range<float>, juce::Rectangle<float>, double) const override
    {
        return {};
    }

    /** The nine values other than "Mode"; empty without an envelope. */
    juce::String toBase64() const override;

    /** Sets the nine values from toBase64() text (0 where the text runs out, sanitised);
        nothing for an empty text or without an envelope.
    */
    void fromBase64 (const juce::String& b64) override;
};

} // namespace orvo
