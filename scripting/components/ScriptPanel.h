#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/notification/SuspendableTimer.h"
#include "engine/main_controller/lottie/RLottieAnimation.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/project/pools/PoolCollection.h"
#include "scripting/components/Content.h"
#include "scripting/components/GraphicsObject.h"
#include "scripting/components/NamedImageList.h"
#include "scripting/components/ScriptComponent.h"
#include "language/interpreter/CyclicReferenceCheckBase.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <atomic>
#include <utility>

namespace orvo::ScriptingApi
{

/** The component through which interface scripts draw their own interface ("ScriptPanel").

    A script gives it a paint routine that records into the panel's "Graphics" object; the
    on-screen panel replays what the last run recorded. The panel forwards mouse, timer,
    file-drop and loading events to the script, opens as a popup, holds child panels, a small
    library of named images and one Lottie animation. Scripts run its methods on the scripting
    thread; a repaint may be asked for from any thread, the audio thread included, where it
    only pushes a weak reference into the script thread pool's deferred-repaint queue.
*/
class Content::ScriptPanel  : public ScriptComponent,
                              public SuspendableTimer,
                              public GlobalSettingManager::ScaleFactorListener,
                              public OrvoJavascriptEngine::CyclicReferenceCheckBase,
                              public MainController::SampleManager::PreloadListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptPanel>;

    /** The panel's own properties, after the 29 of every component. */
    enum PanelProperties
    {
        borderSize = Properties::numProperties,
        borderRadius,
        opaque,
        allowDragging,
        allowCallbacks,
        popupMenuItems,
        popupOnRightClick,
        popupMenuAlign,
        selectedPopupIndex,
        stepSize,
        enableMidiLearn,
        holdIsRightClick,
        isPopupPanel,
        bufferToImage,
        numPanelProperties
    };

    /** The on-screen panel hears through this when the animation or the paint routine changes. */
    class AnimationListener
    {
    public:
        virtual ~AnimationListener() = default;

        /** The animation was set or removed, or its frame changed. */
        virtual void animationChanged() = 0;

        /** A callable paint routine was set after the init callback. */
        virtual void paintRoutineChanged() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (AnimationListener)
    };

    /** The cursor the on-screen panel shows: a standard one by index, or a filled path. */
    struct MouseCursorInfo
    {
        /** The standard cursor names; a name's index is the cursor type. */
        static const juce::StringArray& getCursorNames();

        static constexpr int normalCursor = 2;

        int type = normalCursor;
        juce::Path path;
        juce::uint32 colour = 0xFFFFFFFF;
        float hitPointX = 0.0f;
        float hitPointY = 0.0f;
    };

    /** The designer's choices of "allowCallbacks", level 0 to 5. */
    static const juce::StringArray& getCallbackLevelNames();

    /** The largest canvas scale of a panel, whatever the interface scale. */
    static constexpr float maxCanvasScale = 2.0f;

    /** The time limit of one run of the paint routine. */
    static constexpr double paintTimeLimitSeconds = 5.0;

    //==============================================================================
    /** A panel of the content (addPanel); the position is the content's, stored in the tree. */
    ScriptPanel (ContentOwner* processor, Content* content, const juce::Identifier& name,
                 int x, int y, int width, int height);

    /** A child panel of a panel ("addChildPanel"): same processor, empty name, not attached yet. */
    explicit ScriptPanel (ScriptPanel* parentPanel);

    ~ScriptPanel() override;

    //==============================================================================
    static juce::Identifier getStaticObjectName();

    // ScriptComponent
    juce::Identifier getObjectName() const override              { return getStaticObjectName(); }
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    void clearScriptReferences() override;

