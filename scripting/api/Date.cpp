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
    // juce::Time divides towards zero: before 1970 its seconds come out one too late and its
    // milliseconds negative ("23:59:-62.000Z"). The whole seconds are floored here, the rest
    // added as a fraction from 0 to 0.999.
    auto seconds = milliseconds / 1000;
    auto rest = milliseconds % 1000;

    if (rest < 0)
    {
        --seconds;
        rest += 1000;
    }

    const juce::Time t (seconds * 1000);
    const auto* format = includeDividerCharacters ? "%04d-%02d-%02dT%02d:%02d:%06.03f" : "%04d%02d%02dT%02d%02d%06.03f";

    // juce's getSeconds() is wrong for negative times as well (-1 gives -61).
    const auto secondOfMinute = (int) (((seconds % 60) + 60) % 60);

    return juce::String::formatted (format, t.getYear(), t.getMonth() + 1, t.getDayOfMonth(), t.getHours(),
                                    t.getMinutes(), secondOfMinute + (double) rest / 1000.0)
         + t.getUTCOffsetString (includeDividerCharacters);
}

} // namespace ScriptingApi
} // namespace orvo
