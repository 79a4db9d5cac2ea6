#pragma once

#include "engine/foundation/variant/ObjectWithJSONConverter.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace juce
{

/** The float sample buffer that scripts and engine objects hand around inside a var.

    Scripts create it through the "Buffer" factory, index it, combine it with operators and
    call its methods; script processors, audio-file loaders, slider packs and DSP modules fill
    it or point it at their own memory. A buffer either owns its samples, refers into another
    buffer (keeping that one alive) or refers to memory owned elsewhere.

    The sample buffer's is-clear flag is reset by every operation that writes samples and
    honoured by those that read: a buffer flagged clear reads as zeros. Errors are thrown as
    String, for the script engine to turn into script errors.

    The script methods and the factory allocate: they are not for the audio thread. Element
    access, getSample()/setSample() and the arithmetic operators do not allocate (unless
    they throw).
*/
class VariantBuffer  : public DynamicObject,
                       public ObjectWithJSONConverter
{
public:
    using Ptr = ReferenceCountedObjectPtr<VariantBuffer>;

    /** The node library's pitch detector: the frequency in Hz of a range of a buffer
        (two channels are averaged first).
    */
    using PitchDetector = double (*) (AudioSampleBuffer& buffer, int startSample, int numSamples, double sampleRate);

    /** The largest decoded size "fromBase64" accepts, in bytes. */
    static constexpr int maxBase64Bytes = 176403;

    //==============================================================================
    /** Owns numSamples zeroed samples (none for 0 or less). */
    explicit VariantBuffer (int numSamples);

    /** Refers to memory owned elsewhere (empty for null data). */
    VariantBuffer (float* externalData, int numSamples);

    /** Refers into other from offset, keeping other alive (see referTo()). */
    VariantBuffer (VariantBuffer* other, int offset, int numSamples = -1);

    ~VariantBuffer() override;

    /** True when the value holds a buffer. */
    static bool isBuffer (const var& value) noexcept;

    /** The buffer a value holds, or nullptr for any other value. */
    static VariantBuffer* getBuffer (const var& value) noexcept;

    //==============================================================================
    /** Points at other's samples from offset for numSamples (-1: all that remain), keeping
        other alive and marking it not clear. The offset is clamped to 0 ... other's size and
        the count to what remains after it. A referral that would lead back to this buffer
        (other is this buffer or refers into it) is ignored.
    */
    void referTo (VariantBuffer* other, int offset, int numSamples = -1);

    /** Points at memory owned elsewhere; null data empties the buffer and releases its storage. */
    void referToData (float* data, int numSamples);

    /** A new owning buffer with a copy of the samples. */
    DynamicObject::Ptr clone() override;

    //==============================================================================
    /** The sample at index, marking the buffer not clear; throws for an index outside the buffer. */
    float& operator[] (int index);

    /** The sample at index as a double var; throws for an index outside the buffer. */
    var getSample (int index) const;

    /** Stores the sanitised value (denormal, infinite and NaN become 0); throws for an index
        outside the buffer.
    */
    void setSample (int index, float value);

    /** "Buffer (size: N)" and, when it holds samples, its peak and RMS with 3 decimals. */
    String getDescription() const;

    //==============================================================================
    // The script operators with a buffer on the left: each changes this buffer (for >> with
    // a buffer, the right one) in place and returns this buffer. Number operands are
    // sanitised first. A buffer operand must hold at least this buffer's size.

    VariantBuffer& operator+ (const VariantBuffer& other);
    VariantBuffer& operator+ (float value);
    VariantBuffer& operator- (const VariantBuffer& other);
    VariantBuffer& operator- (float value);
    VariantBuffer& operator* (const VariantBuffer& other);

    /** The sample buffer's gain: nothing for 1, clearing for 0, nothing when flagged clear. */
    VariantBuffer& operator* (float value);

    /** Copies size samples of other into this buffer and sanitises them. */
    VariantBuffer& operator<< (const VariantBuffer& other);

    /** Fills this buffer with the value. */
    VariantBuffer& operator<< (float value);

    /** Copies this buffer's samples into other and sanitises them there. */
    VariantBuffer& operator>> (VariantBuffer& other);

    /** Sets this buffer to a + b; a and b must be of equal size and this buffer at least as long. */
    void addSum (const VariantBuffer& a, const VariantBuffer& b);

    /** Adds a * b to this buffer, with the size rule of addSum(). */
    void addMultiplied (const VariantBuffer& a, const VariantBuffer& b);

    //==============================================================================
    /** Writes buffer[size], unquoted. */
    void writeAsJSON (OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    /** Writes kind 3: the sample count and the samples as little-endian floats. */
    void writeToStream (OutputStream& output) override;

    /** Reads the content of kind 3 into a new buffer var. */
    static var readFromStream (InputStream& input);

    //==============================================================================
    /** Installs the pitch detector behind "detectPitch"; without one it returns 0. */
    static void setPitchDetector (PitchDetector newDetector) noexcept;

    /** The installed pitch detector, or null. */
    static PitchDetector getPitchDetector() noexcept;

    /** Clears each of the two channels that holds a NaN in the block. Audio-thread safe. */
    static void clearChannelsHoldingNaN (float* left, float* right, int numSamples) noexcept;

    class Factory;

    //==============================================================================
    AudioSampleBuffer buffer;
    int size = 0;
    Ptr referencedBuffer;

private:
    struct Methods;

    /** Samples a buffer allocated, shared by every buffer that points into them: a buffer
        that is reloaded or re-pointed only drops its share, so views taken of it before keep
        reading valid memory.
    */
    struct SampleStorage  : public ReferenceCountedObject
    {
        explicit SampleStorage (int numSamples)     { samples.calloc ((size_t) numSamples); }
        HeapBlock<float> samples;
    };

    void registerMethods();
    void allocateSamples (int numSamples);
    void pointAt (float* data, int numSamples);
    void releaseStorage();
    float* getWritableSamples() noexcept;
    const float* getReadableSamples() const noexcept;
    void checkOtherSize (const VariantBuffer& other, const char* message) const;

    ReferenceCountedObjectPtr<SampleStorage> storage;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VariantBuffer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VariantBuffer)
};

/** The script form x >> b: fills b with x, which is not sanitised. */
VariantBuffer& operator>> (float value, VariantBuffer& target);

//==============================================================================
/** The "Buffer" object that script processors offer their scripts: "create" makes a new
    buffer, "referTo" points one of a fixed number of preallocated buffers into another, so
    that scripts can take views of buffers without allocating.
*/
class VariantBuffer::Factory  : public DynamicObject
{
public:
    explicit Factory (int numPreallocatedBuffers);
    ~Factory() override;

private:
    static var create (const var::NativeFunctionArgs& args);
    static var referTo (const var::NativeFunctionArgs& args);

    ReferenceCountedArray<VariantBuffer> preallocatedBuffers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Factory)
};

} // namespace juce
