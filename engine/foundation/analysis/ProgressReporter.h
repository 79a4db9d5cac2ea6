#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvo
{

/** Reports the progress of a long offline job that runs in nested steps.

    The job pushes a step (or a range) when it enters a part of its work and pops it when
    that part ends; update() maps the progress of the innermost part through every entry on
    the stack into the overall progress 0..1 and stores it where the owner reads it. With a
    thread, update() also answers whether the job may go on. Used by the spectral decomposer.
*/
class ProgressReporter  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ProgressReporter>;

    /** Each pointer may be null: without a progress target update() does nothing, without a
        thread it never asks to stop, without a time stamp it records no time.
    */
    ProgressReporter (double* progressTarget,
                      juce::Thread* jobThread = nullptr,
                      juce::uint32* lastUpdateMilliseconds = nullptr,
                      int updateIntervalMilliseconds = 0);

    ~ProgressReporter() override;

    /** Enters step index of numSteps in the current part. */
    void pushStep (int stepIndex, int numSteps);

    /** Enters a part that covers start..end of the current part. */
    void pushRange (double start, double end);

    /** Leaves the part entered last. */
    void pop();

    /** Stores the overall progress for progress x (0..1) of the innermost part.

        Returns true without a progress target, false without a thread, and otherwise
        whether the thread may continue (it has not been asked to exit).
    */
    bool update (double x);

    /** The interval the owner asked for between time stamps. */
    int getUpdateInterval() const noexcept      { return updateInterval; }

    //==============================================================================
    /** Pushes a step and reports its start for its scope; does nothing without a reporter. */
    class ScopedStep
    {
    public:
        ScopedStep (ProgressReporter* reporter, int stepIndex, int numSteps);
        ~ScopedStep();

    private:
        ProgressReporter* owner;

        JUCE_DECLARE_NON_COPYABLE (ScopedStep)
    };

private:
    struct Entry
    {
        bool isStep;
        double first, second;
    };

    double* target;
    juce::Thread* thread;
    juce::uint32* lastUpdateTime;
    const int updateInterval;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressReporter)
};

} // namespace orvo
