/*
 * Carries one script-started drag from its first image to the drop. The constructor wraps the two
 * script functions and listens to the graphics object's draw handler; runPaintRoutine then has the
 * routine run off the message thread, and the handler's notification, not that call, starts the
 * drag or swaps its image. During the drag findTarget records the control under the mouse, and
 * checkValid asks the script about that recorded target, so the target has to be looked up first.
 * finishDrag passes both results to the drop callback and sets the finished flag, which makes
 * waiting paint jobs do nothing. The target name and last validity are shared between threads
 * under targetLock, which is not held while script code runs.
 */
#include "scripting/processors/ComponentDragInfo.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/matrix/ModulationDrag.h"
#include "scripting/components/GraphicsObject.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

#include <cmath>

namespace orvo
{

namespace
{
// Property names looked up in the script's drag data; "area" is also a key of the state object
// handed to the paint routine.
const juce::Identifier paintRoutineId ("paintRoutine");
const juce::Identifier dragCallbackId ("dragCallback");
const juce::Identifier areaId ("area");
const juce::Identifier offsetId ("offset");
const juce::Identifier isValidId ("isValid");

// Numbers, strings and undefined hold no object, so the cast gets null and they count as not
// callable.
bool isCallable (const juce::var& f)
{
    return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
}

/** The data's "area" as a whole-number rectangle, empty unless it is four finite numbers. */
juce::Rectangle<int> toArea (const juce::var& area)
{
    auto* a = area.getArray();

    if (a == nullptr || a->size() != 4)
        return {};

    double v[4];

    for (int i = 0; i < 4; ++i)
    {
        const auto& e = a->getReference (i);

        // Strings and bools are refused rather than converted, so an area such as ["10", 0, 50,
        // 20] comes out empty.
        if (! (e.isInt() || e.isInt64() || e.isDouble()))
            return {};

        v[i] = (double) e;

        // Beyond this no control or image could hold it; the cast would be undefined.
        if (! std::isfinite (v[i]) || std::abs (v[i]) > (double) (1 << 20))
            return {};
    }

    // Position and size are rounded separately: [10.4, 0, 99.6, 20] becomes x 10, y 0, width 100,
    // height 20. Zero or negative sizes pass through, so callers test width and height themselves.
    return juce::Rectangle<double> (v[0], v[1], v[2], v[3]).toNearestInt();
}
} // namespace

//==============================================================================
ScriptContentComponent::ComponentDragInfo::Hold::~Hold()
{
    // An empty hold has nothing to release, and on the message thread the member's own destructor
    // may let go directly.
    if (drag == nullptr || juce::MessageManager::existsAndIsCurrentThread())
        return;

    Ptr last (std::move (drag));
    juce::MessageManager::callAsync ([last]() {});
}

// When the source, its engine or either function is missing, the constructor returns early with no
// callbacks and no graphics object. hasGraphics() then stays false, and the other methods test for
// the null pointers.
ScriptContentComponent::ComponentDragInfo::ComponentDragInfo (ScriptContentComponent& owner, ScriptComponent* sourceComponent,
                                                               const juce::var& data)
    : parent (&owner), source (sourceComponent), dragData (data)
{
    if (sourceComponent == nullptr)
        return;

    auto* scriptOwner = sourceComponent->getContentOwner();
    auto* engine = scriptOwner != nullptr ? scriptOwner->getContentScriptEngine() : nullptr;

    const auto paintFunction = data.getProperty (paintRoutineId, {});
    const auto dropFunction = data.getProperty (dragCallbackId, {});

    if (engine == nullptr || ! isCallable (paintFunction) || ! isCallable (dropFunction))
        return;

    paintCallback = std::make_unique<WeakCallbackHolder> (scriptOwner, engine, paintFunction, 2);
    dropCallback = std::make_unique<WeakCallbackHolder> (scriptOwner, engine, dropFunction, 1);
    paintCallback->setThisObjectRefCounted (source);
    dropCallback->setThisObjectRefCounted (source);

    auto* g = new ScriptingObjects::GraphicsObject (scriptOwner, sourceComponent);
    // The variant shares ownership of the graphics object, which keeps the raw pointer g valid for
    // the registration below.
    graphics = juce::var (g);
    g->getDrawHandler().addDrawActionListener (this);
}

ScriptContentComponent::ComponentDragInfo::~ComponentDragInfo()
{
    // The script receives the graphics object as an argument and may keep it longer than the drag
    // lives, so the listener has to be removed or the handler would call a deleted object.
    if (auto* h = getHandler())
        h->removeDrawActionListener (this);
}

DrawActions::Handler* ScriptContentComponent::ComponentDragInfo::getHandler() const
{
    if (auto* g = dynamic_cast<ScriptingObjects::GraphicsObject*> (graphics.getObject()))
        return &g->getDrawHandler();

    return nullptr;
}

bool ScriptContentComponent::ComponentDragInfo::isModulationDrag() const
{
    // The helper returns -1 for drag data that names no modulation source.
    return MatrixIds::Helpers::getSourceIndexFromDragDescription (dragData) != -1;
}

juce::Rectangle<int> ScriptContentComponent::ComponentDragInfo::getDragArea() const
{
    const auto area = toArea (dragData.getProperty (areaId, {}));

    // A missing, malformed or empty area falls back to the source's size at the origin: a 128 x 48
    // control at (50, 30) gives (0, 0, 128, 48).
    if (area.getWidth() > 0 && area.getHeight() > 0)
        return area;

    if (auto* sc = dynamic_cast<ScriptComponent*> (source.getObject()))
        return sc->getPosition().withZeroOrigin();

    return {};
}

juce::String ScriptContentComponent::ComponentDragInfo::getTargetName() const
{
    // The returned string is copied before the lock is released, so a later setTarget() cannot
    // change it under the caller.
    const juce::SpinLock::ScopedLockType sl (targetLock);
    return targetName;
}

bool ScriptContentComponent::ComponentDragInfo::isValid() const
{
    const juce::SpinLock::ScopedLockType sl (targetLock);
    return lastValid;
}

//==============================================================================
void ScriptContentComponent::ComponentDragInfo::runPaintRoutine()
{
    if (paintCallback == nullptr)
        return;

    // The paint job asks whether the routine still lives, under the script lock.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Script code never runs here: a low-priority job of the script thread pool paints.
        auto* owner = parent != nullptr ? parent->getScriptProcessor() : nullptr;

        if (owner == nullptr)
            return;

        // The pool may destroy the job on its own thread after the other references have gone,
        // hence a Hold and not a plain Ptr.
        Hold self (Ptr (this));

        queueScriptJob ([self]()
        {
            // The drag can end while the job waits in the queue; its routine is then skipped.
            if (! self->isFinished())
                self->paintNow();

            return juce::Result::ok();
        }, false);

        return;
    }

