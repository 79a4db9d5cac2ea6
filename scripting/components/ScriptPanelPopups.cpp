/*
 * Links a scripted panel into and out of its parent's child list, shows it as a popup, starts
 * drags and records value changes for undo. List changes are announced by asynchronous messages,
 * popup changes by repaints of the panel and of the panels nested below it. Popup data and bounds
 * go through the view state helpers because another thread reads them, and a bad argument is
 * thrown to the script as text. File drags are posted to the message thread, so their end is
 * reported by a callback and not by the return value.
 */
#include "scripting/components/ScriptPanel.h"

#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/components/PanelComplexDataUndoEvent.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace orvo::ScriptingApi
{

// Child panels, popups, drags and the panel's own undo.

Content::ScriptPanel* Content::ScriptPanel::addChildPanel()
{
    // The list holds a reference to the child, so the returned pointer is borrowed: a caller that
    // needs the panel beyond its removeFromParent() must keep a reference of its own.
    auto* child = new ScriptPanel (this);

    // Attached before it is listed: the screen side may find it in the list at once.
    child->attached = true;
    childPanels.add (child);
    sendSubComponentChangeMessage (child, true, juce::sendNotificationAsync);
    return child;
}

// Answers false when there is no parent or the parent no longer lists this panel, so a second call
// changes nothing and sends no second message.
bool Content::ScriptPanel::removeFromParent()
{
    auto* parentP = parentPanel.get();

    if (parentP == nullptr || ! parentP->childPanels.contains (this))
        return false;

    // The parent's list may hold the last reference: keep this panel alive until it is done.
    Ptr keepAlive (this);

    parentP->sendSubComponentChangeMessage (this, false, juce::sendNotificationAsync);
    parentP->childPanels.removeObject (this);
    parentPanel = nullptr;
    return true;
}

juce::var Content::ScriptPanel::getChildPanelList() const
{
    juce::Array<juce::var> list;
    // The lock spans the whole loop so that the list cannot change under the iteration. The result
    // is a snapshot: children added later do not show up in it.
    const juce::ScopedLock sl (childPanels.getLock());

    for (auto* p : childPanels)
        list.add (juce::var (p));

    return list;
}

juce::var Content::ScriptPanel::getParentPanel() const
{
    if (auto* p = parentPanel.get())
        return juce::var (p);

    return juce::var::undefined();
}

//==============================================================================
juce::Array<Content::ScriptPanel*> Content::ScriptPanel::getNestedPanels() const
{
    // Nesting is judged by the property trees, not by childPanels. The panel itself is part of the
    // result, which is why the popup methods skip "this" when they repaint the others.
    juce::Array<ScriptPanel*> panels;
    auto* content = getParentContent();

    if (content == nullptr)
        return panels;

    const auto ownTree = getPropertyValueTree();

    for (int i = 0; i < content->getNumComponents(); ++i)
    {
        if (auto* p = dynamic_cast<ScriptPanel*> (content->getComponentByIndex (i)))
        {
            const auto tree = p->getPropertyValueTree();

            // Two invalid trees compare as equal, so without the validity checks panels that have
            // no tree would count as nested in each other. isAChildOf() matches at any depth: for
            // A > B > C, asking A gives A, B and C.
            if (tree.isValid() && ownTree.isValid() && (tree == ownTree || tree.isAChildOf (ownTree)))
                panels.add (p);
        }
    }

    return panels;
}

void Content::ScriptPanel::showAsPopup (bool closeOtherPopups)
{
    // Set before the content is told and before the repaints, so whatever they trigger already
    // finds the panel marked as shown.
    shownAsPopup.store (true);

    if (auto* content = getParentContent())
        content->addPopupPanel (this, closeOtherPopups);

    triggerRepaint();

    for (auto* p : getNestedPanels())
        if (p != this)
            p->triggerRepaint();

    triggerAsyncUpdate();
}

void Content::ScriptPanel::closeAsPopup()
{
    // Cleared before the repaints for the same reason as in showAsPopup(): a paint that follows
    // must find the closed state.
    shownAsPopup.store (false);

    triggerRepaint();

    for (auto* p : getNestedPanels())
        if (p != this)
            p->triggerRepaint();

    triggerAsyncUpdate();
}

void Content::ScriptPanel::setPopupData (const juce::var& jsonData, const juce::var& position)
{
    // The position is converted first and the layout checked second, and each failure still stores
    // something before it throws: a bad position keeps the data with empty bounds, a bad layout
    // keeps the bounds with void data. A throw therefore never leaves the previous popup's values
    // behind.
    auto r = juce::Result::ok();
    const auto newBounds = ScriptValueConversion::toIntRectangle (position, &r);

    // The view reads the two on the message thread: each is replaced whole.
    if (r.failed())
    {
        replaceViewState (jsonPopupData, jsonData);
        replaceViewState (popupBounds, juce::Rectangle<int>());
        throw r.getErrorMessage();
    }

    // Said here, where the script can be told, rather than at the click that would build it.
    if (const auto layout = FloatingTile::checkLayoutData (jsonData); layout.failed())
    {
        replaceViewState (jsonPopupData, juce::var());
        replaceViewState (popupBounds, newBounds);
        throw layout.getErrorMessage();
    }

    replaceViewState (jsonPopupData, jsonData);
    replaceViewState (popupBounds, newBounds);
}

juce::Rectangle<int> Content::ScriptPanel::getDragBounds() const
{
    // Works on a copy of the view state, so the test and the conversion see the same value even if
    // it is replaced meanwhile. Anything but an array gives an empty rectangle.
    if (const auto bounds = copyViewState (dragBounds); bounds.isArray())
        return ScriptValueConversion::toIntRectangle (bounds);

    return {};
}

//==============================================================================
juce::StringArray Content::ScriptPanel::collectDragPaths (const juce::var& fileOrFilesToDrag)
{
    juce::StringArray paths;

    // Strings are taken as written, without a check that the file exists, and values that are
    // neither text nor a file object are dropped: ["/a.wav", 5] gives one path.
    auto addPath = [&paths] (const juce::var& v)
    {
        if (v.isString())
            paths.add (v.toString());
        else if (auto* f = ScriptingObjects::ScriptFile::getFileOf (v))
            paths.add (f->getFullPathName());
    };

    if (auto* a = fileOrFilesToDrag.getArray())
    {
        for (const auto& v : *a)
            addPath (v);
    }
    else
    {
        addPath (fileOrFilesToDrag);
    }

    return paths;
}

bool Content::ScriptPanel::startExternalFileDrag (const juce::var& fileOrFilesToDrag, bool moveOriginalFiles, const juce::var& finishCallback)
{
    // Copy drags only: the script's wish to move the originals is not followed.
    juce::ignoreUnused (moveOriginalFiles);

    // Collected before anything is posted, so the call can answer false at once when there is
    // nothing to drag. True only means that the drag was queued.
    const auto paths = collectDragPaths (fileOrFilesToDrag);

    if (paths.isEmpty())
        return false;

    std::function<void()> whenDone;

    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (finishCallback.getObject()) != nullptr)
    {
        // The drag can end long after this call, when the panel may be gone. The weak reference
        // turns the callback into a no-op then, and the holder is copied into the lambda because
        // the local one ends with this block.
        juce::WeakReference<ScriptPanel> safeThis (this);
        WeakCallbackHolder holder (getScriptProcessor(), this, getScriptEngine(), finishCallback, 0);
        holder.refreshFunction();

        whenDone = [safeThis, holder]() mutable
        {
            if (auto* p = safeThis.get())
            {
                holder.setThisObjectRefCounted (juce::var (p));
                holder.callSync (nullptr, 0);
            }
        };
    }

    juce::MessageManager::callAsync ([paths, whenDone]()
    {
        // The false tells JUCE that the files may not be moved. An empty whenDone is passed on
        // when the script gave no callable object.
        juce::DragAndDropContainer::performExternalDragDropOfFiles (paths, false, nullptr, whenDone);
    });

    return true;
}

