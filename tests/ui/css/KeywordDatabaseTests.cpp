/*
 * Checks the fixed vocabulary of the style sheet language: which list a word belongs to, which
 * values a property offers, and how state bits and element names turn into text. The expected
 * counts and strings are exact, so a change to the word tables has to be matched here.
 */
#include "ui/css/KeywordDatabase.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

TEST (KeywordDatabase, ClassifiesWordsByTheFirstListThatHoldsThem)
{
    KeywordDatabase db;

    struct Case { const char* word; KeywordType expected; };
    // The lookup is case-sensitive, as "button" and "Button" show. The word font-style is not a
    // listed property, though the database knows values for it.
    const Case cases[] = { { "hover", KeywordType::PseudoClass }, { "calc", KeywordType::Expression },
                           { "button", KeywordType::Type }, { "color", KeywordType::Property },
                           { "@import", KeywordType::AtRule }, { "font-style", KeywordType::Undefined },
                           { "Button", KeywordType::Undefined }, { "banana", KeywordType::Undefined } };

    for (auto& c : cases)
        EXPECT_EQ (db.getKeywordType (c.word), c.expected) << c.word;

    EXPECT_TRUE (db.getList (KeywordType::Keywords).isEmpty());
}

TEST (KeywordDatabase, PropertyValuesComeFromTheConstantsOrFunctionsOfListedProperties)
{
    KeywordDatabase db;
    // position is answered with its constants, color with the names of its functions.
    EXPECT_EQ (db.getValuesForProperty ("position"), juce::StringArray ({ "initial", "relative", "absolute", "fixed" }));
    EXPECT_EQ (db.getValuesForProperty ("color"), juce::StringArray ({ "rgba", "rgb", "hsl", "linear-gradient", "color-mix" }));
    // font-style has constants but is not a listed property
    EXPECT_TRUE (db.getValuesForProperty ("font-style").isEmpty());
    EXPECT_EQ (db.getList (KeywordType::Property).size(), 68);
    EXPECT_EQ (db.getList (KeywordType::Type).size(), 19);
}

TEST (KeywordDatabase, PseudoClassStatesReadAndPrintInTableOrder)
{
    // The states are bits that add up: 8 for hover and 256 for checked give 264. The order in the
    // text is free when reading, whereas printing follows the table.
    EXPECT_EQ (pseudoClassStateFromString (":checked:hover"), 264);
    EXPECT_EQ (pseudoClassStateToString (264), ":hover:checked");
    EXPECT_EQ (pseudoClassStateFromString (":hover:focus"), 40);
    // Reading and printing are not mirror images for this state: its text reads as 0, while the
    // bit 512 prints as ":empty".
    EXPECT_EQ (pseudoClassStateFromString (":empty"), 0);
    EXPECT_EQ (pseudoClassStateToString (0), "");
    EXPECT_EQ (pseudoClassStateToString (512), ":empty");
}

TEST (KeywordDatabase, NamesElementsAndPseudoElements)
{
    EXPECT_EQ (getElementTypeName (ElementType::Body), "body");
    EXPECT_EQ (getElementTypeName (ElementType::Scrollbar), "scrollbar");
    // An element number without a name gives an empty string, unlike the pseudo-element None
    // below, which gives "Unknown".
    EXPECT_EQ (getElementTypeName ((ElementType) 19), "");
    EXPECT_EQ (getPseudoElementName (PseudoElementType::After2), "after2");
    EXPECT_EQ (getPseudoElementName (PseudoElementType::None), "Unknown");
}

TEST (KeywordDatabase, ReportListsEveryVocabularyPart)
{
    KeywordDatabase db;
    auto report = db.printPropertyReport();
    // Compared to the letter, including blanks: the heading for the property constants ends in a
    // space before its line break, this one does not.
    EXPECT_TRUE (report.startsWith ("CSS Property report\n-------------------\n\nsupported type ids:\n- button\n"));
    EXPECT_TRUE (report.contains ("supported pseudo-class ids:\n- hover\n"));
    EXPECT_TRUE (report.contains ("supported property constants: \n- align-content: stretch flex-start flex-end center\n"));
    EXPECT_TRUE (report.contains ("- transform: none matrix"));
    EXPECT_LT (report.indexOf ("supported expression ids:"), report.indexOf ("supported property ids:"));
}
