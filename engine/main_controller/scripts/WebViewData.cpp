/*
 * Restores a web view's embedded resources from a value tree, filtering their paths, and finds
 * them again by exact path. It also owns the providers, in the order they were added.
 */
#include "engine/main_controller/scripts/WebViewData.h"

#include "engine/project/pools/PooledFileReference.h"

namespace orvo
{

namespace WebViewIds
{
    static const juce::Identifier path ("path");
    static const juce::Identifier mimeType ("mime-type");
    static const juce::Identifier data ("data");
}

WebViewData::WebViewData (const juce::File& rootFolder)
    : rootDirectory (rootFolder)
{
}

WebViewData::~WebViewData()
{
    // Weak references turn null first, so their holders can't reach an object whose members are
    // already going.
    masterReference.clear();
    resources.clear();

    // Providers were added first and go last, newest first.
    for (int i = providers.size(); --i >= 0;)
        providers.remove (i);
}

void WebViewData::addResourceProvider (std::unique_ptr<ExternalResourceProviderBase> provider)
{
    if (provider != nullptr)
        providers.add (provider.release());
}

void WebViewData::restoreState (const juce::ValueTree& tree)
{
    for (const auto child : tree)
    {
        const auto path = child.getProperty (WebViewIds::path).toString();

        // Request paths start with "/" but still name a place below the root folder ("/"
        // alone is the index).
        const auto relativePath = path.startsWithChar ('/') ? path.substring (1) : path;

        // Only the check uses the stripped path: "/img/a.png" is tested as "img/a.png" but stored
        // with its slash, so a lookup needs the slash too.
        if (path != "/" && ! PooledFileReference::isSafeRelativePath (relativePath))
            continue;

        Resource r;
        r.path = path;
        r.mimeType = child.getProperty (WebViewIds::mimeType).toString();

        if (auto* mb = child.getProperty (WebViewIds::data).getBinaryData())
            r.data = *mb;

        // Earlier entries stay, so a path restored twice is held twice and lookups return the
        // older one.
        resources.push_back (std::move (r));
    }
}

// The pointer leads into the vector: a later restoreState() may reallocate it and leave the
// pointer dangling.
const WebViewData::Resource* WebViewData::findResource (const juce::String& path) const
{
    for (const auto& r : resources)
        if (r.path == path)
            return &r;

    return nullptr;
}

} // namespace orvo
