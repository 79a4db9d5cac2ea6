#pragma once

#include "lattix/core/containers/BlockSizeHelpers.h"

#include <vector>

namespace lattix
{

/** "container.repitch": the children run on a resampled copy of the signal (n / factor
    samples per block) and the result is resampled back; one or two channels.

    The setters only store atomics (they may run inside this container's own block, from a
    modulation source among its children); the audio thread takes a new factor at the start
    of a block and resets the interpolators there when the interpolation type changed.

    The children are prepared for twice the container's block size, the most they receive
    (at the factor 0.5), so that children whose buffers follow their prepared size have room.
*/
class RepitchNode  : public SerialNode
{
public:
    RepitchNode (DspNetwork* n, const juce::ValueTree& d) : SerialNode (n, d) {}

    static juce::Identifier getStaticId()               { static const juce::Identifier id ("repitch"); return id; }
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d);

    juce::String getNodeDescription() const override    { return "Resamples the audio signal and processes its child nodes with a different sample rate"; }
    bool hasFixedParameters() const override            { return true; }
    parameter::ParameterInfo::List createFixedParameterList() override;

    int getChildBlockSize() const override
    {
        return containerSpecs.blockSize == 1 ? 1 : 2 * containerSpecs.blockSize;
    }

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples&) override          {}
    void processMonoFrame (float&) override             {}
    void processStereoFrame (float&, float&) override   {}
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override;

    /** "RepitchFactor": 0.5 to 2.0. */
    void setRepitchFactor (double v);

    /** "Interpolation": 0 cubic, 1 linear, 2 none (zero-order hold); the value truncated. */
    void setInterpolation (double v);

    double getFactor() const noexcept                   { return factor.load(); }
    int getInterpolationType() const noexcept           { return interpolationType.load(); }

private:
    /** One interpolator of each kind; the type picks the one that runs. */
    struct Interpolator
    {
        int process (int type, double ratio, const float* in, float* out, int numOut, int numIn) noexcept;
        void reset() noexcept;

        juce::CatmullRomInterpolator cubic;
        juce::LinearInterpolator linear;
        juce::ZeroOrderHoldInterpolator hold;
    };

    void resetInterpolators() noexcept;

    std::atomic<double> factor { 1.0 };
    std::atomic<int> interpolationType { 0 };
    std::atomic<bool> interpolatorResetPending { false };
    Interpolator down[2], up[2];
    std::vector<float> resampleBuffer;
};

} // namespace lattix
