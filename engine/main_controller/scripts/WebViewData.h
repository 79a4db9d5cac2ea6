#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <utility>

namespace orvo
{

/** The data behind one web view of the scripted interface: the folder its files come from,
    the providers asked for images and texts, and the resources restored from the embedded
    project.

    The controller's web-view registry keeps one per web-view id and restores it from the
    project's "WebViewResources" tree. A restored resource keeps a path relative to the root
    folder; paths that would leave it are refused.
*/
class WebViewData  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<WebViewData>;

    /** Answers requests of a web view from the instrument's own resources. */
    class ExternalResourceProviderBase
    {
    public:
        virtual ~ExternalResourceProviderBase() = default;

        /** The image for a reference text, or an invalid image when the provider has none. */
        virtual juce::Image loadImageForWebView (const juce::String& reference) = 0;

        /** The MIME type and content of a text resource; both empty when the provider has none. */
        virtual std::pair<juce::String, juce::String> getOtherResource (const juce::String& path) = 0;
    };

    /** One resource restored from a stored tree. */
    struct Resource
    {
        juce::String path;
        juce::String mimeType;
        juce::MemoryBlock data;
    };

    explicit WebViewData (const juce::File& rootFolder);
    ~WebViewData() override;

    juce::File getRootDirectory() const                           { return rootDirectory; }

    //==============================================================================
    void addResourceProvider (std::unique_ptr<ExternalResourceProviderBase> provider);
    int getNumResourceProviders() const noexcept                  { return providers.size(); }
    ExternalResourceProviderBase* getResourceProvider (int index) const noexcept { return providers[index]; }

    //==============================================================================
    /** Appends a resource for every child with a "path"; a child without binary "data" gets
        no bytes. Children whose path is absolute or climbs out of the root folder are skipped.
    */
    void restoreState (const juce::ValueTree& tree);

    int getNumResources() const noexcept                          { return (int) resources.size(); }
    const Resource& getResource (int index) const                 { return resources[(size_t) index]; }

    /** The first restored resource with the path, or null. */
    const Resource* findResource (const juce::String& path) const;

private:
    const juce::File rootDirectory;
    juce::OwnedArray<ExternalResourceProviderBase> providers;
    std::vector<Resource> resources;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WebViewData)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebViewData)
};

} // namespace orvo
