#include "scripting/components/ScriptMultipageDialog.h"

#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"
#include "scripting/components/ScriptedLookAndFeel.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "scripting/objects/ScriptFile.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/markdown/MarkdownStyleData.h"
#include "ui/multipage/Dialog.h"
#include "ui/multipage/Factory.h"
#include "ui/multipage/InstallerPayload.h"
#include "ui/multipage/PageBase.h"
#include "ui/multipage/PageInfo.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace orvo
{
namespace ScriptingApi
{

namespace MultipageDialogHelpers
{
    using MpVar = juce::var;
    using MpDialog = Content::ScriptMultipageDialog;

    MpDialog& dialogOf (ApiClass* c)   { return *static_cast<MpDialog*> (c); }

    constexpr int syncNotification = 911, asyncNotification = 912, asyncHiPriorityNotification = 913;
    constexpr int monolithBufferSize = 16384;

    const juce::Identifier typeKey ("Type"), childrenKey ("Children"), callbackKey ("Callback"), codeKey ("Code"), elementIdKey ("ID");

    juce::var makePage()
    {
        auto* page = new juce::DynamicObject();
        page->setProperty (typeKey, "List");
        page->setProperty (childrenKey, juce::Array<juce::var>());
        return juce::var (page);
    }

    /** The dialog builds its pages by recursion on the message thread, and copying a
        description recurses too: a tree deeper than this, or cyclic, is never taken in.
    */
    constexpr int maxDescriptionDepth = 64;

    // How long a fresh copy waits before it tries again to replace the running script's.
    constexpr int settleRetryMs = 5;

    /** Where a value's array or object lives, or nullptr for a plain value. */
    const void* containerOf (const juce::var& v)
    {
        if (auto* a = v.getArray())
            return a;

        return v.getDynamicObject();
    }

    /** The object and array levels of v; stops counting past the budget, so cycles end. Each
        container is measured once per budget: a value may reach one object by many paths.
    */
    int treeDepth (const juce::var& v, int budget, std::map<std::pair<const void*, int>, int>& known)
    {
        const auto* container = containerOf (v);

        if (container == nullptr)
            return 0;

        if (budget < 0)
            return 1;

        const auto key = std::make_pair (container, budget);

        if (const auto it = known.find (key); it != known.end())
            return it->second;

        int deepest = 0;

        if (auto* a = v.getArray())
        {
            for (const auto& item : *a)
                deepest = juce::jmax (deepest, treeDepth (item, budget - 1, known));
        }
        else
        {
            for (const auto& p : v.getDynamicObject()->getProperties())
                deepest = juce::jmax (deepest, treeDepth (p.value, budget - 1, known));
        }

        known[key] = 1 + deepest;
        return 1 + deepest;
    }

    bool fitsBelow (int depth, const juce::var& v)
    {
        const auto budget = maxDescriptionDepth - depth;
        std::map<std::pair<const void*, int>, int> known;
        return budget >= 0 && treeDepth (v, budget, known) <= budget;
    }

    juce::var plainCopyOf (const juce::var& v)
    {
        if (v.isObject() || v.isMethod())
            return v;

        return v.clone();
    }

    /** A deep copy that shares nothing with the original, at any depth: it walks with its own
        stack, so a deep value costs no recursion. A container reached by many paths is copied
        once and the copies share it; one that contains itself is left out where it recurs, so
        the copy has no cycle that keeps itself alive.
    */
    juce::var copyOf (const juce::var& v)
    {
        if (containerOf (v) == nullptr)
            return plainCopyOf (v);

        struct Level
        {
            juce::var source, copy;
            int next = 0;
        };

        std::map<const void*, juce::var> done;
        std::set<const void*> onPath;
        std::vector<Level> path;

        const auto open = [&] (const juce::var& source)
        {
            onPath.insert (containerOf (source));
            path.push_back ({ source, source.isArray() ? juce::var (juce::Array<juce::var>())
                                                       : juce::var (new juce::DynamicObject()), 0 });
            return path.back().copy;
        };

        const auto result = open (v);

        while (! path.empty())
        {
            auto& level = path.back();
            const auto* sourceArray = level.source.getArray();
            auto* sourceObject = level.source.getDynamicObject();
            const auto count = sourceArray != nullptr ? sourceArray->size() : sourceObject->getProperties().size();

            if (level.next == count)
            {
                onPath.erase (containerOf (level.source));
                done[containerOf (level.source)] = level.copy;
                path.pop_back();
                continue;
            }

            const auto index = level.next++;
            const auto item = sourceArray != nullptr ? sourceArray->getReference (index)
                                                     : sourceObject->getProperties().getValueAt (index);
            const auto name = sourceArray != nullptr ? juce::Identifier() : sourceObject->getProperties().getName (index);
            auto target = level.copy;
            const auto* container = containerOf (item);
            juce::var itemCopy;

            // The item's copy goes in at once and is filled when its level is done.
            if (container == nullptr)
                itemCopy = plainCopyOf (item);
            else if (const auto it = done.find (container); it != done.end())
                itemCopy = it->second;
            else if (onPath.count (container) == 0)
                itemCopy = open (item);

            if (auto* a = target.getArray())
                a->add (itemCopy);
            else
                target.getDynamicObject()->setProperty (name, itemCopy);
        }

        return result;
    }

    using ComparedPairs = std::set<std::pair<const void*, const void*>>;

    /** Whether two values hold the same, deeply, at any depth (with its own stack). Each pair
        of containers is compared once, so values reached by many paths (or in a cycle) cost
        one visit per pair; a cycle back to a pair decides nothing.
    */
    bool sameValue (const juce::var& first, const juce::var& second, ComparedPairs& compared)
    {
        std::vector<std::pair<juce::var, juce::var>> toCompare { { first, second } };

        while (! toCompare.empty())
        {
            const auto [a, b] = toCompare.back();
            toCompare.pop_back();

            const auto* ca = containerOf (a);
            const auto* cb = containerOf (b);

            if (ca == nullptr || cb == nullptr)
            {
                if (! (ca == cb && a.hasSameTypeAs (b) && a == b))
                    return false;

                continue;
            }

            if (ca == cb)
                continue;

            if (a.isArray() != b.isArray())
                return false;

            if (! compared.insert ({ ca, cb }).second)
                continue;

            if (auto* x = a.getArray())
            {
                auto* y = b.getArray();

                if (x->size() != y->size())
                    return false;

                for (int i = 0; i < x->size(); ++i)
                    toCompare.emplace_back (x->getReference (i), y->getReference (i));

                continue;
            }

            const auto& px = a.getDynamicObject()->getProperties();
            const auto& py = b.getDynamicObject()->getProperties();

            if (px.size() != py.size())
                return false;

            for (const auto& p : px)
            {
                const auto* other = py.getVarPointer (p.name);

                if (other == nullptr)
                    return false;

                toCompare.emplace_back (p.value, *other);
            }
        }

        return true;
    }

    /** The keys the script changed in its copy since it was handed out, with copies of their
        values; a removed key has an undefined value.
    */
    juce::NamedValueSet writesOf (const juce::var& copy, const juce::var& handedOut)
    {
        juce::NamedValueSet writes;
        auto* now = copy.getDynamicObject();
        auto* before = handedOut.getDynamicObject();

        if (now == nullptr || before == nullptr || now == before)
            return writes;

        for (const auto& p : now->getProperties())
        {
            const auto* old = before->getProperties().getVarPointer (p.name);
            ComparedPairs compared;

            if (old == nullptr || ! sameValue (p.value, *old, compared))
                writes.set (p.name, copyOf (p.value));
        }

        for (const auto& p : before->getProperties())
            if (! now->hasProperty (p.name))
                writes.set (p.name, juce::var::undefined());

        return writes;
    }

    /** Leaves out the writes of values that the dialog changed as well since the script's copy
        was handed out: the user's edit came after a write of the script's that had not reached
        the dialog yet, and it is what the element shows.
    */
    void dropWritesTheDialogChanged (juce::NamedValueSet& writes, const juce::var& dialogSide, const juce::var& handedOut)
    {
        auto* now = dialogSide.getDynamicObject();
        auto* before = handedOut.getDynamicObject();

        if (now == nullptr || before == nullptr)
            return;

        juce::Array<juce::Identifier> changed;

        for (const auto& w : writes)
        {
            const auto* a = now->getProperties().getVarPointer (w.name);
            const auto* b = before->getProperties().getVarPointer (w.name);
            ComparedPairs compared;

            if ((a == nullptr) != (b == nullptr) || (a != nullptr && ! sameValue (*a, *b, compared)))
                changed.add (w.name);
        }

        for (const auto& id : changed)
            writes.remove (id);
    }

    /** Each target gets its own copies: the script may change its values in place later. */
    void applyWrites (const juce::NamedValueSet& writes, const juce::var& target)
    {
        if (auto* object = target.getDynamicObject())
        {
            for (const auto& w : writes)
            {
                if (w.value.isUndefined())
                    object->removeProperty (w.name);
                else
                    object->setProperty (w.name, copyOf (w.value));
            }
        }
    }

    juce::String bindText (const juce::String& id)   { return "{BIND::" + id + "}"; }

    juce::DynamicObject& objectOf (juce::var& root, const juce::Identifier& id)
    {
        auto v = root[id];

        if (! v.isObject())
        {
            v = juce::var (new juce::DynamicObject());
            root.getDynamicObject()->setProperty (id, v);
        }

        return *v.getDynamicObject();
    }
}

using namespace MultipageDialogHelpers;

void registerMultipageDialogAddMethod (Content& content)
{
    content.setMethod ("addMultipageDialog", Content::createAddMethod<Content::ScriptMultipageDialog>());
}

//==============================================================================
MpDialog::ValueCallback::ValueCallback (ScriptMultipageDialog& owner, const juce::String& callbackId,
                                      const juce::var& function, Delivery mode)
    : id (callbackId), delivery (mode)
{
    auto* contentOwner = owner.getContentOwner();
    holder = std::make_shared<WeakCallbackHolder> (contentOwner, &owner,
                                                   contentOwner != nullptr ? contentOwner->getContentScriptEngine() : nullptr,
                                                   function, 2);

    if (mode == Delivery::HighPriority)
        holder->setHighPriority();

    holder->refreshFunction();
    holder->registerSource (&owner, juce::Identifier (callbackId.isNotEmpty() ? callbackId : juce::String ("callback")), false);
}

MpDialog::ValueCallback::~ValueCallback() = default;

juce::var MpDialog::ValueCallback::operator() (const juce::var::NativeFunctionArgs& args)
{
    if (holder == nullptr || ! holder->isCallable())
        return juce::var::undefined();

    if (delivery == Delivery::Async)
    {
        // The script thread gets copies: the dialog's state object stays the message thread's.
        juce::Array<juce::var> a;

        for (int i = 0; i < args.numArguments; ++i)
            a.add (copyOf (args.arguments[i]));

        holder->call (a);
    }
    else
    {
        holder->callSyncWithArgumentList (args);
    }

    return juce::var::undefined();
}

//==============================================================================
MpDialog::ScriptMultipageDialog (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& componentName,
                               int x, int y, int width, int height)
    : ScriptComponent (contentOwner, componentName, 2)
{
    juce::ignoreUnused (parentContent, width, height);

    for (const auto* id : { "Font", "FontSize", "EnableConsoleOutput", "DialogWidth", "DialogHeight",
                            "UseViewport", "StyleSheet", "ConfirmClose" })
        addPropertyId (juce::Identifier (id));

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 600);
    setDefaultValue (Properties::height, 500);
    setDefaultValue (Properties::saveInPreset, false);
    setDefaultValue (Properties::textColour, (juce::int64) 0xFFFFFFFF);
    setDefaultValue (Properties::bgColour, (juce::int64) 0x88111111);
    setDefaultValue (Properties::itemColour, (juce::int64) 0xFF90FFB1);
    setDefaultValue (Font, "Default");
    setDefaultValue (FontSize, 16.0);
    setDefaultValue (EnableConsoleOutput, false);
    setDefaultValue (DialogWidth, 500);
    setDefaultValue (DialogHeight, 400);
    setDefaultValue (UseViewport, true);
    setDefaultValue (StyleSheet, "Dark");
    setDefaultValue (ConfirmClose, false);

    handleDefaultDeactivatedProperties();

    addFunction0 ("resetDialog",           [] (ApiClass* c) -> MpVar { dialogOf (c).resetDialog(); return MpVar::undefined(); });
    addFunction0 ("addPage",               [] (ApiClass* c) -> MpVar { return dialogOf (c).addPage(); });
    addFunction0 ("addModalPage",          [] (ApiClass* c) -> MpVar { return dialogOf (c).addModalPage(); });
    addFunction3 ("add",                   [] (ApiClass* c, MpVar p, MpVar t, MpVar props) -> MpVar { return dialogOf (c).add (toWholeNumber (p), t.toString(), props); });
    addFunction3 ("bindCallback",          [] (ApiClass* c, MpVar id, MpVar f, MpVar n) -> MpVar { return dialogOf (c).bindCallback (id.toString(), f, n); });
    addFunction1 ("setOnFinishCallback",   [] (ApiClass*, MpVar) -> MpVar { return MpVar::undefined(); });
    addFunction1 ("setOnPageLoadCallback", [] (ApiClass*, MpVar) -> MpVar { return MpVar::undefined(); });
    addFunction1 ("show",                  [] (ApiClass* c, MpVar clear) -> MpVar { dialogOf (c).show ((bool) clear); return MpVar::undefined(); });
    addFunction3 ("showModalPage",         [] (ApiClass* c, MpVar i, MpVar s, MpVar f) -> MpVar { dialogOf (c).showModalPage (toWholeNumber (i), s, f); return MpVar::undefined(); });
    addFunction2 ("navigate",              [] (ApiClass* c, MpVar i, MpVar submit) -> MpVar { return dialogOf (c).navigate (toWholeNumber (i), (bool) submit); });
    addFunction0 ("cancel",                [] (ApiClass* c) -> MpVar { dialogOf (c).cancel(); return MpVar::undefined(); });
    addFunction3 ("setElementProperty",    [] (ApiClass* c, MpVar i, MpVar p, MpVar v) -> MpVar { dialogOf (c).setElementProperty (toWholeNumber (i), p.toString(), v); return MpVar::undefined(); });
    addFunction2 ("setElementValue",       [] (ApiClass* c, MpVar i, MpVar v) -> MpVar { dialogOf (c).setElementValue (toWholeNumber (i), v); return MpVar::undefined(); });
    addFunction2 ("getElementProperty",    [] (ApiClass*, MpVar, MpVar) -> MpVar { return MpVar::undefined(); });
    addFunction0 ("getState",              [] (ApiClass* c) -> MpVar { return dialogOf (c).getState(); });
    addFunction1 ("loadFromDataFile",      [] (ApiClass* c, MpVar f) -> MpVar { dialogOf (c).loadFromDataFile (f); return MpVar::undefined(); });
    addFunction1 ("exportAsMonolith",      [] (ApiClass* c, MpVar f) -> MpVar { return dialogOf (c).exportAsMonolith (f); });

    auto* types = new juce::DynamicObject();

    for (const auto& t : multipage::Factory().getIdList())
        types->setProperty (juce::Identifier (t), t);

    addConstant ("types", juce::var (types));
    addConstant ("ids", multipage::createPropertyIdObject());

    if (auto* mc = getMainControllerOf (*this))
        scriptView->scriptLock = &mc->getLockForType (LockHelpers::ScriptLock);

    backdropBroadcaster.sendMessage (juce::dontSendNotification, MessageType::Hide);
    backdropBroadcaster.addListener (*this, onBackdropMessage, false);
}

MpDialog::~ScriptMultipageDialog()
{
    modalFinish->ownerExists = false;
    modalFinish->replace (nullptr);
    backdropBroadcaster.removeListener (this);
    resetDialog();

    {
        const juce::SpinLock::ScopedLockType sl (scriptView->lock);
        scriptView->scriptLock = nullptr;
    }

    masterReference.clear();
}

//==============================================================================
juce::StringArray MpDialog::getOptionsForProperty (const juce::Identifier& id) const
{
    if (id == getIdFor (StyleSheet))
        return { "None", "Property Editor", "RawHTML", "Dark", "Bright", "ModalPopup" };

    if (id == getIdFor (Font))
    {
        juce::StringArray fonts { "Oxygen", "Source Code Pro" };

        if (auto* mc = getMainControllerOf (*this))
            mc->getCustomFontNames (fonts);

        fonts.addArray (juce::Font::findAllTypefaceNames());
        return fonts;
    }

    return ScriptComponent::getOptionsForProperty (id);
}

ScriptCreatedComponentWrapper* MpDialog::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createMultipageDialogWrapper (*this, index);
}

