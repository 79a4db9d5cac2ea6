// Feeds arbitrary bytes, as a file's text, to the guarded XML parser and turns what it accepts
// into a value tree, as the settings, preset and sample-map readers do. Where it refuses a text
// that JUCE's parser is safe to run on, JUCE's parser must refuse it too.
#include "engine/foundation/helpers/Utf8Text.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "fuzz/FuzzCorpus.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
    int getDepth (const juce::XmlElement& element)
    {
        int deepest = 0;

        for (auto* child : element.getChildIterator())
            deepest = juce::jmax (deepest, getDepth (*child));

        return deepest + 1;
    }

    /** A preset with this many modules; a thousand make a file of a large preset's size. */
    juce::String createSeedDocument (int numModules)
    {
        juce::ValueTree preset ("Preset");
        preset.setProperty ("Name", "A \"quoted\" <name> & more\ttab", nullptr);

        juce::ValueTree modules ("Modules");

        for (int i = 0; i < numModules; ++i)
            modules.appendChild (juce::ValueTree ("Module").setProperty ("ID", "Sine " + juce::String (i), nullptr)
                                                          .setProperty ("Gain", 0.25, nullptr), nullptr);

        preset.appendChild (modules, nullptr);
        return preset.toXmlString();
    }

    /** A sample map whose samples each carry a name of their own. */
    juce::String createManyNames (int numNames)
    {
        juce::MemoryOutputStream text;
        text << "<samplemap>";

        for (int i = 0; i < numNames; ++i)
            text << "<s" << i << " v" << i << "=\"1\"/>";

        text << "</samplemap>";
        return text.toString();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (createSeedDocument (1)),
        FuzzCorpus::fromText (createSeedDocument (1000)),
        FuzzCorpus::fromText ("<a><!-- c --><?pi x?><b x='1'/>text &amp; &#65;&#x42;<![CDATA[<raw>]]></a>"),
        // One element of many attributes, and more different names than the reader takes.
        FuzzCorpus::fromText ("<Preset " + juce::String::repeatedString ("a=\"1\" ", 20000) + "base64:b=\"1.AA\"/>"),
        FuzzCorpus::fromText (createManyNames (orvo::XmlReader::maxNames + 1)),
        // A block of zero bytes as a value tree writes it: its characters are dots.
        FuzzCorpus::fromText ("<Preset base64:data=\"4.......\" base64:b=\"2.A.A\"/>"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) size);
    std::unique_ptr<juce::XmlElement> xml;
    const auto result = orvo::XmlReader::parse (text, xml);

    if (result.wasOk() != (xml != nullptr))
        __builtin_trap();

    if (xml != nullptr)
    {
        if (getDepth (*xml) > orvo::XmlReader::maxDepth)
            __builtin_trap();

        juce::ValueTree::fromXml (*xml);
    }

    if (xml != nullptr)
        return 0;

    // A refused text that JUCE's parser can be run on safely: it nests at most once per '<',
    // and it reads some entities past the text's end, broken UTF-8 likewise, and processing
    // instructions among the text of an element for ever.
    const auto* raw = text.toRawUTF8();
    const auto numBytes = std::strlen (raw);

    if (numBytes > 64 * 1024 || ! orvo::Utf8Text::isValid (raw, numBytes) || text.containsChar ('&') || text.contains ("<?"))
        return 0;

    if (std::count (raw, raw + numBytes, '<') > orvo::XmlReader::maxDepth)
        return 0;

    // Byte blocks and names past the bound are refused in texts JUCE takes, by design.
    if (result.getErrorMessage().contains ("different names") || result.getErrorMessage().contains ("block of bytes"))
        return 0;

    // A document type is the one thing refused that JUCE takes without an error.
    if (juce::XmlDocument::parse (text) != nullptr && ! text.contains ("<!DOCTYPE"))
        __builtin_trap();

    return 0;
}
