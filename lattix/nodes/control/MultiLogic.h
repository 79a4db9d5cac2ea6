#pragma once

#include "lattix/core/ParameterRange.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/parameter/ParameterData.h"

#include <optional>
#include <vector>

namespace lattix::control::multilogic
{

/** One parameter of a logic: name, range, default and value names. */
struct ParameterSpec
{
    const char* name;
    ParameterRange range;
    double defaultValue = 0.0;
    juce::StringArray valueNames = {};

    // a value that should sit at the middle of the knob's travel; the range is skewed for it
    std::optional<double> centre = {};
};

// Each logic is one voice's state: its setters mark an output pending (dirty), getValue()
// computes the output and clears the mark. Plain data, no allocation: audio-thread safe.

struct bang
{
    static juce::Identifier getId()             { return "bang"; }
    static juce::String getDescription()        { return "send the value when the bang input changes"; }
    static constexpr bool isNormalisedModulation = false;
    static juce::StringArray getUnnormalisedParameters()   { return { "Value" }; }
    static std::vector<ParameterSpec> getParameters()      { return { { "Value", {} }, { "Bang", { 0.0, 1.0, 1.0 } } }; }

    void setParameter (int index, double v) noexcept
    {
        if (index == 0) value = v;
        else            dirty = v > 0.5;
    }

    double getValue() noexcept                  { dirty = false; return value; }

    double value = 0.0;
    bool dirty = false;
};

struct bipolar
{
    static juce::Identifier getId()             { return "bipolar"; }
    static juce::String getDescription()        { return "Creates a bipolar mod signal from a 0...1 range"; }
    static constexpr bool isNormalisedModulation = true;
    static juce::StringArray getUnnormalisedParameters()   { return {}; }
    static std::vector<ParameterSpec> getParameters()
    {
        return { { "Value", {}, 0.0 }, { "Scale", { -1.0, 1.0 }, 0.0 }, { "Gamma", { 0.5, 2.0 }, 1.0, {}, 1.0 } };
    }

    void setParameter (int index, double v) noexcept
    {
        if (index == 0)      value = v;
        else if (index == 1) scale = v;
        else                 gamma = v;

        dirty = true;
    }

    double getValue() noexcept
    {
        dirty = false;
        auto d = value - 0.5;

        if (gamma != 1.0)
            d = (d >= 0.0 ? 1.0 : -1.0) * 0.5 * std::pow (std::abs (2.0 * d), gamma);

        return 0.5 + scale * d;
    }

    double value = 0.5, scale = 0.0, gamma = 1.0;
    bool dirty = false;
};

struct blend
{
    static juce::Identifier getId()             { return "blend"; }
    static juce::String getDescription()        { return "Blends the two input values based on the Alpha parameter."; }
    static constexpr bool isNormalisedModulation = false;
    static juce::StringArray getUnnormalisedParameters()   { return {}; }
    static std::vector<ParameterSpec> getParameters()      { return { { "Alpha", {} }, { "Value1", {} }, { "Value2", {} } }; }

    void setParameter (int index, double v) noexcept
    {
        (index == 0 ? alpha : index == 1 ? value1 : value2) = v;
        dirty = true;
    }

    double getValue() noexcept                  { dirty = false; return (1.0 - alpha) * value1 + alpha * value2; }

    double alpha = 0.0, value1 = 0.0, value2 = 0.0;
    bool dirty = false;
};

struct change
{
    static juce::Identifier getId()             { return "change"; }
    static juce::String getDescription()        { return "Filters out repetitions of the same value"; }
    static constexpr bool isNormalisedModulation = false;
    static juce::StringArray getUnnormalisedParameters()   { return { "Value" }; }
    static std::vector<ParameterSpec> getParameters()      { return { { "Value", {} } }; }

    void setParameter (int, double v) noexcept
    {
        dirty = v != value;
        value = v;
    }

    double getValue() noexcept                  { dirty = false; return value; }

