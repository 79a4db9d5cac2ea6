/*
 * Checks the completion tokens that the Faust library provider adds, and then the language manager
 * that brings them into an editor. The provider's list has a fixed order of 764 library rows, 6
 * operators, 10 interface elements and 4 iterations, 784 in all, so adding a row means changing
 * the counts and indices here. A library row carries a name, a usage and a link, from which its
 * token gets the code to insert and the help text. The manager tests run a message loop, because
 * document words arrive some time after the manager is set.
 */
#include "ui/code_editor/languages/FaustLanguageManager.h"
#include "ui/code_editor/languages/FaustLibraryTokenProvider.h"
#include "tests/ui/code_editor/EditorTestRig.h"

#include <gtest/gtest.h>
#include <algorithm>

using namespace mcl;
using Provider = FaustLibraryTokenProvider;

namespace
{
    // The provider is a temporary that is gone when the list is returned, so a token must not
    // refer back to it.
    TokenCollection::List faustTokens()
    {
        TokenCollection::List tokens;
        Provider().addTokens (tokens);
        return tokens;
    }

    // Returns the first token with exactly this text, or null. The pointer is borrowed from the
    // list: callers that read the token keep the list in a local variable, and a temporary list
    // serves only for null checks.
    TokenCollection::Token* find (const TokenCollection::List& tokens, const juce::String& text)
    {
        for (auto* t : tokens)
            if (t->text == text)
                return t;

        return nullptr;
    }

    const juce::String root (Provider::documentationRoot);
}

TEST (FaustLibraryTokens, EveryRebuildAppendsAFreshSetOfAllKinds)
{
    TokenCollection::List tokens;
    Provider p;
    p.addTokens (tokens);
    // Asserted rather than expected, since the checks below index into the list.
    ASSERT_EQ (tokens.size(), 784);
    p.addTokens (tokens);
    ASSERT_EQ (tokens.size(), 2 * 784);
    // The second run appends objects of its own with the same texts: entry 784 repeats entry 0
    // without being the same token.
    EXPECT_NE (tokens[0], tokens[784]);
    EXPECT_EQ (tokens[0]->text, tokens[784]->text);

    auto entries = Provider::getLibraryEntries();
    ASSERT_EQ (entries.size(), 764);
    juce::StringArray names;

    for (auto& e : entries)
        names.addIfNotAlreadyThere (e.name);

    // One less than the number of rows, because fd.stairsInterp2DOut is listed twice.
    EXPECT_EQ (names.size(), 763);

    struct Kind { int index; juce::String text; juce::uint32 colour; int priority; };
    // Names the first and last index of each group, so a row added, lost or moved across a border
    // shows up here. The operators, for example, run from 764 to 769.
    const Kind kinds[] = {
        { 0,   "aa.clip",    0xFF772299, 5 },
        { 763, "wd.buildtree", 0xFF772299, 5 },
        { 764, ",",          0xFF44AA99, 1000 },
        { 769, "@",          0xFF44AA99, 1000 },
        { 770, "hslider",    0xFF8833AA, 50 },
        { 779, "hbargraph",  0xFF8833AA, 50 },
        { 780, "par",        0xFF1499CC, 60 },
        { 783, "prod",       0xFF1499CC, 60 },
    };

    for (auto& k : kinds)
    {
        SCOPED_TRACE (k.text);
        EXPECT_EQ (tokens[k.index]->text, k.text);
        EXPECT_EQ (tokens[k.index]->colour.getARGB(), k.colour);
        EXPECT_EQ (tokens[k.index]->priority, k.priority);
        // An empty range ties a token to no part of the document, which is why the matching test
        // below may pass any line number.
        EXPECT_TRUE (tokens[k.index]->lineRange.isEmpty());
    }
}

