/*
 * Checks how a script knob attaches to modulators, either through its matrixTargetId property or
 * through a processor and parameter pair, and what it then offers to the display side. Every test
 * builds a fresh ModulationRig, which adds the modules before it compiles the script, so they
 * exist by the time a property names them. The tests write properties on the knob and read the
 * outcome back through its connection object, popup data, per-source target data and the display
 * query the script processor keeps under the knob's component index. Some remove modules or leave
 * out the container to pin down what remains.
 */
#include "scripting/components/ScriptSlider.h"
#include "scripting/components/ScriptSliderMatrixConnection.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/MatrixModulator.h"
#include "engine/processors/matrix/MatrixConnections.h"
#include "ui/controls/MatrixModulationPopupData.h"

namespace orvo
{
namespace
{

using Slider = ScriptingApi::Content::ScriptSlider;

/** The script instrument with a global modulator container beside the sine (optional) and
    matrix modulators in the sine's gain chain.
*/
struct ModulationRig  : public testing::ScriptProcessorInstrument
{
    // customTargets may be shorter than matrixIds or left out: juce::StringArray answers an index
    // past its end with an empty string, and the loop then leaves that modulator's target id
    // alone.
    explicit ModulationRig (bool withContainer, juce::StringArray matrixIds = {}, juce::StringArray customTargets = {})
    {
        auto* chain = instrument.getMainSynthChain();

        if (withContainer)
        {
            // release() gives up the smart pointer's ownership so that the raw pointer can go to
            // the chain's handler. The cast yields null if the factory makes another type, hence
            // the null checks on container in the tests.
            container = dynamic_cast<GlobalModulatorContainer*> (chain->getFactoryType()->createFromType ("GlobalModulatorContainer", "Container").release());
            chain->getHandler()->add (container, nullptr);
        }

        auto* gain = sine->getGainChain();

        for (int i = 0; i < matrixIds.size(); ++i)
        {
            auto* m = dynamic_cast<MatrixModulator*> (gain->getFactoryType()->createFromType ("MatrixModulator", matrixIds[i]).release());
            gain->getHandler()->add (m, nullptr);

            if (customTargets[i].isNotEmpty())
                m->setCustomTargetId (customTargets[i]);

            matrices.add (m);
        }

        // The button comes first on purpose: it takes component index 0 and the knob index 1. The
        // tests pass that 1 to setAttribute and to the query lookup, so a component added before
        // the knob would break them.
        const auto r = compile (makeScript ("const var other = Content.addButton(\"Other\");\n"
                                            "const var knob = Content.addKnob(\"Knob\");"));
        // The ASSERT macros of GoogleTest return from the enclosing function and cannot be used in
        // a constructor, so a failed compile is only recorded here and the tests check knob for
        // null themselves.
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        knob = dynamic_cast<Slider*> (script->getScriptingContent()->getComponentById ("Knob"));
    }

    juce::String popupTarget() const
    {
        // The cast is null both when the knob has no popup data and when the data is of another
        // class; either case reads as "none", which no target in these tests is called.
        if (auto* p = dynamic_cast<MatrixModulationPopupData*> (knob->getModulationPopupData().get()))
            return p->getEntries().getTargetId();

        return "none";
    }

    // Plain pointers that the rig neither deletes nor resets. After a test removes a module from
    // its handler, the matching pointer here must not be dereferenced any more.
    GlobalModulatorContainer* container = nullptr;
    juce::Array<MatrixModulator*> matrices;
    Slider* knob = nullptr;
};

/** The module whose display the processor keeps for the component index, or none. */
Processor* queriedModule (ModulationRig& rig, int index)
{
    using Query = ProcessorWithScriptingContent::InterfaceQueryFunction;

    // An index without a query and a query of another class both end in nullptr. Tests that care
    // whether a query exists at all ask the script processor directly instead.
    if (auto* q = dynamic_cast<Query*> (rig.script->getModulationQueryFunctionForParameter (index).get()))
        return q->module.get();

    return nullptr;
}

// Follows one target id through being set, set again and changed. The connection's address is
// remembered so that a rebuilt object would be noticed even if its contents were equal.
TEST (ScriptSliderModulation, AMatrixTargetKeepsItsConnectionUntilTheIdChanges)
{
    ModulationRig rig (true, { "Matrix" });
    auto* k = rig.knob;
    ASSERT_NE (k, nullptr);

    // The modulator has no target id of its own: its module id is the target.
    ASSERT_NE (rig.container, nullptr);
    ASSERT_NE (rig.matrices[0], nullptr);
    k->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Matrix", false);
    auto* first = dynamic_cast<Slider::MultiMatrixModulatorConnection*> (k->getMatrixConnection());
    EXPECT_EQ (MatrixIds::Helpers::getTargetType (&rig.instrument, "Matrix"), MatrixIds::Helpers::MatrixModulatorTargets);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getConnectedModulators().size(), 1);
    EXPECT_EQ (rig.popupTarget(), "Matrix");
    EXPECT_EQ (k->getMatrixTargetData (0).processor.get(), rig.script);

