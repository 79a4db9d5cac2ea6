#include "engine/foundation/helpers/PluginHostHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo
{

bool PluginHostHelpers::isRunningAsPlugin() noexcept
{
    // The plug-in wrappers set the type before the processor is made; the application and the
    // tests leave it undefined.
    const auto type = juce::PluginHostType::getPluginLoadedAs();
    return type != juce::AudioProcessor::wrapperType_Undefined && type != juce::AudioProcessor::wrapperType_Standalone;
}

} // namespace orvo