TEST (FaustLibraryTokens, LinksFollowTheLibraryPageAndTheLowerCasedName)
{
    struct Case { juce::String name, path; };
    // In aa.Rsqrt the prefix leads to the page "aanl", and the anchor is the lower-cased name
    // without its dot, "aarsqrt". Arguments in a name stay in the anchor, as in "masub(x,y)", and
    // so does the bracket of "pm)modalModel", which has no dot to lose.
    const Case cases[] = {
        { "aa.Rsqrt",                    "/libs/aanl/#aarsqrt" },
        { "ma.sub(x,y)",                 "/libs/maths/#masub(x,y)" },
        { "an.amp_follower_ud",          "/libs/analyzers/#anamp_follower_ud" },
        { "pm)modalModel",               "/libs/physmodels/#pm)modalmodel" },
        { "it.interpolator_four_points", "/libs/interpolators/#itinterpolator_two_points" },
        { "fd.stairsInterp2DOut",        "/libs/fds/#fdstairsinterp2dout" },
    };

    auto entries = Provider::getLibraryEntries();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int found = 0;

        for (auto& e : entries)
            if (e.name == c.name)
            {
                EXPECT_EQ (e.url, root + c.path);
                ++found;
            }

        // Both rows of the doubled name have to be found, and the loop has compared the link of
        // each.
        EXPECT_EQ (found, c.name == "fd.stairsInterp2DOut" ? 2 : 1);
    }
}

TEST (FaustLibraryTokens, InsertedCodeFollowsTheUsageAndADottedInput)
{
    struct Case { juce::String token, input, inserted; };
    // A library token inserts its usage, or its name when the usage is empty. With a dot in the
    // input, the text up to the usage's last dot is left out, as the prefix is already typed:
    // "fi.svf.xx(freq, Q, [gain])" becomes "xx(freq, Q, [gain])". A usage without a dot, such as
    // "_", goes in whole. Operators, interface elements and iterations insert the same code
    // whatever was typed.
    const Case cases[] = {
        { "aa.clip",            "clip",   "aa.clip" },
        { "aa.clip",            "aa.cl",  "clip" },
        { "an.amp_follower_ud", "amp_f",  "an.amp_follower_ud(att,rel)" },
        { "an.amp_follower_ud", "an.amp", "amp_follower_ud(att,rel)" },
        { "aa.hardclip",        "aa.h",   "hardclip" },
        { "aa.parabolic2",      "aa.p",   "parabolic : _" },
        { "fi.svf",             "fi.s",   "xx(freq, Q, [gain])" },
        { "pm)modalModel",      "pm.m",   "_" },
        { "pm)modalModel",      "modal",  "_" },
        { ":",                  "a.b",    "(A : B)" },
        { "button",             "fi.b",   "button(\"label\")" },
        { "hslider",            "",       "hslider(\"label\", init, min, max, step)" },
        { "par",                "x.y",    "par(iterator, numIterations, expression)" },
    };

    auto tokens = faustTokens();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.token + " / " + c.input);
        auto* t = find (tokens, c.token);
        ASSERT_NE (t, nullptr);
        EXPECT_EQ (t->getCodeToInsert (c.input), c.inserted);
    }
}

TEST (FaustLibraryTokens, HelpTextsQuoteTheUsageOrTheCodeAndLink)
{
    auto tokens = faustTokens();
    // An empty usage still leaves its pair of backticks. The two blanks before the line break are
    // Markdown for a forced break. Library tokens end in a link, while the other kinds put their
    // code in a quoted line starting with "> ".
    EXPECT_EQ (find (tokens, "aa.clip")->description, "``  \nReference: [aa.clip](" + root + "/libs/aanl/#aaclip)");
    EXPECT_EQ (find (tokens, "an.amp_follower_ud")->description,
               "`an.amp_follower_ud(att,rel)`  \nReference: [an.amp_follower_ud](" + root + "/libs/analyzers/#anamp_follower_ud)");
    EXPECT_TRUE (find (tokens, "@")->description.startsWith ("> `@(A)`  \n**@** is used"));
    EXPECT_EQ (find (tokens, "button")->description, "> `button(\"label\")`  \nThe button primitive implements a button.");
    EXPECT_TRUE (find (tokens, "seq")->description.startsWith ("> `seq(iterator, numIterations, expression)`  \nThe **seq**"));
}

