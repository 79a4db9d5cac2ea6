/*
 * Keeps a script-drawn panel's properties, callbacks and paint function, and brings repaint
 * requests from different threads to the one place that runs that function. A request enters at
 * triggerRepaint, which looks at the calling thread: the message, sample loading and scripting
 * threads queue a callback job, the others leave a weak reference with the content owner, and
 * runDeferredRepaint later sends it through triggerRepaint again. The job ends in runPaintRoutine,
 * which calls the script with the graphics object and flushes the recorded drawing. Both
 * constructors share init, and the destructor stops timers and pending updates before it releases
 * what they use.
 */
#include "scripting/components/ScriptPanel.h"

#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "language/interpreter/debug/LambdaValueInformation.h"

namespace orvo::ScriptingApi
{

namespace PanelIds
{
    static const juce::Identifier borderSize ("borderSize");
    static const juce::Identifier borderRadius ("borderRadius");
    static const juce::Identifier opaque ("opaque");
    static const juce::Identifier allowDragging ("allowDragging");
    static const juce::Identifier allowCallbacks ("allowCallbacks");
    static const juce::Identifier popupMenuItems ("popupMenuItems");
    static const juce::Identifier popupOnRightClick ("popupOnRightClick");
    static const juce::Identifier popupMenuAlign ("popupMenuAlign");
    static const juce::Identifier selectedPopupIndex ("selectedPopupIndex");
    static const juce::Identifier stepSize ("stepSize");
    static const juce::Identifier enableMidiLearn ("enableMidiLearn");
    static const juce::Identifier holdIsRightClick ("holdIsRightClick");
    static const juce::Identifier isPopupPanel ("isPopupPanel");
    static const juce::Identifier bufferToImage ("bufferToImage");
    // This one and linkedTo are not added as panel properties in init: this names the constant
    // that holds the script's data object, the other a property that is deactivated.
    static const juce::Identifier data ("data");
    static const juce::Identifier linkedTo ("linkedTo");
}

//==============================================================================
const juce::StringArray& Content::ScriptPanel::getCallbackLevelNames()
{
    // The default that init gives allowCallbacks is the first of these texts, so the spelling has
    // to agree in both places.
    static const juce::StringArray names { "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover",
                                           "Clicks, Hover & Dragging", "All Callbacks" };
    return names;
}

const juce::StringArray& Content::ScriptPanel::MouseCursorInfo::getCursorNames()
{
    // The order is that of juce::MouseCursor::StandardCursorType, so an index here equals the enum
    // value: "PointingHandCursor" is 7 in both.
    static const juce::StringArray names {
        "ParentCursor", "NoCursor", "NormalCursor", "WaitCursor", "IBeamCursor", "CrosshairCursor",
        "CopyingCursor", "PointingHandCursor", "DraggingHandCursor", "LeftRightResizeCursor",
        "UpDownResizeCursor", "UpDownLeftRightResizeCursor", "TopEdgeResizeCursor", "BottomEdgeResizeCursor",
        "LeftEdgeResizeCursor", "RightEdgeResizeCursor", "TopLeftCornerResizeCursor", "TopRightCornerResizeCursor",
        "BottomLeftCornerResizeCursor", "BottomRightCornerResizeCursor" };
    return names;
}

//==============================================================================
Content::ScriptPanel::ScriptPanel (ContentOwner* processor, Content* content, const juce::Identifier& panelName,
                                   int x, int y, int width, int height)
    : ScriptComponent (processor, panelName, 1),
      timerRoutine (processor, nullptr, nullptr, juce::var(), 0),
      loadRoutine (processor, nullptr, nullptr, juce::var(), 1),
      mouseRoutine (processor, nullptr, nullptr, juce::var(), 1),
      fileDropRoutine (processor, nullptr, nullptr, juce::var(), 1)
{
    // The position and size are not taken from here; init sets defaults of 4, 5, 100 and 50
    // whatever the caller passes.
    juce::ignoreUnused (content, x, y, width, height);
    attached = true;
    init();
}

// Makes a child panel: it has an empty name and takes its content owner from the parent, which
// must not be null as the initialisers already read it.
Content::ScriptPanel::ScriptPanel (ScriptPanel* parentToUse)
    : ScriptComponent (parentToUse->getContentOwner(), juce::Identifier(), 1),
      timerRoutine (parentToUse->getContentOwner(), nullptr, nullptr, juce::var(), 0),
      loadRoutine (parentToUse->getContentOwner(), nullptr, nullptr, juce::var(), 1),
      mouseRoutine (parentToUse->getContentOwner(), nullptr, nullptr, juce::var(), 1),
      fileDropRoutine (parentToUse->getContentOwner(), nullptr, nullptr, juce::var(), 1),
      parentPanel (parentToUse)
{
    // While this is false, runPaintRoutine skips the panel unless the content has an index for it.
    attached = false;
    init();
}

void Content::ScriptPanel::init()
{
    // Repaints from the audio thread take weak references: JUCE's shared pointer must exist
    // before, as making it allocates and is not thread-safe.
    masterReference.getSharedPointer (this);

    graphics = new ScriptingObjects::GraphicsObject (getScriptProcessor(), this);

    // A note callback fills its animation data in place: the object must exist before.
    updateAnimationData();
    for (auto& d : audioAnimationData)
    {
        // The slot is a plain pointer, so the reference is counted by hand; the destructor's
        // decReferenceCount is the counterpart.
        d = new juce::DynamicObject();
        d->incReferenceCount();
        writeAnimationData (*d, false, 0, 0, 0.0);
    }

    refillSpareAnimationData();

    for (const auto& id : { PanelIds::borderSize, PanelIds::borderRadius, PanelIds::opaque, PanelIds::allowDragging,
                            PanelIds::allowCallbacks, PanelIds::popupMenuItems, PanelIds::popupOnRightClick,
                            PanelIds::popupMenuAlign, PanelIds::selectedPopupIndex, PanelIds::stepSize,
                            PanelIds::enableMidiLearn, PanelIds::holdIsRightClick, PanelIds::isPopupPanel,
                            PanelIds::bufferToImage })
        addPropertyId (id);

    // Compares the number of ids only. The defaults below are set by enum value, so the order of
    // the list above has to follow the enum too, and a swapped pair would pass this check.
    jassert (getNumIds() == numPanelProperties);

    setDefaultValue (Properties::x, 4);
    setDefaultValue (Properties::y, 5);
    setDefaultValue (Properties::width, 100);
    setDefaultValue (Properties::height, 50);
    setDefaultValue (Properties::saveInPreset, false);
    setDefaultValue (Properties::isPluginParameter, false);
    setDefaultValue (Properties::textColour, (juce::int64) 0x23FFFFFF);
    setDefaultValue (Properties::itemColour, (juce::int64) 0x30000000);
    setDefaultValue (Properties::itemColour2, (juce::int64) 0x30000000);
    setDefaultValue (borderSize, 2.0);
    setDefaultValue (borderRadius, 6.0);
    setDefaultValue (opaque, false);
    setDefaultValue (allowDragging, 0);
    setDefaultValue (allowCallbacks, "No Callbacks");
    setDefaultValue (popupMenuItems, "");
    setDefaultValue (popupOnRightClick, true);
    setDefaultValue (popupMenuAlign, false);
    setDefaultValue (selectedPopupIndex, -1);
    setDefaultValue (stepSize, 0.0);
    setDefaultValue (enableMidiLearn, false);
    setDefaultValue (holdIsRightClick, true);
    setDefaultValue (isPopupPanel, false);
    setDefaultValue (bufferToImage, false);

    handleDefaultDeactivatedProperties();

    // The object is made once and stays the same for the panel's life as far as this code goes:
    // clearForRecompile empties it in place instead of putting another one here.
    addConstant (PanelIds::data.toString(), juce::var (new juce::DynamicObject()));

    if (auto* mc = getMainController())
        mc->getSampleManager().addPreloadListener (this);

    registerApiMethods();
}

Content::ScriptPanel::~ScriptPanel()
{
    // Children and listeners told of the removal below must find this panel gone.
    masterReference.clear();

    if (auto* p = parentPanel.get())
        p->sendSubComponentChangeMessage (this, false, juce::sendNotificationAsync);

    if (auto* mc = getMainController())
        mc->getSampleManager().removePreloadListener (this);

    // The script thread may drop the last reference while the message thread ticks: no tick
    // reaches this panel once its members start to go.
    SuspendableTimer::stop();

    // No note callback reads the animation data of a panel that goes, and no refill comes.
    spareAnimationDataRefill.cancelPendingUpdate();

    for (auto& d : audioAnimationData)
        if (auto* o = std::exchange (d, nullptr))
            o->decReferenceCount();

    // Each slot is emptied by an exchange before its reference is given back, so one pointer
    // cannot be released twice. The refill was cancelled above, otherwise it could fill these
    // slots again.
    for (int i = 0; i < numSpareAnimationData; ++i)
    {
        if (auto* o = spareAnimationData[i].exchange (nullptr))
            o->decReferenceCount();

        if (auto* o = retiredAnimationData[i].exchange (nullptr))
            o->decReferenceCount();
    }
    detachFromTicks();
    clearCallbackHolders();
    paintRoutine = juce::var();
    loadedImages.clear();
    graphics = nullptr;
    parentPanel = nullptr;
    // Cleared before the animation itself is released, so that the shared pointer does not outlast
    // its object.
    sharedAnimation.store (nullptr);
    releaseAnimation (std::move (animation));
}

MainController* Content::ScriptPanel::getMainController() const
{
    // Gives null without a script processor, so callers test the result before they use it.
    auto* o = getScriptProcessor();
    return o != nullptr ? o->getMainControllerForScripts() : nullptr;
}

OrvoJavascriptEngine* Content::ScriptPanel::getScriptEngine() const
{
    auto* o = getContentOwner();
    return o != nullptr ? o->getContentScriptEngine() : nullptr;
}

juce::Identifier Content::ScriptPanel::getStaticObjectName()
{
    static const juce::Identifier id ("ScriptPanel");
    return id;
}

//==============================================================================
juce::StringArray Content::ScriptPanel::getOptionsForProperty (const juce::Identifier& id) const
{
    if (id == PanelIds::allowCallbacks)
        return getCallbackLevelNames();

    return ScriptComponent::getOptionsForProperty (id);
}

ScriptCreatedComponentWrapper* Content::ScriptPanel::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createPanelWrapper (*this, index);
}

