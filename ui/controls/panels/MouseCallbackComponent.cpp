/*
 * Turns mouse, touch, popup menu and file drag events into script objects and hands them to the
 * registered listeners. The mouse handlers compare callbackLevel with the level their event needs,
 * then sendMessage() fills the stored object of that action and sendToListeners() delivers it.
 * Popup results and file events build a fresh object each time; file events have their own level
 * and type list. Moving the component by mouse goes through the constrainer and, like the MIDI
 * learn menu, works without callbacks. Listeners are held weakly, so a deleted one is passed over.
 */
#include "ui/controls/panels/MouseCallbackComponent.h"
#include "ui/data_editors/PopupLookAndFeel.h"
#include "engine/main_controller/MainController.h"

namespace orvo
{

namespace MouseCallbackIds
{
    // Built once, because making a juce::Identifier from text looks it up in a shared string pool,
    // which each event would otherwise repeat.
    static const juce::Identifier mouseDownX ("mouseDownX"), mouseDownY ("mouseDownY"), x ("x"), y ("y"),
        clicked ("clicked"), doubleClick ("doubleClick"), rightClick ("rightClick"), mouseUp ("mouseUp"),
        drag ("drag"), isDragOnly ("isDragOnly"), dragX ("dragX"), dragY ("dragY"), insideDrag ("insideDrag"),
        hover ("hover"), result ("result"), itemText ("itemText"), shiftDown ("shiftDown"), cmdDown ("cmdDown"),
        altDown ("altDown"), ctrlDown ("ctrlDown"), drop ("drop"), fileName ("fileName");
}

//==============================================================================
void MouseCallbackComponent::RectangleConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&,
                                                                const juce::Rectangle<int>&, bool, bool, bool, bool)
{
    // An empty area means no limit; the listeners below are still told the bounds.
    if (draggingArea.getWidth() > 0 && draggingArea.getHeight() > 0)
    {
        bounds.setX (juce::jmax (bounds.getX(), draggingArea.getX()));
        bounds.setY (juce::jmax (bounds.getY(), draggingArea.getY()));

        // For a component larger than the area, the bottom and right edges win.
        if (bounds.getBottom() > draggingArea.getBottom())
            bounds.setY (draggingArea.getBottom() - bounds.getHeight());

        // With an area from 0 to 100, a component 30 wide at x = 90 moves to 70, and one 120 wide
        // at x = 10 moves to -20.
        if (bounds.getRight() > draggingArea.getRight())
            bounds.setX (draggingArea.getRight() - bounds.getWidth());
    }

    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners[i].get())
            l->boundsChanged (bounds);
}

void MouseCallbackComponent::RectangleConstrainer::removeListener (Listener* l)
{
    for (int i = 0; i < listeners.size(); ++i)
    {
        if (listeners.getReference (i).get() == l)
        {
            listeners.remove (i);
            return;
        }
    }
}

//==============================================================================
MouseCallbackComponent::MouseCallbackComponent()
    : constrainer (std::make_unique<RectangleConstrainer>())
{
    // One object per action is kept and refilled, so a listener that stores the object sees it
    // change with the next event of that action.
    for (auto& o : eventObjects)
        o = juce::var (new juce::DynamicObject());
}

MouseCallbackComponent::~MouseCallbackComponent()
{
    constrainer = nullptr;
    removeAllCallbackListeners();
}

juce::StringArray MouseCallbackComponent::getCallbackLevels (bool getFileCallbacks)
{
    if (getFileCallbacks)
        return { "No Callbacks", "Drop Only", "Drop & Hover", "All Callbacks" };

    // The position of a name is its level, and the handlers compare these numbers, so the order
    // must match CallbackLevel and the names in getCallbackLevelName().
    return { "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover", "Clicks, Hover & Dragging", "All Callbacks" };
}

juce::StringArray MouseCallbackComponent::getCallbackPropertyNames()
{
    return { "mouseDownX", "mouseDownY", "x", "y", "clicked", "doubleClick", "rightClick", "mouseUp", "drag",
             "isDragOnly", "dragX", "dragY", "insideDrag", "hover", "result", "itemText", "shiftDown", "cmdDown",
             "altDown", "ctrlDown" };
}

juce::String MouseCallbackComponent::getMouseEventTypeName (int action)
{
    static const char* names[] = { "Moved", "Dragged", "Clicked", "DoubleClicked", "MouseUp", "Entered",
                                   "FileMove", "FileEnter", "FileExit", "FileDrop", "Nothing" };

    return juce::isPositiveAndBelow (action, (int) std::size (names)) ? juce::String (names[action]) : juce::String();
}

