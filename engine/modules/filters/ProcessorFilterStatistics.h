#pragma once

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/processors/base/Processor.h"

namespace orvo
{

//==============================================================================
/** What a draggable filter display needs to know about an effect's filter bands, without
    knowing the effect's type: the band count and curves, the attribute of each band
    parameter, the type names, and adding and removing bands.

    Effects hand one out through Holder; displays share it by reference count and listen to
    its broadcaster for "BandAdded", "BandRemoved" and "FFTEnabled" events. It holds its
    processor by weak reference, so it may outlive the effect.
*/
class ProcessorFilterStatistics  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ProcessorFilterStatistics>;

    /** The parameters of a band, in the order the attribute index of a band counts them. */
    enum BandParameter { Gain = 0, Freq, Q, Enabled, Type, numBandParameters, None = numBandParameters };

    /** The gestures of a display that change a band parameter. */
    enum DragAction { DragX = 0, DragY, ShiftDrag, DoubleClick, RightClick, numDragActions };

    /** The effects that offer filter statistics. */
    class Holder
    {
    public:
        virtual ~Holder() = default;

        /** A new statistics object for this effect. */
        virtual Ptr createFilterStatistics() = 0;
    };

    explicit ProcessorFilterStatistics (Processor* p);
    ~ProcessorFilterStatistics() override;

    //==============================================================================
    virtual int getNumFilterBands() const = 0;
    virtual void removeFilterBand (int bandIndex) = 0;
    virtual void addFilterBand (int bandIndex, double frequency, double gain) = 0;

    /** The curve of the band; the empty record when there is none. */
    virtual FilterDataObject::DisplayCoefficients getCoefficients (int bandIndex) const = 0;

    /** The lock that guards the band list; displays read under it. */
    virtual SpinReadWriteLock& getDataLock() = 0;

    virtual juce::String getTypeName (int bandIndex) const = 0;
    virtual SimpleRingBuffer::Ptr getFFTBuffer() const = 0;

    /** The attribute index of a band parameter, -1 when there is none. */
    virtual int getParameterIndex (int bandIndex, int bandParameter) const = 0;

    virtual juce::StringArray getTypeList() const = 0;

    /** DragX moves the frequency, DragY the gain, ShiftDrag the Q and DoubleClick toggles
        the band; any other gesture changes nothing (None).
    */
    virtual int getDragParameter (int dragAction) const;

    //==============================================================================
    Processor* getProcessor() const noexcept                { return processor.get(); }

    /** Band events: the event name and its value. */
    LambdaBroadcaster<juce::String, juce::var> eventBroadcaster;

protected:
    juce::WeakReference<Processor> processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorFilterStatistics)
};

} // namespace orvo
