/*
 * Looks up a replacement editor by a node's factory path in a map that the installed filler fills
 * when the object is built, so a filler set later doesn't change an existing object.
 */
#include "lattix/core/NodeEditorOverrides.h"

#include "lattix/core/PropertyIds.h"

#include <atomic>

namespace lattix
{

namespace
{
    std::atomic<NodeEditorOverrides::EntryFiller>& entryFiller()
    {
        static std::atomic<NodeEditorOverrides::EntryFiller> filler { nullptr };
        return filler;
    }
}

NodeEditorOverrides::NodeEditorOverrides()
{
    if (auto fill = entryFiller().load())
        fill (factories);
}

void NodeEditorOverrides::setEntryFiller (EntryFiller filler) noexcept
{
    entryFiller().store (filler);
}

NodeEditorOverrides::EditorFactory NodeEditorOverrides::getEditorFactory (const juce::ValueTree& nodeTree) const
{
    const auto it = factories.find (nodeTree[PropertyIds::FactoryPath].toString());
    return it != factories.end() ? it->second : EditorFactory();
}

juce::StringArray NodeEditorOverrides::getFactoryPaths() const
{
    juce::StringArray paths;

    // std::map iterates in key order, so the paths come out sorted.
    for (const auto& [path, factory] : factories)
        paths.add (path);

    return paths;
}

} // namespace lattix
