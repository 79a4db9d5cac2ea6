/*
 * Checks the six script module types: identity, callbacks, attributes, stored state, audio
 * processing and their links to a network. A fixture supplies an instrument with one sine
 * generator; a test adds modules by type id, writes callback texts, compiles them, then calls the
 * module directly or renders, and reads the script's variables back with evaluate(). typeRows
 * holds the expected identity of each type, and smaller tables inside the tests add what a single
 * test needs. Much turns on the attribute order, where a module's own attributes (0, 2 or 4 of
 * them) come before its controls. Results may arrive late through the message thread, so tests run
 * its dispatch loop before they compare.
 */
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "ui/controls/OvSlider.h"
#include "scripting/processors/modules/JavascriptEnvelopeModulator.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "scripting/processors/modules/JavascriptPolyphonicEffect.h"
#include "scripting/processors/modules/JavascriptSynthesiser.h"
#include "scripting/processors/modules/JavascriptTimeVariantModulator.h"
#include "scripting/processors/modules/JavascriptVoiceStartModulator.h"
#include "scripting/processors/modules/LattixVoiceKiller.h"
#include "engine/main_controller/debug/DebugLogger.h"
#include "language/interpreter/debug/LambdaValueInformation.h"
#include "ui/floating_tiles/JSONEditor.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

#include <algorithm>
#include <set>
#include <vector>