void MpDialog::clearScriptReferences()
{
    ScriptComponent::clearScriptReferences();

    // The script is being torn down: the state's finish must not queue a call into it.
    boundCallbacks.clear();

    modalFinish->replace (nullptr);

    resetDialog();
}

void MpDialog::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    if (! updatingVisibility && id == getIdFor (Properties::visible) && (bool) newValue)
        sendBackdropMessage (MessageType::Show);
    else if (isShown())
    {
        static const juce::Array<juce::Identifier> rebuildIds { "text", "textColour", "itemColour", "bgColour", "Font", "FontSize",
                                                                 "DialogWidth", "DialogHeight", "UseViewport", "ConfirmClose", "StyleSheet" };

        if (rebuildIds.contains (id))
            sendBackdropMessage (MessageType::Show);
    }

    ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
}

void MpDialog::handleDefaultDeactivatedProperties()
{
    ScriptComponent::handleDefaultDeactivatedProperties();

    for (const auto* id : { "saveInPreset", "macroControl", "isPluginParameter", "min", "max", "locked", "itemColour2",
                            "defaultValue", "pluginParameterName", "tooltip", "useUndoManager", "processorId", "parameterId",
                            "isMetaParameter", "linkedTo", "automationID" })
        deactivatedProperties.addIfNotAlreadyThere (juce::Identifier (id));
}

