#pragma once

#include "lattix/core/data/dynamic_base.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/ParameterHandOver.h"
#include "lattix/nodes/faust/FaustBaseWrapper.h"
#include "lattix/nodes/faust/FaustParameterList.h"

#include <concepts>
#include <memory>

namespace lattix::faust
{

namespace detail
{
/** The lifecycle flags a compiled effect's metadata class may state (`hasTail`,
    `canBeSuspended`); a metadata class that states none gives the node no flags, so the
    holder keeps its own.
*/
template <typename MetaDataClass>
struct faust_lifecycle_flags {};

template <typename MetaDataClass>
    requires requires { { MetaDataClass::hasTail } -> std::convertible_to<bool>;
                        { MetaDataClass::canBeSuspended } -> std::convertible_to<bool>; }
struct faust_lifecycle_flags<MetaDataClass>
{
    static constexpr bool hasTail = MetaDataClass::hasTail;
    static constexpr bool canBeSuspended = MetaDataClass::canBeSuspended;
};
} // namespace detail

/** A generated Faust class run as a node with NV voices (1 or 256). The first voice's DSP object
    is made with the node; a polyphonic node makes the others when it is prepared, up to the
    voice count of the module that hosts it (all NV without one), as their memory adds up to
    hundreds of megabytes. Its controls become the node's parameters in declaration order, and
    note events drive its "gate", "freq" and "gain" controls. Its tail and suspend flags are
    those its metadata class states, if any.
*/
template <int NV, typename ParameterClass, typename DspClass, typename MetaDataClass, int NumChannels>
class faust_static_wrapper  : public data::base,
                              public faust_base_wrapper<NV, ParameterClass>,
                              public detail::faust_lifecycle_flags<MetaDataClass>
{
public:
    static_assert (NV == 1 || NV == 256, "a Faust node has one voice or 256");

    using Base = faust_base_wrapper<NV, ParameterClass>;
    using Parameter = typename Base::UiType::Parameter;

    static constexpr bool isPolyphonic = NV > 1;
    // Only the voice form asks for the notes of its voice; the one-voice form still gets the
    // events its host passes on, and its gate, freq and gain controls follow them.
    static constexpr bool isProcessingOrvoEvent = NV > 1;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numChannels = NumChannels;

    static juce::Identifier getStaticId()       { return MetaDataClass::getStaticId(); }
    static juce::String getDescription()        { return {}; }

    faust_static_wrapper()
    {
        addVoice();
        handOver.setNumSlots ((int) this->ui.parameters.size());
    }

    void prepare (PrepareSpecs specs) override
    {
        ownHandler = specs.voiceIndex;
        handOver.prepare (ownHandler);
        Base::prepare (specs);

        if constexpr (NV > 1)
        {
            const auto hostVoices = ownHandler != nullptr ? ownHandler->getNumVoices() : 0;
            const auto wanted = hostVoices > 0 ? juce::jmin (NV, hostVoices) : NV;

            if (numAllocated < wanted)
            {
                // Registering must fill the next free slot of each control whatever voice the
                // preparing thread's handler names.
                this->ui.setHandler (nullptr);

                while (numAllocated < wanted)
                    addVoice();

                this->ui.setHandler (ownHandler);
            }
        }
    }

    /** The number of voices whose DSP object exists. */
    int getNumAllocatedVoices() const noexcept              { return numAllocated; }

    /** The bytes of the DSP objects the node holds. */
    size_t getDspMemoryBytes() const noexcept               { return sizeof (DspClass) * (size_t) numAllocated; }

    void reset() noexcept
    {
        // a host resets on its own thread too: that makes the thread no renderer
        handOver.applyWaiting (ownHandler);
        this->resetDsps();
    }

    void process (BlockData& d) noexcept
    {
        handOver.beginRender (ownHandler);
        this->processBlock (d.channels, d.numSamples, d.numChannels);
    }

    void processMonoFrame (float&) noexcept                 {}
    void processStereoFrame (float&, float&) noexcept       {}
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept      { this->handleVoiceEvent (e); }
    bool handleModulation (double&) noexcept                { return false; }
    void setExternalData (data::DataType, orvo::ComplexDataUIBase*, int) override {}

    void createParameters (parameter::data::List& l)
    {
        int index = 0;

        for (auto& p : this->ui.parameters)
        {
            parameter::data d;
            d.id = p->label;

            switch (p->kind)
            {
                case Base::UiType::Button:
                case Base::UiType::CheckButton:
                    d.range = ParameterRange (0.0, 1.0, 0.0, 1.0);
                    d.valueNames = { "off", "on" };
                    break;

                case Base::UiType::VerticalSlider:
                case Base::UiType::HorizontalSlider:
                case Base::UiType::NumEntry:
                    d.range = ParameterRange (p->minimum, p->maximum, p->step, 1.0);
                    break;

                default:
                    d.id = "invalid";
                    d.range = ParameterRange (0.0, 1.0);
                    break;
            }

            d.defaultValue = p->initialValue;
            // the zones are plain floats the DSP object reads: only the rendering thread writes them
            d.callback = handOver.getCallback (index++, { p.get(), &Parameter::setValueCallback });
            l.add (d);
        }
    }

    /** The DSP object of a voice (for inspection); only for voices below the allocated count. */
    DspClass& getDsp (int voice) noexcept                   { return *objects[(size_t) voice]; }

private:
    /** Makes the next voice's DSP object, registers its controls and gives them the values the
        first voice's controls hold (the declared ones for the note controls, which follow each
        voice's own notes); initialised at once when the node is prepared. Never on the audio
        thread.
    */
    void addVoice()
    {
        const auto v = numAllocated;
        jassert (v < NV);

        // value-initialised: the fields read 0 until init, like a zero-filled node
        objects[(size_t) v].reset (new DspClass());
        auto* d = objects[(size_t) v].get();
        d->buildUserInterface (&this->ui);

        if (v > 0 && this->sampleRate > 0)
            d->init (this->sampleRate);

        // Preparing keeps the values the zones hold, so they must hold them before the first
        // initialisation.
        for (auto& p : this->ui.parameters)
        {
            if (auto* z = p->zones[(size_t) v])
            {
                const auto isVoiceControl = p->label == "freq" || p->label == "gate" || p->label == "gain";
                *z = (v == 0 || isVoiceControl || p->zones[0] == nullptr) ? p->initialValue : *p->zones[0];
            }
        }

        for (auto& p : this->ui.outputs)
            if (auto* z = p->zones[(size_t) v])
                *z = 0.0f;

        this->dsps[(size_t) v] = d;
        numAllocated = v + 1;
    }

    VoiceIndexHandler* ownHandler = nullptr;
    parameter::ParameterHandOver handOver;
    std::array<std::unique_ptr<DspClass>, (size_t) NV> objects;
    int numAllocated = 0;
};

} // namespace lattix::faust
