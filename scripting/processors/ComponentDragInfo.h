#pragma once

#include "language/interpreter/WeakCallbackHolder.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "ui/controls/draw_actions/DrawActionHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** One drag a script started from one of its components: the script draws the drag image with
    its own paint routine, says whether a target is valid and hears where the drag ended.

    Made by the content component when a panel starts an internal drag, possibly on the
    scripting thread. The paint routine never runs on the message thread (from there it goes to
    the script thread pool); the image, the target, the validity and the end belong to the
    message thread. The owner is touched only there, and the two values the script may ask for
    (the target's name and its validity) are read under a small lock.
*/
class ScriptContentComponent::ComponentDragInfo  : public juce::ReferenceCountedObject,
                                                   private DrawActions::Handler::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ComponentDragInfo>;
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    /** A hold on a drag for another thread: let go there, the drag is released on the message
        thread, so that it never goes while the message thread delivers its drawing.
    */
    struct Hold
    {
        Hold (Ptr d) : drag (std::move (d)) {}
        Hold (const Hold&) = default;
        Hold& operator= (const Hold&) = default;
        ~Hold();

        ComponentDragInfo* get() const noexcept             { return drag.get(); }
        ComponentDragInfo* operator->() const noexcept      { return drag.get(); }
        explicit operator bool() const noexcept             { return drag != nullptr; }

        Ptr drag;
    };

    /** Reads the "paintRoutine" and "dragCallback" functions of the data; only when both are
        callable it makes the graphics object the paint routine draws into.
    */
    ComponentDragInfo (ScriptContentComponent& owner, ScriptComponent* sourceComponent, const juce::var& data);
    ~ComponentDragInfo() override;

    /** From the message thread: handed to the script thread pool. From any other thread: the
        routine runs at once with (graphics, state) and its drawing is published.
    */
    void runPaintRoutine();

    /** The drag image at the scale of the source's transforms; a stored one unless refreshed.
        Message thread.
    */
    juce::ScaledImage renderDragImage (bool refresh);

    /** The script component under the mouse, as the name written to targetId. False when the
        owner is not dragging (see findTargetAt for the rest).
    */
    bool findTarget (bool force, juce::var& targetId);

    /** The target at a point of the owner: without force a known target is kept; else the
        last visible control containing the point (both repaint when it changes), or none,
        which also makes the drop invalid. Message thread.
    */
    bool findTargetAt (juce::Point<int> position, bool force, juce::var& targetId);

    /** The last validity, or with recheck the answer of the data's "isValid" function for the
        current target (false without one).
    */
    bool checkValid (bool recheck);

    /** Ends the drag: the drop callback hears (valid, target) unless it is a modulation drag. */
    void finishDrag();

    /** The target's name as the script asks for it from any thread; empty for none. */
    juce::String getTargetName() const;
    bool isValid() const;

    bool isFinished() const noexcept                        { return finished.load(); }
    bool isModulationDrag() const;
    bool hasGraphics() const noexcept                       { return graphics.isObject(); }
    const juce::var& getDragData() const noexcept           { return dragData; }

    /** The owner lets go of the drag: the area component goes and the owner is forgotten.
        Message thread.
    */
    void detach();

    /** The area of the data when it has a positive size, else the source's own bounds. */
    juce::Rectangle<int> getDragArea() const;

    /** The source's control, looked up in the owner when first needed. Message thread. */
    juce::Component* getSourceComponent();

private:
    void newPaintActionsAvailable() override;
    void onDrawActionsReady();

    /** Calls the paint routine on this thread and publishes its drawing. */
    void paintNow();
    DrawActions::Handler* getHandler() const;
    void setTarget (ScriptComponent* newTarget);
    void callDropCallback (const juce::Array<juce::var>& args);

    /** Hands a job to the script thread pool's queue (high or low priority). */
    void queueScriptJob (std::function<juce::Result()> job, bool highPriority);

    /** The instrument's script lock; message-thread calls into the script only try it. */
    const juce::CriticalSection* getScriptLock() const;
    juce::CriticalSection unusedLock;

    ScriptContentComponent* parent = nullptr;       // message thread only
    std::unique_ptr<juce::Component> areaComponent;
    juce::var graphics;
    juce::Component::SafePointer<juce::Component> dragSource;
    juce::Image renderedImage;
    float imageScale = 1.0f;
    juce::var source;
    juce::var dragData;
    std::unique_ptr<WeakCallbackHolder> paintCallback, dropCallback;
    std::atomic<bool> finished { false };

    mutable juce::SpinLock targetLock;              // the script may ask for these two at any time
    juce::String targetName;
    bool lastValid = false;
    juce::WeakReference<ScriptComponent> targetComponent;  // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentDragInfo)
};

} // namespace orvo
