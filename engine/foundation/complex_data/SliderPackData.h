#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/foundation/variant/VariantBuffer.h"

#include <atomic>
#include <functional>

namespace orvo
{

/** A row of slider values in a common range, edited by slider-pack components and scripts and
    read by modules (the array modulator reads one value per note number, step sequencers one
    per step).

    The values live in a reference-counted VariantBuffer that scripts may share. Single-value
    and whole-array writes change floats inside the current buffer under the read lock; every
    change of the buffer object itself (resize, restore, redirection to a preallocated block)
    takes the write lock, and replaced buffers are released after it. The values are saved as
    base64 text of their 32-bit floats.
*/
class SliderPackData  : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SliderPackData>;

    /** The most sliders a pack holds: a larger count asked for or restored from a text is
        limited to this, so that damaged data cannot claim unbounded memory.
    */
    static constexpr int maxNumSliders = 16384;

    static constexpr int defaultNumSliders = 16;

    //==============================================================================
    /** Told about the changes of a slider pack. The type-3 event (the buffer was replaced or
        resized) comes as sliderAmountChanged().
    */
    class Listener  : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        ~Listener() override;

        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

        /** A value changed; index -1 means all of them. */
        virtual void sliderPackChanged (SliderPackData* data, int index) = 0;

        virtual void sliderAmountChanged (SliderPackData* /*data*/, juce::var /*value*/) {}

        virtual void displayedIndexChanged (SliderPackData* /*data*/, int /*index*/) {}

    private:
        friend class SliderPackData;
        juce::WeakReference<ComplexDataUIBase> listenedData;
    };

    //==============================================================================
    /** Sixteen sliders at 1.0 in the range 0 to 1, step 0.01. The undo manager and the pooled
        updater may be null.
    */
    explicit SliderPackData (juce::UndoManager* undoManager = nullptr, PooledUIUpdater* updater = nullptr);
    ~SliderPackData() override;

    //==============================================================================
    /** Stores the range (the maximum raised to the minimum when lower) and the step size;
        returns the stored maximum.
    */
    double setRange (double minValue, double maxValue, double stepSize);
    juce::Range<double> getRange() const noexcept           { return { minimum, maximum }; }
    double getStepSize() const noexcept                     { return stepSize; }

    /** Sets the number of sliders (at most maxNumSliders); existing values stay, new sliders
        take the default value limited to the range. Counts of 0 or less and the current
        count change nothing. With a preallocated length the count is at most that length and the
        values held in the block come back.
    */
    void setNumSliders (int numSliders);

    /** The number of sliders. Audio-thread safe (read lock). */
    int getNumSliders() const noexcept;

    /** Sets one value, limited to the range (NaN, infinities and denormals count as 0); an
        index outside the sliders stores nothing but still sends the event. With useUndo and an
        undo manager the change is undoable.
    */
    void setValue (int sliderIndex, float value, juce::NotificationType n = juce::sendNotificationAsync, bool useUndo = false);

    /** The value of the slider, or the default value for an index outside the sliders.
        Audio-thread safe (read lock).
    */
    float getValue (int sliderIndex) const noexcept;

    /** The value the slider would hold once the count grows past it: its own within the
        sliders, the one the preallocated block keeps past them, otherwise the default limited
        to the range. Audio-thread safe (read lock).
    */
    float getValueAfterGrowing (int sliderIndex) const noexcept;

    /** Writes the first values of the array into the sliders (as many as both have); the
        caller's values are sanitised in place. The number of sliders never changes here.
    */
    void setFromFloatArray (juce::Array<float>& newValues, juce::NotificationType n = juce::sendNotificationAsync, bool useUndo = false);

    /** Appends all values to the array. */
    void writeToFloatArray (juce::Array<float>& out) const;

    /** An array of numbers becomes a new buffer of sanitised values; a var holding a buffer is
        shared as it is; anything else is ignored. With isStillWanted, asked under the write
        lock, the storage changes only while it answers true: a writer that another thread's
        newer change may have overtaken meanwhile.
    */
    void setFromVar (const juce::var& v, bool notify = true, const std::function<bool()>& isStillWanted = {});

    /** Writes the sanitised elements of an array of the pack's length into the current
        storage and answers true; an array of another length (or no array) writes nothing and
        answers false, as it does when something besides this data holds the buffer (another
        pack that shares it, or a script). Allocates nothing and takes only the read lock, so the audio thread may
        call it: the holders keep the same buffer, and other threads read each value whole, as
        single-value writes leave it. No event is sent.
    */
    bool setFromArrayInPlace (const juce::var& array) noexcept;

    /** The buffer itself in a var (shared, not a copy). */
    juce::var getDataArray() const;

    /** The buffer's samples; valid until the buffer is replaced. */
    const float* getCachedData() const noexcept;

    /** A number that changes whenever the samples move to other storage or change their count
        (a new buffer, a resize, a redirection to or from a preallocated block), changed under
        the write lock. An audio-thread reader that took the samples' address with the
        generation reads them only while, under the read lock, the generation is still that
        one: the old storage may be freed by then, and a new buffer may have its address.
    */
    std::uint64_t getStorageGeneration() const noexcept     { return storageGeneration.load (std::memory_order_acquire); }

    /** Installs the buffer (or, with a preallocated length, copies it into the block) under
        the write lock; the old buffer is released after the lock is left. With notify the
        listeners hear of it synchronously; without, they still do when the buffer object was
        exchanged, before the old one goes (its holders would read freed storage otherwise), or
        when the block took another count (they would keep the old count, or skip the pack,
        until some later change).
        Writers on different threads (two scripts, a script and a preset restore) exchange
        the storage one after the other.
    */
    void swapData (juce::VariantBuffer::Ptr newBuffer, bool notify = true);

    /** Keeps the values in a block of this many floats that the buffer refers to; 0 or less
        gives the buffer its own memory again.
    */
    void setUsePreallocatedLength (int length);

    /** The length of the preallocated block, 0 without one: the most values the pack keeps. */
    int getPreallocatedLength() const noexcept;

    //==============================================================================
    /** Shows the index as the one being read (a display message for editors). Audio-thread
        safe: no lock, no allocation.
    */
    void setDisplayedIndex (int index) noexcept;
    int getNextIndexToDisplay() const noexcept              { return nextIndexToDisplay.load (std::memory_order_relaxed); }

    void setFlashActive (bool shouldFlash) noexcept         { flashActive = shouldFlash; }
    bool isFlashActive() const noexcept                     { return flashActive; }

    void setShowValueOverlay (bool shouldShow) noexcept     { showValueOverlay = shouldShow; }
    bool isValueOverlayShown() const noexcept               { return showValueOverlay; }

    void setDefaultValue (double newDefaultValue) noexcept  { defaultValue = (float) newDefaultValue; }
    double getDefaultValue() const noexcept                 { return (double) defaultValue; }

    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** A content change for this index, always sent. */
    void sendValueChangeMessage (int index, juce::NotificationType n = juce::sendNotificationAsync);

    //==============================================================================
    /** The values as base64 text of their little-endian floats. */
    juce::String toBase64() const;

    /** Restores the values from toBase64() text; the number of sliders follows the text, up to
        maxNumSliders. NaN, infinities and denormals in it become 0. Empty text, text that is
        not the memory-block form or that decodes to no whole value changes nothing.
    */
    void fromBase64 (const juce::String& b64);

    juce::String toBase64String() const override            { return toBase64(); }

    /** fromBase64(), then whether the pack has any slider; false for a non-empty text that
        holds no value.
    */
    bool fromBase64String (const juce::String& b64) override;

    /** The floats of the array's elements as base64 text, for script code. */
    static juce::String arrayToBase64 (const juce::var& array);

    /** The floats of a base64 text as an array of numbers (void for empty or unreadable text). */
    static juce::var base64ToArray (const juce::String& b64);

