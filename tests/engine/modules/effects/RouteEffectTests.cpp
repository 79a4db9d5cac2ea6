/*
 * Checks how a routing effect adds channels into one another within one buffer, and the peak
 * levels it reports. The tests connect sends in the effect's matrix, run processWholeBuffer() in
 * place, then read the buffer or the matrix's gain values. Sends run by ascending source channel,
 * so a channel passes on what it received from lower channels but not what higher ones add later.
 * Levels are kept just for channels marked as shown in an editor.
 */
#include "engine/modules/effects/RouteEffect.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace orvo
{
namespace route_effect_tests
{

constexpr int numChannels = 4;
constexpr int numSamples = 64;

/** Four channels of distinct ramps, so that every sum shows where it came from. */
juce::AudioSampleBuffer makeInput()
{
    juce::AudioSampleBuffer b (numChannels, numSamples);

    // Channels 0 and 1 summed start at 0.3, as channel 2 alone does, but rise by 0.002 per sample
    // instead of 0.001, so the block still tells them apart.
    for (int c = 0; c < numChannels; ++c)
        for (int n = 0; n < numSamples; ++n)
            b.setSample (c, n, (float) (c + 1) * 0.1f + (float) n * 0.001f);

    return b;
}

struct RouteFixture
{
    RouteFixture()
    {
        fx.getMatrix().setNumSourceChannels (numChannels, juce::dontSendNotification);
        fx.getMatrix().setNumDestinationChannels (numChannels, juce::dontSendNotification);
    }

    testing::TestMainController mc;
    RouteEffect fx { &mc, "Route" };
};

TEST (RouteEffect, SendsAddSourcesIntoTheirDestinationsInAscendingChannelOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> sends;
        std::vector<std::vector<int>> expectedSources;    // the input channels summed in each output channel
    };

    // Each output keeps its own input. In the third case channel 1 has already received channel 0
    // when it is sent on, so channel 2 starts at 0.3 + 0.2 + 0.1 = 0.6.
    const Case cases[] = {
        { "no sends",       {},                   { { 0 }, { 1 }, { 2 }, { 3 } } },
        { "0 to 2",         { { 0, 2 } },         { { 0 }, { 1 }, { 2, 0 }, { 3 } } },
        { "0 to 1, 1 to 2", { { 0, 1 }, { 1, 2 } }, { { 0 }, { 1, 0 }, { 2, 1, 0 }, { 3 } } },
        // Channel 1 sends before it receives from the higher channel 2.
        { "2 to 1, 1 to 3", { { 2, 1 }, { 1, 3 } }, { { 0 }, { 1, 2 }, { 2 }, { 3, 1 } } },
        { "3 to 0",         { { 3, 0 } },         { { 0, 3 }, { 1 }, { 2 }, { 3 } } },
    };

    const auto input = makeInput();

    for (const auto& c : cases)
    {
        RouteFixture f;

        for (const auto& [source, destination] : c.sends)
            ASSERT_TRUE (f.fx.getMatrix().addSendConnection (source, destination)) << c.name;

        auto buffer = input;
        f.fx.processWholeBuffer (buffer);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            for (int n = 0; n < numSamples; ++n)
            {
                float expected = 0.0f;

                for (auto s : c.expectedSources[(size_t) ch])
                    expected += input.getSample (s, n);

                ASSERT_FLOAT_EQ (buffer.getSample (ch, n), expected) << c.name << ", channel " << ch;
            }
        }
    }
}

TEST (RouteEffect, WatchedChannelsGetTheirPeaksBeforeAndAfterTheSends)
{
    RouteFixture f;
    auto& matrix = f.fx.getMatrix();
    matrix.addSendConnection (0, 2);

    juce::AudioSampleBuffer buffer (numChannels, numSamples);
    buffer.clear();
    buffer.setSample (0, 10, 0.5f);
    // Channel 1 carries a signal too, so its zero level below comes from not being watched and not
    // from silence.
    buffer.setSample (1, 10, 0.25f);

    // Nobody watches: no levels at all.
    auto unwatched = buffer;
    // Runs on a copy: the send leaves 0.5 in channel 2, and the second pass needs that channel
    // still silent before the send.
    f.fx.processWholeBuffer (unwatched);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        EXPECT_EQ (matrix.getGainValue (ch, true), 0.0f);
        EXPECT_EQ (matrix.getGainValue (ch, false), 0.0f);
    }

    matrix.setEditorShown ({ 0, 2 }, true);
    f.fx.processWholeBuffer (buffer);

    EXPECT_FLOAT_EQ (matrix.getGainValue (0, true), 0.5f);
    EXPECT_EQ (matrix.getGainValue (1, true), 0.0f) << "channel 1 is not watched";
    EXPECT_EQ (matrix.getGainValue (2, true), 0.0f) << "before the send";
    EXPECT_FLOAT_EQ (matrix.getGainValue (2, false), 0.5f) << "after the send";
}

} // namespace route_effect_tests
} // namespace orvo