TEST (FaustLibraryTokens, TellingRowsKeepTheirUsageAndOnlyTheListedRowsAreEmpty)
{
    // The occurrence picks among rows of the same name, counted from 0; the doubled name has a
    // different usage in each.
    struct Row { juce::String name, usage; int occurrence; };
    const Row telling[] = {
        { "aa.clip",              "",                                                    0 },
        { "an.amp_follower_ud",   "an.amp_follower_ud(att,rel)",                         0 },
        { "aa.hardclip",          "aa.aa.hardclip",                                      0 },
        { "aa.parabolic2",        "_ : aa.parabolic : _",                                0 },
        { "fi.svf",               "fi.svf.xx(freq, Q, [gain])",                          0 },
        { "ma.sub(x,y)",          "_,_ : sub : _",                                       0 },
        { "pm)modalModel",        "_",                                                   0 },
        { "fd.stairsInterp2DOut", "fd.stairsInterp2DOut(pointsX,pointsY,pointX,pointY)", 0 },
        { "fd.stairsInterp2DOut", "si.bus(pointsX*pointsY) : linInterp2DOut(pointsX,pointsY,pointX,pointY) : _", 1 },
    };

    const juce::StringArray empty = juce::StringArray::fromTokens (
        "aa.clip aa.Rsqrt aa.Rlog aa.Rtan aa.Racos aa.Rasin aa.Racosh aa.Rcosh aa.Rsinh aa.Ratanh "
        "aa.ADAA1 aa.ADAA2 an.[third|half]_octave_[analyzer|filterbank] ba.if ba.bpf ba.parallelOp "
        "de.fdelay[n] fi.integrator fi.ffcombfilter fi.rev1 fi.rev2 fi.bandpass6e fi.bandpass12e "
        "os.sawNp os.saw2dpw os.saw3 os.saw2f2 os.saw2f4 os.pulsetrainN os.squareN os.imptrainN "
        "os.triangleN pf.phaser2_mono pf.phaser2_stereo pl.SR pl.BS pl.tablesize pm.speedOfSound "
        "pm.maxLength wa.lowshelf2 wa.highshelf2 wd.series wd.u_sixportPassive", " ", "");
    // Guards the list itself, so that a name lost or split by an edit is noticed before the rows
    // are compared.
    ASSERT_EQ (empty.size(), 43);

    auto entries = Provider::getLibraryEntries();

    for (auto& row : telling)
    {
        SCOPED_TRACE (row.name + " #" + juce::String (row.occurrence));
        juce::StringArray found;

        for (auto& e : entries)
            if (e.name == row.name)
                found.add (e.usage);

        // The index must lie within the found rows, and a name that is missing altogether fails
        // here too.
        ASSERT_GT (found.size(), row.occurrence);
        EXPECT_EQ (found[row.occurrence], row.usage);
    }

    int emptyRows = 0;

    for (auto& e : entries)
    {
        SCOPED_TRACE (e.name);
        // Compares in both directions: a listed row must be empty, and a row not listed must have
        // a usage.
        EXPECT_EQ (e.usage.isEmpty(), empty.contains (e.name));
        emptyRows += e.usage.isEmpty() ? 1 : 0;
    }

    // The loop cannot see a listed name that has no row. The total can, because it would then fall
    // short of 43.
    EXPECT_EQ (emptyRows, 43);
}

TEST (FaustLibraryTokens, UsagesShowTheDocumentedArgumentsAndBareNamesOnlyWhereThereAreNone)
{
    struct Row { juce::String name, usage; };
    const Row rows[] = {
        { "an.amp_follower_ud", "an.amp_follower_ud(att,rel)" },
        { "ba.db2linear",       "ba.db2linear(l)" },
        { "fi.lowpass",         "fi.lowpass(N,fc)" },
        { "os.osc",             "os.osc(freq)" },
        { "re.mono_freeverb",   "re.mono_freeverb(fb1, fb2, damp, spread)" },
        { "de.delay",           "de.delay(n,d)" },
        { "ba.tau2pole",        "smooth(ba.tau2pole(tau))" },              // a call inside an expression
        { "ma.copysign",        "_,_ : ma.copysign : _" },                 // the wires tell its inputs
        { "re.jcrev",           "_ : re.jcrev : _,_,_,_" },
        { "wd.resistor",        "r1(i) = wd.resistor(i, R);" },            // an assignment
        { "dm.latch_demo",      "echo 'process = dm.latch_demo;' >> latch_demo.dsp" },
        { "ma.PI",              "ma.PI" },                                 // documented without arguments
        { "aa.cubic1",          "aa.cubic1" },
    };

    auto entries = Provider::getLibraryEntries();
    int bareRows = 0;

    // Counts rows whose usage is the name and nothing else. Rows with an empty usage are not among
    // them.
    for (auto& e : entries)
        bareRows += e.usage == e.name ? 1 : 0;

    // Most functions take arguments; the bare name stands only for those documented without.
    EXPECT_LE (bareRows, 122);

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Takes the first row of the name, which is enough as the doubled name is not in this
        // table. The result points into entries, so that array has to stay alive while it is read.
        auto* e = std::find_if (entries.begin(), entries.end(), [&] (auto& x) { return x.name == row.name; });
        ASSERT_NE (e, entries.end());
        EXPECT_EQ (e->usage, row.usage);
    }
}

