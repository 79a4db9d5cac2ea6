#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

namespace orvo
{

/** One OpenGL context attached to a top-level component and shared by any number of child
    components that render with OpenGL, each into its own viewport of the parent.

    Clients register themselves (they must also be juce::OpenGLRenderer objects); the holder
    follows their visibility and position in the hierarchy and starts or suspends their rendering
    on the OpenGL thread. The front end's editor owns one when OpenGL drawing is switched on.
*/
class GlContextHolder : public juce::ComponentListener,
                        public juce::OpenGLRenderer
{
public:
    /** Attaches a new context to the given top-level component, with continuous repainting and
        component painting switched on. */
    explicit GlContextHolder (juce::Component& topLevelComponent);

    /** Detaches the context first, so that no renderer callback can reach a half-destroyed holder. */
    ~GlContextHolder() override;

    //==============================================================================
    /** Adds a client; ignored unless the component is also an OpenGLRenderer and not yet registered. */
    void registerOpenGlRenderer (juce::Component* child);

    /** Removes a client. Blocks until the OpenGL thread has run a state update, so that the
        client's openGLContextClosing has run and no rendering of it can follow. */
    void unregisterOpenGlRenderer (juce::Component* child);

    void setBackgroundColour (juce::Colour newColour) noexcept    { backgroundColour = newColour; }

    /** Stops listening to every client, detaches the context and clears its renderer. */
    void detach();

    //==============================================================================
    void componentVisibilityChanged (juce::Component& component) override;
    void componentParentHierarchyChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    //==============================================================================
    /** The OpenGL viewport (x, y from the bottom, width, height) of a client whose bounds are given
        in the parent's coordinates, for a parent with the given bounds and rendering scale. */
    static juce::Rectangle<int> getViewportForClient (juce::Rectangle<int> clientBoundsInParent,
                                                      juce::Rectangle<int> parentBounds,
                                                      double renderingScale) noexcept;

private:
    enum class State
    {
        suspended = 0,
        running = 1
    };

    struct Client
    {
        juce::Component* component = nullptr;
        State currentState = State::suspended;
        State nextState = State::suspended;
    };

    int indexOfClient (const juce::Component* component) const;
    State getWantedState (juce::Component& component) const;
    void updateWantedState (juce::Component& component);
    void runStateUpdateAndWait();
    void updateClientStates (bool isClosing, bool isDrawing);

    juce::OpenGLContext context;
    juce::Component& parent;
    juce::CriticalSection stateLock;
    juce::CriticalSection clientsLock;
    juce::Array<Client> clients;
    juce::Colour backgroundColour { 0xff000000 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlContextHolder)
};

} // namespace orvo