    paintNow();
}

void ScriptContentComponent::ComponentDragInfo::paintNow()
{
    if (paintCallback == nullptr || ! paintCallback->isCallable())
        return;

    auto* sc = dynamic_cast<ScriptComponent*> (source.getObject());
    auto* handler = getHandler();

    if (sc == nullptr || handler == nullptr)
        return;

    const auto area = getDragArea();

    auto* state = new juce::DynamicObject();
    // Takes ownership of the new object at once; the raw pointer is only used to fill in the
    // properties.
    juce::var stateObject (state);
    // The resolved area is sent, so the routine learns the real size to draw even when the data
    // gave no area.
    state->setProperty (areaId, juce::Array<juce::var> { area.getX(), area.getY(), area.getWidth(), area.getHeight() });
    state->setProperty ("source", sc->getName().toString());
    state->setProperty ("target", getTargetName());
    state->setProperty ("valid", isValid());

    const juce::var args[] = { graphics, stateObject };
    paintCallback->callSyncWithArgumentList (juce::var::NativeFunctionArgs (source, args, 2));

    // The routine was called synchronously, so its drawing is complete by the time it is flushed
    // to the listeners.
    handler->flush();
}

void ScriptContentComponent::ComponentDragInfo::newPaintActionsAvailable()
{
    onDrawActionsReady();
}

