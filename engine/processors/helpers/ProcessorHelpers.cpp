/*
 * Reads and writes processors from the outside, through dynamic casts to their families and walks
 * over the module tree. State travels in two directions: an exported tree is written to a stream,
 * compressed and encoded as text, and the same text is decoded, unpacked and restored. The rest
 * builds lists of ids, script lines and documentation links, or resizes a scratch buffer. Nothing
 * here keeps state between calls. Most functions accept a null processor and answer with an empty
 * or neutral result.
 */
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"

#include "engine/processors/base/Processor.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/base/ScriptInterfaceStateHolder.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/effects/EffectProcessor.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/EnvelopeModulator.h"
#include "engine/processors/modulators/Modulator.h"
#include "engine/processors/modulators/TimeVariantModulator.h"
#include "engine/processors/modulators/VoiceStartModulator.h"
#include "engine/processors/synths/ModulatorSynth.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

namespace ProcessorHelperIds
{
    // These three names are written by getParameterIdList and recognised by findParameterIndex.
    // Both use the same constants so that a listed name can be looked up again.
    static const juce::String intensity ("Intensity");
    static const juce::String bypass ("Bypass");
    static const juce::String enabled ("Enabled");

    /** The characters a script variable name cannot hold. */
    static const juce::String forbiddenVariableCharacters (" \n\t\"'!$%&/()");

    /** The type id of the global modulator container, a module this area does not see. */
    static const juce::Identifier globalModulatorContainerType ("GlobalModulatorContainer");
}

namespace
{
    // The strongest and slowest zlib level. It matters only for writing: the reader unpacks data
    // of any level, so changing it keeps existing texts readable.
    constexpr int gzipCompressionLevel = 9;

    // False for null, because a dynamic_cast of a null pointer gives null. Several callers below
    // rely on this and do not test the pointer first.
    bool isSoundGenerator (const Processor* p)
    {
        return dynamic_cast<const ModulatorSynth*> (p) != nullptr;
    }

    void copyToSystemClipboard (const juce::String& text)
    {
        juce::SystemClipboard::copyTextToClipboard (text);
    }
}

//==============================================================================
Processor* findProcessorWithId (Processor* root, const juce::String& id)
{
    if (root == nullptr)
        return nullptr;

    // Testing the root before the iterator is built spares the walk over the tree when the root
    // itself is wanted.
    if (root->getId() == id)
        return root;

    ProcessorIterator<Processor> iter (root);

    // If two processors share an id, the one met first in tree order is returned.
    while (auto* p = iter.next())
        if (p->getId() == id)
            return p;

    return nullptr;
}

juce::ValueTree valueTreeFromBase64 (const juce::String& base64Text)
{
    // Module-state texts come from the clipboard, scripts and presets: neither the byte count
    // in front of the text nor the counts inside the tree are trusted.
    juce::MemoryBlock mb;

    // An empty block counts as a failed decode, so the reader below is called only with at least
    // one byte. Callers recognise failure by the invalid tree.
    if (! Base64Helpers::decodeMemoryBlock (base64Text, mb) || mb.isEmpty())
        return {};

    return ValueTreeReader::readFromGZIPData (mb.getData(), mb.getSize());
}

//==============================================================================
juce::StringArray ProcessorHelpers::getIdsWithDataKind (Processor* root, int dataKind)
{
    juce::StringArray ids;

    // The kind arrives as a plain int, so it is range-checked before the cast to the enum. An
    // unknown kind gives an empty list.
    if (! juce::isPositiveAndBelow (dataKind, kurn::ExternalData::numDataTypes))
        return ids;

    const auto kind = (kurn::ExternalData::DataType) dataKind;
    ProcessorIterator<Processor> iter (root);

    // A processor without external data fails the cast and is skipped. One that could hold the
    // kind but has no object of it at the moment is skipped too.
    while (auto* p = iter.next())
        if (auto* holder = dynamic_cast<ProcessorWithExternalData*> (p))
            if (holder->getNumDataObjects (kind) > 0)
                ids.add (p->getId());

    return ids;
}

