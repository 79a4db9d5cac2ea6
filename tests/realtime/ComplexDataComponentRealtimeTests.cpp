#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "scripting/components/Content.h"
#include "scripting/components/ScriptSliderPack.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/SpacedNotesUnderWatch.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{

using testing::RealtimeWatch;

// MIDI callbacks read a table component's curve and set and read a slider pack's values on
// the audio thread: neither may allocate or wait, and the changes reach the data.
TEST (ComplexDataComponentRealtime, TableAndSliderPackCallsInMidiCallbacksNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (const auto blockSize : { 64, 512 })
    {
        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::getGuardedModule ("ScriptProcessor").build (instrument);

        ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
        auto* script = it.next();
        ASSERT_NE (script, nullptr);

        ASSERT_TRUE (script->parseSnippetsFromString (R"(
            const var table = Content.addTable ("Table", 0, 0);
            const var pack = Content.addSliderPack ("Pack", 0, 100);
            reg sum = 0;
            reg notes = 0;

            function onNoteOn()
            {
                notes += 1;
                sum += table.getTableValue (Message.getNoteNumber() / 127.0);
                pack.setSliderAtIndex (notes % 16, 0.5);
                sum += pack.getSliderValueAt (notes % 16);
                pack.setAllValues (0.25);
                sum += pack.getNumSliders();
            }

            function onNoteOff()
            {
            }

            function onController()
            {
            }

            function onTimer()
            {
            }

            function onControl(number, value)
            {
            }
        )"));

        script->compileScript();
        ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

        instrument.prepareToPlay (44100.0, blockSize);

        const auto midi = testing::makeSpacedNotes (12);

        auto* content = script->getScriptingContent();
        ASSERT_NE (content, nullptr);
        auto* pack = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (content->getComponentById ("Pack"));
        ASSERT_NE (pack, nullptr);

        // The interface takes the data's events between the notes.
        const auto counts = testing::playWithTheHost (instrument, midi, blockSize, 16384, 30);
        EXPECT_EQ (counts.allocations, 0) << blockSize;
        EXPECT_EQ (counts.deallocations, 0) << blockSize;
        EXPECT_EQ (counts.lockWaits, 0) << blockSize;
        EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << blockSize << ": " << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();

        EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("notes"), 12) << blockSize;
        EXPECT_FLOAT_EQ (pack->getSliderPackData()->getValue (3), 0.25f) << blockSize;
    }
}