void Content::ScriptPanel::clearScriptReferences()
{
    // getNumChildElements builds this list only while it is empty, so clearing it makes the next
    // call build it from the current callbacks and data.
    cachedDebugChildren.clear();
    ScriptComponent::clearScriptReferences();
    clearCallbackHolders();
    stopTimer();
}

void Content::ScriptPanel::clearForRecompile()
{
    // Emptied, not replaced, because the "data" constant refers to this very object.
    if (auto* d = getDataObject().getDynamicObject())
        d->clear();

    stopTimer();
    paintRoutine = juce::var::undefined();
    // Goes with the cleared function: queuePaintRoutine tests this flag, so no paint job is made
    // until setPaintRoutine gets a new one.
    usingCustomPaintRoutine.store (false);
    clearCallbackHolders();
}

void Content::ScriptPanel::resetValueToDefault()
{
    auto v = (float) getScriptObjectProperty (Properties::defaultValue);
    // Corrects the number in place before it becomes the panel's value, as the property can hold
    // whatever a script wrote.
    FloatSanitizers::sanitizeFloatNumber (v);
    setValue (v);
    triggerRepaint();
}

void Content::ScriptPanel::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue,
                                                                     bool notify)
{
    // Must run first: the size handed to the animation below is read back from the properties,
    // which hold the new width or height only after this call.
    ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);

    // The designer resizes on the message thread: the published animation is the one it may
    // reach, and one replaced meanwhile is deleted there only after this call.
    if (id == getIdFor (Properties::width) || id == getIdFor (Properties::height))
        if (auto* a = getAnimation())
        {
            a->setSize ((int) getScriptObjectProperty (Properties::width), (int) getScriptObjectProperty (Properties::height));
            // Asked again after the resize, so the published flag matches the animation at its new
            // size.
            publishedActive.store (a->isValid());
        }
}

