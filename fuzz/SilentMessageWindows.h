#pragma once

#include "engine/project/ui/MessageWithIcon.h"

namespace orvo::fuzzing
{

/** Answers every message window with "no" instead of showing it: a stored network that names a
    node type this build lacks tells its user in a modal window, which nobody answers in a fuzz
    run, and which needs an X server's error handler a fuzz target doesn't install.
*/
inline void answerMessageWindowsSilently()
{
    MessageWithIcon::setAnswerProvider ([] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&)
    {
        return juce::var (false);
    });
}

} // namespace orvo::fuzzing
