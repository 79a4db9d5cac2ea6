#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "scripting/components/ScriptComponent.h"

#include <atomic>

namespace orvo
{
namespace ScriptingApi
{

/** The base of the components that show an editable data object instead of one number: the
    table, the slider pack and the audio waveform.

    It decides which data object the component shows: a linked holder's ("referToData",
    "registerAtParent"), else the module named by "processorId" (the slot its data-index
    property selects), else the data object it owns. It also is a data holder with exactly one
    object of its kind, so editors and script data objects can treat it like a module.

    Script calls run on the scripting thread, and the audio thread may read the current data
    from a MIDI callback: the current data reference is swapped under a spin lock, and the data
    guards its content with its own lock. The component holds its current data strongly and lets
    go of it on the scripting thread, where a module frees what it replaces. The on-screen wrappers
    hold what they show through a ShownData, whose last release is handed back to that thread:
    a data object is freed on one thread only, so the weak references read there never see it go.
*/
class Content::ComplexDataScriptComponent  : public Content::ScriptComponent,
                                             public kurn::ExternalDataHolder,
                                             public ComplexDataUIUpdaterBase::EventListener
{
public:
    using DataType = kurn::ExternalData::DataType;

    /** The stored data object's text form ("data" of the saved tree). */
    static inline const juce::Identifier dataId { "data" };

    ComplexDataScriptComponent (ContentOwner* owner, const juce::Identifier& name, DataType type);
    ~ComplexDataScriptComponent() override;

    //==============================================================================
    /** The index of the type's data-index property in the property list. */
    virtual int getDataIndexProperty() const = 0;

    /** The data object of that kind the component shows now, kept as the current one. None for
        another kind (the current one stays).
    */
    ComplexDataUIBase* resolveDataObject (DataType type);

    /** Resolves the current data again and moves the event listener and the source watcher. */
    void refreshCurrentData();

    /** Script "referToData": a script data object, another complex-data component, or -1 to
        leave the link.
    */
    void linkToData (const juce::var& value);

    /** Script "registerAtParent": the own data becomes the script processor's slot at the
        index; answers a script data object of the slot, or undefined without dynamic slots.
    */
    juce::var registerDataAtProcessor (int index);

    /** The current data object, none before the first refresh or when a holder has none.
        Scripting thread and MIDI callbacks only: a module's slot is compared with it, and
        nothing keeps it alive for the caller.
    */
    ComplexDataUIBase* getCurrentData() const noexcept;

    /** Counts the changes of the current data object: a new object made where a freed one was
        has the same address, so the count tells them apart. Any thread.
    */
    juce::uint32 getNumCurrentDataChanges() const noexcept  { return numCurrentDataChanges.load(); }

    //==============================================================================
    /** The message thread's reference to the data an editor shows. It takes the data the
        scripting thread last resolved and hands the reference it held before back to the
        component, which lets the data go on the scripting thread if it was the last.
    */
    class ShownData
    {
    public:
        ShownData() = default;
        ~ShownData();

        /** A reference to the data the component shows now, none before its first refresh. */
        static ComplexDataUIBase::Ptr fetch (ComplexDataScriptComponent* c);

        /** Holds the new data and hands back the one held before. Call it once the editor
            shows the new data; none keeps the held one, as editors keep what they show then.
        */
        void hold (ComplexDataScriptComponent* c, ComplexDataUIBase::Ptr newData);

        ComplexDataUIBase* get() const noexcept         { return data.get(); }

    private:
        ScriptComponent::Ptr owner;
        ComplexDataUIBase::Ptr data;

        JUCE_DECLARE_NON_COPYABLE (ShownData)
    };

    ComplexDataUIBase::SourceWatcher& getDataSourceWatcher() noexcept  { return dataSourceWatcher; }

    /** Joins or leaves the listeners told when the current data is replaced. The message
        thread's wrappers come and go while a script moves the data on its own thread: both go
        through the same lock.
    */
    void addDataSourceListener (ComplexDataUIBase::SourceListener* l);
    void removeDataSourceListener (ComplexDataUIBase::SourceListener* l);

    /** The linked holder while it lives, else the connected module as a holder, else none. */
    kurn::ExternalDataHolder* getLinkedHolder() const;

    DataType getDataType() const noexcept                       { return dataType; }

    /** A refused part of a call: kept for the caller to read, the script goes on. */
    void reportSoftError (const juce::String& text)             { lastSoftError = text; }
    const juce::String& getLastSoftError() const noexcept       { return lastSoftError; }

    //==============================================================================
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true) override;
    void handleDefaultDeactivatedProperties() override;