void Content::ScriptPanel::handleDefaultDeactivatedProperties()
{
    ScriptComponent::handleDefaultDeactivatedProperties();
    deactivatedProperties.addIfNotAlreadyThere (PanelIds::linkedTo);
}

void Content::ScriptPanel::stopTimer()
{
    // Set on either path before the timer is dealt with. On the audio thread the stop itself is
    // left to the hand-off, elsewhere it happens at once.
    timerInterval = -1;

    if (isChangedOnTheAudioThread())
        timerHandOff.triggerAsyncUpdate();
    else
        SuspendableTimer::stop();
}

bool Content::ScriptPanel::isShowing (bool checkParents) const
{
    const auto showing = ScriptComponent::isShowing (checkParents);

    // A popup panel counts as showing only while its popup is open. As runPaintRoutine asks this
    // method, a closed popup costs no script call.
    if (showing && (bool) getScriptObjectProperty (isPopupPanel))
        return shownAsPopup.load();

    return showing;
}

void Content::ScriptPanel::sendRepaintMessage()
{
    ScriptComponent::sendRepaintMessage();
    triggerRepaint();
}

juce::StringArray Content::ScriptPanel::getItemList() const
{
    auto items = juce::StringArray::fromLines (getScriptObjectProperty (popupMenuItems).toString());
    // Empty lines are dropped but lines of blanks stay, as the argument is false. The lines "Cut",
    // "" and "Paste" give two items, with "Paste" at index 1.
    items.removeEmptyStrings (false);
    return items;
}

