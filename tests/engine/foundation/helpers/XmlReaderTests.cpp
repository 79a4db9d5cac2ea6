/*
 * Holds XmlReader to two standards. Texts within its limits must give what juce::XmlDocument
 * gives, including null for those it rejects, so the expected results come from JUCE and aren't
 * written out by hand. Texts past the limits on depth, entities, byte blocks, encoding or number
 * of names must be refused. Two overloads are used: one returns the element or null, the other
 * fills a pointer and returns a result with the reason.
 */
#include "engine/foundation/helpers/XmlReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using orvo::XmlReader;

namespace
{
    juce::String repeat (const juce::String& text, int times)
    {
        // Appending to a juce::String measures it each time; a stream doesn't.
        juce::MemoryOutputStream result;

        for (int i = 0; i < times; ++i)
            result << text;

        return result.toUTF8();
    }

    // Exactly as many open elements as the depth given, with the text in the innermost, so
    // maxDepth and maxDepth + 1 land on either side of the limit.
    juce::String nested (int depth)
    {
        return repeat ("<a x=\"1\">", depth) + "text" + repeat ("</a>", depth);
    }

    /** Both null, or both the same element written out. */
    void expectParsedAsXmlDocumentParses (const juce::String& text)
    {
        const auto expected = juce::XmlDocument::parse (text);
        const auto actual = XmlReader::parse (text);

        // A failure leaves just this helper, so the caller goes on with its next text. It also
        // guards the lines below: past this point both are null or neither is.
        ASSERT_EQ (actual != nullptr, expected != nullptr) << text.substring (0, 80);

        if (expected != nullptr)
        {
            EXPECT_EQ (actual->toString(), expected->toString()) << text.substring (0, 80);
        }
    }
}

//==============================================================================
TEST (XmlReader, DocumentsWithinTheLimitsParseAsXmlDocumentParsesThem)
{
    // The values hold quotes, angle brackets, an ampersand, a tab, a line feed and a letter
    // outside ASCII, so the written text contains escapes that the reader has to undo.
    juce::ValueTree tree ("Preset");
    tree.setProperty ("Name", "A \"quoted\" <name> & more", nullptr);
    tree.setProperty ("Control", juce::String (juce::CharPointer_UTF8 ("tab\tnew\nline \xc3\xa4")), nullptr);
    juce::ValueTree module ("Module");
    module.setProperty ("ID", "Sine Wave", nullptr);
    tree.appendChild (module, nullptr);
    tree.appendChild (juce::ValueTree ("Empty"), nullptr);

    // Well-formed and broken texts are mixed on purpose. For the broken ones the answer itself
    // doesn't matter, as long as both parsers agree on it.
    const juce::String documents[] = {
        tree.toXmlString(),
        nested (XmlReader::maxDepth),
        "<a/>",
        "  <?xml version=\"1.0\"?>\n<!-- a comment --><?pi data?>\r\n<a b='1' c = \"2\" ><b/>text &amp; &lt;&GT;&quot;&apos;&#65;&#x42;<![CDATA[<raw>]]><!--<a><a><a>--></a>",
        "<a x=\"/>\"><b y='>'/></a>",
        "<a>\r\n<b>line\r\nbreak</b>\r\n</a>",
        "<a> <?pi?>\n<b/></a>",
        "<a x=5><b/></a>",                          // an attribute without quotes ends the element
        "<a",                                       // XmlDocument takes a cut start tag as an element
        "<a x=\"",
        "< a></a>",
        "<a></b>",
        "<a></a><b></b>",
        "text before <a/>",
        juce::String (juce::CharPointer_UTF8 ("<\xc3\xa4name \xc3\xa4=\"1\"/>")),
        "",
        "<a><b></a>",
        "<a>unclosed",
    };

    for (const auto& text : documents)
        expectParsedAsXmlDocumentParses (text);
}

TEST (XmlReader, ElementsNestAtMostTheMaximumDepth)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };

    // The siblings close themselves while each "<a>" stays open, so they must not lower the depth.
    // Likewise, if "</a>" inside a value counted as a closing tag, that text would never seem
    // deeper than one level. The last case has to be refused without using up the stack.
    const Case cases[] = {
        { "at the limit", nested (XmlReader::maxDepth), true },
        { "past the limit", nested (XmlReader::maxDepth + 1), false },
        { "past the limit with self-closing siblings", repeat ("<a><b/><c x='/>'/>", XmlReader::maxDepth + 1), false },
        { "tags inside values and comments do not nest", "<a>" + repeat ("<b x=\"<c>\"/><!--<c>--><![CDATA[<c>]]>", 1000) + "</a>", true },
        { "a closing tag inside a value closes nothing", repeat ("<a x=\"</a>\">", XmlReader::maxDepth + 1), false },
        { "two hundred thousand levels", nested (200000), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlReader::parse (c.text) != nullptr, c.accepted) << c.what;
}