private:
    class SliderPackAction;

    void setValueDirect (int sliderIndex, float value, juce::NotificationType n);
    void setFromFloatArrayDirect (juce::Array<float>& newValues, juce::NotificationType n);

    /** A new owning buffer with the values of the text, null when it holds none. */
    static juce::VariantBuffer::Ptr decodeBuffer (const juce::String& b64);

    /** Puts the buffer in place (or its values into the preallocated block); the caller holds
        the write lock for its whole step. Returns whether the holders' records are out of date:
        the buffer object was exchanged (the old one then being in newBuffer), or the block now
        holds another count of values.
    */
    bool exchangeStorage (juce::VariantBuffer::Ptr& newBuffer);

    /** swapData(), unless isStillWanted (when given) answers false under the write lock. */
    void swapDataIfStillWanted (juce::VariantBuffer::Ptr newBuffer, bool notify, const std::function<bool()>& isStillWanted);

    /** Called under the write lock whenever the buffer or its storage changes. */
    void storageChanged() noexcept          { storageGeneration.fetch_add (1, std::memory_order_acq_rel); }

    bool flashActive = true;
    bool showValueOverlay = true;
    juce::VariantBuffer::Ptr dataBuffer;
    std::atomic<int> nextIndexToDisplay { -1 };
    double minimum = 0.0, maximum = 1.0;
    /** The preallocated block, as a buffer that owns its memory: the pack's buffer refers into
        it, and a script that holds the pack's buffer keeps the memory alive when the block is
        replaced or given up.
    */
    juce::VariantBuffer::Ptr preallocatedData;
    int preallocatedLength = 0;     // written under the write lock
    std::atomic<std::uint64_t> storageGeneration { 1 };
    double stepSize = 0.01;
    float defaultValue = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderPackData)
};

} // namespace orvo
