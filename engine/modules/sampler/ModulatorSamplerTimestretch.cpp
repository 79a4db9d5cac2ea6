#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/ModulatorSamplerVoice.h"

namespace orvo
{

void ModulatorSampler::setTimestretchOptions (const TimestretchOptions& newOptions)
{
    timestretchOptions = newOptions;

    killAllVoicesAndCall ([] (Processor* p)
    {
        auto* s = static_cast<ModulatorSampler*> (p);
        s->timestretch.applyMode (s->timestretchOptions, s->getMainController());

        for (int i = 0; i < s->getNumVoices(); ++i)
            if (auto* v = dynamic_cast<ModulatorSamplerVoice*> (s->getVoice (i)))
                v->setTimestretchOptions (s->timestretchOptions);

        return SafeFunctionCall::OK;
    });
}

void ModulatorSampler::setTimestretchMode (int newMode)
{
    if (newMode == timestretchOptions.mode)
        return;

    auto options = timestretchOptions;
    options.mode = newMode;
    setTimestretchOptions (options);
}

double ModulatorSampler::getCurrentTimestretchRatio (int voiceIndex) const noexcept
{
    return timestretch.getCurrentRatio (timestretchOptions, voiceIndex);
}

double ModulatorSampler::setTimestretchRatio (double newRatio) noexcept
{
    return timestretch.setFixedRatio (newRatio);
}

} // namespace orvo
