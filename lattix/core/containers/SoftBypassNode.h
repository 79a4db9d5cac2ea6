#pragma once

#include "lattix/core/SerialNode.h"

#include <vector>

namespace lattix
{

/** "container.soft_bypass": a bypass without clicks. Switching crossfades between the dry
    signal and the processed one over "SmoothingTime" milliseconds.

    `setBypassed` and "SmoothingTime" arrive from any thread; they only store atomics, and the
    audio thread applies them at the start of its next block or frame, so the ramp fields are
    touched by one thread only.
*/
class SoftBypassNode  : public SerialNode
{
public:
    static constexpr int maxSmoothingTime = 1000;

    SoftBypassNode (DspNetwork* n, const juce::ValueTree& d);
    ~SoftBypassNode() override;

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("soft_bypass"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    juce::String getNodeDescription() const override    { return "Allows soft bypassing without clicks"; }

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override;
    void setBypassed (bool shouldBeBypassed) override;

    /** The ramp length in samples (for tests and the editor). */
    int getNumSteps() const noexcept                    { return numSteps; }
    int getSmoothingTime() const noexcept               { return smoothingTime.load(); }
    float getRampValue() const noexcept                 { return rampValue; }

private:
    void applyPendingChanges() noexcept;
    void updateRampLength() noexcept;
    void resetRamp() noexcept;
    float nextGain() noexcept;

    double sampleRate = 0.0;
    std::atomic<int> smoothingTime { 20 };
    std::atomic<bool> smoothingChanged { false };
    std::atomic<bool> bypassChanged { false };

    float rampValue = 1.0f;
    float rampTarget = 1.0f;
    float rampDelta = 0.0f;
    float stepDivider = 0.0f;
    int numSteps = 0;
    int stepsToDo = 0;
    bool rampBypassed = false;

    std::vector<float> wetBuffer;
    int wetCapacity = 0;

    orvo::valuetree::PropertyListener smoothingListener;
};

} // namespace lattix
