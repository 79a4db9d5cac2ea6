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


// A host reads its parameters' values and names on its audio thread while the script thread
// (or a tool) writes the components' properties. The name is read from the property tree under
// its lock, so a write may not allocate while it holds the lock: at each allocation of the
// writer, a read asked for must get through. Writes that add a property, replace a value and
// take a property back to its default are each made a few times.
TEST (ScriptContentListRealtime, WritingComponentPropertiesNeverMakesAnAudioThreadParameterReaderWaitForAnAllocation)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct Write
    {
        const char* name;
        std::function<void (ScriptingApi::Content::ScriptComponent&, int)> write;
    };

    const Write writes[] = {
        { "A new property", [] (ScriptingApi::Content::ScriptComponent& c, int round)
          {
              c.setScriptObjectPropertyWithChangeMessage ("tooltip", "tip " + juce::String (round), true);
          } },
        { "Several new properties", [] (ScriptingApi::Content::ScriptComponent& c, int round)
          {
              const char* ids[] = { "text", "suffix", "bgColour", "itemColour", "itemColour2", "textColour" };

              for (auto* id : ids)
                  c.setScriptObjectPropertyWithChangeMessage (id, juce::String (id) + " " + juce::String (round + 1), true);
          } },
        { "A replaced value", [] (ScriptingApi::Content::ScriptComponent& c, int round)
          {
              c.setScriptObjectPropertyWithChangeMessage ("text", "text " + juce::String (round), true);
          } },
        { "A value of another type", [] (ScriptingApi::Content::ScriptComponent& c, int round)
          {
              c.setScriptObjectPropertyWithChangeMessage ("pluginParameterName", round, true);
          } },
        { "A property back at its default", [] (ScriptingApi::Content::ScriptComponent& c, int)
          {
              c.setScriptObjectPropertyWithChangeMessage ("tooltip", "", true);
          } },
        { "A quiet write", [] (ScriptingApi::Content::ScriptComponent& c, int round)
          {
              c.setScriptObjectPropertyWithChangeMessage ("pluginParameterName", "Name " + juce::String (round), false);
          } },
    };

    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (
        "const var K = Content.addKnob (\"K\", 0, 0);\n"
        "K.set (\"isPluginParameter\", true);\n"
        "K.set (\"pluginParameterName\", \"Cutoff\");\n")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    ScriptingApi::Content::ScriptComponent::Ptr knob (content->getComponentByIndex (0));
    ASSERT_NE (knob, nullptr);

    constexpr int numRounds = 4;

    for (const auto& w : writes)
    {
        SCOPED_TRACE (w.name);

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
                    juce::ignoreUnused (s.script->getPluginParameterName (0));
                    juce::ignoreUnused (s.script->getAttribute (0));
                    numReadsDone.store (asked);
                }

                std::this_thread::yield();
            }

            AudioThreadMark::setCallingThreadRendersAudio (false);
        });

        {
            const RealtimeWatch watch;
            RealtimeWatch::setAllocationObserver (askForAReadAndWaitForIt);

            for (int round = 0; round < numRounds; ++round)
                w.write (*knob, round);

            RealtimeWatch::setAllocationObserver (nullptr);
        }

        stop.store (true);
        audio.join();

        EXPECT_EQ (numAllocationsAReadWaitedFor.load(), 0) << "of " << numReadsAsked.load() << " allocations";
        EXPECT_EQ (s.script->getPluginParameterName (0), knob->getScriptObjectProperty ("pluginParameterName").toString())
            << "the host reads the name last written";
    }

    // A restore makes the components anew from the stored tree: the host reads its name.
    auto tree = content->getContentProperties().createCopy();
    tree.getChild (0).setProperty ("pluginParameterName", "Restored", nullptr);
    s.script->restoreInterfaceData (tree);
    EXPECT_EQ (s.script->getPluginParameterName (0), "Restored");
}

} // namespace orvo
