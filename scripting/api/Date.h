#pragma once

#include "language/interpreter/ScriptingObject.h"

namespace orvo
{
namespace ScriptingApi
{

/** The script's "Date" object: the system time and conversions between time stamps and ISO 8601
    text. It holds no state.
*/
class Date  : public ConstScriptingObject
{
public:
    explicit Date (ScriptEngineOwner* owner);

    juce::Identifier getObjectName() const override;

    /** Milliseconds since 1970-01-01 00:00 UTC of an ISO 8601 text (date, optional "T" time with
        optional milliseconds, optional "Z" or offset; the separators optional); 0 for a text
        that is not in that form.
    */
    static juce::int64 ISO8601ToMilliseconds (const juce::String& text);

    /** The time as ISO 8601 text in local time, with or without the "-" and ":" dividers. */
    static juce::String millisecondsToISO8601 (juce::int64 milliseconds, bool includeDividerCharacters);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Date)
};

} // namespace ScriptingApi
} // namespace orvo