    /** What the Content clears of every panel before a recompile: the "data" object's
        properties, the timer, the paint routine and the timer, mouse and loading callbacks.
    */
    void clearForRecompile();
    void resetValueToDefault() override;
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue,
                                                    bool notify = true) override;
    bool hasAutomatableValue() const override                  { return true; }
    void handleDefaultDeactivatedProperties() override;
    void stopTimer() override;
    bool isShowing (bool checkParents = true) const override;
    void sendRepaintMessage() override;
    bool isPanel() const override                              { return true; }
    void repaint() override                                    { repaintFromControlCallback(); }

    // Debugger
    int getNumChildElements() const override;
    DebugInformationBase::Ptr getChildElement (int index) override;

    // Other bases
    void timerCallback() override;
    void preloadStateChanged (bool isPreloading) override;
    void scaleFactorChanged (float) override                    {}

    // Cyclic-reference check
    void prepareCycleReferenceCheck() override                  {}

    /** Reports the "data" object, the popup data and the child panels, under the panel's id
        (the path it was reached under for a child panel, which has none).
    */
    bool updateCyclicReferenceList (CyclicReferenceCheck::ThreadData& data, const juce::String& path) override;

    //==============================================================================
    // Painting and repaint

    /** "setPaintRoutine": stores the value whatever it is; a callable one set after the init
        callback repaints and tells the animation listeners.
    */
    void setPaintRoutine (const juce::var& paintFunction);

    /** Asks for a run of the paint routine. Any thread: off the message, loading and scripting
        threads it only pushes a weak reference into the deferred-repaint queue (no allocation,
        no lock), and the scripting thread repaints at the end of its next pass.
    */
    void triggerRepaint();

    /** The script thread pool's pass over the deferred queue: this panel's queued request is
        taken (the next one queues again) and runs as a repaint on the calling thread.
    */
    void runDeferredRepaint();

    /** The pool dropped this panel's queued request unrun: the next one queues again. */
    void forgetDeferredRepaint() noexcept                       { deferredRepaintQueued.store (false); }

    /** After a control value reached a connected module parameter: a job on the message and
        loading threads, a repaint request anywhere else (allocation-free on the audio thread).
    */
    void repaintFromControlCallback();

    /** The paint job: runs the paint routine into the graphics object and flushes it.
        Scripting thread (or message thread while the audio is off), under the script lock.
    */
    juce::Result runPaintRoutine();

    /** The size of the drawing in pixels: the panel size times the interface scale, doubled
        for high resolution, never more than twice.
    */
    juce::Rectangle<int> getCanvasBounds() const;

    /** The canvas of a panel of that size at that interface scale. */
    static juce::Rectangle<int> getCanvasBounds (double width, double height, float globalScale, bool highResolution);

    DrawActions::Handler* getDrawActionHandler();
    ScriptingObjects::GraphicsObject* getGraphics() noexcept     { return graphics.get(); }

    bool isUsingCustomPaintRoutine() const noexcept             { return usingCustomPaintRoutine.load(); }
    bool isUsingClippedFixedImage() const noexcept              { return usingClippedFixedImage.load(); }
    const juce::var& getPaintRoutine() const noexcept           { return paintRoutine; }

    /** The "popupMenuItems" text split at line breaks, empty lines dropped. */
    juce::StringArray getItemList() const;

    /** The script constant "data". */
    juce::var getDataObject() const                             { return getConstantValue (0); }

    //==============================================================================
    // Mouse, timer, file-drop and loading callbacks

    void setMouseCallback (const juce::var& mouseCallbackFunction);
    void setFileDropCallback (const juce::String& callbackLevel, const juce::String& wildcard, const juce::var& dropFunction);
    void setTimerCallback (const juce::var& timerCallback);
    void setLoadingCallback (const juce::var& loadingCallback);
    void startTimer (int milliseconds);
    void setMouseCursor (const juce::var& pathIcon, const juce::var& colour, const juce::var& hitPoint);

    /** From the on-screen panel (message thread): queued for the scripting thread, or dropped
        for a detached panel, before the init callback ended, or without a live function.
    */
    void mouseCallback (const juce::var& mouseInformation);
    void fileDropCallback (const juce::var& dropInformation);

    /** Whether an event for this panel may reach the script now. */
    bool canSendEvents() const;

    // Copies, for the view on the message thread: the script replaces them on its own.
    juce::String getFileCallbackLevel() const                   { return copyViewState (fileDropLevel); }
    juce::String getFileDropWildcard() const                    { return copyViewState (fileDropExtensions); }
    /** Any thread: the script thread sets the cursor while the screen side reads it. */
    MouseCursorInfo getMouseCursorInfo() const                  { const juce::ScopedLock sl (cursorLock); return mouseCursorInfo; }

    WeakCallbackHolder& getMouseCallbackHolder() noexcept       { return mouseRoutine; }
    WeakCallbackHolder& getFileDropCallbackHolder() noexcept    { return fileDropRoutine; }
    WeakCallbackHolder& getTimerCallbackHolder() noexcept       { return timerRoutine; }
    WeakCallbackHolder& getLoadingCallbackHolder() noexcept     { return loadRoutine; }

    /** The interval of the panel timer, -1 when stopped. */
    int getTimerInterval() const noexcept                       { return timerInterval.load(); }

    LambdaBroadcaster<MouseCursorInfo> cursorBroadcaster;

    //==============================================================================
    // Popups, child panels, dragging and undo

    ScriptPanel* addChildPanel();
    bool removeFromParent();
    juce::var getChildPanelList() const;
    juce::var getParentPanel() const;
    /** Any thread: the script thread changes the list while the screen side reads it. */
    int getNumChildPanels() const                               { const juce::ScopedLock sl (childPanels.getLock()); return childPanels.size(); }
    Ptr getChildPanel (int index) const noexcept                { return childPanels[index]; }
    ScriptPanel* getParentPanelObject() const noexcept          { return parentPanel.get(); }

    /** True for content panels and for child panels once they were added to their parent. */
    bool isAttached() const noexcept                            { return attached; }

    void showAsPopup (bool closeOtherPopups);
    void closeAsPopup();
    bool isVisibleAsPopup() const noexcept                      { return shownAsPopup.load(); }
    void setIsModalPopup (bool shouldBeModal)                   { isModalPopup.store (shouldBeModal); }
    bool isModal() const noexcept                               { return isModalPopup.load(); }

    /** Stores the data, then converts the position; a bad position throws the conversion's
        text as a script error and leaves the rectangle empty.
    */
    void setPopupData (const juce::var& jsonData, const juce::var& position);
    juce::var getJSONPopupData() const                          { return copyViewState (jsonPopupData); }
    juce::Rectangle<int> getPopupSize() const                   { return copyViewState (popupBounds); }

    void setDraggingBounds (const juce::var& area)              { replaceViewState (dragBounds, area); }

    /** The dragging bounds as a rectangle, empty unless they are an array of four numbers. */
    juce::Rectangle<int> getDragBounds() const;

    /** The paths of a drag: the texts and file objects of an array, or the one given. */
    static juce::StringArray collectDragPaths (const juce::var& fileOrFilesToDrag);

    bool startExternalFileDrag (const juce::var& fileOrFilesToDrag, bool moveOriginalFiles, const juce::var& finishCallback);
    bool startInternalDrag (const juce::var& dragData);
    void setPanelValueWithUndo (const juce::var& oldValue, const juce::var& newValue, const juce::var& actionName);

    /** The panels of the content whose property tree is this panel's or lies below it. */
    juce::Array<ScriptPanel*> getNestedPanels() const;

    //==============================================================================
    // Images and animations

    void loadImage (const juce::String& imageName, const juce::String& prettyName);
    void unloadAllImages()                                      { loadedImages.clear(); }
    bool isImageLoaded (const juce::String& prettyName) const;

    /** The image loaded under that name while the pool still holds it, else an empty image. */
    juce::Image getLoadedImage (const juce::String& prettyName) const;
    int getNumLoadedImages() const noexcept                     { return loadedImages.size(); }

    void setImage (const juce::String& imageName, int xOffset, int yOffset);

    /** The source area of "setImage" in the image, empty when both offsets are set. */
    static juce::Rectangle<int> getClippedImageArea (juce::Rectangle<int> imageBounds, int panelWidth, int panelHeight,
                                                     int xOffset, int yOffset);

    void setAnimation (const juce::String& base64LottieAnimation);
    void setAnimationFrame (int numFrame);
    juce::var getAnimationData();

    bool isAnimationActive() const;
    /** The animation, for the on-screen panel (any thread may ask; one replaced meanwhile is
        deleted on the message thread, after the messages posted before).
    */
    RLottieAnimation* getAnimation() const noexcept             { return sharedAnimation.load(); }

    void addAnimationListener (AnimationListener* l);
    void removeAnimationListener (AnimationListener* l);

    //==============================================================================
    /** A refused or partly refused call: the text is kept for the caller to read, nothing is
        thrown and the script goes on.
    */
    void reportSoftError (const juce::String& text)             { lastSoftError = text; }
    const juce::String& getLastSoftError() const noexcept       { return lastSoftError; }

