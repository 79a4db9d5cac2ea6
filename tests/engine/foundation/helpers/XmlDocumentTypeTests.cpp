#include "engine/foundation/helpers/XmlDocumentType.h"
#include "engine/foundation/helpers/XmlReader.h"

#include <gtest/gtest.h>

namespace orvo
{

// Only a declaration that names the type, where JUCE's parser reads one, goes; one that
// declares entities or stands anywhere else stays for the reader to refuse.
TEST (XmlDocumentType, OnlyADeclarationThatNamesTheTypeIsTakenOut)
{
    struct Case { const char* text; const char* result; };
    const Case cases[] = {
        { "<!DOCTYPE html><a/>",                                              "<a/>" },
        { "<?xml version=\"1.0\"?>\n<!DOCTYPE f SYSTEM \"f.dtd\">\n<f/>",     "<?xml version=\"1.0\"?>\n\n<f/>" },
        { " <!-- c --> <?pi x?>\n<!DOCTYPE a><a/>",                           " <!-- c --> <?pi x?>\n<a/>" },
        { "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",                       "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>" },
        { "<!DOCTYPE a <!ENTITY e \"x\">><a/>",                               "<!DOCTYPE a <!ENTITY e \"x\">><a/>" },
        { "<!DOCTYPE a",                                                      "<!DOCTYPE a" },
        { "<a/><!DOCTYPE b>",                                                 "<a/><!DOCTYPE b>" },
        { "<!-- <!DOCTYPE a>",                                                "<!-- <!DOCTYPE a>" },
        { "",                                                                 "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (XmlDocumentType::removeNamingDeclaration (c.text), juce::String (c.result)) << c.text;
}

// What is left reads as JUCE's parser reads the whole text.
TEST (XmlDocumentType, TheTextLeftReadsAsTheWholeTextDoes)
{
    const juce::String text ("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                             "<fontconfig><dir prefix=\"xdg\">fonts</dir><!-- c --><dir>/usr/share/fonts</dir></fontconfig>");

    const auto expected = juce::parseXML (text);
    const auto read = XmlReader::parse (XmlDocumentType::removeNamingDeclaration (text));

    ASSERT_NE (expected, nullptr);
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (expected.get(), false));
}

} // namespace orvo