    double value = 0.0;
    bool dirty = false;
};

struct compare
{
    static juce::Identifier getId()             { return "compare"; }
    static juce::String getDescription()        { return "compares the input signals and outputs either 1.0 or 0.0"; }
    static constexpr bool isNormalisedModulation = true;
    static juce::StringArray getUnnormalisedParameters()   { return {}; }
    static std::vector<ParameterSpec> getParameters()
    {
        return { { "Left", {} }, { "Right", {} },
                 { "Comparator", { 0.0, 7.0, 1.0 }, 0.0, { "EQ", "NEQ", "GT", "LT", "GTE", "LTE", "MIN", "MAX" } } };
    }

    void setParameter (int index, double v) noexcept
    {
        if (index == 2)
        {
            comparator = std::isfinite (v) && std::abs (v) < 1000.0 ? (int) v : -1;
            dirty = true;
            return;
        }

        auto& side = index == 0 ? left : right;

        if (v != side)
            dirty = true;

        side = v;
    }

    double getValue() noexcept
    {
        dirty = false;

        switch (comparator)
        {
            case 0:  return left == right ? 1.0 : 0.0;
            case 1:  return left != right ? 1.0 : 0.0;
            case 2:  return left > right ? 1.0 : 0.0;
            case 3:  return left < right ? 1.0 : 0.0;
            case 4:  return left >= right ? 1.0 : 0.0;
            case 5:  return left <= right ? 1.0 : 0.0;
            case 6:  return juce::jmin (left, right);
            case 7:  return juce::jmax (left, right);
            default: return 0.0;
        }
    }

    double left = 0.0, right = 0.0;
    int comparator = 0;
    bool dirty = false;
};

struct delay_cable
{
    static juce::Identifier getId()             { return "delay_cable"; }
    static juce::String getDescription()        { return "Delays the message by a given amount"; }
    static constexpr bool isNormalisedModulation = false;
    static juce::StringArray getUnnormalisedParameters()   { return { "Value" }; }
    static std::vector<ParameterSpec> getParameters()      { return { { "Value", {} }, { "DelayTimeSamples", { 0.0, 44100.0 } } }; }

    void setParameter (int index, double v) noexcept
    {
        if (index == 1)
        {
            delayTime = v;
            return;
        }

        value = v;
        elapsed = 0.0;
        active = true;
        dirty = false;
    }

    /** Counts the samples of an audio callback; the value becomes pending once they reach the delay. */
    void advance (int numSamples) noexcept
    {
        if (! active)
            return;

        elapsed += (double) numSamples;

        if (delayTime <= elapsed)
        {
            active = false;
            dirty = true;
            elapsed = 0.0;
        }
    }

    double getValue() noexcept                  { dirty = false; return value; }

    double value = 0.0, delayTime = 0.0, elapsed = 0.0;
    bool active = false;
    bool dirty = false;
};

struct intensity
{
    static juce::Identifier getId()             { return "intensity"; }
    static juce::String getDescription()        { return "applies the ORVO modulation intensity to the value"; }
    static constexpr bool isNormalisedModulation = true;
    static juce::StringArray getUnnormalisedParameters()   { return {}; }
    static std::vector<ParameterSpec> getParameters()      { return { { "Value", {}, 0.0 }, { "Intensity", {}, 1.0 } }; }

    void setParameter (int index, double v) noexcept
    {
        if (index == 0) value = v;
        else            intensityValue = juce::jlimit (0.0, 1.0, v);

        dirty = true;
    }

    double getValue() noexcept                  { dirty = false; return intensityValue * value + (1.0 - intensityValue); }

    double intensityValue = 1.0, value = 1.0;
    bool dirty = false;
};

struct logic_op
{
    static juce::Identifier getId()             { return "logic_op"; }
    static juce::String getDescription()        { return "Combines the (binary) input signals using a logic operator"; }
    static constexpr bool isNormalisedModulation = true;
    static juce::StringArray getUnnormalisedParameters()   { return {}; }
    static std::vector<ParameterSpec> getParameters()
    {
        return { { "Left", {} }, { "Right", {} }, { "Operator", { 0.0, 2.0, 1.0 }, 0.0, { "AND", "OR", "XOR" } } };
    }

    enum State { undefined = 0, off, on };

