#pragma once

#include "engine/sampler/stretch/timestretch_engine_base.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvo::testing
{

/** A stretch engine that changes no sample and whose configure() waits at a gate while it is
    closed, holding whatever its caller holds meanwhile. Its id is "gated".
*/
struct GatedStretchEngine  : public timestretch_engine_base
{
    GatedStretchEngine (std::atomic<bool>& closed, juce::WaitableEvent& entered, juce::WaitableEvent& opened, double latencySamples = 0.0)
        : gateClosed (closed), configureEntered (entered), gateOpened (opened), latency (latencySamples) {}

    juce::Identifier getEngineId() const override                       { return "gated"; }
    void process (const float* const*, int, float* const*, int) override {}
    void reset() override                                               {}
    void setBlockSizes (int, int) override                              {}
    void setTransposeSemitones (double, double) override                {}
    void setTransposeFactor (double, double) override                   {}
    void setOutputEnabled (bool) override                               {}
    double getLatency (double) const override                           { return latency; }

    void configure (int, double) override
    {
        if (gateClosed.load())
        {
            configureEntered.signal();
            gateOpened.wait (10000);
        }
    }

    std::atomic<bool>& gateClosed;
    juce::WaitableEvent& configureEntered;
    juce::WaitableEvent& gateOpened;
    const double latency;
};

} // namespace orvo::testing
