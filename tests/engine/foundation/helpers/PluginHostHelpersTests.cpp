/*
 * Sets JUCE's static wrapper type to each case in turn and checks that just the plugin format
 * counts as running in a host.
 */
#include "engine/foundation/helpers/PluginHostHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo
{

TEST (PluginHostHelpers, OnlyPluginWrappersCountAsPluginHost)
{
    struct Case { juce::AudioProcessor::WrapperType type; bool expected; };
    const Case cases[] = { { juce::AudioProcessor::wrapperType_Undefined, false },
                           { juce::AudioProcessor::wrapperType_Standalone, false },
                           { juce::AudioProcessor::wrapperType_VST3, true } };

    for (const auto& c : cases)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = c.type;
        EXPECT_EQ (PluginHostHelpers::isRunningAsPlugin(), c.expected);
    }

    // The static outlives this test; left at VST3, it would make later tests in the same process
    // look like a plugin.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
}

} // namespace orvo
