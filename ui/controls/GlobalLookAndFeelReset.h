#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvo
{

class MainController;

/** Puts an interface back on the default look when its scripted look-and-feel goes away: the
    controller gets a new GlobalOrvoLookAndFeel, and every component drawn by a scripted
    look-and-feel is given it.

    Which look-and-feels are scripted is told by the script area, which installs a test for its
    type; without one no component counts as scripted.
*/
struct GlobalLookAndFeelReset
{
    using ScriptedLookAndFeelTest = std::function<bool (juce::LookAndFeel&)>;

    /** Replaces the test of the process; an empty function removes it. Any thread: the first
        script of the process installs it from the thread that compiles it.
    */
    static void setScriptedLookAndFeelTest (ScriptedLookAndFeelTest test);

    /** Drops the controller's scripted look-and-feel, makes a new global look-and-feel with the
        controller's global font and gives it, depth first from the root, to every component
        whose look-and-feel is scripted or the previous global one (which is deleted
        afterwards). A macro-controlled control first gets the previous global look-and-feel and
        the default framework colours. Message thread.
    */
    static void resetGlobalLookAndFeel (MainController& mc, juce::Component* root);

    /** Lets every main controller built from now on own a GlobalOrvoLookAndFeel from its
        construction, and give it to components and reset it through this class.
    */
    static void installControllerHooks();
};

} // namespace orvo
