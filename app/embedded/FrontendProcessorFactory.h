#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace orvo
{

class FrontendProcessor;

/** Builds the instrument processor from the project compiled into the program (module tree,
    external files, pools and factory user presets), with the standalone program's device
    objects (both null in the plug-in).

    Without an embedded module-tree preset the instrument comes up with an empty main chain.
*/
std::unique_ptr<FrontendProcessor> createFrontendProcessor (juce::AudioDeviceManager* deviceManager = nullptr,
                                                            juce::AudioProcessorPlayer* player = nullptr);

} // namespace orvo
