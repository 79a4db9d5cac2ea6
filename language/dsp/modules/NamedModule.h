#pragma once

#include "language/dsp/DspBaseObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orvo::ScriptingDsp
{

/** A module whose parameters have names: constant i is named after parameter i and holds i. */
template <int NumNames>
class NamedModule  : public DspBaseObject
{
public:
    explicit NamedModule (std::array<const char*, NumNames> parameterNames) : names (parameterNames) {}

    int getNumConstants() const override                      { return NumNames; }
    const char* getConstantName (int index) const override    { return juce::isPositiveAndBelow (index, NumNames) ? names[(size_t) index] : nullptr; }

    bool getConstant (int index, int& value) const override
    {
        if (! juce::isPositiveAndBelow (index, NumNames))
            return false;

        value = index;
        return true;
    }

    using DspBaseObject::getConstant;

private:
    std::array<const char*, NumNames> names;
};

/** Switch parameters are on above 0.5. */
inline bool isSwitchOn (float v) noexcept    { return v > 0.5f; }

} // namespace orvo::ScriptingDsp