    void setParameter (int index, double v) noexcept
    {
        if (index == 2)
        {
            op = juce::jlimit (0, 2, PropertyHelpers::toIntClamped (v, 0));
            dirty = true;
            return;
        }

        const auto s = v > 0.5 ? on : off;
        auto& side = index == 0 ? leftState : rightState;
        const auto other = index == 0 ? rightState : leftState;

        // one input alone never fires the node
        if (s != side && other != undefined)
            dirty = true;

        side = s;
    }

    void clear() noexcept                       { leftState = rightState = undefined; dirty = false; }

    double getValue() noexcept
    {
        dirty = false;
        const auto l = leftState == on, r = rightState == on;

        switch (op)
        {
            case 0:  return l && r ? 1.0 : 0.0;
            case 1:  return l || r ? 1.0 : 0.0;
            default: return l != r ? 1.0 : 0.0;
        }
    }

    int leftState = undefined, rightState = undefined, op = 0;
    bool dirty = false;
};

struct minmax
{
    static juce::Identifier getId()             { return "minmax"; }
    static juce::String getDescription()        { return "Scales the input value to a modifyable range"; }
    static constexpr bool isNormalisedModulation = false;
    static juce::StringArray getUnnormalisedParameters()   { return {}; }
    static std::vector<ParameterSpec> getParameters()
    {
        return { { "Value", {} }, { "Minimum", {} }, { "Maximum", {}, 1.0 }, { "Skew", { 0.1, 10.0 }, 1.0, {}, 1.0 },
                 { "Step", {} }, { "Polarity", { 0.0, 1.0, 1.0 }, 0.0, { "Normal", "Inverted" } } };
    }

    minmax() noexcept                           { range.checkIfIdentity(); }

    void setParameter (int index, double v) noexcept
    {
        switch (index)
        {
            case 0:  value = v; break;
            case 1:  range.start = v; break;
            case 2:  range.end = v; break;
            case 3:  range.skew = juce::jlimit (0.1, 10.0, v); break;
            case 4:  range.interval = v; break;
            default: range.inverted = v > 0.5; break;
        }

        range.checkIfIdentity();
        dirty = true;
    }

    double getValue() noexcept
    {
        dirty = false;
        auto x = range.convertFrom0to1 (value, true);

        if (range.interval > 0.0)
            x = std::floor ((x - range.start) / range.interval + 0.5) * range.interval + range.start;

        if (x <= range.start || range.end <= range.start)
            return range.start;

        return juce::jmin (x, range.end);
    }

    double value = 0.0;
    ParameterRange range;
    bool dirty = false;
};

/** The value, multiply and add of the two pma logics. */
struct pma_base
{
    static std::vector<ParameterSpec> getParameters()
    {
        return { { "Value", {}, 0.0 }, { "Multiply", { -1.0, 1.0 }, 1.0 }, { "Add", { -1.0, 1.0 }, 0.0 } };
    }

    void setParameter (int index, double v) noexcept
    {
        (index == 0 ? value : index == 1 ? multiply : add) = v;
        dirty = true;
    }

    double value = 0.0, multiply = 1.0, add = 0.0;
    bool dirty = false;
};

struct pma  : public pma_base
{
    static juce::Identifier getId()             { return "pma"; }
    static juce::String getDescription()        { return "Scales and offsets a modulation signal"; }
    static constexpr bool isNormalisedModulation = true;
    static juce::StringArray getUnnormalisedParameters()   { return {}; }

    double getValue() noexcept                  { dirty = false; return juce::jlimit (0.0, 1.0, value * multiply + add); }
};

struct pma_unscaled  : public pma_base
{
    static juce::Identifier getId()             { return "pma_unscaled"; }
    static juce::String getDescription()        { return "multiplies and adds an offset to an unscaled modulation signal"; }
    static constexpr bool isNormalisedModulation = false;
    static juce::StringArray getUnnormalisedParameters()   { return { "Value", "Add" }; }

    double getValue() noexcept                  { dirty = false; return value * multiply + add; }
};

} // namespace lattix::control::multilogic
