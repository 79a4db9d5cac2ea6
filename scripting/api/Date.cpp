#include "scripting/api/Date.h"

namespace orvo
{
namespace ScriptingApi
{

Date::Date (ScriptEngineOwner* owner)  : ConstScriptingObject (owner, 0)
{
    using V = juce::var;

    addFunction1 ("getSystemTimeISO8601", [] (ApiClass*, V includeDividers) -> V
    {
        return juce::Time::getCurrentTime().toISO8601 ((bool) includeDividers);
    });

    addFunction0 ("getSystemTimeMs", [] (ApiClass*) -> V { return juce::Time::currentTimeMillis(); });

    addFunction2 ("millisecondsToISO8601", [] (ApiClass*, V ms, V includeDividers) -> V
    {
        return millisecondsToISO8601 ((juce::int64) ms, (bool) includeDividers);
    });

    addFunction1 ("ISO8601ToMilliseconds", [] (ApiClass*, V text) -> V
    {
        return ISO8601ToMilliseconds (text.toString());
    });
}

juce::Identifier Date::getObjectName() const
{
    static const juce::Identifier id ("Date");
    return id;
}

juce::int64 Date::ISO8601ToMilliseconds (const juce::String& text)
{
    // JUCE's parser answers the start of 1970 for a text it can't read.
    return juce::Time::fromISO8601 (text).toMilliseconds();
}

juce::String Date::millisecondsToISO8601 (juce::int64 milliseconds, bool includeDividerCharacters)
{
    return juce::Time (milliseconds).toISO8601 (includeDividerCharacters);
}

} // namespace ScriptingApi
} // namespace orvo
