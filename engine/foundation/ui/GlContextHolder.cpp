/*
 * Shares one OpenGL context, attached to the top-level component, among several child renderers.
 * Component callbacks only record the state a client should have; the context's callbacks bring
 * each client to it in updateClientStates(), which starts, closes or draws the renderers on the
 * OpenGL thread. Where both locks are needed, clientsLock is taken before stateLock, and that
 * order must be kept to avoid a deadlock. Neither may be held while waiting for the OpenGL thread,
 * which takes both itself.
 */
#include "engine/foundation/ui/GlContextHolder.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace
{
    juce::OpenGLRenderer* asRenderer (juce::Component* component) noexcept
    {
        // A component that is being deleted has already lost its renderer part, and the cast
        // then gives null: such a client is skipped rather than called half-destroyed.
        return dynamic_cast<juce::OpenGLRenderer*> (component);
    }

    int clampToInt (double value) noexcept
    {
        // Converting a double outside the range of int is undefined in C++, so the value is
        // limited before the cast.
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                   (double) std::numeric_limits<int>::max(),
                                   value);
    }
}

GlContextHolder::GlContextHolder (juce::Component& topLevelComponent)
    : parent (topLevelComponent)
{
    // JUCE expects the renderer and component painting to be set while the context is unattached,
    // so attachTo() comes last. Continuous repainting makes a changed wanted state take effect
    // with a following frame, without an explicit request.
    context.setRenderer (this);
    context.setContinuousRepainting (true);
    context.setComponentPaintingEnabled (true);
    context.attachTo (parent);
}

GlContextHolder::~GlContextHolder()
{
    detach();
}

//==============================================================================
int GlContextHolder::indexOfClient (const juce::Component* component) const
{
    // The caller holds clientsLock, and the index is valid only until it lets go.
    for (int i = 0; i < clients.size(); ++i)
        if (clients.getReference (i).component == component)
            return i;

    return -1;
}

GlContextHolder::State GlContextHolder::getWantedState (juce::Component& component) const
{
    // isVisible() is the component's own flag: hiding a component between it and the parent
    // doesn't suspend the client.
    return parent.isParentOf (&component) && component.isVisible() ? State::running
                                                                    : State::suspended;
}

void GlContextHolder::registerOpenGlRenderer (juce::Component* child)
{
    if (child == nullptr || asRenderer (child) == nullptr)
        return;

    {
        const juce::ScopedLock listLock (clientsLock);

        if (indexOfClient (child) >= 0)
            return;

        const juce::ScopedLock sl (stateLock);
        // Listed as suspended even when it should run, so that the next update sees a change of
        // state and calls newOpenGLContextCreated() before the first drawing. A client outside the
        // parent stays suspended until a component callback finds it inside.
        clients.add ({ child, State::suspended, parent.isParentOf (child) ? State::running : State::suspended });
    }

    child->addComponentListener (this);
}

void GlContextHolder::unregisterOpenGlRenderer (juce::Component* child)
{
    {
        const juce::ScopedLock listLock (clientsLock);
        const auto index = indexOfClient (child);

        if (index < 0)
            return;

        const juce::ScopedLock sl (stateLock);
        clients.getReference (index).nextState = State::suspended;
    }

    child->removeComponentListener (this);
    // Both locks are free here because the update takes them on the OpenGL thread. It runs between
    // frames, so once it returns no frame is still drawing this client and its renderer has been
    // closed.
    runStateUpdateAndWait();

    const juce::ScopedLock listLock (clientsLock);
    // Looked up again, since the list may have changed while the lock was free.
    const auto index = indexOfClient (child);

    if (index >= 0)
    {
        clients.getReference (index).component = nullptr;
        clients.remove (index);
    }
}

void GlContextHolder::runStateUpdateAndWait()
{
    // Renderers are started and closed only on the OpenGL thread with their context current.
    // Without a live context there is no such thread (waiting for it would never return), and
    // no renderer may run: the update is dropped, and the next context's first frame catches up.
    if (context.isAttached())
        context.executeOnGLThread ([this] (juce::OpenGLContext&) { updateClientStates (false, false); }, true);
}

void GlContextHolder::detach()
{
    {
        const juce::ScopedLock listLock (clientsLock);

        for (auto& client : clients)
            if (client.component != nullptr)
                client.component->removeComponentListener (this);
    }

    // Detaching lets openGLContextClosing() close the running clients, so the renderer is removed
    // only afterwards, and clientsLock must be free by now.
    context.detach();
    context.setRenderer (nullptr);
}

