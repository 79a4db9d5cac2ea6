#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/controls/OvSlider.h"

#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/matrix/MatrixIds.h"

#include <gtest/gtest.h>

#include <utility>

namespace orvo::testing
{
namespace
{

/** A MIDI module with the parameters "Amount" and "Depth" that keeps every matrix source
    dropped on one of its parameters.
*/
struct DropTarget  : public MidiProcessor
{
    explicit DropTarget (MainController* mc)
        : MidiProcessor (mc, "DropTarget")
    {
        parameterNames.add ("Amount");
        parameterNames.add ("Depth");
    }

    juce::Identifier getType() const override       { return "DropTarget"; }
    juce::String getDescription() const override    { return {}; }
    float getAttribute (int) const override         { return 0.0f; }
    void applyAttribute (int, float) override       {}
    void processEvent (OrvoEvent&) override         {}

    void connectModulationSource (int attributeIndex, int sourceIndex) override
    {
        dropped.add ({ attributeIndex, sourceIndex });
    }

    juce::Array<std::pair<int, int>> dropped;
};

juce::DragAndDropTarget::SourceDetails modulationDrag (int sourceIndex)
{
    auto* d = new juce::DynamicObject();
    d->setProperty (MatrixIds::Type, MatrixIds::modulationDragType);
    d->setProperty (MatrixIds::SourceIndex, sourceIndex);
    return { juce::var (d), nullptr, {} };
}

// "Both" has a matrix target and a module connection: the matrix target decides.
const char* const dropInterface = R"(
const var Matrix = Content.addKnob("Matrix", 0, 0);
Matrix.set("matrixTargetId", "KnobTarget");
const var Both = Content.addKnob("Both", 150, 0);
Both.set("matrixTargetId", "BothTarget");
Both.set("processorId", "DropTarget");
Both.set("parameterId", "Amount");
const var Linked = Content.addKnob("Linked", 300, 0);
Linked.set("processorId", "DropTarget");
Linked.set("parameterId", "Depth");
const var Plain = Content.addKnob("Plain", 450, 0);
)";

/** The interface above, the drop target in the sine's MIDI chain and, unless told otherwise,
    a global modulator container before the sine.
*/
struct ScriptModulationDrop  : public InterfaceFixture
{
    void buildWith (bool withContainer)
    {
        target = new DropTarget (&instrument.instrument);
        instrument.sine->getMidiProcessorChain()->getHandler()->add (target, nullptr);

        if (withContainer)
        {
            container = new GlobalModulatorContainer (&instrument.instrument, "Container", 8);
            instrument.instrument.getMainSynthChain()->getHandler()->add (container, instrument.sine);
        }

        build (dropInterface);
    }

    void drop (const juce::String& knob, int sourceIndex)
    {
        auto* slider = get<OvSlider> (knob);
        ASSERT_NE (slider, nullptr) << knob;
        slider->itemDropped (modulationDrag (sourceIndex));
    }

    /** "source:target" of every matrix connection, in order. */
    juce::String connections() const
    {
        juce::StringArray items;

        for (const auto& c : container->getMatrixModulatorConnectionTree())
            items.add (c[MatrixIds::SourceIndex].toString() + ":" + c[MatrixIds::TargetId].toString());

        return items.joinIntoString ("|");
    }

    DropTarget* target = nullptr;
    GlobalModulatorContainer* container = nullptr;
};

} // namespace