juce::String MouseCallbackComponent::getCallbackLevelName (int level)
{
    static const char* names[] = { "NoCallbacks", "PopupMenuOnly", "ClicksOnly", "ClicksAndEnter", "Drag", "AllCallbacks" };

    return juce::isPositiveAndBelow (level, (int) std::size (names)) ? juce::String (names[level]) : juce::String();
}

//==============================================================================
void MouseCallbackComponent::setAllowCallbacks (const juce::String& levelName)
{
    // An unknown name gives -1 from indexOf() and so ends as level 0, no callbacks.
    callbackLevel = juce::jmax (0, getCallbackLevels().indexOf (levelName));
}

void MouseCallbackComponent::setAllowFileCallbacks (const juce::String& levelName, const juce::String& typeList)
{
    if (levelName.isEmpty() || typeList.isEmpty())
    {
        fileCallbackLevel = 0;
        fileTypes.clear();
        return;
    }

    fileCallbackLevel = getCallbackLevels (true).indexOf (levelName);

    if (fileCallbackLevel > 0)
    {
        // Splits at semicolons and commas outside quotes: "*.wav; *.mp3,,{FOLDER}" becomes three
        // types once blanks and empty entries are gone.
        fileTypes = juce::StringArray::fromTokens (typeList, ";,", "\"'");
        fileTypes.trim();
        fileTypes.removeEmptyStrings();
    }
}

void MouseCallbackComponent::setDraggingBounds (juce::Rectangle<int> area, RectangleConstrainer::Listener* listener)
{
    constrainer->setDraggingArea (area);
    constrainer->addListener (listener);
}

//==============================================================================
void MouseCallbackComponent::addMouseCallbackListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    // A second registration of the same listener is ignored, so it does not get an event twice.
    for (auto& existing : listenerList)
        if (existing.get() == l)
            return;

    listenerList.add (l);
}

void MouseCallbackComponent::removeCallbackListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    // Backwards, so a removal does not shift entries still to be visited.
    for (int i = listenerList.size(); --i >= 0;)
        if (listenerList.getReference (i).get() == l)
            listenerList.remove (i);
}

void MouseCallbackComponent::removeAllCallbackListeners()
{
    const juce::ScopedLock sl (listenerLock);
    listenerList.clear();
}

//==============================================================================
void MouseCallbackComponent::mouseDown (const juce::MouseEvent& e)
{
    // Cleared before the new touch starts, or an earlier long press would silence the mouseUp() of
    // this one.
    touchAndHoldTriggered = false;
    startTouch (e.getPosition());

    if (midiLearnEnabled && e.mods.isRightButtonDown())
    {
        showAssignmentMenu();
        return;
    }

    // Comes before the level test, so the component can be dragged even with callbacks off;
    // staying on top keeps it above its siblings until mouseUp().
    if (draggingEnabled)
    {
        dragger.startDraggingComponent (this, e);
        setAlwaysOnTop (true);
    }

    if (callbackLevel == 0)
        return;

    // Only the button chosen by popupOnRightClick opens the menu; the other one goes on to the
    // click message. Level 1 is enough here, and a press that opens the menu sends no Clicked.
    if (! popupMenuItems.isEmpty() && e.mods.isRightButtonDown() == popupOnRightClick)
    {
        showPopupMenu (e);
        return;
    }

    if (callbackLevel > (int) CallbackLevel::PopupMenuOnly)
        sendMessage (e, Action::Clicked);

    if (jsonPopupData.isObject())
        FloatingTilePopupHooks::togglePopup (*this, jsonPopupData, popupArea, currentPopup);
}

void MouseCallbackComponent::mouseUp (const juce::MouseEvent& e)
{
    abortTouch();

    if (draggingEnabled)
        setAlwaysOnTop (false);

    // The hold has been answered already, with a menu or a click, so the release that follows is
    // not reported. The test comes after the lines above, which must undo the press in either
    // case.
    if (touchAndHoldTriggered)
        return;

    if (callbackLevel > (int) CallbackLevel::PopupMenuOnly)
        sendMessage (e, Action::MouseUp);
}

void MouseCallbackComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (draggingEnabled)
        dragger.dragComponent (this, e, constrainer.get());

    if (callbackLevel > (int) CallbackLevel::ClicksAndEnter)
        sendMessage (e, Action::Dragged);
}

void MouseCallbackComponent::mouseMove (const juce::MouseEvent& e)
{
    if (callbackLevel > (int) CallbackLevel::Drag)
        sendMessage (e, Action::Moved);
}

void MouseCallbackComponent::mouseEnter (const juce::MouseEvent& e)
{
    // Enter and exit travel as Moved and share its object; the hover property tells them apart,
    // being false only on exit.
    if (callbackLevel > (int) CallbackLevel::ClicksOnly)
        sendMessage (e, Action::Moved, EnterState::Entered);
}

