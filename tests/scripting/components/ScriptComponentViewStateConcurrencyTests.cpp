/*
 * Reads component state on the test's thread while another thread keeps replacing it, and counts
 * the reads that no single write could have produced. Each table row pairs a script that creates
 * the component with a function that writes the state from a running number and a predicate that
 * recognises a complete copy. For each row a fresh script is compiled and a writer thread is
 * started. It is joined once enough reads have taken place during the writes.
 */
#include "scripting/components/ScriptButton.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ScriptSlider.h"
#include "scripting/components/ScriptedViewport.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"

#include <atomic>
#include <functional>
#include <thread>

namespace orvo
{
namespace
{

using testing::InterfaceScript;
using Component = ScriptingApi::Content::ScriptComponent;
using Content = ScriptingApi::Content;

// Gives each write a new object with one known property, by which a reader can recognise a
// complete one.
juce::var makeObject (int i)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("index", i);
    return juce::var (o);
}

// State that script methods set on the script thread and that the views copy on the message
// thread when they are built or shown (a list's items, a knob's modifiers, mode, range and
// value popup, the popup data of buttons and panels, a panel's drag bounds and file-drop
// settings): each copy is whole, one the script set, while the script replaces it.
TEST (ScriptComponentViewStateConcurrency, StateTheViewsCopyIsWholeWhileTheScriptReplacesIt)
{
    struct Case
    {
        const char* name;
        // The script has to create its component under the id C, since the test looks it up by
        // that name.
        const char* onInit;
        // Gets the base class, and the rows cast it to the type their script created. A wrong
        // pairing would throw std::bad_cast.
        std::function<void (Component&, int)> write;
        // Must also accept the state before the first write, because reading starts without
        // waiting for the writer. That is why several rows let void, undefined or empty values
        // pass.
        std::function<bool (const Component&)> readIsWhole;
    };

    const Case cases[] = {
        { "list items", "const var c = Content.addViewport(\"C\", 0, 0);\nc.set(\"useList\", true);",
          [] (Component& c, int i) { c.set ("items", juce::String::repeatedString ("item\n", 1 + i % 9)); },
          [] (const Component& c)
          {
              // The list has 1 to 9 entries, each either the whole word or empty. The written text
              // ends with a line break, so an empty entry is no error.
              for (const auto& s : dynamic_cast<const Content::ScriptedViewport&> (c).getItemList())
                  if (s.isNotEmpty() && s != "item")
                      return false;

              return true;
          } },
        { "knob modifiers", "const var c = Content.addKnob(\"C\", 0, 0);",
          [] (Component& c, int i) { dynamic_cast<Content::ScriptSlider&> (c).setModifiers (i % 2 == 0 ? "doubleClick" : "fineTune", i); },
          [] (const Component& c)
          {
              // Just two different modifier names are ever written, so an object with more than
              // two properties cannot be a complete copy.
              const auto m = dynamic_cast<const Content::ScriptSlider&> (c).getModifiers();
              auto* o = m.getDynamicObject();
              return o == nullptr || o->getProperties().size() <= 2;
          } },
        { "knob mode", "const var c = Content.addKnob(\"C\", 0, 0);",
          [] (Component& c, int i) { c.set ("mode", i % 2 == 0 ? "Decibel" : "Time"); },
          [] (const Component& c)
          {
              const auto mode = dynamic_cast<const Content::ScriptSlider&> (c).getCurrentMode();
              return mode >= 0 && mode < Content::ScriptSlider::getModeNames().size();
          } },
        { "knob range", "const var c = Content.addKnob(\"C\", 0, 0);\nc.set(\"style\", \"Range\");",
          [] (Component& c, int i)
          {
              // The minimum runs from 0 to 0.3 and the maximum from 0.5 to 0.8, so i = 7 gives 0.3
              // and 0.8. Setting the style away from Range and back makes the reads overlap with
              // that change as well.
              auto& k = dynamic_cast<Content::ScriptSlider&> (c);
              k.setMinValue ((double) (i % 4) / 10.0);
              k.setMaxValue (0.5 + (double) (i % 4) / 10.0);
              k.set ("style", i % 3 == 0 ? "Horizontal" : "Range");
              k.set ("style", "Range");
          },
          [] (const Component& c)
          {
              auto& k = dynamic_cast<const Content::ScriptSlider&> (c);
              return k.getMinValue() <= 0.3 && k.getMaxValue() >= 0.5 && k.getMaxValue() <= 1.0;
          } },
        { "knob value popup", "const var c = Content.addKnob(\"C\", 0, 0);",
          [] (Component& c, int i) { dynamic_cast<Content::ScriptSlider&> (c).setValuePopupFunction (makeObject (i)); },
          [] (const Component& c)
          {
              const auto f = dynamic_cast<const Content::ScriptSlider&> (c).getValuePopupFunction();
              return f.isUndefined() || f.isVoid() || f.hasProperty ("index");
          } },
        { "button popup data", "const var c = Content.addButton(\"C\", 0, 0);",
          [] (Component& c, int i) { dynamic_cast<Content::ScriptButton&> (c).setPopupData (makeObject (i), juce::Array<juce::var> { 0, 0, 10 + i % 5, 10 }); },
          [] (const Component& c)
          {
              // The width varies from 10 to 14 but the height is 10 in each write, so a height
              // that is no multiple of 10 gives away a mixed rectangle. A height of 0 passes too.
              auto& b = dynamic_cast<const Content::ScriptButton&> (c);
              const auto d = b.getPopupData();
              return (d.isVoid() || d.hasProperty ("index")) && b.getPopupPosition().getHeight() % 10 == 0;
          } },
        { "panel popup data", "const var c = Content.addPanel(\"C\", 0, 0);",
          [] (Component& c, int i) { dynamic_cast<Content::ScriptPanel&> (c).setPopupData (makeObject (i), juce::Array<juce::var> { 0, 0, 10 + i % 5, 10 }); },
          [] (const Component& c)
          {
              auto& p = dynamic_cast<const Content::ScriptPanel&> (c);
              const auto d = p.getJSONPopupData();
              return (d.isVoid() || d.hasProperty ("index")) && p.getPopupSize().getHeight() % 10 == 0;
          } },
        { "panel drag bounds", "const var c = Content.addPanel(\"C\", 0, 0);",
          [] (Component& c, int i) { dynamic_cast<Content::ScriptPanel&> (c).setDraggingBounds (juce::Array<juce::var> { 0, 0, 10 + i % 5, 10 }); },
          [] (const Component& c) { return dynamic_cast<const Content::ScriptPanel&> (c).getDragBounds().getHeight() % 10 == 0; } },
        { "panel file drop", "const var c = Content.addPanel(\"C\", 0, 0);",
          [] (Component& c, int i)
          {
              dynamic_cast<Content::ScriptPanel&> (c).setFileDropCallback (i % 2 == 0 ? "All Callbacks" : "Drop Only",
                                                                           juce::String::repeatedString ("*.wav;", 1 + i % 7), {});
          },
          [] (const Component& c)
          {
              // The wildcard is the same pattern repeated 1 to 7 times, so taking out each
              // complete pattern must leave nothing.
              auto& p = dynamic_cast<const Content::ScriptPanel&> (c);
              const auto wildcard = p.getFileDropWildcard();
              const auto level = p.getFileCallbackLevel();
              return wildcard.replace ("*.wav;", "").isEmpty() && (level.isEmpty() || level == "All Callbacks" || level == "Drop Only");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InterfaceScript s;
        ASSERT_TRUE (s.compileInterface (c.onInit));
        auto* component = s.content().getComponentById ("C");
        ASSERT_NE (component, nullptr);

        std::atomic<int> numWrites { 0 };
        std::atomic<bool> stop { false };

        // The script sets them under its lock, as a script callback does; the views don't take it.
        std::thread scriptSide ([&]
        {
            for (int i = 1; ! stop.load(); ++i)
            {
                // Taken anew for each write, so the lock is free between two writes.
                const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
                c.write (*component, i);
                // Relaxed order is enough because the number only shows progress. The reader does
                // not rely on it to see the state itself.
                numWrites.store (i, std::memory_order_relaxed);
            }
        });

        // Broken reads are counted and reported once after the loop, since a failure for each read
        // could flood the log.
        int numReadsWhileWriting = 0, numBrokenReads = 0;

        while (numReadsWhileWriting < 5000)
        {
            if (! c.readIsWhole (*component))
                ++numBrokenReads;

            // Each read is checked, but only those after more than 100 writes count towards the
            // 5000, so the loop can't finish before the writer is well under way.
            if (numWrites.load (std::memory_order_relaxed) > 100)
                ++numReadsWhileWriting;
        }

        stop.store (true);
        // The writer uses the component and the script by reference, so it has to end before they
        // are destroyed with this pass of the loop.
        scriptSide.join();
        testing::runMessageLoopFor (0);

        EXPECT_EQ (numBrokenReads, 0);
        // One more read with the writer gone, to check that the state it left behind is complete.
        EXPECT_TRUE (c.readIsWhole (*component));
    }
}

} // namespace
} // namespace orvo