bool Content::ScriptPanel::startInternalDrag (const juce::var& dragData)
{
    // The answer is true even without a content, where no drag action is sent.
    if (auto* content = getParentContent())
    {
        auto data = dragData;
        content->sendDragAction (0, this, data);
    }

    return true;
}

void Content::ScriptPanel::setPanelValueWithUndo (const juce::var& oldValue, const juce::var& newValue, const juce::var& actionName)
{
    juce::ignoreUnused (actionName);

    auto* content = getParentContent();
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // Stays -1 without a content; both kinds of undo event are built from this index.
    const auto index = content != nullptr ? content->getComponentIndex (this) : -1;
    std::unique_ptr<juce::UndoableAction> action;

    // One array or object on either side is enough for the complex event, since the control event
    // stores both values as floats. Going from 0.2 to 0.7 makes a control event, from 0.2 to [1,
    // 2] a complex one.
    if (oldValue.isArray() || oldValue.isObject() || newValue.isArray() || newValue.isObject())
    {
        action = std::make_unique<PanelComplexDataUndoEvent> (this, oldValue, newValue, index);
    }
    else
    {
        auto* o = getContentOwner();
        auto* processor = o != nullptr ? o->getContentProcessor() : nullptr;
        const auto attribute = o != nullptr ? o->getAttributeIndexForComponent (index) : index;
        action = std::make_unique<MacroControlledObject::UndoableControlEvent> (processor, attribute, (float) oldValue, (float) newValue);
    }

    // The undo manager takes ownership of the action and performs it at once, so this call also
    // applies the new value.
    mc->getControlUndoManager()->perform (action.release());
}

} // namespace orvo::ScriptingApi
