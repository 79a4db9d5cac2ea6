#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A mix-in for interface components that can show help while a global help mode is on.

    The component (also a juce::Component) registers with a GlobalHandler, calls paintHelp() at
    the end of its painting, and openHelp() when it is clicked. While the handler's help mode
    is on, paintHelp() dims the component and draws a help icon over it, and openHelp() asks
    the handler to show the component's help.
*/
class ComponentWithHelp
{
public:
    /** Owns the help mode and knows every registered component. */
    class GlobalHandler
    {
    public:
        GlobalHandler() = default;
        virtual ~GlobalHandler() = default;

        /** Shows the help of a component; called while the help mode is on. */
        virtual void showHelp (ComponentWithHelp* component) = 0;

        bool isHelpEnabled() const noexcept     { return helpEnabled; }

        /** Switches the help mode and repaints every registered component. */
        void toggleHelp();

        /** Adds the component unless it is registered already. */
        void registerComponent (ComponentWithHelp* component);
        void deregisterComponent (ComponentWithHelp* component);

    private:
        juce::Array<juce::WeakReference<ComponentWithHelp>> registeredComponents;
        bool helpEnabled = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalHandler)
        JUCE_DECLARE_NON_COPYABLE (GlobalHandler)
    };

    static constexpr float helpIconSize = 30.0f;
    static constexpr juce::uint32 highlightedIconColour = 0xff90ffb1;

    /** Registers with the handler, which may be null. */
    explicit ComponentWithHelp (GlobalHandler* handler);
    virtual ~ComponentWithHelp();

    /** The help that the handler shows for this component. */
    virtual juce::String getHelpText() const = 0;

    /** Asks the handler to show this component's help while the help mode is on. */
    void openHelp();

    /** Draws the help overlay while the help mode is on; call it at the end of paint(). */
    void paintHelp (juce::Graphics& g);

private:
    juce::Path helpIcon;
    juce::WeakReference<GlobalHandler> handler;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ComponentWithHelp)
    JUCE_DECLARE_NON_COPYABLE (ComponentWithHelp)
};

} // namespace orvo
