#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace orvo
{

class RingBufferComponentBase;

/** The display buffer through which DSP code (envelopes, analysers, oscilloscopes, oscillator
    displays) shows a signal or a set of values on screen.

    A writer on the audio thread appends samples into a circular write buffer without waiting;
    the buffer listens to its own updater and, whenever a display event is delivered on the
    message thread, copies the write buffer into the read buffer that displays draw from.
    What the buffer is for (its length and channel count, how it becomes a path) is decided by
    a replaceable PropertyObject, chosen by the class index that the writer sets.
*/
class SimpleRingBuffer  : public ComplexDataUIBase,
                          public ComplexDataUIUpdaterBase::EventListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SimpleRingBuffer>;

    /** The size of the read buffer's channel table; property objects allow at most 2. */
    static constexpr int maxReadChannels = 16;

    /** Write buffers of at least this length are read oldest sample first. */
    static constexpr int minUnrolledLength = 4096;

    /** Single-sample writes between two display events. */
    static constexpr int singleSampleUpdateInterval = 1024;

    //==============================================================================
    /** The base of the DSP objects that write into a buffer; held by weak reference only. */
    class WriterBase
    {
    public:
        virtual ~WriterBase();

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (WriterBase)
    };

    //==============================================================================
    /** Shapes a ring buffer: validates its length and channel count, transforms what was read
        and turns it into a path. The writer picks the kind through its class index; stored
        properties are kept in the order they were first set.
    */
    class PropertyObject  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<PropertyObject>;

        explicit PropertyObject (WriterBase* writer = nullptr);
        ~PropertyObject() override;

        /** The index writers put into the buffer to ask for this kind. */
        virtual int getClassIndex() const   { return 0; }

        /** Checks a length ("BufferLength", 512..131072) or channel count ("NumChannels", 1..2):
            true when the value is valid, otherwise it is corrected in place and the result is
            false. Any other identifier gives false.
        */
        virtual bool validateInt (const juce::Identifier& id, int& value) const;

        /** The check of kinds whose shape is fixed: forces "BufferLength" to the length and
            "NumChannels" to the channel count, and says whether the value had to change. Any
            other identifier gives resultForOtherIds.
        */
        static bool forceFixedShape (const juce::Identifier& id, int& value, int length, int channels,
                                     bool resultForOtherIds) noexcept;

        virtual bool isModulationDisplay() const    { return false; }

        /** A new display component for the buffer, owned by the caller; null for kinds that
            have none.
        */
        virtual RingBufferComponentBase* createComponent()  { return nullptr; }

        /** Remembers the buffer this object was installed in. */
        virtual void initialiseRingBuffer (SimpleRingBuffer* b);

        virtual void setGlobalUIUpdater (SimpleRingBuffer* b, PooledUIUpdater* updater)
        {
            juce::ignoreUnused (b, updater);
        }

        /** In a buffer, the length and channel count are the buffer's own; otherwise the stored
            value, or an undefined var when it was never set.
        */
        virtual juce::var getProperty (const juce::Identifier& id) const;

        /** Stores the value; in a buffer a positive "BufferLength" or "NumChannels" also resizes
            it (under the data lock).
        */
        virtual void setProperty (const juce::Identifier& id, const juce::var& newValue);

        /** Called with the read buffer after each read, on the message thread. */
        virtual void transformReadBuffer (juce::AudioSampleBuffer& b)  { juce::ignoreUnused (b); }

        /** The outline of channel 0 of the read buffer over the sample range, one point per
            pixel column (the value with the larger magnitude of each column), scaled to fill
            the target. The start value (0..1 of the value range) is where the outline starts
            and ends.
        */
        virtual juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                                       juce::Rectangle<float> targetBounds, double startValue) const;

        virtual juce::String toBase64() const               { return {}; }
        virtual void fromBase64 (const juce::String& b64)   { juce::ignoreUnused (b64); }

        /** The identifiers of the stored properties, in the order they were first set. */
        juce::Array<juce::Identifier> getPropertyList() const;

    protected:
        /** The buffer this object is installed in, or null. */
        SimpleRingBuffer* getRingBuffer() const noexcept;

        WriterBase* getWriter() const noexcept      { return writer.get(); }

        /** The writer as the kind a property object is made for, or null. */
        template <typename WriterType>
        WriterType* getTypedWriter() const noexcept { return dynamic_cast<WriterType*> (getWriter()); }

    private:
        friend class SimpleRingBuffer;

        juce::NamedValueSet properties;
        juce::WeakReference<WriterBase> writer;
        juce::WeakReference<ComplexDataUIBase> buffer;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyObject)
    };

    /** Makes the property object of a class index for a writer. */
    using PropertyObjectCreator = PropertyObject* (*) (WriterBase* writer);

    /** Lets refreshPropertyObject() make objects of this class index; the areas that define
        property objects register theirs once. A later registration of an index replaces the
        earlier one.
    */
    static void registerPropertyObjectType (int classIndex, PropertyObjectCreator creator);

    //==============================================================================
    /** Refreshes the property object of a buffer when it goes out of scope. Writers create one
        around the code that sets the class index and registers them.
    */
    class ScopedPropertyRefresh
    {
    public:
        explicit ScopedPropertyRefresh (ComplexDataUIBase* data) noexcept;
        ~ScopedPropertyRefresh();

    private:
        SimpleRingBuffer* buffer;

        JUCE_DECLARE_NON_COPYABLE (ScopedPropertyRefresh)
    };

    //==============================================================================
    /** An empty buffer (0 channels, 0 samples) with a default property object, active, without
        sample rate and out of period mode.
    */
    SimpleRingBuffer();
    ~SimpleRingBuffer() override;

    /** The object as a ring buffer, or null when it is another kind. */
    static SimpleRingBuffer* fromComplexData (ComplexDataUIBase* data) noexcept;

    //==============================================================================
    /** Validates the size through the property object and applies it: a new size clears the
        buffer, resizes the read buffer and tells the listeners that the data was replaced.
        Not on the audio thread. Without takeDataLock the caller must keep the writers out.
    */
    void setRingBufferSize (int numChannels, int numSamples, bool takeDataLock = true);

    /** Writes the value numSamples times into every channel. Audio thread: no allocation, no
        waiting; dropped when the data lock is being written.
    */
    void write (double value, int numSamples) noexcept;

    /** Copies a block into the first channels (as many as both have). Audio thread: no
        allocation, no waiting; dropped when the data lock is being written.
    */
    void write (const float** data, int numChannels, int numSamples) noexcept;

    /** Writes that stretch of every channel of the buffer. Audio thread. */
    void write (const juce::AudioSampleBuffer& b, int startSample, int numSamples) noexcept;

    /** Copies the write buffer into b (which must have the write buffer's size) and returns
        the number of samples written since the previous read (0 in period mode). Returns 0
        without copying when the data lock is being written.
    */
    int read (juce::AudioSampleBuffer& b);

    /** Zeroes the write buffer. Not on the audio thread. */
    void clear();

    //==============================================================================
    /** Installs the property object; a new object may resize the buffer from its stored or
        validated size, then the buffer is cleared.
    */
    void setPropertyObject (PropertyObject::Ptr newObject);
    PropertyObject::Ptr getPropertyObject() const noexcept     { return properties; }

    /** Installs the property object of propertyObjectClassIndex for the current writer unless
        the installed one is of that class already; a plain one for an index nobody registered.
    */
    void refreshPropertyObject();

    void setProperty (const juce::Identifier& id, const juce::var& newValue);
    juce::var getProperty (const juce::Identifier& id) const;
    juce::Array<juce::Identifier> getIdentifiers() const;

    //==============================================================================
    void setCurrentWriter (WriterBase* newWriter) noexcept     { currentWriter = newWriter; }
    WriterBase* getCurrentWriter() const noexcept               { return currentWriter.get(); }

    /** An inactive buffer is written only by its current writer; writers check it. */
    void setActive (bool shouldBeActive) noexcept               { active.store (shouldBeActive); }
    bool isActive() const noexcept                              { return active.load(); }

    void setSamplerate (double newSampleRate) noexcept          { sampleRate.store (newSampleRate); }
    double getSamplerate() const noexcept                       { return sampleRate.load(); }

    /** Period mode: writes fill one period of this many samples from its start (-1 switches
        it off). Starts the period again. Audio thread.
    */
    void setPeriodLength (double numSamples) noexcept;

    /** The write buffer's length, or in period mode the rounded period within it. */
    int getDisplayLength() const noexcept;

    const juce::AudioSampleBuffer& getReadBuffer() const noexcept  { return readBuffer; }
    juce::AudioSampleBuffer& getReadBuffer() noexcept              { return readBuffer; }
    const juce::AudioSampleBuffer& getWriteBuffer() const noexcept { return writeBuffer; }

    /** The buffer object that holds the read buffer's channel, as a var: a buffer that refers
        into it keeps the samples alive after the read buffer is resized or this buffer is gone.
        Void for a channel the read buffer does not have. Takes the read lock; without
        waitForLock only tries it, and gives void while it is held (audio thread).
    */
    juce::var getReadChannelBuffer (int channel, bool waitForLock);

    /** Guards the read buffer: hold it while drawing from it. */
    juce::CriticalSection& getReadLock() noexcept                   { return readLock; }

    //==============================================================================
    /** Reads into the read buffer on every event but a replacement, which only resizes it. */
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

    /** Also hands the updater to the property object. */
    void setGlobalUIUpdater (PooledUIUpdater* updater) override;

    /** Display buffers are not stored: any text is accepted and ignored. */
    bool fromBase64String (const juce::String&) override        { return true; }
    juce::String toBase64String() const override                { return {}; }

    /** The class index of the property object the writer wants; writers set it directly
        (inside a ScopedPropertyRefresh).
    */
    int propertyObjectClassIndex = 0;

private:
    /** Gives the read buffer the write buffer's dimensions (under the read lock). */
    void updateReadBuffer();

    /** Tries once to take a read count; the writer of the data lock passes. */
    struct ScopedTryRead;

    void writeNormal (const float** data, int numChannels, int numSamples) noexcept;
    void writePeriod (const float** data, int numChannels, int numSamples) noexcept;

    juce::CriticalSection readLock;
    bool isRedirecting = false;
    juce::WeakReference<WriterBase> currentWriter;
    PropertyObject::Ptr properties;
    std::atomic<double> sampleRate { -1.0 };
    std::atomic<bool> active { true };

    juce::AudioSampleBuffer readBuffer;
    float* readChannels[maxReadChannels] = {};
    juce::Array<juce::var> internalBuffers;

    std::atomic<bool> isBeingWritten { false };
    std::atomic<int> numAvailable { 0 };
    std::atomic<int> writeIndex { 0 };
    std::atomic<double> periodLength { -1.0 };
    double writePosition = 0.0;
    juce::AudioSampleBuffer writeBuffer;
    int updateCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleRingBuffer)
};

} // namespace orvo
