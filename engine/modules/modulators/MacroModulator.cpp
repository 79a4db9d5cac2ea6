/*
 * Turns one macro control into a smoothed modulation signal. Each block reads the macro once and
 * glides towards it with a one-pole filter, whose coefficient is computed in prepareToPlay() and
 * whenever the smoothing time is set. The running value carries over between blocks, so a macro
 * that jumps causes no step unless smoothing is off.
 */
#include "engine/modules/modulators/MacroModulator.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <cmath>

namespace orvo
{

namespace
{
    const juce::Identifier macroIndexId ("MacroIndex");
    const juce::Identifier macroSmoothTimeId ("SmoothTime");
}

MacroModulator::MacroModulator (MainController* mc, const juce::String& id, int modulationMode)
    : Modulation (modulationMode),
      TimeVariantModulator (mc, id, modulationMode)
{
    parameterNames.add (macroIndexId);
    parameterNames.add (macroSmoothTimeId);
    getDispatcher().setNumAttributes ((juce::uint16) numParameters);
}

MacroModulator::~MacroModulator() = default;

void MacroModulator::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;
    // Stays 0 when there is no main chain or no data for the macro.
    float target = 0.0f;

    if (auto* chain = dynamic_cast<ModulatorSynthChain*> (getMainController()->getMainSynthChain()))
        if (auto* macro = chain->getMacroControlData (macroIndex))
            target = juce::jlimit (0.0f, 1.0f, macro->getValue() / 127.0f);

    // The first block starts at the macro's value instead of gliding up to it.
    if (currentValue < 0.0f)
        currentValue = target;

    for (int i = 0; i < numSamples; ++i)
    {
        // With a factor of 0.995, going from 0 towards 1 gives 0.005, then 0.009975. The result
        // stays within 0 ... 1, so the negative start mark never comes back.
        currentValue = smoothingFactor * currentValue + (1.0f - smoothingFactor) * target;
        out[i] = currentValue;
    }
}

void MacroModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);
    updateSmoothing();
}

void MacroModulator::updateSmoothing()
{
    const auto rate = getControlRate();

    // 200 ms at a control rate of 1000 Hz are 200 steps: exp (-1 / 200) is about 0.995, which
    // covers some 63 % of a jump in that time. A time or rate of 0 would divide by zero, so it
    // gives the factor 0, which takes the target at once.
    smoothingFactor = (rate > 0.0 && smoothTime > 0.0f)
                        ? (float) std::exp (-1.0 / (smoothTime * 0.001 * rate))
                        : 0.0f;
}

float MacroModulator::getAttribute (int index) const
{
    switch (index)
    {
        case MacroIndex:    return (float) macroIndex;
        case SmoothTime:    return smoothTime;
        default:            return 0.0f;
    }
}

float MacroModulator::getDefaultValue (int index) const
{
    switch (index)
    {
        case SmoothTime:    return 200.0f;
        default:            return 0.0f;
    }
}

void MacroModulator::applyAttribute (int index, float newValue)
{
    // An infinite smoothing time would hold the macro's value for ever, and a number beyond
    // the int range has no integer part to take.
    FloatSanitizers::sanitizeFloatNumber (newValue);

    switch (index)
    {
        case MacroIndex:
            // Clamped before the cast, which truncates: 9 becomes 7 and 2.8 becomes 2.
            macroIndex = (int) juce::jlimit (0.0f, 7.0f, newValue);
            break;

        case SmoothTime:
            smoothTime = juce::jmax (0.0f, newValue);
            updateSmoothing();
            break;

        default:
            break;
    }
}

juce::ValueTree MacroModulator::exportState() const
{
    auto v = TimeVariantModulator::exportState();
    v.setProperty (macroIndexId, macroIndex, nullptr);
    v.setProperty (macroSmoothTimeId, smoothTime, nullptr);
    return v;
}

void MacroModulator::restoreState (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreState (v);
    // Going through applyAttribute() clamps stored numbers and recomputes the coefficient.
    applyAttribute (MacroIndex, (float) v.getProperty (macroIndexId, 0));
    applyAttribute (SmoothTime, (float) v.getProperty (macroSmoothTimeId, getDefaultValue (SmoothTime)));
}

} // namespace orvo
