/*
 * Turns the collected entries of a module type into markdown and into help buttons that show it.
 * Entries come from hand-written rows through createEntry() or from a live processor through
 * fillMissingParameters(), which has to run before the text is built, because the tables read both
 * lists as they stand at that moment. getFullMarkdownText() puts title and description in front of
 * the tables, and createHelpButton() passes the result to a button. Single-parameter lookups go
 * through getParameter(), which checks the position.
 */
#include "engine/processors/documentation/ProcessorDocumentation.h"

#include "engine/processors/base/Processor.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/markdown/MarkdownGlobalPathProvider.h"

namespace orvo
{

juce::String ProcessorDocumentation::Entry::createHeading (int level) const
{
    juce::String s;

    switch (level)
    {
        case 1:  s << "# "; break;
        case 2:  s << "## "; break;
        case 3:  s << "### "; break;
        default: break;
    }

    s << " " << name << "\n";
    // The two spaces before the newline are a markdown line break; without them the id and the
    // following text would run together in one paragraph.
    s << "Scripting ID: `" << id.toString() << "`  \n";
    s << "  \n";
    s << description;
    return s;
}

ProcessorDocumentation::Entry ProcessorDocumentation::createEntry (const Row& row)
{
    Entry e;
    e.index = row.index;
    // juce::Identifier asserts on empty text in debug builds, so a row needs a non-empty id. The
    // strings are copied, so the entry does not depend on the row's lifetime.
    e.id = juce::Identifier (row.id);
    e.name = row.name;
    e.description = row.description;
    return e;
}

//==============================================================================
juce::Identifier ProcessorDocumentation::getParameterId (int position) const
{
    if (auto* e = getParameter (position))
        return e->id;

    return {};
}

const ProcessorDocumentation::Entry* ProcessorDocumentation::getParameter (int position) const
{
    // The pointer refers to the array's own storage, so it holds only until the list is next added
    // to or sorted.
    return juce::isPositiveAndBelow (position, parameters.size()) ? &parameters.getReference (position)
                                                                 : nullptr;
}

void ProcessorDocumentation::fillMissingParameters (Processor* processor)
{
    jassert (processor != nullptr);

    for (int i = parameterOffset; i < processor->getNumAttributes(); ++i)
    {
        Entry e;
        e.index = i;
        e.id = processor->getParameterId (i);
        e.name = e.id.toString();
        e.description = processor->getParameterDescription (i);
        parameters.add (e);
    }

    for (int j = chainOffset; j < processor->getNumOwnChains(); ++j)
    {
        auto* chainProcessor = processor->getChildProcessor (j);

        if (chainProcessor == nullptr)
            continue;

        Entry e;
        e.index = j;
        e.name = chainProcessor->getId();
        e.description = "-";
        // Stays in place unless the child is a Chain whose factory type has a constrainer; then
        // that constrainer's description replaces it, e.g. "No poly FX".
        e.restriction = "All types";

        if (auto* chain = dynamic_cast<Chain*> (chainProcessor))
            if (auto* factory = chain->getFactoryType())
                if (auto* constrainer = factory->getConstrainer())
                    e.restriction = constrainer->getDescription();

        chains.add (e);
    }

    // The sort is stable, so parameters with equal indexes keep the order in which they were
    // added. The chain list is not sorted.
    std::stable_sort (parameters.begin(), parameters.end(), [] (const Entry& a, const Entry& b)
    {
        return a.index < b.index;
    });
}

juce::String ProcessorDocumentation::getMarkdownText() const
{
    juce::String s;

    // The offset counts list positions here: with offset 2 and five entries the rows are positions
    // 2, 3 and 4, and with two entries the whole section is left out, heading included.
    if (parameters.size() > parameterOffset)
    {
        s << "## Parameters \n";
        s << "| `#` | ID | Description |\n";
        s << "| - | --- | ----------- |\n";

        for (int i = parameterOffset; i < parameters.size(); ++i)
        {
            const auto& e = parameters.getReference (i);
            // The text goes in unescaped, so a "|" or a line break inside a description would
            // break up the table row.
            s << "| " << e.index << " | " << "`" << e.id.toString() << "`" << " | " << e.description << " |" << "\n";
        }
    }

    if (chains.size() > chainOffset)
    {
        s << "## Chains \n";
        s << "| `#` | ID | Restriction | Description |\n";
        s << "| - | --- | ----- | ----------- |\n";

        for (int i = chainOffset; i < chains.size(); ++i)
        {
            const auto& e = chains.getReference (i);
            s << "| " << e.index << " | " << e.name << " | " << e.restriction << " | " << e.description << " |" << "\n";
        }
    }

    return s;
}

juce::String ProcessorDocumentation::getFullMarkdownText() const
{
    return "# " + title + "\n" + description + "\n" + getMarkdownText();
}

std::unique_ptr<MarkdownHelpButton> ProcessorDocumentation::createHelpButton() const
{
    auto button = std::make_unique<MarkdownHelpButton>();
    button->setHelpText (getFullMarkdownText());

    // Icon links draw from the shared path factories, where the interface puts the processor icons.
    button->addImageProvider (new MarkdownParser::GlobalPathProvider (button->getParser()));
    return button;
}

MarkdownHelpButton* ProcessorDocumentation::createHelpButtonForParameter (int position, juce::Component* attachedComponent) const
{
    const auto* entry = getParameter (position);

    if (entry == nullptr)
        return nullptr;

    if (attachedComponent != nullptr)
        return MarkdownHelpButton::createAndAttachToComponent (attachedComponent, entry->createHeading (2));

    auto* button = new MarkdownHelpButton();
    button->setHelpText (entry->createHeading (2));
    return button;
}

} // namespace orvo
