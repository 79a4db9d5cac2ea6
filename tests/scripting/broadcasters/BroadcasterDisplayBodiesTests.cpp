/*
 * Builds the display of a broadcaster and checks the bodies it puts below its value line for the
 * sources and targets. BodiesScript makes the script, and bodiesOf() picks the bodies of one type
 * out of the display's list. A display makes bodies for the items that exist when it is
 * constructed; those added later appear with the next timerCallback(). The tests call the timer
 * callbacks themselves, so no message loop has to run. They change the script through run(), which
 * holds the script lock.
 */
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/modulators/ModulatorFactoryType.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "scripting/broadcasters/BroadcasterDisplay.h"
#include "scripting/broadcasters/BroadcasterItems.h"
#include "scripting/broadcasters/BroadcasterMapBodies.h"
#include "scripting/components/debug_views/ComponentPropertyMapItem.h"
#include "scripting/components/debug_views/ComponentValueDisplay.h"
#include "scripting/components/debug_views/LiveUpdateVarBody.h"
#include "scripting/components/debug_views/PrimitiveArrayDisplay.h"
#include "ui/controls/PrefferedSizeWrapper.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace broadcaster_display_bodies_tests
{

using namespace ScriptingObjects;
using testing::ScriptProcessorInstrument;
using Display = ScriptBroadcaster::Display;

/** Three radio buttons, a knob, and the broadcaster "b" of one argument. */
struct BodiesScript
{
    BodiesScript()
    {
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (
            "const var b1 = Content.addButton(\"B1\", 0, 50); b1.set(\"radioGroup\", 1);\n"
            "const var b2 = Content.addButton(\"B2\", 0, 100); b2.set(\"radioGroup\", 1);\n"
            "const var k1 = Content.addKnob(\"K1\", 0, 0);\n"
            "const var b = Engine.createBroadcaster({ id: \"Shown\", args: [\"index\"] });\n"));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::String run (const juce::String& statements)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.script->getScriptEngine()->execute (statements, false);
        return r.failed() ? r.getErrorMessage() : juce::String();
    }

    ScriptBroadcaster* broadcaster() { return dynamic_cast<ScriptBroadcaster*> (s.evaluateLocked ("b").getObject()); }

    /** The display's bodies of the given type. */
    template <typename Body>
    juce::Array<Body*> bodiesOf (Display& d)
    {
        // The result keeps the order of the display's list, so the tests can pick a body by its
        // index. The pointers belong to the display and must not be used after it is gone.
        juce::Array<Body*> found;
        auto& bodies = d.getBodies();

        for (int i = 0; i < bodies.getNumChildrenWithPreferredSize(); ++i)
            if (auto* body = dynamic_cast<Body*> (bodies.getChildWithPreferredSize (i)))
                found.add (body);

        return found;
    }

    ScriptProcessorInstrument s;
};

TEST (BroadcasterDisplayBodies, AnItemWithoutBodiesAddsNothingAndTheDisplayKeepsItsSize)
{
    BodiesScript f;
    ASSERT_TRUE (f.run ("b.addListener(\"text\", \"L\", function(i) {});").isEmpty());

    Display d (nullptr, f.broadcaster());
    EXPECT_EQ (d.getBodies().getNumChildrenWithPreferredSize(), 0);
    // One target makes one row of 28, and 60 more are there without any rows: 88 in all.
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (0, 0, 400, 28 + 60));
}

