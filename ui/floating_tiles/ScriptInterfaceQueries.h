#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace orvo
{

class Processor;

/** What the tiles need to know about script interfaces, which live in the scripting area
    above them and so cannot be included here.

    The scripting area installs the answers once when it registers its processor types (as it
    does with the interface panel's creator); until then no component counts as a script
    interface and no processor has script controls. Message thread.
*/
class ScriptInterfaceQueries
{
public:
    /** True when the component is the on-screen host of a script interface. */
    using ContentComponentCheck = bool (*) (const juce::Component& component);

    /** The "pluginParameterName" of the script control at the parameter index of a script
        processor with an interface; empty for any other processor or index.
    */
    using PluginParameterNameLookup = juce::String (*) (const Processor& processor, int parameterIndex);

    /** Gives the script control that the component shows inside a script interface the value,
        then runs the control callback of the control's processor with it. False when the
        component shows no script control.
    */
    using ControlValueSender = bool (*) (juce::Component& interfaceComponent, const juce::var& value);

    static void setContentComponentCheck (ContentComponentCheck check) noexcept;
    static void setControlValueSender (ControlValueSender sender) noexcept;
    static void setPluginParameterNameLookup (PluginParameterNameLookup lookup) noexcept;

    /** False while no check is installed. */
    static bool isScriptContentComponent (const juce::Component& component);

    /** False while no sender is installed. */
    static bool sendValueToScriptControl (juce::Component& interfaceComponent, const juce::var& value);

    /** Empty while no lookup is installed. */
    static juce::String getPluginParameterName (const Processor& processor, int parameterIndex);

private:
    static std::atomic<ContentComponentCheck> contentComponentCheck;
    static std::atomic<PluginParameterNameLookup> pluginParameterNameLookup;
    static std::atomic<ControlValueSender> controlValueSender;
};

} // namespace orvo
