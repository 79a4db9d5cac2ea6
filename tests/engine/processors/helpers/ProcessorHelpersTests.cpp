/*
 * Exercises the free helpers that work on processors: lookup by id, parameter names, text forms of
 * state, script references, renaming, buffer sizing and documentation links. The fixture owns a
 * controller and a root module, and tests hang further processors below the root or build them on
 * the stack. Many tests are tables of cases that also cover null or unsupported input, where the
 * helpers return an empty or neutral result. State travels as text: one processor is exported, and
 * the text is restored into another.
 */
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/base/ScriptInterfaceStateHolder.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/ConstantModulator.h"
#include "tests/engine/processors/support/ChainsTestModules.h"
#include "tests/support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>

namespace orvo
{
namespace
{

class HelpersTest  : public ::testing::Test
{
protected:
    ~HelpersTest() override
    {
        // The root goes first and the message loop then runs for 20 ms, so messages still pending
        // after the deletion are handled while the controller is alive. Leaving this to member
        // destruction would give them no such chance.
        root.reset();
        testing::runMessageLoopFor (20);
    }

    // The chain's handler takes over the new processor; nothing here deletes it. The returned
    // pointer is for looking only and lasts as long as the processor stays in the module.
    testing::ChainsTestMidiProcessor* addMidi (testing::ChainsTestModule& module, const juce::String& id)
    {
        auto* p = new testing::ChainsTestMidiProcessor (&mc, id);
        module.getMidiChain().getHandler()->add (p, nullptr);
        return p;
    }

    testing::ChainsTestController mc;
    std::unique_ptr<testing::ChainsTestModule> root = std::make_unique<testing::ChainsTestModule> (&mc, "Root");
};

/** Sets the plug-in wrapper type for the scope of a test. */
struct ScopedWrapperType
{
    explicit ScopedWrapperType (juce::AudioProcessor::WrapperType t)
        : previous (juce::PluginHostType::jucePlugInClientCurrentWrapperType)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = t;
    }

    ~ScopedWrapperType()    { juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous; }

    juce::AudioProcessor::WrapperType previous;
};

/** A MIDI processor with a stand-in script interface: a values tree and host names per
    component index.
*/
struct ScriptedTestMidiProcessor  : public testing::ChainsTestMidiProcessor,
                                    public ScriptInterfaceStateHolder
{
    using ChainsTestMidiProcessor::ChainsTestMidiProcessor;

    // A ValueTree is a handle to shared data, so the caller sees the same tree as this member, not
    // a copy.
    juce::ValueTree exportInterfaceValues() const override              { return values; }
    // The copy cuts the link to the caller's tree; plain assignment would let later edits there
    // show up here.
    void restoreInterfaceValues (const juce::ValueTree& v) override     { values = v.createCopy(); }
    // StringArray gives an empty string for an index out of range, so a parameter without an entry
    // counts as unnamed.
    juce::String getPluginParameterName (int index) const override      { return names[index]; }

    juce::ValueTree values { "Content" };
    juce::StringArray names;
};

} // namespace

TEST_F (HelpersTest, FindsProcessorsByExactIdAnywhereBelowTheRoot)
{
    auto* inner = new testing::ChainsTestModule (&mc, "Inner");
    root->getModuleChain().getHandler()->add (inner, nullptr);
    // Two levels below the root, so a search that looked only at direct children would miss it.
    auto* deep = addMidi (*inner, "Deep");

    EXPECT_EQ (findProcessorWithId (root.get(), "Root"), root.get());
    EXPECT_EQ (findProcessorWithId (root.get(), "Deep"), deep);
    // The match is case-sensitive.
    EXPECT_EQ (findProcessorWithId (root.get(), "deep"), nullptr);
    EXPECT_EQ (findProcessorWithId (nullptr, "Deep"), nullptr);
}

TEST_F (HelpersTest, ListsTheIdsOfProcessorsHoldingDataOfAKind)
{
    struct TableHolder  : public testing::ChainsTestMidiProcessor,
                          public LookupTableProcessor
    {
        explicit TableHolder (MainController* mc)
            : ChainsTestMidiProcessor (mc, "Tables"), LookupTableProcessor (mc, 2) {}
    };

    addMidi (*root, "Plain");
    root->getMidiChain().getHandler()->add (new TableHolder (&mc), nullptr);

    // Kind 0 is tables here. The holder has two of them but its id is listed once, and the plain
    // processor is left out.
    EXPECT_EQ (ProcessorHelpers::getIdsWithDataKind (root.get(), 0), juce::StringArray ("Tables"));
    EXPECT_TRUE (ProcessorHelpers::getIdsWithDataKind (root.get(), 1).isEmpty());
    // A kind number outside the known ones gives an empty list.
    EXPECT_TRUE (ProcessorHelpers::getIdsWithDataKind (root.get(), 9).isEmpty());
}

