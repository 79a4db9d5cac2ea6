#pragma once

#include "engine/main_controller/tempo/TempoListener.h"
#include "engine/modules/stretch/DllBoundaryTempoSyncer.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/rnbo/CoreObject.h"

#include <array>
#include <memory>

namespace lattix::wrap
{

/** The runtime's event handler of an RNBO node: it passes the notice of waiting events on to
    the event interface the runtime links to it, and would show the display values of the
    node's data slots (a patch that declares no external data has none).
*/
class rnbo_data_handler  : public RNBO::EventHandler
{
public:
    void eventsAvailable() override
    {
        if (linkedInterface != nullptr)
            linkedInterface->eventsAvailable();
    }

    void handleMessageEvent (RNBO::MessageTag, RNBO::MessageTag, RNBO::ParameterValue) override {}

    /** The runtime's event interface; null until linked. */
    RNBO::EventHandler* linkedInterface = nullptr;
};

//==============================================================================
/** An RNBO patch run as a node: it owns the runtime's core object that runs the patch, turns
    the patch's visible parameters into node parameters and forwards processing and events.
    The patch is made with the node, and its buffers in prepare, both off the audio thread.

    When tempo listening is switched on, the first prepare registers the node with the
    network's tempo syncer, which then hands the host's tempo and transport to the patch.
*/
template <typename PatchType, int NV>
class rnbo_wrapper  : public lattix::data::base,
                      public orvo::TempoListener
{
public:
    static_assert (NV == 1, "an RNBO node has one voice");

    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numChannels = 2;

    static juce::String getDescription()        { return {}; }

    rnbo_wrapper()
    {
        core.setEventHandler (&dataHandler);
        core.setPatcher (std::make_unique<PatchType>());

        for (int i = 0; i < (int) callbacks.size(); ++i)
            callbacks[(size_t) i] = { &core, i };
    }

    ~rnbo_wrapper() override
    {
        if (syncer != nullptr)
            syncer->deregisterItem (this);

        core.setEventHandler (nullptr);
    }

    void prepare (PrepareSpecs specs)
    {
        polyHandler = specs.voiceIndex;
        core.prepareToProcess ((double) (float) specs.sampleRate, specs.blockSize, true);
        core.scheduleMessage (RNBO::tag ("blocksize"), 0, (double) specs.blockSize);

        if (tempoListening && syncer == nullptr && polyHandler != nullptr && polyHandler->getTempoSyncer() != nullptr)
        {
            syncer = polyHandler->getTempoSyncer();
            syncer->registerItem (this);

            // told at once, as a registration does, so the patch starts at the host's tempo
            onTempoChange (syncer->getTempo());
            onTransportChange (syncer->isPlaying(), syncer->getPosition());
        }
    }

    /** Whether the next prepare registers with the network's tempo syncer (off by default). */
    void setTempoListening (bool shouldListen) noexcept     { tempoListening = shouldListen; }
    bool isRegisteredWithSyncer() const noexcept            { return syncer != nullptr; }

    //==============================================================================
    void onTempoChange (double bpm) override                { core.scheduleTempoEvent (bpm); }

    void onTransportChange (bool isPlaying, double ppqPosition) override
    {
        core.scheduleTransportEvent (isPlaying);
        core.scheduleBeatTimeEvent (ppqPosition);
    }

    void onResync (double ppqPosition) override             { core.scheduleBeatTimeEvent (ppqPosition); }

    /** The host's reset, as the message "reset": the patch takes it at once and clears its
        filters' history.
    */
    void reset() noexcept                       { core.scheduleMessage (RNBO::tag ("reset"), 0, 0.0); }

    void process (BlockData& d) noexcept
    {
        core.process (d.channels, d.numChannels, d.channels, d.numChannels, d.numSamples);
    }

    void processMonoFrame (float& x) noexcept
    {
        float* channels[1] = { &x };
        core.process (channels, 1, channels, 1, 1);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        float* channels[2] = { &l, &r };
        core.process (channels, 2, channels, 2, 1);
    }

    /** Notes and controllers reach the patch as MIDI messages. */
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        const auto channel = (std::uint8_t) (juce::jlimit (1, 16, e.getChannel()) - 1);
        std::uint8_t bytes[3];

        if (e.isNoteOn())
            bytes[0] = (std::uint8_t) (0x90 | channel), bytes[1] = (std::uint8_t) e.getNoteNumber(), bytes[2] = e.getVelocity();
        else if (e.isNoteOff())
            bytes[0] = (std::uint8_t) (0x80 | channel), bytes[1] = (std::uint8_t) e.getNoteNumber(), bytes[2] = 0;
        else if (e.isController())
            bytes[0] = (std::uint8_t) (0xB0 | channel), bytes[1] = (std::uint8_t) e.getControllerNumber(), bytes[2] = e.getControllerValue();
        else
            return;

        core.scheduleMidiEvent (bytes, 3);
    }

    bool handleModulation (double&) noexcept    { return false; }

    /** The patch declares no external data. */
    void setExternalData (lattix::data::DataType, orvo::ComplexDataUIBase*, int) override {}

    void createParameters (parameter::data::List& l)
    {
        for (int i = 0; i < core.getNumParameters() && i < (int) callbacks.size(); ++i)
        {
            RNBO::ParameterInfo info;

            // the record starts as the runtime's default: hidden, 0 .. 1
            info.visible = false;
            core.getParameterInfo (i, &info);

            if (! info.visible)
                continue;

            parameter::data d (core.getParameterName (i), ParameterRange (info.min, info.max, 0.0, 1.0), info.initialValue);
            d.callback = { &callbacks[(size_t) i], &ParameterTarget::call };

            if (info.enumValues != nullptr && info.steps > 0)
                for (int k = 0; k < info.steps; ++k)
                    d.valueNames.add (info.enumValues[k]);

            l.add (d);
        }
    }

    /** Parameter P of the patch, as a network's connection sets it. */
    template <int P>
    void setParameter (double v) noexcept       { core.setParameterValue (P, v, 0.0); }

    RNBO::CoreObject& getCore() noexcept        { return core; }

private:
    struct ParameterTarget
    {
        RNBO::CoreObject* core = nullptr;
        int index = 0;

        static void call (void* o, double v)
        {
            auto* t = static_cast<ParameterTarget*> (o);
            t->core->setParameterValue (t->index, v, 0.0);
        }
    };

    rnbo_data_handler dataHandler;
    kurn::Types::DllBoundaryTempoSyncer* syncer = nullptr;
    bool tempoListening = false;
    VoiceIndexHandler* polyHandler = nullptr;
    RNBO::CoreObject core;
    std::array<ParameterTarget, 20> callbacks;
};

} // namespace lattix::wrap
