#include "engine/foundation/helpers/XmlDocumentType.h"
#include "engine/foundation/helpers/XmlReader.h"

#include <gtest/gtest.h>

#include <string>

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

namespace orvo
{

// JUCE's parser looks for a comment's or a processing instruction's end only after its opener,
// so "<!-->" and "<?>" open one that runs on. A declaration within stays, and so does the text
// after it: taking it out would end that comment somewhere else.
TEST (XmlDocumentType, ADeclarationInACommentThatOnlySeemsClosedStays)
{
    const char* texts[] = {
        "<!--><!DOCTYPE a --><r/>",
        "<!---><!DOCTYPE a --><r/>",
        "<?><!DOCTYPE a ?><r/>",
        "<!--><!DOCTYPE a --><r/><!-- --><other/>",
    };

    for (const auto* text : texts)
    {
        EXPECT_EQ (XmlDocumentType::removeNamingDeclaration (text), juce::String (text)) << text;

        const auto expected = juce::parseXML (juce::String (text));
        const auto read = XmlReader::parse (XmlDocumentType::removeNamingDeclaration (text));

        ASSERT_NE (expected, nullptr) << text;
        ASSERT_NE (read, nullptr) << text;
        EXPECT_TRUE (read->isEquivalentTo (expected.get(), false)) << text;
    }
}

// A declaration after a comment or instruction that closes right after its opener still goes.
TEST (XmlDocumentType, ADeclarationAfterAnEmptyCommentIsTakenOut)
{
    EXPECT_EQ (XmlDocumentType::removeNamingDeclaration ("<!----><?p?><!DOCTYPE a><a/>"), juce::String ("<!----><?p?><a/>"));
    EXPECT_EQ (XmlDocumentType::removeNamingDeclaration ("<??><!DOCTYPE a><a/>"), juce::String ("<??><a/>"));
}

// Long runs of comments, an unclosed comment and an unclosed declaration take one pass each.
TEST (XmlDocumentType, HugeTextsAreReadInOnePass)
{
    std::string commentText;

    for (int i = 0; i < 200000; ++i)
        commentText += "<!-- x -->";

    const juce::String comments (commentText);
    const juce::String tail (std::string (4000000, 'a'));
    const auto start = juce::Time::getMillisecondCounterHiRes();

    EXPECT_EQ (XmlDocumentType::removeNamingDeclaration (comments + "<!DOCTYPE a><a/>"), comments + "<a/>");
    EXPECT_EQ (XmlDocumentType::removeNamingDeclaration ("<!--" + tail).length(), tail.length() + 4);
    EXPECT_EQ (XmlDocumentType::removeNamingDeclaration ("<!DOCTYPE " + tail).length(), tail.length() + 10);
    EXPECT_EQ (XmlDocumentType::removeNamingDeclaration (comments + "<!DOCTYPE").length(), comments.length() + 9);

    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
}

} // namespace orvo

namespace orvo
{

// Whatever the taking out leaves of a hostile text, the reader still refuses what it would have
// refused: a second declaration, entities, a declaration cut short by a ">" in its quotes.
TEST (XmlDocumentType, WhatIsLeftOfAnUnsafeTextIsStillRefused)
{
    const char* texts[] = {
        "<!DOCTYPE a><!DOCTYPE b [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"x>y\" [<!ENTITY e \"z\">]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"x>\"><!DOCTYPE b [<!ENTITY e \"z\">]><a>&e;</a>",
        "<!DOCTYPE a>\n<a>&e;</a>",
        "<!-- --><!DOCTYPE a><a><?p?>t</a>",
    };

    for (const auto* text : texts)
        EXPECT_EQ (XmlReader::parse (XmlDocumentType::removeNamingDeclaration (text)), nullptr) << text;

    // a declaration after the document element stays, unread, as JUCE's parser leaves it
    const auto after = XmlReader::parse (XmlDocumentType::removeNamingDeclaration ("<a/><!DOCTYPE b [<!ENTITY e \"z\">]>"));
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (after->hasTagName ("a"));
    EXPECT_EQ (after->getNumChildElements(), 0);
}

} // namespace orvo
