#pragma once

#include "scripting/components/Content.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace orvo
{

class JavascriptMidiProcessor;
class MainController;

/** Checks the plug-in parameters of the instrument before a release: every one has a name of
    its own, and moving one that is not flagged as a meta parameter moves no other.

    The checks come in two forms: on the front interface's components that are plug-in
    parameters (their "pluginParameterName" and their values set through the interface
    script's attributes), and on the processor's host parameters (the exposed custom
    automation slots and scripted controls). A host whose parameters change each other
    without the meta flag shows wrong automation lanes, so the developer is told at the first
    fault. Message thread.
*/
struct PluginParameterValidation
{
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;
    using ComponentFunction = std::function<bool (ScriptComponent&)>;

    //==============================================================================
    /** Calls the function with every component of the content, but the excluded one, whose
        "saveInPreset" and "isPluginParameter" are both set, in list order. Stops and returns
        false as soon as the function does; else true.
    */
    static bool forEachPluginParameterComponent (const ScriptingApi::Content& content, const ComponentFunction& f,
                                                 const ScriptComponent* excluded = nullptr);

    /** Fails at the first plug-in parameter component whose "pluginParameterName" is empty or
        was taken by an earlier one, naming the component.
    */
    static juce::Result checkComponentParameterNames (const ScriptingApi::Content& content);

    /** The value the meta check gives a component: a slider or panel a random one from "min"
        up to the larger of "min" and "max", a button 1 minus its value, a combo box a random
        item from 1 below "max" (1 for a "max" below 2); any other kind none (applied as 0).
    */
    static juce::var createTestValue (const ScriptComponent& component, juce::Random& random);

    /** Gives each plug-in parameter component that is no meta parameter its test value, as the
        script's attribute of the component's index, waits for its value handling and fails when
        another plug-in parameter component's value changed meanwhile. The values are left as
        the check set them; validateInterface() puts them back.
    */
    static juce::Result checkComponentMetaParameters (JavascriptMidiProcessor& script, juce::Random& random,
                                                      int waitMilliseconds = settleTimeMs);

    /** Runs both component checks on the front interface's script and shows a failure in the
        message window "Meta Parameter Flag not set". The script's state is exported first and
        restored afterwards, whatever the outcome. Without an interface script nothing happens.
    */
    static juce::Result validateInterface (MainController& mc, int waitMilliseconds = settleTimeMs);

    //==============================================================================
    /** The host parameters that carry an id, in the processor's order. */
    static juce::Array<juce::HostedAudioProcessorParameter*> getHostParameters (juce::AudioProcessor& processor);

    /** Fails at the first parameter without an id, or with an id an earlier one has. */
    static juce::Result checkParameterIds (const juce::Array<juce::HostedAudioProcessorParameter*>& parameters);

    /** Gives each parameter that is no meta parameter a random value, waits for its value
        handling and fails when another parameter's value changed meanwhile. The values are
        left as the check set them; validate() puts them back.
    */
    static juce::Result checkMetaParameters (const juce::Array<juce::HostedAudioProcessorParameter*>& parameters,
                                             juce::Random& random, int waitMilliseconds = settleTimeMs);

    /** Runs both checks and shows a failure in the message window "Meta Parameter Flag not
        set". Every parameter has its previous value again afterwards, whatever the outcome.
    */
    static juce::Result validate (juce::AudioProcessor& processor, int waitMilliseconds = settleTimeMs);

    static constexpr int settleTimeMs = 300;
    static constexpr const char* failureTitle = "Meta Parameter Flag not set";
};

} // namespace orvo
