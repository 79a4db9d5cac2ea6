#pragma once

#include "engine/project/ui/MessageWithIcon.h"

namespace nettest
{

/** Answers the message windows shown while it lives, keeping "title|message" of each, so
    that a test on the message thread runs on instead of waiting for a click.
*/
struct ScopedMessageRecorder
{
    ScopedMessageRecorder()
    {
        orvo::MessageWithIcon::setAnswerProvider ([this] (auto kind, const juce::String& title, const juce::String& message)
        {
            if (kind == orvo::MessageWithIcon::WindowKind::message)
                shown.add (title + "|" + message);

            return juce::var();
        });
    }

    ~ScopedMessageRecorder()    { orvo::MessageWithIcon::setAnswerProvider ({}); }

    juce::StringArray shown;
};

} // namespace nettest
