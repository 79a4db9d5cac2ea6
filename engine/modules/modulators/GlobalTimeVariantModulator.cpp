/*
 * Relays a container modulator's values into this modulator's own buffer, range by range. The
 * connection is tried during preparation, and the render then looks the source up anew for each
 * range, so a lost source simply yields 1.
 */
#include "engine/modules/modulators/GlobalTimeVariantModulator.h"

#include "engine/modules/modulators/GlobalModulatorContainer.h"

namespace orvo
{

// TimeVariantModulator precedes GlobalModulator in the base list, so the Modulator passed on here
// is already constructed.
GlobalTimeVariantModulator::GlobalTimeVariantModulator (MainController* mc, const juce::String& id, int modulationMode)
    : Modulation (modulationMode),
      TimeVariantModulator (mc, id, modulationMode),
      GlobalModulator (static_cast<Modulator&> (*this), SourceKind::TimeVariant)
{
}

GlobalTimeVariantModulator::~GlobalTimeVariantModulator() = default;

void GlobalTimeVariantModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    connectPendingSource();
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);
}

void GlobalTimeVariantModulator::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;

    if (auto* c = getConnectedContainer())
    {
        if (auto* values = c->getModulationValuesForModulator (getSourceForAudio(), startSample))
        {
            // The returned pointer already stands at startSample, so only the destination is
            // offset.
            juce::FloatVectorOperations::copy (out, values, numSamples);
            return;
        }
    }

    juce::FloatVectorOperations::fill (out, 1.0f, numSamples);
}

juce::ValueTree GlobalTimeVariantModulator::exportState() const
{
    auto v = TimeVariantModulator::exportState();
    exportConnection (v);
    return v;
}

void GlobalTimeVariantModulator::restoreState (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreState (v);
    restoreConnection (v);
}

} // namespace orvo
