/*
 * Builds the editor for a data slot and the component that draws its data. createSlotEditor turns
 * the slot's runtime type and the handle flag into one editorT instantiation; that editor then
 * calls createDrawingComponent and prepareDrawingComponent in turn, at construction and again
 * after its data object is replaced.
 */
#include "lattix/nodes/editors/DataSlotEditor.h"

#include "lattix/nodes/editors/ComplexDataLafFactory.h"
#include "ui/data_editors/ExternalDataEditorFactory.h"
#include "ui/data_editors/ModPlotter.h"
#include "ui/data_editors/TableEditor.h"

namespace lattix::data::ui::pimpl
{

juce::Component* createDrawingComponent (orvo::ComplexDataUIBase* data)
{
    if (data == nullptr)
        return nullptr;

    // The registered editors come first, so the plot below is only a fallback for ring buffers
    // they return null for.
    if (auto* c = kurn::ExternalDataEditorFactory::createEditor (data))
        return c;

    // a modulation output's buffer with the plain properties is drawn as a modulation plot
    if (auto* rb = orvo::SimpleRingBuffer::fromComplexData (data))
        if (auto properties = rb->getPropertyObject(); properties != nullptr && properties->getClassIndex() == 0)
        {
            auto* plotter = new orvo::ModPlotter();
            plotter->setComplexDataUIBase (rb);
            return plotter;
        }

    return nullptr;
}

void prepareDrawingComponent (juce::Component& component, orvo::ComplexDataUIBase& data, orvo::PooledUIUpdater* updater)
{
    // Without an installed factory function the component keeps the look it has; otherwise release
    // gives up ownership here, so the pointer must not be used or deleted afterwards.
    if (auto* eb = dynamic_cast<orvo::ComplexDataUIBase::EditorBase*> (&component))
        if (auto laf = ComplexDataLafFactory::create())
            eb->setSpecialLookAndFeel (laf.release(), true);

    if (updater != nullptr)
        data.setGlobalUIUpdater (updater);

    // the wheel edits a table's curves only with Shift+Ctrl; otherwise it scrolls the graph
    if (auto* table = dynamic_cast<orvo::TableEditor*> (&component))
        table->setCurveModifiers (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier);
}

namespace
{
// The handle is a template argument of editorT, so the choice has to be fixed at compile time,
// once per value of the flag.
template <bool WithDragger>
editor_base* createOfType (lattix::data::pimpl::dynamic_base* slot, orvo::PooledUIUpdater* updater)
{
    using T = kurn::ExternalData::DataType;

    // A null slot is treated as a table, which lands in the same branch as an unlisted type.
    switch (slot != nullptr ? slot->getDataType() : T::Table)
    {
        case T::SliderPack:
            return new editorT<dynamic::sliderpack, orvo::SliderPackData, orvo::SliderPack, WithDragger> (slot, updater);
        case T::AudioFile:
            return new editorT<dynamic::audiofile, orvo::MultiChannelAudioBuffer, orvo::XYZMultiChannelAudioBufferEditor, WithDragger> (slot, updater);
        case T::FilterCoefficients:
            // the filter's editor has no handle
            return new editorT<data::pimpl::dynamicT<orvo::FilterDataObject>, orvo::FilterDataObject, orvo::FilterGraph, false> (slot, updater);
        case T::DisplayBuffer:
            return new editorT<dynamic::displaybuffer, orvo::SimpleRingBuffer, orvo::RingBufferComponentBase, WithDragger> (slot, updater);
        case T::Table:
        default:
            return new editorT<dynamic::table, orvo::Table, orvo::TableEditor, WithDragger> (slot, updater);
    }
}
} // namespace

editor_base* createSlotEditor (lattix::data::pimpl::dynamic_base* slot, orvo::PooledUIUpdater* updater, bool withDragger)
{
    // For a filter slot both branches give the same editor type, so getDragger returns null there
    // even when withDragger is true.
    return withDragger ? createOfType<true> (slot, updater) : createOfType<false> (slot, updater);
}

} // namespace lattix::data::ui::pimpl
