/*
 * Builds the built-in range presets from a constant table and converts a preset to and from a
 * value tree. Each table row becomes a range, with a skew worked out from its middle value, plus a
 * name, a number and a converter name. The tree functions leave the range properties to
 * ParameterRange, using the same id set both ways.
 */
#include "lattix/core/parameter/RangePreset.h"

#include "lattix/core/PropertyIds.h"
#include "lattix/core/parameter/ParameterData.h"

#include <cmath>

namespace lattix
{

namespace
{
    struct PresetSpec
    {
        const char* name;
        double start, end, interval;
        bool inverted;
        double middle;      // outside start..end for a linear preset
        // Position in ParameterData::getConverterNames(), so reordering that list changes the
        // converters here.
        int converter;
    };

    // Row order sets the preset numbers: a row inserted in between renumbers those after it.
    const PresetSpec presetSpecs[] = {
        { "0-1",                      0.0,         1.0,     0.0, false,  0.5,         5 },
        { "Inverted 0-1",             0.0,         1.0,     0.0, true,   -1.0,        5 },
        { "Decibel Gain",             -100.0,      0.0,     0.1, false,  -12.0,       6 },
        { "1-16 steps",               1.0,         16.0,    1.0, false,  -10000000.0, 0 },
        { "Osc LFO",                  0.0,         10.0,    0.0, false,  1.0,         0 },
        { "Osc Freq",                 20.0,        20000.0, 0.0, false,  1000.0,      1 },
        { "Linear 0-20k Hz",          0.0,         20000.0, 0.0, false,  -1.0,        1 },
        { "Freq Ratio Harmonics",     1.0,         16.0,    1.0, false,  -10000000.0, 0 },
        { "Freq Ratio Detune Coarse", 0.5,         2.0,     0.0, false,  1.0,         5 },
        { "Freq Ratio Detune Fine",   1.0 / 1.1,   1.1,     0.0, false,  1.0,         0 },
    };
}

RangePreset::List RangePreset::createPresetList()
{
    List list;
    int number = 1;

    for (const auto& s : presetSpecs)
    {
        RangePreset p;
        p.range.start = s.start;
        p.range.end = s.end;
        p.range.interval = s.interval;
        p.range.inverted = s.inverted;

        // An empty or reversed range never passes, which keeps the division below from a zero
        // width.
        if (s.start <= s.middle && s.middle < juce::jmax (s.end, s.start))
        {
            p.range.symmetricSkew = false;
            // Osc Freq: (1000 - 20) / 19980 is about 0.049, giving a skew of about 0.23.
            p.range.skew = std::log (0.5) / std::log ((s.middle - s.start) / (s.end - s.start));
        }

        p.name = s.name;
        p.index = number++;
        p.converterName = parameter::ParameterData::getConverterNames()[s.converter];
        list.add (p);
    }

    return list;
}

// A tree made by toValueTree() has no converter property, so reading it back empties
// converterName.
void RangePreset::fromValueTree (const juce::ValueTree& tree)
{
    range = ParameterRange::fromValueTree (tree, RangeIdSet::lattix);
    name = tree[PropertyIds::ID].toString();
    converterName = tree[PropertyIds::TextToValueConverter].toString();
}

juce::ValueTree RangePreset::toValueTree() const
{
    juce::ValueTree t ("Range");
    t.setProperty (PropertyIds::ID, name, nullptr);
    ParameterRange::storeToValueTree (t, range, nullptr, RangeIdSet::lattix);
    return t;
}

} // namespace lattix
