/*
 * Resamples a block to a different length, runs the children on that copy and resamples the result
 * back over the caller's channels. The parameter setters store atomics that process() picks up, so
 * a block uses one length and one interpolation type throughout. prepare() has to size the scratch
 * buffer first, since process() returns with the block unchanged when its copy would not fit.
 */
#include "lattix/core/containers/RepitchNode.h"

#include "lattix/core/containers/FixedParameterList.h"

namespace lattix
{

NodeBase* RepitchNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    auto* c = new RepitchNode (n, d);
    c->initListeners (false);

    c->createFixedParameters();
    return c;
}

parameter::ParameterInfo::List RepitchNode::createFixedParameterList()
{
    // the skew puts 1.0 in the middle of 0.5 .. 2.0
    const auto skew = std::log (0.5) / std::log ((1.0 - 0.5) / (2.0 - 0.5));

    return { fixedParameter ("RepitchFactor", ParameterRange (0.5, 2.0, 0.0, skew), 1.0,
                             parameter::ParameterCallback::forMember<RepitchNode, &RepitchNode::setRepitchFactor> (this)),
             fixedParameterWithNames ("Interpolation", { "Cubic", "Linear", "None" }, 0.0,
                                      parameter::ParameterCallback::forMember<RepitchNode, &RepitchNode::setInterpolation> (this)) };
}

// The ratio is input samples per output sample. The final 0 means no wrap-around, so an
// interpolator that needs more than numIn samples is fed zeros.
int RepitchNode::Interpolator::process (int type, double ratio, const float* in, float* out, int numOut, int numIn) noexcept
{
    switch (type)
    {
        case 1:  return linear.process (ratio, in, out, numOut, numIn, 0);
        case 2:  return hold.process (ratio, in, out, numOut, numIn, 0);
        default: return cubic.process (ratio, in, out, numOut, numIn, 0);
    }
}

void RepitchNode::Interpolator::reset() noexcept
{
    cubic.reset();
    linear.reset();
    hold.reset();
}

void RepitchNode::setRepitchFactor (double v)
{
    // A NaN or infinite value falls back to 1.0, as it must not reach the division in process().
    factor.store (std::isfinite (v) ? juce::jlimit (0.5, 2.0, v) : 1.0);
}

void RepitchNode::setInterpolation (double v)
{
    // The cast truncates, so 1.9 selects type 1.
    interpolationType.store (std::isfinite (v) ? (int) juce::jlimit (0.0, 2.0, v) : 0);
    interpolatorResetPending.store (true);
}

void RepitchNode::resetInterpolators() noexcept
{
    for (auto& i : down)
        i.reset();

    for (auto& i : up)
        i.reset();
}

void RepitchNode::prepare (PrepareSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);

    if (specs.blockSize != 1)
    {
        // At the lowest factor, 0.5, a block doubles in length, and 3 samples per channel are
        // added as margin. For 512 samples in stereo that is (1024 + 3) * 2 = 2054 floats.
        const auto size = (size_t) (2 * juce::jmax (0, specs.blockSize) + 3) * (size_t) juce::jmax (0, specs.numChannels);

        if (resampleBuffer.size() < size)
            resampleBuffer.assign (size, 0.0f);
    }
    else
    {
        std::vector<float>().swap (resampleBuffer);
    }
}

void RepitchNode::process (BlockData& d)
{
    if (interpolatorResetPending.exchange (false))
        resetInterpolators();

    const int type = interpolationType.load();
    const int n = d.numSamples;
    const int c = d.numChannels;

    if ((c != 1 && c != 2) || n <= 0)
        return;

    // At 512 samples, factor 2.0 gives 256 and factor 0.5 gives 1024.
    const int m = juce::roundToInt ((double) n / factor.load());

    if (m <= 0 || (size_t) (m * c) > resampleBuffer.size())
        return;

    float* pointers[2];

    for (int ch = 0; ch < c; ++ch)
    {
        pointers[ch] = resampleBuffer.data() + ch * m;
        // The ratio comes from the rounded length, not from the factor, so that m outputs span the
        // n inputs. With n = 100 and factor 1.5, m is 67 and the ratio about 1.493.
        down[ch].process (type, (double) n / (double) m, d.channels[ch], pointers[ch], m, n);
    }

    BlockData rd { pointers, nullptr, m, 0, c };
    obj.process (rd);

    for (int ch = 0; ch < c; ++ch)
        up[ch].process (type, (double) m / (double) n, pointers[ch], d.channels[ch], n, m);
}

void RepitchNode::reset()
{
    // Clearing the request here spares the next block a second reset.
    interpolatorResetPending.store (false);
    resetInterpolators();
    obj.reset();
}

} // namespace lattix