    //==============================================================================
    // The holder side: one object, of the component's kind; the index is not used.
    int getNumDataObjects (DataType t) const override            { return t == dataType ? 1 : 0; }
    Table* getTable (int index) override;
    SliderPackData* getSliderPack (int index) override;
    MultiChannelAudioBuffer* getAudioFile (int index) override;
    FilterDataObject* getFilterData (int) override               { return nullptr; }
    SimpleRingBuffer* getDisplayBuffer (int) override            { return nullptr; }
    void linkTo (DataType, kurn::ExternalDataHolder&, int, int) override {}
    bool isProcessorHolder() const override                     { return true; }

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

protected:
    /** The ids of the modules at and below the owning sound generator that hold data of the
        component's kind.
    */
    juce::StringArray getDataHolderIds() const;

    /** Registers "referToData" and "registerAtParent". */
    void addDataLinkMethods();

    /** The current data as resolved, without the module check: for moving the listener. */
    ComplexDataUIBase* getResolvedData() const noexcept;

    const DataType dataType;
    ComplexDataUIBase::Ptr ownData;

private:
    /** The data object of the kind at the index of a holder, or none. */
    static ComplexDataUIBase* getDataFrom (kurn::ExternalDataHolder* holder, DataType t, int index);

    juce::WeakReference<kurn::ExternalDataHolder> linkedHolder;


    /** Where the current data lives when a module holds it: the module (its references are
        cleared under the audio lock before it is deleted without that lock) and its slot (a
        module replaces a slot's object under the audio lock and frees the old one after it).
    */
    struct ModuleSlot
    {
        juce::WeakReference<Processor> module;
        kurn::ExternalDataHolder* holder = nullptr;
        int index = -1;

        // Compared with what the slot holds, never followed before that.
        ComplexDataUIBase* object = nullptr;
    };

    /** The module slot of the current data, none for data no module holds. */
    ModuleSlot getModuleSlot() const;

    /** Drops a reference taken off the scripting thread; the last one is kept for that thread. */
    void releaseFromMessageThread (ComplexDataUIBase::Ptr& d) const;

    /** Frees what the message thread let go of last: on the scripting thread. */
    void freeReleasedData();

    /** The job that frees what the message thread let go of last: it frees it when it runs,
        or when the queue refuses or drops it unrun, wherever its last copy goes (never the
        audio thread: the releases come from the message thread and the pool's own thread).
    */
    struct FreeReleasedDataJob
    {
        explicit FreeReleasedDataJob (juce::WeakReference<ScriptComponent> c) : component (c) {}
        ~FreeReleasedDataJob();

        void run();

        juce::WeakReference<ScriptComponent> component;
        std::atomic<bool> done { false };

        JUCE_DECLARE_NON_COPYABLE (FreeReleasedDataJob)
    };

    // Written on the scripting thread, read by the wrappers and the MIDI callbacks.
    mutable juce::SpinLock dataLock;
    ComplexDataUIBase::Ptr currentData;
    ModuleSlot currentSlot;
    std::atomic<juce::uint32> numCurrentDataChanges { 0 };

    // The data the message thread held last, freed by the scripting thread.
    mutable juce::CriticalSection releasedLock;
    mutable juce::ReferenceCountedArray<ComplexDataUIBase> releasedData;
    mutable bool freeJobQueued = false;

    // Guards the watcher's listener list; its listeners only post a call while it is held.
    juce::CriticalSection sourceLock;
    ComplexDataUIBase::SourceWatcher dataSourceWatcher;
    juce::String lastSoftError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComplexDataScriptComponent)
};

/** Put "addTable", "addAudioWaveform" and "addSliderPack" on the Content's script object; the
    Content calls each at its place in its method list.
*/
void registerComplexDataTableAddMethod (Content& content);
void registerComplexDataWaveformAddMethod (Content& content);
void registerComplexDataSliderPackAddMethod (Content& content);

} // namespace ScriptingApi
} // namespace orvo
