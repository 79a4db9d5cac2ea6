#include "scripting/api/CustomSorter.h"
#include "language/interpreter/RootObject.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvo
{
namespace
{

/** A host parameter with fixed properties. */
struct FixedParameter  : public OrvoPluginParameterBase
{
    FixedParameter (MainController* mc, int index, int kindToUse, int sourceIndex, juce::String groupToUse, juce::String nameToUse)
        : OrvoPluginParameterBase (mc, host, index),
          kind (kindToUse), source (sourceIndex), group (groupToUse), name (nameToUse)
    {
    }

    int getParameterKind() const override                               { return kind; }
    juce::NormalisableRange<float> getRange() const override            { return {}; }
    int getSourceIndex() const override                                 { return source; }
    ValueToTextConverter getValueToTextConverter() const override       { return {}; }
    juce::String getFullName() const override                           { return name; }
    juce::String getGroupName() const override                          { return group; }
    float getNormalisedValue() const override                           { return 0.0f; }

    juce::AudioParameterFloat host { juce::ParameterID ("p", 1), "p", 0.0f, 1.0f, 0.0f };
    int kind, source;
    juce::String group, name;
};

struct SorterCase
{
    const char* name;
    const char* function;   // the script's value "f"
    const char* order;      // the names after a stable sort
};

const SorterCase sorterCases[] = {
    { "by name", "var f = function(a, b) { return a.name < b.name ? -1 : (a.name > b.name ? 1 : 0); };", "Alpha Beta Delta Gamma" },
    { "by type, then type index",
      "var f = function(a, b) { return a.type != b.type ? b.type - a.type : a.typeIndex - b.typeIndex; };", "Delta Gamma Beta Alpha" },
    { "by group", "var f = function(a, b) { return a.group == b.group ? 0 : (a.group == 'Tone' ? -1 : 1); };", "Beta Delta Alpha Gamma" },
    { "by descending parameter index", "var f = function(a, b) { return b.parameterIndex - a.parameterIndex; };", "Delta Beta Alpha Gamma" },
    { "nothing returned keeps the index order", "var f = function(a, b) { };", "Gamma Alpha Beta Delta" },
    { "a failing call keeps the index order", "var f = function(a, b) { return a.name - 1; };", "Gamma Alpha Beta Delta" },
    { "not a function gives the index order", "var f = 12;", "Gamma Alpha Beta Delta" },
};

juce::String sortedNames (std::vector<FixedParameter*> list, const OrvoPluginParameterBase::SortFunction& compare)
{
    std::stable_sort (list.begin(), list.end(), [&] (auto* a, auto* b) { return compare (a, b) < 0; });

    juce::StringArray names;

    for (auto* p : list)
        names.add (p->name);

    return names.joinIntoString (" ");
}

} // namespace

TEST (CustomSorter, OrdersPluginParametersByTheScriptsFunctionOfTheirProperties)
{
    testing::TestMainController mc;

    // Given in an order other than the index order.
    FixedParameter beta (&mc, 2, OrvoPluginParameterBase::customAutomationKind, 1, "Tone", "Beta"),
                   alpha (&mc, 1, OrvoPluginParameterBase::customAutomationKind, 2, "", "Alpha"),
                   delta (&mc, 3, OrvoPluginParameterBase::scriptedControlKind, 0, "Tone", "Delta"),
                   gamma (&mc, 0, OrvoPluginParameterBase::scriptedControlKind, 1, "Space", "Gamma");

    for (const auto& c : sorterCases)
    {
        SCOPED_TRACE (c.name);
        ScriptEngineOwner owner;
        OrvoJavascriptEngine engine (&owner);
        ASSERT_TRUE (engine.execute (c.function).wasOk());

        const auto sort = CustomSorter::create (&owner, &engine, engine.getRootObject()->getProperty ("f"));
        EXPECT_EQ (sortedNames ({ &beta, &alpha, &delta, &gamma }, sort), c.order);
    }
}

TEST (CustomSorter, ASortFunctionWhoseEngineIsGoneOrdersByIndex)
{
    testing::TestMainController mc;
    FixedParameter first (&mc, 0, 1, 0, "", "First"), second (&mc, 1, 1, 1, "", "Second");
    ScriptEngineOwner owner;
    auto engine = std::make_unique<OrvoJavascriptEngine> (&owner);
    ASSERT_TRUE (engine->execute ("var f = function(a, b) { return b.parameterIndex - a.parameterIndex; };").wasOk());

    const auto sort = CustomSorter::create (&owner, engine.get(), engine->getRootObject()->getProperty ("f"));
    EXPECT_EQ (sort (&first, &second), 1);

    engine.reset();
    EXPECT_EQ (sort (&first, &second), -1);
    EXPECT_EQ (sort (&second, &first), 1);
}

TEST (CustomSorter, AnswersOfAnyNumberKindOrderByTheirSign)
{
    testing::TestMainController mc;
    FixedParameter first (&mc, 0, 1, 0, "", "First"), second (&mc, 1, 1, 1, "", "Second");

    struct Case { const char* answer; int expected; };
    const Case cases[] = { { "0.25", 1 }, { "-0.25", -1 }, { "1e400", 1 }, { "-1e400", -1 }, { "1e400 - 1e400", -1 }, { "0", 0 } };

    for (const auto& c : cases)
    {
        ScriptEngineOwner owner;
        OrvoJavascriptEngine engine (&owner);
        ASSERT_TRUE (engine.execute (juce::String ("var f = function(a, b) { return ") + c.answer + "; };").wasOk());

        const auto sort = CustomSorter::create (&owner, &engine, engine.getRootObject()->getProperty ("f"));
        EXPECT_EQ (sort (&first, &second), c.expected) << c.answer;
    }
}

} // namespace orvo