void MpDialog::sendRepaintMessage()
{
    if (isShown())
        sendBackdropMessage (MessageType::Refresh);
}

//==============================================================================
void MpDialog::sendBackdropMessage (MessageType m)
{
    backdropBroadcaster.sendMessage (juce::sendNotificationAsync, m);
}

void MpDialog::onBackdropMessage (ScriptMultipageDialog& d, MessageType m)
{
    const auto shown = m != MessageType::Hide;

    if ((bool) d.getScriptObjectProperty (Properties::visible) != shown)
    {
        ScriptChangeRecordingSuspender suspender (&d);
        const juce::ScopedValueSetter<bool> svs (d.updatingVisibility, true);
        d.setScriptObjectPropertyWithChangeMessage (d.getIdFor (Properties::visible), shown, true);
    }

    if (! shown && d.dialogState != nullptr)
    {
        // The job stops first: it may wait for the script lock itself.
        d.dialogState->stopThread (multipage::State::stopTimeoutMs);

        // Without a dialog the script writes the state itself under its lock, and the finish
        // reads it.
        const LockHelpers::ScopedTypeLock sl (getMainControllerOf (d), LockHelpers::ScriptLock);
        d.dialogState->cancelAndClear();
    }
}

multipage::State& MpDialog::getOrCreateState()
{
    if (dialogState == nullptr)
    {
        dialogState = new multipage::State (stateData);

        {
            auto copy = copyOf (dialogState->getGlobalState());
            auto handedOut = copyOf (copy);
            const juce::SpinLock::ScopedLockType sl (scriptView->lock);
            std::swap (scriptView->state, copy);
            std::swap (scriptView->handedOut, handedOut);
        }

        // A user's edit is logged just before it is made: the copy is taken after it.
        dialogState->getEventLogger().addListener (*dialogState, [view = scriptView] (multipage::State& s, multipage::MessageType t, const juce::String&)
        {
            if (t != multipage::MessageType::ValueChange)
                return;

            juce::WeakReference<multipage::State> safeState (&s);

            juce::MessageManager::callAsync ([view, safeState]
            {
                if (auto* st = safeState.get())
                    refreshScriptView (*view, *st);
            });
        }, false);
    }

    return *dialogState;
}