juce::StringArray ProcessorHelpers::getConnectableProcessorIds (Processor* processor)
{
    juce::StringArray ids;
    // The blank entry is added before the null check, so the list is never empty: entry 0 stands
    // for no processor and real ids start at 1.
    ids.add (" ");

    if (processor == nullptr)
        return ids;

    ProcessorIterator<Processor> iter (Processor::getMainSynthChainAsProcessor (processor->getMainController()));

    while (auto* p = iter.next())
    {
        if (p == processor)
            continue;

        // A synth chain is a chain and a sound generator at once. Testing for Chain alone would
        // drop such modules from the list together with the internal chains.
        if (dynamic_cast<Chain*> (p) != nullptr && ! isSoundGenerator (p))
            continue;

        ids.add (p->getId());
    }

    return ids;
}

// A null processor is no chain, so the answer for it is true.
bool ProcessorHelpers::canBeHidden (const Processor* processor)
{
    // Synth chains and groups are sound generators; the other chains belong to a module.
    return dynamic_cast<const Chain*> (processor) == nullptr || isSoundGenerator (processor);
}

juce::Array<juce::WeakReference<Processor>> ProcessorHelpers::getGlobalModulators (Processor* root)
{
    // The entries are weak references: one turns null when its modulator is deleted, so users of
    // the list must check each entry before use.
    juce::Array<juce::WeakReference<Processor>> list;

    // The container is a module of its own area: found by its type id.
    ProcessorIterator<ModulatorSynth> it (root);

    while (auto* synth = it.next())
    {
        if (synth->getType() != ProcessorHelperIds::globalModulatorContainerType)
            continue;

        if (auto* gainChain = synth->getChildProcessor (1))
            for (int i = 0; i < gainChain->getNumChildProcessors(); ++i)
                list.add (gainChain->getChildProcessor (i));

        // Ends the walk at the first container, even when that one has no gain chain or an empty
        // one. Modulators of a second container are never mixed into the list.
        break;
    }

    return list;
}

//==============================================================================
juce::String ProcessorHelpers::getDisplayNameOrId (const Processor* processor)
{
    if (processor == nullptr)
        return {};

    // The display name exists only on modulator chains. An empty one falls through to the id, so
    // the result is not blank just because no name was set.
    if (auto* chain = dynamic_cast<const ModulatorChain*> (processor))
        if (chain->getDisplayName().isNotEmpty())
            return chain->getDisplayName();

    return processor->getId();
}

void ProcessorHelpers::renameProcessor (Processor* processor, const juce::String& newName)
{
    if (processor == nullptr)
        return;

    // This branch must return before the code below, which would overwrite the id of the chain
    // with the display name.
    if (auto* chain = dynamic_cast<ModulatorChain*> (processor))
    {
        chain->setDisplayName (newName);
        chain->setId (chain->getId());
        return;
    }

    // Setting an unchanged id is avoided, so that a rename to the same name has no effect.
    if (processor->getId() != newName)
        processor->setId (newName);
}

//==============================================================================
juce::StringArray ProcessorHelpers::getParameterIdList (const Processor* processor)
{
    juce::StringArray ids;

    if (processor == nullptr)
        return ids;

    // The position in this list is not a parameter index. The special names come first, so
    // attribute 0 stands at position 2, or at position 3 for a modulator. Use findParameterIndex
    // to get from a name to its index.
    ids.add (ProcessorHelperIds::bypass);
    ids.add (ProcessorHelperIds::enabled);

    if (dynamic_cast<const Modulator*> (processor) != nullptr)
        ids.add (ProcessorHelperIds::intensity);

    for (int i = 0; i < processor->getNumAttributes(); ++i)
        ids.add (processor->getParameterId (i).toString());

    return ids;
}

int ProcessorHelpers::findParameterIndex (const Processor* processor, const juce::String& parameterId)
{
    // The special names are compared before the null check and before the attributes. "Bypass"
    // therefore gives -3 without a processor, and an attribute of the same name would not be
    // reached.
    if (parameterId == ProcessorHelperIds::intensity)   return intensityIndex;
    if (parameterId == ProcessorHelperIds::bypass)      return bypassIndex;
    if (parameterId == ProcessorHelperIds::enabled)     return enabledIndex;

    if (processor == nullptr)
        return -1;

    // The comparison is exact and case-sensitive. With equal identifiers the lowest index wins.
    for (int i = 0; i < processor->getNumAttributes(); ++i)
        if (processor->getParameterId (i).toString() == parameterId)
            return i;

    return -1;
}

