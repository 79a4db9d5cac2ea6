/*
 * Checks how the entries of snippet JSON files become tokens and how their code looks once
 * inserted. The first test builds tokens straight from parsed JSON. The others write temporary
 * files through a rig, have a fresh provider read them in the order they were added, and compare
 * the returned tokens with the messages the rig collected. Messages add up over the reads of one
 * rig, so the tests that count them read just once.
 */
#include "ui/code_editor/providers/CodeSnippetProvider.h"

#include <gtest/gtest.h>

using mcl::CodeSnippetProvider;
using mcl::TokenCollection;

namespace
{
    using Ranges = std::vector<juce::Range<int>>;

    /** Reads the token files with the provider of a language, collecting its messages. */
    struct SnippetRig
    {
        explicit SnippetRig (const juce::Identifier& languageId) : language (languageId) {}

        juce::File addFile (const juce::String& json)
        {
            // Kept in the rig because a TemporaryFile deletes its file when destroyed, and read()
            // opens the files later.
            files.push_back (std::make_unique<juce::TemporaryFile> (".json"));
            files.back()->getFile().replaceWithText (json);
            return files.back()->getFile();
        }

        TokenCollection::List read()
        {
            juce::Array<juce::File> tokenFiles;

            for (auto& f : files)
                tokenFiles.add (f->getFile());

            // The provider ends with this call, so the returned tokens have to stand without it.
            CodeSnippetProvider provider (language, tokenFiles, [this] (const juce::String& e) { errors.add (e); });
            TokenCollection::List tokens;
            provider.addTokens (tokens);
            return tokens;
        }

        static CodeSnippetProvider::CodeSnippetToken* snippet (TokenCollection::Token* t)
        {
            // Null for a token of another kind as well as for a null pointer, so one check in a
            // test covers both.
            return dynamic_cast<CodeSnippetProvider::CodeSnippetToken*> (t);
        }

        juce::Identifier language;
        std::vector<std::unique_ptr<juce::TemporaryFile>> files;
        juce::StringArray errors;
    };
}

TEST (CodeSnippetToken, DollarPairsMarkTheArgumentPlacesOfTheInsertedCode)
{
    struct Case { const char* code; const char* inserted; Ranges ranges; };
    const Case cases[] = {
        { "max($a$, $b$)", "max(a, b)", { { 4, 5 }, { 7, 8 } } },
        { "f($x$, $)", "f(x, )", { { 2, 3 }, { 5, 5 } } },        // a last "$" alone: an empty place
        { "g($$)", "g()", { { 2, 2 } } },                        // a pair around nothing is kept
        { "plain();", "plain();", {} },
        { "", "", {} },
    };

    for (const auto& c : cases)
    {
        // JSON::toString adds the quotes and escapes, so the empty case still gives a "code"
        // property holding an empty string.
        auto entry = juce::JSON::parse (juce::String ("{\"name\": \"t\", \"code\": ") + juce::JSON::toString (juce::var (c.code)) + "}");
        CodeSnippetProvider::CodeSnippetToken t (entry);

        EXPECT_EQ (t.rawCode, juce::String (c.code)) << c.code;
        EXPECT_EQ (t.getCodeToInsert ("anything"), juce::String (c.inserted)) << c.code;
        // Ranges count characters of the inserted text, end exclusive, after the dollars are gone.
        // In "max($a$, $b$)" the b sits at index 10; three dollars come before it, which gives 7
        // to 8.
        const auto ranges = t.getSelectionRangeAfterInsert ("anything");
        EXPECT_EQ (Ranges (ranges.begin(), ranges.end()), c.ranges) << c.code;
        EXPECT_EQ (t.colour, juce::Colour (0xFFFFFF00)) << c.code;
    }
}

TEST (CodeSnippetProvider, TakesTheEntriesOfItsLanguageAndOfNone)
{
    SnippetRig r ("js");
    r.addFile (R"json([ { "name": "forLoop", "code": "for ($i$)", "priority": 5, "description": "a *loop*" },
                    { "name": "faustOnly", "code": "x", "language": "faust" },
                    { "name": "jsOnly", "code": "y", "language": "js" },
                    { "name": "anyLanguage", "code": "z", "language": "" } ])json");

    juce::StringArray names;

    for (auto& t : r.read())
        names.add (t->text);

    // Kept in file order. A missing language and an empty one both count as fitting "js"; just the
    // entry naming another language drops out.
    EXPECT_EQ (names, juce::StringArray ({ "forLoop", "jsOnly", "anyLanguage" }));
    EXPECT_TRUE (r.errors.isEmpty());

    // This second read makes new tokens. The pointer taken here keeps its token usable after the
    // temporary list is gone.
    auto first = r.read().getFirst();
    // Has to be an ASSERT, since the lines below dereference the pointer.
    ASSERT_NE (SnippetRig::snippet (first.get()), nullptr);
    EXPECT_EQ (first->priority, 5);
    EXPECT_EQ (first->description, juce::String ("a *loop*"));
}

TEST (CodeSnippetProvider, AnEntryWithoutNameOrCodeIsReportedAndStillOffered)
{
    SnippetRig r ("js");
    r.addFile (R"json([ { "code": "f()" }, { "name": "empty" }, { "name": "ok", "code": "g()" } ])json");

    const auto tokens = r.read();

    // Both incomplete entries keep their place in the list, so the indices below match the order
    // in the file.
    ASSERT_EQ (tokens.size(), 3);
    EXPECT_EQ (tokens[0]->text, juce::String());
    EXPECT_EQ (tokens[1]->getCodeToInsert ({}), juce::String());

    ASSERT_EQ (r.errors.size(), 2) << r.errors.joinIntoString ("\n");
    EXPECT_TRUE (r.errors[0].startsWith ("Missing name for token ")) << r.errors[0];
    // The message carries the content of the entry: one without a name can still be found by its
    // code, and one without code by its name.
    EXPECT_TRUE (r.errors[0].contains ("f()")) << r.errors[0];
    EXPECT_TRUE (r.errors[1].startsWith ("Empty content for token ")) << r.errors[1];
    EXPECT_TRUE (r.errors[1].contains ("empty")) << r.errors[1];
}

TEST (CodeSnippetProvider, FilesThatHoldNoArrayGiveNoTokensAndABrokenOneStopsTheRest)
{
    struct Case { const char* json; int errors; };
    const Case cases[] = {
        { R"json({ "name": "single", "code": "x" })json", 0 },      // one object instead of an array
        { "[ { \"name\": ", 1 },                             // broken: reported, and no later file is read
    };

    for (const auto& c : cases)
    {
        SnippetRig r ("js");
        r.addFile (c.json);
        r.addFile (R"json([ { "name": "later", "code": "y" } ])json");

        const auto tokens = r.read();
        // The size is tested first because getLast() on an empty list gives nothing to
        // dereference.
        const bool laterRead = tokens.size() > 0 && tokens.getLast()->text == "later";

        EXPECT_EQ (r.errors.size(), c.errors) << c.json << "\n" << r.errors.joinIntoString ("\n");
        // A lone object is valid JSON, so it is passed over without a message and reading goes on
        // to the second file.
        EXPECT_EQ (laterRead, c.errors == 0) << c.json;

        if (c.errors > 0)
        {
            EXPECT_TRUE (r.errors[0].startsWith ("Error parsing JSON file " + r.files[0]->getFile().getFileName() + ": ")) << r.errors[0];
        }
    }
}
