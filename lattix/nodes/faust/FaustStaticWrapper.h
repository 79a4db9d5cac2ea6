#pragma once

#include "lattix/core/data/dynamic_base.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/ParameterHandOver.h"
#include "lattix/nodes/faust/FaustBaseWrapper.h"
#include "lattix/nodes/faust/FaustParameterList.h"

namespace lattix::faust
{

/** A generated Faust class run as a node with NV voices (1 or 256): the DSP objects live inside
    the node object, so all of a polyphonic node's memory is made with the node, off the audio
    thread. Its controls become the node's parameters in declaration order, and note events
    drive its "gate", "freq" and "gain" controls.
*/
template <int NV, typename ParameterClass, typename DspClass, typename MetaDataClass, int NumChannels>
class faust_static_wrapper  : public data::base,
                              public faust_base_wrapper<NV, ParameterClass>
{
public:
    static_assert (NV == 1 || NV == 256, "a Faust node has one voice or 256");

    using Base = faust_base_wrapper<NV, ParameterClass>;
    using Parameter = typename Base::UiType::Parameter;

    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numChannels = NumChannels;

    static juce::Identifier getStaticId()       { return MetaDataClass::getStaticId(); }
    static juce::String getDescription()        { return {}; }

    faust_static_wrapper()
    {
        for (int i = 0; i < NV; ++i)
            this->dsps[(size_t) i] = &objects[(size_t) i];

        for (auto& o : objects)
            o.buildUserInterface (&this->ui);

        // Preparing keeps the values the zones hold, so they must hold the declared initial
        // values before the first initialisation (the objects' fields are undefined until then).
        for (auto& p : this->ui.parameters)
            p->setValue (p->initialValue);

        for (auto& p : this->ui.outputs)
            p->setValue (0.0);

        handOver.setNumSlots ((int) this->ui.parameters.size());
    }

    void prepare (NodeSpecs specs) override
    {
        ownHandler = specs.voiceIndex;
        handOver.prepare (ownHandler);
        Base::prepare (specs);
    }

    void reset() noexcept
    {
        handOver.beginRender (ownHandler);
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

    /** The DSP object of a voice (for inspection). */
    DspClass& getDsp (int voice) noexcept                   { return objects[(size_t) voice]; }

private:
    VoiceIndexHandler* ownHandler = nullptr;
    parameter::ParameterHandOver handOver;
    std::array<DspClass, (size_t) NV> objects;
};

} // namespace lattix::faust
