#include "app/frontend/PluginParameterValidation.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/app/frontend/support/ParamsHostParameterFixture.h"

#include <cmath>
#include <limits>

namespace orvo::testing
{
namespace
{

/** Records the message windows instead of showing them. */
struct RecordedMessages
{
    RecordedMessages()
    {
        MessageWithIcon::setAnswerProvider ([this] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String& message)
        {
            shown.add (title + ": " + message);
            return juce::var();
        });
    }

    ~RecordedMessages()    { MessageWithIcon::setAnswerProvider ({}); }

    juce::StringArray shown;
};

/** Host parameters with only an id and a name, for the id check. */
struct NamedParameters
{
    explicit NamedParameters (std::initializer_list<const char*> ids)
    {
        int n = 0;

        for (auto* id : ids)
            owned.add (new juce::AudioParameterFloat (juce::ParameterID (id), "P" + juce::String (n++), 0.0f, 1.0f, 0.0f));

        for (auto* p : owned)
            list.add (p);
    }

    juce::OwnedArray<juce::AudioParameterFloat> owned;
    juce::Array<juce::HostedAudioProcessorParameter*> list;
};

// A slot reaches another exposed slot only through a slot the host doesn't see: it is no meta
// parameter by its own connections, yet it moves "Target".
const char* const hiddenChain = R"([
    {"ID": "Target", "connections": []},
    {"ID": "Hidden", "allowHostAutomation": false, "connections": [{"automationId": "Target"}]},
    {"ID": "Mover", "connections": [{"automationId": "Hidden"}]},
    {"ID": "Alone", "connections": []}
])";

} // namespace

TEST (PluginParameterValidation, AMissingOrRepeatedIdFailsAtTheFirstOffender)
{
    struct Case { std::initializer_list<const char*> ids; const char* expected; };

    const Case cases[] = {
        { { "A", "B", "C" },   "" },
        { { "A", "B", "A" },   "P2 has a duplicate plugin parameter ID" },
        { { "", "A", "A" },    "P0 has undefined pluginParameterName property but is defined as plugin parameter" },
        { { "A", "A", "" },    "P1 has a duplicate plugin parameter ID" },
    };

    for (const auto& c : cases)
    {
        NamedParameters parameters (c.ids);
        const auto result = PluginParameterValidation::checkParameterIds (parameters.list);
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.expected));
        EXPECT_EQ (result.wasOk(), juce::String (c.expected).isEmpty());
    }
}

TEST (PluginParameterValidation, AParameterHoldingNoNumberIsNoChangeWhileTheOthersMove)
{
    NamedParameters parameters ({ "A", "B", "C" });
    parameters.list[1]->setValue (std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (std::isnan (parameters.list[1]->getValue()));

    juce::Random random (1);
    const auto result = PluginParameterValidation::checkMetaParameters (parameters.list, random, 0);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
}

TEST_F (ParamsHostParameterTest, AParameterThatMovesAnotherWithoutTheMetaFlagFailsAndTheValuesComeBack)
{
    installSlots (hiddenChain);
    RecordedMessages messages;

    const auto parameters = PluginParameterValidation::getHostParameters (processor);
    ASSERT_EQ (parameters.size(), 3);

    parameters[0]->setValueNotifyingHost (0.25f);
    parameters[1]->setValueNotifyingHost (0.25f);
    parameters[2]->setValueNotifyingHost (0.75f);

    const auto result = PluginParameterValidation::validate (processor, 1);

    EXPECT_EQ (result.getErrorMessage(), "Mover changed Target without being marked as meta parameter");
    EXPECT_EQ (messages.shown, juce::StringArray ("Meta Parameter Flag not set: Mover changed Target without being marked as meta parameter"));

    EXPECT_FLOAT_EQ (parameters[0]->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (parameters[1]->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (parameters[2]->getValue(), 0.75f);
}

TEST_F (ParamsHostParameterTest, AParameterMovedBackByAnotherOnesRestoreStillGetsItsOwnValueBack)
{
    installSlots (hiddenChain);
    RecordedMessages messages;

    const auto parameters = PluginParameterValidation::getHostParameters (processor);
    ASSERT_EQ (parameters.size(), 3);

    // "Target" is set after "Mover" moved it, so it holds a value of its own.
    parameters[1]->setValueNotifyingHost (0.25f);
    parameters[0]->setValueNotifyingHost (0.6f);
    parameters[2]->setValueNotifyingHost (0.75f);
    ASSERT_FLOAT_EQ (parameters[0]->getValue(), 0.6f);

    const auto result = PluginParameterValidation::validate (processor, 1);
    ASSERT_TRUE (result.failed());

    EXPECT_FLOAT_EQ (parameters[0]->getValue(), 0.6f);
    EXPECT_FLOAT_EQ (parameters[1]->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (parameters[2]->getValue(), 0.75f);
}

TEST_F (ParamsHostParameterTest, MetaParametersAreSkippedAndIndependentParametersPass)
{
    installSlots (R"([
        {"ID": "Shown", "connections": []},
        {"ID": "DrivesShown", "connections": [{"automationId": "Shown"}]},
        {"ID": "Alone", "connections": []}
    ])");
    RecordedMessages messages;

    const auto parameters = PluginParameterValidation::getHostParameters (processor);
    ASSERT_EQ (parameters.size(), 3);
    ASSERT_TRUE (parameters[1]->isMetaParameter());

    parameters[0]->setValueNotifyingHost (0.5f);
    parameters[1]->setValueNotifyingHost (0.4f);   // moves "Shown" to 0.4
    parameters[2]->setValueNotifyingHost (0.1f);

    const auto result = PluginParameterValidation::validate (processor, 1);

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE (messages.shown.isEmpty());
    EXPECT_FLOAT_EQ (parameters[0]->getValue(), 0.4f);
    EXPECT_FLOAT_EQ (parameters[1]->getValue(), 0.4f);
    EXPECT_FLOAT_EQ (parameters[2]->getValue(), 0.1f);
}

} // namespace orvo::testing
