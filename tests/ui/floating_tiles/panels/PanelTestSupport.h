#pragma once

#include "ui/floating_tiles/FloatingTile.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** An instrument with a root tile, for panels that need the engine. */
struct PanelFixture  : public ::testing::Test
{
    TestInstrumentProcessor processor;
    FloatingTile tile { &processor, nullptr };
};

/** The keys of a JSON object in their order. */
inline juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());

    return keys;
}

/** The component painted into an image of its size. */
inline juce::Image paintToImage (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

inline juce::var objectWith (const juce::String& json)
{
    return juce::JSON::parse (json);
}

} // namespace orvo::testing
