#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/processors/base/Processor.h"
#include "language/interpreter/ScriptingObject.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <memory>

namespace orvo
{
namespace ScriptingObjects
{

/** What the script's data objects ("Table", "SliderPackData", "AudioFile", "DisplayBuffer")
    share: a weak reference to one data object of a holder (a module, or the script processor
    itself), the kind and the index of that object, and the silent reports.

    The data object belongs to its holder; once the holder drops it, every method gives its
    result for a missing object. The reads of the data take the data object's own locks where
    the data class asks for them; the buffers handed out share the data's memory.
*/
class ScriptComplexDataReferenceBase  : public ConstScriptingObject,
                                        public ComplexDataUIUpdaterBase::EventListener
{
public:
    using DataType = kurn::ExternalData::DataType;

    ~ScriptComplexDataReferenceBase() override;

    /** The data object, or null once it is gone, its module is on its way to deletion, or
        the module's slot holds another object.
    */
    ComplexDataUIBase* getDataObject() const noexcept;
    DataType getDataType() const noexcept                   { return dataType; }
    kurn::ExternalDataHolder* getHolder() const noexcept    { return holder.get(); }
    int getIndex() const noexcept                           { return index; }

    bool objectDeleted() const override                     { return getDataObject() == nullptr; }
    bool objectExists() const override                      { return getDataObject() != nullptr; }

    /** The last display value the data object's updater sent (a ruler or playback position);
        0 without data. Any thread: no lock, no allocation.
    */
    double getCurrentlyDisplayedIndex() const noexcept;

    /** The text of the last silent report, empty when none was made. */
    juce::String getLastReport() const                      { return lastReport; }

    juce::String getDebugTypeName() const override          { return getObjectName().toString(); }
    bool isWatchable() const override                       { return true; }

    //==============================================================================
    /** Refers this object's slot to the data object of another script data object of the same
        kind (both holders share it from then on); anything else changes nothing.
    */
    void linkTo (const juce::var& other);

    /** Installs a script function called with the changed index (or value) on each content
        change or replacement of the data; anything but a function changes nothing.
    */
    void setContentCallback (const juce::var& function);

    /** Installs a script function called with each display position the data sends. */
    void setDisplayCallback (const juce::var& function);

    /** Calls the display callback for display positions, the content callback for the other
        events, through the script thread pool. On the audio thread nothing is called: the
        call would allocate there.
    */
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

    /** The data object of the kind at the index of a holder, or null: through the module side
        when the holder is a module (which may create it on demand), else the typed getters.
    */
    static ComplexDataUIBase* findDataObject (kurn::ExternalDataHolder* h, DataType t, int index);

protected:
    /** Binds the object to the holder's data object of the kind at the index. Without a holder
        the script processor's own slot at that index is used and created: the data object is
        then registered there for the modules and components that refer to the script
        processor. A script processor without own data slots gives an object without data.
    */
    ScriptComplexDataReferenceBase (ScriptEngineOwner* owner, int index, DataType t,
                                    kurn::ExternalDataHolder* holder);

    /** Keeps the message for the script's tools and tests; the call goes on. */
    void reportSilently (const juce::String& message) const     { lastReport = message; }

    /** Registers the shared "getCurrentlyDisplayedIndex" method. */
    void addCurrentlyDisplayedIndexMethod();

    /** Registers "linkTo", "setContentCallback" and "setDisplayCallback". */
    void addLinkAndCallbackMethods();

private:
    void setCallback (std::unique_ptr<WeakCallbackHolder>& slot, const juce::var& function, const char* sourceName);
    void listenTo (ComplexDataUIBase* newData);

    const DataType dataType;
    const int index;
    juce::WeakReference<kurn::ExternalDataHolder> holder;
    juce::WeakReference<ComplexDataUIBase> dataObject;

    // The object the module's slot held when this one was made: compared with what the slot
    // holds now, and only used while the two agree.
    ComplexDataUIBase* dataObjectInSlot = nullptr;

    // The module the data belongs to, when the holder is one. Its references are cleared under
    // the audio lock before the module and its data are deleted on the message thread without
    // that lock: the note callbacks check it first, so they never reach data being deleted.
    juce::WeakReference<Processor> module;
    bool heldByModule = false;
    mutable juce::String lastReport;

    // The data object this one is registered with as event listener.
    juce::WeakReference<ComplexDataUIBase> listenedTo;

    // Set and replaced on the script thread; the events read them on the message thread, so
    // both go through the lock (never taken on the audio thread).
    juce::CriticalSection callbackLock;
    std::unique_ptr<WeakCallbackHolder> contentCallback, displayCallback;

    // The updater repeats the last position after each content change; that repeat is no
    // display event of its own. Message thread only.
    bool skipNextDisplayEvent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptComplexDataReferenceBase)
};

} // namespace ScriptingObjects
} // namespace orvo
