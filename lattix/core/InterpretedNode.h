#pragma once

#include "lattix/core/InterpretedNodeBase.h"
#include "lattix/core/ModulationSourceNode.h"

namespace lattix
{

/** An audio node that drives any node object through its `OpaqueNode`. Bypass leaves the
    audio alone but still prepares the object and passes it every event.
*/
class InterpretedNode  : public InterpretedNodeBase<WrapperNode>
{
public:
    InterpretedNode (DspNetwork* n, const juce::ValueTree& d);
    ~InterpretedNode() override;

    /** Makes a node for T and builds its parameters from T's descriptions; an editor the
        shared overrides hold for its factory path replaces the type's own.
    */
    template <typename T>
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)
    {
        auto* node = static_cast<InterpretedNode*> (createFor<InterpretedNode, T> (n, d));
        node->takeEditorOverride();

        if constexpr (! readsFramesOfOtherNodes<T>())
        {
            node->monoFrames = &processFramesOf<T, 1>;
            node->stereoFrames = &processFramesOf<T, 2>;
        }

        return node;
    }

    /** Replaces the editor factory by the one the shared overrides hold for the node's
        "FactoryPath", when they hold one.
    */
    void takeEditorOverride();

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void processMonoFrame (float& s) override;
    void processStereoFrame (float& l, float& r) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override;

    /** The object's own mono or stereo frame function (a derived node type gives none). */
    DirectFrame getDirectFrame (int numFrameChannels) noexcept override;

private:
    /** Node objects whose frames read what another node writes in the same block (a receive
        reads its send's cable frame by frame) declare `readsFramesOfOtherNodes` true.
    */
    template <typename T>
    static constexpr bool readsFramesOfOtherNodes()
    {
        if constexpr (requires { { T::readsFramesOfOtherNodes } -> std::convertible_to<bool>; })
            return T::readsFramesOfOtherNodes;
        else
            return false;
    }

    /** The object's frame function over a block, with the object's calls inlined into one
        loop: its state then stays in registers from frame to frame.
    */
    template <typename T, int NumChannels>
    static void processFramesOf (void* object, float* const* channels, int numSamples) noexcept
    {
        auto& o = *static_cast<T*> (object);

        if constexpr (requires { o.processFrames (channels, NumChannels, numSamples); })
            o.processFrames (channels, NumChannels, numSamples);
        else if constexpr (NumChannels == 1)
        {
            auto* const __restrict s = channels[0];

            for (int i = 0; i < numSamples; ++i)
            {
                auto x = s[i];
                o.processMonoFrame (x);
                s[i] = x;
            }
        }
        else
        {
            auto* const __restrict l = channels[0];
            auto* const __restrict r = channels[1];

            for (int i = 0; i < numSamples; ++i)
            {
                auto a = l[i], b = r[i];
                o.processStereoFrame (a, b);
                l[i] = a;
                r[i] = b;
            }
        }
    }

    DirectFrame::BlockFunction monoFrames = nullptr, stereoFrames = nullptr;
};

/** A node with a modulation output: after every call into the object it asks for a new
    modulation value and sends it through the output to the connected parameters.
*/
class InterpretedModNode  : public InterpretedNodeBase<ModulationSourceNode>
{
public:
    InterpretedModNode (DspNetwork* n, const juce::ValueTree& d);
    ~InterpretedModNode() override;

    template <typename T>
    static NodeBase* createNode (DspNetwork* n, juce::ValueTree d)  { return createFor<InterpretedModNode, T> (n, d); }

    void prepare (PrepareSpecs specs) override;
    void process (BlockData& d) override;
    void processFrame (FrameSamples& f) override;
    void processMonoFrame (float& s) override;
    void processStereoFrame (float& l, float& r) override;
    void handleOrvoEvent (orvo::OrvoEvent& e) override;
    void reset() override;

    bool isUsingNormalisedRange() const override        { return obj.isNormalisedModulation(); }
    parameter::dynamic_base_holder* getParameterHolder() override  { return holder.get(); }

private:
    void checkModulation() noexcept;

    parameter::dynamic_base_holder::Ptr holder { new parameter::dynamic_base_holder() };
};

} // namespace lattix
