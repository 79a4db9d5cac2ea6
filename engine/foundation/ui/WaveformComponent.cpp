#include "engine/foundation/ui/WaveformComponent.h"

#include "engine/foundation/complex_data/ComplexDataUIBase.h"

namespace orvo
{

namespace
{
    float identity (float x) noexcept     { return x; }
}

WaveformComponent::Broadcaster::Broadcaster()
    : scaleFunction (identity)
{
}

WaveformComponent::Broadcaster::~Broadcaster()
{
    masterReference.clear();
}

void WaveformComponent::Broadcaster::setScaleFunction (ScaleFunction f)
{
    scaleFunction = f ? std::move (f) : ScaleFunction (identity);
}

void WaveformComponent::Broadcaster::connectWaveformUpdaterToComplexUI (ComplexDataUIBase* data, bool enable)
{
    if (data == nullptr)
        return;

    if (enable)
        data->getUpdater().addEventListener (&updater);
    else
        data->getUpdater().removeEventListener (&updater);
}

void WaveformComponent::Broadcaster::Updater::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    if (t != ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        pending.store (true);
}

} // namespace orvo
