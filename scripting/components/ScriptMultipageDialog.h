#pragma once

#include "scripting/components/ScriptComponent.h"
#include "engine/foundation/notification/LambdaBroadcaster.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace orvo
{

class WeakCallbackHolder;

namespace multipage { class State; }

namespace ScriptingApi
{

/** The component that an interface script creates with "addMultipageDialog": a data-driven
    dialog of pages and elements that the script assembles, binds its functions to and shows
    over the interface on a dark backdrop.

    The component keeps only the description (the element list, the bound callbacks, an
    optional data file) and the dialog's state; every on-screen view builds a real dialog from
    the description whenever it is told to show. Script methods run on the scripting thread;
    the messages to the views go out asynchronously and arrive on the message thread.
*/
class Content::ScriptMultipageDialog  : public Content::ScriptComponent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptMultipageDialog>;

    /** The on-screen host of the dialog, one per interface view. */
    class Backdrop;

    /** The type's own properties, after the common ones. */
    enum MultipageProperties
    {
        Font = numCommonProperties,
        FontSize,
        EnableConsoleOutput,
        DialogWidth,
        DialogHeight,
        UseViewport,
        StyleSheet,
        ConfirmClose,
        numProperties
    };

    /** What the views are told: hide their dialog, build it again, or repaint. */
    enum class MessageType
    {
        Hide = 0,
        Show,
        Refresh
    };

    /** The delivery modes of a bound script function. */
    enum class Delivery
    {
        Sync = 2,
        Async = 3,
        HighPriority = 4
    };

    /** One bound script function: called by the dialog with the element's id and value. */
    struct ValueCallback
    {
        ValueCallback (ScriptMultipageDialog& owner, const juce::String& id, const juce::var& function, Delivery mode);
        ~ValueCallback();

        juce::var operator() (const juce::var::NativeFunctionArgs& args);

        const juce::String id;
        const Delivery delivery;
        std::shared_ptr<WeakCallbackHolder> holder;
    };

    ScriptMultipageDialog (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptMultipageDialog() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()               { return "ScriptMultipageDialog"; }

    //==============================================================================
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    void clearScriptReferences() override;
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true) override;
    void handleDefaultDeactivatedProperties() override;
    juce::var getValue() const override                         { return juce::var::undefined(); }
    void setValue (const juce::var&) override                   {}
    void sendRepaintMessage() override;

    /** Only while the dialog is shown: "visible" starts true before anything was shown, and a
        backdrop without its dialog would still darken the whole interface.
    */
    bool isShowing (bool checkParents = true) const override   { return isShown() && ScriptComponent::isShowing (checkParents); }

    //==============================================================================
    void resetDialog();
    int addPage()                                               { return createPage (false); }
    int addModalPage()                                          { return createPage (true); }
    int add (int parentIndex, const juce::String& type, const juce::var& properties);
    juce::String bindCallback (const juce::String& id, const juce::var& callback, const juce::var& notificationType);
    void show (bool clearState);
    void showModalPage (int pageIndex, const juce::var& modalState, const juce::var& finishCallback);

    /** Message thread: the shown modal page's check hands its page and state to the callback
        that the last showModalPage gave, while the script thread may be replacing it.
    */
    void callModalFinishCallback (int pageIndex, const juce::var& modalState);
    bool navigate (int pageIndex, bool submitCurrentPage);
    void cancel();
    void setElementProperty (int elementId, const juce::String& propertyId, const juce::var& newValue);
    void setElementValue (int elementId, const juce::var& value);
    /** The state's global object itself while no dialog is built on the state (and nothing
        else touches it); the script's own copy of it while one is.
    */
    juce::var getState();

    /** Message thread, with the script lock held: a dialog has just been built on the state,
        so the script's copy starts from what the script wrote to the state itself.
    */
    void dialogBuilt();
    void loadFromDataFile (const juce::var& fileObject);
    juce::String exportAsMonolith (const juce::var& optionalFile);

    //==============================================================================
    multipage::State& getOrCreateState();

    /** The JSON a view turns into a dialog; an empty style text adds no style. */
    juce::var createDialogData (const juce::String& styleText);

    int getNumElements() const noexcept                         { return elementList.size(); }
    juce::var getElement (int index) const                      { return elementList[index]; }
    int getNumBoundCallbacks() const noexcept                   { return (int) boundCallbacks.size(); }
    const ValueCallback* getBoundCallback (int index) const     { return juce::isPositiveAndBelow (index, getNumBoundCallbacks()) ? boundCallbacks[(size_t) index].get() : nullptr; }
    juce::File getDataFile() const                              { return dataFile; }

    /** Tells the component and every view to hide, show or refresh; keeps the last message. */
    LambdaBroadcaster<MessageType> backdropBroadcaster;

    bool isShown() const                                        { return std::get<0> (backdropBroadcaster.getLastValue()) != MessageType::Hide; }

private:
    int createPage (bool modal);
    void sendBackdropMessage (MessageType m);
    static void onBackdropMessage (ScriptMultipageDialog& d, MessageType m);

    /** A change of what a shown dialog reads on the message thread (the description's objects,
        the state): made there, at once on that thread, else handed to it without waiting (the
        message thread may wait for the script lock the caller holds). The changes keep their
        order; the function owns what it changes.
    */
    void changeWhatDialogsRead (std::function<void()> change);

    /** The same for a change of the state's global object, which is also made to the script's
        own copy at once, so that the script reads what it has just set.
    */
    void handOver (std::function<void()> change, const std::function<void (juce::var&)>& onScriptView);

    /** What the script reads of the state: a copy of the global object that only the script
        touches, under its lock. The message thread takes a fresh copy whenever no handed
        change is waiting (a waiting change is in this copy but not yet in the state); it
        replaces the script's copy once the script is not running, or the script's next
        getState() does. What the script wrote into the replaced copy goes to the state first,
        so that it is not lost: the copy's values are compared with those it was handed out
        with. The replaced one stays the script's for as long as it holds it.
    */
    struct ScriptView  : public std::enable_shared_from_this<ScriptView>
    {
        juce::SpinLock lock;
        juce::var state;

        // The script's copy as it was handed out (with the script's own handed changes), and
        // the fresh copy waiting to replace it.
        juce::var handedOut, fresh;

        // The script's lock: held, the script's copy holds still. Cleared as the component goes.
        const juce::CriticalSection* scriptLock = nullptr;

        // The changes handed to the message thread that have yet to run there: while any
        // waits, a change made on that thread goes behind it, and this copy is not replaced.
        std::atomic<int> numHandedChanges { 0 };

        // One retry waits at a time, however many refreshes met the script running.
        bool retryPending = false;
    };

    /** Message thread: a copy of the state's global object is taken for the script, unless a
        handed change still waits, and replaces its copy as soon as the script is not running.
    */
    static void refreshScriptView (ScriptView& view, multipage::State& state, bool afterHandedChange = false);

    /** Message thread: replaces the script's copy with the fresh one while the script is not
        running, else tries again a little later.
    */
    static void settleScriptView (ScriptView& view, multipage::State& state);

    /** Under the script lock: the fresh copy, with what the script wrote into its copy since
        it was handed out, becomes the script's. Those writes are returned, for the state.
    */
    static juce::NamedValueSet takeFreshCopy (ScriptView& view);

    /** Whether nothing but the script reads or writes the state's global object now. */
    static bool scriptOwnsState (const ScriptView& view, const multipage::State& state);

    // Shared with the handed changes and the state's listener, as they may outlive this.
    std::shared_ptr<ScriptView> scriptView = std::make_shared<ScriptView>();

    juce::File dataFile;
    /** The callback the last showModalPage gave: replaced on the script thread, called on the
        message thread by a shown modal page, which holds this and never the component (that
        thread cannot tell whether the component is being deleted on the script thread). Each
        side copies the pointer under the lock, so that a call keeps the callback it took alive.
    */
    struct ModalFinish
    {
        juce::SpinLock lock;
        std::shared_ptr<ValueCallback> callback;

        // Cleared as the component goes: a page posted before then is not shown.
        std::atomic<bool> ownerExists { true };

        void call (int pageIndex, const juce::var& modalState);

        /** The earlier callback goes outside the lock: a message-thread call may still hold it. */
        void replace (std::shared_ptr<ValueCallback> replacement);
    };

    std::shared_ptr<ModalFinish> modalFinish = std::make_shared<ModalFinish>();
    std::vector<std::unique_ptr<ValueCallback>> boundCallbacks;
    juce::Array<juce::var> modalPageList, pageList, elementList;

    // How deep each element sits below its page, in object and array levels.
    juce::Array<int> elementDepths;

    // Each element's "ID" as the script set it, read here instead of the shared element object.
    juce::StringArray elementIds;
    juce::var stateData;
    juce::ReferenceCountedObjectPtr<multipage::State> dialogState;
    bool updatingVisibility = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptMultipageDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptMultipageDialog)
};

/** Registers the content's "addMultipageDialog". */
void registerMultipageDialogAddMethod (Content& content);

} // namespace ScriptingApi
} // namespace orvo
