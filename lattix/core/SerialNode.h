#pragma once

#include "lattix/core/ContainerNode.h"

namespace lattix
{

/** The base of the containers that run their children one after another on the same signal
    ("chain", "modchain", "midichain", "no_midi", "soft_bypass", "offline" and the block-size
    containers). `DynamicSerialProcessor` is the child runner they share.
*/
class SerialNode  : public ContainerNode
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

        /** A frame of one or two channels as a mono or stereo frame; other counts pass. */
        void processMonoOrStereoFrame (FrameSamples& f) noexcept;

        /** A stereo frame held in two samples. */
        void processStereoSamples (float& l, float& r) noexcept;
        void handleOrvoEvent (orvo::OrvoEvent& e) noexcept;
        void reset() noexcept;

    private:
        NodeContainer* parent = nullptr;
    };

    SerialNode (DspNetwork* n, const juce::ValueTree& d);
    ~SerialNode() override;


protected:
    DynamicSerialProcessor obj;
};

} // namespace lattix