// Reached for every published drawing: while no drag is active it tries to start one, afterwards
// it only replaces the image.
void ScriptContentComponent::ComponentDragInfo::onDrawActionsReady()
{
    // A drag that ended or that its owner let go of starts nothing, whatever its routine drew.
    if (parent == nullptr || isFinished() || parent->getActiveDrag().get() != this)
        return;

    if (parent->isDragAndDropActive())
    {
        // Needs a refresh, since the stored image still shows the previous drawing.
        parent->setCurrentDragImage (renderDragImage (true));
        return;
    }

    auto* sourceComponent = getSourceComponent();

    // The mouse was let go before the image was ready (or the source is not shown): no drag
    // can start, and a drag that never starts would never end and block every later one.
    if (sourceComponent == nullptr || juce::Desktop::getInstance().getNumDraggingMouseSources() == 0)
    {
        // The owner may hold the last reference, and this runs inside the delivery of the
        // graphics object's drawing, which the drag owns: it goes with a later message.
        juce::MessageManager::callAsync ([keepUntilDelivered = Ptr (this)]() {});

        // Must come before the release below: finishDrag() reaches the script lock and the job
        // queue through parent, which detach() clears.
        finishDrag();

        if (isModulationDrag())
            parent->setModulationDragState (dragData, 0);

        parent->releaseActiveDrag();
        return;
    }

    juce::Point<int> offset;
    const auto* hasOffset = dragData.getProperty (offsetId, {}).getArray();

    if (hasOffset != nullptr && hasOffset->size() == 2)
    {
        const double x = hasOffset->getReference (0), y = hasOffset->getReference (1);

        // Non-finite or huge coordinates leave the offset at (0, 0), as rounding them to int would
        // be undefined. An offset of [-12.6, 4.2] becomes (-13, 4).
        if (std::isfinite (x) && std::isfinite (y) && std::abs (x) < (double) (1 << 20) && std::abs (y) < (double) (1 << 20))
            offset = juce::Point<double> (x, y).roundToInt();
    }

    const auto area = toArea (dragData.getProperty (areaId, {}));
    juce::Component* dragFrom = sourceComponent;

    if (area.getWidth() > 0 && area.getHeight() > 0)
    {
        // An area given in the data gets its own child component to drag from, placed in the
        // source control's coordinates and ignoring the mouse. It is a member because it must
        // outlive this call; finishDrag() or detach() deletes it.
        areaComponent = std::make_unique<juce::Component>();
        areaComponent->setInterceptsMouseClicks (false, false);
        sourceComponent->addAndMakeVisible (*areaComponent);
        areaComponent->setBounds (area);
        dragFrom = areaComponent.get();
    }

    // A null offset leaves the placing of the image to JUCE.
    parent->startDragging (dragData, dragFrom, renderDragImage (true), false, hasOffset != nullptr ? &offset : nullptr);
}

juce::Component* ScriptContentComponent::ComponentDragInfo::getSourceComponent()
{
    // The safe pointer turns null when the control is deleted, so the next call looks it up again.
    if (dragSource == nullptr && parent != nullptr)
        if (auto* sc = dynamic_cast<ScriptComponent*> (source.getObject()))
            dragSource = parent->getComponentFor (sc);

    return dragSource.getComponent();
}

juce::ScaledImage ScriptContentComponent::ComponentDragInfo::renderDragImage (bool refresh)
{
    if (! refresh && renderedImage.isValid())
        return { renderedImage, (double) imageScale };

    const auto area = getDragArea();
    auto* c = getSourceComponent();

    float scale = 1.0f;

    // The determinant is the factor by which a transform scales areas, so its square root is the
    // factor for lengths. A parent scaled by 2 has determinant 4 and contributes 2; a child scaled
    // by 1.5 inside it brings the total to 3.
    for (auto* p = c; p != nullptr; p = p->getParentComponent())
        scale *= std::sqrt (std::abs (p->getTransform().getDeterminant()));

    // A collapsed transform has determinant 0, which would leave no usable image size, so the
    // image is drawn unscaled.
    if (! std::isfinite (scale) || scale <= 0.0f)
        scale = 1.0f;

    // An area 100 wide at scale 1.5 gives 150 pixels. The limits keep the image from being empty
    // or exhausting memory; past 8192 pixels it is cropped, because the drawing keeps its scale.
    const auto w = juce::jlimit (1, 8192, juce::roundToInt ((float) area.getWidth() * scale));
    const auto h = juce::jlimit (1, 8192, juce::roundToInt ((float) area.getHeight() * scale));
    juce::Image image (juce::Image::ARGB, w, h, true);

    // With no handler to draw from, the image stays fully transparent, as it was cleared on
    // creation.
    if (auto* handler = getHandler(); handler != nullptr && (c != nullptr || parent != nullptr))
    {
        juce::Graphics g (image);
        // The recorded actions use unscaled coordinates; this maps them to the image's pixels.
        g.addTransform (juce::AffineTransform::scale (scale));
        DrawActions::Handler::Iterator it (handler);
        it.render (g, c != nullptr ? c : parent);
    }

    renderedImage = image;
    // Stored along with the image because the two belong together: 150 pixels at scale 1.5 are
    // shown 100 units wide.
    imageScale = scale;
    return { renderedImage, (double) imageScale };
}