    // Writing the id it already has must not replace the connection, so the pointer is compared
    // and not the modulator list.
    k->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Matrix", false);
    EXPECT_EQ (k->getMatrixConnection(), first);

    k->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "", false);
    EXPECT_EQ (k->getMatrixConnection(), nullptr);
    EXPECT_EQ (k->getModulationPopupData(), nullptr);
    EXPECT_EQ (k->getMatrixSourceObject (0), nullptr);

    // Target data can be requested without a connection. It then carries a null processor, index
    // -1 and a plain 0 to 1 range without step or skew, so a caller has to look at the processor
    // or the index before using it.
    const auto data = k->getMatrixTargetData (0);
    EXPECT_EQ (data.processor.get(), nullptr);
    EXPECT_EQ (data.parameterIndex, -1);
    EXPECT_EQ (data.parameterRange.start, 0.0);
    EXPECT_EQ (data.parameterRange.end, 1.0);
    EXPECT_EQ (data.parameterRange.interval, 0.0);
    EXPECT_EQ (data.parameterRange.skew, 1.0);
}

// The hover popups and matrix rows describe a matrix modulator target by the slider that drives
// it: its processor and index, its range and mode, and the connection of that very source.
TEST (ScriptSliderModulation, AMatrixModulatorTargetIsDescribedByItsSliderAndTheSourcesOwnConnection)
{
    ModulationRig rig (true, { "Matrix" });
    auto* k = rig.knob;
    ASSERT_NE (k, nullptr);
    ASSERT_NE (rig.container, nullptr);

    // The mode first: choosing one may give the slider that mode's range.
    k->setScriptObjectPropertyWithChangeMessage ("mode", "Decibel", false);
    k->setScriptObjectPropertyWithChangeMessage ("min", -12.0, false);
    k->setScriptObjectPropertyWithChangeMessage ("max", 12.0, false);
    k->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Matrix", false);
    ASSERT_NE (dynamic_cast<Slider::MultiMatrixModulatorConnection*> (k->getMatrixConnection()), nullptr);

    auto tree = MatrixIds::Helpers::getConnectionTree (&rig.instrument);
    ASSERT_TRUE (tree.isValid());
    // Three rows that differ in target or source. "Elsewhere" shares source 1 with the wanted row
    // and is created first, and "Matrix" with source 1 precedes "Matrix" with source 0, so a
    // lookup matching only the source or only the target would return a wrong row.
    const auto otherTarget = MatrixIds::Helpers::getOrCreateConnection (tree, &rig.instrument, "Elsewhere", 1);
    const auto ofSourceOne = MatrixIds::Helpers::getOrCreateConnection (tree, &rig.instrument, "Matrix", 1);
    const auto ofSourceZero = MatrixIds::Helpers::getOrCreateConnection (tree, &rig.instrument, "Matrix", 0);
    ASSERT_NE (otherTarget, ofSourceOne);

    const auto data = k->getMatrixTargetData (1);
    EXPECT_EQ (data.processor.get(), rig.script);
    EXPECT_EQ (data.parameterIndex, rig.script->getScriptingContent()->getComponentIndex (k));
    EXPECT_EQ (data.parameterRange.start, -12.0);
    EXPECT_EQ (data.parameterRange.end, 12.0);
    EXPECT_EQ (data.textConverter, "Decibel");
    // Two juce::ValueTree objects are equal only if they refer to the same underlying node, so
    // this proves that the row itself is returned and not a copy with the same properties.
    EXPECT_EQ (data.connection, ofSourceOne);

    EXPECT_EQ (k->getMatrixTargetData (0).connection, ofSourceZero);
    EXPECT_FALSE (k->getMatrixTargetData (2).connection.isValid()) << "no connection of that source";
}

