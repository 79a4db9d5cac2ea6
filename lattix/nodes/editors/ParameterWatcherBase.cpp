/*
 * Keeps a float copy of each watched parameter and compares it with the source's current value at
 * every poll. The source is looked up again each time, so an editor may be moved to another parent
 * between polls.
 */
#include "lattix/nodes/editors/ParameterWatcherBase.h"

#include <cmath>

namespace lattix
{

void ParameterWatcherBase::setWatchedParameters (std::initializer_list<int> indices)
{
    entries.clear();

    for (auto i : indices)
        entries.push_back ({ i, 0, 0.0f });

    // The new entries hold 0 until pollParameters() has run.
    initialised = false;
}

void ParameterWatcherBase::setWatchedParameters (const juce::Array<int>& indices)
{
    entries.clear();

    for (auto i : indices)
        entries.push_back ({ i, 0, 0.0f });

    initialised = false;
}

const ParameterSourceObject* ParameterWatcherBase::findSource() const
{
    // This class is no component itself, so the cast goes across to the editor's other base;
    // without one there is no parent chain to search.
    auto* self = dynamic_cast<const juce::Component*> (this);

    for (auto* c = self != nullptr ? self->getParentComponent() : nullptr; c != nullptr; c = c->getParentComponent())
        if (auto* source = dynamic_cast<const ParameterSourceObject*> (c))
            return source;

    return nullptr;
}

bool ParameterWatcherBase::pollParameters()
{
    auto* source = findSource();
    auto anyChanged = false;

    if (source != nullptr)
    {
        for (auto& e : entries)
        {
            // Compared as float: a double such as 0.1 differs from its stored float and would
            // count as a change at every poll.
            const auto v = (float) source->getParameterValue (e.parameterIndex);

            // a NaN on either side counts as a change
            if (! (e.value == v))
            {
                e.value = v;
                e.changed = 1;
                anyChanged = true;
            }
        }
    }

    initialised = true;
    return anyChanged;
}

double ParameterWatcherBase::getWatchedValue (int parameterIndex) const noexcept
{
    if (! initialised)
        return 0.0;

    for (const auto& e : entries)
        if (e.parameterIndex == parameterIndex)
            return (double) e.value;

    return 0.0;
}

int ParameterWatcherBase::toMode (double v, int maxMode) noexcept
{
    // Both limits are tested before the cast, since converting a NaN or an oversized double to int
    // is undefined. With a maximum of 7, 2.9 gives 2, 9.0 gives 7 and infinity gives 0.
    if (! std::isfinite (v) || v <= 0.0)
        return 0;

    return v >= (double) maxMode ? maxMode : (int) v;
}

} // namespace lattix
