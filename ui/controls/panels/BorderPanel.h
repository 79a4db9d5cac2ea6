#pragma once

#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/main_controller/lottie/RLottieAnimation.h"
#include "ui/controls/draw_actions/DrawActionHandler.h"
#include "ui/controls/panels/MouseCallbackComponent.h"

#include <juce_opengl/juce_opengl.h>

#include <functional>

namespace orvo
{

/** The component that shows a script panel. Its look comes, in this order, from a Lottie
    animation, the script's recorded paint routine, a style sheet, or a plain box with a
    gradient, a border and rounded corners. As a popup panel it shows a close button in its
    top right corner. Message thread only.
*/
class BorderPanel  : public MouseCallbackComponent,
                     public SafeChangeListener,
                     public juce::SettableTooltipClient,
                     public juce::Button::Listener,
                     public juce::OpenGLRenderer,
                     public DrawActions::Handler::Listener
{
public:
    explicit BorderPanel (DrawActions::Handler* handler = nullptr);
    ~BorderPanel() override;

    void changeListenerCallback (SafeChangeBroadcaster*) override {}
    void newPaintActionsAvailable() override                      { repaint(); }
    void buttonClicked (juce::Button*) override;

    // The panel draws through its paint routine; a GL context attached by the host draws nothing of its own.
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    void resized() override;
    void paint (juce::Graphics& g) override;

    void setAnimation (RLottieAnimation* newAnimation)            { animation = newAnimation; }

    /** The side of the close button's square area of a popup panel. */
    static constexpr int closeButtonSize = 24;

    /** The inset of a popup panel's box, on each side. */
    static constexpr float popupMargin = 12.0f;

    juce::Colour c1 { juce::Colours::white }, c2 { juce::Colours::white }, borderColour { juce::Colours::black };
    float borderRadius = 0.0f;
    float borderSize = 1.0f;
    bool isUsingCustomImage = false;
    bool isPopupPanel = false;

    juce::ImageButton& getCloseButton() noexcept                  { return closeButton; }

    /** What the close button does. The script interface, which is not known here, installs one
        that closes the script panel this component shows; without it the button does nothing.
    */
    using CloseAction = std::function<void (BorderPanel&)>;

    /** Replaces the close action of the process; an empty one removes it. Message thread. */
    static void setCloseAction (CloseAction newAction)           { getCloseAction() = std::move (newAction); }

private:
    static CloseAction& getCloseAction()
    {
        static CloseAction action;
        return action;
    }

    /** Draws the style sheet's box and content; false without a sheet. */
    bool paintFromStyleSheet (juce::Graphics& g);

    /** The gradient box with its border. */
    void paintDefaultBox (juce::Graphics& g);

    juce::WeakReference<RLottieAnimation> animation;
    juce::ImageButton closeButton;
    juce::WeakReference<DrawActions::Handler> drawHandler;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BorderPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BorderPanel)
};

} // namespace orvo