juce::String ProcessorHelpers::getParameterDisplayName (const Processor* processor, int index)
{
    if (processor == nullptr)
        return {};

    // A scripted interface may name its host parameters itself.
    if (auto* holder = dynamic_cast<const ScriptInterfaceStateHolder*> (processor))
    {
        // An empty name means that the interface has none for this index. The attribute's own
        // identifier is then used, as for modules without an interface.
        const auto name = holder->getPluginParameterName (index);

        if (name.isNotEmpty())
            return name;
    }

    return processor->getParameterId (index).toString();
}

//==============================================================================
juce::String ProcessorHelpers::valueTreeToBase64 (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream compressed;

    {
        // Flushing a GZIP compressor stream finishes it, so nothing may be written to it after
        // that. The inner scope destroys it before the compressed bytes are read below.
        juce::GZIPCompressorOutputStream zipper (compressed, gzipCompressionLevel);
        tree.writeToStream (zipper);
        zipper.flush();
    }

    // This is JUCE's own text form, with the byte count and a dot in front of the characters, and
    // not standard base64. Other base64 decoders cannot read it.
    return compressed.getMemoryBlock().toBase64Encoding();
}

juce::String ProcessorHelpers::getBase64String (const Processor* processor, bool copyToClipboard, bool scriptContentOnly)
{
    if (processor == nullptr)
        return {};

    // Interface state goes into scripts and presets as it is, never to the clipboard.
    if (scriptContentOnly)
    {
        // This path returns before the clipboard code, so copyToClipboard has no effect together
        // with scriptContentOnly.
        if (auto* holder = dynamic_cast<const ScriptInterfaceStateHolder*> (processor))
            return valueTreeToBase64 (holder->exportInterfaceValues());

        return {};
    }

    const auto text = valueTreeToBase64 (processor->exportState());

    // Only the clipboard copy has the quotes, which let it be pasted into a script as a string
    // literal. The returned text goes without them, since restoreFromBase64String takes the bare
    // form.
    if (copyToClipboard)
        copyToSystemClipboard ("\"" + text + "\"");

    return text;
}

void ProcessorHelpers::restoreFromBase64String (Processor* processor, const juce::String& base64String, bool scriptContentOnly)
{
    if (processor == nullptr)
        return;

    if (scriptContentOnly)
    {
        // The cast comes first, so the text is not decoded at all for a processor without a script
        // interface.
        if (auto* holder = dynamic_cast<ScriptInterfaceStateHolder*> (processor))
            holder->restoreInterfaceValues (valueTreeFromBase64 (base64String));

        return;
    }

    const auto tree = valueTreeFromBase64 (base64String);
    const auto storedId = tree.getProperty (ProcessorIds::ID).toString();
    // This must be a copy taken before the id changes below, as it is the only record of the name
    // to return to.
    const auto ownId = processor->getId();

    // The processor bears the stored id while its state is restored. For example, a module "LFO 2"
    // given the text of "LFO 1" is called "LFO 1" during restoreState and "LFO 2" again at the
    // end.
    if (storedId.isNotEmpty())
        processor->setId (storedId);

    processor->restoreState (tree);

    processor->setId (ownId);
}

//==============================================================================
juce::String ProcessorHelpers::createScriptReference (const Processor* processor, bool copyToClipboard)
{
    juce::String typeWord;

    // The first family that matches decides the word, with sound generators tested first. Null
    // fails each cast and ends in the empty result.
    if (isSoundGenerator (processor))                                   typeWord = "ChildSynth";
    else if (dynamic_cast<const Modulator*> (processor) != nullptr)     typeWord = "Modulator";
    else if (dynamic_cast<const MidiProcessor*> (processor) != nullptr) typeWord = "MidiProcessor";
    else if (dynamic_cast<const EffectProcessor*> (processor) != nullptr) typeWord = "Effect";
    else
        return {};

    return createScriptReference (processor, typeWord, copyToClipboard);
}