TEST_F (HelpersTest, ATableEditorIsConnectedToTheHoldersTableAtTheIndexOnly)
{
    struct TableHolder  : public testing::ChainsTestMidiProcessor,
                          public LookupTableProcessor
    {
        explicit TableHolder (MainController* mc)
            : ChainsTestMidiProcessor (mc, "Tables"), LookupTableProcessor (mc, 2) {}
    };

    struct Editor  : public ComplexDataUIBase::EditorBase
    {
        // The call count is needed as well as the pointer, since the pointer alone could not tell
        // an untouched editor from one that was given the same table again.
        void setComplexDataUIBase (ComplexDataUIBase* d) override     { shown = d; ++calls; }
        ComplexDataUIBase* shown = nullptr;
        int calls = 0;
    };

    auto* holder = new TableHolder (&mc);
    root->getMidiChain().getHandler()->add (holder, nullptr);
    auto* plain = addMidi (*root, "Plain");

    Editor editor;
    ProcessorHelpers::connectTableEditor (editor, holder, 1);
    EXPECT_EQ (editor.shown, holder->getTable (1));

    ProcessorHelpers::connectTableEditor (editor, plain, 0);
    ProcessorHelpers::connectTableEditor (editor, nullptr, 0);
    EXPECT_EQ (editor.calls, 1) << "a processor without data leaves the editor as it is";
}

