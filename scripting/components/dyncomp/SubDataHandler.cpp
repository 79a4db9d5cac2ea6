/*
 * Binds a handler to the one value entry that its node's id names; listening is a separate step
 * after construction.
 */
#include "scripting/components/dyncomp/SubDataHandler.h"

namespace orvo::dyncomp
{

Data::SubDataHandler::SubDataHandler (Data& d, const juce::ValueTree& n)
    : ControlledObject (d.getMainController()),
      node (n),
      values (d.getValueTree())
{
    if (const auto text = Data::toText (node.getProperty ("id")); text.isNotEmpty())
        id = juce::Identifier (text);
}

Data::SubDataHandler::~SubDataHandler()
{
    // The callback captures this, so it is dropped before the members go.
    valueListener.reset();
}

void Data::SubDataHandler::onValueChange (const juce::Identifier&, const juce::var&)
{
}

void Data::SubDataHandler::startValueListener()
{
    // A node without an id has no entry to watch.
    if (! id.isValid())
        return;

    // Not called from the constructor above: there the virtual onValueChange would still resolve
    // to this class's empty version.
    valueListener.setCallback (values, { id }, valuetree::AsyncMode::Synchronously,
        [this] (const juce::Identifier& changed, const juce::var& v) { onValueChange (changed, v); });
}

} // namespace orvo::dyncomp