//==============================================================================
void Content::ScriptPanel::setPaintRoutine (const juce::var& paintFunction)
{
    paintRoutine = paintFunction;
    // The flag stands for "there is something callable", so threads that ask for a repaint can
    // test an atomic and need not touch the function, which the script may be replacing.
    usingCustomPaintRoutine.store (paintRoutine.isObject() && dynamic_cast<WeakCallbackHolder::CallableObject*> (paintRoutine.getObject()) != nullptr);

    auto* content = getParentContent();

    // While components may still be created, the function is stored and nothing else happens; a
    // repaint has to be requested later. Once creation is closed, a new function shows at once.
    if (usingCustomPaintRoutine.load() && content != nullptr && ! content->isComponentCreationAllowed())
    {
        triggerRepaint();
        tellAnimationListeners (true);
    }
}

void Content::ScriptPanel::triggerRepaint()
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // On the threads in the second group the flag merges requests: ten calls before the queue is
    // served push one entry. If the push fails the flag is taken back, or every later request
    // would be dropped as already queued.
    switch (mc->getKillStateHandler().getCurrentThread())
    {
        case MainController::KillStateHandler::MessageThread:
        case MainController::KillStateHandler::SampleLoadingThread:
        case MainController::KillStateHandler::ScriptingThread:
            queuePaintRoutine();
            break;

        case MainController::KillStateHandler::AudioThread:
        case MainController::KillStateHandler::AudioExportThread:
        case MainController::KillStateHandler::UnknownThread:
        case MainController::KillStateHandler::Free:
        default:
            // Audio-safe: a weak reference copy and a lock-free push, nothing else.
            if (auto* o = getContentOwner())
                if (! deferredRepaintQueued.exchange (true) && ! o->deferPanelRepaint (this))
                    deferredRepaintQueued.store (false);
            break;
    }
}

void Content::ScriptPanel::runDeferredRepaint()
{
    // Cleared first: a request arriving while this repaint runs queues a new one.
    deferredRepaintQueued.store (false);
    // The thread is looked up again here, so the paint job is queued only if this runs on one of
    // the threads that may do so.
    triggerRepaint();
}

void Content::ScriptPanel::queuePaintRoutine()
{
    if (usingClippedFixedImage.load() || ! usingCustomPaintRoutine.load())
        return;

    auto* o = getScriptProcessor();

    if (o == nullptr)
        return;

    // The job can run after the panel has been deleted; it then finds null and ends without an
    // error.
    juce::WeakReference<ScriptPanel> safeThis (this);

    // A low-priority callback job: the pool runs it at once where the calling thread may run
    // script code, and drops it while the scripting thread sleeps at a breakpoint.
    o->addCallbackJob ([safeThis]()
    {
        if (auto* p = safeThis.get())
            return p->runPaintRoutine();

        return juce::Result::ok();
    }, false);
}

