#pragma once

#include "engine/foundation/complex_data/SliderPackData.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace nettest
{

/** A listener of a slider pack that, on the first slider edit it is told, lets another thread
    take the pack's write lock (a writer that is no hand-over to the listeners after it: another
    node's slot handing the same processor pack to its node, a resize to the count the pack has)
    and returns once that thread holds it. The writer lets go 50 ms later. Listeners told after
    this one meet the writer; those told before it don't.
*/
struct PackWriterBetweenListeners  : public orvo::ComplexDataUIUpdaterBase::EventListener
{
    explicit PackWriterBetweenListeners (orvo::SliderPackData& p) : pack (p)
    {
        writer = std::thread ([this]
        {
            while (! start.load())
            {
                if (quit.load())
                    return;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            orvo::SpinReadWriteLock::ScopedWriteLock sl (pack.getDataLock());
            holding = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        });
    }

    ~PackWriterBetweenListeners() override     { waitUntilDone(); }

    void onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType t, juce::var) override
    {
        if (t != orvo::ComplexDataUIUpdaterBase::EventType::ContentChange || start.load())
            return;

        start = true;

        while (! holding.load())
            std::this_thread::yield();
    }

    /** Waits until the writer has let go of the lock. */
    void waitUntilDone()
    {
        quit = true;

        if (writer.joinable())
            writer.join();
    }

    orvo::SliderPackData& pack;
    std::atomic<bool> start { false }, holding { false }, quit { false };
    std::thread writer;
};

} // namespace nettest