TEST (BroadcasterDisplayBodies, EachItemKindShowsItsChildrenInItsOwnBody)
{
    BodiesScript f;
    ASSERT_TRUE (f.run ("b.attachToRadioGroup(1, \"radio\");"
                        "b.addComponentPropertyListener(k1, [\"text\"], \"p\", function(index, v) { return \"t\" + v; });"
                        "b.addComponentRefreshListener([\"K1\"], \"resetValueToDefault\", \"r\");"
                        "b.addListener([1, 2, 3], \"numbers\", function(i) {});").isEmpty());

    Display d (nullptr, f.broadcaster());

    // One radio item per button of the group: the radio source's creator does not take the
    // knob of the property target, which has a property map of its own.
    const auto radios = f.bodiesOf<RadioButtonItem> (d);
    EXPECT_EQ (radios.size(), 2);
    EXPECT_EQ (f.bodiesOf<ComponentPropertyMapItem> (d).size(), 1);
    EXPECT_EQ (f.bodiesOf<RefreshBlinkComponent> (d).size(), 1);

    const auto arrays = f.bodiesOf<PrimitiveArrayDisplay> (d);
    ASSERT_EQ (arrays.size(), 1);
    // Each element has a line of its own, and the last one ends with a line break too.
    EXPECT_EQ (arrays[0]->createText().getText(), "data[0] = 1\ndata[1] = 2\ndata[2] = 3\n");

    // The bodies sit below the value line, inside the display, which grew to hold them.
    auto& bodies = d.getBodies();
    EXPECT_EQ (bodies.getParentComponent(), &d);
    // Three targets make three rows, so the bodies start at 28 * 4 + 5 + 28 = 145 or lower down.
    EXPECT_GE (bodies.getY(), 28 * (d.getNumRows() + 1) + 5 + 28);
    EXPECT_EQ (bodies.getHeight(), bodies.getPreferredHeight());
    EXPECT_GT (bodies.getHeight(), 0);
    EXPECT_LE (bodies.getBottom(), d.getHeight());

    // Starts at 1 to compare each body with the one above it; the strict order means that no two
    // start at the same height.
    for (int i = 1; i < bodies.getNumChildrenWithPreferredSize(); ++i)
        EXPECT_GT (bodies.getChildWithPreferredSize (i)->getY(), bodies.getChildWithPreferredSize (i - 1)->getY());

    // A property row whose text outgrows it lays the list out again; the display follows.
    auto* map = f.bodiesOf<ComponentPropertyMapItem> (d)[0];
    auto* textRow = dynamic_cast<LiveUpdateVarBody*> (map->getChildWithPreferredSize (0));
    ASSERT_NE (textRow, nullptr);
    f.run ("k1.set(\"text\", \"a text far too long for the row that showed the knob's first text, which was short\");");
    // The order matters: the row's tick reads the new text and widens the row, and the display's
    // tick then fits the display to the grown list.
    textRow->timerCallback();
    d.timerCallback();
    EXPECT_GE (d.getWidth(), bodies.getPreferredWidth());
    EXPECT_GE (bodies.getWidth(), bodies.getPreferredWidth());
    EXPECT_EQ (textRow->getWidth(), textRow->getPreferredWidth());
    EXPECT_LE (bodies.getBottom(), d.getHeight());
}

TEST (BroadcasterDisplayBodies, AModuleSourceShowsItsParametersWhenTheDisplayKnowsTheController)
{
    BodiesScript f;
    ASSERT_TRUE (f.run ("b.attachToModuleParameter(\"Sine\", [0], \"mp\");").isEmpty());

    // This display gets an updater instead of nullptr, as the viewer of module parameters needs
    // one. The single parameter index 0 gives it one row.
    Display d (f.s.instrument.getGlobalUIUpdater(), f.broadcaster());
    const auto viewers = f.bodiesOf<ModuleConnectionViewer> (d);
    ASSERT_EQ (viewers.size(), 1);
    EXPECT_EQ (viewers[0]->getNumRows(), 1);
}

TEST (BroadcasterDisplayBodies, ItemsAddedLaterGetTheirBodiesAtTheNextTick)
{
    BodiesScript f;
    Display d (nullptr, f.broadcaster());
    EXPECT_EQ (d.getBodies().getNumChildrenWithPreferredSize(), 0);
    // A source adds no row, so a greater height later on can only come from the bodies.
    const auto heightBefore = d.getHeight();

    ASSERT_TRUE (f.run ("b.attachToRadioGroup(1, \"radio\");").isEmpty());
    d.timerCallback();

    EXPECT_EQ (f.bodiesOf<RadioButtonItem> (d).size(), 2);
    EXPECT_GT (d.getHeight(), heightBefore);

    // The radio items follow their buttons.
    auto* first = f.bodiesOf<RadioButtonItem> (d)[0];
    f.run ("b1.setValue(1);");
    // The item takes over the button's state in its own timer callback, so it is called after the
    // button was set.
    first->timerCallback();
    EXPECT_TRUE (first->isOn());
}