//==============================================================================
bool ScriptContentComponent::ComponentDragInfo::findTarget (bool force, juce::var& targetId)
{
    if (parent == nullptr || ! parent->isDragAndDropActive())
        return false;

    return findTargetAt (parent->getMouseXYRelative(), force, targetId);
}

bool ScriptContentComponent::ComponentDragInfo::findTargetAt (juce::Point<int> position, bool force, juce::var& targetId)
{
    if (! force)
    {
        const auto known = getTargetName();

        if (known.isNotEmpty())
        {
            targetId = known;
            return true;
        }
    }

    if (parent != nullptr)
    {
        // Runs from the last wrapper down, so where controls overlap the one with the highest
        // index wins.
        for (int i = parent->getNumWrappers(); --i >= 0;)
        {
            auto* w = parent->getWrapper (i);
            auto* c = w != nullptr ? w->getComponent() : nullptr;

            if (c == nullptr || ! c->isVisible() || c->getParentComponent() == nullptr)
                continue;

            // The bounds are converted to the owner's coordinates, so nested and transformed
            // controls are tested in the same space as the point.
            if (! parent->getLocalArea (c, c->getLocalBounds()).contains (position))
                continue;

            auto* sc = w->getScriptComponent();
            setTarget (sc);
            targetId = getTargetName();
            return true;
        }
    }

    // Has to run before the lock below is taken: setTarget() locks targetLock itself, and a
    // SpinLock is not re-entrant, so the thread would wait for itself forever.
    setTarget (nullptr);

    const juce::SpinLock::ScopedLockType sl (targetLock);
    lastValid = false;
    return false;
}

void ScriptContentComponent::ComponentDragInfo::setTarget (ScriptComponent* newTarget)
{
    // The old target is held weakly; if it has been deleted it reads as null and is not repainted.
    if (newTarget != targetComponent.get())
    {
        if (auto* old = targetComponent.get())
            old->sendRepaintMessage();

        if (newTarget != nullptr)
            newTarget->sendRepaintMessage();

        targetComponent = newTarget;
    }

    // The name is written even when the component is unchanged, since finishDrag() can clear the
    // name and leave the component set.
    const juce::SpinLock::ScopedLockType sl (targetLock);
    targetName = newTarget != nullptr ? newTarget->getName().toString() : juce::String();
}

bool ScriptContentComponent::ComponentDragInfo::checkValid (bool recheck)
{
    if (! recheck)
        return isValid();

    const auto isValidFunction = dragData.getProperty (isValidId, {});
    // Stays false without a callable "isValid" function or an engine, so a drag whose data has no
    // such function never becomes valid.
    bool valid = false;

    if (isCallable (isValidFunction))
    {
        // Asked on every mouse move: while a callback runs the last answer stands. The engine
        // is looked for only under the lock: a compile replaces it holding that lock.
        auto* lock = getScriptLock();
        // unusedLock only gives the scoped lock an object to refer to when there is no script
        // lock; the null test below then returns the last answer.
        const LockHelpers::ScopedTrySectionLock sl (lock != nullptr ? *lock : unusedLock);

        if (lock == nullptr || ! sl.isLocked())
            return isValid();

        auto* sc = dynamic_cast<ScriptComponent*> (source.getObject());
        auto* scriptOwner = sc != nullptr ? sc->getContentOwner() : nullptr;

        if (auto* engine = scriptOwner != nullptr ? scriptOwner->getContentScriptEngine() : nullptr)
        {
            // Made for this single call, with the engine found under the same lock, so nothing is
            // kept that a compile could leave outdated.
            WeakCallbackHolder check (scriptOwner, engine, isValidFunction, 1);
            const juce::var args[] = { getTargetName() };
            juce::var result;
            check.callSyncWithArgumentList (juce::var::NativeFunctionArgs (source, args, 1), &result);
            valid = (bool) result;
        }
    }

    if (auto* target = targetComponent.get())
        target->sendRepaintMessage();

    const juce::SpinLock::ScopedLockType sl (targetLock);
    lastValid = valid;
    return valid;
}

