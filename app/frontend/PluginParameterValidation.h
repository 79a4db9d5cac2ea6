#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace orvo
{

/** Checks the host parameters of the instrument before a release: every one has an id of its
    own, and moving one that is not flagged as a meta parameter moves no other.

    The checks work on the processor's host parameters (today the exposed custom automation
    slots). A host whose parameters change each other without the meta flag shows wrong
    automation lanes, so the developer is told at the first fault. Message thread.
*/
struct PluginParameterValidation
{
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
