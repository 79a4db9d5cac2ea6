#pragma once

#include "lattix/core/MotherNode.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/core/data/dynamic_base.h"

namespace lattix
{

class NodeBase;

/** The data slots of a node object that declares complex data: one slot per declared object,
    grouped by type (tables, slider packs, audio files, filters, display buffers), each handing
    its object in use to the node object. A forced update that the owning processor announces
    is passed on to the holder's own listeners.
*/
class OpaqueNodeDataHolder  : public data::base,
                              public data::pimpl::provider_base,
                              public kurn::ExternalDataHolder,
                              public kurn::ExternalDataHolderWithForcedUpdate,
                              public kurn::ExternalDataHolderWithForcedUpdate::ForcedUpdateListener
{
public:
    OpaqueNodeDataHolder (OpaqueNode& object, NodeBase* parent);
    ~OpaqueNodeDataHolder() override;

    /** The editor of all slots (the node library builds it). */
    class Editor;

    /** Passes the object in use of a slot on to the node object. */
    void setExternalData (data::DataType t, orvo::ComplexDataUIBase* o, int index) override;

    int getNumDataObjects (kurn::ExternalData::DataType t) const override  { return obj.getNumDataObjects (t); }

    orvo::Table* getTable (int index) override;
    orvo::SliderPackData* getSliderPack (int index) override;
    orvo::MultiChannelAudioBuffer* getAudioFile (int index) override;
    orvo::FilterDataObject* getFilterData (int index) override;
    orvo::SimpleRingBuffer* getDisplayBuffer (int index) override;

    /** A node's slots own their data or bind through their "Index": nothing is linked here. */
    void linkTo (kurn::ExternalData::DataType, kurn::ExternalDataHolder&, int, int) override  {}

    int getNumSlots() const noexcept                    { return slots.size(); }

    /** The first slot, which the editors of data nodes work on. */
    data::pimpl::dynamic_base* getDataSlot() override   { return slots[0]; }
    data::pimpl::dynamic_base* getSlot (int position) const     { return slots[position]; }

    /** The processor rebuilt one of its objects: tells this holder's listeners, not itself. */
    void forceRebuild (kurn::ExternalData::DataType t, int index) override;

    /** The slot's position: the counts of all earlier types plus the index. -1 outside the declared count. */
    int getSlotPosition (data::DataType t, int index) const;

private:
    orvo::ComplexDataUIBase* getSlotData (data::DataType t, int index) const;

    OpaqueNode& obj;
    juce::WeakReference<NodeBase> parent;
    juce::WeakReference<kurn::ExternalDataHolderWithForcedUpdate> forcedUpdateSource;
    juce::OwnedArray<data::pimpl::dynamic_base> slots;

    JUCE_DECLARE_NON_COPYABLE (OpaqueNodeDataHolder)
};

} // namespace lattix
