#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/editor/LattixExtraComponent.h"

namespace lattix::data::ui::pimpl
{

/** The base of the editors of a node's data slot: it hears when the slot's data object is
    replaced (embedded data against an external one).
*/
class editor_base  : public LattixExtraComponent<lattix::data::pimpl::dynamic_base>,
                     public orvo::ComplexDataUIBase::SourceListener
{
public:
    editor_base (lattix::data::pimpl::dynamic_base* slot, orvo::PooledUIUpdater* updater);
    ~editor_base() override;

    /** Opens the properties of the slot's ring buffer as editable JSON in a popup of the
        anchor's tile; each apply writes them into the slot's tree (undoable), from where the
        slot hands them to the buffer, and keeps the popup open.
    */
    static void showProperties (lattix::data::pimpl::dynamic_base* slot, juce::Component* anchor);

    /** The apply step of the popup for a slot: an object's properties are written into the
        slot tree as one undoable change; anything else, or a slot without a node, changes nothing.
    */
    static void applyProperties (lattix::data::pimpl::dynamic_base& slot, const juce::var& edited);

    /** The apply step of the properties popup: an object's properties go to the buffer's
        property object one by one; anything else changes nothing.
    */
    static void applyProperties (orvo::SimpleRingBuffer::PropertyObject& properties, const juce::var& edited);

    /** The JSON object that the properties popup starts with. */
    static juce::var createPropertyObject (orvo::SimpleRingBuffer::PropertyObject& properties);
};

} // namespace lattix::data::ui::pimpl
