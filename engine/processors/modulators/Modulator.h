#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/modulators/Modulation.h"

namespace orvo
{

/** The base of every modulator type: a processor without children that receives the events
    of its sound generator and has a colour.

    Every concrete modulator also derives from exactly one of VoiceStartModulator,
    TimeVariantModulator or EnvelopeModulator, which decide when it computes values and how a
    modulator chain uses it. Modulation is a virtual base, so a concrete type constructs it
    itself: Modulation (mode) comes first in its initialiser list.
*/
class Modulator  : public Processor
{
public:
    Modulator (MainController* mc, const juce::String& processorId, int voiceAmount);
    ~Modulator() override;

    /** Receives every event of the block before the voices start. Audio thread. */
    virtual void handleEvent (const OrvoEvent& e) = 0;

    /** Stores the colour and gives every child modulator the colour with 80 % of its alpha. */
    virtual void setColour (juce::Colour newColour);

    int getNumChildProcessors() const override      { return 0; }
    juce::Colour getColour() const override         { return colour; }

    /** The value as a display shows it: octaves in pitch mode, the intensity applied otherwise. */
    float getDisplayValue (float x) const;

    /** The modulation part of this modulator, or null for a modulator without one. */
    Modulation* getModulation() noexcept                { return dynamic_cast<Modulation*> (this); }
    const Modulation* getModulation() const noexcept    { return dynamic_cast<const Modulation*> (this); }

protected:
    /** Writes the mode as "ModulationMode" when the parent is a modulation in combined mode. */
    void exportModulationMode (juce::ValueTree& v) const;

    /** Reads "ModulationMode" (for children of a combined-mode modulation) and applies it. */
    void restoreModulationMode (const juce::ValueTree& v);

    /** True when the parent processor is a modulation in combined mode. */
    bool isInCombinedModeParent() const;

    juce::Colour colour { 0x00000000 };

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (Modulator)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Modulator)
};

/** Keys of the values that the modulator bases save in their "Processor" tree. */
namespace ModulatorIds
{
    static const juce::Identifier Intensity ("Intensity");
    static const juce::Identifier Bipolar ("Bipolar");
    static const juce::Identifier Monophonic ("Monophonic");
    static const juce::Identifier Retrigger ("Retrigger");
    static const juce::Identifier ModulationMode ("ModulationMode");
}

} // namespace orvo