namespace orvo
{

namespace
{
using testing::ScriptModuleInstrument;
using Place = ScriptModuleInstrument::Place;

struct TypeRow
{
    const char* type;
    const char* name;
    const char* description;
    Place place;
    const char* callbacks;      // "name(args)" separated by blanks, in index order
    // Counts from 0 in the callbacks string: "onInit() onControl(number,value)" gives 1.
    int controlCallbackIndex;
    bool polyphonic;
    bool externalPopupState;
};

// The texts are compared character by character, so a changed name, description or argument name
// has to be changed here too. In each row onControl is the last callback, and the export test
// relies on that when it writes to the last snippet.
const TypeRow typeRows[] = {
    { "ScriptVoiceStartModulator", "Script Voice Start Modulator", "Creates a scriptable modulation value at the start of the voice.",
      Place::gainChain, "onInit() onVoiceStart(voiceIndex) onVoiceStop(voiceIndex) onController() onControl(number,value)", 4, false, true },
    { "ScriptTimeVariantModulator", "Script Time Variant Modulator", "Creates a scriptable monophonic modulation signal.",
      Place::gainChain, "onInit() prepareToPlay(sampleRate,samplesPerBlock) processBlock(buffer) onNoteOn() onNoteOff() onController() onControl(number,value)", 6, false, true },
    { "ScriptEnvelopeModulator", "Script Envelope Modulator", "Creates a scriptable polyphonic modulation signal.",
      Place::pitchChain, "onInit() onControl(number,value)", 1, true, true },
    { "ScriptFX", "Script FX", "A scriptable audio effect.",
      Place::effectChain, "onInit() prepareToPlay(sampleRate,blockSize) processBlock(channels) onControl(number,value)", 3, false, true },
    { "PolyScriptFX", "Polyphonic Script FX", "A polyphonic scriptable audio effect.",
      Place::effectChain, "onInit() onControl()", 1, true, true },
    { "ScriptSynth", "Lattix Synthesiser", "A polyphonic scriptable synthesiser.",
      Place::synthChain, "onInit() onControl(number,value)", 1, true, false },
};

// Builds one string in the form of TypeRow::callbacks, so a single comparison covers names,
// arguments and order. Arguments are joined by a comma without a blank: onControl with number and
// value becomes "onControl(number,value)".
juce::String describeCallbacks (const JavascriptProcessor& jp)
{
    juce::StringArray parts;

    for (int i = 0; i < jp.getNumSnippets(); ++i)
        parts.add (jp.getSnippet (i)->getCallbackName().toString() + "(" + jp.getSnippet (i)->getParameterNames().joinIntoString (",") + ")");

    return parts.joinIntoString (" ");
}

// Tries the indexes 0 to 63 instead of asking for a count, so the processor must answer indexes
// past its last state as well. A state at 64 or above would not be found.
bool hasEditorState (const Processor& p, const juce::String& state)
{
    for (int i = 0; i < 64; ++i)
        if (p.getEditorStateIdentifier (i).toString() == state)
            return true;

    return false;
}

// googletest builds a new fixture, and with it a new instrument, for each test, so modules and ids
// of one test don't meet those of another.
struct ScriptModuleTypes  : public ::testing::Test,
                            public ScriptModuleInstrument
{
};
}

TEST_F (ScriptModuleTypes, EachIsCreatedByItsTypeIdWithItsIdentityCallbacksAndEditorStates)
{
    // The script MIDI processor serves only as the reference for the symbol that the six types
    // must share. release() gives up the ownership because the chain takes the raw pointer below.
    auto* midiScript = dynamic_cast<JavascriptMidiProcessor*> (sine->getMidiProcessorChain()->getFactoryType()
                                                                   ->createFromType ("ScriptProcessor", "Midi").release());
    ASSERT_NE (midiScript, nullptr);
    sine->getMidiProcessorChain()->getHandler()->add (midiScript, nullptr);
    const auto scriptProcessorSymbol = midiScript->getSymbol();

    for (const auto& row : typeRows)
    {
        // The id, for example "ScriptFX 1", differs from both type and name, so a getter that
        // returned the id by mistake would fail the checks below.
        auto* p = add (row.place, row.type, juce::String (row.type) + " 1");
        ASSERT_NE (p, nullptr) << row.type;

        auto* jp = dynamic_cast<JavascriptProcessor*> (p);
        auto* content = dynamic_cast<ProcessorWithScriptingContent*> (p);
        auto* host = dynamic_cast<ScriptNetworkHost*> (p);
        // The three interfaces are reached by casts across the class, each of which gives null if
        // the type does not implement it. They are checked together before any of them is used.
        ASSERT_TRUE (jp != nullptr && content != nullptr && host != nullptr) << row.type;

        EXPECT_EQ (p->getType().toString(), row.type);
        EXPECT_EQ (p->getName(), row.name);
        EXPECT_EQ (p->getDescription(), row.description);
        EXPECT_EQ (describeCallbacks (*jp), row.callbacks);
        // One below the first index and one past the last must give null, not a snippet or a read
        // outside the list.
        EXPECT_EQ (jp->getSnippet (-1), nullptr);
        EXPECT_EQ (jp->getSnippet (jp->getNumSnippets()), nullptr);
        EXPECT_EQ (content->getControlCallbackIndex(), row.controlCallbackIndex) << row.type;
        EXPECT_EQ (host->isPolyphonic(), row.polyphonic) << row.type;
        EXPECT_EQ (p->createEditorBody (nullptr), nullptr);

        // One symbol for every script module, the script MIDI processor's.
        EXPECT_FALSE (p->getSymbol().isEmpty()) << row.type;
        EXPECT_EQ (p->getSymbol().toString(), scriptProcessorSymbol.toString()) << row.type;

        EXPECT_TRUE (hasEditorState (*p, "contentShown")) << row.type;
        EXPECT_TRUE (hasEditorState (*p, "onInitOpen")) << row.type;
        EXPECT_TRUE (hasEditorState (*p, "onControlOpen")) << row.type;
        EXPECT_EQ (hasEditorState (*p, "externalPopupShown"), row.externalPopupState) << row.type;
    }
}

TEST_F (ScriptModuleTypes, TheirStateWithTheScriptSurvivesAnExportAndRestore)
{
    for (const auto& row : typeRows)
    {
        // Original and copy get the same id, so the id can't be what makes the two exported texts
        // differ.
        auto* original = add (row.place, row.type, "Original");
        ASSERT_NE (original, nullptr) << row.type;
        auto* jp = dynamic_cast<JavascriptProcessor*> (original);

        setCallback (*jp, 0, "var x = 1;");
        // The last snippet is onControl in all six types. For PolyScriptFX it has no arguments, so
        // "value" is no parameter there; the text only has to compile, as this interface has no
        // control that could run it.
        setCallback (*jp, jp->getNumSnippets() - 1, "x = value;");
        EXPECT_TRUE (compile (*jp).wasOk()) << row.type;

        const auto saved = original->exportState();
        EXPECT_TRUE (saved.getProperty (JavascriptProcessor::scriptId).toString().contains ("var x = 1;")) << row.type;

        auto* copy = add (row.place, row.type, "Original");
        ASSERT_NE (copy, nullptr);
        copy->restoreState (saved);
        // The restore may finish its compile later, through the message thread, so the loop runs
        // before the copy is examined.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        EXPECT_EQ (copy->exportState().toXmlString(), saved.toXmlString()) << row.type;
        EXPECT_TRUE (dynamic_cast<JavascriptProcessor*> (copy)->getSnippet (0)->isActive()) << row.type;
    }
}

//==============================================================================
// The six types in one instrument, saved as the whole module tree and built again from it:
// each comes back at its place by its type id, compiled, with its script and knob value.
TEST_F (ScriptModuleTypes, ASavedTreeHoldingEveryTypeRebuildsEachCompiledWithItsScriptAndValues)
{
    for (const auto& row : typeRows)
    {
        auto* jp = add<JavascriptProcessor> (row.place, row.type, juce::String (row.type) + "Module");
        ASSERT_NE (jp, nullptr) << row.type;
        // The tag holds the type's name, so a script that came back in the wrong module would give
        // the wrong text, not just any valid one.
        setCallback (*jp, 0, juce::String ("const var knob = Content.addKnob(\"Knob\", 0, 0);\nvar tag = \"") + row.type + "\";");
        ASSERT_TRUE (compile (*jp).wasOk()) << row.type;
        // Set after the compile and absent from the script text, so the 0.25 found in the rebuilt
        // tree can only come from the stored control value.
        jp->getScriptEngine()->evaluate ("knob.setValue(0.25)");
    }

    const auto tree = instrument.getMainSynthChain()->exportState();

    // The module types were registered by the fixture's constructor, but the script processors are
    // installed per instrument. That has to happen before restoreState(), which creates each
    // module from its type id.
    testing::TestInstrumentProcessor other;
    installScriptProcessors (other);
    other.getMainSynthChain()->restoreState (tree);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    for (const auto& row : typeRows)
    {
        Processor* found = nullptr;
        // The iterator starts at the main chain and is searched by id, so a module is found
        // wherever it was restored. found stays null if the id does not turn up.
        ProcessorIterator<Processor> it (other.getMainSynthChain());

        while (auto* p = it.next())
            if (p->getId() == juce::String (row.type) + "Module")
                found = p;

        ASSERT_NE (found, nullptr) << row.type;
        EXPECT_EQ (found->getType().toString(), row.type);

        auto* jp = dynamic_cast<JavascriptProcessor*> (found);
        auto* holder = dynamic_cast<ProcessorWithScriptingContent*> (found);
        ASSERT_TRUE (jp != nullptr && holder != nullptr) << row.type;
        EXPECT_TRUE (jp->wasLastCompileOK()) << row.type;
        EXPECT_EQ (jp->getScriptEngine()->evaluate ("tag").toString(), row.type);

        auto* knob = holder->getScriptingContent()->getComponentById ("Knob");
        ASSERT_NE (knob, nullptr) << row.type;
        EXPECT_DOUBLE_EQ ((double) knob->getValue(), 0.25) << row.type;
    }
}

TEST_F (ScriptModuleTypes, AVoiceStartModulatorTakesItsValueFromOnVoiceStartAndRunsOnVoiceStopForNoteOffs)
{
    auto* m = add<JavascriptVoiceStartModulator> (Place::gainChain, "ScriptVoiceStartModulator");
    ASSERT_NE (m, nullptr);

    // -1 is no voice index, so any index written by onVoiceStop can be told from "not run".
    setCallback (*m, 0, "reg stopped = -1; reg controllers = 0;");
    setCallback (*m, JavascriptVoiceStartModulator::onVoiceStart, "return 0.25 * 2;");
    setCallback (*m, JavascriptVoiceStartModulator::onVoiceStop, "stopped = voiceIndex;");
    setCallback (*m, JavascriptVoiceStartModulator::onController, "controllers = controllers + 1;");
    ASSERT_TRUE (compile (*m).wasOk()) << m->getLastErrorMessage().getErrorMessage();

    // A note-on alone runs nothing; the start value is computed when the voice starts.
    m->handleEvent (OrvoEvent (juce::MidiMessage::noteOn (1, 60, 1.0f)));
    // The script returns 0.25 * 2, so 0.5 shows that the expression was evaluated. The same value
    // must be stored under voice 3, the voice that was started.
    EXPECT_FLOAT_EQ (m->startVoice (3), 0.5f);
    EXPECT_FLOAT_EQ (m->getStoredStartValue (3), 0.5f);

    // The callback runs for the note-off event, before stopVoice() is called, and is given 0 here,
    // not the started voice 3. As stopped began at -1, the 0 proves that it ran.
    m->handleEvent (OrvoEvent (juce::MidiMessage::noteOff (1, 60)));
    EXPECT_EQ ((int) m->getScriptEngine()->evaluate ("stopped"), 0);

    m->stopVoice (3);
    // stopVoice() puts the voice's stored value back to -1, which lies outside the range of
    // modulation values and marks the voice as having none.
    EXPECT_FLOAT_EQ (m->getStoredStartValue (3), -1.0f);

    // Three events arrive, but the counter ends at 1: a callback that ran for pitch wheel and
    // aftertouch as well would give 3.
    m->handleEvent (OrvoEvent (juce::MidiMessage::controllerEvent (1, 1, 64)));
    m->handleEvent (OrvoEvent (juce::MidiMessage::pitchWheel (1, 9000)));
    m->handleEvent (OrvoEvent (juce::MidiMessage::aftertouchChange (1, 60, 30)));
    EXPECT_EQ ((int) m->getScriptEngine()->evaluate ("controllers"), 1);
    EXPECT_EQ (m->getDefaultValue (7), 1.0f);
}

// Without a network every type's script parameters are its interface's controls, after the
// module's own attributes: a synthesiser's attribute 4 and an envelope's attribute 2 are the
// first knob. The id, the index lookup, get and set agree on that offset, a set runs the
// script's control callback, and neither a compile's restore of the knob's value nor a set of
// the module's own last attribute mixes the two up.
TEST_F (ScriptModuleTypes, AttributesPastTheModulesOwnAreTheScriptControlsAndRunTheirCallback)
{
    struct Row
    {
        const char* type;
        Place place;
        int firstControl;       // the attribute index of the first control
        int numAttributes;      // with one knob
        float controlDefault;   // getDefaultValue (firstControl); < 0: not checked
    };

    // numAttributes is firstControl plus the one knob: 2 + 1 = 3 for the envelope, 4 + 1 = 5 for
    // the synthesiser. The envelope's -1 leaves its default value unchecked.
    const Row rows[] = {
        { "ScriptVoiceStartModulator",  Place::gainChain,   0, 1, 1.0f },
        { "ScriptTimeVariantModulator", Place::gainChain,   0, 1, 1.0f },
        { "ScriptEnvelopeModulator",    Place::pitchChain,  2, 3, -1.0f },
        { "ScriptFX",                   Place::effectChain, 0, 1, 1.0f },
        { "PolyScriptFX",               Place::effectChain, 0, 1, 1.0f },
        { "ScriptSynth",                Place::synthChain,  4, 5, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.type);

        auto* p = add (row.place, row.type, juce::String (row.type) + " 1");
        ASSERT_NE (p, nullptr);
        auto* jp = dynamic_cast<JavascriptProcessor*> (p);
        auto* holder = dynamic_cast<ProcessorWithScriptingContent*> (p);

        // onInit sets calls to 0 again with each compile, so the counter is only comparable
        // between two compiles. That is why the check at the end works from a count taken after
        // the last one.
        setCallback (*jp, 0, "reg calls = 0; const var knob = Content.addKnob (\"Knob\", 0, 0);");
        setCallback (*jp, holder->getControlCallbackIndex(), "calls = calls + 1;");

        juce::Array<float> own;

        for (int i = 0; i < row.firstControl; ++i)
            own.add (p->getAttribute (i));

        // The second compile restores the knob's 0.2 through the module's attributes.
        ASSERT_TRUE (compile (*jp).wasOk()) << jp->getLastErrorMessage().getErrorMessage();
        holder->getScriptingContent()->getComponentById ("Knob")->setValue (0.2);
        ASSERT_TRUE (compile (*jp).wasOk()) << jp->getLastErrorMessage().getErrorMessage();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        // onInit has run addKnob() again, so the component is looked up anew instead of being kept
        // from before the compile.
        auto* knob = holder->getScriptingContent()->getComponentById ("Knob");
        ASSERT_NE (knob, nullptr);
        EXPECT_FLOAT_EQ ((float) knob->getValue(), 0.2f);

        for (int i = 0; i < row.firstControl; ++i)
            EXPECT_EQ (p->getAttribute (i), own[i]) << "a compile changed the module's attribute " << p->getParameterId (i).toString();

        // The id, the index lookup, the count and the value must agree on one offset. For the
        // synthesiser, attribute 4 is called "Knob", "Knob" is found at 4, and there are 5
        // attributes in all.
        EXPECT_EQ (p->getParameterId (row.firstControl).toString(), "Knob");
        EXPECT_EQ (p->getParameterIndex ("Knob"), row.firstControl);
        EXPECT_EQ (p->getNumAttributes(), row.numAttributes);
        EXPECT_FLOAT_EQ (p->getAttribute (row.firstControl), 0.2f);

        if (row.controlDefault >= 0.0f)
        {
            EXPECT_EQ (p->getDefaultValue (row.firstControl), row.controlDefault);
        }

        // Moves the own attribute right before the first control (3 for the synthesiser, 1 for the
        // envelope), where an offset wrong by one would hit the knob. The new value is 1 if it was
        // 0 and otherwise 0, so it is a real change.
        if (row.firstControl > 0)
        {
            const auto own = p->getAttribute (row.firstControl - 1);
            p->setAttribute (row.firstControl - 1, own == 0.0f ? 1.0f : 0.0f, dispatch::DispatchType::sync);
            EXPECT_FLOAT_EQ ((float) knob->getValue(), 0.2f) << "the module's own last attribute reached the knob";
        }

        auto calls = [jp] { return (int) jp->getScriptEngine()->evaluate ("calls"); };
        // Taken here because the compile's restore and the set above may already have run the
        // callback.
        const auto callsBefore = calls();

        p->setAttribute (p->getParameterIndex ("Knob"), 0.75f, dispatch::DispatchType::sync);
        EXPECT_FLOAT_EQ ((float) knob->getValue(), 0.75f);
        EXPECT_FLOAT_EQ (p->getAttribute (row.firstControl), 0.75f);

        // The control callback may run after setAttribute() has returned. The loop waits up to 100
        // rounds of 10 ms, about a second, and ends as soon as the count moves.
        for (int i = 0; i < 100 && calls() == callsBefore; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_EQ (calls(), callsBefore + 1);
    }
}

// The controls of the interface and "changed()" reach the module through the same attribute
// numbers: the knob's control drives attribute 4 of a synthesiser and 2 of an envelope, and a
// script's "changed()" sets that one, never one of the module's own.
TEST_F (ScriptModuleTypes, AKnobsControlAndItsChangedCallSetTheKnobsAttributeNotTheModulesOwn)
{
    struct Row { const char* type; Place place; int firstControl; };
    const Row rows[] = {
        { "ScriptEnvelopeModulator", Place::pitchChain,  2 },
        { "ScriptSynth",             Place::synthChain,  4 },
        { "ScriptFX",                Place::effectChain, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.type);

        auto* p = add (row.place, row.type, juce::String (row.type) + " 2");
        ASSERT_NE (p, nullptr);
        auto* jp = dynamic_cast<JavascriptProcessor*> (p);
        auto* holder = dynamic_cast<ProcessorWithScriptingContent*> (p);

        setCallback (*jp, 0, "const var knob = Content.addKnob (\"Knob\", 0, 0);");
        ASSERT_TRUE (compile (*jp).wasOk()) << jp->getLastErrorMessage().getErrorMessage();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        juce::Array<float> own;

        for (int i = 0; i < row.firstControl; ++i)
            own.add (p->getAttribute (i));

        auto* knob = holder->getScriptingContent()->getComponentById ("Knob");
        ASSERT_NE (knob, nullptr);

        // Polls for up to about a second and then reports whether the value arrived. The tolerance
        // is needed because a value may pass through a float attribute: 0.3 comes back as about
        // 0.300000012, which is off by far less than 1e-6.
        auto waitForKnob = [knob] (double value)
        {
            for (int i = 0; i < 100 && std::abs ((double) knob->getValue() - value) > 1e-6; ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            return std::abs ((double) knob->getValue() - value) <= 1e-6;
        };

        {
            // The view lives only in this block. When the script calls changed() further down, no
            // slider is left that could carry the value to the module in its place.
            ScriptContentComponent view (holder);
            view.setSize (600, 400);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

            OvSlider* slider = nullptr;

            // Finds the slider by the script component its wrapper stands for, not by position.
            // The pointer belongs to the view and must not be used after this block.
            for (int i = 0; i < view.getNumWrappers(); ++i)
                if (auto* w = view.getWrapper (i); w != nullptr && w->getScriptComponent() == knob)
                    slider = dynamic_cast<OvSlider*> (w->getComponent());

            ASSERT_NE (slider, nullptr);
            EXPECT_EQ (slider->getParameter(), row.firstControl);

            // The synchronous notification runs the slider's listeners within this call, as a
            // user's move would. The knob itself may follow later, so its value is waited for.
            slider->setValue (0.3, juce::sendNotificationSync);
            EXPECT_TRUE (waitForKnob (0.3)) << knob->getValue().toString();
        }

        // setValue() changes the control and changed() passes it on to the module. The further 50
        // ms give a misdirected write time to land before the own attributes are compared.
        jp->getScriptEngine()->evaluate ("knob.setValue (0.6); knob.changed();");
        EXPECT_TRUE (waitForKnob (0.6));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_FLOAT_EQ (p->getAttribute (row.firstControl), 0.6f);

        for (int i = 0; i < row.firstControl; ++i)
            EXPECT_EQ (p->getAttribute (i), own[i]) << "the knob changed " << p->getParameterId (i).toString();
    }
}

// A stored module gives back its own attributes and its controls' values, each at its own
// attribute, whether it is restored into a new module or into the same one (a preset's module
// state): a restore that put a control's value on one of the module's own attributes, or the
// other way round, shows here.
TEST_F (ScriptModuleTypes, OwnAttributesAndControlValuesSurviveAnExportAndARestoreIntoANewOrTheSameModule)
{
    struct Row
    {
        const char* type;
        Place place;
        std::vector<std::pair<int, float>> ownValues;   // the module's own attributes, away from their defaults
        std::vector<std::pair<int, float>> otherOwnValues;
    };

    // At each listed index the two sets hold different values (0.5 and 0.9, 17 and 5, 123 and 40
    // for the synthesiser), so the second restore has something to bring back. Attribute 1 of the
    // synthesiser is not set but is compared too, because attributesOf() reads all attributes.
    const Row rows[] = {
        { "ScriptVoiceStartModulator",  Place::gainChain,   {}, {} },
        { "ScriptTimeVariantModulator", Place::gainChain,   {}, {} },
        { "ScriptEnvelopeModulator",    Place::pitchChain,  { { 0, 1.0f }, { 1, 0.0f } }, { { 0, 0.0f }, { 1, 1.0f } } },
        { "ScriptFX",                   Place::effectChain, {}, {} },
        { "PolyScriptFX",               Place::effectChain, {}, {} },
        { "ScriptSynth",                Place::synthChain,  { { 0, 0.5f }, { 2, 17.0f }, { 3, 123.0f } }, { { 0, 0.9f }, { 2, 5.0f }, { 3, 40.0f } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.type);

        auto* p = add (row.place, row.type, juce::String (row.type) + " stored");
        ASSERT_NE (p, nullptr);
        auto* jp = dynamic_cast<JavascriptProcessor*> (p);

        // Two controls with different values show a shift among the controls as well: if the
        // button's 1 came back as the knob's value, the comparison would fail.
        setCallback (*jp, 0, "const var knob = Content.addKnob (\"Knob\", 0, 0);\n"
                             "const var button = Content.addButton (\"Button\", 0, 50);");
        ASSERT_TRUE (compile (*jp).wasOk()) << jp->getLastErrorMessage().getErrorMessage();

        // Looks the controls up by id for each set, so the numbers in the tables concern only the
        // module's own attributes.
        auto setAll = [p] (const std::vector<std::pair<int, float>>& own, float knob, float button)
        {
            for (const auto& [index, value] : own)
                p->setAttribute (index, value, dispatch::DispatchType::sync);

            p->setAttribute (p->getParameterIndex ("Knob"), knob, dispatch::DispatchType::sync);
            p->setAttribute (p->getParameterIndex ("Button"), button, dispatch::DispatchType::sync);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        };

        auto attributesOf = [] (const Processor& m)
        {
            juce::Array<float> values;

            for (int i = 0; i < m.getNumAttributes(); ++i)
                values.add (m.getAttribute (i));

            return values;
        };

        setAll (row.ownValues, 0.3f, 1.0f);
        // The reference is what the module reports after the sets, not the numbers in the table,
        // so a module that adjusts a value does not disturb the comparison. It is read right
        // before the export, and both describe the same state.
        const auto stored = attributesOf (*p);
        const auto saved = p->exportState();

        auto* copy = add (row.place, row.type, juce::String (row.type) + " copy");
        ASSERT_NE (copy, nullptr);
        // The new module has no script yet: the text comes with the state, and the controls exist
        // only once it has been compiled. Hence the longer wait before the attributes are read.
        copy->restoreState (saved);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        EXPECT_EQ (attributesOf (*copy), stored) << "restored into a new module";

        // Another compile restores the controls again: nothing moves.
        ASSERT_TRUE (compile (*dynamic_cast<JavascriptProcessor*> (copy)).wasOk());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_EQ (attributesOf (*copy), stored) << "compiled after the restore";

        // Indexes outside the module (a stale learned controller, a broken preset) move nothing.
        for (const int outside : { -2, -1, copy->getNumAttributes(), copy->getNumAttributes() + 10, 65535, 70000 })
        {
            // For the synthesiser with its two controls, the first index past the end is 6. 65535
            // is the largest 16-bit index, the width that listeners use, and 70000 does not fit
            // into it. 0.1 is a value that setAll() does not use, so a misplaced write would be
            // visible. The reads only have to return; their results don't matter.
            copy->setAttribute (outside, 0.1f, dispatch::DispatchType::sync);
            juce::ignoreUnused (copy->getAttribute (outside), copy->getParameterId (outside), copy->getDefaultValue (outside));
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (attributesOf (*copy), stored) << "an index outside the module";

        // Moves the own attributes in the table and both controls away from the stored values
        // first. Otherwise the comparison would also pass if the restore did nothing.
        setAll (row.otherOwnValues, 0.8f, 0.0f);
        p->restoreState (saved);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        EXPECT_EQ (attributesOf (*p), stored) << "restored into the same module";
    }
}

// Every attribute of a script module tells its listeners when it is set, also where the
// controls after the module's own attributes run past the first 32 (one notification sender's
// slots) and the processor needs further senders.
TEST_F (ScriptModuleTypes, EveryAttributeTellsItsListenersAlsoPastTheFirstNotificationSender)
{
    struct Row { const char* type; Place place; int numOwn; };
    const Row rows[] = {
        { "ScriptEnvelopeModulator", Place::pitchChain,  2 },
        { "ScriptSynth",             Place::synthChain,  4 },
        { "ScriptFX",                Place::effectChain, 0 },
    };

    // A set, because an attribute may tell its listener more than once: the test asks whether an
    // index was told at all, not how often.
    struct Listener  : public Processor::AttributeListener
    {
        using Processor::AttributeListener::AttributeListener;
        void attributeChanged (Processor*, juce::uint16 index) override   { told.insert ((int) index); }
        std::set<int> told;
    };

    for (const auto& row : rows)
    {
        // The counts lie around the limits of 32 and 64 attributes. The synthesiser with its 4 own
        // attributes fills 32 with 28 knobs, needs a second sender with 29 and, at 4 + 61 = 65, a
        // third. The envelope gets past 32 with 31 knobs, and the effect with 61.
        for (const int numKnobs : { 1, 28, 29, 30, 31, 32, 61, 62 })
        {
            SCOPED_TRACE (juce::String (row.type) + " with " + juce::String (numKnobs) + " knobs");

            auto* p = add (row.place, row.type, juce::String (row.type) + " " + juce::String (numKnobs));
            ASSERT_NE (p, nullptr);
            auto* jp = dynamic_cast<JavascriptProcessor*> (p);

            setCallback (*jp, 0, "for (i = 0; i < " + juce::String (numKnobs) + "; i++) Content.addKnob (\"Knob\" + i, 0, 0);");
            ASSERT_TRUE (compile (*jp).wasOk()) << jp->getLastErrorMessage().getErrorMessage();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            ASSERT_EQ (p->getNumAttributes(), row.numOwn + numKnobs);

            Listener listener (instrument.getRootDispatcher());
            juce::Array<juce::uint16> indexes;

            for (int i = 0; i < p->getNumAttributes(); ++i)
                indexes.add ((juce::uint16) i);

            // The listener is registered for the full list of indexes, own attributes and controls
            // alike, with synchronous delivery.
            p->addAttributeListener (&listener, indexes.begin(), indexes.size(), dispatch::DispatchType::sync);

            for (int i = 0; i < p->getNumAttributes(); ++i)
            {
                // Own attributes are switched to a value they do not have (0 to 1, anything else
                // to 0), so a set that ignores equal values would still have a change to tell.
                const auto newValue = i < row.numOwn ? (p->getAttribute (i) == 0.0f ? 1.0f : 0.0f) : 0.5f;
                p->setAttribute (i, newValue, dispatch::DispatchType::sync);
            }

            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

            for (int i = 0; i < p->getNumAttributes(); ++i)
                EXPECT_EQ (listener.told.count (i), 1u) << "attribute " << i << " (" << p->getParameterId (i).toString() << ") told nobody";

            // The listener is a local of this round while the module stays in its chain, so it has
            // to be taken off before it goes out of scope.
            p->removeAttributeListener (&listener, dispatch::DispatchType::sync);
        }
    }
}

// A value set with undo reaches the control's own attribute, and undoing it gives the old value
// back; a child panel, which is no control of the interface list and so has no attribute, moves
// none, least of all one of the module's own.
TEST_F (ScriptModuleTypes, AValueSetWithUndoMovesOnlyTheControlsOwnAttributeAndAChildPanelsMovesNone)
{
    struct Row { const char* type; Place place; int firstControl; };
    const Row rows[] = {
        { "ScriptEnvelopeModulator", Place::pitchChain,  2 },
        { "ScriptSynth",             Place::synthChain,  4 },
        { "ScriptFX",                Place::effectChain, 0 },
    };

    auto attributesOf = [] (const Processor& m)
    {
        std::vector<float> values;

        for (int i = 0; i < m.getNumAttributes(); ++i)
            values.push_back (m.getAttribute (i));

        return values;
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.type);

        auto* p = add (row.place, row.type, juce::String (row.type) + " undo");
        ASSERT_NE (p, nullptr);
        auto* jp = dynamic_cast<JavascriptProcessor*> (p);

        setCallback (*jp, 0, "const var knob = Content.addKnob (\"Knob\", 0, 0);\n"
                             "const var panel = Content.addPanel (\"Panel\", 0, 50);\n"
                             "const var child = panel.addChildPanel();");
        ASSERT_TRUE (compile (*jp).wasOk()) << jp->getLastErrorMessage().getErrorMessage();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        auto& undo = *instrument.getControlUndoManager();
        const auto before = attributesOf (*p);

        // The child panel goes first, while all attributes are still known. If a failed lookup
        // gave -1 and the offset were added to it, the envelope's attribute 2 - 1 = 1 or the
        // synthesiser's 4 - 1 = 3 would move, and the comparison of all values would show it.
        jp->getScriptEngine()->evaluate ("child.setValueWithUndo (0.7);");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (attributesOf (*p), before) << "the child panel's value moved an attribute";

        jp->getScriptEngine()->evaluate ("knob.setValueWithUndo (0.4);");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // A copy with a single entry changed: comparing the whole list proves both that the knob's
        // attribute moved and that no other did. The exact comparison works because attributes are
        // floats and 0.4f is the value they would hold.
        auto expected = before;
        expected[(size_t) row.firstControl] = 0.4f;
        EXPECT_EQ (attributesOf (*p), expected);

        // A single step back has to restore the complete list, including the knob's value from
        // before.
        undo.undo();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (attributesOf (*p), before) << "the undo";
    }
}

// "prepareToPlay" tells the script the audio settings whenever the module is prepared and again
// after every compile; the master effect, unlike the time-variant modulator, skips it while its
// last callback failed.
TEST_F (ScriptModuleTypes, ThePrepareToPlayCallbackGetsTheSettingsAtEveryPrepareAndAfterEveryCompile)
{
    // The second argument of prepareToPlay has a different name in the two types, so the
    // callback's text is put together from the row.
    struct Row { const char* type; Place place; const char* blockSizeName; bool skippedAfterAFailure; };
    const Row rows[] = {
        { "ScriptTimeVariantModulator", Place::gainChain,   "samplesPerBlock", false },
        { "ScriptFX",                   Place::effectChain, "blockSize",       true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.type);

        // Each row gets an instrument of its own that has not been prepared yet; the check for 0
        // calls depends on that.
        ScriptModuleInstrument fresh;
        auto* p = fresh.add (row.place, row.type);
        ASSERT_NE (p, nullptr);
        auto* jp = dynamic_cast<JavascriptProcessor*> (p);

        setCallback (*jp, 0, "reg calls = 0; reg rate = 0; reg size = 0; reg fail = 0;");
        setCallback (*jp, 1, juce::String ("calls = calls + 1; rate = sampleRate; size = ") + row.blockSizeName + ";");
        // fail is cleared before the undefined function is called, so the callback fails in one
        // run only. Index 1 is prepareToPlay and index 2 is processBlock in both types.
        setCallback (*jp, 2, "if (fail == 1) { fail = 0; undefinedFunction(); }");
        ASSERT_TRUE (compile (*jp).wasOk()) << jp->getLastErrorMessage().getErrorMessage();

        auto calls = [jp] { return (int) jp->getScriptEngine()->evaluate ("calls"); };
        EXPECT_EQ (calls(), 0) << "called before the module was prepared";

        fresh.instrument.prepareToPlay (sampleRate, 256);
        // At least one call, since preparing the instrument may prepare a module more than once.
        // After the compile below the count is exact: onInit sets it to 0 and the callback adds 1.
        ASSERT_GE (calls(), 1);
        EXPECT_EQ ((double) jp->getScriptEngine()->evaluate ("rate"), sampleRate);
        EXPECT_EQ ((int) jp->getScriptEngine()->evaluate ("size"), 256);

        // A compile starts the callback again with the current settings.
        ASSERT_TRUE (compile (*jp).wasOk());
        EXPECT_EQ (calls(), 1);
        EXPECT_EQ ((int) jp->getScriptEngine()->evaluate ("size"), 256);

        // A failing "processBlock".
        jp->getScriptEngine()->evaluate ("fail = 1");

        // Runs processBlock directly, for 32 samples, in the way that belongs to each type. The
        // modulator writes into a buffer it has been given, so that buffer must be set before
        // calculateBlock(); the effect works on the audio it receives.
        if (auto* m = dynamic_cast<JavascriptTimeVariantModulator*> (p))
        {
            float values[256] = {};
            m->setValueBufferToRefer (values, 256);
            m->calculateBlock (0, 32);
        }
        else if (auto* fx = dynamic_cast<JavascriptMasterEffect*> (p))
        {
            juce::AudioSampleBuffer buffer (2, 32);
            buffer.clear();
            fx->applyEffect (buffer, 0, 32);
        }

        ASSERT_TRUE (jp->getLastErrorMessage().failed());

        // A different block size shows whether the script was told. The modulator goes from 1 call
        // to 2 and from 256 to 128, while the effect, whose last callback failed, stays at 1 and
        // 256.
        p->prepareToPlay (sampleRate, 128);
        EXPECT_EQ (calls(), row.skippedAfterAFailure ? 1 : 2);
        EXPECT_EQ ((int) jp->getScriptEngine()->evaluate ("size"), row.skippedAfterAFailure ? 256 : 128);
    }
}

TEST_F (ScriptModuleTypes, TheAudioRunsTheCompiledCallbacksNotTextsEditedSince)
{
    auto* start = add<JavascriptVoiceStartModulator> (Place::gainChain, "ScriptVoiceStartModulator");
    auto* lfo = add<JavascriptTimeVariantModulator> (Place::gainChain, "ScriptTimeVariantModulator", "Lfo");
    ASSERT_TRUE (start != nullptr && lfo != nullptr);

    setCallback (*start, 0, "reg x = 1;");
    setCallback (*lfo, JavascriptTimeVariantModulator::processBlockCallback, "buffer << 0.25;");
    ASSERT_TRUE (compile (*start).wasOk());
    ASSERT_TRUE (compile (*lfo).wasOk());
    // Prepared by hand, because calculateBlock() is called directly below and this test does not
    // prepare the whole instrument.
    lfo->prepareToPlay (sampleRate, blockSize);

    // The value of the compiled, still empty onVoiceStart is taken as the reference, so the test
    // does not fix what an empty callback gives.
    const auto startValue = start->startVoice (0);

    // Typed into the editors, not compiled: an empty "onVoiceStart" gets text, the
    // "processBlock" text is deleted.
    setCallback (*start, JavascriptVoiceStartModulator::onVoiceStart, "return 0.5;");
    // Goes to the snippet directly, because setCallback() would wrap even an empty body into a
    // function, and the text would not be empty.
    lfo->getSnippet (JavascriptTimeVariantModulator::processBlockCallback)->replaceContent ("");

    EXPECT_EQ (start->startVoice (1), startValue);

    // The buffer starts at 0, so 0.25 in its last sample can only come from the compiled callback,
    // whose text has already been deleted.
    float values[16] = {};
    lfo->setValueBufferToRefer (values, 16);
    lfo->calculateBlock (0, 16);
    EXPECT_EQ (values[15], 0.25f);

    // Only a compile brings the edited text into effect, and the next voice then starts with 0.5.
    ASSERT_TRUE (compile (*start).wasOk());
    EXPECT_EQ (start->startVoice (2), 0.5f);
}

TEST_F (ScriptModuleTypes, ATimeVariantModulatorsProcessBlockWritesTheChainsValues)
{
    // The reference comes from a second instrument without the modulator, playing the same note
    // for the same length.
    const auto plain = ScriptModuleInstrument().render (testing::heldNote(), 8192);

    auto* m = add<JavascriptTimeVariantModulator> (Place::gainChain, "ScriptTimeVariantModulator");
    ASSERT_NE (m, nullptr);
    setCallback (*m, JavascriptTimeVariantModulator::processBlockCallback, "buffer << 0.5;");
    ASSERT_TRUE (compile (*m).wasOk()) << m->getLastErrorMessage().getErrorMessage();

    // Past the modulator's 50 ms intensity ramp.
    const auto modulated = render (testing::heldNote(), 8192);
    // The ramp takes 0.05 * 44100 = 2205 samples, so the second half, from sample 4096, lies
    // wholly behind it. The 2% leave room for small differences between the two renderings.
    const auto expected = plain.getMagnitude (0, 4096, 4096) * 0.5f;
    EXPECT_NEAR (modulated.getMagnitude (0, 4096, 4096), expected, expected * 0.02f);
}

TEST_F (ScriptModuleTypes, AFailedCallbackStopsProcessBlockUntilAnotherCallbackSucceeds)
{
    auto* m = add<JavascriptTimeVariantModulator> (Place::gainChain, "ScriptTimeVariantModulator");
    ASSERT_NE (m, nullptr);
    setCallback (*m, 0, "reg blocks = 0; reg failing = 1;");
    setCallback (*m, JavascriptTimeVariantModulator::processBlockCallback, "blocks = blocks + 1;");
    // failing is cleared before the undefined function is called, so the first note-on fails and
    // the second succeeds with the same text.
    setCallback (*m, JavascriptTimeVariantModulator::onNoteOn, "if (failing == 1) { failing = 0; undefinedFunction(); }");
    ASSERT_TRUE (compile (*m).wasOk());

    instrument.prepareToPlay (sampleRate, blockSize);
    float values[blockSize] = {};
    m->setValueBufferToRefer (values, blockSize);

    // The count tells the story: one block gives 1, the failed note-on for 60 keeps the next block
    // from running and leaves it at 1, and the successful note-on for 61 lets the third block
    // raise it to 2.
    m->calculateBlock (0, 64);
    EXPECT_EQ ((int) m->getScriptEngine()->evaluate ("blocks"), 1);

    m->handleEvent (OrvoEvent (juce::MidiMessage::noteOn (1, 60, 1.0f)));
    ASSERT_TRUE (m->getLastErrorMessage().failed());
    m->calculateBlock (0, 64);
    EXPECT_EQ ((int) m->getScriptEngine()->evaluate ("blocks"), 1);

    m->handleEvent (OrvoEvent (juce::MidiMessage::noteOn (1, 61, 1.0f)));
    m->calculateBlock (0, 64);
    EXPECT_EQ ((int) m->getScriptEngine()->evaluate ("blocks"), 2);
}

TEST_F (ScriptModuleTypes, AScriptEffectProcessesTheRoutedChannelsInPlace)
{
    const auto plain = ScriptModuleInstrument().render (testing::heldNote(), 4096);

    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    ASSERT_NE (fx, nullptr);
    setCallback (*fx, 0, "reg numChannels = 0;");
    // The loop variable is the channel's own buffer, so "c *= 0.5" changes the audio in place and
    // nothing has to be returned. The channel count is kept apart, to show that both channels
    // arrived in a single call.
    setCallback (*fx, JavascriptMasterEffect::processBlockCallback, "numChannels = channels.length; for (c in channels) c *= 0.5;");
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    const auto processed = render (testing::heldNote(), 4096);
    EXPECT_EQ ((int) fx->getScriptEngine()->evaluate ("numChannels"), 2);

    for (int c = 0; c < 2; ++c)
    {
        // Each channel is compared with the same channel of the untouched rendering, over the
        // second half, past the note's start.
        const auto expected = plain.getMagnitude (c, 2048, 2048) * 0.5f;
        EXPECT_NEAR (processed.getMagnitude (c, 2048, 2048), expected, expected * 0.02f) << c;
    }
}

TEST_F (ScriptModuleTypes, AScriptEffectGetsOneBufferPerConnectedChannelInAscendingOrder)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    ASSERT_NE (fx, nullptr);

    auto& matrix = fx->getMatrix();
    matrix.setNumSourceChannels (6, juce::dontSendNotification);
    matrix.setNumDestinationChannels (6, juce::dontSendNotification);
    // 5 is connected before 4 on purpose: the list must come out in ascending order, not in the
    // order of connection. 0 and 1 are already connected when the effect is created.
    matrix.addConnection (5, 5);
    matrix.addConnection (4, 4);
    EXPECT_EQ (fx->getChannelIndexes(), juce::Array<int> ({ 0, 1, 4, 5 }));

    setCallback (*fx, 0, "reg numChannels = 0;");
    // The factor depends on the position in the array, not on the channel's number, so the result
    // shows which buffer stood where.
    setCallback (*fx, JavascriptMasterEffect::processBlockCallback,
                 "numChannels = channels.length; for (i = 0; i < channels.length; i++) channels[i] *= (i + 2);");
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    juce::AudioSampleBuffer buffer (6, 32);
    for (int c = 0; c < 6; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 32);

    fx->processWholeBuffer (buffer);

    EXPECT_EQ ((int) fx->getScriptEngine()->evaluate ("numChannels"), 4);
    // With all samples at 1, positions 0 to 3 give the factors 2, 3, 4 and 5, which land on
    // channels 0, 1, 4 and 5. Channels 2 and 3 are not connected and keep their 1.
    const float expected[] = { 2.0f, 3.0f, 1.0f, 1.0f, 4.0f, 5.0f };

    for (int c = 0; c < 6; ++c)
        EXPECT_EQ (buffer.getSample (c, 31), expected[c]) << c;
}

// A log of a script effect tells broken input from a broken script: while the logger logs,
// the channels that reach "processBlock" are checked, and a stereo block handed over from a
// later start than its first sample is reported with that start.
TEST_F (ScriptModuleTypes, WhileTheLoggerLogsAScriptEffectReportsBrokenInputAndALateStart)
{
    struct Case
    {
        const char* name;
        int numChannels;        // 2: the stereo path, called directly with the start below
        float input;
        int startSample;
        bool logging;
        const char* reported;   // null: nothing is reported
    };

    // The rows differ in channel count, input, start and whether the logger runs, and each kind of
    // report has a row that must stay silent: clean input, a start at 0, and the same fault
    // without logging.
    const Case cases[] = {
        { "three channels, a sample of 100",  3, 100.0f, 0,  true,  "Click" },
        { "one channel, a sample of 100",     1, 100.0f, 0,  true,  "Click" },
        { "three channels, clean input",      3, 0.5f,   0,  true,  nullptr },
        { "stereo from sample 16",            2, 0.5f,   16, true,  "Assertion" },
        { "stereo from sample 0",             2, 0.5f,   0,  true,  nullptr },
        { "three channels, not logging",      3, 100.0f, 0,  false, nullptr },
        { "stereo from 16, not logging",      2, 0.5f,   16, false, nullptr },
    };

    // Sends the log to a temporary folder, so the test does not write into the user's application
    // data.
    struct LogFolder  : public DebugLogger::Environment
    {
        explicit LogFolder (const juce::File& f) : folder (f) {}
        juce::File getApplicationDataFolder() const override    { return folder; }
        juce::File folder;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ScriptModuleInstrument fresh;
        auto* fx = fresh.add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
        ASSERT_NE (fx, nullptr);

        auto& matrix = fx->getMatrix();
        matrix.setNumSourceChannels (4, juce::dontSendNotification);
        matrix.setNumDestinationChannels (4, juce::dontSendNotification);

        for (int i = 0; i < 4; ++i)
        {
            // Each connection is removed first and added again only if wanted, so exactly the
            // first numChannels channels are connected, whatever the effect started with.
            matrix.removeConnection (i, i);

            if (i < c.numChannels)
                matrix.addConnection (i, i);
        }

        setCallback (*fx, JavascriptMasterEffect::processBlockCallback, "for (ch in channels) ch *= 0.5;");
        ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

        juce::TemporaryFile temp;
        // The temporary path is used as a folder, which must exist before the logger gets it. The
        // environment is set before startLogging(), so the log file is created there.
        temp.getFile().createDirectory();
        auto& logger = fresh.instrument.getDebugLogger();
        logger.setEnvironment (std::make_unique<LogFolder> (temp.getFile()));

        if (c.logging)
            logger.startLogging();

        juce::AudioSampleBuffer buffer (4, 64);

        for (int ch = 0; ch < 4; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 64);

        // One sample in the last connected channel carries the input, so the check has to look
        // beyond the first channel and the first sample. In the stereo rows the input is 0.5 and
        // changes nothing.
        buffer.setSample (c.numChannels - 1, 40, c.input);

        // Only applyEffect() takes a start, so the stereo rows call it directly, from 16 with 64 -
        // 16 = 48 samples. Sample 10 of channel 0, checked next, must be halved to 0.25 in this
        // case too, although it lies before the start: the channels reach the script from the
        // buffer's first sample.
        if (c.numChannels == 2)
            fx->applyEffect (buffer, c.startSample, 64 - c.startSample);
        else
            fx->processWholeBuffer (buffer);

        // The script ran either way.
        EXPECT_EQ (buffer.getSample (0, 10), 0.25f);

        // Flushed and stopped before the file is read, so that reports still waiting are in the
        // text. Both calls are also made in the rows that did not start logging.
        logger.flush();
        logger.stopLogging();
        const auto text = logger.getLogFile().loadFileAsString();

        if (c.reported == nullptr)
        {
            EXPECT_EQ (logger.getNumErrorsWritten(), 0) << text;
        }
        else
        {
            EXPECT_GE (logger.getNumErrorsWritten(), 1);
            EXPECT_TRUE (text.contains (c.reported)) << text;
            EXPECT_TRUE (text.contains ("ScriptFXRendering")) << text;

            // The start is written with three decimals and in bold marks, so 16 appears as
            // "**16.000**".
            if (c.startSample != 0)
            {
                EXPECT_TRUE (text.contains ("**16.000**")) << text;
            }
        }

        // The folder may hold a log file by now, so it has to be deleted with its contents.
        temp.getFile().deleteRecursively();
    }
}

TEST_F (ScriptModuleTypes, ABypassedScriptEffectStopsProcessingWhateverItsChannelCount)
{
    // Soft bypass ramps are on by default; only the stereo path has a ramp to run out.
    struct Case { int numSources; juce::Array<int> connected; };
    // One channel and three channels: neither takes the stereo path, so neither has a ramp whose
    // end could mark the effect as faded out.
    const Case cases[] = { { 2, { 0 } }, { 4, { 0, 1, 2 } } };

    for (const auto& c : cases)
    {
        auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
        ASSERT_NE (fx, nullptr);

        auto& matrix = fx->getMatrix();
        matrix.setNumSourceChannels (c.numSources, juce::dontSendNotification);
        matrix.setNumDestinationChannels (c.numSources, juce::dontSendNotification);

        for (int i = 0; i < c.numSources; ++i)
        {
            matrix.removeConnection (i, i);

            if (c.connected.contains (i))
                matrix.addConnection (i, i);
        }

        ASSERT_EQ (fx->getChannelIndexes(), c.connected);

        // Multiplying by 0 makes processing unmistakable: a block the script still touched is
        // silent, an untouched one keeps its 1.
        setCallback (*fx, JavascriptMasterEffect::processBlockCallback, "for (ch in channels) ch *= 0.0;");
        ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

        fx->setBypassed (true, dispatch::DispatchType::sync);

        for (int block = 0; block < 3; ++block)
        {
            juce::AudioSampleBuffer buffer (c.numSources, 64);

            for (int ch = 0; ch < c.numSources; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 64);

            fx->processWholeBuffer (buffer);

            // The first block after the bypass is left open, as the effect may still process it.
            // From the second on the audio must pass unchanged.
            if (block > 0)
            {
                for (int ch = 0; ch < c.numSources; ++ch)
                    EXPECT_EQ (buffer.getSample (ch, 63), 1.0f) << c.connected.size() << " channels, block " << block;
            }
        }

        // Being faded out is a state of its own, which must be reached here without a ramp having
        // run.
        EXPECT_TRUE (fx->isFadedOut()) << c.connected.size() << " channels";
    }
}

TEST_F (ScriptModuleTypes, WithoutScriptCodeAScriptEffectPassesTheAudio)
{
    // With no code in the script the samples must be identical, not just close, so they are
    // compared exactly. Steps of 97 samples give 43 points across the block without checking each
    // sample.
    const auto plain = ScriptModuleInstrument().render (testing::heldNote(), 4096);
    ASSERT_NE (add (Place::effectChain, "ScriptFX"), nullptr);
    const auto processed = render (testing::heldNote(), 4096);

    for (int i = 0; i < 4096; i += 97)
        ASSERT_EQ (processed.getSample (0, i), plain.getSample (0, i)) << i;
}

//==============================================================================
TEST_F (ScriptModuleTypes, AScriptEnvelopeKeepsItsVoicesUntilTheyAreReset)
{
    auto* e = add<JavascriptEnvelopeModulator> (Place::pitchChain, "ScriptEnvelopeModulator");
    ASSERT_NE (e, nullptr);

    EXPECT_EQ (e->getParameterId (0).toString(), "Monophonic");
    EXPECT_EQ (e->getParameterId (1).toString(), "Retrigger");
    // Two own attributes, Monophonic and Retrigger, are followed by the controls of the interface,
    // the same order the attribute tests rely on.
    EXPECT_EQ (e->getNumAttributes(), 2 + e->getContentParameterHandler().getNumParameters());

    // Two voices are started and one of them is stopped. A stopped voice goes on playing, so both
    // still count as active; only a reset ends it.
    EXPECT_EQ (e->startVoice (2), 0.0f);
    e->startVoice (4);
    e->stopVoice (2);
    EXPECT_TRUE (e->isPlaying (2));
    EXPECT_EQ (e->getNumActiveVoices(), 2);

    // With false the reset ends the voice it names and leaves voice 4 alone. With true it ends all
    // voices, and the index of 0 does not limit it.
    e->onVoiceReset (false, 2);
    EXPECT_FALSE (e->isPlaying (2));
    EXPECT_TRUE (e->isPlaying (4));

    e->onVoiceReset (true, 0);
    EXPECT_EQ (e->getNumActiveVoices(), 0);

    // Without a network the block is 0, whatever the chain's scratch held.
    float values[16];
    // Filled with 0.7, so that a block the envelope left untouched would be noticed.
    std::fill (std::begin (values), std::end (values), 0.7f);
    e->setValueBufferToRefer (values, 16);
    e->calculateBlock (0, 16);
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (values, 16), 0.0f);
}

TEST_F (ScriptModuleTypes, TheScriptEnvelopeRegistersItselfAsItsHostsVoiceResetter)
{
    auto* e = add<JavascriptEnvelopeModulator> (Place::pitchChain, "ScriptEnvelopeModulator");
    ASSERT_NE (e, nullptr);
    // The cast picks the VoiceResetter base of the envelope, so that two pointers of the same type
    // are compared and both refer to the same part of the object.
    EXPECT_EQ (e->getVoiceResetter(), static_cast<kurn::Types::VoiceResetter*> (e));
}

TEST_F (ScriptModuleTypes, APolyphonicScriptEffectWithoutANetworkPassesAndMayBeSuspended)
{
    auto* fx = add<JavascriptPolyphonicEffect> (Place::effectChain, "PolyScriptFX");
    ASSERT_NE (fx, nullptr);

    EXPECT_FALSE (fx->hasTail());
    EXPECT_TRUE (fx->canSuspendOnSilence());
    EXPECT_FALSE (fx->shouldResetVoices());
    // The only one of the six types whose onControl takes no arguments, as its row in typeRows has
    // it.
    EXPECT_EQ (fx->getSnippet (JavascriptPolyphonicEffect::onControl)->getNumArgs(), 0);
    EXPECT_EQ (fx->getDefaultValue (3), 1.0f);
}

TEST_F (ScriptModuleTypes, TheScriptSynthesiserHasTwoExtraChainsAfterItsOwnChildren)
{
    auto* s = add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
    ASSERT_NE (s, nullptr);

    // Four children of its own at 0 to 3, then Extra1 at 4 and Extra2 at 5. An index past the last
    // gives null.
    EXPECT_EQ (s->getNumChildProcessors(), 6);
    ASSERT_NE (s->getChildProcessor (4), nullptr);
    ASSERT_NE (s->getChildProcessor (5), nullptr);
    EXPECT_EQ (s->getChildProcessor (4)->getId(), "Extra1");
    EXPECT_EQ (s->getChildProcessor (5)->getId(), "Extra2");
    EXPECT_EQ (s->getChildProcessor (6), nullptr);
    EXPECT_EQ (s->getChildProcessor (1), s->getGainChain());
    EXPECT_EQ (s->getChildProcessor (4)->getColour(), juce::Colour (0xff888888));

    EXPECT_EQ (s->getParameterId (2).toString(), "VoiceLimit");
    // The four own attributes come first, so script parameters begin at 4 here as well, whether
    // there are any or not.
    EXPECT_EQ (s->getNumAttributes(), 4 + s->getNumScriptParameters());
    EXPECT_EQ (s->getSnippet (JavascriptSynthesiser::onControl)->getNumArgs(), 2);
}

// The effects and the synthesiser hand their internal chains to a network through one source:
// every chain of the effects (they have none of their own), the synthesiser's from "Extra1" on.
TEST_F (ScriptModuleTypes, TheEffectsAndTheSynthesiserOfferTheirChainsToANetworkAndTheModulatorsNone)
{
    struct Row { const char* type; bool hasSource; int firstChain; int numChains; };
    const Row rows[] = {
        { "ScriptVoiceStartModulator", false, 0, 0 }, { "ScriptTimeVariantModulator", false, 0, 0 },
        { "ScriptEnvelopeModulator", false, 0, 0 },   { "ScriptFX", true, 0, 0 },
        { "PolyScriptFX", true, 0, 0 },               { "ScriptSynth", true, 2, 2 },
    };

    for (const auto& row : rows)
    {
        // The place is taken from typeRows so that it is written down only once. The type must
        // have a row there, because the result of the search is used without a check.
        const auto place = std::find_if (std::begin (typeRows), std::end (typeRows),
                                         [&] (const TypeRow& t) { return juce::String (t.type) == row.type; })->place;
        auto* host = add<ScriptNetworkHost> (place, row.type, juce::String (row.type) + " 1");
        ASSERT_NE (host, nullptr) << row.type;

        auto* source = host->getModulationTargetSource();
        EXPECT_EQ (source != nullptr, row.hasSource) << row.type;

        if (source == nullptr)
            continue;

        EXPECT_EQ (source->getFirstSlotIndex(), row.firstChain) << row.type;
        EXPECT_EQ (source->getNumExtraChains(), row.numChains) << row.type;
        // The chains offered are those from firstChain to the end: the synthesiser has 4, so 4 - 2
        // = 2 are extra, and the effects have 0 - 0 = 0.
        EXPECT_EQ (dynamic_cast<Processor*> (host)->getNumOwnChains() - row.firstChain, row.numChains) << row.type;
    }
}

TEST_F (ScriptModuleTypes, TheSynthesisersExtraChainsAreClampedAndAlwaysComputedWhileItsOwnChainsKeepTheirOptions)
{
    auto* s = add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
    ASSERT_NE (s, nullptr);

    // The slots count chains only: 0 and 1 are the synthesiser's own, while 2 and 3 are the extra
    // ones, which are 4 and 5 among its child processors.
    auto& slots = s->getChainSlots();
    ASSERT_EQ (slots.size(), 4u);

    for (size_t i = 0; i < slots.size(); ++i)
    {
        const bool extra = i >= 2;
        const auto& slot = slots[i];
        EXPECT_EQ (slot.clampToUnitRange, extra) << i;
        EXPECT_EQ (slot.alwaysComputeValues, extra) << i;

        // A network reads the values of the extra chains directly, so the monophonic part must be
        // contained in them. They also stay at the control rate instead of being expanded to one
        // value per sample.
        if (extra)
        {
            EXPECT_TRUE (slot.includeMonophonicValues) << i;
            EXPECT_FALSE (slot.pointToMonophonicValues) << i;
            EXPECT_FALSE (slot.expandToAudioRate) << i;
        }
    }

    // The gain chain's own options are the synth base's.
    EXPECT_FALSE (slots[0].includeMonophonicValues);

    // These indexes count from the first extra chain, not from the first slot: 0 and 1 stand for
    // slots 2 and 3, and 2 is already past the end.
    auto* source = s->getModulationTargetSource();
    EXPECT_NE (source->getQueryFunction (0), nullptr);
    EXPECT_NE (source->getQueryFunction (1), nullptr);
    EXPECT_EQ (source->getQueryFunction (2), nullptr);
}

// A connection to the source reaches the synthesiser's extra chains, and the values its
// rendering computes for them arrive in the connection, limited to 0..1.
TEST_F (ScriptModuleTypes, AConnectionToTheSynthesisersSourceReceivesTheValuesOfItsExtraChainsWhileItRenders)
{
    auto* s = add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
    ASSERT_NE (s, nullptr);

    auto* extra1 = dynamic_cast<ModulatorChain*> (s->getChildProcessor (4));
    auto* extra2 = dynamic_cast<ModulatorChain*> (s->getChildProcessor (5));
    ASSERT_TRUE (extra1 != nullptr && extra2 != nullptr);
    auto lfo = extra1->getFactoryType()->createFromType ("LFO", "Lfo");
    ASSERT_NE (lfo, nullptr);
    extra1->getHandler()->add (lfo.release(), nullptr);

    // Prepared before the connection is made, as the table checked below carries the sample rate
    // and block size.
    instrument.prepareToPlay (sampleRate, blockSize);

    auto* source = s->getModulationTargetSource();
    auto connection = source->createConnection();
    ASSERT_TRUE (connection.connectFunction (connection.source, nullptr));

    // The table has one entry per extra chain, in order, and null after the last. There is one
    // control value per 8 samples: 44100 / 8 = 5512.5 values a second and 512 / 8 = 64 in a block.
    const auto& table = source->getConnectionTable();
    EXPECT_EQ (table.hosts[0], &extra1->getRuntimeTargetSource());
    EXPECT_EQ (table.hosts[1], &extra2->getRuntimeTargetSource());
    EXPECT_EQ (table.hosts[2], nullptr);
    EXPECT_DOUBLE_EQ (table.controlRate, sampleRate / 8.0);
    EXPECT_EQ (table.numControlValues, blockSize / 8);

    auto& target = extra1->getRuntimeTargetSource();
    EXPECT_TRUE (target.isConnected());
    // Eight blocks with a held note, so the synthesiser has a voice to render while the LFO moves.
    instrument.renderInBlocks (testing::heldNote(), 8 * blockSize, blockSize);

    const auto* values = target.getConnectionValues();
    ASSERT_NE (values, nullptr);
    // Both start outside 0..1, on the far side, so the first value in the range replaces them.
    float lowest = 2.0f, highest = -1.0f;

    for (int i = 0; i < target.getConnectionLength(); ++i)
    {
        lowest = juce::jmin (lowest, values[i]);
        highest = juce::jmax (highest, values[i]);
    }

    EXPECT_GE (lowest, 0.0f);
    EXPECT_LE (highest, 1.0f);
    EXPECT_FALSE (target.isUnchanged()) << "the LFO moves the first extra chain";

    // One disconnect must release both extra chains, also the second, which has no modulator in
    // it.
    ASSERT_TRUE (connection.disconnectFunction (connection.source, nullptr));
    EXPECT_FALSE (target.isConnected());
    EXPECT_FALSE (extra2->getRuntimeTargetSource().isConnected());
}

TEST_F (ScriptModuleTypes, AScriptSynthesisersChannelCountReachesItsEffects)
{
    auto* s = add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
    ASSERT_NE (s, nullptr);

    // Created through the synthesiser's own effect chain: add() with Place::effectChain would put
    // the effect into the sine generator's chain, where this routing does not reach it.
    auto created = s->getEffectChain()->getFactoryType()->createFromType ("ScriptFX", "Fx");
    ASSERT_NE (created, nullptr);
    auto* fx = dynamic_cast<JavascriptMasterEffect*> (created.release());
    s->getEffectChain()->getHandler()->add (fx, nullptr);

    instrument.prepareToPlay (sampleRate, blockSize);
    // The notification is what carries the new channel count to the effects, so this call sends
    // it, unlike the tests that only set up a matrix.
    s->getMatrix().setNumSourceChannels (6, juce::sendNotification);

    EXPECT_EQ (fx->getMatrix().getNumSourceChannels(), 6);
    EXPECT_NO_THROW (render (testing::heldNote(), 2048));
}

// A voice's buffer holds one channel per source channel of the synthesiser's routing and the
// block size rounded up to whole groups of four samples.
TEST_F (ScriptModuleTypes, AScriptSynthesisersVoiceBufferHoldsTheBlockRoundedUpToFourSamplesPerSourceChannel)
{
    // The buffer is sized anew when the channel count changes, else it only grows.
    struct Case { int blockSize; int numSourceChannels; int expectedSamples; };
    // Rounding up to a multiple of 4 gives 1 to 4, 13 to 16, 1001 to 1004 and 4097 to 4100, while
    // 512 already fits. Sizes below one group and just past a multiple are where a wrong rounding
    // would show.
    const Case cases[] = {
        { 1,    4, 4 },
        { 13,   6, 16 },
        { 512,  4, 512 },
        { 1001, 2, 1004 },
        { 4097, 6, 4100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blockSize);

        ScriptModuleInstrument fresh;
        auto* s = fresh.add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
        ASSERT_NE (s, nullptr);
        // Set before prepareToPlay(), which then sizes the voice buffers for this channel count.
        // No notification is sent, so the preparation has to read the count from the matrix.
        s->getMatrix().setNumSourceChannels (c.numSourceChannels, juce::dontSendNotification);
        s->prepareToPlay (sampleRate, c.blockSize);

        auto* voice = s->getVoiceOnAudioThread (0);
        ASSERT_NE (voice, nullptr);
        EXPECT_EQ (voice->getVoiceBuffer().getNumChannels(), c.numSourceChannels);
        EXPECT_EQ (voice->getVoiceBuffer().getNumSamples(), c.expectedSamples);
    }
}

TEST_F (ScriptModuleTypes, ARestoredScriptSynthesiserHandsItsVoiceResetsToTheKillerOfItsGainChain)
{
    auto* s = add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
    ASSERT_NE (s, nullptr);

    // The killer is added to the original only. The copy has none until it is restored, so the
    // link checked at the end must have been made by the restore itself.
    auto killer = s->getGainChain()->getFactoryType()->createFromType ("LattixVoiceKiller", "Killer");
    ASSERT_NE (killer, nullptr);
    s->getGainChain()->getHandler()->add (killer.release(), nullptr);
    const auto saved = s->exportState();

    auto* copy = add<JavascriptSynthesiser> (Place::synthChain, "ScriptSynth");
    ASSERT_NE (copy, nullptr);
    copy->restoreState (saved);

    auto* restoredKiller = dynamic_cast<LattixVoiceKiller*> (copy->getGainChain()->getHandler()->getProcessor (0));
    ASSERT_NE (restoredKiller, nullptr);
    // The killer in the copy's chain is compared, not the original's: a copy that still referred
    // to the other synthesiser's killer would fail here.
    EXPECT_EQ (copy->getVoiceResetter(), static_cast<kurn::Types::VoiceResetter*> (restoredKiller));
}

// The debugger's hooks come with every script module: an instrument whose only script is an
// effect (run this test alone, in a process where no other script compiled) still gets them.
TEST_F (ScriptModuleTypes, AnEffectScriptAloneGetsTheJsonViewOfItsArrays)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    ASSERT_NE (fx, nullptr);
    setCallback (*fx, 0, "var list = [1, 2, 3];");
    ASSERT_TRUE (compile (*fx).wasOk()) << fx->getLastErrorMessage().getErrorMessage();

    const auto value = fx->getScriptEngine()->evaluate ("list");
    ASSERT_TRUE (value.isArray());

    // The entry is built by hand around the script's array, in the way a debugger list would hold
    // it. The lambda captures the value, so the entry does not need the engine to read it.
    DebugInformationBase::Ptr entry (new LambdaValueInformation ([value] { return value; }, "list", {},
                                                                 DebugInformation::Variables, {}));
    juce::Component clicked;
    // The popup function expects a mouse event, so a plain left click on an empty component is put
    // together. Only the type of the popup it returns is examined.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click (source, {}, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                  juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                  &clicked, &clicked, now, {}, now, 1, false);

    // Takes ownership of the created component. If no popup is made the cast gives null, so the
    // check covers that case too.
    std::unique_ptr<juce::Component> popup (entry->createPopupComponent (click, &clicked));
    EXPECT_NE (dynamic_cast<JSONEditor*> (popup.get()), nullptr);
}

TEST_F (ScriptModuleTypes, EffectsAndEnvelopesSeeTheFileSystemObject)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX");
    auto* envelope = add<JavascriptEnvelopeModulator> (Place::pitchChain, "ScriptEnvelopeModulator");
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (envelope, nullptr);

    // The two pointers have different types, so each is cast to the shared base to fit into one
    // list. Both modules then run the same script.
    for (JavascriptProcessor* jp : { static_cast<JavascriptProcessor*> (fx), static_cast<JavascriptProcessor*> (envelope) })
    {
        // The text joins the result of a call with a constant: a folder that exists gives 1, then
        // comes a blank and the value of FileSystem.Downloads, together "1 8". If the object were
        // unknown to the script, the compile before it would already fail.
        setCallback (*jp, 0, "reg temp = FileSystem.getFolder(FileSystem.Temp).isDirectory() + ' ' + FileSystem.Downloads;");
        ASSERT_TRUE (compile (*jp).wasOk()) << jp->getLastErrorMessage().getErrorMessage();
        EXPECT_EQ (jp->getScriptEngine()->evaluate ("temp").toString(), "1 8");
    }
}

} // namespace orvo