void MouseCallbackComponent::mouseExit (const juce::MouseEvent& e)
{
    if (callbackLevel > (int) CallbackLevel::ClicksOnly)
        sendMessage (e, Action::Moved, EnterState::Exited);
}

void MouseCallbackComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (callbackLevel > (int) CallbackLevel::PopupMenuOnly)
        sendMessage (e, Action::DoubleClicked);
}

void MouseCallbackComponent::touchAndHoldAction (juce::Point<int> downPosition)
{
    touchAndHoldTriggered = true;

    if (midiLearnEnabled)
    {
        showAssignmentMenu();
        return;
    }

    const auto pos = downPosition.toFloat();
    const auto now = juce::Time::getCurrentTime();
    // Stands in for a right click: the press position equals the current one, so the drag
    // distances are 0, and the menu and message code below can treat it like an event from the
    // mouse.
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::rightButtonModifier,
                              juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                              this, this, now, pos, now, 1, false);

    if (callbackLevel == 0)
        return;

    // The made-up event has the right button, so only a right-click menu opens here; with a menu
    // set to the left button, a Clicked message is sent instead.
    if (! popupMenuItems.isEmpty() && popupOnRightClick)
        showPopupMenu (e);
    else if (callbackLevel > (int) CallbackLevel::PopupMenuOnly)
        sendMessage (e, Action::Clicked);
}

//==============================================================================
void MouseCallbackComponent::sendMessage (const juce::MouseEvent& e, Action action, EnterState state)
{
    if (callbackLevel == 0)
        return;

    auto& object = eventObjects[(int) action];
    fillMouseObject (object, e, action, state);
    sendToListeners (object);
    repaint();
}

void MouseCallbackComponent::fillMouseObject (juce::var& object, const juce::MouseEvent& e, Action action, EnterState state)
{
    fillEventObject (object, e, action, state, callbackLevel, getLocalBounds());
}

void MouseCallbackComponent::fillEventObject (juce::var& object, const juce::MouseEvent& e, Action action, EnterState state,
                                              int callbackLevel, juce::Rectangle<int> localBounds)
{
    namespace ids = MouseCallbackIds;

    if (object.getDynamicObject() == nullptr)
        object = juce::var (new juce::DynamicObject());

    auto* o = object.getDynamicObject();

    // Each level adds its group to those below: level 2 writes the clicks, positions and modifier
    // keys, 3 adds hover and 4 the drag values.
    if (callbackLevel >= (int) CallbackLevel::ClicksOnly)
    {
        const bool rightClickAction = action == Action::Dragged || action == Action::Clicked
                                   || action == Action::DoubleClicked || action == Action::MouseUp;
        const auto down = e.getMouseDownPosition();
        const auto pos = e.getPosition();

        o->setProperty (ids::clicked, action == Action::Clicked);
        o->setProperty (ids::doubleClick, action == Action::DoubleClicked);
        // A move reports false even with the right button held. On mouseUp JUCE still lists the
        // released button in the modifiers, so the end of a right click reports true.
        o->setProperty (ids::rightClick, rightClickAction && e.mods.isRightButtonDown());
        o->setProperty (ids::mouseUp, action == Action::MouseUp);
        o->setProperty (ids::mouseDownX, down.x);
        o->setProperty (ids::mouseDownY, down.y);
        o->setProperty (ids::x, pos.x);
        o->setProperty (ids::y, pos.y);
        o->setProperty (ids::shiftDown, e.mods.isShiftDown());
        o->setProperty (ids::altDown, e.mods.isAltDown());
        o->setProperty (ids::cmdDown, e.mods.isCtrlDown());
        o->setProperty (ids::ctrlDown, e.mods.isCtrlDown());
    }

    if (callbackLevel >= (int) CallbackLevel::ClicksAndEnter)
        o->setProperty (ids::hover, state != EnterState::Exited);

    if (callbackLevel >= (int) CallbackLevel::Drag)
    {
        o->setProperty (ids::insideDrag, localBounds.contains (e.getPosition()) ? 1 : 0);
        o->setProperty (ids::drag, action == Action::Dragged);
        // Tells whether the mouse is away from where it was pressed, whatever the action: a press
        // at x = 10 released at 30 sends mouseUp with drag false, isDragOnly true and dragX 20.
        o->setProperty (ids::isDragOnly, e.getDistanceFromDragStartX() != 0 || e.getDistanceFromDragStartY() != 0);
        o->setProperty (ids::dragX, e.getDistanceFromDragStartX());
        o->setProperty (ids::dragY, e.getDistanceFromDragStartY());
    }
}