// Differs from triggerRepaint on the message and sample loading threads: there it queues a job
// that calls triggerRepaint, which in turn queues the paint job. The other threads go to
// triggerRepaint directly.
void Content::ScriptPanel::repaintFromControlCallback()
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    switch (mc->getKillStateHandler().getCurrentThread())
    {
        case MainController::KillStateHandler::MessageThread:
        case MainController::KillStateHandler::SampleLoadingThread:
            break;

        case MainController::KillStateHandler::ScriptingThread:
        case MainController::KillStateHandler::AudioThread:
        case MainController::KillStateHandler::AudioExportThread:
        case MainController::KillStateHandler::UnknownThread:
        case MainController::KillStateHandler::Free:
        default:
            // Host automation applies control values on the audio thread, where building a
            // job would allocate: the deferred queue takes the request there instead.
            triggerRepaint();
            return;
    }

    if (auto* o = getScriptProcessor())
    {
        juce::WeakReference<ScriptPanel> safeThis (this);

        o->addCallbackJob ([safeThis]()
        {
            if (auto* p = safeThis.get())
                p->triggerRepaint();

            return juce::Result::ok();
        }, false);
    }
}

juce::Rectangle<int> Content::ScriptPanel::getCanvasBounds() const
{
    // Stays at 1 if the main controller is null or is no settings manager, so the canvas then has
    // the size of the properties.
    float scale = 1.0f;

    if (auto* settings = dynamic_cast<GlobalSettingManager*> (getMainController()))
        scale = settings->getGlobalScaleFactor();

    auto* content = getParentContent();
    const auto highResolution = content != nullptr && content->isUsingHighResolutionForPanels();

    return getCanvasBounds ((double) getScriptObjectProperty (Properties::width),
                            (double) getScriptObjectProperty (Properties::height), scale, highResolution);
}

juce::Rectangle<int> Content::ScriptPanel::getCanvasBounds (double width, double height, float globalScale, bool highResolution)
{
    // A global scale of 1.5 with high resolution gives 3, so 100 by 50 becomes 300 by 150,
    // provided maxCanvasScale is not below 3.
    const auto scale = juce::jmin (maxCanvasScale, globalScale * (highResolution ? 2.0f : 1.0f));

    // A script may set any number as a size: one that is no number or beyond the integer
    // range (whose cast is undefined) gives no canvas, so nothing paints.
    auto toPixels = [scale] (double size)
    {
        const auto scaled = size * (double) scale;
        // The cast cuts the fraction off: 33 at scale 1.5 is 49.5 and gives 49. Negative sizes
        // pass through as negative numbers, and runPaintRoutine turns them away along with zero.
        return std::isfinite (scaled) && std::abs (scaled) < (double) std::numeric_limits<int>::max() ? (int) scaled : 0;
    };

    return { 0, 0, toPixels (width), toPixels (height) };
}

// Runs the script's paint function once, within a callback job. Each early return means there is
// nothing to paint now and reports success, so a hidden or not yet initialised panel does not look
// like a failed job.
juce::Result Content::ScriptPanel::runPaintRoutine()
{
    auto* content = getParentContent();

    if (content == nullptr || graphics == nullptr)
        return juce::Result::ok();

    if (! attached && content->getComponentIndex (this) == -1)
        return juce::Result::ok();

    if (! content->isInitialised())
        return juce::Result::ok();

    auto* engine = getScriptEngine();

    if (engine == nullptr)
        return juce::Result::ok();

    const auto canvas = getCanvasBounds();

    if (! isShowing (true) || canvas.getWidth() <= 0 || canvas.getHeight() <= 0)
        return juce::Result::ok();

    // The engine is shared with the rest of the script, so the paint limit is left unset during a
    // compilation, which keeps the limit it runs under.
    if (! engine->isCompiling())
        engine->maximumExecutionTime = juce::RelativeTime (paintTimeLimitSeconds);

    // Holds a reference for the length of the call, so the panel survives a script that drops its
    // own last one. The arguments below only point to these two locals, which therefore have to
    // outlive the call.
    const juce::var thisObject (this);
    const juce::var argument (graphics.get());
    const juce::var::NativeFunctionArgs args (thisObject, &argument, 1);

    // A failing routine leaves what it recorded until the failure; nobody hears of it.
    auto r = juce::Result::ok();
    engine->callExternalFunction (paintRoutine, args, &r);

    graphics->getDrawHandler().flush();
    return juce::Result::ok();
}