void ScriptContentComponent::ComponentDragInfo::finishDrag()
{
    areaComponent = nullptr;

    // Whether the callback still lives is asked under the script lock (by the call itself).
    if (! isModulationDrag() && dropCallback != nullptr)
    {
        // Copied now because the target name is cleared further down, possibly before a queued job
        // gets to run.
        const juce::Array<juce::var> args { isValid(), getTargetName() };
        auto* lock = getScriptLock();
        const LockHelpers::ScopedTrySectionLock sl (lock != nullptr ? *lock : unusedLock);

        if (lock != nullptr && sl.isLocked())
        {
            callDropCallback (args);
        }
        else
        {
            // The scripting thread runs a callback: the drop is told right after it, there,
            // instead of the message thread waiting for it. Queued, never run here: with
            // the audio stopped the pool would run it at once, waiting for the lock after all.
            Hold self (Ptr (this));
            queueScriptJob ([self, args]() { self->callDropCallback (args); return juce::Result::ok(); }, true);
        }
    }

    if (! isModulationDrag())
    {
        if (auto* target = targetComponent.get())
        {
            juce::WeakReference<ScriptComponent> safeTarget (target);

            // Posted rather than called, so the control repaints after the target name is cleared
            // and the drag is marked finished. The weak reference covers a control deleted in the
            // meantime.
            juce::MessageManager::callAsync ([safeTarget]()
            {
                if (auto* t = safeTarget.get())
                    t->sendRepaintMessage();
            });
        }
    }
    else
    {
        targetComponent = nullptr;
    }

    {
        const juce::SpinLock::ScopedLockType sl (targetLock);
        targetName = {};
    }

    // From here on, queued paint jobs and late drawings are ignored, as both test isFinished().
    finished.store (true);
}

void ScriptContentComponent::ComponentDragInfo::callDropCallback (const juce::Array<juce::var>& args)
{
    // Tested at the time of the call, because a queued drop can run well after finishDrag() has
    // returned.
    if (dropCallback != nullptr && dropCallback->isCallable())
        dropCallback->callSyncWithArgumentList (juce::var::NativeFunctionArgs (source, args.begin(), args.size()));
}

void ScriptContentComponent::ComponentDragInfo::queueScriptJob (std::function<juce::Result()> job, bool highPriority)
{
    auto* owner = parent != nullptr ? parent->getScriptProcessor() : nullptr;

    // After detach() there is no owner to queue for, and the job is dropped without running.
    if (owner == nullptr)
        return;

    // Onto the pool's queue, never run at once: with the audio stopped the pool would run a
    // job from the message thread here, waiting for the script lock (and running script code
    // on the message thread, inside the content's drag request).
    auto* mc = parent->getProcessor() != nullptr ? parent->getProcessor()->getMainController() : nullptr;
    auto* pool = mc != nullptr ? dynamic_cast<JavascriptThreadPool*> (mc->getJavascriptThreadPool()) : nullptr;
    auto* jp = dynamic_cast<JavascriptProcessor*> (owner);
    const auto type = highPriority ? JavascriptThreadPool::Task::HiPriorityCallbackExecution
                                   : JavascriptThreadPool::Task::LowPriorityCallbackExecution;

    // The push is tried only when both the pool and the processor exist. The lambda holds a copy
    // of the job, so the job is still intact for addCallbackJob() if the push is refused.
    if (pool == nullptr || jp == nullptr || ! pool->pushToQueue (type, jp, [job] (JavascriptProcessor*) { return job(); }))
        owner->addCallbackJob (job, highPriority);
}

// Null once the drag is detached or when there is no processor. Callers treat that like a lock
// they failed to get: checkValid() keeps its last answer and finishDrag() takes the queue path.
const juce::CriticalSection* ScriptContentComponent::ComponentDragInfo::getScriptLock() const
{
    auto* p = parent != nullptr ? parent->getProcessor() : nullptr;
    auto* mc = p != nullptr ? p->getMainController() : nullptr;
    return mc != nullptr ? &mc->getLockForType (LockHelpers::ScriptLock) : nullptr;
}

// Holds and queued jobs can keep the drag alive after its owner has let go, so the pointer is
// cleared and the methods that use the owner test it for null first.
void ScriptContentComponent::ComponentDragInfo::detach()
{
    areaComponent = nullptr;
    parent = nullptr;
}

} // namespace orvo