// A and B are given the same target id and C is not, so two of the three modulators connect, in
// the order of the gain chain. The display query can show just one module and takes the first, A.
TEST (ScriptSliderModulation, EveryModulatorOfTheTargetIsKeptAndTheFirstIsShown)
{
    ModulationRig rig (true, { "A", "B", "C" }, { "Shared", "Shared", "" });
    auto* k = rig.knob;
    ASSERT_NE (k, nullptr);

    k->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Shared", false);
    auto* c = dynamic_cast<Slider::MultiMatrixModulatorConnection*> (k->getMatrixConnection());
    ASSERT_NE (c, nullptr);

    ASSERT_EQ (c->getConnectedModulators().size(), 2);
    EXPECT_EQ (c->getConnectedModulators()[0].get(), rig.matrices[0]);
    EXPECT_EQ (c->getConnectedModulators()[1].get(), rig.matrices[1]);
    EXPECT_EQ (c->getRegisteredIndex(), 1) << "the knob is the second component";
    EXPECT_EQ (queriedModule (rig, 1), rig.matrices[0]);

    // The knob's attribute reaches the "Value" of every connected modulator.
    rig.script->setAttribute (1, 0.75f, dispatch::DispatchType::sync);
    // Runs the message loop for about 100 ms so that whatever the forwarding posts as a message is
    // delivered before the modulator values are read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    for (int i = 0; i < 2; ++i)
        EXPECT_FLOAT_EQ (rig.matrices[i]->getAttribute (MatrixModulator::Value), 0.75f) << i;
}

// This slider is built directly and not by a script call, so the content's component list does not
// hold it. It registers one past the last listed index: with Other at 0 and Knob at 1, that is 2,
// which cannot collide with the query of a listed component.
TEST (ScriptSliderModulation, ASliderOutsideTheListRegistersUnderTheComponentCount)
{
    ModulationRig rig (true, { "Matrix" });
    auto* content = rig.script->getScriptingContent();

    Slider::Ptr loose (new Slider (rig.script, content, "Loose", 0, 0, 0, 0));
    loose->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Matrix", false);

    auto* c = dynamic_cast<Slider::MultiMatrixModulatorConnection*> (loose->getMatrixConnection());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getRegisteredIndex(), content->getNumComponents());
    EXPECT_EQ (queriedModule (rig, content->getNumComponents()), rig.matrices[0]);
}

// The second route to a modulation display: an ordinary parameter connection without any
// matrixTargetId. The popup therefore names the parameter, "Value", and not the module id.
TEST (ScriptSliderModulation, AKnobOnAMatrixModulatorsValueShowsItsModulation)
{
    ModulationRig rig (true, { "Matrix" });
    rig.knob->setScriptObjectPropertyWithChangeMessage ("processorId", "Matrix", false);
    // The processor alone is not enough to register a query; that waits for the parameter name set
    // next.
    EXPECT_EQ (rig.script->getModulationQueryFunctionForParameter (1), nullptr);

    rig.knob->setScriptObjectPropertyWithChangeMessage ("parameterId", "Value", false);
    EXPECT_EQ (rig.knob->getConnectedProcessor(), rig.matrices[0]);
    EXPECT_EQ (queriedModule (rig, 1), rig.matrices[0]);
    EXPECT_EQ (rig.popupTarget(), "Value");
}

