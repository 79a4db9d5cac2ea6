#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orvo
{

class MainController;

/** The look-and-feel that the engine's dialogs create for themselves.

    Its classes live with the interface, which the engine does not know: the interface
    installs the function that makes it (the dialog look of the default interface), and the
    script layer the one of the scripted look a project defines, which comes first. Without
    either, JUCE's default look is used. The caller owns the result.
*/
struct DialogLookAndFeel
{
    using Factory = std::function<std::unique_ptr<juce::LookAndFeel> (MainController*)>;

    /** Replaces the function of the process; an empty one removes it. Message thread. */
    static void setFactory (Factory newFactory)
    {
        getFactory() = std::move (newFactory);
    }

    /** A look that a project's scripts define: asked first, it answers null for a controller
        without one, and the installed factory's look is used then. Message thread.
    */
    static void setScriptedFactory (Factory newFactory)
    {
        getScriptedFactory() = std::move (newFactory);
    }

    static std::unique_ptr<juce::LookAndFeel> createForController (MainController* controller)
    {
        if (auto& f = getScriptedFactory())
            if (auto laf = f (controller))
                return laf;

        if (auto& f = getFactory())
            if (auto laf = f (controller))
                return laf;

        return std::make_unique<juce::LookAndFeel_V4>();
    }

private:
    static Factory& getFactory()
    {
        static Factory factory;
        return factory;
    }

    static Factory& getScriptedFactory()
    {
        static Factory factory;
        return factory;
    }
};

} // namespace orvo
