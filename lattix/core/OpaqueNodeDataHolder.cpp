/*
 * Builds one slot per complex-data object that a node object declares and serves those slots
 * through the external-data interface. The constructor adds the slots type by type and then
 * initialises them; from then on data flows from a slot through `setExternalData` into the node
 * object, while the typed getters go the other way, from type and index to a slot's current
 * object. Both directions depend on the slot order laid down at construction. Forced updates enter
 * through a listener registration on the network's parent holder and leave through `forceRebuild`.
 */
#include "lattix/core/OpaqueNodeDataHolder.h"

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/NodeBase.h"

namespace lattix
{

using DataType = data::DataType;

OpaqueNodeDataHolder::OpaqueNodeDataHolder (OpaqueNode& o, NodeBase* p)
    : obj (o), parent (p)
{
    // The order of these adds fixes every slot's position for `getSlotPosition`, so nothing may be
    // inserted or sorted later.
    kurn::ExternalData::forEachType ([this] (DataType t)
    {
        for (int i = 0; i < obj.getNumDataObjects (t); ++i)
        {
            switch (t)
            {
                case DataType::Table:               slots.add (new data::dynamic::table (*this, t, i)); break;
                case DataType::SliderPack:          slots.add (new data::dynamic::sliderpack (*this, i)); break;
                case DataType::AudioFile:           slots.add (new data::dynamic::audiofile (*this, i)); break;
                case DataType::FilterCoefficients:  slots.add (new data::pimpl::dynamicT<orvo::FilterDataObject> (*this, t, i)); break;
                case DataType::DisplayBuffer:       slots.add (new data::dynamic::displaybuffer (*this, i)); break;
                case DataType::numDataTypes:
                case DataType::ConstantLookup:      break;
            }
        }
    });

    // Without a parent, a network or a holder of the right type the source stays null, and the
    // slots work without forced updates.
    if (p != nullptr)
        if (auto* network = p->getRootNetwork())
            forcedUpdateSource = dynamic_cast<kurn::ExternalDataHolderWithForcedUpdate*> (network->getParentHolder());

    if (auto* s = forcedUpdateSource.get())
        s->addForcedUpdateListener (this);

    // each slot hands its object to the node object under the object's write lock
    for (auto* s : slots)
        s->initialise (p);
}

OpaqueNodeDataHolder::~OpaqueNodeDataHolder()
{
    // waits for an update that is being passed on through this holder on another thread
    if (auto* s = forcedUpdateSource.get())
        s->removeForcedUpdateListener (this);

    // All slots leave the source before the first is deleted, so none does so while its neighbours
    // are already gone.
    for (auto* slot : slots)
        slot->leaveForcedUpdateSource();

    slots.clear();
}

// Reached through the registration made in the constructor; type and index go on unchanged, with
// this holder as the sender.
void OpaqueNodeDataHolder::forceRebuild (DataType t, int index)
{
    sendForceUpdateMessage (this, t, index);
}

void OpaqueNodeDataHolder::setExternalData (DataType t, orvo::ComplexDataUIBase* o, int index)
{
    // a display buffer takes the property object of the writer that now uses it
    orvo::SimpleRingBuffer::ScopedPropertyRefresh refresh (o);
    obj.setExternalData (t, o, index);
}

int OpaqueNodeDataHolder::getSlotPosition (DataType t, int index) const
{
    if (! juce::isPositiveAndBelow (index, obj.getNumDataObjects (t)))
        return -1;

    // If the earlier types declare 2 and 1 objects, index 1 of this type sits at 1 + 2 + 1 = 4.
    // The sum only fits while the declared counts stay as they were at construction.
    int position = index;

    for (int i = 0; i < (int) t; ++i)
        position += obj.getNumDataObjects ((DataType) i);

    return position;
}

orvo::ComplexDataUIBase* OpaqueNodeDataHolder::getSlotData (DataType t, int index) const
{
    // An index outside the declared count arrives here as -1, for which the array returns null
    // instead of reading out of bounds.
    if (auto* s = slots[getSlotPosition (t, index)])
        return s->getInternalData();

    return nullptr;
}

// In these getters a missing slot, an empty one and an object of another class all give null, so
// callers test one result.
orvo::Table* OpaqueNodeDataHolder::getTable (int index)                         { return dynamic_cast<orvo::Table*> (getSlotData (DataType::Table, index)); }
orvo::SliderPackData* OpaqueNodeDataHolder::getSliderPack (int index)           { return dynamic_cast<orvo::SliderPackData*> (getSlotData (DataType::SliderPack, index)); }
orvo::MultiChannelAudioBuffer* OpaqueNodeDataHolder::getAudioFile (int index)   { return dynamic_cast<orvo::MultiChannelAudioBuffer*> (getSlotData (DataType::AudioFile, index)); }
orvo::FilterDataObject* OpaqueNodeDataHolder::getFilterData (int index)         { return dynamic_cast<orvo::FilterDataObject*> (getSlotData (DataType::FilterCoefficients, index)); }
orvo::SimpleRingBuffer* OpaqueNodeDataHolder::getDisplayBuffer (int index)      { return dynamic_cast<orvo::SimpleRingBuffer*> (getSlotData (DataType::DisplayBuffer, index)); }

} // namespace lattix