TEST (ScriptSliderModulation, DeletedModulesAndContainersLeaveOnlyEmptyDisplays)
{
    ModulationRig rig (true, { "Matrix" });
    auto* k = rig.knob;
    ASSERT_NE (k, nullptr);

    k->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Matrix", false);
    ASSERT_NE (k->getMatrixConnection(), nullptr);
    // The knob is still connected at this point. From here on rig.matrices[0] points to a removed
    // module, so the checks below go through the script processor and the knob.
    rig.sine->getGainChain()->getHandler()->remove (rig.matrices[0], true);

    // The display query, the target data and the attribute forwarding find the module gone.
    const auto query = rig.script->getModulationQueryFunctionForParameter (1);
    // The query outlives its module. It stays registered, reports no active modulation and answers
    // a drag with false instead of reaching for the module.
    ASSERT_NE (query, nullptr);
    EXPECT_FALSE (query->getDisplayValue (nullptr, 0.5, {}).modulationActive);
    EXPECT_FALSE (query->applyIntensityDrag (nullptr, true, 0.1));
    EXPECT_EQ (k->getMatrixTargetData (0).processor.get(), rig.script) << "the slider, not the gone module";
    // No expectation follows: the step passes if forwarding to the removed modulator does nothing
    // harmful while the messages are handled.
    rig.script->setAttribute (1, 0.4f, dispatch::DispatchType::sync);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Without its container a new id is only stored; the popup data holds the container weakly.
    rig.instrument.getMainSynthChain()->getHandler()->remove (rig.container, true);
    k->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Other", false);
    EXPECT_EQ (k->getScriptObjectProperty ("matrixTargetId").toString(), "Other");
    auto* popup = dynamic_cast<MatrixModulationPopupData*> (k->getModulationPopupData().get());
    ASSERT_NE (popup, nullptr);
    juce::PopupMenu menu;
    popup->getEntries().addToPopupMenu (menu);

    // The iterator also descends into submenus. Items with id 0, such as separators, cannot be
    // chosen and are skipped; the remaining entries are carried out with the container gone, and
    // running through is the whole check.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID != 0)
            popup->getEntries().handlePopupMenuResult (it.getItem().itemID);
}

// The matrix modulator does exist here, so the missing container alone is what keeps the knob from
// connecting.
TEST (ScriptSliderModulation, WithoutAContainerTheTargetIdIsOnlyStored)
{
    ModulationRig rig (false, { "Matrix" });
    rig.knob->setScriptObjectPropertyWithChangeMessage ("matrixTargetId", "Matrix", false);

    EXPECT_EQ (rig.knob->getScriptObjectProperty ("matrixTargetId").toString(), "Matrix");
    EXPECT_EQ (rig.knob->getMatrixConnection(), nullptr);
    EXPECT_EQ (rig.knob->getModulationPopupData(), nullptr);
}

TEST (ScriptSliderModulation, ModulatedParametersRegisterTheirQueryAndNameTheRightParameter)
{
    struct Case
    {
        const char* call;
        bool query;          // a display query is registered for the knob
        const char* popup;   // the parameter the assignment menu names
    };

    // The two results are independent: "PitchModulation" registers a query yet leaves the popup at
    // "none". An unknown module, or a number where the parameter name belongs, yields neither.
    const Case cases[] = {
        { "knob.connectToModulatedParameter(\"Sine\", \"GainModulation\");", true, "Gain" },
        { "knob.connectToModulatedParameter(\"Sine\", \"PitchModulation\");", true, "none" },
        { "knob.connectToModulatedParameter(\"Matrix\", \"Value\");", true, "Value" },
        { "knob.connectToModulatedParameter(\"Nobody\", \"GainModulation\");", false, "none" },
        { "knob.connectToModulatedParameter(\"Sine\", 3);", false, "none" },
    };

    for (const auto& c : cases)
    {
        // A new rig for each row, as a query left by one call could otherwise make the next row
        // pass or fail wrongly.
        ModulationRig rig (true, { "Matrix" });
        rig.evaluate (c.call);

        EXPECT_EQ ((rig.script->getModulationQueryFunctionForParameter (1) != nullptr), c.query) << c.call;
        EXPECT_EQ (rig.popupTarget(), c.popup) << c.call;
    }

    // An unknown module clears an earlier entry and raises nothing.
    ModulationRig rig (true, { "Matrix" });
    // The valid call has to come first. A new knob has no query anyway, so only after this
    // registration does the null below show that the unknown module cleared something.
    rig.evaluate ("knob.connectToModulatedParameter(\"Sine\", \"GainModulation\");");
    rig.evaluate ("knob.connectToModulatedParameter(\"Nobody\", \"GainModulation\");");
    EXPECT_EQ (rig.script->getModulationQueryFunctionForParameter (1), nullptr);
}

} // namespace
} // namespace orvo
