/*
 * Keeps a requested and an applied copy of the timestretch options. The setters write the
 * requested one at once; the callback then updates the applied copy, the mode and the voices
 * together. Ratio reads use the applied copy, so they match what the voices were given.
 */
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/ModulatorSamplerVoice.h"

namespace orvo
{

void ModulatorSampler::setTimestretchOptions (const TimestretchOptions& newOptions)
{
    timestretchOptions = newOptions;

    // The audio thread reads the applied copy, which changes only while it is suspended.
    killAllVoicesAndCall ([newOptions] (Processor* p)
    {
        auto* s = static_cast<ModulatorSampler*> (p);
        // Must come first: the mode and the voices below are set from this copy.
        s->appliedTimestretchOptions = newOptions;
        s->timestretch.applyMode (s->appliedTimestretchOptions, s->getMainController());

        for (int i = 0; i < s->getNumVoices(); ++i)
            if (auto* v = dynamic_cast<ModulatorSamplerVoice*> (s->getVoice (i)))
                v->setTimestretchOptions (s->appliedTimestretchOptions);

        return SafeFunctionCall::OK;
    });
}

void ModulatorSampler::setTimestretchMode (int newMode)
{
    // Compares with the requested copy, so repeating a mode doesn't kill the voices again.
    if (newMode == timestretchOptions.mode)
        return;

    auto options = timestretchOptions;
    options.mode = newMode;
    setTimestretchOptions (options);
}

double ModulatorSampler::getCurrentTimestretchRatio (int voiceIndex) const noexcept
{
    return timestretch.getCurrentRatio (appliedTimestretchOptions, voiceIndex);
}

// Changes neither options copy and kills no voices.
double ModulatorSampler::setTimestretchRatio (double newRatio) noexcept
{
    return timestretch.setFixedRatio (newRatio);
}

} // namespace orvo
