#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <mutex>

namespace orvo
{

namespace simple_css { class StyleSheetLookAndFeel; }

class MainController;

/** What the controls need of the scripted look-and-feels, which come with the script engine
    and are not known here: a function that makes the look a script gives a control's number
    tag, and the style-sheet look a scripted look-and-feel may hold, which the controls' menus
    then use. The script engine installs the function and implements the holder.
*/
struct ScriptedLookAndFeelHooks
{
    /** Makes the number tag's look for a controller; null when the project defines none. */
    using NumberTagFactory = std::function<std::unique_ptr<juce::LookAndFeel> (MainController*)>;

    /** Implemented by the scripted look-and-feels that draw through a style sheet. */
    class StyleSheetHolder
    {
    public:
        virtual ~StyleSheetHolder() = default;

        /** The style-sheet look-and-feel it holds, or null. */
        virtual simple_css::StyleSheetLookAndFeel* getStyleSheetLookAndFeel() = 0;
    };

    /** Makes the look of a window laid over the interface for a controller (the deactivating
        overlay, the preset browser panel).
    */
    using OverlayFactory = std::function<std::unique_ptr<juce::LookAndFeel> (MainController*)>;

    /** Replaces the function of the process; an empty one removes it. Any thread: the first
        script of the process installs it from the thread that compiles it.
    */
    static void setNumberTagFactory (NumberTagFactory newFactory)     { replace (getFactory(), std::move (newFactory)); }

    /** Replaces the overlay function of the process; an empty one removes it. Any thread. */
    static void setOverlayFactory (OverlayFactory newFactory)         { replace (getOverlayFactory(), std::move (newFactory)); }

    /** The overlay look for the controller, or null without a function. */
    static std::unique_ptr<juce::LookAndFeel> createForOverlay (MainController* controller)
    {
        if (auto f = copyOf (getOverlayFactory()))
            return f (controller);

        return {};
    }

    /** The number tag's look for the controller, or null without a function. */
    static std::unique_ptr<juce::LookAndFeel> createForNumberTag (MainController* controller)
    {
        if (auto f = copyOf (getFactory()))
            return f (controller);

        return {};
    }

private:
    // The functions are set on a script's thread while the message thread builds controls:
    // each is read and written whole under this lock, and called outside it.
    static std::mutex& getLock()
    {
        static std::mutex lock;
        return lock;
    }

    template <typename Function>
    static void replace (Function& stored, Function newFunction)
    {
        {
            const std::lock_guard<std::mutex> sl (getLock());
            std::swap (stored, newFunction);
        }
    }

    template <typename Function>
    static Function copyOf (const Function& stored)
    {
        const std::lock_guard<std::mutex> sl (getLock());
        return stored;
    }

    static NumberTagFactory& getFactory()
    {
        static NumberTagFactory factory;
        return factory;
    }

    static OverlayFactory& getOverlayFactory()
    {
        static OverlayFactory factory;
        return factory;
    }
};

} // namespace orvo
