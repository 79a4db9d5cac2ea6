#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <unordered_set>

namespace orvo
{

class ModulatorSampler;
class SfzPreprocessor;

/** Turns an SFZ instrument file into a "samplemap" tree: one "sample" child per region, with
    the opcodes it sets or inherits from its group, master, global and control sections.

    The SFZ data provider and the scripting API's sampler object use it. Only the text is read
    (with the files it includes); the sample files are referenced by path, never opened, and
    must lie in the SFZ file's folder. Opcodes and headers the map can't hold are listed, not
    fatal. Failures throw SfzParsingError and return nothing.
*/
class SfzImporter
{
public:
    //==============================================================================
    /** The failure importSfz() throws: the line (1-based, in the file it stands in) and why. */
    struct SfzParsingError
    {
        int lineNumber = 0;
        juce::String message;

        /** "Line <n>: <message>", the text that the script's loadSfzFile() answers. */
        juce::String getErrorMessage() const    { return "Line " + juce::String (lineNumber) + ": " + message; }
    };

    //==============================================================================
    /** One header section of the file. Creating a section with a parent appends it to the
        parent's children, which keep it alive; the parent is held weakly.
    */
    class SfzOpcodeTarget  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<SfzOpcodeTarget>;
        using WeakPtr = juce::WeakReference<SfzOpcodeTarget>;

        explicit SfzOpcodeTarget (SfzOpcodeTarget* parentTarget);
        ~SfzOpcodeTarget() override;

        /** The header text, e.g. "<region>". */
        virtual juce::String getHeaderName() const = 0;

        //==============================================================================
        /** The target itself when it is of the kind, else its nearest ancestor of the kind, else
            none (also when a parent is gone).
        */
        WeakPtr findParentControl();
        WeakPtr findParentGlobal();
        WeakPtr findParentMaster();
        WeakPtr findParentGroup();

        /** The target itself when it is a global, else the first global depth-first below it. */
        WeakPtr findFirstGlobal();

        SfzOpcodeTarget* getParent() const noexcept                         { return parent.get(); }
        const juce::ReferenceCountedArray<SfzOpcodeTarget>& getChildren() const noexcept  { return children; }

        /** Opcode name to converted value, in the order they were first set. */
        juce::NamedValueSet& getOpcodes() noexcept                          { return opcodes; }
        const juce::NamedValueSet& getOpcodes() const noexcept              { return opcodes; }

        /** Appends the section as text: the indent, the header and a new line, a line
            "-name:value" per opcode, then every child one space further in.
        */
        void dumpTree (juce::String& text, int indent) const;

    private:
        template <typename TargetType>
        WeakPtr findParentOfType();

        // Declared first so that it is cleared last, after the parent, children and opcodes.
        JUCE_DECLARE_WEAK_REFERENCEABLE (SfzOpcodeTarget)

        juce::NamedValueSet opcodes;
        juce::ReferenceCountedArray<SfzOpcodeTarget> children;
        WeakPtr parent;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SfzOpcodeTarget)
    };

    struct Control  : public SfzOpcodeTarget
    {
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getHeaderName() const override     { return "<control>"; }
    };

    struct Global  : public SfzOpcodeTarget
    {
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getHeaderName() const override     { return "<global>"; }
    };

    /** The level between a global and its groups. */
    struct Master  : public SfzOpcodeTarget
    {
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getHeaderName() const override     { return "<master>"; }
    };

    struct Group  : public SfzOpcodeTarget
    {
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getHeaderName() const override     { return "<group>"; }

        juce::String name;
    };

    struct Region  : public SfzOpcodeTarget
    {
        using SfzOpcodeTarget::SfzOpcodeTarget;
        juce::String getHeaderName() const override     { return "<region>"; }
    };

    //==============================================================================
    /** With a sampler, importSfz() also loads the tree into its sample map. */
    SfzImporter (const juce::File& sfzFile, ModulatorSampler* samplerToLoadInto);
    ~SfzImporter();

    /** Parses the file, resolves inheritance and builds the "samplemap" tree; loads it into the
        sampler when there is one. Throws SfzParsingError.
    */
    juce::ValueTree importSfz();

    //==============================================================================
    /** The opcode names and headers of the file that the map can't hold, each once, in the
        order met.
    */
    const juce::StringArray& getUnsupportedOpcodes() const noexcept    { return unsupportedOpcodes; }

    /** The sample paths (as the file gives them) that lead out of the SFZ file's folder; their
        regions are left out of the map.
    */
    const juce::StringArray& getRefusedSamples() const noexcept        { return refusedSamples; }

    /** The last section made without a parent. */
    SfzOpcodeTarget* getRoot() const noexcept                           { return rootTarget.get(); }

    /** Every section made without a parent, in file order. */
    const juce::ReferenceCountedArray<SfzOpcodeTarget>& getSections() const noexcept  { return sections; }

private:
    void parse (const SfzPreprocessor& text);
    void parseLine (const juce::String& line, bool isLastLine);
    void parseHeader (const juce::String& header, bool isLastLine);
    void parseOpcodes (const std::string& lineText, size_t start, size_t end);
    void storeOpcode (const juce::String& token);
    void resolve();
    juce::ValueTree buildTree();
    void loadIntoSampler (const juce::ValueTree& tree);

    /** Makes the target the current one; without a parent it starts a section of its own. */
    void addTarget (SfzOpcodeTarget* newTarget);

    /** The nearest global of the current target; made (below the nearest control) when none. */
    SfzOpcodeTarget* getOrCreateGlobal();

    void reportUnsupported (const juce::String& name);

    [[noreturn]] void fail (const juce::String& message, int lineNumber) const;
    [[noreturn]] void fail (const juce::String& message) const      { fail (message, lineCounter); }

    const juce::File sfzFile;
    ModulatorSampler* sampler;
    int lineCounter = 0;
    SfzOpcodeTarget::Ptr currentTarget, rootTarget;
    juce::ReferenceCountedArray<SfzOpcodeTarget> sections;

    // True within the section of a header the map can't hold: its opcodes are skipped.
    bool skippingUnknownSection = false;

    juce::StringArray unsupportedOpcodes, refusedSamples;
    std::unordered_set<juce::String> reportedNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SfzImporter)
};

} // namespace orvo
