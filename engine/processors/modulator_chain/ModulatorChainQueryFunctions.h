#pragma once

#include "engine/processors/modulator_chain/ModulatorChain.h"

namespace orvo
{

/** The display query and drag of a chain that the query object holds directly (the extra
    chains of compiled-network hosts). The chain is held weakly.
*/
struct ModulatorChain::SelfQueryFunction  : public ModulationDisplayValue::QueryFunction
{
    explicit SelfQueryFunction (ModulatorChain* c) : chain (c) {}

    ModulationDisplayValue getDisplayValue (Processor*, double sliderValue, juce::NormalisableRange<double> range) const override
    {
        if (auto* c = dynamic_cast<ModulatorChain*> (chain.get()))
            return c->getModulationDisplayValue (sliderValue, range);

        return {};
    }

    bool applyIntensityDrag (Processor*, bool start, double delta) override
    {
        if (auto* c = dynamic_cast<ModulatorChain*> (chain.get()))
            return c->onModulationDrag (start, delta);

        return false;
    }

    juce::WeakReference<Processor> chain;
};

//==============================================================================
/** The display query and drag of the processor's internal chain at child index ChainIndex. */
template <int ChainIndex>
struct ModulatorChain::GetModulationOutput  : public ModulationDisplayValue::QueryFunction
{
    static_assert (ChainIndex >= 0 && ChainIndex <= 5, "a processor has at most six internal chains");

    ModulationDisplayValue getDisplayValue (Processor* p, double sliderValue, juce::NormalisableRange<double> range) const override
    {
        if (auto* c = getChain (p))
            return c->getModulationDisplayValue (sliderValue, range);

        return {};
    }

    bool applyIntensityDrag (Processor* p, bool start, double delta) override
    {
        if (auto* c = getChain (p))
            return c->onModulationDrag (start, delta);

        return false;
    }

private:
    static ModulatorChain* getChain (Processor* p)
    {
        return p != nullptr ? dynamic_cast<ModulatorChain*> (p->getChildProcessor (ChainIndex)) : nullptr;
    }
};

//==============================================================================
/** The display queries of a sound generator's gain and pitch chains, which show decibels and
    semitones on their sliders.
*/
struct ModulatorChain::SpecialQueryFunctions
{
    /** Reads the gain chain (child 1) and shows its value as a decibel position. */
    struct GainModulation  : public ModulationDisplayValue::QueryFunction
    {
        ModulationDisplayValue getDisplayValue (Processor* p, double sliderValue, juce::NormalisableRange<double> range) const override;
        bool applyIntensityDrag (Processor* p, bool start, double delta) override;
    };

    /** Reads the pitch chain (child 2) and shows the range its modulators reach in semitones. */
    struct PitchModulation  : public ModulationDisplayValue::QueryFunction
    {
        ModulationDisplayValue getDisplayValue (Processor* p, double sliderValue, juce::NormalisableRange<double> range) const override;
        bool applyIntensityDrag (Processor* p, bool start, double delta) override;
    };
};

} // namespace orvo
