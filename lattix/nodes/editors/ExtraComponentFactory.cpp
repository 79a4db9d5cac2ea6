#include "lattix/nodes/editors/ExtraComponentFactory.h"

#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/analysis/AnalyserEditor.h"
#include "lattix/nodes/analysis/AnalyserNode.h"
#include "lattix/nodes/control/BipolarEditor.h"
#include "lattix/nodes/control/BlendEditor.h"
#include "lattix/nodes/control/BranchEditor.h"
#include "lattix/nodes/control/CloneCableEditor.h"
#include "lattix/nodes/control/CompareEditor.h"
#include "lattix/nodes/control/FileAnalyserEditor.h"
#include "lattix/nodes/control/ConverterEditor.h"
#include "lattix/nodes/control/InputToggleEditor.h"
#include "lattix/nodes/control/IntensityEditor.h"
#include "lattix/nodes/control/LogicOpEditor.h"
#include "lattix/nodes/control/MidiCcEditor.h"
#include "lattix/nodes/control/MidiLogicEditor.h"
#include "lattix/nodes/control/MinmaxEditor.h"
#include "lattix/nodes/control/PmaEditor.h"
#include "lattix/nodes/control/ResetterEditor.h"
#include "lattix/nodes/control/SliderPackNodes.h"
#include "lattix/nodes/control/SliderbankEditor.h"
#include "lattix/nodes/control/SmoothedParameter.h"
#include "lattix/nodes/control/SmootherEditor.h"
#include "lattix/nodes/control/TempoDisplay.h"
#include "lattix/nodes/control/TransportDisplay.h"
#include "lattix/nodes/control/XFader.h"
#include "lattix/nodes/control/XFaderEditor.h"
#include "lattix/nodes/control/XyEditor.h"
#include "lattix/nodes/dynamics/UpDownEditor.h"
#include "lattix/nodes/control/BranchCable.h"
#include "lattix/nodes/control/FileAnalyserEditor.h"
#include "lattix/nodes/editors/DataSlotEditor.h"
#include "lattix/nodes/editors/ExtraDragWrapper.h"
#include "lattix/nodes/editors/MultiOutputWrapper.h"
#include "lattix/nodes/envelope/AhdsrNode.h"
#include "lattix/nodes/envelope/EnvelopeDisplay.h"
#include "lattix/nodes/envelope/FlexAhdsrNode.h"
#include "lattix/nodes/envelope/SimpleArNode.h"
#include "lattix/nodes/envelope/VoiceManagerEditor.h"
#include "lattix/nodes/envelope/VoiceManagerNode.h"
#include "lattix/nodes/fx/BitcrushEditor.h"
#include "lattix/nodes/fx/PhaseDelayEditor.h"
#include "lattix/nodes/fx/ReverbEditor.h"
#include "lattix/nodes/fx/SampleAndHoldEditor.h"
#include "lattix/nodes/math/MapEditor.h"

#include <atomic>

namespace lattix
{

namespace
{
    std::atomic<ExtraComponentFactory::CreateFunction> localCableEditorCreator { nullptr };

    /** The local cable's editor where the network editor installed it, else its drag handle. */
    juce::Component* createLocalCableEditor (void* nodeObject, orvo::PooledUIUpdater* updater)
    {
        if (auto c = localCableEditorCreator.load())
            return c (nodeObject, updater);

        return ExtraComponentFactory::createModulationHandle (nodeObject, updater);
    }

    template <typename EditorType>
    juce::Component* create (void*, orvo::PooledUIUpdater* updater)
    {
        return new EditorType (updater);
    }

    /** A control node's editor with the drag handle of its output. */
    template <typename EditorType, int N>
    juce::Component* createWithHandle (void*, orvo::PooledUIUpdater* updater)
    {
        return new extra_drag_wrapper<EditorType, N> (updater);
    }

    /** A node with an output list: its editor above the list's drag sources. The object is
        the node's mothernode part; another kind gives an empty reference.
    */
    template <typename T, typename EditorType>
    juce::Component* createWithOutputList (void* nodeObject, orvo::PooledUIUpdater* updater)
    {
        return new parameter::ui::multi_output_wrapper<T, EditorType> (dynamic_cast<T*> (static_cast<mothernode*> (nodeObject)), updater);
    }

    /** The tempo display reads the node's first base, which every voice form of "tempo_sync"
        puts at its start.
    */
    juce::Component* createTempoDisplay (void* nodeObject, orvo::PooledUIUpdater* updater)
    {
        return new control::TempoDisplay (static_cast<control::tempo_sync_base*> (nodeObject), updater);
    }

