#include "lattix/core/ParameterRange.h"

#include "lattix/core/PropertyIds.h"

#include <cmath>

namespace lattix
{

ParameterRange::ParameterRange (double startToUse, double endToUse, double intervalToUse, double skewToUse)
    : start (startToUse), end (endToUse), interval (intervalToUse), skew (skewToUse)
{
    checkIfIdentity();
}

double ParameterRange::convertTo0to1 (double value) const noexcept
{
    const auto length = end - start;

    if (length == 0.0)
        return 0.0;

    auto p = juce::jlimit (0.0, 1.0, (value - start) / length);

    if (skew != 1.0 && p > 0.0)
        p = std::pow (p, skew);

    return inverted ? 1.0 - p : p;
}

double ParameterRange::convertFrom0to1 (double proportion) const noexcept
{
    auto p = juce::jlimit (0.0, 1.0, proportion);

    if (inverted)
        p = 1.0 - p;

    if (skew != 1.0 && skew > 0.0 && p > 0.0)
        p = std::exp (std::log (p) / skew);

    auto v = start + (end - start) * p;

    if (interval > 0.0)
        v = start + interval * std::round ((v - start) / interval);

    return juce::jlimit (juce::jmin (start, end), juce::jmax (start, end), v);
}

void ParameterRange::checkIfIdentity() noexcept
{
    identity = start == 0.0 && end == 1.0 && skew == 1.0 && ! inverted;
}

bool ParameterRange::isApproximately (const ParameterRange& other, double tolerance) const noexcept
{
    return std::abs (start - other.start) < tolerance
        && std::abs (end - other.end) < tolerance
        && std::abs (skew - other.skew) < tolerance
        && inverted == other.inverted;
}

ParameterRange ParameterRange::fromTree (const juce::ValueTree& tree)
{
    ParameterRange r;
    r.start = (double) tree.getProperty (PropertyIds::MinValue, 0.0);
    r.end = (double) tree.getProperty (PropertyIds::MaxValue, 1.0);
    r.interval = (double) tree.getProperty (PropertyIds::StepSize, 0.0);
    r.skew = (double) tree.getProperty (PropertyIds::SkewFactor, 1.0);

    if (! std::isfinite (r.start)) r.start = 0.0;
    if (! std::isfinite (r.end)) r.end = 1.0;
    if (! std::isfinite (r.interval) || r.interval < 0.0) r.interval = 0.0;
    if (! std::isfinite (r.skew) || r.skew <= 0.0) r.skew = 1.0;

    if (r.start > r.end)
    {
        std::swap (r.start, r.end);
        r.inverted = true;
    }
    else if (r.start == r.end)
    {
        r.end = r.start + 0.01;
    }

    r.checkIfIdentity();
    return r;
}

void ParameterRange::storeToTree (juce::ValueTree& tree, juce::UndoManager* um) const
{
    tree.setProperty (PropertyIds::MinValue, inverted ? end : start, um);
    tree.setProperty (PropertyIds::MaxValue, inverted ? start : end, um);
    tree.setProperty (PropertyIds::StepSize, interval, um);
    tree.setProperty (PropertyIds::SkewFactor, skew, um);
}

const juce::Array<juce::Identifier>& ParameterRange::getRangeIds()
{
    static const juce::Array<juce::Identifier> ids { PropertyIds::MinValue, PropertyIds::MaxValue,
                                                     PropertyIds::StepSize, PropertyIds::SkewFactor };
    return ids;
}

} // namespace lattix
