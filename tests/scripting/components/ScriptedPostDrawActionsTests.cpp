#include "scripting/components/ScriptedPostDrawActions.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

// A replay's snapshot holds its actions past their handler: a noise action that outlives every
// handler (and so the cache the handlers shared) still draws from a cache that is alive.
TEST (ScriptedPostDrawActions, ANoiseActionKeptPastEveryHandlerStillDrawsItsNoise)
{
    DrawActions::ActionBase::Ptr noise;

    {
        DrawActions::Handler handler;
        noise = new ScriptedPostDrawActions::addNoise (handler.getSharedNoiseMapManager(), 1.0f, 1.0f, { 0, 0, 8, 8 }, true);
    }

    juce::Image image (juce::Image::ARGB, 8, 8, true);

    {
        juce::Graphics g (image);
        noise->perform (g);
    }

    // Monochromatic noise is opaque: drawn at full opacity it covers the area.
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (7, 7).getAlpha(), 255);
}

} // namespace orvo::testing
