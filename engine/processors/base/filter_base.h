#pragma once

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/processors/base/ExternalDataHolder.h"

namespace lattix::data
{

using DataType = kurn::ExternalData::DataType;

/** The side of a node (or of a module that holds node-like data) that receives its complex
    data: the object in use for the slot of that type and index. Called under the object's
    write lock.
*/
class base
{
public:
    virtual ~base() = default;
    virtual void setExternalData (DataType type, orvo::ComplexDataUIBase* object, int index) = 0;
};

//==============================================================================
/** The filter data slot of anything that draws its curve in a filter graph: filter nodes,
    the Linkwitz-Riley node and the engine's polyphonic filter module.

    It keeps its copy of the slot's data record, registers itself as a source with the filter
    data object it is bound to, and leaves it on rebinding or destruction. The bound object
    asks the source for its curve through getDisplayCoefficients() whenever it is told that the
    curve changed. It lives below the node graph so that engine modules can be sources too.
*/
class filter_base  : public base,
                     public orvo::FilterDataObject::Broadcaster
{
public:
    filter_base() = default;

    /** Leaves the bound data object. */
    ~filter_base() override;

    /** Rebinds to a filter data object: leaves the one bound before, keeps the new record and
        joins the new object (added once; the object queues a display-index event). Objects of
        other kinds are held but never joined; other data types are ignored. The slot index is
        not used. Message thread, under the object's write lock.
    */
    void setExternalData (DataType type, orvo::ComplexDataUIBase* object, int index) override;

    /** The curve the bound object draws for this source; given by each source. */
    orvo::FilterDataObject::DisplayCoefficients getDisplayCoefficients() override = 0;

    /** Tells the bound object that the curve changed: posts this source's position among the
        object's sources as an asynchronous display-index event. Skipped without a bound object,
        for a source the object does not list, while the slot is being rebound, and while
        another thread holds the object's lock (its list is being edited). Allocation-free;
        any thread.
    */
    void sendCoefficientUpdateMessage() noexcept;

    /** The bound object when it is filter data; null otherwise or once it is gone. */
    orvo::FilterDataObject* getBoundFilterData() const noexcept;

protected:
    /** The record of the slot's object, as handed over last. */
    kurn::ExternalData externalData;

private:
    juce::WeakReference<orvo::ComplexDataUIBase> boundObject;

    // Rebinding writes the reference while the audio thread's updates read it; the updates
    // only try it.
    juce::SpinLock bindingLock;

    JUCE_DECLARE_NON_COPYABLE (filter_base)
};

} // namespace lattix::data