    /** An editor of a node part reached from the node's mothernode part (null when it has none). */
    template <typename EditorType, typename ObjectType>
    juce::Component* createForPart (void* nodeObject, orvo::PooledUIUpdater* updater)
    {
        return new EditorType (dynamic_cast<ObjectType*> (static_cast<mothernode*> (nodeObject)), updater);
    }

    /** "ppq" and "transport": the display reads the clock of the node component it sits in. */
    juce::Component* createTransportDisplay (void*, orvo::PooledUIUpdater* updater)
    {
        return new control::TransportDisplay (updater);
    }

    /** The display of the analyser's ring buffer, the object its data slot uses; an empty editor
        without a slot.
    */
    juce::Component* createAnalyserEditor (void* dataSlot, orvo::PooledUIUpdater* updater)
    {
        auto* slot = static_cast<data::pimpl::dynamic_base*> (dataSlot);
        auto* buffer = slot != nullptr ? orvo::SimpleRingBuffer::fromComplexData (slot->getCurrentlyUsedData()) : nullptr;
        return new analyse::ui::AnalyserEditor (buffer, updater);
    }

    /** The editor of the node's first data slot, with or without the drag handle of its output. */
    template <bool WithDragHandle>
    juce::Component* createSlotEditor (void* dataSlot, orvo::PooledUIUpdater* updater)
    {
        return data::ui::pimpl::createSlotEditor (static_cast<data::pimpl::dynamic_base*> (dataSlot), updater, WithDragHandle);
    }

    /** The display buffer the node's data slot uses, or null. */
    orvo::SimpleRingBuffer* displayBufferOf (mothernode* m)
    {
        if (m != nullptr && m->dataProvider != nullptr)
            if (auto* slot = m->dataProvider->getDataSlot())
                return slot->getDisplayBuffer (0);

        return nullptr;
    }

    /** The output list ("CV", "Gate") of an envelope node object, or null. */
    parameter::dynamic_list* envelopeOutputsOf (mothernode* m)
    {
        if (auto* e = dynamic_cast<envelope::ahdsr<1>*> (m))              return &e->getOutputs();
        if (auto* e = dynamic_cast<envelope::ahdsr<256>*> (m))            return &e->getOutputs();
        if (auto* e = dynamic_cast<envelope::flex_ahdsr<1, parameter::dynamic_list, envelope::parameter_handler>*> (m))    return &e->getOutputs();
        if (auto* e = dynamic_cast<envelope::flex_ahdsr<256, parameter::dynamic_list, envelope::parameter_handler>*> (m))  return &e->getOutputs();
        if (auto* e = dynamic_cast<envelope::simple_ar<1>*> (m))          return &e->getOutputs();
        if (auto* e = dynamic_cast<envelope::simple_ar<256>*> (m))        return &e->getOutputs();
        return nullptr;
    }

    /** The graph editor of an envelope whose node type NodeType names its output labels. */
    template <typename DisplayType, typename NodeType>
    juce::Component* createEnvelopeGraph (void* nodeObject, orvo::PooledUIUpdater* updater)
    {
        auto* m = static_cast<mothernode*> (nodeObject);
        auto* display = new DisplayType (m, displayBufferOf (m), updater, NodeType::getStaticId());
        display->setOutputs (envelopeOutputsOf (m));
        return display;
    }