private:
    MainController* getMainController() const;
    OrvoJavascriptEngine* getScriptEngine() const;

    /** The properties, defaults, deactivated ids, constant and methods of both constructors. */
    void init();
    void registerApiMethods();

    /** Builds the paint job and hands it to the pool by the rules of the calling thread. */
    void queuePaintRoutine();

    /** A holder for the panel's processor, with the panel as owner and "this". */
    WeakCallbackHolder makeCallbackHolder (const juce::var& function, int numArgs, const juce::Identifier& sourceId, bool highPriority);

    void updateAnimationData();

    void tellAnimationListeners (bool paintRoutineChangedOnly);

    /** Deletes an animation on the message thread, where the screen may still draw it. */
    static void releaseAnimation (std::unique_ptr<RLottieAnimation> oldAnimation);

    std::atomic<bool> usingCustomPaintRoutine { false };
    std::atomic<bool> usingClippedFixedImage { false };
    std::atomic<bool> shownAsPopup { false };

    // One deferred request per panel waits at a time: a storm of them neither paints over
    // and over nor fills the shared queue that the other panels' requests need.
    std::atomic<bool> deferredRepaintQueued { false };
    std::atomic<bool> isModalPopup { false };
    bool attached = true;

    juce::var paintRoutine;
    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> graphics;

    WeakCallbackHolder timerRoutine, loadRoutine, mouseRoutine, fileDropRoutine;

    // The script thread replaces and clears the four holders above (a recompile clears them
    // while the audio runs) while the message thread copies them for a tick, a mouse event,
    // a drop or a preload change: both do it under this lock, which guards only the copy and
    // the swap, never a script call.
    juce::CriticalSection callbackHolderLock;
    void replaceCallbackHolder (WeakCallbackHolder& target, WeakCallbackHolder&& replacement);
    void clearCallbackHolders();
    void callWithPanelAsThis (const WeakCallbackHolder& holder, const juce::Array<juce::var>& args);
    juce::String fileDropLevel, fileDropExtensions;
    MouseCursorInfo mouseCursorInfo;
    juce::CriticalSection cursorLock;
    std::atomic<int> timerInterval { -1 };

    // A note callback on the audio thread may start or stop the timer; JUCE's timer list takes
    // a lock and grows there, so the change is left to the message thread through the update
    // dispatcher (an atomic exchange and a lock-free push), which applies the latest interval.
    struct TimerHandOff  : public UpdateDispatcher::Listener
    {
        explicit TimerHandOff (ScriptPanel& p);
        void handleAsyncUpdate() override;
        static UpdateDispatcher* findDispatcher (const ScriptPanel& p);

        ScriptPanel& panel;
    };

    TimerHandOff timerHandOff { *this };
    bool isChangedOnTheAudioThread() const;

    juce::var jsonPopupData;
    juce::Rectangle<int> popupBounds;
    juce::var dragBounds;

    juce::WeakReference<ScriptPanel> parentPanel;
    juce::ReferenceCountedArray<ScriptPanel, juce::CriticalSection> childPanels;

    NamedImageList loadedImages;

    std::unique_ptr<RLottieAnimation> animation;
    std::atomic<RLottieAnimation*> sharedAnimation { nullptr };
    juce::var animationData;

    // The note callbacks' own animation data: made with their keys on the panel's thread, then
    // written by the audio thread only, and only an object no script holds (the pool alone does):
    // one a callback kept may be read by other threads. Scripts that let go of one never free it.
    // Each pointer holds one reference.
    static constexpr int numAudioAnimationData = 4;
    juce::DynamicObject* audioAnimationData[numAudioAnimationData] {};
    int audioAnimationDataIndex = 0;

    // When the script keeps every pooled object, a note callback swaps a spare (made off the
    // audio thread) into the pool and leaves the kept one in the retired slot beside it, for the
    // message thread to let go of once the script has (so that the script's last reference never
    // frees it on the audio thread); that thread makes a new spare. Each holds a reference.
    // A slot is the audio thread's to take while its spare is there and its retired one is not.
    static constexpr int numSpareAnimationData = 4;
    std::atomic<juce::DynamicObject*> spareAnimationData[numSpareAnimationData] {};
    std::atomic<juce::DynamicObject*> retiredAnimationData[numSpareAnimationData] {};

    /** Lets go of the retired objects and makes the missing spares: never on the audio thread. */
    void refillSpareAnimationData();

    /** The audio thread's way of a pooled object the script keeps: a spare takes its place. */
    juce::DynamicObject* swapInSpareAnimationData() noexcept;

    struct SpareAnimationDataRefill  : public UpdateDispatcher::Listener
    {
        explicit SpareAnimationDataRefill (ScriptPanel& p);
        void handleAsyncUpdate() override;

        ScriptPanel& panel;
    };

    // What a script may read of the animation, kept where a note callback on the audio thread
    // reads it without the animation's lock (the message thread holds that through a render).
    // Written by whoever changes the animation or its frame.
    std::atomic<bool> publishedActive { false };
    std::atomic<int> publishedNumFrames { 0 };
    std::atomic<double> publishedFrameRate { 0.0 };
    void publishAnimationState();

    // The frame in the low half; the high half counts the audio thread's frames, so that
    // another thread's publication gives way to a frame a note callback set meanwhile.
    std::atomic<juce::uint64> publishedFrame { 0 };
    static int frameOf (juce::uint64 published) noexcept        { return (int) (juce::uint32) published; }
    int getPublishedFrame() const noexcept                      { return frameOf (publishedFrame.load()); }
    void publishFrameFromTheAudioThread (int frame) noexcept;
    void publishFrameUnlessTheAudioThreadDid (juce::uint64 seen, int frame) noexcept;
    void writeAnimationData (juce::DynamicObject& target, bool active, int currentFrame, int numFrames, double frameRate);

    // A frame set on the audio thread waits here (-1: none) for the message thread, which
    // takes the latest one through the update dispatcher (an exchange and a lock-free push).
    std::atomic<int> pendingAnimationFrame { -1 };

    // Held by the script side while it sets and publishes a frame, and by the hand-off while it
    // takes, applies and publishes again the waiting one (never by the audio thread): a frame
    // published last is the one set last.
    juce::CriticalSection frameLock;

    struct AnimationFrameHandOff  : public UpdateDispatcher::Listener
    {
        explicit AnimationFrameHandOff (ScriptPanel& p);
        void handleAsyncUpdate() override;

        ScriptPanel& panel;
    };

    AnimationFrameHandOff animationFrameHandOff { *this };
    SpareAnimationDataRefill spareAnimationDataRefill { *this };
    juce::Array<juce::WeakReference<AnimationListener>> animationListeners;

    // The script thread tells the listeners while the message thread adds and removes them:
    // held during the calls, so that a removed listener is no longer in one.
    juce::CriticalSection animationListenerLock;

    juce::ReferenceCountedArray<DebugInformationBase> cachedDebugChildren;
    juce::String lastSoftError;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptPanel)
};

} // namespace orvo::ScriptingApi
