#pragma once

#include "engine/markdown/MarkdownHelpButton.h"

#include <memory>

namespace orvo
{

class Processor;

/** The reference text of one module type: a title, a description and two tables, one for
    the parameters (attributes) and one for the internal chains, rendered as markdown.

    Sound-generator types return one from Processor::createDocumentation(); their
    documentation subclasses fill the title, the description lines and hand-written entries
    in their constructors, and fillMissingParameters() adds the rest from a module.
*/
class ProcessorDocumentation
{
public:
    //==============================================================================
    /** One row of a table: an attribute or an internal chain. Two entries are the same when
        their ids are equal.
    */
    struct Entry
    {
        /** The markdown heading of the entry for its help text: level 1 to 3 give "# " to
            "### " (other levels no marker), then the name, the scripting id and the
            description.
        */
        juce::String createHeading (int level) const;

        bool operator== (const Entry& other) const noexcept     { return id == other.id; }
        bool operator!= (const Entry& other) const noexcept     { return ! operator== (other); }

        int index = 0;               ///< the attribute or chain index
        juce::Identifier id;         ///< the scripting id
        juce::String name;
        juce::String description;
        juce::String restriction;    ///< what a chain accepts
    };

    /** A hand-written table row, as types list their own attributes and chains. */
    struct Row
    {
        int index;
        const char* id;
        const char* name;
        const char* description;
    };

    /** The entry of a row (no restriction). */
    static Entry createEntry (const Row& row);

    ProcessorDocumentation() = default;
    virtual ~ProcessorDocumentation() = default;

    //==============================================================================
    void setName (const juce::String& newTitle)         { title = newTitle; }

    /** Appends a line of the description. */
    void addLine (const juce::String& text)             { description << text << "\n"; }

    void addParameter (const Entry& e)                  { parameters.add (e); }
    void addChain (const Entry& e)                      { chains.add (e); }

    /** Entries below these list positions are left out of the tables, and automatic filling
        starts at these indexes.
    */
    void setOffset (int newParameterOffset, int newChainOffset)
    {
        parameterOffset = newParameterOffset;
        chainOffset = newChainOffset;
    }

    int getNumParameters() const noexcept               { return parameters.size(); }

    /** The id of the parameter entry at that list position (null outside). */
    juce::Identifier getParameterId (int position) const;

    /** The parameter entry at that list position, or null. */
    const Entry* getParameter (int position) const;

    //==============================================================================
    /** Appends an entry for every attribute and internal chain of the processor from the
        offsets on, then sorts the parameters by index.
    */
    void fillMissingParameters (Processor* processor);

    /** The parameter and chain tables. */
    juce::String getMarkdownText() const;

    /** The title line, the description and the tables. */
    juce::String getFullMarkdownText() const;

    /** A help button that shows the full text. */
    std::unique_ptr<MarkdownHelpButton> createHelpButton() const;

    /** A help button that shows the heading of the parameter at that list position; null for
        a position outside the list. Given a component, the button is attached to it and
        belongs to it (it is deleted with the component); otherwise the caller owns it.
    */
    MarkdownHelpButton* createHelpButtonForParameter (int position, juce::Component* attachedComponent) const;

    juce::String getTitle() const                       { return title; }
    juce::String getDescription() const                 { return description; }

private:
    //==============================================================================
    juce::String description;
    int parameterOffset = 0;
    int chainOffset = 0;
    juce::String title;
    juce::Array<Entry> parameters;
    juce::Array<Entry> chains;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorDocumentation)
};

} // namespace orvo