void MpDialog::refreshScriptView (ScriptView& view, multipage::State& state, bool afterHandedChange)
{
    // Without a dialog the script reads the state itself and this copy waits for the next one;
    // a user's edit reported after its dialog went must not read what the script now writes.
    if (! afterHandedChange && state.getNumDialogsAlive() == 0)
        return;

    auto copy = copyOf (state.getGlobalState());

    {
        // The replaced copy goes outside the lock.
        const juce::SpinLock::ScopedLockType sl (view.lock);

        // The handed change counts until its copy is taken: until then the script keeps away
        // from the state itself.
        if (afterHandedChange)
            view.numHandedChanges.fetch_sub (1);

        if (view.numHandedChanges.load() != 0)
            return;

        std::swap (view.fresh, copy);
    }

    settleScriptView (view, state);
}

void MpDialog::settleScriptView (ScriptView& view, multipage::State& state)
{
    std::optional<LockHelpers::ScopedTrySectionLock> scriptLock;

    {
        const juce::SpinLock::ScopedLockType sl (view.lock);

        if (view.fresh.isVoid())
            return;

        // Without a script lock (the component went) the script's next getState() takes
        // the copy, if it ever runs again: nothing to retry for.
        if (view.scriptLock == nullptr)
            return;

        // Not waited for: the script may be waiting for this thread (and then lends it).
        scriptLock.emplace (*view.scriptLock);

        if (! scriptLock->isLocked())
        {
            scriptLock.reset();

            if (std::exchange (view.retryPending, true))
                return;
        }
    }

    if (! scriptLock.has_value())
    {
        juce::WeakReference<multipage::State> safeState (&state);

        juce::Timer::callAfterDelay (settleRetryMs, [view = view.shared_from_this(), safeState]
        {
            {
                const juce::SpinLock::ScopedLockType sl (view->lock);
                view->retryPending = false;
            }

            if (auto* st = safeState.get())
                settleScriptView (*view, *st);
        });

        return;
    }

    // While the script cannot run, this thread may read its copy; the state is this thread's.
    const auto writes = takeFreshCopy (view);
    applyWrites (writes, state.getGlobalState());
}

