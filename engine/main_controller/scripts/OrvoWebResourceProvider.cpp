/*
 * Resolves a web view's image reference through the controller's pools, giving an invalid image at
 * the first stage that fails; text requests get an empty pair.
 */
#include "engine/main_controller/scripts/OrvoWebResourceProvider.h"

#include "engine/main_controller/MainController.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PooledFileReference.h"

namespace orvo
{

OrvoWebResourceProvider::OrvoWebResourceProvider (MainController* mc)
    : ControlledObject (mc)
{
}

OrvoWebResourceProvider::~OrvoWebResourceProvider() = default;

juce::Image OrvoWebResourceProvider::getImage (const juce::String& reference)
{
    // A page must not reach files outside the instrument's pools.
    if (juce::File::isAbsolutePath (reference))
        return {};

    auto* mc = getMainController();
    const PooledFileReference ref (mc, reference, FileHandlerBase::Images);

    // The check above sees only the raw text; this one also refuses a reference that turns out to
    // be an absolute file once parsed.
    if (ref.getMode() == PooledFileReference::Invalid || ref.isAbsoluteFile())
        return {};

    const auto handle = mc->getExpansionHandler().loadImageReference (ref, ImagePool::LoadAndCacheWeak);

    // Copying a juce::Image shares its pixel data, so the result stays usable after the handle
    // goes out of scope.
    if (auto* image = handle.getData())
        return *image;

    return {};
}

std::pair<juce::String, juce::String> OrvoWebResourceProvider::getTextResource (const juce::String&)
{
    return {};
}

} // namespace orvo