void MouseCallbackComponent::sendToListeners (const juce::var& object)
{
    // Held during the callbacks. A juce::CriticalSection lets the same thread enter again, so a
    // listener may register another one from inside its callback, while a different thread doing
    // so waits.
    const juce::ScopedLock sl (listenerLock);

    // The count is read again after each call: listeners added during delivery are reached.
    for (int i = 0; i < listenerList.size(); ++i)
    {
        // A copy of the weak reference, as the callback can change the array.
        auto l = listenerList[i];

        if (auto* listener = l.get())
            listener->mouseCallback (object);
    }
}

//==============================================================================
juce::PopupMenu MouseCallbackComponent::createPopupMenu (SubmenuComboBox::ItemTextMap& itemTexts) const
{
    juce::LookAndFeel* laf = nullptr;

    if (auto* p = getProcessor())
        laf = p->getMainController()->getGlobalLookAndFeel();

    return SubmenuComboBox::parseFromStringArray (popupMenuItems, { activePopupItem }, laf, &itemTexts);
}

void MouseCallbackComponent::showPopupMenu (const juce::MouseEvent& e)
{
    SubmenuComboBox::ItemTextMap itemTexts;
    auto menu = createPopupMenu (itemTexts);
    const auto result = PopupLookAndFeel::showAtComponent (menu, this, alignPopupMenu);
    sendPopupMenuResult (e.mods.isRightButtonDown(), result, itemTexts);
}

void MouseCallbackComponent::sendPopupMenuResult (bool rightClick, int result, const SubmenuComboBox::ItemTextMap& itemTexts)
{
    namespace ids = MouseCallbackIds;

    // Ids skip headers and separators and submenus renumber them, so the text comes from the
    // map filled while the menu was built, not from the position result - 1 in the item list.
    const auto it = itemTexts.find (result);

    // The var below shares ownership of this object, so the raw pointer stays valid as long as the
    // var holds it.
    auto* o = new juce::DynamicObject();
    juce::var object (o);
    o->setProperty (ids::rightClick, rightClick);
    o->setProperty (ids::result, result);
    // An id missing from the map, such as the 0 JUCE returns for a dismissed menu, is still sent,
    // with an empty text.
    o->setProperty (ids::itemText, it != itemTexts.end() ? it->second : juce::String());

    sendToListeners (object);
}

//==============================================================================
bool MouseCallbackComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (fileCallbackLevel == 0 || fileTypes.isEmpty() || files.isEmpty())
        return false;

    // Every file has to match at least one type, so one unsuitable file turns down the whole drag:
    // with "*.wav" alone, a.WAV passes, since case is ignored, but a.WAV together with b.txt does
    // not.
    for (const auto& path : files)
    {
        bool matches = false;

        for (const auto& type : fileTypes)
        {
            if (type == "{FOLDER}")
                matches = juce::File (path).isDirectory();
            else
                matches = path.matchesWildcard (type, true);

            if (matches)
                break;
        }

        if (! matches)
            return false;
    }

    return true;
}

void MouseCallbackComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    sendFileMessage (Action::FileEnter, files, { x, y });
}

void MouseCallbackComponent::fileDragMove (const juce::StringArray& files, int x, int y)
{
    sendFileMessage (Action::FileMove, files, { x, y });
}

void MouseCallbackComponent::fileDragExit (const juce::StringArray& files)
{
    // Leaving has no position, so x and y arrive as 0.
    sendFileMessage (Action::FileExit, files, {});
}

void MouseCallbackComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    sendFileMessage (Action::FileDrop, files, { x, y });
}

void MouseCallbackComponent::sendFileMessage (Action action, const juce::StringArray& files, juce::Point<int> position)
{
    namespace ids = MouseCallbackIds;

    // Enter and exit need "Drop & Hover", moves need "All Callbacks" and a drop needs "Drop Only",
    // so at that lowest level nothing is heard until the files land.
    int levelNeeded = (int) FileCallbackLevel::DropHover;

    if (action == Action::FileMove)
        levelNeeded = (int) FileCallbackLevel::AllCallbacks;
    else if (action == Action::FileDrop)
        levelNeeded = (int) FileCallbackLevel::DropOnly;

    if (fileCallbackLevel < levelNeeded)
        return;

    auto* o = new juce::DynamicObject();
    juce::var object (o);
    o->setProperty (ids::x, position.x);
    o->setProperty (ids::y, position.y);
    o->setProperty (ids::hover, action != Action::FileExit);
    o->setProperty (ids::drop, action == Action::FileDrop);

    // fileName is a plain string for one file and an array for several, so a listener has to
    // accept both.
    if (files.size() == 1)
    {
        o->setProperty (ids::fileName, files[0]);
    }
    else
    {
        juce::Array<juce::var> paths;

        for (const auto& f : files)
            paths.add (f);

        o->setProperty (ids::fileName, paths);
    }

    for (int i = 0; i < listenerList.size(); ++i)
        if (auto* l = listenerList[i].get())
            l->fileCallback (object);
}

} // namespace orvo