juce::NamedValueSet MpDialog::takeFreshCopy (ScriptView& view)
{
    juce::var fresh;

    {
        const juce::SpinLock::ScopedLockType sl (view.lock);
        std::swap (fresh, view.fresh);
    }

    if (fresh.isVoid())
        return {};

    // Only the script writes its copy, and it cannot while its lock is held here.
    auto writes = writesOf (view.state, view.handedOut);
    dropWritesTheDialogChanged (writes, fresh, view.handedOut);
    applyWrites (writes, fresh);
    auto handedOut = copyOf (fresh);

    const juce::SpinLock::ScopedLockType sl (view.lock);

    // The script may keep the object it got in a variable: that object is brought up to date
    // in place, so that what the script writes into it later is still found and handed on.
    auto* kept = view.state.getDynamicObject();
    auto* replacement = fresh.getDynamicObject();

    if (kept != nullptr && replacement != nullptr)
    {
        kept->clear();

        for (const auto& p : replacement->getProperties())
            kept->setProperty (p.name, p.value);
    }
    else
    {
        std::swap (view.state, fresh);
    }

    std::swap (view.handedOut, handedOut);
    return writes;
}

bool MpDialog::scriptOwnsState (const ScriptView& view, const multipage::State& state)
{
    return state.getNumDialogsAlive() == 0 && ! state.isThreadRunning() && view.numHandedChanges.load() == 0;
}

void MpDialog::dialogBuilt()
{
    if (dialogState != nullptr)
        refreshScriptView (*scriptView, *dialogState);
}

//==============================================================================
void MpDialog::changeWhatDialogsRead (std::function<void()> change)
{
    handOver (std::move (change), nullptr);
}