// The five entities of XML itself and ordinary character references pass in the test of accepted
// documents. Refused here are names that a document type would have to declare, and references
// with no digits, no end or far more digits than a character needs.
TEST (XmlReader, DocumentTypesEntitiesOutsideXmlAndEndlessTextsAreRefused)
{
    const juce::String documents[] = {
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"settings.xml\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a x=\"&e;\"/>",
        "<a>&nbsp;</a>",
        "<a x=\"&unknown;\"/>",
        "<a>&<b>;</a>",
        "<a>&#x41",                                 // XmlDocument reads past the end of this text
        "<a x=\"&#x123456789;\"/>",
        "<a>&#1234567890123;</a>",
        "<a>&#</a>",
        "<a>&#;</a>",
        "<a><?pi x?>text</a>",                      // XmlDocument never returns from this one
    };

    for (const auto& text : documents)
        EXPECT_EQ (XmlReader::parse (text), nullptr) << text;
}

TEST (XmlReader, ByteBlocksAreAcceptedOnlyAsAValueTreeWritesThem)
{
    // What a value tree writes for a block of 5 bytes round-trips as it is.
    juce::MemoryBlock five ("abcde", 5);
    // The encoding is the size, a dot and six bits per character: 5 bytes are 40 bits, so seven
    // characters follow "5.".
    const auto written = "<a base64:data=\"" + five.toBase64Encoding() + "\"/>";

    struct Case
    {
        juce::String text;
        bool accepted;
        const char* what;
    };

    // Several cases differ from a good block in one point. Two bytes need three characters, so
    // "+2.AAA" fails for its sign alone and "2.A A" for its space alone. Sixteen characters carry
    // 96 bits, far more than a block of 1 byte holds. Without the "base64:" prefix the same kind
    // of value is plain text and isn't checked.
    const Case cases[] = {
        { written,                                              true,  "as a value tree writes it" },
        { "<a base64:data=\"0.\"/>",                          true,  "an empty block" },
        { "<a data=\"-1.AAAA\"/>",                            true,  "an ordinary attribute" },
        { "<a base64:data=\"-1.AAAA\"/>",                     false, "a negative size asks for the whole address space" },
        { "<a base64:data=\"2000000000.AA\"/>",               false, "a size its characters cannot fill" },
        { "<a base64:data=\"99999999999.AA\"/>",              false, "a size past an int" },
        { "<a base64:data=\"1.AAAAAAAAAAAAAAAA\"/>",          false, "more characters than the block holds" },
        { "<a base64:data=\"+2.AAA\"/>",                      false, "a sign" },
        { "<a base64:data=\"2.A A\"/>",                       false, "a character outside base64" },
        { "<a base64:data=\"AAAA\"/>",                        false, "no size" },
        { "<a><b><c base64:x=\"-5.A\"/></b></a>",             false, "deep inside the document" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlReader::parse (c.text) != nullptr, c.accepted) << c.what;

    auto xml = XmlReader::parse (written);
    ASSERT_NE (xml, nullptr);
    // Reading through a value tree shows that the accepted text also decodes to the same bytes,
    // under the name without its prefix.
    EXPECT_EQ (*juce::ValueTree::fromXml (*xml)["data"].getBinaryData(), five);
}

TEST (XmlReader, EveryBlockAValueTreeWritesReadsBackWhole)
{
    // A value tree's block characters include "." for six zero bits: a block with zero bytes
    // in it, as nearly every stored block has, made the whole document refused.
    juce::Random random (7);

    // Sizes 1, 2 and 3 cover each way that bytes can fall on six-bit characters: they need 2, 3
    // and 4 characters, and just the last fills them exactly.
    for (int size : { 1, 2, 3, 13, 64, 1000 })
    {
        for (const bool zeros : { true, false })
        {
            // The block starts out zeroed, so the case of zeros needs no filling.
            juce::MemoryBlock block ((size_t) size, true);

            if (! zeros)
                for (size_t i = 0; i < block.getSize(); ++i)
                    block[i] = (char) random.nextInt (256);

            juce::ValueTree tree ("Preset");
            tree.setProperty ("data", block, nullptr);
            const auto text = tree.createXml()->toString();

            std::unique_ptr<juce::XmlElement> xml;
            const auto result = XmlReader::parse (text, xml);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage() << ": " << text;
            EXPECT_EQ (*juce::ValueTree::fromXml (*xml)["data"].getBinaryData(), block) << size;
        }
    }

    // The character that JUCE's alphabet does not have stays refused.
    EXPECT_EQ (XmlReader::parse ("<a base64:data=\"2.A/A\"/>"), nullptr);
}

// In the first text f0 announces a four-byte character but dashes follow; in the second c3 lacks
// its second byte; in the third 80 continues a character that never began.
TEST (XmlReader, TextsThatAreNoUtf8AreRefused)
{
    // XmlDocument counts the comment's characters one way and steps over them another, and
    // leaves the end of the first text behind.
    const char* texts[] = { "<!--\xf0-->", "<a x=\"\xc3\"/>", "<a>\x80</a>" };

    for (const auto* text : texts)
        EXPECT_EQ (XmlReader::parse (juce::String::fromUTF8 (text, (int) std::strlen (text))), nullptr) << text;
}

TEST (XmlReader, FilesAreReadAsXmlDocumentReadsThem)
{
    juce::TemporaryFile temp;
    const auto file = temp.getFile();
    const juce::String text (juce::CharPointer_UTF8 ("<Settings Name=\"\xc3\xa4\"><Child/></Settings>"));

    // Each case writes the same temporary file in another encoding, so it is kept as a function
    // and run just before both parsers read the file; writing all three up front would leave the
    // last one alone.
    struct Case
    {
        const char* what;
        std::function<bool()> write;
    };

    const Case cases[] = {
        { "utf-8", [&] { return file.replaceWithText (text, false, false); } },
        { "utf-8 with byte-order mark", [&] { return file.replaceWithText (text, false, true); } },
        { "utf-16 with byte-order mark", [&] { return file.replaceWithText (text, true, true); } },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.write()) << c.what;

        const auto expected = juce::XmlDocument::parse (file);
        const auto actual = XmlReader::parse (file);

        ASSERT_NE (expected, nullptr) << c.what;
        ASSERT_NE (actual, nullptr) << c.what;
        EXPECT_EQ (actual->toString(), expected->toString()) << c.what;
    }

    // A file that doesn't exist gives null, like a text that can't be parsed.
    EXPECT_EQ (XmlReader::parse (file.getSiblingFile ("missing.xml")), nullptr);
}

