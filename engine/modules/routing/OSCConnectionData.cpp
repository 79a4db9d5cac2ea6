/*
 * Turns a script's JSON settings into typed fields once, in the constructor; afterwards two
 * settings can be compared or the range of one address looked up. Missing keys keep the defaults
 * of the member initialisers, and each property of the "Parameters" object goes through the same
 * range reader before it is stored.
 */
#include "engine/modules/routing/OSCConnectionData.h"

#include <cmath>
#include <utility>

namespace lattix
{

namespace
{
    /** A range in the node tree's naming, read as the node graph reads its parameter ranges:
        equal bounds are widened by 0.01, a MaxValue below MinValue means inverted, the step is
        limited to 0..1 and the skew to 0.001..100 (one that is no number reads as 1).
    */
    orvo::MatrixIds::Helpers::RangeData::InvertibleRange readRange (const juce::var& v)
    {
        auto get = [&v] (const char* key, double defaultValue)
        {
            return v.hasProperty (key) ? (double) v[key] : defaultValue;
        };

        orvo::MatrixIds::Helpers::RangeData::InvertibleRange r;
        auto start = get ("MinValue", 0.0);
        auto end = get ("MaxValue", 1.0);

        // Done before the order check: 5 and 5 become 5 to 5.01, which is not inverted.
        if (start == end)
            end += 0.01;

        if (end < start)
        {
            std::swap (start, end);
            r.inverted = true;
        }

        const auto step = get ("StepSize", 0.0);
        const auto skew = get ("SkewFactor", 1.0);
        r.rng.start = start;
        r.rng.end = end;
        r.rng.interval = step > 1.0 ? 1.0 : (step > 0.0 ? step : 0.0);
        // A NaN fails every comparison and so reaches the final 1.0. In the same way a NaN step
        // ends as 0 above.
        r.rng.skew = skew < 0.001 ? 0.001 : (skew > 100.0 ? 100.0 : (skew >= 0.001 ? skew : 1.0));
        return r;
    }
}

OSCConnectionData::OSCConnectionData (const juce::var& json)
{
    auto get = [&json] (const char* key, const juce::var& defaultValue)
    {
        return json.hasProperty (key) ? json[key] : defaultValue;
    };

    domain = get ("Domain", domain).toString();

    // Together the two slash steps turn "osc/" into "/osc".
    if (! domain.startsWithChar ('/'))
        domain = "/" + domain;

    if (domain.endsWithChar ('/'))
        domain = domain.dropLastCharacters (1);

    sourceURL = get ("SourceURL", sourceURL).toString();
    sourcePort = (int) get ("SourcePort", sourcePort);
    targetURL = get ("TargetURL", targetURL).toString();
    targetPort = (int) get ("TargetPort", targetPort);
    receiveOnly = targetPort == -1;

    if (auto* parameters = json.getProperty ("Parameters", {}).getDynamicObject())
        for (const auto& p : parameters->getProperties())
            parameterRanges.add ({ p.name.toString(), readRange (p.value) });
}

bool OSCConnectionData::operator== (const OSCConnectionData& other) const
{
    if (domain != other.domain || sourceURL != other.sourceURL || sourcePort != other.sourcePort
         || targetURL != other.targetURL || targetPort != other.targetPort || receiveOnly != other.receiveOnly)
        return false;

    // Running to the longer size makes surplus entries count, as JUCE's Array returns a
    // default-constructed element for an index past its end. Entries are compared by position, so
    // the same ones in another order are unequal.
    const auto n = juce::jmax (parameterRanges.size(), other.parameterRanges.size());

    for (int i = 0; i < n; ++i)
    {
        const auto a = parameterRanges[i];
        const auto b = other.parameterRanges[i];

        if (a.id != b.id || ! (a.range == b.range))
            return false;
    }

    return true;
}

// The pointer leads into this object's array, so the caller must keep the object alive while using
// it.
const orvo::MatrixIds::Helpers::RangeData::InvertibleRange* OSCConnectionData::getRangeFor (const juce::String& id) const
{
    for (const auto& e : parameterRanges)
        if (e.id == id)
            return &e.range;

    return nullptr;
}

} // namespace lattix
