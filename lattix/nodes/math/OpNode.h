#pragma once

#include "lattix/core/MotherNode.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/math/MathOperations.h"
#include "lattix/nodes/voices/VoiceData.h"

namespace lattix::math
{

/** What the two voice forms of a math node share: the editor's weak-reference master, and the
    operation's id listed under "IsPolyphonic" (the id names both forms).
*/
template <typename Op>
struct OpNodeBase  : public mothernode,
                     public polyphonic_base
{
    OpNodeBase() : polyphonic_base (Op::getId()) {}
};

/** A math node: one operation applied to every sample of every channel with the value of its
    "Value" parameter, kept per voice in the 256-voice form. The voice's value is read once at
    the start of each block or frame. No state besides the value: reset has nothing to clear.
*/
template <typename Op, int NV>
struct OpNode  : public OpNodeBase<Op>
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;

    static juce::Identifier getStaticId()       { return Op::getId(); }
    static juce::String getDescription()        { return Op::getDescription(); }

    void prepare (PrepareSpecs specs) noexcept  { value.prepare (specs.voiceIndex); }
    void reset() noexcept                       {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept    { return false; }

    void process (BlockData& d) noexcept
    {
        const auto v = value.get();

        for (int c = 0; c < d.numChannels; ++c)
            Op::op (d.channels[c], d.numSamples, v);
    }

    void processMonoFrame (float& s) noexcept
    {
        Op::op (s, value.get());
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        const auto v = value.get();
        Op::op (l, v);
        Op::op (r, v);
    }

    /** Stored as a float into every voice in scope. */
    void setValue (double newValue) noexcept
    {
        for (auto& v : value)
            v = (float) newValue;
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data p ("Value", ParameterRange (0.0, 1.0), Op::defaultValue);
        p.callback = parameter::ParameterCallback::forMember<OpNode, &OpNode::setValue> (this);
        list.add (p);
    }

    VoiceData<float, NV> value;
};

} // namespace lattix::math
