/*
 * Puts a ProjectDll behind the factory interface: each query checks that the library is present
 * and loaded correctly, then forwards its arguments, and otherwise returns a default. Filling a
 * node involves both sides: the library writes a plain record, the node adopts it, and the factory
 * then adds the slot counts and the polyphonic listing. Releasing a node goes back through the
 * same library.
 */
#include "lattix/nodes/dll/DynamicLibraryHostFactory.h"

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"

namespace lattix::dll
{

DynamicLibraryHostFactory::DynamicLibraryHostFactory (ProjectDll::Ptr library)
    : projectDll (std::move (library))
{
}

DynamicLibraryHostFactory::~DynamicLibraryHostFactory() = default;

int DynamicLibraryHostFactory::getNumNodes() const
{
    return hasWorkingLibrary() ? projectDll->getNumNodes() : 0;
}

juce::String DynamicLibraryHostFactory::getId (int index) const
{
    return hasWorkingLibrary() ? projectDll->getNodeId (index) : juce::String();
}

bool DynamicLibraryHostFactory::initOpaqueNode (OpaqueNode* node, int index, bool polyphonic)
{
    if (! hasWorkingLibrary() || node == nullptr)
        return false;

    // Clearing first means that a field the library leaves unwritten holds its default, not a
    // value from an earlier fill.
    node->libraryRecord = {};
    projectDll->initOpaqueNode (node, index, polyphonic);

    // The library filled plain data only; the host builds the node's own parts from it.
    node->adoptLibraryRecord();

    for (int t = 0; t < kurn::ExternalData::numDataTypes; ++t)
        node->setNumDataObjects ((kurn::ExternalData::DataType) t, projectDll->getNumDataObjects (index, t));

    // The test reads the node's flag, not the polyphonic argument, so a monophonic request can
    // list the id too.
    if (node->canBePolyphonic)
    {
        const auto id = projectDll->getNodeId (index);
        polyphonicNodeIds.addIfNotAlreadyThere (id);

        if (id.isNotEmpty())
            NodeTraitRegistry::addNodeToTrait (id, "IsPolyphonic");
    }

    return true;
}

int DynamicLibraryHostFactory::getNumDataObjects (int index, int dataType) const
{
    return hasWorkingLibrary() ? projectDll->getNumDataObjects (index, dataType) : 0;
}

int DynamicLibraryHostFactory::getWrapperType (int index) const
{
    return hasWorkingLibrary() ? projectDll->getWrapperType (index) : 0;
}

int DynamicLibraryHostFactory::getHash (int index) const
{
    if (projectDll == nullptr)
        return -1;

    return projectDll->isOk() ? projectDll->getHash (index) : 0;
}

Error DynamicLibraryHostFactory::getError() const
{
    return hasWorkingLibrary() ? projectDll->getError() : Error {};
}

void DynamicLibraryHostFactory::clearError()
{
    if (hasWorkingLibrary())
        projectDll->clearError();
}

bool DynamicLibraryHostFactory::isThirdPartyNode (int index) const
{
    // The unsigned cast turns -1 into 4294967295, so one comparison rejects negative indices as
    // well.
    if ((unsigned int) index >= (unsigned int) getNumNodes())
        return false;

    return hasWorkingLibrary() && projectDll->isThirdPartyNode (index);
}

void DynamicLibraryHostFactory::deInitOpaqueNode (OpaqueNode* node)
{
    if (hasWorkingLibrary() && node != nullptr)
        projectDll->deInitOpaqueNode (node);
}

} // namespace lattix::dll
