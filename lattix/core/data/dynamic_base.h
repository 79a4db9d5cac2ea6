#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/processors/base/ExternalDataHolderWithForcedUpdate.h"
#include "engine/processors/base/filter_base.h"

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace orvo
{
class ProcessorWithExternalData;
}

namespace lattix
{
class NodeBase;
}

namespace lattix::data
{

namespace pimpl
{

/** What a node wrapper binds once the node is built in a network: its data slots. */
class base
{
public:
    virtual ~base() = default;

    /** Binds to the node that owns the slot, its tree and its processor. */
    virtual void initialise (NodeBase* node) = 0;
};

/** A node's dynamic data slot: uses the data object embedded in the node (stored as Base64 in
    "EmbeddedData") or, with an "Index" other than -1, the owning processor's object of its type
    at that index. Every change of the object in use is handed to the node as the writer of its
    network holder's connection lock (so no render is inside the network while the node's
    pointers change) and under the objects' write locks. When the owning processor tells its
    users of forced updates, a slot that re-binds asks the other slots to rebuild from the
    processor's object, and rebuilds when asked.

    Locks are taken in one order: the holder's write side, the slot's lock, the objects' write
    locks. On the thread that renders the network the holder's lock is never asked for (it may
    hold a read count of it): a hand-over asked for there is deferred to the message thread (the
    next tick of the processor's interface updater) or the next change of the slot. Under a data
    object's listener lock the holder's lock is not waited for either: a writer of it may be
    waiting for that listener lock.
*/
class dynamic_base  : public base,
                      public kurn::ExternalDataHolder,
                      public kurn::ExternalDataHolderWithForcedUpdate::ForcedUpdateListener,
                      public orvo::ComplexDataUIUpdaterBase::EventListener
{
public:
    dynamic_base (data::base& nodeData, DataType type, int index);
    ~dynamic_base() override;

    /** Binds the slot to its node's "ComplexData" tree and its processor and chooses the
        object; only then, with every part of the slot bound, it joins the processor's forced
        updates, which may come from another thread.
    */
    void initialise (NodeBase* node) override;

    /** Stops the processor's forced updates; waits for one being delivered on another thread.
        The destructor of every slot type calls it first: a delivery must not meet a slot whose
        derived parts are being destroyed.
    */
    void leaveForcedUpdateSource();

    /** Stops everything that reaches the slot from outside (the forced updates, the data
        object's notifications, the tree listeners, the deferred hand-over) and waits for a
        notification or hand-over in flight on another thread to end; no hand-over reaches the
        node afterwards. The node object's wrapper calls it before any part of the node goes,
        and every slot type's destructor calls it first. Never on the rendering thread; not
        while holding a data object's listener lock that another thread's notification waits
        for (the notifications here never wait for the slot, so holding its lock is fine).
    */
    void detach();

    /** Chooses the processor's object at the index, or the embedded one when there is none. */
    void setIndex (int newIndex, bool force);

    /** Hands the object in use to the node, with the render kept out; on the rendering thread
        it only defers the hand-over.
    */
    void updateData();

    /** True on the thread that renders the network: a registered audio or offline render
        thread, or (where the engine does not tell) the thread that rendered the network last,
        unless it is the message, loading or scripting thread. It may be inside the render.
    */
    bool isOnRenderingThread() const noexcept;

    /** Leaves the node's hand-over to a thread that may wait for the render: the message
        thread's next tick of the processor's interface updater, or the next change of the
        slot. Any thread, the audio thread included: no lock, no allocation.
    */
    void deferHandOver() noexcept;

    /** Does a deferred hand-over; message thread, holding nothing. */
    void runDeferredHandOver();

    /** Keeps "EmbeddedData" current when the embedded object changes, and refreshes the node. */
    void onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

    /** Another slot of the processor re-bound: a slot of the type that uses a processor object
        takes its stored index again, forced. Never waits for the slot: when another thread
        holds it, that thread does the rebuild before it lets go. Reached under a data object's
        listener lock (any listener of it writing a slot's tree) it never waits for the render
        either: the rebuild is deferred like a hand-over.
    */
    void forceRebuild (DataType t, int index) override;

    /** As a data holder the slot holds one object, of its own type. */
    int getNumDataObjects (DataType t) const noexcept override   { return t == dataType ? 1 : 0; }

    /** The embedded object. */
    virtual orvo::ComplexDataUIBase* getInternalData() const = 0;

    orvo::ComplexDataUIBase* getCurrentlyUsedData() const noexcept  { return currentlyUsedData.get(); }

    /** The object in use as the asked type; null when it is of another type or there is none.
        A slot holds one object, so the index is ignored.
    */
    orvo::Table* getTable (int) const                           { return dynamic_cast<orvo::Table*> (currentlyUsedData.get()); }
    orvo::SliderPackData* getSliderPack (int) const             { return dynamic_cast<orvo::SliderPackData*> (currentlyUsedData.get()); }
    orvo::MultiChannelAudioBuffer* getAudioFile (int) const     { return dynamic_cast<orvo::MultiChannelAudioBuffer*> (currentlyUsedData.get()); }
    orvo::FilterDataObject* getFilterData (int) const           { return dynamic_cast<orvo::FilterDataObject*> (currentlyUsedData.get()); }
    orvo::SimpleRingBuffer* getDisplayBuffer (int) const        { return dynamic_cast<orvo::SimpleRingBuffer*> (currentlyUsedData.get()); }

    // The data holder's getters: the same answers.
    orvo::Table* getTable (int i) override                      { return std::as_const (*this).getTable (i); }
    orvo::SliderPackData* getSliderPack (int i) override        { return std::as_const (*this).getSliderPack (i); }
    orvo::MultiChannelAudioBuffer* getAudioFile (int i) override { return std::as_const (*this).getAudioFile (i); }
    orvo::FilterDataObject* getFilterData (int i) override      { return std::as_const (*this).getFilterData (i); }
    orvo::SimpleRingBuffer* getDisplayBuffer (int i) override   { return std::as_const (*this).getDisplayBuffer (i); }
    juce::ValueTree getDataTree() const                 { return dataTree; }

    /** The node that owns the slot (null once it is gone). */
    NodeBase* getParentNode() const noexcept            { return parentNode.get(); }
    DataType getDataType() const noexcept               { return dataType; }
    orvo::ComplexDataUIBase::SourceWatcher& getSourceWatcher() noexcept    { return sourceWatcher; }

    /** "Tables", "SliderPacks", ... and "Table", "SliderPack", ... */
    static juce::Identifier getListId (DataType t);
    static juce::Identifier getSlotId (DataType t);

protected:
    /** The binding steps of `initialise`; a slot type that extends them calls this one first. */
    virtual void bind (NodeBase* node);

    orvo::ComplexDataUIBase* chooseObject (int newIndex) const;
    orvo::ProcessorWithExternalData* getProcessor() const;
    void onTreeChange (const juce::Identifier& id, const juce::var& v);

    /** Keeps the network's render out for its scope: the writer of the holder's connection
        lock, unless there is no holder or the calling thread renders the network.
    */
    class RenderExclusion
    {
    public:
        explicit RenderExclusion (const dynamic_base& slot) noexcept
        {
            if (auto* l = slot.getRenderLockToTake())
                lock.emplace (*l);
        }

    private:
        std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> lock;

        JUCE_DECLARE_NON_COPYABLE (RenderExclusion)
    };

    /** The holder's connection lock when the calling thread must take it before it changes
        what the node reads; null without holder, on the rendering thread, or when this thread
        writes it already.
    */
    orvo::SpinReadWriteLock* getRenderLockToTake() const noexcept;

    /** True when the render is kept out for this thread: it writes the holder's connection
        lock, or the network has no holder.
    */
    bool writesRenderLock() const noexcept;

    /** Runs a change of the slot under its lock, then what other threads asked for meanwhile,
        all with the render kept out.
    */
    template <typename F>
    void changeSlot (F&& change)
    {
        const RenderExclusion re (*this);

        {
            const juce::ScopedLock sl (slotLock);

            // a change that came in while the node is being destroyed
            if (detached.load())
                return;

            change();
        }

        runPendingWork();
    }

    /** A change of the slot asked for by its tree: under a data object's listener lock (the
        tree written by a listener of some object) it is left to the type's work
        (`runTypeWork`), which applies what the tree stores then; elsewhere it is a changeSlot.
    */
    template <typename F>
    void changeSlotFromTree (F&& change);

    /** Stores the embedded object in "EmbeddedData" when it is in use and differs. */
    void writeEmbeddedDataToTree();

    /** Does the rebuilds and refreshes asked for while the slot was held, unless another
        thread holds it now (that one then does them). A caller that may hold a data object's
        listener lock passes false: a rebuild's hand-over of a new object is deferred then
        instead of waiting for the render.
    */
    void runPendingWork (bool mayWaitForRender = true);

    /** Asks for the slot type's own work (`runTypeWork`) where the slot can't be waited for:
        on the message thread it runs now when the slot is free, else on the thread that holds
        it, before it lets go; elsewhere (and on the rendering thread) it is left to the
        deferred hand-over. Any thread.
    */
    void askForTypeWork();

    /** The slot type's work that reads the object in use and the slot tree; runs under the
        slot's lock on the message thread.
    */
    virtual void runTypeWork() {}

    /** Stops the slot type's own listeners; a type with some calls its base's afterwards. */
    virtual void leaveTypeListeners() {}

    // The slot's lock is held by these.
    void applyIndex (int newIndex, bool force);
    void useObject (orvo::ComplexDataUIBase* newObject);
    void updateDataLocked();

    juce::WeakReference<NodeBase> parentNode;
    data::base& nodeData;
    juce::WeakReference<kurn::ExternalDataHolderWithForcedUpdate> forcedUpdateSource;
    // A processor's object may die before the node (its owner is destroyed first): the slot
    // must not reach into it then.
    juce::WeakReference<orvo::ComplexDataUIBase> currentlyUsedData;
    juce::WeakReference<orvo::ComplexDataUIBase> lastHandedData;   // what the node took last
    orvo::ComplexDataUIBase::SourceWatcher sourceWatcher;
    const DataType dataType;
    const int index;
    juce::ValueTree dataTree;
    orvo::valuetree::PropertyListener treeListener;

    // The message thread changes "Index" while the loading thread's forced updates rebuild the
    // slot. Both choose and hand over the object under this lock. Data notifications and
    // forced updates come while the data's listener lock is held, which the slot takes to move
    // its registration: they never wait here but leave their work to the holder (the pending
    // flags), so the two locks are only ever waited for in one order.
    juce::CriticalSection slotLock;
    std::atomic<int> storedIndex { -1 };           // "Index", for threads that can't read the tree
    std::atomic<bool> usingEmbeddedData { false };
    std::atomic<bool> rebuildPending { false }, updatePending { false }, typeWorkPending { false };
    // an "Index" written under a data object's listener lock: the switch to it is left to a
    // thread that may wait for the render
    std::atomic<bool> switchPending { false };
    // A hand-over asked for where the render can't be waited for (on the rendering thread,
    // or under a data object's listener lock or the forced-update list's lock, which a writer
    // of the holder's lock may be waiting for): done by the next changeSlot or the timer.
    std::atomic<bool> handOverDeferred { false };
    // "EmbeddedData" was not written beside another writer of the object: the deferred
    // hand-over's tick or the next write stores it
    std::atomic<bool> embeddedTextPending { false };
    // set while the slot stores its object's text (message thread): its own tree listener
    // must not load it back
    bool writingEmbeddedText = false;
    // Set before the slot waits for its lock in detach(): a hand-over in flight ends first,
    // and none starts under the lock afterwards.
    std::atomic<bool> detached { false };

    struct DeferredHandOverTimer;
    std::unique_ptr<DeferredHandOverTimer> deferredHandOverTimer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_base)
    JUCE_DECLARE_NON_COPYABLE (dynamic_base)
};

/** The data type of a slot whose embedded object is of class T. */
template <typename T>
constexpr DataType dataTypeOf() noexcept
{
    if constexpr (std::is_base_of_v<orvo::SampleLookupTable, T>)         return DataType::Table;
    else if constexpr (std::is_base_of_v<orvo::SliderPackData, T>)       return DataType::SliderPack;
    else if constexpr (std::is_base_of_v<orvo::MultiChannelAudioBuffer, T>) return DataType::AudioFile;
    else if constexpr (std::is_base_of_v<orvo::FilterDataObject, T>)     return DataType::FilterCoefficients;
    else if constexpr (std::is_base_of_v<orvo::SimpleRingBuffer, T>)     return DataType::DisplayBuffer;
    else return DataType::numDataTypes;
}

/** A slot that owns its embedded object of type T. */
template <typename T>
class dynamicT  : public dynamic_base
{
public:
    dynamicT (data::base& nodeData, DataType type, int slotIndex)
        : dynamic_base (nodeData, type, slotIndex), internalData (new T())
    {
    }