TEST (XmlReader, AnElementOfManyAttributesParsesInATimeThatGrowsWithTheText)
{
    // One element of 100,000 attributes (a name may repeat: XmlDocument keeps them all). The
    // byte-block check once fetched each attribute by index from a linked list: minutes.
    const auto text = "<Preset " + repeat ("a=\"1\" ", 100000) + "/>";

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto xml = XmlReader::parse (text);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    ASSERT_NE (xml, nullptr);
    // The full count shows that the speed isn't won by dropping or merging attributes of the same
    // name.
    EXPECT_EQ (xml->getNumAttributes(), 100000);
    EXPECT_LT (elapsed, 10000.0);
}

TEST (XmlReader, DocumentsOfMoreDifferentNamesThanTheBoundAreRefusedWithAnError)
{
    // JUCE's table of names is shared by the whole program and grows in a time that grows with
    // it: a sample map of 40,000 names took most of a minute.
    const auto document = [] (int numElementNames, int numAttributeNames)
    {
        juce::MemoryOutputStream text;
        text << "<samplemap";

        // Attribute names start with "a" and element names with "e", so no name occurs in both
        // groups and the two counts simply add up.
        for (int i = 0; i < numAttributeNames; ++i)
            text << " a" << i << "=\"1\"";

        text << ">";

        for (int i = 0; i < numElementNames; ++i)
            text << "<e" << i << "/>";

        text << "</samplemap>";
        return text.toString();
    };

    struct Case
    {
        // With a bound of 8192, 4096 elements and 4095 attributes plus the document element make
        // exactly 8192 and pass; one attribute more makes 8193.
        int numElementNames, numAttributeNames;
        bool accepted;
    };

    // The document element's own name counts as one.
    const Case cases[] = {
        { 0, XmlReader::maxNames - 1, true },
        { 0, XmlReader::maxNames, false },
        { XmlReader::maxNames / 2, XmlReader::maxNames / 2 - 1, true },
        { XmlReader::maxNames / 2, XmlReader::maxNames / 2, false },
        { 40000, 0, false },
    };

    for (const auto& c : cases)
    {
        // A new, null pointer for each case, so an element found after a refusal could only have
        // come from that call.
        std::unique_ptr<juce::XmlElement> xml;
        const auto result = XmlReader::parse (document (c.numElementNames, c.numAttributeNames), xml);

        EXPECT_EQ (result.wasOk(), c.accepted) << c.numElementNames << " " << c.numAttributeNames;
        EXPECT_EQ (xml != nullptr, c.accepted);

        if (! c.accepted)
        {
            // The number is written out and doesn't follow maxNames, so changing the bound means
            // changing this text too.
            EXPECT_EQ (result.getErrorMessage(), "The document has more than 8192 different names");
        }
    }

    // The same names many times over are a few names.
    EXPECT_NE (XmlReader::parse ("<a>" + repeat ("<b x=\"1\"/>", 20000) + "</a>"), nullptr);
}
