#pragma once

#include "scripting/broadcasters/ScriptModulationMatrix.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/MatrixModulator.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** The script instrument with a global modulator container before the sine, whose gain chain
    holds the sources "LFO1" and "LFO2", and a matrix modulator "Matrix" in the sine's gain
    chain. The interface holds the knob "Knob" (matrix target "KnobTarget"), the knob
    "MatrixKnob" on the modulator's "Value", the button "Button" and the matrix "mm"; the
    connection callback keeps what it hears in "heard". The note-on callback body is given.
*/
struct ModulationMatrixInstrument  : public ScriptProcessorInstrument
{
    explicit ModulationMatrixInstrument (const juce::String& extraInit = {}, const juce::String& containerId = "Container",
                                         const juce::String& onNoteOn = {})
    {
        auto* chain = instrument.getMainSynthChain();
        container = dynamic_cast<GlobalModulatorContainer*> (chain->getFactoryType()->createFromType ("GlobalModulatorContainer", "Container").release());
        chain->getHandler()->add (container, sine);

        auto* sources = container->getGainChain();

        for (auto* id : { "LFO1", "LFO2" })
            sources->getHandler()->add (sources->getFactoryType()->createFromType ("LFO", id).release(), nullptr);

        auto* gain = sine->getGainChain();
        matrix = dynamic_cast<MatrixModulator*> (gain->getFactoryType()->createFromType ("MatrixModulator", "Matrix").release());
        gain->getHandler()->add (matrix, nullptr);

        const auto r = compile (makeScript (
            "const var knob = Content.addKnob(\"Knob\", 0, 0);\n"
            "knob.set(\"matrixTargetId\", \"KnobTarget\");\n"
            "const var matrixKnob = Content.addKnob(\"MatrixKnob\", 150, 0);\n"
            "matrixKnob.set(\"processorId\", \"Matrix\");\n"
            "matrixKnob.set(\"parameterId\", \"Value\");\n"
            "const var button = Content.addButton(\"Button\", 300, 0);\n"
            "const var mm = Engine.createModulationMatrix(\"" + containerId + "\");\n"
            "var heard = [];\n"
            "function onConnection(source, target, added) { heard.push(source + \",\" + target + \",\" + (added ? \"true\" : \"false\")); }\n"
            + extraInit, onNoteOn));

        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    ScriptingObjects::ScriptModulationMatrix* object()
    {
        return dynamic_cast<ScriptingObjects::ScriptModulationMatrix*> (evaluate ("mm").getObject());
    }

    /** Runs statements as the script would; the error text, empty when they ran. */
    juce::String run (const juce::String& statements)
    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = script->getScriptEngine()->execute (statements, false);
        return r.failed() ? r.getErrorMessage() : juce::String();
    }

    juce::ValueTree connections() const       { return container->getMatrixModulatorConnectionTree(); }

    /** "source index:target" of every connection, in order. */
    juce::String describeConnections() const
    {
        juce::StringArray items;

        for (const auto& c : connections())
            items.add (c["SourceIndex"].toString() + ":" + c["TargetId"].toString());

        return items.joinIntoString ("|");
    }

    GlobalModulatorContainer* container = nullptr;
    MatrixModulator* matrix = nullptr;
};

} // namespace orvo::testing
