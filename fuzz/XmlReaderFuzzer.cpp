// Feeds arbitrary bytes, as a file's text, to the guarded XML parser and turns what it accepts
// into a value tree, as the settings, preset and sample-map readers do. Where JUCE's parser is
// safe to run as well (too few tags to nest deeply, no entities), both must agree.
#include "engine/foundation/helpers/XmlReader.h"
#include "fuzz/FuzzCorpus.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>

namespace
{
    int getDepth (const juce::XmlElement& element)
    {
        int deepest = 0;

        for (auto* child : element.getChildIterator())
            deepest = juce::jmax (deepest, getDepth (*child));

        return deepest + 1;
    }

    juce::String createSeedDocument()
    {
        juce::ValueTree preset ("Preset");
        preset.setProperty ("Name", "A \"quoted\" <name> & more\ttab", nullptr);

        juce::ValueTree modules ("Modules");
        modules.appendChild (juce::ValueTree ("Module").setProperty ("ID", "Sine", nullptr).setProperty ("Gain", 0.25, nullptr), nullptr);
        preset.appendChild (modules, nullptr);
        return preset.toXmlString();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (createSeedDocument()),
        FuzzCorpus::fromText ("<a><!-- c --><?pi x?><b x='1'/>text &amp; &#65;&#x42;<![CDATA[<raw>]]></a>"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto xml = orvo::XmlReader::parse (text);

    if (xml != nullptr)
    {
        if (getDepth (*xml) > orvo::XmlReader::maxDepth)
            __builtin_trap();

        juce::ValueTree::fromXml (*xml);
    }

    // JUCE's parser nests at most once per '<' and misreads some entities past the text's end.
    if (text.containsChar ('&') || text.indexOfChar ('<') < 0 || text.length() > 64 * 1024)
        return 0;

    int numTags = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<')
            ++numTags;

    if (numTags > orvo::XmlReader::maxDepth)
        return 0;

    const auto byJuce = juce::XmlDocument::parse (text);

    // A document type is the one thing refused that JUCE would take.
    if (xml == nullptr && byJuce != nullptr && ! text.contains ("<!DOCTYPE"))
        __builtin_trap();

    if (xml != nullptr && (byJuce == nullptr || ! xml->isEquivalentTo (byJuce.get(), false)))
        __builtin_trap();

    return 0;
}
