/*
 * Keeps three function pointers that the scripting area fills in, and forwards each query about
 * script interfaces through the matching one. A query whose pointer is null answers false or an
 * empty string, so callers need no check of their own, and passing null to a setter brings that
 * answer back.
 */
#include "ui/floating_tiles/ScriptInterfaceQueries.h"

namespace orvo
{

// Constant-initialised to null, so a setter called during another file's static initialisation is
// not overwritten afterwards.
std::atomic<ScriptInterfaceQueries::ContentComponentCheck> ScriptInterfaceQueries::contentComponentCheck { nullptr };
std::atomic<ScriptInterfaceQueries::PluginParameterNameLookup> ScriptInterfaceQueries::pluginParameterNameLookup { nullptr };
std::atomic<ScriptInterfaceQueries::ControlValueSender> ScriptInterfaceQueries::controlValueSender { nullptr };

void ScriptInterfaceQueries::setContentComponentCheck (ContentComponentCheck check) noexcept
{
    contentComponentCheck.store (check);
}

void ScriptInterfaceQueries::setPluginParameterNameLookup (PluginParameterNameLookup lookup) noexcept
{
    pluginParameterNameLookup.store (lookup);
}

void ScriptInterfaceQueries::setControlValueSender (ControlValueSender sender) noexcept
{
    controlValueSender.store (sender);
}

bool ScriptInterfaceQueries::sendValueToScriptControl (juce::Component& interfaceComponent, const juce::var& value)
{
    // Loaded once into a local, so the null test and the call use the same pointer even if a
    // setter runs in between.
    if (auto* sender = controlValueSender.load())
        return sender (interfaceComponent, value);

    return false;
}

bool ScriptInterfaceQueries::isScriptContentComponent (const juce::Component& component)
{
    if (auto* check = contentComponentCheck.load())
        return check (component);

    return false;
}

juce::String ScriptInterfaceQueries::getPluginParameterName (const Processor& processor, int parameterIndex)
{
    if (auto* lookup = pluginParameterNameLookup.load())
        return lookup (processor, parameterIndex);

    return {};
}

} // namespace orvo