    /** A slot of the type that T's objects are. */
    dynamicT (data::base& nodeData, int slotIndex)
        : dynamicT (nodeData, dataTypeOf<T>(), slotIndex)
    {
    }

    ~dynamicT() override
    {
        detach();
        currentlyUsedData = nullptr;
    }

    orvo::ComplexDataUIBase* getInternalData() const override      { return internalData.get(); }

protected:
    juce::ReferenceCountedObjectPtr<T> internalData;
};

} // namespace pimpl

//==============================================================================
/** A node's read of what a slot handed it, off the thread of the hand-over (a parameter change
    on the audio thread, a slider edit told on another thread). A hand-over rewrites the node's
    record holding the write locks of the object it replaces and of the new one, and stores the
    new one in `handed` last: the record is readable here when the read lock of the object
    handed can be had at once (or this thread writes it) and that object is still the one
    handed. Otherwise the read is skipped, never waited for.
*/
class ScopedHandedRead
{
public:
    /** With the record, it is readable only while it still refers to the object's current
        storage: a slider pack set on another thread frees the buffer the record points to
        before the hand-over of the new one, which may be deferred.
    */
    explicit ScopedHandedRead (const std::atomic<orvo::ComplexDataUIBase*>& handed,
                               const kurn::ExternalData* record = nullptr) noexcept
        : object (handed.load())
    {
        if (object == nullptr)
            return;

        auto& lock = object->getDataLock();
        tryLock.emplace (lock);
        const auto locked = (tryLock->isHeld() || ! lock.isEnabled() || lock.isWriteLockedByCurrentThread())
                              && handed.load() == object;
        stale = locked && record != nullptr && ! record->refersToCurrentStorage();
        readable = locked && ! stale;
    }

