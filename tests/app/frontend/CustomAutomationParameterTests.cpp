/*
 * Checks the two-way link between the parameters a host sees and the automation slots of the
 * engine. A host value goes through the parameter to its slot and on to the slot's connections; an
 * engine change goes from the slot back to the host, at once on the message thread and deferred
 * from other threads. The fixture's host records each change as a pair of parameter index and
 * normalised value, and the tests read that list to prove both what was sent and what was held
 * back.
 */
#include "tests/app/frontend/support/ParamsHostParameterFixture.h"
#include "tests/support/MessageLoop.h"

#include <thread>

namespace orvo::testing
{
namespace
{

// The order gives the host indices: Volume is 0, Pitch 1 and Cutoff 2. Volume alone has a
// connection, so the sine's gain shows whether a value got through.
const char* const gainSlots = R"([
    {"ID": "Volume", "min": 0, "max": 1, "defaultValue": 0.5,
     "connections": [{"processorId": "Sine", "parameterId": "Gain"}]},
    {"ID": "Pitch", "min": -12, "max": 12, "stepSize": 1, "suffix": " st", "defaultValue": 3, "connections": []},
    {"ID": "Cutoff", "min": 20, "max": 20000, "middlePosition": 1000, "mode": "Frequency", "connections": []}
])";

TEST_F (ParamsHostParameterTest, RangesDefaultsAndTextsComeFromTheSlot)
{
    installSlots (gainSlots);

    auto* pitch = getParameter (1);
    auto* cutoff = getParameter (2);
    ASSERT_NE (cutoff, nullptr);

    EXPECT_FLOAT_EQ (getParameter (0)->getDefaultValue(), 0.5f);
    // The default is stored in semitones and normalised over the range: (3 + 12) / 24 = 0.625.
    EXPECT_FLOAT_EQ (pitch->getDefaultValue(), 15.0f / 24.0f);
    EXPECT_FLOAT_EQ (cutoff->getRange().start, 20.0f);
    // The middle position skews the range, so half way lies at 1000 and not at the linear centre
    // of 10010.
    EXPECT_FLOAT_EQ (cutoff->getRange().convertFrom0to1 (0.5f), 1000.0f);

    struct Case { CustomAutomationParameter* parameter; float normalised; const char* text; };
    const Case cases[] = { { pitch, 0.5f, "0 st" }, { pitch, 1.0f, "12 st" }, { pitch, 0.0f, "-12 st" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.parameter->getText (c.normalised, 3), juce::String (c.text));

        // The text is read back as a normalised value, as the host expects it.
        EXPECT_FLOAT_EQ (c.parameter->getValueForText (c.text), c.normalised) << c.text;
    }

    EXPECT_EQ (cutoff->getText (0.5f, 100),
               cutoff->getValueToTextConverter().getTextForValue ((double) cutoff->getRange().convertFrom0to1 (0.5f)));
    // The text may round the frequency, so the way back is compared with a tolerance.
    EXPECT_NEAR (cutoff->getValueForText (cutoff->getText (0.5f, 100)), 0.5f, 1.0e-3f);
}

TEST_F (ParamsHostParameterTest, AHostValueMovesTheSlotAndItsConnectionsWithoutEchoingBack)
{
    installSlots (gainSlots);
    auto* volume = getParameter (0);

    volume->setValue (0.25f);
    EXPECT_FLOAT_EQ (getSlot ("Volume")->getLastValue(), 0.25f);
    EXPECT_FLOAT_EQ (getSineGain(), 0.25f);
    EXPECT_FLOAT_EQ (volume->getValue(), 0.25f);

    // The step size snaps the host's value.
    getParameter (1)->setValue (0.52f);
    // 0.52 stands for -12 + 0.52 * 24 = 0.48 semitones, which the step of 1 snaps to 0.
    EXPECT_FLOAT_EQ (getSlot ("Pitch")->getLastValue(), 0.0f);

    // The same value from the engine is no change for the host either.
    getSlot ("Volume")->setValueAndNotify (0.25f, dispatch::DispatchType::sync);
    // An echo could also be posted as a message, so the loop runs for a moment before the list is
    // checked.
    runMessageLoopFor (20);
    EXPECT_TRUE (host.getChanges().isEmpty());
}

