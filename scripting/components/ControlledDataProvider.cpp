/*
 * Answers a style sheet's requests for fonts and images from the main controller and its pools;
 * what can't be found comes back empty and not as an error.
 */
#include "scripting/components/ControlledDataProvider.h"

#include "engine/main_controller/MainController.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PooledFileReference.h"

namespace orvo
{

ControlledDataProvider::ControlledDataProvider (MainController* mc)
    : ControlledObject (mc)
{
}

ControlledDataProvider::~ControlledDataProvider() = default;

juce::Font ControlledDataProvider::loadFont (const juce::String& fontName, const juce::String& url)
{
    // The name alone selects the font.
    juce::ignoreUnused (url);
    return getMainController()->createFontByName (fontName, fontSize);
}

juce::String ControlledDataProvider::importStyleSheet (const juce::String& url)
{
    juce::ignoreUnused (url);
    return {};
}

juce::Image ControlledDataProvider::loadImage (const juce::String& imageURL)
{
    auto* mc = getMainController();
    auto& handler = mc->getExpansionHandler();

    PooledImage image;

    // An active expansion is asked through its own pool. There is no second try in the
    // instrument's pool when the expansion lacks the image.
    if (auto* e = handler.getCurrentExpansion())
    {
        const PooledFileReference ref (e, imageURL, FileHandlerBase::Images);

        if (ref.isValid())
            image = e->getPoolCollection().getImagePool().loadFromReference (ref, ImagePool::LoadAndCacheWeak);
    }
    else
    {
        const PooledFileReference ref (mc, imageURL, FileHandlerBase::Images);

        // Here the reference text decides which pool collection is used.
        if (ref.isValid())
            image = handler.getPoolCollectionForReference (imageURL).getImagePool().loadFromReference (ref, ImagePool::LoadAndCacheWeak);
    }

    if (auto* img = image.getData())
        return *img;

    // Reached for an invalid reference as well as for one that loads nothing.
    return {};
}

} // namespace orvo
