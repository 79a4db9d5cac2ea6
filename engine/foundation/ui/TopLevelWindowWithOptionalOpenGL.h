#pragma once

#include "engine/foundation/ui/GlContextHolder.h"

#include <memory>

namespace orvo
{

/** Base of top-level editors that may draw through a shared OpenGL context.

    While OpenGL is switched on the window owns a GlContextHolder; child components that render
    with OpenGL find the window with findRoot() and register with it, usually through a
    ScopedRegistration member.
*/
class TopLevelWindowWithOptionalOpenGL
{
public:
    /** Registers a component with the window's holder for as long as this object lives. */
    class ScopedRegistration
    {
    public:
        ScopedRegistration (TopLevelWindowWithOptionalOpenGL* window, juce::Component* component);
        ~ScopedRegistration();

    private:
        TopLevelWindowWithOptionalOpenGL* window;
        juce::Component* component;

        JUCE_DECLARE_NON_COPYABLE (ScopedRegistration)
    };

    TopLevelWindowWithOptionalOpenGL() = default;
    virtual ~TopLevelWindowWithOptionalOpenGL();

    /** Attaches a new holder to the given top-level component, replacing the previous one. */
    void setEnableOpenGL (juce::Component* topLevelComponent);

    /** Detaches the holder's context, when there is a holder. */
    void detachOpenGl();

    bool isOpenGLEnabled() const noexcept    { return contextHolder != nullptr; }

    void registerAsRenderer (juce::Component* component);
    void unregisterAsRenderer (juce::Component* component);

    /** The nearest ancestor of the component that is such a window, or null. */
    static TopLevelWindowWithOptionalOpenGL* findRoot (juce::Component* component);

private:
    std::unique_ptr<GlContextHolder> contextHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopLevelWindowWithOptionalOpenGL)
};

} // namespace orvo
