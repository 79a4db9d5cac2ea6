#pragma once

#include "engine/project/pools/PoolCollection.h"

#include <vector>

namespace orvo
{

class MainController;

/** The images a script loads from the image pool under names of its own, as panels and
    scripted look-and-feels keep them. Loading a name again replaces its image in place, so
    the list keeps the order of first loads; an image the pool can't load is not stored.
    Script thread, like the objects that own it.
*/
class NamedImageList
{
public:
    NamedImageList() = default;

    /** Loads the pool's image for the file reference under the name; nothing without a controller. */
    void load (MainController* mc, const juce::String& imageFile, const juce::String& prettyName);

    void clear()                                            { images.clear(); }
    int size() const noexcept                               { return (int) images.size(); }

    bool contains (const juce::String& prettyName) const;

    /** The image loaded under the name, or a null image. */
    juce::Image get (const juce::String& prettyName) const;

private:
    struct Entry
    {
        PooledImage image;
        juce::String prettyName;
    };

    std::vector<Entry> images;

    JUCE_LEAK_DETECTOR (NamedImageList)
};

} // namespace orvo
