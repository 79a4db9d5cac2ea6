#pragma once

#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

namespace orvo::testing
{
    /** The JSON text as a value (layouts in tests are written as raw strings). */
    inline juce::var parseLayout (const juce::String& json)
    {
        return juce::JSON::parse (json);
    }

    inline juce::String layoutToJson (const juce::var& v)
    {
        return juce::JSON::toString (v, true);
    }

    inline FloatingTileContainer* containerOf (FloatingTile& tile)
    {
        return dynamic_cast<FloatingTileContainer*> (tile.getContent());
    }

    /** The keys of a JSON object in their order. */
    inline juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;

        if (auto* o = object.getDynamicObject())
            for (const auto& p : o->getProperties())
                keys.add (p.name.toString());

        return keys;
    }

    /** The bounds of the pixels the component paints with any alpha. */
    inline juce::Rectangle<int> paintedArea (juce::Component& c)
    {
        auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        juce::Rectangle<int> painted;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    painted = painted.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : painted.getUnion ({ x, y, 1, 1 });

        return painted;
    }
}
