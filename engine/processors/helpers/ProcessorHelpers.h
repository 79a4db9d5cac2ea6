#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/foundation/dispatch/DispatchType.h"
#include "engine/markdown/MarkdownLink.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

class Processor;

/** The processor at or below the root whose id is exactly the id (the root first, then the
    tree in pre-order), or null. Takes the iterator lock for its snapshot.
*/
Processor* findProcessorWithId (Processor* root, const juce::String& id);

/** The tree from its compressed base64 form (ProcessorHelpers::valueTreeToBase64); an
    invalid tree when the text does not decode.
*/
juce::ValueTree valueTreeFromBase64 (const juce::String& base64Text);

//==============================================================================
/** The stateless operations on processors that editors, scripts and services share:
    listing processors and parameters, the compact text form of a processor's state, the
    declaration line a script uses to reach a module, and growing scratch buffers.
*/
struct ProcessorHelpers
{
    /** The parameter indexes that stand for a modulator's intensity, the bypass flag and
        the enabled flag instead of an attribute.
    */
    enum SpecialParameterIndex
    {
        intensityIndex = -2,
        bypassIndex = -3,
        enabledIndex = -4
    };

    //==============================================================================
    /** The ids, in tree order, of the processors at or below the root that hold at least one
        external data object of the kind.
    */
    static juce::StringArray getIdsWithDataKind (Processor* root, int dataKind);

    /** " " (no processor), then the ids of the main synth chain and everything below it,
        except the processor itself and chains that are not sound generators.
    */
    static juce::StringArray getConnectableProcessorIds (Processor* processor);

    /** False only for MIDI, modulator and effect chains. */
    static bool canBeHidden (const Processor* processor);

    /** The modulators of the gain chain of the first global modulator container below the
        root, in order; empty when there is none.
    */
    static juce::Array<juce::WeakReference<Processor>> getGlobalModulators (Processor* root);

    //==============================================================================
    /** For a modulator chain its display name when it has one, else its id; for any other
        processor its id.
    */
    static juce::String getDisplayNameOrId (const Processor* processor);

    /** Gives a modulator chain a new display name (its id stays, and is published again so
        that the editors show the name); gives any other processor the new id when it differs.
    */
    static void renameProcessor (Processor* processor, const juce::String& newName);

    //==============================================================================
    /** "Bypass", "Enabled", "Intensity" for modulators, then every attribute's identifier. */
    static juce::StringArray getParameterIdList (const Processor* processor);

    /** -2 for "Intensity", -3 for "Bypass", -4 for "Enabled"; otherwise the first attribute
        with that identifier, or -1.
    */
    static int findParameterIndex (const Processor* processor, const juce::String& parameterId);

    /** The name an attribute is shown with: for a module with a script interface the
        "pluginParameterName" of the component at the index when it has one, else the
        attribute's identifier; empty for null.
    */
    static juce::String getParameterDisplayName (const Processor* processor, int index);

    /** The dispatch type of script-facing attribute setters. */
    static dispatch::DispatchType getAttributeNotificationType() noexcept    { return dispatch::DispatchType::async; }

    /** Attaches a table editor to the processor's table at the index when the processor holds
        external data; nothing otherwise.
    */
    static void connectTableEditor (ComplexDataUIBase::EditorBase& tableEditor, Processor* processor, int index);

    //==============================================================================
    /** The tree's stream form, GZIP-compressed at level 9, as base64 text. */
    static juce::String valueTreeToBase64 (const juce::ValueTree& tree);

    /** The processor's exported state as compact text (empty for script interface state when
        it has no script interface). With copyToClipboard the text also goes to the clipboard,
        enclosed in double quotes.
    */
    static juce::String getBase64String (const Processor* processor, bool copyToClipboard = false,
                                         bool scriptContentOnly = false);

    /** Restores the processor from such a text; the processor keeps its own id. With
        scriptContentOnly only the values of its script interface are restored (nothing
        when it has none).
    */
    static void restoreFromBase64String (Processor* processor, const juce::String& base64String,
                                         bool scriptContentOnly = false);

    //==============================================================================
    /** The script line that declares a variable for the module, e.g.
        const var LFO1 = Synth.getModulator("LFO 1"); empty for a processor of another family.
    */
    static juce::String createScriptReference (const Processor* processor, bool copyToClipboard = false);

    /** The same line with the given type word. */
    static juce::String createScriptReference (const Processor* processor, const juce::String& typeWord,
                                               bool copyToClipboard = false);

    /** Keeps a literal type word from choosing the bool form above. */
    static juce::String createScriptReference (const Processor* processor, const char* typeWord,
                                               bool copyToClipboard = false)
    {
        return createScriptReference (processor, juce::String (typeWord), copyToClipboard);
    }

    /** The page of the module's type in the module reference (a root-less link such as
        /orvo-modules/effects/list/<type>); the three chains link to their category pages.
    */
    static MarkdownLink getDocumentationLink (const Processor* processor);

    //==============================================================================
    /** Grows the buffer to the number of samples (clearing it); it never shrinks, except
        inside a VST3 or AUv3 plug-in host, where it takes the size exactly.
    */
    static void ensureBufferSize (juce::AudioSampleBuffer& buffer, int samplesNeeded);
};

} // namespace orvo