void MpDialog::handOver (std::function<void()> change, const std::function<void (juce::var&)>& onScriptView)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    auto view = scriptView;
    multipage::State::Ptr state (dialogState);

    if (mm != nullptr && mm->currentThreadHasLockedMessageManager() && view->numHandedChanges.load() == 0)
    {
        change();

        if (onScriptView != nullptr)
        {
            // Made to the copy as well: the fresh copy must not take it for a write of the script's.
            const juce::SpinLock::ScopedLockType sl (view->lock);
            onScriptView (view->state);
            onScriptView (view->handedOut);
        }

        // A fresh copy: the script may still hold the one it read before.
        if (onScriptView != nullptr && state != nullptr)
            refreshScriptView (*view, *state);

        return;
    }

    // Until now the script may have written the state itself: its copy starts from there.
    if (state != nullptr && scriptOwnsState (*view, *state))
    {
        auto copy = copyOf (state->getGlobalState());
        auto handedOut = copyOf (copy);
        const juce::SpinLock::ScopedLockType sl (view->lock);
        std::swap (view->state, copy);
        std::swap (view->handedOut, handedOut);
        view->fresh = juce::var();
    }

    {
        // Counted under the copy's lock: the message thread must not replace the copy with one
        // taken before this change runs there.
        const juce::SpinLock::ScopedLockType sl (view->lock);
        view->numHandedChanges.fetch_add (1);

        // The change is handed already: it is no write of the script's to hand again.
        if (onScriptView != nullptr)
        {
            onScriptView (view->state);
            onScriptView (view->handedOut);
        }
    }

    const auto handed = juce::MessageManager::callAsync ([view, state, change = std::move (change)]
    {
        change();

        if (state != nullptr)
            refreshScriptView (*view, *state, true);
        else
            view->numHandedChanges.fetch_sub (1);
    });

    // Without a message loop nothing shows the dialog, and nothing waits.
    if (! handed)
        view->numHandedChanges.fetch_sub (1);
}

void MpDialog::resetDialog()
{
    multipage::State::Ptr state (&getOrCreateState());
    handOver ([state] { state->reset (juce::var()); }, [] (juce::var& view) { view = juce::var (new juce::DynamicObject()); });

    boundCallbacks.clear();
    pageList.clear();
    modalPageList.clear();
    elementList.clear();
    elementDepths.clear();
    elementIds.clear();

    backdropBroadcaster.sendMessage (juce::dontSendNotification, MessageType::Hide);
}

int MpDialog::createPage (bool modal)
{
    auto page = makePage();
    (modal ? modalPageList : pageList).add (page);
    elementList.add (page);
    elementDepths.add (0);
    elementIds.add ({});
    return elementList.size() - 1;
}

int MpDialog::add (int parentIndex, const juce::String& type, const juce::var& properties)
{
    if (! juce::isPositiveAndBelow (parentIndex, elementList.size()) || properties.getDynamicObject() == nullptr)
        return -1;

    auto parentElement = elementList[parentIndex];
    auto* parentObject = parentElement.getDynamicObject();

    // The element sits two levels below its parent: the parent's "Children" array, then itself.
    const auto depth = elementDepths[parentIndex] + 2;

    if (parentObject == nullptr || ! fitsBelow (depth, properties))
        return -1;

    auto element = properties.clone();
    auto* e = element.getDynamicObject();
    const auto callback = properties[callbackKey];

    if (auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (callback.getObject()))
    {
        const auto functionName = callable->getCallId().toString();
        const auto code = bindCallback (functionName, callback, asyncNotification);
        e->removeProperty (callbackKey);
        e->setProperty (codeKey, code);
    }

    e->setProperty (typeKey, type);

    // The parent may be shown already; the new element is this thread's own until then.
    changeWhatDialogsRead ([parentElement, element]
    {
        auto* parent = parentElement.getDynamicObject();

        if (! parent->getProperty (childrenKey).isArray())
            parent->setProperty (childrenKey, juce::Array<juce::var>());

        parent->getProperty (childrenKey).getArray()->add (element);
    });

    elementList.add (element);
    elementDepths.add (depth);
    elementIds.add (e->getProperty (elementIdKey).toString());
    return elementList.size() - 1;
}

juce::String MpDialog::bindCallback (const juce::String& id, const juce::var& callback, const juce::var& notificationType)
{
    auto mode = (bool) notificationType ? Delivery::Sync : Delivery::Async;

    if (notificationType.isInt() || notificationType.isInt64() || notificationType.isDouble())
    {
        switch ((int) notificationType)
        {
            case syncNotification:              mode = Delivery::Sync; break;
            case asyncNotification:             mode = Delivery::Async; break;
            case asyncHiPriorityNotification:   mode = Delivery::HighPriority; break;
            default: break;
        }
    }

    boundCallbacks.push_back (std::make_unique<ValueCallback> (*this, id, callback, mode));
    return bindText (id);
}

void MpDialog::show (bool clearState)
{
    if (clearState)
    {
        multipage::State::Ptr state (&getOrCreateState());
        handOver ([state] { state->setGlobalState (juce::var (new juce::DynamicObject())); },
                  [] (juce::var& view) { view = juce::var (new juce::DynamicObject()); });
    }

    sendBackdropMessage (MessageType::Show);
}

void MpDialog::showModalPage (int pageIndex, const juce::var& modalState, const juce::var& finishCallback)
{
    if (! juce::isPositiveAndBelow (pageIndex, elementList.size()))
        return;

    const auto page = elementList[pageIndex];

    if (! modalPageList.contains (page))
        return;

    modalFinish->replace (std::make_shared<ValueCallback> (*this, "onModalFinish", finishCallback, Delivery::Async));

    multipage::State::Ptr state (&getOrCreateState());

    // The page writes its own copy as the user types; the script keeps the object it passed.
    auto pageState = copyOf (modalState);

    juce::MessageManager::callAsync ([finish = modalFinish, state, page, pageIndex, pageState]
    {
        if (! finish->ownerExists.load())
            return;

        auto info = multipage::Factory().create (page);

        if (info == nullptr)
            return;

        info->setStateObject (pageState);
        info->setCustomCheckFunction ([finish, pageIndex, pageState] (multipage::Dialog::PageBase&, const juce::var&)
        {
            // Copied here, where the page writes it: the script gets the entries as they stood.
            finish->call (pageIndex, copyOf (pageState));
            return juce::Result::ok();
        });

        bool shown = false;

        state->forEachDialog ([&] (multipage::Dialog& dialog)
        {
            if (! std::exchange (shown, true))
                dialog.showModalPopup (true, info);
        });
    });
}

