#include "app/frontend/FrontendProcessor.h"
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

} // namespace orvo
