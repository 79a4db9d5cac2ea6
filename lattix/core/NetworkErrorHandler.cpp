#include "lattix/core/NetworkErrorHandler.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NodeBase.h"

namespace lattix
{

void NetworkErrorHandler::addError (NodeBase* node, Error e, const juce::String& text)
{
    customText = text;

    for (auto& entry : entries)
    {
        if (entry.node.get() == node)
        {
            entry.error = e;
            return;
        }
    }

    entries.add ({ node, e });
    numEntries.store (entries.size());
    notify (node, e);
}

void NetworkErrorHandler::removeError (NodeBase* node, uint32_t code)
{
    customText = {};
    bool removed = false;

    for (int i = 0; i < entries.size();)
    {
        auto& entry = entries.getReference (i);
        const bool gone = entry.node.get() == nullptr;
        const bool codeMatches = entry.error.code == code
                              || (code == Error::AllRemovable && entry.error.code != Error::IllegalMode
                                                             && entry.error.code != Error::IllegalBypassConnection);
        const bool nodeMatches = node == nullptr || entry.node.get() == node;

        if (gone || (codeMatches && nodeMatches))
        {
            entries.remove (i);
            removed = true;
            continue;
        }

        ++i;
    }

    numEntries.store (entries.size());

    if (removed)
    {
        if (entries.isEmpty())
            notify (nullptr, {});
        else
            notify (entries.getLast().node.get(), entries.getLast().error);
    }
}

juce::String NetworkErrorHandler::getErrorMessageForNode (NodeBase* node) const
{
    for (auto& entry : entries)
    {
        if (node != nullptr && entry.node.get() != node)
            continue;

        if (auto* n = entry.node.get(); n != nullptr && entry.error.code != 0)
            return n->getId() + " - " + (customText.isNotEmpty() ? customText : Error::getErrorMessage (entry.error));

        return {};
    }

    return {};
}

Error NetworkErrorHandler::getErrorForNode (NodeBase* node) const
{
    for (auto& entry : entries)
        if (entry.node.get() == node)
            return entry.error;

    return {};
}

void NetworkErrorHandler::checkMidiContext (NodeBase* node)
{
    auto* n = node->getRootNetwork();
    bool found = n != nullptr && n->isPolyphonic();

    for (auto* p = node->getParentNode(); p != nullptr; p = p->getParentNode())
    {
        const auto path = p->getValueTree()[PropertyIds::FactoryPath].toString();

        if (path.contains ("no_midi"))
            Error::throwError (Error::NoMatchingParent);

        if (path.contains ("midichain"))
            found = true;
    }

    if (! found)
        Error::throwError (Error::NoMatchingParent);
}

void NetworkErrorHandler::checkRootId (NodeBase* root, const juce::String& rootId, const juce::String& networkId)
{
    if (rootId == networkId)
        removeError (root, Error::RootIdMismatch);
    else
        addError (root, Error { Error::RootIdMismatch, 0, 0 },
                  "ID mismatch between DSP network file and root container.  \n> Rename the root container back to `"
                      + networkId + "` in order to clear this error.");
}

void NetworkErrorHandler::notify (NodeBase* n, Error e)
{
    if (onChange)
        onChange (n, e);
}

} // namespace lattix
