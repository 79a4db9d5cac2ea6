#pragma once

#include "lattix/core/NodeContainer.h"

namespace lattix
{

/** The base of the containers that run their children one after another on the same signal
    ("chain", "modchain", "midichain", "no_midi", "soft_bypass", "offline" and the block-size
    containers). `DynamicSerialProcessor` is the child runner they share.
*/
class SerialNode  : public NodeBase,
                    public NodeContainer
{
public:
    /** Runs the container's children in order; it does not look at bypass flags. All of its
        processing is audio-thread code.
    */
    class DynamicSerialProcessor
    {
    public:
        virtual ~DynamicSerialProcessor() = default;

        void initialise (NodeContainer* c) noexcept         { parent = c; }

        void process (BlockData& d) noexcept;
        void processFrame (FrameSamples& f) noexcept;
        void processMonoFrame (float* s) noexcept;
        void processStereoFrame (float* s) noexcept;
        void handleOrvoEvent (orvo::OrvoEvent& e) noexcept;
        void reset() noexcept;

    private:
        NodeContainer* parent = nullptr;
    };

    SerialNode (DspNetwork* n, const juce::ValueTree& d);
    ~SerialNode() override;

    NodeBase* asNode() override                         { return this; }
    bool forEach (const std::function<bool (NodeBase*)>& f) override;
    bool isPolyphonic() const override;

    /** Connects a macro parameter (its id as source) to a target parameter. */
    juce::var addModulationConnection (const juce::var& source, Parameter* target) override;

protected:
    DynamicSerialProcessor obj;
};

} // namespace lattix