DrawActions::Handler* Content::ScriptPanel::getDrawActionHandler()
{
    return graphics != nullptr ? &graphics->getDrawHandler() : nullptr;
}

//==============================================================================
int Content::ScriptPanel::getNumChildElements() const
{
    auto* self = const_cast<ScriptPanel*> (this);

    // Filled on the first request and then kept. The four callback entries are added
    // unconditionally, so the list has four to seven entries and is not empty again until
    // clearScriptReferences clears it.
    if (self->cachedDebugChildren.isEmpty())
    {
        juce::WeakReference<ScriptPanel> safeThis (self);

        auto addValue = [&] (const juce::String& entryName, std::function<juce::var (ScriptPanel&)> f)
        {
            // The function runs when the entry is read, so it shows the value of that moment, and
            // an empty one after the panel has gone.
            self->cachedDebugChildren.add (new LambdaValueInformation ([safeThis, f]()
            {
                if (auto* p = safeThis.get())
                    return f (*p);

                return juce::var();
            }, juce::Identifier ("%PARENT%." + entryName), {}, DebugInformation::Variables, {}));
        };

        if (auto* d = getDataObject().getDynamicObject(); d != nullptr && d->getProperties().size() > 0)
            addValue ("data", [] (ScriptPanel& p) { return p.getDataObject(); });

        if (! childPanels.isEmpty())
            addValue ("childPanels", [] (ScriptPanel& p) { return p.getChildPanelList(); });

        if (! paintRoutine.isUndefined() && ! paintRoutine.isVoid())
            addValue ("paintRoutine", [] (ScriptPanel& p) { return p.paintRoutine; });

        self->cachedDebugChildren.add (timerRoutine.createDebugObject ("timerCallback"));
        self->cachedDebugChildren.add (mouseRoutine.createDebugObject ("mouseCallback"));
        self->cachedDebugChildren.add (loadRoutine.createDebugObject ("loadingCallback"));
        self->cachedDebugChildren.add (fileDropRoutine.createDebugObject ("fileCallback"));
    }

    return cachedDebugChildren.size();
}

DebugInformationBase::Ptr Content::ScriptPanel::getChildElement (int index)
{
    // Reads the list that getNumChildElements fills, so that method has to be called first.
    return cachedDebugChildren[index];
}

//==============================================================================
bool Content::ScriptPanel::updateCyclicReferenceList (CyclicReferenceCheck::ThreadData& data, const juce::String& path)
{
    // Child panels have no name and use the path they are given: with "Panel1.childPanels[0]", the
    // data object is reported as "Panel1.childPanels[0].data".
    const auto base = getNameAsString().isNotEmpty() ? getNameAsString() : path;
    const juce::var self (this);

    if (! CyclicReferenceCheck::reportChild (data, self, base, getDataObject(), base + ".data")
        || ! CyclicReferenceCheck::reportChild (data, self, base, getJSONPopupData(), base + ".popupData"))
        return false;

    // The list holds its children for good: a child whose data leads back here keeps this
    // panel, and with it the child, alive just as the panel's own data would.
    juce::ReferenceCountedArray<ScriptPanel> children;

    {
        // Only the copying happens under the lock. The copy holds a reference to each child, so
        // the checks below can take their time while the list changes.
        const juce::ScopedLock sl (childPanels.getLock());
        children.addArray (childPanels);
    }

    // Stops with false at the first child whose report fails, or once the checking thread is asked
    // to exit, so a long list does not hold up its end.
    for (int i = 0; i < children.size(); ++i)
        if (! CyclicReferenceCheck::reportChild (data, self, base, juce::var (children.getObjectPointer (i)),
                                                 base + ".childPanels[" + juce::String (i) + "]")
            || data.threadShouldExit())
            return false;

    return true;
}

} // namespace orvo::ScriptingApi