TEST (BroadcasterDisplayBodies, ComponentValueSourcesAndTargetsShowAValueDisplayPerComponent)
{
    BodiesScript f;
    ASSERT_TRUE (f.run ("b.attachToComponentValue([\"B1\", \"B2\"], \"values\");"
                        "b.addComponentValueListener([k1], \"v\", 0);").isEmpty());

    Display d (nullptr, f.broadcaster());
    const auto displays = f.bodiesOf<ComponentValueDisplay> (d);
    // Two come from the source and one from the target, which has 0 in place of a function. Those
    // of the source come first, so K1 is at index 2.
    ASSERT_EQ (displays.size(), 3);
    EXPECT_EQ (displays[0]->getPreferredWidth(), 170);
    EXPECT_EQ (displays[0]->getPreferredHeight(), 52);
    EXPECT_EQ (displays[2]->getScriptComponent()->getName().toString(), "K1");
}

TEST (BroadcasterDisplayBodies, AComplexDataSourceShowsTheEditorOfEachWatchedObject)
{
    BodiesScript f;
    auto create = ModulatorFactoryType::findCreator ("TableEnvelope");
    ASSERT_TRUE (create != nullptr);
    auto envelope = create (&f.s.instrument, "Tables", 8, Modulation::GainMode);
    // release() gives up the unique_ptr's ownership, and the chain's handler takes the raw
    // pointer. The module must be in place before the script attaches to it by its name "Tables".
    f.s.sine->getGainChain()->getHandler()->add (envelope.release(), nullptr);

    // The indexes 0 and 1 pick two tables of the envelope, hence the two wrappers below.
    ASSERT_TRUE (f.run ("b.attachToComplexData(\"Table.Content\", \"Tables\", [0, 1], \"data\");").isEmpty());
    ASSERT_TRUE (f.run ("const var b2 = Engine.createBroadcaster({ id: \"Other\", args: [\"p\", \"i\", \"v\"] });"
                        "b2.attachToComplexData(\"Table.Content\", \"NoSuchModule\", 0, \"none\");").isEmpty());

    // A module that does not exist shows no editor.
    Display none (nullptr, dynamic_cast<ScriptBroadcaster*> (f.s.evaluateLocked ("b2").getObject()));
    EXPECT_TRUE (f.bodiesOf<PrefferedSizeWrapper> (none).isEmpty());

    Display d (f.s.instrument.getGlobalUIUpdater(), f.broadcaster());
    auto wrappers = f.bodiesOf<PrefferedSizeWrapper> (d);
    ASSERT_EQ (wrappers.size(), 2);
    EXPECT_EQ (wrappers[0]->getBounds().getWidth(), 200);
    EXPECT_EQ (wrappers[0]->getBounds().getHeight(), 100);
    // A null editor ends the test here, before the next line uses it. The editor fills its
    // wrapper: 200 by 100 at the position 0, 0.
    ASSERT_NE (wrappers[0]->getEditor(), nullptr);
    EXPECT_EQ (wrappers[0]->getEditor()->getBounds(), wrappers[0]->getLocalBounds());
}

TEST (BroadcasterDisplayBodies, AskingForOneIconListsAllFiveAndUnknownNamesGiveNoPath)
{
    BodiesScript f;
    Display d (nullptr, f.broadcaster());

    EXPECT_FALSE (d.createPath ("reset").isEmpty());
    EXPECT_FALSE (d.createPath ("delay").isEmpty());
    // Only "reset" and "delay" have been asked for so far, and yet all five ids are listed. The
    // loop over the other three must stay below this check, or it would no longer show that.
    EXPECT_EQ (d.getIconIds(), juce::StringArray ({ "workspace", "reset", "breakpoint", "enable", "delay" }));

    for (auto* name : { "workspace", "breakpoint", "enable" })
        EXPECT_FALSE (d.createPath (name).isEmpty()) << name;

    EXPECT_TRUE (d.createPath ("nothing").isEmpty());
    // Asking for an unknown name adds no id to the list.
    EXPECT_EQ (d.getIconIds().size(), 5);
}

} // namespace broadcaster_display_bodies_tests
} // namespace orvo
