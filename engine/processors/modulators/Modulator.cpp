/*
 * Passes a colour down to child modulators, converts values for display, and saves or restores the
 * modulation mode where the parent is a modulation in combined mode. The display and mode methods
 * reach the modulation part through getModulation(), whose cast may answer null, so they test it
 * before use.
 */
#include "engine/processors/modulators/Modulator.h"

#include <cmath>

namespace orvo
{

Modulator::Modulator (MainController* mc, const juce::String& processorId, int voiceAmount)
    : Processor (mc, processorId, voiceAmount)
{
}

Modulator::~Modulator() = default;

void Modulator::setColour (juce::Colour newColour)
{
    colour = newColour;

    // Nested chains fade: each level keeps 80 % of its parent's alpha.
    for (int i = 0; i < getNumChildProcessors(); ++i)
        if (auto* m = dynamic_cast<Modulator*> (getChildProcessor (i)))
            m->setColour (newColour.withMultipliedAlpha (0.8f));
}

float Modulator::getDisplayValue (float x) const
{
    auto* m = getModulation();

    if (m == nullptr)
        return x;

    // A pitch value is a factor, so 2.0 shows as 1 octave and 0.5 as -1. Pan first stretches 0..1
    // to -1..1, which puts 0.5 at the centre, 0.
    switch (m->getMode())
    {
        case Modulation::PitchMode: return std::log2 (x);
        case Modulation::PanMode:   return m->calcIntensityValue (2.0f * x - 1.0f);
        default:                    return m->calcIntensityValue (x);
    }
}

bool Modulator::isInCombinedModeParent() const
{
    if (auto* parentModulation = dynamic_cast<const Modulation*> (findAncestor (false)))
        return parentModulation->getMode() == Modulation::CombinedMode;

    return false;
}

void Modulator::exportModulationMode (juce::ValueTree& v) const
{
    if (auto* m = getModulation())
        if (isInCombinedModeParent())
            v.setProperty (ModulatorIds::ModulationMode, m->getMode(), nullptr);
}

void Modulator::restoreModulationMode (const juce::ValueTree& v)
{
    auto* m = getModulation();

    if (m == nullptr || ! isInCombinedModeParent())
        return;

    // -1 stands for a missing property, so a state saved without a mode leaves the current one
    // alone.
    const int storedMode = v.getProperty (ModulatorIds::ModulationMode, -1);

    if (storedMode != -1)
        m->setMode (storedMode, juce::sendNotificationAsync);
}

} // namespace orvo