    /** True when the node's record may be read in this scope. */
    bool isReadable() const noexcept                    { return readable; }

    /** True when the record was found out of date: waiting does not help, the next hand-over
        brings the current one.
    */
    bool isStale() const noexcept                       { return stale; }

    /** The object handed over (null when there is none). */
    orvo::ComplexDataUIBase* getObject() const noexcept { return object; }

private:
    orvo::ComplexDataUIBase* const object;
    std::optional<orvo::SpinReadWriteLock::ScopedTryReadLock> tryLock;
    bool readable = false, stale = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedHandedRead)
};

namespace dynamic
{

using table = pimpl::dynamicT<orvo::SampleLookupTable>;

/** A slider-pack slot: the embedded pack starts with 16 sliders and follows "NumParameters". */
class sliderpack  : public pimpl::dynamicT<orvo::SliderPackData>
{
public:
    sliderpack (data::base& nodeData, int slotIndex);
    ~sliderpack() override;

protected:
    void bind (NodeBase* node) override;
    void leaveTypeListeners() override;

    /** Applies the stored "NumParameters" that a change under a listener lock left to it. */
    void runTypeWork() override;

private:
    // The slot's lock is held by this.
    void applyNumSliders (const juce::var& v);

    orvo::valuetree::PropertyListener numSlidersListener;
};

/** An audio-file slot: "MinValue" and "MaxValue" of the slot tree are the sample range in use,
    written back whenever the buffer changes.
*/
class audiofile  : public pimpl::dynamicT<orvo::MultiChannelAudioBuffer>
{
public:
    audiofile (data::base& nodeData, int slotIndex);
    ~audiofile() override;

    void onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

protected:
    void bind (NodeBase* node) override;

    /** Writes the range of the buffer in use into the slot tree. */
    void runTypeWork() override     { writeRangeToTree(); }
    void leaveTypeListeners() override;

private:
    // The slot's lock is held by these.
    void writeRangeToTree();
    void applyRangeFromTree();

    orvo::valuetree::PropertyListener rangeListener;
    // read on the thread the buffer tells its changes on
    std::atomic<bool> initialised { false };
};

/** A display-buffer slot: each property of the ring buffer in use is stored in the slot tree
    under its id, and a stored value (on load or after an edit) goes to the ring buffer.
*/
class displaybuffer  : public pimpl::dynamicT<orvo::SimpleRingBuffer>
{
public:
    displaybuffer (data::base& nodeData, int slotIndex);
    ~displaybuffer() override;

protected:
    void bind (NodeBase* node) override;
    void leaveTypeListeners() override;

    /** Applies the stored settings that a change under a listener lock left to it. */
    void runTypeWork() override;

private:
    juce::Array<juce::Identifier> getWatchedIds() const;

    orvo::valuetree::PropertyListener ringBufferPropertyListener;
};

} // namespace dynamic

} // namespace lattix::data