//==============================================================================
void GlContextHolder::updateWantedState (juce::Component& component)
{
    const juce::ScopedLock listLock (clientsLock);
    const auto index = indexOfClient (&component);

    if (index < 0)
        return;

    const juce::ScopedLock sl (stateLock);
    clients.getReference (index).nextState = getWantedState (component);
}

void GlContextHolder::componentVisibilityChanged (juce::Component& component)
{
    updateWantedState (component);
}

void GlContextHolder::componentParentHierarchyChanged (juce::Component& component)
{
    updateWantedState (component);
}

void GlContextHolder::componentBeingDeleted (juce::Component& component)
{
    // With an attached context this blocks until the OpenGL thread is done with the pointer,
    // before the deletion goes on.
    unregisterOpenGlRenderer (&component);
}

//==============================================================================
void GlContextHolder::newOpenGLContextCreated()
{
    updateClientStates (false, false);
}

void GlContextHolder::renderOpenGL()
{
    juce::OpenGLHelpers::clear (backgroundColour);
    updateClientStates (false, true);
}

void GlContextHolder::openGLContextClosing()
{
    updateClientStates (true, false);
}

//==============================================================================
juce::Rectangle<int> GlContextHolder::getViewportForClient (juce::Rectangle<int> clientBoundsInParent,
                                                            juce::Rectangle<int> parentBounds,
                                                            double renderingScale) noexcept
{
    // Edges are rounded outwards so that partly covered pixels belong to the viewport, and y is
    // flipped because OpenGL counts from the bottom. Bounds of (10, 20, 101, 51) in a parent 200
    // high at y = 0, scaled by 1.5, give left 15, right 167, top 30 and bottom 107; the result is
    // (15, 300 - 107 = 193, 152, 77).
    const auto k = renderingScale;
    const auto left   = clampToInt (std::floor ((double) clientBoundsInParent.getX() * k));
    const auto right  = clampToInt (std::ceil ((double) clientBoundsInParent.getRight() * k));
    const auto top    = clampToInt (std::floor ((double) clientBoundsInParent.getY() * k));
    const auto bottom = clampToInt (std::ceil ((double) clientBoundsInParent.getBottom() * k));

    const auto parentHeight = clampToInt (std::ceil ((double) parentBounds.getBottom() * k)
                                          - std::floor ((double) parentBounds.getY() * k));

    // Subtracted as doubles, since the difference of two clamped ints can overflow an int.
    return { left,
             clampToInt ((double) parentHeight - (double) bottom),
             clampToInt ((double) right - (double) left),
             clampToInt ((double) bottom - (double) top) };
}

void GlContextHolder::updateClientStates (bool isClosing, bool isDrawing)
{
    juce::Array<juce::Component*> toInitialise, toDraw;

    {
        const juce::ScopedLock listLock (clientsLock);
        const juce::ScopedLock sl (stateLock);

        for (auto& client : clients)
        {
            if (client.component == nullptr)
                continue;

            // Closing leaves nextState as it is, so the clients that should run are started again
            // when a new context is created.
            const auto next = isClosing ? State::suspended : client.nextState;

            // A client started in this pass isn't added to toDraw; its first drawing comes with
            // the next frame.
            if (client.currentState == State::running && next == State::running)
                toDraw.add (client.component);
            else if (client.currentState == State::suspended && next == State::running)
                toInitialise.add (client.component);
            else if (client.currentState == State::running && next == State::suspended)
                if (auto* renderer = asRenderer (client.component))
                    renderer->openGLContextClosing();

            client.currentState = next;
        }
    }

    // Starting and drawing happen after the locks are released, so a slow renderer doesn't hold up
    // component callbacks that record a state.
    for (auto* component : toInitialise)
        if (auto* renderer = asRenderer (component))
            renderer->newOpenGLContextCreated();

    if (! isDrawing || toDraw.isEmpty())
        return;

    const auto scale = context.getRenderingScale();

    for (auto* component : toDraw)
    {
        auto* renderer = asRenderer (component);

        if (renderer == nullptr)
            continue;

        // Converted to the parent's coordinates, so a client nested several levels deep gets the
        // right viewport too.
        const auto bounds = parent.getLocalArea (component, component->getLocalBounds());
        const auto viewport = getViewportForClient (bounds, parent.getBounds(), scale);

        juce::gl::glViewport (viewport.getX(), viewport.getY(), viewport.getWidth(), viewport.getHeight());
        juce::OpenGLHelpers::clear (backgroundColour);
        renderer->renderOpenGL();
    }
}

} // namespace orvo
