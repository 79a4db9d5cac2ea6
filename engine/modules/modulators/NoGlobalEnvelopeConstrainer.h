#pragma once

#include "engine/processors/chains/FactoryType.h"

namespace orvo
{

/** Keeps global envelope modulators out of a chain: every other type is permitted. Chains
    whose envelopes a global envelope could not follow install it.
*/
class NoGlobalEnvelopeConstrainer  : public FactoryType::Constrainer
{
public:
    bool isTypePermitted (const juce::Identifier& typeId) const override
    {
        return ! typeId.toString().startsWith ("GlobalEnvelope");
    }

    juce::String getDescription() const override    { return "No global modulators"; }
};

} // namespace orvo