    /** The attack-release display reads "CV" from the node's output list, through a weak reference. */
    juce::Component* createArDisplay (void* nodeObject, orvo::PooledUIUpdater* updater)
    {
        auto* m = static_cast<mothernode*> (nodeObject);
        juce::WeakReference<mothernode> weak (m);

        auto cv = [weak]() -> double
        {
            auto* n = weak.get();

            if (auto* mono = dynamic_cast<envelope::simple_ar<1>*> (n))
                return mono->getOutputs().getLastValue (0);

            if (auto* poly = dynamic_cast<envelope::simple_ar<256>*> (n))
                return poly->getOutputs().getLastValue (0);

            return 0.0;
        };

        auto* display = new envelope::dynamic::env_display (m, displayBufferOf (m), cv, updater, envelope::simple_ar<1>::getStaticId());
        display->setOutputs (envelopeOutputsOf (m));
        return display;
    }
}

ExtraComponentFactory::ExtraComponentFactory()
{

    creators["analyse.fft"] = createAnalyserEditor;
    creators["analyse.oscilloscope"] = createAnalyserEditor;
    creators["analyse.goniometer"] = createAnalyserEditor;
    creators["control.intensity"] = createWithHandle<control::intensity_editor, 16>;
    creators["control.blend"] = createWithHandle<control::blend_editor, 1>;
    creators["control.bipolar"] = createWithHandle<control::bipolar_editor, 16>;
    creators["control.compare"] = createWithHandle<control::compare_editor, 8>;
    creators["control.logic_op"] = createWithHandle<control::logic_op_editor, 8>;
    creators["control.pma"] = createWithHandle<control::pma_editor, 16>;
    creators["control.pma_unscaled"] = createWithHandle<control::pma_editor, 16>;
    creators["control.minmax"] = create<control::minmax_editor>;
    creators["control.xfader"] = createWithOutputList<control::xfader<parameter::dynamic_list, faders::dynamic>, control::xfader_editor>;
    creators["control.branch_cable"] = createWithOutputList<control::branch_base<parameter::dynamic_list>, control::branch_editor>;
    creators["control.clone_forward"] = createModulationHandle;
    creators["routing.local_cable"] = createLocalCableEditor;
    creators["routing.local_cable_unscaled"] = createLocalCableEditor;

    // the timer is a modulation source whose type makes no editor, not even the bare handle
    creators["control.timer"] = [] (void*, orvo::PooledUIUpdater*) -> juce::Component* { return nullptr; };
    creators["control.clone_cable"] = [] (void* object, orvo::PooledUIUpdater* updater) -> juce::Component*
    {
        return new duplilogic::dynamic::editor (static_cast<duplilogic::dynamic::editor::CloneCable*> (object), updater);
    };
    creators["control.midi"] = [] (void* object, orvo::PooledUIUpdater* updater) -> juce::Component*
    {
        auto* m = dynamic_cast<control::midi<midi_logic::dynamic>*> (static_cast<mothernode*> (object));
        return new midi_logic::dynamic::editor (m != nullptr ? &m->logic : nullptr, updater);
    };
    creators["control.midi_cc"] = [] (void* object, orvo::PooledUIUpdater* updater) -> juce::Component*
    {
        return new control::midi_cc_editor (dynamic_cast<control::midi_cc_editor::MidiCc*> (static_cast<mothernode*> (object)), updater);
    };
    creators["control.xy"] = createForPart<control::xy_editor, control::xy<>>;
    creators["control.resetter"] = createForPart<control::resetter_editor, control::resetter<>>;
    creators["control.input_toggle"] = createForPart<control::input_toggle_editor, control::input_toggle_base>;
    for (auto path : { "control.smoothed_parameter", "control.smoothed_parameter_unscaled" })
        creators[path] = [] (void* object, orvo::PooledUIUpdater* updater) -> juce::Component*
        {
            auto* s = dynamic_cast<control::smoothed_parameter_base*> (static_cast<mothernode*> (object));
            return new smoothers::dynamic_base::editor (s != nullptr ? s->getSmootherObject() : nullptr, updater);
        };
    creators["control.clone_pack"] = createSlotEditor<true>;
    creators["control.cable_pack"] = createSlotEditor<true>;
    creators["control.cable_table"] = createSlotEditor<true>;
    creators["control.file_analyser"] = [] (void* object, orvo::PooledUIUpdater* updater) -> juce::Component*
    {
        return new file_analysers::dynamic::editor (static_cast<mothernode*> (object), updater);
    };
    creators["control.sliderbank"] = [] (void* object, orvo::PooledUIUpdater* updater) -> juce::Component*
    {
        return new control::sliderbank_editor (dynamic_cast<control::sliderbank<>*> (static_cast<mothernode*> (object)), updater);
    };
    creators["control.pack_resizer"] = createSlotEditor<true>;

    for (int n = 2; n <= 8; ++n)
        creators["control.pack" + juce::String (n) + "_writer"] = createSlotEditor<false>;

    creators["core.granulator"] = createSlotEditor<false>;

    // the table modulator's curve above the drag handle of its output
    creators["core.table"] = createSlotEditor<true>;

    // the filters draw their response from the slot's filter data; the convolution shows its
    // impulse response file
    for (auto filter : { "one_pole", "svf", "svf_eq", "biquad", "ladder", "ring_mod", "moog", "allpass", "linkwitzriley", "convolution" })
        creators["filters." + juce::String (filter)] = createSlotEditor<false>;

    creators["core.stretch_player"] = createSlotEditor<false>;

    // the file nodes show their audio file; the oscillator's display buffer brings the
    // waveform preview; the lookup-table math nodes show their curve
    for (auto path : { "core.file_player", "core.recorder", "core.oscillator", "math.table", "math.pack", "jdsp.jlinkwitzriley" })
        creators[path] = createSlotEditor<false>;

    // the modulation sources that plot their output on a display buffer, with the drag handle
    // of that output
    for (auto path : { "core.extra_mod", "core.global_mod", "core.pitch_mod", "core.matrix_mod", "core.ramp",
                       "core.clock_ramp", "core.peak", "core.peak_unscaled", "dynamics.comp", "dynamics.gate",
                       "dynamics.limiter", "dynamics.envelope_follower", "jdsp.jcompressor" })
        creators[path] = createSlotEditor<true>;
    creators["dynamics.updown_comp"] = [] (void* dataSlot, orvo::PooledUIUpdater* updater) -> juce::Component*
    {
        return new dynamics::updown_editor (static_cast<data::pimpl::dynamic_base*> (dataSlot), updater);
    };
    creators["control.converter"] = createWithHandle<control::converter_editor, 16>;
    creators["control.tempo_sync"] = createTempoDisplay;
    creators["control.transport"] = createTransportDisplay;
    creators["control.ppq"] = createTransportDisplay;
    creators["envelope.ahdsr"] = createEnvelopeGraph<envelope::dynamic::ahdsr_display, envelope::ahdsr<1>>;
    creators["envelope.flex_ahdsr"] = createEnvelopeGraph<envelope::dynamic::flex_ahdsr_display, envelope::flex_ahdsr<1, parameter::dynamic_list, envelope::parameter_handler>>;
    creators["envelope.simple_ar"] = createArDisplay;
    creators["envelope.voice_manager"] = [] (void* object, orvo::PooledUIUpdater* updater) -> juce::Component*
    {
        return new envelope::voice_manager_editor (static_cast<envelope::voice_manager*> (object), updater);
    };

    // the silence killer of either voice count is handed over as its mothernode part
    creators["envelope.silent_killer"] = [] (void* object, orvo::PooledUIUpdater* updater) -> juce::Component*
    {
        return new envelope::voice_manager_editor (dynamic_cast<envelope::voice_manager_base*> (static_cast<mothernode*> (object)), updater);
    };
}

ExtraComponentFactory::CreateFunction ExtraComponentFactory::getCreator (const juce::String& factoryPath) const
{
    const auto it = creators.find (factoryPath);
    return it != creators.end() ? it->second : nullptr;
}

void ExtraComponentFactory::addEditorOverrides (NodeEditorOverrides::Entries& entries)
{
    // the plain effect and curve nodes whose types bring no editor of their own
    entries["fx.bitcrush"] = create<fx::bitcrush_editor>;
    entries["fx.sampleandhold"] = create<fx::sampleandhold_editor>;
    entries["fx.phase_delay"] = create<fx::phase_delay_editor>;
    entries["fx.reverb"] = create<fx::reverb_editor>;
    entries["math.map"] = create<math::map_editor>;
}

juce::Component* ExtraComponentFactory::createModulationHandle (void*, orvo::PooledUIUpdater* updater)
{
    return LattixExtraComponentBase::createModulationHandle (updater);
}

void ExtraComponentFactory::setLocalCableEditorCreator (CreateFunction creator) noexcept
{
    localCableEditorCreator.store (creator);
}

bool ExtraComponentFactory::editsDataSlot (const juce::String& factoryPath)
{
    // the data nodes whose display is their data; the other data-wrapped types (the file
    // analyser, the envelopes, fm, the chorus, the reverb, the bitcrusher, the matrix) draw
    // from their object
    static const juce::StringArray slotEditors {
        "control.clone_pack", "control.cable_pack", "control.cable_table",
        "control.pack_resizer", "control.pack2_writer", "control.pack3_writer", "control.pack4_writer",
        "control.pack5_writer", "control.pack6_writer", "control.pack7_writer", "control.pack8_writer", "math.table", "core.table", "core.file_player", "core.stretch_player",
        "core.granulator", "core.matrix_mod", "core.extra_mod", "core.global_mod", "core.pitch_mod", "core.clock_ramp",
        "core.peak", "core.peak_unscaled", "core.recorder", "math.pack", "jdsp.jlinkwitzriley",
        "core.ramp", "core.oscillator", "dynamics.comp", "dynamics.gate", "dynamics.limiter",
        "dynamics.updown_comp", "dynamics.envelope_follower", "filters.convolution", "filters.ladder",
        "filters.linkwitzriley", "filters.moog", "filters.allpass", "filters.ring_mod", "filters.one_pole",
        "filters.svf_eq", "filters.svf", "filters.biquad", "jdsp.jcompressor", "analyse.fft",
        "analyse.goniometer", "analyse.oscilloscope"
    };

    return slotEditors.contains (factoryPath);
}

juce::StringArray ExtraComponentFactory::getFactoryPaths() const
{
    juce::StringArray paths;

    for (const auto& [path, creator] : creators)
        paths.add (path);

    return paths;
}

ExtraComponentFactory::CreateFunction lookupEditorFactory (const ExtraComponentFactory& registry, const juce::ValueTree& nodeTree)
{
    return registry.getCreator (nodeTree.getProperty ("FactoryPath").toString());
}

} // namespace lattix
