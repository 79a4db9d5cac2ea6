#include "engine/foundation/threading/AudioThreadMark.h"
#include "scripting/components/Content.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace orvo
{
namespace
{

using testing::RealtimeWatch;
using testing::ScriptProcessorInstrument;

// Shared with the allocation observer, which takes no captures.
std::atomic<int> numReadsAsked { 0 }, numReadsDone { 0 }, numAllocationsAReadWaitedFor { 0 };

/** At each allocation of the thread filling the list: asks the host's audio thread for a read
    of a control value and gives it time to finish. A read that cannot finish meanwhile waits
    for this allocation.
*/
void askForAReadAndWaitForIt() noexcept
{
    const auto asked = numReadsAsked.fetch_add (1) + 1;
    const auto start = juce::Time::getMillisecondCounter();

    while (numReadsDone.load() < asked)
    {
        if (juce::Time::getMillisecondCounter() - start > 250)
        {
            numAllocationsAReadWaitedFor.fetch_add (1);
            return;
        }

        std::this_thread::yield();
    }
}

} // namespace

// A host reads the control values on its audio thread while a compile, a restore or a rebuild
// fills the component list anew, one component after another. The reader waits for the list's
// changes, so no change may allocate (or free) while it holds the list: at each allocation of
// the filling thread, a read asked for must get through. The panel's children make most of the
// list, so a room counted from the top-level nodes alone is outgrown.
TEST (ScriptContentListRealtime, FillingTheComponentListNeverMakesAnAudioThreadReaderWaitForAnAllocation)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    constexpr int numKnobs = 150;

    const auto onInit = juce::String ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                                      "for (var i = 0; i < ") + juce::String (numKnobs) + "; i++)\n"
                        "    Content.addKnob (\"K\" + i, 0, 0).set (\"parentComponent\", \"P\");\n";

    struct Way
    {
        const char* name;
        bool startsEmpty;
        std::function<void (ScriptProcessorInstrument&, const juce::ValueTree&)> fill;
    };

    const Way ways[] = {
        { "Compile", true, [onInit] (ScriptProcessorInstrument& s, const juce::ValueTree&)
          {
              EXPECT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (onInit)).r.wasOk());
          } },
        { "Restore", false, [] (ScriptProcessorInstrument& s, const juce::ValueTree& tree)
          {
              s.script->restoreInterfaceData (tree.createCopy());
          } },
        { "Rebuild", false, [] (ScriptProcessorInstrument& s, const juce::ValueTree&)
          {
              s.script->getScriptingContent()->rebuildComponents();
          } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);

        ScriptProcessorInstrument s;
        auto* content = s.script->getScriptingContent();
        juce::ValueTree tree;

        if (! way.startsEmpty)
        {
            ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (onInit)).r.wasOk());
            ASSERT_EQ (content->getNumComponents(), numKnobs + 1);
            tree = content->getContentProperties().createCopy();
        }

        numReadsAsked.store (0);
        numReadsDone.store (0);
        numAllocationsAReadWaitedFor.store (0);
        std::atomic<bool> stop { false };

        std::thread audio ([&]
        {
            AudioThreadMark::setCallingThreadRendersAudio (true);

            while (! stop.load())
            {
                if (const auto asked = numReadsAsked.load(); asked > numReadsDone.load())
                {
                    juce::ignoreUnused (s.script->getAttribute (numKnobs));
                    numReadsDone.store (asked);
                }

                std::this_thread::yield();
            }

            AudioThreadMark::setCallingThreadRendersAudio (false);
        });

        {
            const RealtimeWatch watch;
            RealtimeWatch::setAllocationObserver (askForAReadAndWaitForIt);
            way.fill (s, tree);
            RealtimeWatch::setAllocationObserver (nullptr);
        }

        stop.store (true);
        audio.join();

        EXPECT_EQ (content->getNumComponents(), numKnobs + 1);
        EXPECT_GT (numReadsAsked.load(), 0);
        EXPECT_EQ (numAllocationsAReadWaitedFor.load(), 0);
    }
}

} // namespace orvo
