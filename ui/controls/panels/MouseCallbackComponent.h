#pragma once

#include "ui/controls/FloatingTilePopupHooks.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/controls/SubmenuComboBox.h"
#include "ui/controls/TouchAndHoldComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The base of the scripted panel and the scripted image. It turns the component's mouse and
    file-drag events into small script-readable objects and hands them to its listeners,
    filtered by a callback level; it can also show a popup menu of item texts, let the user
    drag the component inside an area, and be MIDI- or macro-learned like the controls.
    Message thread only.
*/
class MouseCallbackComponent  : public juce::Component,
                                public MacroControlledObject,
                                public TouchAndHoldComponent,
                                public juce::FileDragAndDropTarget
{
public:
    /** The kinds of event object; the mouse kinds index the pool of event objects. */
    enum class Action
    {
        Moved = 0,
        Dragged,
        Clicked,
        DoubleClicked,
        MouseUp,
        Entered,
        FileMove,
        FileEnter,
        FileExit,
        FileDrop,
        Nothing,
        numActions
    };

    enum class EnterState { Nothing = 0, Entered, Exited };

    /** The mouse callback levels, in the order of their names. */
    enum class CallbackLevel
    {
        NoCallbacks = 0,
        PopupMenuOnly,
        ClicksOnly,
        ClicksAndEnter,
        Drag,
        AllCallbacks,
        numCallbackLevels
    };

    /** The file callback levels, in the order of their names. */
    enum class FileCallbackLevel { NoCallbacks = 0, DropOnly, DropHover, AllCallbacks };

    /** Receives the event objects. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void mouseCallback (const juce::var& mouseInformation) = 0;
        virtual void fileCallback (const juce::var& fileInformation) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Keeps a dragged component inside an area and reports every bounds it checks. */
    class RectangleConstrainer  : public juce::ComponentBoundsConstrainer
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void boundsChanged (const juce::Rectangle<int>& newBounds) = 0;

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        };

        /** Clamps to the dragging area (when it is not empty), then tells every live listener,
            also when nothing was clamped. The base class's own limits are not applied.
        */
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        void setDraggingArea (juce::Rectangle<int> newArea) noexcept    { draggingArea = newArea; }
        void addListener (Listener* l)                                  { listeners.add (l); }
        void removeListener (Listener* l);

    private:
        juce::Rectangle<int> draggingArea;
        juce::Array<juce::WeakReference<Listener>> listeners;
    };

    MouseCallbackComponent();
    ~MouseCallbackComponent() override;

    //==============================================================================
    /** The mouse level names, or with true the file level names, in level order. */
    static juce::StringArray getCallbackLevels (bool getFileCallbacks = false);

    /** The names of the properties an event object can hold, in order. */
    static juce::StringArray getCallbackPropertyNames();

    /** The type name of an action ("Clicked"); empty for a value outside the table. */
    static juce::String getMouseEventTypeName (int action);

    /** The identifier name of a callback level ("ClicksOnly"); empty outside the table. */
    static juce::String getCallbackLevelName (int level);

    //==============================================================================
    /** Sets the level by its name; a name not in the list gives level 0. */
    void setAllowCallbacks (const juce::String& levelName);
    int getCallbackLevel() const noexcept                      { return callbackLevel; }

    /** Sets the file level by its name and the accepted types from a list of wildcards or
        "{FOLDER}" separated by ";" or ","; either text empty switches file events off.
    */
    void setAllowFileCallbacks (const juce::String& levelName, const juce::String& typeList);
    int getFileCallbackLevel() const noexcept                  { return fileCallbackLevel; }
    const juce::StringArray& getFileTypes() const noexcept     { return fileTypes; }

    void setPopupMenuItems (const juce::StringArray& newItems) { popupMenuItems = newItems; }
    void setActivePopupItem (int zeroBasedIndex) noexcept      { activePopupItem = zeroBasedIndex; }
    void setUseRightClickForPopup (bool shouldUseRightClick) noexcept   { popupOnRightClick = shouldUseRightClick; }
    void setPopupMenuAlignment (bool shouldAlign) noexcept     { alignPopupMenu = shouldAlign; }
    void setDraggingEnabled (bool shouldBeEnabled) noexcept    { draggingEnabled = shouldBeEnabled; }
    void setEnableMidiLearn (bool shouldBeEnabled) noexcept    { midiLearnEnabled = shouldBeEnabled; }
    /** The JSON of a floating tile that a click opens beside the component and the next click
        closes; the area's position places it relative to the component, its size sizes it.
    */
    void setJSONPopupData (const juce::var& data, juce::Rectangle<int> area)    { jsonPopupData = data; popupArea = area; }

    /** The JSON popup this component opened, while it exists. */
    juce::Component* getCurrentPopup() const noexcept          { return currentPopup.getComponent(); }

    /** Stores the area in the constrainer and adds the listener to it. */
    void setDraggingBounds (juce::Rectangle<int> area, RectangleConstrainer::Listener* listener);
    RectangleConstrainer& getConstrainer() noexcept            { return *constrainer; }

    //==============================================================================
    void addMouseCallbackListener (Listener* l);
    void removeCallbackListener (Listener* l);
    void removeAllCallbackListeners();

    //==============================================================================
    /** The range the macro system reads for this component. */
    void setRange (juce::NormalisableRange<double> newRange)   { range = newRange; }
    juce::NormalisableRange<double> getRange() const override  { return range; }
    void updateValue (juce::NotificationType) override         { repaint(); }
    ValueToTextConverter getValueToTextConverter() const override    { return {}; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** A held press on a touch device: the assignment menu with MIDI learn, else what a right
        click at the position does. The release of that press sends nothing.
    */
    void touchAndHoldAction (juce::Point<int> downPosition) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Fills an event object with what a listener at the callback level hears of the event;
        the bounds decide "insideDrag". Other listeners of a component's mouse (the script
        interface's extra mouse listeners) fill theirs the same way.
    */
    static void fillEventObject (juce::var& object, const juce::MouseEvent& e, Action action, EnterState state,
                                 int level, juce::Rectangle<int> localBounds);

    /** Fills the pooled object of the action by the callback level and sends it. */
    void sendMessage (const juce::MouseEvent& e, Action action, EnterState state = EnterState::Nothing);

    /** Sends a new file object when the file level reaches what the action needs. */
    void sendFileMessage (Action action, const juce::StringArray& files, juce::Point<int> position);

    //==============================================================================
    /** The menu of the popup items with the active item ticked, in the global look-and-feel of
        the bound module's controller; itemTexts receives the text of every item id.
    */
    juce::PopupMenu createPopupMenu (SubmenuComboBox::ItemTextMap& itemTexts) const;

    /** Shows the popup menu and sends its result. */
    void showPopupMenu (const juce::MouseEvent& e);

    /** Sends a new object with "rightClick", "result" (the item id, 0 when dismissed) and
        "itemText" (the text of that id, empty for 0 or an id the menu does not have).
    */
    void sendPopupMenuResult (bool rightClick, int result, const SubmenuComboBox::ItemTextMap& itemTexts);

private:
    void fillMouseObject (juce::var& object, const juce::MouseEvent& e, Action action, EnterState state);
    void sendToListeners (const juce::var& object);

    juce::var eventObjects[10];
    int fileCallbackLevel = 0;
    juce::StringArray fileTypes;
    juce::var jsonPopupData;
    juce::Rectangle<int> popupArea;
    juce::Component::SafePointer<juce::Component> currentPopup;
    bool touchAndHoldTriggered = false;
    juce::NormalisableRange<double> range { 0.0, 1.0 };
    bool midiLearnEnabled = false;
    int callbackLevel = 0;
    juce::StringArray popupMenuItems;
    bool popupOnRightClick = true;
    bool alignPopupMenu = false;
    bool draggingEnabled = false;
    int activePopupItem = 0;
    std::unique_ptr<RectangleConstrainer> constrainer;
    juce::ComponentDragger dragger;
    juce::Array<juce::WeakReference<Listener>> listenerList;
    juce::CriticalSection listenerLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseCallbackComponent)
};

} // namespace orvo