TEST_F (ParamsHostParameterTest, AnEngineChangeOfTheSlotReachesTheHost)
{
    installSlots (gainSlots);

    getSlot ("Pitch")->setValueAndNotify (6.0f, dispatch::DispatchType::sync);

    // No message loop runs here: a change made on the message thread has reached the host when the
    // call returns.
    auto changes = host.getChanges();
    ASSERT_EQ (changes.size(), 1);
    EXPECT_EQ (changes[0].first, 1);
    // 6 semitones normalise to (6 + 12) / 24 = 0.75.
    EXPECT_FLOAT_EQ (changes[0].second, 0.75f);
    EXPECT_FLOAT_EQ (getParameter (1)->getValue(), 0.75f);
    EXPECT_FALSE (host.controllerNotifiedDuringChange);
    EXPECT_TRUE (processor.shouldNotifyHost());

    // While the controller is passing another value to the host, nothing more is sent.
    processor.setShouldNotifyHost (false);
    getSlot ("Pitch")->setValueAndNotify (0.0f, dispatch::DispatchType::sync);
    processor.setShouldNotifyHost (true);
    EXPECT_EQ (host.getChanges().size(), 1);

    // A slot that the host does not see sends nothing either.
    installSlots (R"([{"ID": "Secret", "allowHostAutomation": false, "connections": []}])");
    EXPECT_TRUE (processor.getParameters().isEmpty());
    getSlot ("Secret")->setValueAndNotify (0.5f, dispatch::DispatchType::sync);
    // The count still stands at the one change from the start, so replacing the slots sent nothing
    // either.
    EXPECT_EQ (host.getChanges().size(), 1);
}

TEST_F (ParamsHostParameterTest, ChangesFromOtherThreadsReachTheHostOnTheMessageThreadWithTheLatestValue)
{
    installSlots (gainSlots);

    std::thread worker ([this]
    {
        for (const auto v : { 0.1f, 0.2f, 0.3f })
            getSlot ("Volume")->setValueAndNotify (v, dispatch::DispatchType::sync);
    });

    // After the join all three values are set, while the message thread, which is this one, hasn't
    // handled a message yet.
    worker.join();

    // Nothing before the message thread ran the update; then only the latest value.
    EXPECT_TRUE (host.getChanges().isEmpty());
    EXPECT_TRUE (runMessageLoopUntil ([this] { return ! host.getChanges().isEmpty(); }));
    // The extra time lets a second notification show up, so the count below proves that the three
    // changes were merged into one.
    runMessageLoopFor (20);

    const auto changes = host.getChanges();
    ASSERT_EQ (changes.size(), 1);
    EXPECT_EQ (changes[0].first, 0);
    EXPECT_FLOAT_EQ (changes[0].second, 0.3f);
    EXPECT_FLOAT_EQ (getSineGain(), 0.3f);
}

TEST_F (ParamsHostParameterTest, ASlotThatDrivesAnExposedSlotIsAMetaParameter)
{
    installSlots (R"([
        {"ID": "Shown", "connections": []},
        {"ID": "Unseen", "allowHostAutomation": false, "connections": []},
        {"ID": "DrivesShown", "connections": [{"automationId": "Shown"}]},
        {"ID": "DrivesUnseen", "connections": [{"automationId": "Unseen"}]}
    ])");

    // Unseen gets no parameter, so DrivesShown is at index 1 and DrivesUnseen at index 2.
    ASSERT_EQ (processor.getParameters().size(), 3);
    EXPECT_FALSE (getParameter (0)->isMetaParameter());
    EXPECT_TRUE (getParameter (1)->isMetaParameter());
    // Driving a slot that is hidden from the host doesn't count, since the host can't see a
    // parameter move.
    EXPECT_FALSE (getParameter (2)->isMetaParameter());

    // Through the meta connection, a host change of one parameter is an engine change of the other.
    getParameter (1)->setValue (0.6f);
    const auto changes = host.getChanges();
    ASSERT_EQ (changes.size(), 1);
    // The change reported is that of Shown. The parameter the host moved itself isn't echoed.
    EXPECT_EQ (changes[0].first, 0);
    EXPECT_FLOAT_EQ (changes[0].second, 0.6f);
}

TEST_F (ParamsHostParameterTest, ADeactivatedParameterKeepsItsLastAnswersAndLeavesTheSlotAlone)
{
    installSlots (gainSlots);
    auto* volume = getParameter (0);
    volume->setValue (0.4f);

    volume->deactivate();
    EXPECT_TRUE (volume->isRemoved());
    EXPECT_EQ (volume->getSlot(), nullptr);

    volume->setValue (0.9f);
    getSlot ("Volume")->setValueAndNotify (0.7f, dispatch::DispatchType::sync);

    // The gain follows the slot's 0.7 and not the parameter's 0.9: the slot lives on with its
    // connections and is merely cut off from the parameter.
    EXPECT_FLOAT_EQ (getSineGain(), 0.7f);
    EXPECT_FLOAT_EQ (volume->getValue(), 0.4f);
    // Volume runs from 0 to 1, so the normalised 0.5 is also the value to convert, and the text
    // can still be made without a slot.
    EXPECT_EQ (volume->getText (0.5f, 10), volume->getValueToTextConverter().getTextForValue (0.5));
    EXPECT_TRUE (host.getChanges().isEmpty());
}

} // namespace
} // namespace orvo::testing