// A MIDI callback sets a slider pack's values from an array: one of the pack's length is
// written into the storage the voices and editors already hold, at once; one of another
// length needs new storage and waits for the message thread. Either way nothing allocates,
// frees or waits on the audio thread, the newest set wins, the callback's later writes land
// after it, a pack of a few hundred sliders is set as well, and only an array longer than any
// pack can hold is refused, and reported.
TEST (ComplexDataComponentRealtime, SliderPackValuesSetFromAnArrayInAMidiCallbackReachThePackWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // Multiples of 1/16, so that the floats of the pack equal the script's numbers.
    const std::vector<float> sixteen { 0.0f, 0.0625f, 0.125f, 0.1875f, 0.25f, 0.3125f, 0.375f, 0.4375f,
                                       0.5f, 0.5625f, 0.625f, 0.6875f, 0.75f, 0.8125f, 0.875f, 0.9375f };
    const std::vector<float> eight { 0.5f, 0.25f, 0.75f, 0.125f, 0.875f, 0.375f, 0.625f, 1.0f };
    const std::vector<float> eightThenQuarter { 0.25f, 0.25f, 0.75f, 0.125f, 0.875f, 0.375f, 0.625f, 1.0f };
    const std::vector<float> eightEighths (8, 0.125f);
    const std::vector<float> untouched (16, 1.0f);
    auto resizedThenQuarter = eightThenQuarter;
    resizedThenQuarter.resize (32, 1.0f);
    std::vector<float> lastOfMoreQuarter (32, 1.0f);
    lastOfMoreQuarter[31] = 0.25f;
    std::vector<float> many;

    for (int i = 0; i < 256; ++i)
        many.push_back ((float) (i % 16) / 16.0f);

    struct Case
    {
        const char* name;
        const char* noteOn;
        const std::vector<float>& expected;
        bool refused;
    };

    const Case cases[] = {
        { "same length",                    "pack.setValue (sixteen);",                             sixteen,   false },
        { "other length",                   "pack.setValue (eight);",                               eight,     false },
        // the older resize still waits when the in-place set comes: it must not land after it
        { "other length, then same length", "pack.setValue (eight);\npack.setValue (sixteen);",     sixteen,   false },
        { "same length, then other length", "pack.setValue (sixteen);\npack.setValue (eight);",     eight,     false },
        // the last note's array needs new storage: the callback's later writes go after it
        { "other length, then one slider",  "pack.setValue (notes < numNotes ? sixteen : eight);\npack.setSliderAtIndex (0, 0.25);",
                                            eightThenQuarter, false },
        { "other length, then all values",  "pack.setValue (notes < numNotes ? sixteen : eight);\npack.setAllValues (0.125);",
                                            eightEighths, false },
        // the count set between them resizes the waiting values: one store carries all three
        { "other length, count, one slider", "pack.setValue (notes < numNotes ? sixteen : eight);\npack.set (\"sliderAmount\", 32);\npack.setSliderAtIndex (0, 0.25);",
                                            resizedThenQuarter, false },
        // the last note's count (given as text) adds sliders: the write after it lands in one
        { "count as text, one new slider",  "pack.set (\"sliderAmount\", notes < numNotes ? \"16\" : \"32\");\npack.setSliderAtIndex (31, 0.25);",
                                            lastOfMoreQuarter, false },
        { "many sliders",                   "pack.setValue (many);",                                many,      false },
        { "more than a pack holds",         "pack.setValue (big);",                                 untouched, true },
    };

    for (const auto& c : cases)
    {
        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::getGuardedModule ("ScriptProcessor").build (instrument);

        ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
        auto* script = it.next();
        ASSERT_NE (script, nullptr);

        juce::String code (R"(
            const var pack = Content.addSliderPack ("Pack", 0, 100);
            const var sixteen = [0, 0.0625, 0.125, 0.1875, 0.25, 0.3125, 0.375, 0.4375,
                                 0.5, 0.5625, 0.625, 0.6875, 0.75, 0.8125, 0.875, 0.9375];
            const var eight = [0.5, 0.25, 0.75, 0.125, 0.875, 0.375, 0.625, 1];
            const var big = [];
            const var many = [];

            for (var i = 0; i < 16385; i++)
                big.push (0.5);

            for (var i = 0; i < 256; i++)
                many.push ((i % 16) / 16);

            reg notes = 0;
            reg readBack = 0;
            const var numNotes = 12;

            function onNoteOn()
            {
                notes += 1;
                NOTE_ON
                // what the pack holds at once: the array just set when it had the pack's length
                if (pack.getNumSliders() == 16 && pack.getSliderValueAt (3) == sixteen[3])
                    readBack += 1;
            }

            function onNoteOff()
            {
            }

            function onController()
            {
            }

            function onTimer()
            {
            }

            function onControl(number, value)
            {
            }
        )");

        ASSERT_TRUE (script->parseSnippetsFromString (code.replace ("NOTE_ON", c.noteOn))) << c.name;

        script->compileScript();
        ASSERT_TRUE (script->wasLastCompileOK()) << c.name << ": " << script->getLastErrorMessage().getErrorMessage();

        constexpr int blockSize = 256;
        constexpr int numNotes = 12;    // as in the script
        instrument.prepareToPlay (44100.0, blockSize);

        auto* pack = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (script->getScriptingContent()->getComponentById ("Pack"));
        ASSERT_NE (pack, nullptr);
        auto* data = pack->getSliderPackData();
        ASSERT_NE (data, nullptr);

        const auto counts = testing::playWithTheHost (instrument, testing::makeSpacedNotes (numNotes), blockSize, 1200 * numNotes, 30);
        EXPECT_EQ (counts.allocations, 0) << c.name;
        EXPECT_EQ (counts.deallocations, 0) << c.name;
        EXPECT_EQ (counts.lockWaits, 0) << c.name;
        EXPECT_EQ (counts.blockingLocks, 0) << c.name;
        EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << c.name << ": " << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << c.name << ": " << script->getLastErrorMessage().getErrorMessage();
        EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("notes"), numNotes) << c.name;

        // A same-length set ends each callback that makes one, and is read back in it.
        if (&c.expected == &sixteen)
            EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("readBack"), numNotes) << c.name;

        const auto holdsExpected = [&]
        {
            if (data->getNumSliders() != (int) c.expected.size())
                return false;

            for (int i = 0; i < (int) c.expected.size(); ++i)
                if (data->getValue (i) != c.expected[(size_t) i])
                    return false;

            return true;
        };

        EXPECT_TRUE (testing::runMessageLoopUntil (holdsExpected, 2000)) << c.name << ": " << data->getNumSliders() << " sliders";

        auto reported = false;

        instrument.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
        {
            reported = reported || m.message.contains ("from a MIDI callback not stored");
            return MultithreadedQueueHelpers::ReturnStatus::Continue;
        });

        EXPECT_EQ (reported, c.refused) << c.name;
    }
}