TEST_F (HelpersTest, SpecialParameterNamesComeBeforeAttributes)
{
    struct NamedModule  : public testing::ChainsTestModule
    {
        explicit NamedModule (MainController* mc) : ChainsTestModule (mc, "Named")
        {
            // Gain already sits at index 0, so this attribute gets index 1 and Cutoff index 2. The
            // name clashes on purpose with the special parameter: the lookup must answer
            // bypassIndex, not 1.
            parameterNames.add ("Bypass");
            parameterNames.add ("Cutoff");
        }
    } module (&mc);

    struct Case { const Processor* p; const char* name; int expected; };

    const Case cases[] = {
        { &module, "Intensity", ProcessorHelpers::intensityIndex },
        { &module, "Bypass",    ProcessorHelpers::bypassIndex },
        { &module, "Enabled",   ProcessorHelpers::enabledIndex },
        { &module, "Gain",      0 },
        { &module, "Cutoff",    2 },
        { &module, "Resonance", -1 },
        { nullptr, "Gain",      -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ProcessorHelpers::findParameterIndex (c.p, c.name), c.expected) << c.name;

    // The reverse lookup, from an attribute index to its name.
    EXPECT_EQ (ProcessorHelpers::getParameterDisplayName (&module, 2), "Cutoff");
    EXPECT_TRUE (ProcessorHelpers::getParameterDisplayName (nullptr, 0).isEmpty());
}

TEST_F (HelpersTest, ParameterListsAddIntensityForModulators)
{
    ConstantModulator modulator (&mc, "Constant", 1, 0);
    const auto modulatorList = ProcessorHelpers::getParameterIdList (&modulator);

    // Bypass, Enabled and Intensity come first, so a modulator's own attributes start at position
    // 3 of the list. For other processors they start at position 2, as the root's list below
    // shows.
    EXPECT_EQ (modulatorList.size(), 3 + modulator.getNumAttributes());
    EXPECT_EQ (modulatorList[2], "Intensity");

    EXPECT_EQ (ProcessorHelpers::getParameterIdList (root.get()), juce::StringArray ({ "Bypass", "Enabled", "Gain" }));
}

TEST (ProcessorHelpersBase64, TreesSurviveTheTextFormAndBadTextGivesNoTree)
{
    juce::ValueTree tree ("Processor");
    tree.setProperty ("ID", "Some id", nullptr);
    tree.appendChild (juce::ValueTree ("Child").setProperty ("Value", 0.5, nullptr), nullptr);

    const auto text = ProcessorHelpers::valueTreeToBase64 (tree);
    // isEquivalentTo compares type, properties and children; operator== would fail here because it
    // asks whether both handles share the same data.
    EXPECT_TRUE (valueTreeFromBase64 (text).isEquivalentTo (tree));

    for (const auto* bad : { "", "not base64 at all!", "AAAA" })
        EXPECT_FALSE (valueTreeFromBase64 (bad).isValid()) << bad;
}

TEST (ProcessorHelpersBase64, TextsThatClaimMoreThanTheyHoldGiveNoTree)
{
    // Builds text in the same form as valueTreeToBase64, but from raw bytes, so that a case can
    // claim sizes a real tree would not have.
    auto zippedText = [] (const std::function<void (juce::OutputStream&)>& write)
    {
        juce::MemoryOutputStream compressed;

        {
            // The compressor writes its remaining data when it is destroyed. The inner scope makes
            // that happen before the memory block is read; otherwise the text would be cut short.
            juce::GZIPCompressorOutputStream zipper (compressed);
            write (zipper);
        }

        return compressed.getMemoryBlock().toBase64Encoding();
    };

    const auto valid = ProcessorHelpers::valueTreeToBase64 (juce::ValueTree ("Processor"));

    struct Case
    {
        // Named in the failure message, because the text itself would say nothing to a reader.
        const char* what;
        juce::String text;
    };

    const Case cases[] = {
        { "property count of 0x0fffffff", zippedText ([] (juce::OutputStream& out)
          {
              out.writeString ("Processor");
              // A binary tree starts with its type name and its property count. This one announces
              // 268435455 properties and then ends, so the count must not be trusted for reserving
              // memory or looping.
              out.writeCompressedInt (0x0fffffff);
          }) },
        { "a megabyte of nested trees", zippedText ([] (juce::OutputStream& out)
          {
              // One level takes 5 bytes: two for the name with its terminator, one for no
              // properties and two for one child. A megabyte therefore nests 209715 levels, and
              // the innermost still announces a child that never comes. A reader that recursed
              // without a limit would go that deep on the stack.
              for (int i = 0; i < 1024 * 1024 / 5; ++i)
              {
                  out.writeString ("a");
                  out.writeCompressedInt (0);
                  out.writeCompressedInt (1);
              }
          }) },
        { "negative byte count", "-1." + valid.fromFirstOccurrenceOf (".", false, false) },
        { "byte count beyond the text", "2000000000." + valid.fromFirstOccurrenceOf (".", false, false) },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (valueTreeFromBase64 (c.text).isValid()) << c.what;
}

TEST_F (HelpersTest, RestoringFromAnotherProcessorsTextKeepsTheOwnId)
{
    testing::ChainsTestModule other (&mc, "Other");
    // Every value set here differs from what the root starts with or adds something to it, so each
    // check after the restore shows that the text was applied.
    other.setBypassed (true, dispatch::DispatchType::ignore);
    other.setAttribute (0, 0.3f, dispatch::DispatchType::ignore);
    addMidi (other, "Child");

    const auto text = ProcessorHelpers::getBase64String (&other);
    // The last argument asks for the script interface's values instead of the whole state. This
    // module has no such interface, so there is no text.
    EXPECT_TRUE (ProcessorHelpers::getBase64String (&other, false, true).isEmpty());

    ProcessorHelpers::restoreFromBase64String (root.get(), text);

    // Only the receiver's own id is kept. The child restored below it brings its id along.
    EXPECT_EQ (root->getId(), "Root");
    EXPECT_TRUE (root->isBypassed());
    EXPECT_FLOAT_EQ (root->getAttribute (0), 0.3f);
    // An ASSERT, since the next line reads processor 0 and needs it to exist.
    ASSERT_EQ (root->getMidiChain().getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (root->getMidiChain().getHandler()->getProcessor (0)->getId(), "Child");
}

TEST_F (HelpersTest, ScriptReferencesNameTheFamilyAndStripTheVariableName)
{
    // The variable name keeps letters and digits, so "My Arp (1)" becomes MyArp1, while the quoted
    // id stays exactly as it is. An id of brackets alone leaves no name, which explains the two
    // spaces in the expected text.
    auto* midi = addMidi (*root, "My Arp (1)");
    auto* unnamed = addMidi (*root, "()");
    ConstantModulator modulator (&mc, "Const 1", 1, 0);

    struct Case { const Processor* p; juce::String expected; };

    const Case cases[] = {
        { midi,       "const var MyArp1 = Synth.getMidiProcessor(\"My Arp (1)\");" },
        { unnamed,    "const var  = Synth.getMidiProcessor(\"()\");" },
        { &modulator, "const var Const1 = Synth.getModulator(\"Const 1\");" },
        { root.get(), {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ProcessorHelpers::createScriptReference (c.p), c.expected);

    // A module gets no reference by itself, but a family name passed in is put after "get" and
    // used as given.
    EXPECT_EQ (ProcessorHelpers::createScriptReference (root.get(), "ChildSynth"),
               "const var Root = Synth.getChildSynth(\"Root\");");
}

TEST_F (HelpersTest, AModulatorChainIsRenamedByItsDisplayNameAndKeepsItsId)
{
    ModulatorChain chain (&mc, "Gain Modulation", 1, Modulation::GainMode, root.get());
    EXPECT_EQ (ProcessorHelpers::getDisplayNameOrId (&chain), "Gain Modulation") << "no display name yet";

    // A modulator chain takes the new text as its display name, so lookups by id still find it
    // under the old one.
    ProcessorHelpers::renameProcessor (&chain, "Loudness");
    EXPECT_EQ (ProcessorHelpers::getDisplayNameOrId (&chain), "Loudness");
    EXPECT_EQ (chain.getId(), "Gain Modulation");

    // Any other processor takes the new text as its id.
    auto* midi = addMidi (*root, "Arp");
    ProcessorHelpers::renameProcessor (midi, "Arpeggiator");
    EXPECT_EQ (midi->getId(), "Arpeggiator");
    EXPECT_EQ (ProcessorHelpers::getDisplayNameOrId (midi), "Arpeggiator");
    // Lookup works with the new id at once.
    EXPECT_EQ (findProcessorWithId (root.get(), "Arpeggiator"), midi);

    EXPECT_EQ (ProcessorHelpers::getDisplayNameOrId (nullptr), juce::String());
    // Must simply return; there is nothing to compare.
    ProcessorHelpers::renameProcessor (nullptr, "Nothing");
}

TEST_F (HelpersTest, OnlyChainsOfOneModuleCannotBeHidden)
{
    // The two chains that belong to the module cannot be hidden, but the module itself and a
    // processor added to a chain can.
    EXPECT_FALSE (ProcessorHelpers::canBeHidden (&root->getMidiChain()));
    EXPECT_FALSE (ProcessorHelpers::canBeHidden (&root->getModuleChain()));
    EXPECT_TRUE (ProcessorHelpers::canBeHidden (root.get()));
    EXPECT_TRUE (ProcessorHelpers::canBeHidden (addMidi (*root, "Midi")));
}

TEST (ProcessorHelpersBuffers, BuffersOnlyGrowExceptInsidePluginHostsThatAskForExactSizes)
{
    using W = juce::AudioProcessor;

    struct Case { W::WrapperType wrapper; int initial; int needed; int expected; bool cleared; };

    // A standalone buffer of 256 samples grows to 512 but stays at 256 when 128 are needed. VST3
    // and AUv3 hosts get exactly 128. Any real change of size clears the content, while an equal,
    // zero or negative size leaves the buffer alone.
    const Case cases[] = {
        { W::wrapperType_Standalone,  256, 512, 512, true },
        { W::wrapperType_Standalone,  256, 128, 256, false },
        { W::wrapperType_Standalone,  256,   0, 256, false },
        { W::wrapperType_VST3,        256, 128, 128, true },
        { W::wrapperType_AudioUnitv3, 256, 128, 128, true },
        { W::wrapperType_VST3,        256, 256, 256, false },
        { W::wrapperType_VST3,        256,  -5, 256, false },
    };

    for (const auto& c : cases)
    {
        // Lives for one pass of the loop, so the previous wrapper type is back before the next
        // case sets its own.
        const ScopedWrapperType wrapper (c.wrapper);

        juce::AudioSampleBuffer buffer (2, c.initial);
        buffer.clear();
        // A marker on the second channel shows whether the content was kept. It has to be set
        // after clear(), which removes the undefined contents of a new buffer.
        buffer.setSample (1, 0, 0.5f);

        ProcessorHelpers::ensureBufferSize (buffer, c.needed);

        EXPECT_EQ (buffer.getNumChannels(), 2);
        EXPECT_EQ (buffer.getNumSamples(), c.expected) << c.needed;
        EXPECT_EQ (buffer.getSample (1, 0), c.cleared ? 0.0f : 0.5f) << c.needed;
    }
}

TEST_F (HelpersTest, ConnectableIdsStartWithTheEmptyChoice)
{
    // Without a main synth chain there is nothing to connect to.
    EXPECT_EQ (ProcessorHelpers::getConnectableProcessorIds (root.get()), juce::StringArray (" "));
}

} // namespace orvo

namespace orvo
{

TEST_F (HelpersTest, AScriptInterfaceNamesItsHostParametersWhereItHasANameForThem)
{
    ScriptedTestMidiProcessor scripted (&mc, "Script", "ScriptProcessor");
    scripted.names = { "Cutoff", "" };

    EXPECT_EQ (ProcessorHelpers::getParameterDisplayName (&scripted, 0), "Cutoff");
    EXPECT_EQ (ProcessorHelpers::getParameterDisplayName (&scripted, 1),
               scripted.getParameterId (1).toString()) << "an empty name falls back to the identifier";
}

TEST_F (HelpersTest, InterfaceStateCopiesAsTextBetweenScriptedModulesAndNowhereElse)
{
    ScriptedTestMidiProcessor source (&mc, "Source", "ScriptProcessor");
    ScriptedTestMidiProcessor target (&mc, "Target", "ScriptProcessor");

    juce::ValueTree knob ("Control");
    knob.setProperty ("id", "Knob1", nullptr);
    knob.setProperty ("value", 0.75, nullptr);
    source.values.appendChild (knob, nullptr);

    // With the last argument set, the text holds only the values tree, not the processor with its
    // id and attributes. That is why the target keeps its own id below.
    const auto text = ProcessorHelpers::getBase64String (&source, false, true);
    ASSERT_TRUE (text.isNotEmpty());
    EXPECT_TRUE (valueTreeFromBase64 (text).isEquivalentTo (source.values));

    ProcessorHelpers::restoreFromBase64String (&target, text, true);
    EXPECT_TRUE (target.values.isEquivalentTo (source.values));
    EXPECT_EQ (target.getId(), "Target");

    // A module without a script interface gives no text and takes none.
    EXPECT_TRUE (ProcessorHelpers::getBase64String (root.get(), false, true).isEmpty());
    // A full export is compared, so a change to any stored part of the module would be noticed.
    const auto before = root->exportState();
    ProcessorHelpers::restoreFromBase64String (root.get(), text, true);
    EXPECT_TRUE (root->exportState().isEquivalentTo (before));
}

TEST_F (HelpersTest, DocumentationLinksPointAtTheModulesCategoryPage)
{
    ConstantModulator modulator (&mc, "Const", 1, 0);
    ModulatorChain chain (&mc, "Gain Modulation", 1, 0, root.get());
    testing::ChainsTestMidiProcessor midi (&mc, "Midi", "TestMidi");

    struct Case { const Processor* processor; const char* path; };

    // A modulator chain links to the category page itself. For the others, the cleaned-up type
    // name is added to the path.
    const Case cases[] = {
        { &chain, "/orvo-modules/modulators/" },
        { &modulator, "/orvo-modules/modulators/voice-start-modulators/list/" },
        { &midi, "/orvo-modules/midi-processors/list/" },
        { root.get(), "/orvo-modules/sound-generators/list/" },
    };

    for (const auto& c : cases)
    {
        const auto link = ProcessorHelpers::getDocumentationLink (c.processor);
        const auto* chainProcessor = dynamic_cast<const ModulatorChain*> (c.processor);
        const auto expected = juce::String (c.path)
                            + (chainProcessor != nullptr ? juce::String()
                                                         : MarkdownLink::getSanitizedFilename (c.processor->getType().toString()));

        // The expected text goes through MarkdownLink as well, so both sides get the same
        // formatting and only the path is compared.
        EXPECT_EQ (link.toString (MarkdownLink::Format::Everything),
                   MarkdownLink (juce::File(), expected).toString (MarkdownLink::Format::Everything)) << c.path;
        // The final slash is trimmed because a link to the category page may be written without
        // it.
        EXPECT_TRUE (link.toString (MarkdownLink::Format::UrlWithAnchor).startsWith (juce::String (c.path).trimCharactersAtEnd ("/"))) << c.path;
        EXPECT_EQ (link.getRoot(), juce::File()) << "the link has no root";
    }
}

} // namespace orvo
