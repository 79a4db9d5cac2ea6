/*
 * Keeps the images in a vector searched by pretty name; load() looks for an existing entry before
 * it appends, so a name occurs at most once and the first match in contains() and get() is the
 * only one.
 */
#include "scripting/components/NamedImageList.h"

#include "engine/main_controller/MainController.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PooledFileReference.h"

namespace orvo
{

void NamedImageList::load (MainController* mc, const juce::String& imageFile, const juce::String& prettyName)
{
    if (mc == nullptr)
        return;

    const PooledFileReference ref (mc, imageFile, FileHandlerBase::Images);

    for (auto& entry : images)
    {
        if (entry.prettyName == prettyName)
        {
            // Loading the same file under the same name again ends here without a call to the
            // expansion handler; an entry whose image is invalid is tried again.
            if (entry.image.isValid() && entry.image.getReference() == ref)
                return;

            // Replaced in place: the entry keeps its position in the list.
            entry.image = mc->getExpansionHandler().loadImageReference (ref, ImagePool::LoadAndCacheWeak);
            return;
        }
    }

    auto image = mc->getExpansionHandler().loadImageReference (ref, ImagePool::LoadAndCacheWeak);

    // A failed first load adds no entry, so contains() stays false for that name.
    if (image.isValid())
        images.push_back ({ image, prettyName });
}

bool NamedImageList::contains (const juce::String& prettyName) const
{
    for (const auto& entry : images)
        if (entry.prettyName == prettyName)
            return true;

    return false;
}

juce::Image NamedImageList::get (const juce::String& prettyName) const
{
    for (const auto& entry : images)
    {
        if (entry.prettyName == prettyName)
        {
            if (auto* img = entry.image.getData())
                return *img;

            return {};
        }
    }

    return {};
}

} // namespace orvo
