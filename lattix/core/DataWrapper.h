#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/runtime_target/RuntimeTargetConnection.h"
#include "engine/modules/dsp/ParameterProperties.h"
#include "engine/processors/base/filter_base.h"
#include "lattix/core/MotherNode.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/dynamic_base_holder.h"

#include <type_traits>

namespace lattix
{
class NodeBase;
}

namespace lattix::wrap
{

//==============================================================================
/** The node object of class T followed by its one data slot D, which hands every data object
    it chooses to T. The slot reaches T through this part's own receiver: a display buffer
    handed over here takes the property object of the writer that now uses it.
*/
template <typename T, typename D>
struct init  : public ::lattix::data::base
{
    // The slot hands its object over only when it is bound: a node object that adapts the
    // data it is handed (a pack writer sizes its pack) then writes that into the node's tree
    // as a stored network always had it.
    init() = default;

    /** Forwards to T; a ring buffer refreshes its property object once T has taken it. */
    void setExternalData (::lattix::data::DataType t, orvo::ComplexDataUIBase* d, int index) override
    {
        orvo::SimpleRingBuffer::ScopedPropertyRefresh refresh (d);

        if constexpr (requires (T& x) { x.setExternalData (t, d, index); })
            object.setExternalData (t, d, index);
    }

    T object;
    D slot { *this, 0 };
};

//==============================================================================
/** A node object of class T with one dynamic complex-data slot D (a table, slider pack, audio
    file, filter or display buffer slot) that lives inside the object: the slot makes the data
    editable, shareable with the owning processor's data and visible in the node's editor.

    It declares no data counts of its own, so its node builds no separate slot holder. Every
    entry point is T's except the initialise (T's, then the slot's binding), the data hand-over
    (through the slot's receiver) and the runtime-target hook (T's, or none).
*/
template <typename T, typename D>
class data  : public ::lattix::data::pimpl::provider_base,
              public init<T, D>
{
public:
    using WrappedType = T;
    using SlotType = D;

    static constexpr bool isPolyphonic = T::isPolyphonic;
    static constexpr bool isProcessingOrvoEvent = T::isProcessingOrvoEvent;
    static constexpr bool isNormalisedModulation = T::isNormalisedModulation;

    // the defaults of a type that declares none
    static constexpr int numChannels = [] { if constexpr (requires { { &T::numChannels } -> std::same_as<const int*>; }) return T::numChannels; else return -1; }();
    static constexpr bool hasTail = [] { if constexpr (requires { { &T::hasTail } -> std::same_as<const bool*>; }) return T::hasTail; else return true; }();
    static constexpr bool canBeSuspended = [] { if constexpr (requires { { &T::canBeSuspended } -> std::same_as<const bool*>; }) return T::canBeSuspended; else return false; }();

    // a frame container may run T's frames run by run only where T reads no other node's frames
    static constexpr bool readsFramesOfOtherNodes = [] { if constexpr (requires { { T::readsFramesOfOtherNodes } -> std::convertible_to<bool>; }) return (bool) T::readsFramesOfOtherNodes; else return false; }();

    data()
    {
        masterReference.clear();

        if constexpr (std::is_base_of_v<mothernode, T>)
            static_cast<mothernode&> (this->object).dataProvider = this;
    }

    ~data() override
    {
        // Before any part of the node goes (the object's vtable included): another thread's
        // notification or hand-over must not reach the object while it is destroyed. A class
        // derived from this one calls it in its own destructor as well.
        this->slot.detach();

        // An object that listens to its pack itself reaches the slot through the provider
        // from the pack's edits on any thread: it stops listening before the provider goes.
        if constexpr (requires (T& t) { t.leavePack(); })
            this->object.leavePack();

        if constexpr (std::is_base_of_v<mothernode, T>)
            static_cast<mothernode&> (this->object).dataProvider = nullptr;

        masterReference.clear();
    }

    static juce::Identifier getStaticId()               { return T::getStaticId(); }
    static juce::String getDescription()                { return T::getDescription(); }

    ::lattix::data::pimpl::dynamic_base* getDataSlot() override    { return &this->slot; }

    T& getWrappedObject() noexcept                      { return this->object; }
    const T& getWrappedObject() const noexcept          { return this->object; }

    /** T's mothernode part, which the node's editor receives; null when T has none. */
    mothernode* getMotherNode() noexcept
    {
        if constexpr (std::is_base_of_v<mothernode, T>)
            return &static_cast<mothernode&> (this->object);
        else
            return nullptr;
    }

    void prepare (PrepareSpecs specs)                   { this->object.prepare (specs); }
    void reset()                                        { this->object.reset(); }
    void process (BlockData& d)                         { this->object.process (d); }
    void processMonoFrame (float& x)                    { this->object.processMonoFrame (x); }
    void processStereoFrame (float& l, float& r)        { this->object.processStereoFrame (l, r); }

    /** T's own block of frames, where it has one. */
    void processFrames (float* const* channels, int numChannels, int numSamples) noexcept
        requires requires (T& t) { t.processFrames (channels, numChannels, numSamples); }
    {
        this->object.processFrames (channels, numChannels, numSamples);
    }
    void handleOrvoEvent (orvo::OrvoEvent& e)           { this->object.handleOrvoEvent (e); }
    decltype (auto) handleModulation (double& v)        { return this->object.handleModulation (v); }

    void createParameters (parameter::data::List& l)    { this->object.createParameters (l); }

    void loadParameterProperties (modulation::ParameterProperties& p) requires requires (T& t, modulation::ParameterProperties& x) { t.loadParameterProperties (x); }
    {
        this->object.loadParameterProperties (p);
    }

    /** T's own initialise with the node, then the slot's binding into the node's tree and the
        owning processor's data.
    */
    void initialise (NodeBase* n)
    {
        if constexpr (requires (T& t, NodeBase* x) { t.initialise (x); })
            this->object.initialise (n);

        this->slot.initialise (n);
    }

    void connectToRuntimeTarget (bool add, const orvo::runtime_target::connection& c)
        requires requires (T& t, const orvo::runtime_target::connection& x) { t.connectToRuntimeTarget (true, x); }
    {
        this->object.connectToRuntimeTarget (add, c);
    }

    /** The output holder of a control node T, for the node's creator. */
    static parameter::dynamic_base_holder* getOutput (void* o) requires requires (void* x) { T::getOutput (x); }
    {
        return T::getOutput (&static_cast<data*> (o)->object);
    }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (data)
    JUCE_DECLARE_NON_COPYABLE (data)
};

//==============================================================================
/** The object inside a wrapper that has one (`getWrappedObject`), else the object itself. */
template <typename T>
auto& innermostObject (T& object) noexcept
{
    if constexpr (requires { object.getWrappedObject(); })
        return innermostObject (object.getWrappedObject());
    else
        return object;
}

/** The data slot provider of a node object: a data wrapper, or one inside another wrapper. */
template <typename T>
::lattix::data::pimpl::provider_base* findDataProvider (T& object) noexcept
{
    if constexpr (std::is_base_of_v<::lattix::data::pimpl::provider_base, T>)
        return &object;
    else if constexpr (requires { object.getWrappedObject(); })
        return findDataProvider (object.getWrappedObject());
    else
        return nullptr;
}

} // namespace lattix::wrap