void MpDialog::callModalFinishCallback (int pageIndex, const juce::var& modalState)
{
    modalFinish->call (pageIndex, modalState);
}

void MpDialog::ModalFinish::call (int pageIndex, const juce::var& modalState)
{
    std::shared_ptr<ValueCallback> taken;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        taken = callback;
    }

    if (taken != nullptr)
    {
        juce::var args[] = { pageIndex, modalState };
        (*taken) (juce::var::NativeFunctionArgs (juce::var(), args, 2));
    }
}

void MpDialog::ModalFinish::replace (std::shared_ptr<ValueCallback> replacement)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    replacement.swap (callback);
}

bool MpDialog::navigate (int pageIndex, bool submitCurrentPage)
{
    auto& state = getOrCreateState();
    state.setCurrentPageIndex (pageIndex);

    multipage::State::Ptr safeState (&state);

    juce::MessageManager::callAsync ([safeState, pageIndex, submitCurrentPage]
    {
        if (submitCurrentPage && safeState->getNumDialogs() > 0)
        {
            safeState->setCurrentPageIndex (pageIndex - 1);
            bool done = false;

            safeState->forEachDialog ([&] (multipage::Dialog& dialog)
            {
                if (! std::exchange (done, true))
                    dialog.navigate (true);
            });

            return;
        }

        safeState->setCurrentPageIndex (pageIndex);
        safeState->forEachDialog ([] (multipage::Dialog& dialog) { dialog.refreshCurrentPage(); });
    });

    return true;
}

void MpDialog::cancel()
{
    sendBackdropMessage (MessageType::Hide);
}

void MpDialog::setElementProperty (int elementId, const juce::String& propertyId, const juce::var& newValue)
{
    if (! juce::isPositiveAndBelow (elementId, elementList.size()) || propertyId.isEmpty()
        || ! fitsBelow (elementDepths[elementId] + 1, newValue))
        return;

    const auto element = elementList[elementId];
    const juce::Identifier id (propertyId);

    if (id == elementIdKey)
        elementIds.set (elementId, newValue.toString());

    changeWhatDialogsRead ([element, id, newValue]
    {
        if (auto* e = element.getDynamicObject())
            e->setProperty (id, newValue);
    });

    multipage::State::Ptr state (&getOrCreateState());

    juce::MessageManager::callAsync ([state, element]
    {
        state->forEachDialog ([&] (multipage::Dialog& dialog)
        {
            // The element's component re-reads its description.
            if (auto* pb = multipage::Dialog::findPageBaseForInfoObject (dialog, element))
            {
                pb->postInit();
                pb->refresh();
            }
        });
    });
}

void MpDialog::setElementValue (int elementId, const juce::var& newValue)
{
    if (! juce::isPositiveAndBelow (elementId, elementList.size()))
        return;

    const auto element = elementList[elementId];
    multipage::State::Ptr safeState (&getOrCreateState());

    // The id as the script gave it: a shown dialog's editor writes the element object on the
    // message thread.
    const auto id = elementIds[elementId];

    if (id.isNotEmpty())
    {
        // Each side gets its own copy: the script may change its value in place later.
        handOver ([safeState, id, value = copyOf (newValue)]
        {
            if (auto* g = safeState->getGlobalState().getDynamicObject())
                g->setProperty (juce::Identifier (id), value);
        },
        [id, value = copyOf (newValue)] (juce::var& view)
        {
            if (auto* g = view.getDynamicObject())
                g->setProperty (juce::Identifier (id), value);
        });
    }

    juce::MessageManager::callAsync ([safeState, element]
    {
        bool done = false;

        safeState->forEachDialog ([&] (multipage::Dialog& dialog)
        {
            if (! std::exchange (done, true))
                if (auto* pb = multipage::Dialog::findPageBaseForInfoObject (dialog, element))
                    pb->postInit();
        });
    });
}

