/*
 * Keeps a stack of nested step and range entries and folds a local progress value through it into
 * one overall number. A push must be matched by a pop, which ScopedStep ties to a C++ scope. Its
 * constructor also reports the start of the step.
 */
#include "engine/foundation/analysis/ProgressReporter.h"

namespace orvo
{

ProgressReporter::ProgressReporter (double* progressTarget, juce::Thread* jobThread,
                                    juce::uint32* lastUpdateMilliseconds, int updateIntervalMilliseconds)
    : target (progressTarget),
      thread (jobThread),
      lastUpdateTime (lastUpdateMilliseconds),
      updateInterval (updateIntervalMilliseconds)
{
}

ProgressReporter::~ProgressReporter() = default;

void ProgressReporter::pushStep (int stepIndex, int numSteps)
{
    entries.push_back ({ true, (double) stepIndex, (double) numSteps });
}

void ProgressReporter::pushRange (double start, double end)
{
    entries.push_back ({ false, start, end });
}

void ProgressReporter::pop()
{
    jassert (! entries.empty());

    if (! entries.empty())
        entries.pop_back();
}

bool ProgressReporter::update (double x)
{
    if (target == nullptr)
        return true;

    // Runs from the innermost entry outwards, since each result is the input of the entry around
    // it. Index 2 of 3 inside index 1 of 2 at x = 0 gives 2 / 3, then (0.667 + 1) / 2 = 0.833.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        if (it->isStep)
            x = it->second > 0.0 ? (x + it->first) / it->second : 0.0;
        else
            x = it->first + (it->second - it->first) * x;

        x = juce::jlimit (0.0, 1.0, x);
    }

    *target = x;

    if (thread == nullptr)
        return false;

    if (lastUpdateTime != nullptr)
        *lastUpdateTime = juce::Time::getMillisecondCounter();

    return ! thread->threadShouldExit();
}

//==============================================================================
ProgressReporter::ScopedStep::ScopedStep (ProgressReporter* reporter, int stepIndex, int numSteps)
    : owner (reporter)
{
    if (owner != nullptr)
    {
        owner->pushStep (stepIndex, numSteps);
        owner->update (0.0);
    }
}

ProgressReporter::ScopedStep::~ScopedStep()
{
    if (owner != nullptr)
        owner->pop();
}

} // namespace orvo
