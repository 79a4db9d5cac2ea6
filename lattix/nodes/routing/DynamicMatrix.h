#pragma once

#include "engine/processors/routing/RoutableProcessor.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/properties/NodeProperty.h"

#include <atomic>
#include <cstdint>

namespace lattix
{
class NodeBase;
}

namespace lattix::routing
{

/** A routing matrix of up to eight channels: each source channel adds into its destination
    and its send channel. The matrix itself is edited on the message thread and kept in the
    "EmbeddedData" property as compressed text; the audio thread reads only two small tables
    refreshed after every change. Blocks of nine or more channels pass unchanged.
*/
class dynamic_matrix  : public orvo::RoutableProcessor
{
public:
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;
    static constexpr int maxChannels = 16;
    static constexpr int maxProcessedChannels = 8;

    static juce::Identifier getStaticId()       { return "matrix"; }
    static juce::String getDescription()        { return "A dynamic routing matrix for any arbitrary channel routing"; }

    dynamic_matrix();
    ~dynamic_matrix() override;

    void initialise (NodeBase* node);
    void prepare (PrepareSpecs specs);

    void reset() noexcept                               {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }
    void createParameters (parameter::data::List&)      {}

    void process (BlockData& d) noexcept;
    void processMonoFrame (float& s) noexcept           { processFrame (&s, 1); }

    void processStereoFrame (float& l, float& r) noexcept
    {
        float f[2] = { l, r };
        processFrame (f, 2);
        l = f[0];
        r = f[1];
    }

    /** The audio thread's copy of a source's destination or send channel, -1 for none. */
    int getDestination (int source) const noexcept      { return destinations[(size_t) source].load (std::memory_order_relaxed); }
    int getSend (int source) const noexcept             { return sendChannels[(size_t) source].load (std::memory_order_relaxed); }

    /** The matrix as stored text: a gzipped value tree in JUCE's own base-64 form. */
    static juce::String encode (const juce::ValueTree& matrixState);
    static juce::ValueTree decode (const juce::String& text);

    //==============================================================================
    void numSourceChannelsChanged() override            { updateFromMatrix(); }
    void numDestinationChannelsChanged() override       { updateFromMatrix(); }
    void connectionChanged() override                   { updateFromMatrix(); }

private:
    void updateFromMatrix();
    void refreshTables();
    void restoreFromText (const juce::String& text);
    void processFrame (float* f, int numChannels) noexcept;

    bool recursive = false;
    NodeBase* parentNode = nullptr;
    std::atomic<std::int8_t> destinations[maxChannels];
    std::atomic<std::int8_t> sendChannels[maxChannels];
    NodePropertyT<juce::String> internalData { "EmbeddedData", "" };

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_matrix)
};

} // namespace lattix::routing