// Two packs share one buffer once one is given the other's: an array set on one of them in a
// MIDI callback gives that pack new storage, as it does on the message thread, and leaves the
// other pack's values (and a script's hold on the buffer) alone, also for a single slider set
// after it while the array waits.
TEST (ComplexDataComponentRealtime, SliderPackSetFromAnArrayInAMidiCallbackLeavesAPackSharingItsBufferAlone)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        const var pack = Content.addSliderPack ("Pack", 0, 100);
        const var other = Content.addSliderPack ("Other", 0, 300);
        other.setValue (pack.getDataAsBuffer());
        const var sixteen = [0, 0.0625, 0.125, 0.1875, 0.25, 0.3125, 0.375, 0.4375,
                             0.5, 0.5625, 0.625, 0.6875, 0.75, 0.8125, 0.875, 0.9375];

        function onNoteOn()
        {
            pack.setValue (sixteen);
            pack.setSliderAtIndex (0, 0.25);
        }

        function onNoteOff()
        {
        }

        function onController()
        {
        }

        function onTimer()
        {
        }

        function onControl(number, value)
        {
        }
    )"));

    script->compileScript();
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    constexpr int blockSize = 256;
    constexpr int numNotes = 4;
    instrument.prepareToPlay (44100.0, blockSize);

    auto* content = script->getScriptingContent();
    auto* pack = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (content->getComponentById ("Pack"));
    auto* other = dynamic_cast<ScriptingApi::Content::ScriptSliderPack*> (content->getComponentById ("Other"));
    ASSERT_NE (pack, nullptr);
    ASSERT_NE (other, nullptr);
    auto* data = pack->getSliderPackData();
    auto* otherData = other->getSliderPackData();
    ASSERT_NE (data, nullptr);
    ASSERT_NE (otherData, nullptr);
    ASSERT_EQ (data->getCachedData(), otherData->getCachedData());

    const auto counts = testing::playWithTheHost (instrument, testing::makeSpacedNotes (numNotes), blockSize, 1200 * numNotes, 30);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_EQ (counts.blockingLocks, 0);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return data->getNumSliders() == 16 && data->getValue (15) == 0.9375f; }, 2000));
    EXPECT_EQ (data->getValue (0), 0.25f) << "the single write comes after the array";

    EXPECT_NE (data->getCachedData(), otherData->getCachedData());
    EXPECT_EQ (otherData->getNumSliders(), 16);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (otherData->getValue (i), 1.0f) << "slider " << i << " of the other pack";

    EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();
}

} // namespace orvo
