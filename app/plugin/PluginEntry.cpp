#include "app/embedded/FrontendProcessorFactory.h"
#include "app/frontend/FrontendProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Called by the VST3 wrapper for every instance a host creates: the instrument built from
    the project compiled into the plug-in, without device manager or player. The wrapper,
    and through it the host, owns the returned processor.
*/
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return orvo::createFrontendProcessor().release();
}