juce::var MpDialog::getState()
{
    auto& state = getOrCreateState();

    // With no dialog on the state, no job and no handed change, nothing else touches the state:
    // the script gets the object itself, so that what it writes before a show is what the
    // dialog shows, and what it reads after the dialog has gone is what the user entered.
    if (scriptOwnsState (*scriptView, state))
    {
        // What the script wrote into its copy before goes to the state, once.
        juce::var handedOut, fresh;

        {
            const juce::SpinLock::ScopedLockType sl (scriptView->lock);
            std::swap (handedOut, scriptView->handedOut);
            std::swap (fresh, scriptView->fresh);
        }

        auto writes = writesOf (scriptView->state, handedOut);
        dropWritesTheDialogChanged (writes, state.getGlobalState(), handedOut);
        applyWrites (writes, state.getGlobalState());
        return state.getGlobalState();
    }

    // The fresh copy a refresh left while the script ran: the script's writes go to the state.
    if (const auto writes = takeFreshCopy (*scriptView); ! writes.isEmpty())
    {
        multipage::State::Ptr safeState (&state);
        changeWhatDialogsRead ([safeState, writes] { applyWrites (writes, safeState->getGlobalState()); });
    }

    const juce::SpinLock::ScopedLockType sl (scriptView->lock);
    return scriptView->state;
}

void MpDialog::loadFromDataFile (const juce::var& fileObject)
{
    if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*> (fileObject.getObject()))
        dataFile = f->getFile();
}

juce::String MpDialog::exportAsMonolith (const juce::var& optionalFile)
{
    auto& state = getOrCreateState();

    // The open dialogs and the state they write are the message thread's: they are read while
    // it is held. Without it (a stop is pending, or waiting could hang both threads) nothing
    // is written.
    const LockHelpers::ScopedMessageManagerLock mml (getMainControllerOf (*this));

    if (auto* f = dynamic_cast<ScriptingObjects::ScriptFile*> (optionalFile.getObject()))
    {
        if (! mml.lockWasGained())
            return {};

        juce::FileOutputStream out (f->getFile(), monolithBufferSize);

        if (out.openedOk())
            multipage::InstallerPayload::exportMonolith (state, out, false);

        return {};
    }

    juce::MemoryOutputStream out (256);

    if (mml.lockWasGained())
        multipage::InstallerPayload::exportMonolith (state, out, false);

    out.flush();
    return out.getMemoryBlock().toBase64Encoding();
}

//==============================================================================
juce::var MpDialog::createDialogData (const juce::String& styleText)
{
    // The script thread builds the lists and element objects read here (and starts them over)
    // under its lock, while a view shows the dialog on the message thread.
    const LockHelpers::ScopedTypeLock sl (getMainControllerOf (*this), LockHelpers::ScriptLock);
    auto& state = getOrCreateState();

    for (auto& cb : boundCallbacks)
    {
        auto* raw = cb.get();
        juce::WeakReference<ScriptMultipageDialog> safeThis (this);

        // The callback list may be cleared while a dialog still holds the binding.
        state.bindCallback (raw->id, [safeThis, raw] (const juce::var::NativeFunctionArgs& args) -> juce::var
        {
            // the script thread clears and refills the list under its lock
            auto* owner = safeThis.get();
            const LockHelpers::ScopedTypeLock sl (owner != nullptr ? getMainControllerOf (*owner) : nullptr, LockHelpers::ScriptLock);

            if (auto* d = safeThis.get())
                for (auto& c : d->boundCallbacks)
                    if (c.get() == raw)
                        return (*raw) (args);

            return juce::var::undefined();
        });
    }

    juce::var root;

    if (dataFile.existsAsFile())
    {
        juce::FileInputStream in (dataFile);

        if (in.openedOk())
            root = multipage::InstallerPayload::readJSONFromMonolith (in);
    }

    if (! root.isObject())
    {
        root = juce::var (new juce::DynamicObject());
        auto* r = root.getDynamicObject();
        r->setProperty ("StyleData", MarkdownStyleData().toDynamicObject());
        r->setProperty ("Properties", juce::var (new juce::DynamicObject()));
        r->setProperty ("LayoutData", juce::var (new juce::DynamicObject()));
        r->setProperty (childrenKey, pageList);
    }

    auto& properties = objectOf (root, "Properties");
    properties.setProperty ("Header", getScriptObjectProperty (Properties::text));
    properties.setProperty ("Company", ProjectInfo::getCompanyName());
    properties.setProperty ("ProjectName", ProjectInfo::getProductName());
    properties.setProperty ("Version", ProjectInfo::getVersionString());
    properties.setProperty ("UseGlobalAppData", false);

    // Without a given style, the style sheet of the component's local look-and-feel styles the dialog.
    auto style = styleText;

    if (style.isEmpty())
        if (auto* laf = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel*> (getLocalLookAndFeel().getObject()))
            style = laf->getCurrentStyleSheet();

    auto& layout = objectOf (root, "LayoutData");
    if (style.isNotEmpty())
        layout.setProperty ("Style", style);

    for (const auto index : { (int) DialogWidth, (int) DialogHeight, (int) ConfirmClose, (int) UseViewport, (int) StyleSheet })
        layout.setProperty (getIdFor (index), getScriptObjectProperty (index));

    auto& styleData = objectOf (root, "StyleData");
    styleData.setProperty ("textColour", getScriptObjectProperty (Properties::textColour));
    styleData.setProperty ("headlineColour", getScriptObjectProperty (Properties::itemColour));
    styleData.setProperty ("Font", getScriptObjectProperty (Font));
    styleData.setProperty ("FontSize", getScriptObjectProperty (FontSize));

    return root;
}

} // namespace ScriptingApi
} // namespace orvo
