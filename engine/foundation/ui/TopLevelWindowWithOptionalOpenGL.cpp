/*
 * Forwards OpenGL registrations from child components to the context holder that a window owns
 * while OpenGL is switched on. Without a holder the forwarding methods do nothing.
 * setEnableOpenGL() hands no earlier registrations to a new holder, so components have to register
 * after it has run.
 */
#include "engine/foundation/ui/TopLevelWindowWithOptionalOpenGL.h"

namespace orvo
{

TopLevelWindowWithOptionalOpenGL::ScopedRegistration::ScopedRegistration (TopLevelWindowWithOptionalOpenGL* windowToUse,
                                                                          juce::Component* componentToRegister)
    : window (windowToUse),
      component (componentToRegister)
{
    // The window is kept as a plain pointer and must outlive this object. Null, which findRoot()
    // may return, turns both registering and unregistering into no-ops.
    if (window != nullptr)
        window->registerAsRenderer (component);
}

TopLevelWindowWithOptionalOpenGL::ScopedRegistration::~ScopedRegistration()
{
    if (window != nullptr)
        window->unregisterAsRenderer (component);
}

//==============================================================================
TopLevelWindowWithOptionalOpenGL::~TopLevelWindowWithOptionalOpenGL()
{
    contextHolder = nullptr;
}

void TopLevelWindowWithOptionalOpenGL::setEnableOpenGL (juce::Component* topLevelComponent)
{
    // The old holder goes first: two contexts on one component would share its cached image.
    contextHolder = nullptr;

    if (topLevelComponent != nullptr)
        contextHolder = std::make_unique<GlContextHolder> (*topLevelComponent);
}

void TopLevelWindowWithOptionalOpenGL::detachOpenGl()
{
    // Detaching keeps the holder, so isOpenGLEnabled() still returns true afterwards.
    if (contextHolder != nullptr)
        contextHolder->detach();
}

void TopLevelWindowWithOptionalOpenGL::registerAsRenderer (juce::Component* component)
{
    if (contextHolder != nullptr)
        contextHolder->registerOpenGlRenderer (component);
}

void TopLevelWindowWithOptionalOpenGL::unregisterAsRenderer (juce::Component* component)
{
    if (contextHolder != nullptr)
        contextHolder->unregisterOpenGlRenderer (component);
}

TopLevelWindowWithOptionalOpenGL* TopLevelWindowWithOptionalOpenGL::findRoot (juce::Component* component)
{
    // JUCE starts this search at the parent: the component itself is not tested, and it must
    // already sit inside the window.
    return component != nullptr ? component->findParentComponentOfClass<TopLevelWindowWithOptionalOpenGL>()
                                : nullptr;
}

} // namespace orvo
