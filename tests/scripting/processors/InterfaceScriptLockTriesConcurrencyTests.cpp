/*
 * Checks that interface calls which only try the script lock get it while the script thread lends
 * it to them. One script sets up a control, callback or value for every call site, and the debug
 * views are built before the values they show are changed. An audio thread then renders a block
 * and stays alive, so that a refused sort cannot simply run on the spot. Finally each row of a
 * table runs through callWhileTheScriptThreadLendsItsLock() and returns true only if its call had
 * a visible effect.
 */
#include "scripting/broadcasters/BroadcasterDisplay.h"
#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "scripting/components/ScriptTableListModel.h"
#include "scripting/components/debug_views/ComponentPropertyMapItem.h"
#include "scripting/components/debug_views/ComponentValueDisplay.h"
#include "scripting/components/debug_views/LiveUpdateVarBody.h"
#include "scripting/components/debug_views/PrimitiveArrayDisplay.h"
#include "scripting/components/ScriptedLookAndFeelDrawLocks.h"
#include "scripting/components/ScriptedViewport.h"
#include "scripting/processors/ComponentDragInfo.h"
#include "scripting/processors/wrappers/SliderWrapper.h"
#include "scripting/processors/wrappers/TableWrapper.h"
#include "tests/scripting/processors/ScriptThreadLendingItsLock.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace orvo::testing
{
namespace
{

using ScriptCreatedComponentWrappers::SliderWrapper;
using ScriptCreatedComponentWrappers::TableWrapper;

// Adds nothing to the fixture; the type gives these tests a suite name of their own.
struct InterfaceScriptLockTryConcurrency  : public InterfaceFixture
{
};

} // namespace

// Before, these interface calls tried the script lock with a plain try: lent to them by a
// script thread that waits for them, they were refused every time (the script's popup text,
// sort and paint never ran, the sort only queued for a script thread that waits meanwhile).
TEST_F (InterfaceScriptLockTryConcurrency, ATryWhileTheScriptThreadLendsTheLockToItTakesIt)
{
    // The values are chosen so that a callback that did not run is noticed: the rows 3, 1, 2 are
    // unsorted, dropped starts empty, and isValid accepts "Target" but not "Over".
    build ("const var S = Content.addKnob(\"S\", 0, 0);\n"
           "S.setValuePopupFunction(function(v) { return \"from script\"; });\n"
           "const var T = Content.addTable(\"T\", 0, 100);\n"
           "T.setTablePopupFunction(function(x, y) { return \"at \" + Math.round(x * 100); });\n"
           "const var vp = Content.addViewport(\"Table\", 0, 200);\n"
           "vp.setTableMode({ \"Sortable\": true });\n"
           "vp.setTableColumns([{ \"ID\": \"a\" }]);\n"
           "vp.setTableRowData([{ \"a\": 3 }, { \"a\": 1 }, { \"a\": 2 }]);\n"
           "vp.setTableSortFunction(function(x, y) { return x - y; });\n"
           "const var Src = Content.addPanel(\"Src\", 300, 0);\n"
           "const var Target = Content.addPanel(\"Target\", 450, 0);\n"
           "const var Over = Content.addPanel(\"Over\", 450, 150);\n"
           "var dropped = [];\n"
           "const var dragData = { \"paintRoutine\": function(g, state) { g.fillAll(0xFFFF0000); },\n"
           "                       \"dragCallback\": function(valid, target) { dropped = [valid, target]; },\n"
           "                       \"isValid\": function(target) { return target == \"Target\"; } };\n"
           "const var shown = [1, 2, 3];\n"
           "const var b = Engine.createBroadcaster({ id: \"Shown\", args: [\"a\", \"c\"] });\n"
           "b.addListener(\"text\", \"L\", function(a, c) {});");

    auto* slider = dynamic_cast<SliderWrapper*> (wrapperNamed ("S"));
    auto* table = dynamic_cast<TableWrapper*> (wrapperNamed ("T"));
    auto* vp = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (instrument.script->getContent()->getComponentById ("Table"));
    ASSERT_TRUE (slider != nullptr && table != nullptr && vp != nullptr);
    auto model = vp->getTableModel();
    ASSERT_NE (model, nullptr);
    auto* mc = &instrument.instrument;
    auto* scriptContent = instrument.script->getScriptingContent();

    // A drag onto "Target", which the script accepts, before the rows.
    using DragInfo = ScriptContentComponent::ComponentDragInfo;
    DragInfo::Ptr drag = new DragInfo (*content, scriptContent->getComponentById ("Src"), instrument.evaluateLocked ("dragData"));
    // Detaches the drag on every way out, including the early return of a failed ASSERT.
    const juce::ScopeGuard detachDrag { [&] { drag->detach(); } };
    juce::var target;
    // "Target" is placed at (450, 0), so (470, 20) lies 20 pixels inside it. The later point (470,
    // 170) lies just as far inside "Over", placed at (450, 150).
    ASSERT_TRUE (drag->findTargetAt ({ 470, 20 }, true, target));
    ASSERT_TRUE (drag->checkValid (true));

    const auto shownArray = instrument.evaluateLocked ("shown");
    // Made while the array is still [1, 2, 3]. Element 0 becomes 99 only afterwards, so the row
    // passes only if its timer callback reads the array again.
    PrimitiveArrayDisplay arrayDisplay (nullptr, shownArray, &mc->getLockForType (LockHelpers::ScriptLock));
    ScriptingObjects::ComponentValueDisplay valueDisplay (scriptContent->getComponentById ("S"), 200, 40);
    // A first timer call with the value still untouched, so that the S.setValue(1.0) made in its
    // row is a change for the second call to flash for.
    valueDisplay.timerCallback();
    instrument.evaluateLocked ("shown[0] = 99;");

    // The var created from this object below shares its ownership, so it is not deleted by hand.
    auto* properties = new juce::DynamicObject();
    properties->setProperty ("component", juce::var (scriptContent->getComponentById ("T")));
    properties->setProperty ("properties", "text");
    auto propertyMap = ScriptingObjects::ComponentPropertyMapItem::create (juce::var (properties));
    auto* map = dynamic_cast<ScriptingObjects::ComponentPropertyMapItem*> (propertyMap.get());
    ASSERT_NE (map, nullptr);
    auto* textRow = dynamic_cast<LiveUpdateVarBody*> (map->getChildWithPreferredSize (0));
    ASSERT_NE (textRow, nullptr);
    // Changed after the property map was built, so the text row can show "text: Shown" only by
    // reading the property anew.
    instrument.evaluateLocked ("T.set(\"text\", \"Shown\");");

    ScriptingObjects::ScriptBroadcaster::Display broadcasterDisplay (
        nullptr, dynamic_cast<ScriptingObjects::ScriptBroadcaster*> (instrument.evaluateLocked ("b").getObject()));
    // Called once before the message is sent, so the "7, 8" expected in the row has to come from
    // the row's own timer call.
    broadcasterDisplay.timerCallback();
    instrument.evaluateLocked ("b.sendSyncMessage([7, 8]);");

    // With the audio running, a sort the try refuses goes to the script thread's queue rather
    // than running here. The audio thread lives on after its block: a new thread could get its id.
    instrument.prepare();
    // The audio thread uses both flags by reference, so they are declared before it and outlive
    // it.
    std::atomic<bool> rendered { false }, finished { false };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ScriptProcessorInstrument::blockSize);
        juce::MidiBuffer midi;
        instrument.instrument.processBlock (buffer, midi);
        rendered = true;

        while (! finished.load())
            juce::Thread::sleep (1);
    });

    // The flag must be set before the join, or the thread's waiting loop would never end. As a
    // guard this also covers a failed ASSERT below, where destroying a thread that was not joined
    // would terminate the program.
    const juce::ScopeGuard joinAudio { [&] { finished = true; audio.join(); } };

    while (! rendered.load())
        std::this_thread::yield();

    ASSERT_TRUE (mc->getKillStateHandler().isAudioRunning());

    // A call returns true only if its effect can be seen. The name tells which row failed.
    struct Row { const char* callSite; std::function<bool()> call; };
    // The rows run in this order and share state: the drop row finishes the drag that the validity
    // row has moved onto "Over".
    const Row rows[] = {
        { "a slider's value popup", [&] { return slider->getPopupText() == "from script"; } },
        { "a table's point popup", [&] { return table->getTextForTablePopup (0.25f, 0.5f) == "at 25"; } },
        { "a table list's script sort", [&]
          {
              // Sorting column 1 forwards with x - y turns 3, 1, 2 into 1, 2, 3, so the first cell
              // reads 1 where it held 3 before.
              model->sortOrderChanged (1, true);
              return (int) model->getCellValue (0, 1) == 1;
          } },
        { "a scripted look and feel's draw call", [mc] { return ScriptingObjects::ScriptedLookAndFeelDrawLocks (mc).isHeld(); } },
        { "a drag's validity check", [&]
          {
              // The script refuses "Over": asked, the answer changes.
              return drag->findTargetAt ({ 470, 170 }, true, target) && ! drag->checkValid (true);
          } },
        { "a drag's drop", [&]
          {
              // The script's dragCallback stores the validity and the target in dropped, so the
              // length goes from 0 to 2 even though "Over" was refused.
              drag->finishDrag();

              // Read under the lent lock, before the script thread could run a queued drop.
              const LockHelpers::ScopedSectionLock sl (mc->getLockForType (LockHelpers::ScriptLock));
              return (int) instrument.evaluate ("dropped.length") == 2;
          } },
        { "a debug view of an array", [&]
          {
              arrayDisplay.timerCallback();
              return arrayDisplay.getCache()[0].toString() == "99";
          } },
        { "a debug view of a component's properties", [&]
          {
              textRow->timerCallback();
              return textRow->getLabelText() == "text: Shown";
          } },
        { "a broadcaster's debug view", [&]
          {
              broadcasterDisplay.timerCallback();
              return broadcasterDisplay.getValueLabel().getText() == "7, 8";
          } },
        { "a debug view of a component's value", [&]
          {
              {
                  // This scope ends before the timer callback, so the display has to take the lock
                  // by its own try and does not profit from one already held here.
                  const LockHelpers::ScopedSectionLock sl (mc->getLockForType (LockHelpers::ScriptLock));
                  instrument.evaluate ("S.setValue(1.0);");
              }

              valueDisplay.timerCallback();
              return valueDisplay.getFlashLevel() > 0.0f;
          } }
    };

    for (const auto& row : rows)
    {
        // The trace adds the call site to a failure message, and EXPECT lets the remaining rows
        // run after one has failed.
        SCOPED_TRACE (row.callSite);
        EXPECT_TRUE (callWhileTheScriptThreadLendsItsLock (*mc, row.call));
    }
}

} // namespace orvo::testing