juce::String ProcessorHelpers::createScriptReference (const Processor* processor, const juce::String& typeWord, bool copyToClipboard)
{
    if (processor == nullptr)
        return {};

    // Only the variable name loses characters. The quoted id stays complete, because the script
    // looks the module up by it: "LFO 1" becomes the variable LFO1 but is still requested as "LFO
    // 1".
    const auto& id = processor->getId();
    const auto variableName = id.removeCharacters (ProcessorHelperIds::forbiddenVariableCharacters);

    juce::String line;
    line << "const var " << variableName << " = Synth.get" << typeWord << "(" << id.quoted() << ");";

    if (copyToClipboard)
        copyToSystemClipboard (line);

    return line;
}

//==============================================================================
MarkdownLink ProcessorHelpers::getDocumentationLink (const Processor* processor)
{
    juce::String path ("/orvo-modules/");

    // The three chain tests come before the module families and return at once, so a chain gets
    // its category page whatever else it derives from.
    if (dynamic_cast<const ModulatorChain*> (processor) != nullptr)
        return MarkdownLink (juce::File(), path + "modulators/");

    if (dynamic_cast<const EffectProcessorChain*> (processor) != nullptr)
        return MarkdownLink (juce::File(), path + "effects/");

    if (dynamic_cast<const MidiProcessorChain*> (processor) != nullptr)
        return MarkdownLink (juce::File(), path + "midi-processors/");

    if (dynamic_cast<const Modulator*> (processor) != nullptr)
    {
        path << "modulators/";

        // Modulators have one more folder level than the other families. A modulator of none of
        // these three kinds stays directly under "modulators/".
        if (dynamic_cast<const TimeVariantModulator*> (processor) != nullptr)     path << "time-variant-modulators/";
        else if (dynamic_cast<const VoiceStartModulator*> (processor) != nullptr) path << "voice-start-modulators/";
        else if (dynamic_cast<const EnvelopeModulator*> (processor) != nullptr)   path << "envelopes/";
    }
    else if (dynamic_cast<const MidiProcessor*> (processor) != nullptr)
        path << "midi-processors/";
    else if (dynamic_cast<const EffectProcessor*> (processor) != nullptr)
        path << "effects/";
    else
        path << "sound-generators/";

    // The casts above accept null, so this is the first place where the pointer would be
    // dereferenced and has to be tested.
    const auto typeId = processor != nullptr ? processor->getType().toString() : juce::String();
    return MarkdownLink (juce::File(), path + "list/" + MarkdownLink::getSanitizedFilename (typeId));
}

//==============================================================================
void ProcessorHelpers::ensureBufferSize (juce::AudioSampleBuffer& buffer, int samplesNeeded)
{
    // Returning here keeps the samples in the buffer. They are lost only when the size really
    // changes, so callers must not count on either a cleared or a preserved buffer.
    if (samplesNeeded <= 0 || buffer.getNumSamples() == samplesNeeded)
        return;

    const auto wrapper = juce::PluginHostType::getPluginLoadedAs();
    const auto takesExactSize = wrapper == juce::AudioProcessor::wrapperType_VST3
                             || wrapper == juce::AudioProcessor::wrapperType_AudioUnitv3;

    // With 512 samples in the buffer and 256 needed, most hosts keep the 512. Under VST3 and AUv3
    // the code goes on and sets exactly 256.
    if (! takesExactSize && buffer.getNumSamples() > samplesNeeded)
        return;

    // The last argument forbids reuse of the old allocation, so a changed size means new memory.
    // The number of channels stays as it was.
    buffer.setSize (buffer.getNumChannels(), samplesNeeded, true, true, false);
    buffer.clear();
}

void ProcessorHelpers::connectTableEditor (ComplexDataUIBase::EditorBase& tableEditor, Processor* processor, int index)
{
    // The cast also covers a null processor. In both cases the editor keeps the table it had.
    if (auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (processor))
        tableEditor.setComplexDataUIBase (holder->getTable (index));
}

} // namespace orvo
