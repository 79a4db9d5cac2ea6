#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{

class MainController;

/** The look-and-feel that the engine's dialogs create for themselves.

    A project whose interface script defines a global look-and-feel wants its dialogs drawn
    with it; until the scripted look-and-feel exists, every dialog gets the default
    alert-window look-and-feel. The caller owns the result.
*/
struct DialogLookAndFeel
{
    static std::unique_ptr<juce::LookAndFeel> createForController (MainController* /*controller*/)
    {
        return std::make_unique<juce::LookAndFeel_V4>();
    }
};

} // namespace orvo
