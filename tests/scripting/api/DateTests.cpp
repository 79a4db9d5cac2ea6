#include "ApiCase.h"

namespace orvo
{
namespace
{

juce::File getReferenceFile (const char* name)
{
    return juce::File (ORVO_TEST_DATA_DIR).getChildFile ("scripting").getChildFile (name);
}

TEST (Date, ISO8601TextsGiveTheMillisecondsThatPythonsDatetimeGives)
{
    juce::StringArray lines;
    lines.addLines (getReferenceFile ("iso8601.txt").loadFileAsString());
    int numChecked = 0;

    for (const auto& line : lines)
    {
        if (line.startsWith ("#") || line.isEmpty())
            continue;

        const auto text = line.upToFirstOccurrenceOf ("\t", false, false);
        const auto expected = line.fromFirstOccurrenceOf ("\t", false, false);

        EXPECT_EQ (runApiScript ("Console.print(Date.ISO8601ToMilliseconds(\"" + text + "\"));"), expected) << text;
        ++numChecked;
    }

    EXPECT_GT (numChecked, 5);
}

const ApiCase dateCases[] = {
    { "Console.print(Date.ISO8601ToMilliseconds(\"1970-01-01T00:00:00Z\"));", "0" },
    { "Console.print(Date.ISO8601ToMilliseconds(\"\"));", "0" },
    { "Console.print(Date.ISO8601ToMilliseconds(\"letters\"));", "0" },
    { "Console.print(Date.ISO8601ToMilliseconds(\"19991231\") == Date.ISO8601ToMilliseconds(\"1999-12-31\"));", "1" },
    { "Console.print(Date.ISO8601ToMilliseconds(\"2026-12-28T18:05:30 \"));", "0" },
    { "Console.print(Date.ISO8601ToMilliseconds(\"2026-12-28T18:05:30X\"));", "0" },
    { "Console.print(Date.ISO8601ToMilliseconds(\"2026-12-28T18:05:30+02:00\") < Date.ISO8601ToMilliseconds(\"2026-12-28T18:05:30Z\"));", "1" },
    { "Console.print(Date.ISO8601ToMilliseconds(\"20261228T180530Z\") == Date.ISO8601ToMilliseconds(\"2026-12-28T18:05:30Z\"));", "1" },
    { "Console.print(Date.ISO8601ToMilliseconds(\"2026-12-28T18:05\"));", "0" },
    { "var t = 1798481130250; Console.print(Date.ISO8601ToMilliseconds(Date.millisecondsToISO8601(t, true)) == t);", "1" },
    { "var t = Date.getSystemTimeMs(); Console.print(t > 1700000000000);", "1" },
    { "var t = Date.ISO8601ToMilliseconds(Date.getSystemTimeISO8601(true)); Console.print(Math.abs(t - Date.getSystemTimeMs()) < 5000);", "1" },
};

TEST (Date, TimesBefore1970BecomeValidTextsThatReadBackTheSame)
{
    for (auto t : { "-1", "-500", "-1000", "-61500", "-86400001", "-1798481130250" })
    {
        const auto code = juce::String ("var t = ") + t + "; var s = Date.millisecondsToISO8601(t, true);"
                          " Console.print(s.indexOf(':-') == -1 && s.indexOf('.-') == -1);"
                          " Console.print(Date.ISO8601ToMilliseconds(s) == t);";
        EXPECT_EQ (runApiScript (code), "1|1") << t;
    }
}

TEST (Date, ConversionsAnswerAsTheirTableSays)
{
    for (const auto& c : dateCases)
        EXPECT_EQ (runApiScript (c.code), juce::String (c.printed)) << c.code;
}

} // namespace
} // namespace orvo