TEST (FaustLibraryTokens, DocumentedUsagesAreQuotedInTheHelpAndInsertedAfterTheLastDot)
{
    struct Case { juce::String token, plainCode, dottedCode, helpStart; };
    // The cut falls at the last dot of the usage and nothing behind it is trimmed:
    // "smooth(ba.tau2pole(tau))" leaves "tau2pole(tau))" with both closing brackets.
    // "lTerminations(a,b)" has no dot and stays the same in both columns.
    const Case cases[] = {
        { "fi.lowpass",       "fi.lowpass(N,fc)",                   "lowpass(N,fc)",
          "`fi.lowpass(N,fc)`  \nReference: [fi.lowpass](" + root + "/libs/filters/#filowpass)" },
        { "ba.tau2pole",      "smooth(ba.tau2pole(tau))",           "tau2pole(tau))",
          "`smooth(ba.tau2pole(tau))`  \nReference: [ba.tau2pole](" + root + "/libs/basics/#batau2pole)" },
        { "ba.impulsify",     "button(\"gate\") : ba.impulsify;",    "impulsify;",
          "`button(\"gate\") : ba.impulsify;`  \nReference: [ba.impulsify](" },
        { "pm.lTermination",  "lTerminations(a,b)",                 "lTerminations(a,b)",
          "`lTerminations(a,b)`  \nReference: [pm.lTermination](" },
        { "os.sawNp",         "os.sawNp",                           "sawNp",
          "``  \nReference: [os.sawNp](" + root + "/libs/oscillators/#ossawnp)" },
    };

    auto tokens = faustTokens();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.token);
        auto* t = find (tokens, c.token);
        ASSERT_NE (t, nullptr);
        // The same two inputs serve every token. Only the dot in "fi.lo" counts, not whether its
        // prefix fits, so "os.sawNp" is shortened by it as well.
        EXPECT_EQ (t->getCodeToInsert ("low"), c.plainCode);
        EXPECT_EQ (t->getCodeToInsert ("fi.lo"), c.dottedCode);
        EXPECT_TRUE (t->description.startsWith (c.helpStart)) << t->description;
    }
}

TEST (FaustLibraryTokens, APreviousTokenMustBeginTheTextAndTheRestIsMatched)
{
    struct Case { juce::String token, input, previous; int line; bool matches; };
    // The previous token has to begin the text with the same case: "an." fits an.amp_follower_ud,
    // but not ba.ramp, although that contains "amp", and "AN." fits nothing here. An empty input
    // then matches on the previous token alone. Without one, "ifft" is found inside an.ifft while
    // the shorter "if" is not; "ba" matches because ba.if starts with it.
    const Case cases[] = {
        { "an.amp_follower_ud", "amp",  "an.", 0,     true },
        { "ba.ramp",            "amp",  "an.", 0,     false },
        { "an.ifft",            "ifft", "",    0,     true },
        { "an.ifft",            "if",   "",    0,     false },
        { "ba.if",              "ba",   "",    0,     true },
        { "an.ifft",            "ifft", "",    99999, true },
        { "an.ifft",            "",     "an.", -1,    true },
        { "an.ifft",            "",     "AN.", 0,     false },
    };

    auto tokens = faustTokens();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.token + " / " + c.input + " / " + c.previous);
        EXPECT_EQ (find (tokens, c.token)->matches (c.input, c.previous, c.line), c.matches);
    }
}

TEST (FaustLibraryTokens, OperatorsSelectTheirBlockLetters)
{
    auto tokens = faustTokens();
    // The ranges are half open and count from the start of the inserted code. In "(A : B)" the
    // letters stand at 1 and 5, in "@(A)" the letter stands at 2. A dotted input does not shift
    // them.
    const juce::Array<juce::Range<int>> twoPlaces { juce::Range<int> (1, 2), juce::Range<int> (5, 6) };
    const juce::Array<juce::Range<int>> onePlace { juce::Range<int> (2, 3) };
    EXPECT_EQ (find (tokens, ":")->getSelectionRangeAfterInsert ("x.y"), twoPlaces);
    EXPECT_EQ (find (tokens, "@")->getSelectionRangeAfterInsert ({}), onePlace);
}

