/*
 * Links one node's complex data object with its text entry in "Values". A change of the source
 * properties picks the object, whose content events schedule an asynchronous write of its text,
 * while a text arriving in the entry goes straight into the object. The writing flag keeps the
 * first direction from setting off the second.
 */
#include "scripting/components/dyncomp/ComplexDataHandler.h"

#include "engine/main_controller/MainController.h"

namespace orvo::dyncomp
{

Data::ComplexDataHandler::ComplexDataHandler (Data& d, const juce::ValueTree& n, kurn::ExternalData::DataType type)
    : SubDataHandler (d, n),
      data (d),
      dataType (type)
{
    sourceListener.setCallback (node, { "processorId", "index" }, valuetree::AsyncMode::Synchronously,
        [this] (const juce::Identifier&, const juce::var&) { updateDataSource(); });

    startValueListener();
}

Data::ComplexDataHandler::~ComplexDataHandler()
{
    cancelPendingUpdate();
    sourceListener.reset();

    // The updater is reached through connectedData, so the listener has to be removed before the
    // pointer is cleared.
    if (connectedData != nullptr)
        connectedData->getUpdater().removeEventListener (this);

    connectedData = nullptr;
}

void Data::ComplexDataHandler::updateDataSource()
{
    ComplexDataUIBase::Ptr newData (data.getComplexDataBase (node, dataType));

    if (newData == connectedData)
        return;

    if (connectedData != nullptr)
        connectedData->getUpdater().removeEventListener (this);

    connectedData = newData;

    if (connectedData != nullptr)
        connectedData->getUpdater().addEventListener (this);

    // Called directly instead of triggered, so the text is written before this method returns.
    // Without an object or a valid id the entry stays as it was.
    handleAsyncUpdate();
}

void Data::ComplexDataHandler::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    if (t == ComplexDataUIUpdaterBase::EventType::ContentChange
         || t == ComplexDataUIUpdaterBase::EventType::ContentRedirected)
        triggerAsyncUpdate();
}

void Data::ComplexDataHandler::handleAsyncUpdate()
{
    if (connectedData == nullptr || ! id.isValid())
        return;

    auto* um = (bool) node.getProperty ("useUndoManager", false) ? getMainController()->getControlUndoManager() : nullptr;

    const juce::ScopedValueSetter<bool> svs (writing, true);
    values.setPropertyExcludingListener (&valueListener, id, connectedData->toBase64String(), um);
}

void Data::ComplexDataHandler::onValueChange (const juce::Identifier&, const juce::var& newValue)
{
    // A removed entry reads as void, so removing it leaves the object's content alone.
    if (writing || newValue.isVoid() || newValue.isUndefined())
        return;

    if (connectedData != nullptr)
        connectedData->fromBase64String (Data::toText (newValue));
}

} // namespace orvo::dyncomp