TEST_F (ScriptModulationDrop, ADropOnAKnobWithAMatrixTargetConnectsEachSourceOnceAndReusesAnEmptyConnection)
{
    buildWith (true);

    drop ("Matrix", 1);
    drop ("Matrix", 1);
    drop ("Matrix", 0);
    EXPECT_EQ (connections(), "1:KnobTarget|0:KnobTarget");

    // An empty connection of the target takes the next source instead of a new entry.
    juce::ValueTree empty (MatrixIds::Connection);
    empty.setProperty (MatrixIds::TargetId, "KnobTarget", nullptr);
    empty.setProperty (MatrixIds::SourceIndex, -1, nullptr);
    container->getMatrixModulatorConnectionTree().appendChild (empty, nullptr);

    drop ("Matrix", 2);
    EXPECT_EQ (connections(), "1:KnobTarget|0:KnobTarget|2:KnobTarget");

    // The matrix target wins over the knob's module connection.
    drop ("Both", 3);
    EXPECT_EQ (connections(), "1:KnobTarget|0:KnobTarget|2:KnobTarget|3:BothTarget");
    EXPECT_TRUE (target->dropped.isEmpty());

    // A new connection is one undo step of the controller.
    instrument.instrument.getControlUndoManager()->beginNewTransaction();
    drop ("Matrix", 4);
    EXPECT_EQ (connections(), "1:KnobTarget|0:KnobTarget|2:KnobTarget|3:BothTarget|4:KnobTarget");
    instrument.instrument.getControlUndoManager()->undo();
    EXPECT_EQ (connections(), "1:KnobTarget|0:KnobTarget|2:KnobTarget|3:BothTarget");
}

TEST_F (ScriptModulationDrop, ADropOnAKnobConnectedToAModuleReachesThatModulesParameter)
{
    buildWith (true);

    drop ("Linked", 2);
    drop ("Plain", 1);

    ASSERT_EQ (target->dropped.size(), 1);
    EXPECT_EQ (target->dropped[0], std::make_pair (1, 2)) << "the drop reaches \"Depth\", the module's parameter 1";
    EXPECT_EQ (connections(), "") << "neither knob names a matrix target";
}

TEST_F (ScriptModulationDrop, WithoutAContainerAMatrixTargetDropChangesNothingAndAModuleDropStillArrives)
{
    buildWith (false);

    drop ("Matrix", 1);
    drop ("Both", 1);
    EXPECT_TRUE (target->dropped.isEmpty());

    drop ("Linked", 0);
    ASSERT_EQ (target->dropped.size(), 1);
    EXPECT_EQ (target->dropped[0], std::make_pair (1, 0));
}

// A knob may name its own script as the module it drives: a drop on it, or on two knobs that
// name each other, must end instead of passing itself on for ever. (The connections are made
// here without a value moving through them, which would loop on its own.)
TEST (ScriptModulationDropLoops, AKnobConnectedToItsOwnScriptEndsTheDrop)
{
    struct Case { const char* knob; const char* parameter; const char* other; const char* otherParameter; const char* name; };
    const Case cases[] = {
        { "A", "A", nullptr, nullptr, "A" },
        { "A", "B", "B", "A", "B" },
    };

    for (const auto& c : cases)
    {
        ScriptProcessorInstrument s;
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (
            "const var A = Content.addKnob(\"A\", 0, 0);\nconst var B = Content.addKnob(\"B\", 150, 0);")).r.wasOk());
        auto* content = s.script->getScriptingContent();

        const auto connect = [&s, content] (const char* knob, const char* parameter)
        {
            s.evaluateLocked (juce::String (knob) + ".set(\"processorId\", \"Script\");");
            s.evaluateLocked (juce::String (knob) + ".set(\"parameterId\", \"" + parameter + "\");");
            return content->getComponentById (knob);
        };

        auto* knob = connect (c.knob, c.parameter);

        if (c.other != nullptr)
            connect (c.other, c.otherParameter);

        ASSERT_EQ (knob->getConnectedProcessor(), s.script) << "the knob drives its own script";

        const auto index = content->getComponentIndex (knob);
        s.script->connectModulationSource (index, 1);

        // The id is the one of the knob at which the loop comes back to the script.
        EXPECT_EQ (s.script->getParameterIdAsString (index), juce::String (c.name));
    }
}

} // namespace orvo::testing