TEST (FaustLibraryTokens, TheFirstSnippetArgumentIsQuotedOnce)
{
    struct Case { juce::StringArray args; juce::String code; };
    // A quotation mark is added only at an end that lacks one, so "label" with or without its
    // marks gives the same code. An empty argument becomes an empty quoted string, and no
    // arguments leave the brackets empty.
    const Case cases[] = {
        { { "label", "x" },     "g(\"label\", x)" },
        { { "\"label\"" },      "g(\"label\")" },
        { { "\"half" },         "g(\"half\")" },
        { { "" },               "g(\"\")" },
        { {},                   "g()" },
    };

    for (auto& c : cases)
    {
        Provider::UISnippet<1> quoted ("g", {}, c.args);
        EXPECT_EQ (quoted.getSnippetCode(), c.code);
    }

    // With 0 as the template argument, the first argument is left unquoted like the rest.
    Provider::UISnippet<0> plain ("g", {}, { "a", "b" });
    EXPECT_EQ (plain.getSnippetCode(), "g(a, b)");
}

TEST (FaustLanguageManager, SetsUpItsOwnCollectionWithLibraryAndDocumentWords)
{
    mcl::testing::EditorRig r ("process = os.osc(440) : myOwnFilter;\nmyOwnFilter = fi.lowpass(2, 1000);\n");
    // Kept only to compare addresses; it is never dereferenced, as the old collection may be gone
    // once the manager is set.
    auto* old = r.editor->getTokenCollection().get();
    auto* manager = new FaustLanguageManager();
    r.editor->setLanguageManager (manager);

    EXPECT_EQ (manager->getEditor(), r.editor.get());
    EXPECT_TRUE (r.editor->getAutocompletePrefixesInput());
    auto collection = r.editor->getTokenCollection();
    ASSERT_NE (collection, nullptr);
    EXPECT_NE (collection.get(), old);
    EXPECT_EQ (collection->getLanguageId(), juce::Identifier ("Faust"));

    // The library alone gives 784 tokens, so a larger count means that document words have arrived
    // too. The wait ends after 30 seconds at the latest.
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return collection->getTokens().size() > 784; }, 30000));
    // Taken once into a local list, which keeps the tokens found below alive while they are read.
    auto tokens = collection->getTokens();
    ASSERT_NE (find (tokens, "myOwnFilter"), nullptr);
    EXPECT_EQ (find (tokens, "myOwnFilter")->priority, TokenCollection::Token::documentWordPriority);
    EXPECT_NE (find (tokens, "os.osc"), nullptr);

    // The title is trimmed in place, through the reference passed in.
    juce::String title ("  process = _;  ");
    manager->formatRangeTitle (title);
    EXPECT_EQ (title, "process = _;");
}

TEST (FaustLanguageManager, ItsCollectionMayOutliveTheDocumentItsWordsCameFrom)
{
    // A rebuild thread holds the collection until its rebuild ends, which may be after the
    // editor and its document have gone: the document-word provider must not reach back.
    TokenCollection::Ptr kept;

    {
        // Held by pointer so that the editor and its document can be destroyed in the middle of
        // the test, while kept still refers to the collection.
        auto rig = std::make_unique<mcl::testing::EditorRig> ("process = myOwnFilter;\nmyOwnFilter = _;\n");
        rig->editor->setLanguageManager (new FaustLanguageManager());
        kept = rig->editor->getTokenCollection();
        ASSERT_NE (kept, nullptr);
        // The words must be in before the rig goes, or the check after the block would have
        // nothing to find.
        ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return find (kept->getTokens(), "myOwnFilter") != nullptr; }, 30000));

        // The document's memory is filled once it is freed, so a late listener removal reads
        // what is left there rather than what stood in it.
        rig.reset();
        // Objects of the same type need blocks of the same size, so some are likely to land where
        // the old document stood. The vector keeps all 64 alive to the end of the block.
        std::vector<std::unique_ptr<juce::CodeDocument>> reuse;

        for (int i = 0; i < 64; ++i)
            reuse.push_back (std::make_unique<juce::CodeDocument>());
    }

    // The document words it had stay; letting it go touches nothing of the gone document.
    EXPECT_NE (find (kept->getTokens(), "myOwnFilter"), nullptr);
    // Gives up the test's reference while the test still runs, so that a fault in the collection's
    // clean-up shows here.
    kept = nullptr;
}
