/*
 * Checks the autocomplete tokens and the provider that lists them, from single tokens up to fills
 * that overlap with the end of an engine. The first tests build tokens by hand and compare text,
 * colour, priority, matching and inserted code. The provider tests run a script or register API
 * classes, call rebuildDebugInformation so that the debug list is current, and then look tokens up
 * by exact text in the filled list. The concurrency tests hand providers to a token collection or
 * call addTokens from a thread of their own, and destroy the engine or the provider meanwhile.
 */
#include "language/interpreter/autocomplete/TokenProvider.h"
#include "language/interpreter/debug/SettableDebugInfo.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

using Provider = OrvoJavascriptEngine::TokenProvider;

// Builds one method entry of the documentation tree. The arguments include their parentheses, as
// in "(var value)", because the token text is the name directly followed by them. The properties
// are set without an undo manager.
juce::ValueTree createMethod (const juce::String& name, const juce::String& arguments, const juce::String& description = {})
{
    juce::ValueTree m ("method");
    m.setProperty ("name", name, nullptr);
    m.setProperty ("arguments", arguments, nullptr);
    m.setProperty ("description", description, nullptr);
    return m;
}

/** A small "Api" documentation tree: Math, Graphics and Path, each with one or two methods. */
juce::ValueTree createApiTree()
{
    juce::ValueTree api ("Api");

    juce::ValueTree math ("Math");
    math.appendChild (createMethod ("abs", "(var value)", "Returns the absolute value."), nullptr);
    api.appendChild (math, nullptr);

    juce::ValueTree graphics ("Graphics");
    graphics.appendChild (createMethod ("fillRect", "(var area)", "Fills a rectangle."), nullptr);
    api.appendChild (graphics, nullptr);

    juce::ValueTree path ("Path");
    path.appendChild (createMethod ("clear", "()", "Clears the path."), nullptr);
    api.appendChild (path, nullptr);

    return api;
}

/** An API object whose second constant holds another API object with constants of its own. */
struct InnerClass  : public ApiClass
{
    // The number given to the base equals the number of addConstant calls in the body: 1 here, 2
    // in OuterClass and 3 in NamedColoursClass. Change both together.
    InnerClass() : ApiClass (1)       { addConstant ("Depth", 3); }
    juce::Identifier getObjectName() const override     { return "Inner"; }
};

struct OuterClass  : public ApiClass
{
    OuterClass() : ApiClass (2)
    {
        addConstant ("Size", 12);
        // The var holds a reference to the new object, so the inner object lives as long as a var
        // refers to it and needs no delete here.
        addConstant ("Child", juce::var (new InnerClass()));
    }

    juce::Identifier getObjectName() const override     { return "Outer"; }
};

/** Named colours, as numbers and as texts. */
struct NamedColoursClass  : public ApiClass
{
    NamedColoursClass() : ApiClass (3)
    {
        // 0xffff0000 is 4294901760, which does not fit a signed 32-bit int. The cast to int64
        // keeps the value positive.
        addConstant ("red", (juce::int64) 0xffff0000);
        addConstant ("blue", "0xff0000ff");
        // This is the decimal spelling of 0xff008000: 4278190080 for the opaque alpha byte plus
        // 32768 for the green byte 0x80.
        addConstant ("green", "4278222848");
    }

    juce::Identifier getObjectName() const override     { return "Colours"; }
};

// Returns the first token whose whole text equals the given one, or nullptr. The pointer is
// borrowed from the list, so it must not be used once the list has gone or been refilled.
const mcl::TokenCollection::Token* findToken (const mcl::TokenCollection::List& list, const juce::String& text)
{
    for (auto* t : list)
        if (t->text == text)
            return t;

    return nullptr;
}

// Counts exact matches, for texts that may be listed more than once, where findToken would only
// show that there is at least one.
int countTokens (const mcl::TokenCollection::List& list, const juce::String& text)
{
    int n = 0;

    for (auto* t : list)
        n += t->text == text ? 1 : 0;

    return n;
}

} // namespace

//==============================================================================
TEST (ScriptAutocompleteTokens, AnApiMethodTokenCarriesItsCallAndItsDocumentationLink)
{
    // Class name and method entry are joined to "Engine.getSampleRate()", while the class name
    // alone becomes the prefix that matching and inserting work with.
    Provider::ApiToken t ("Engine", createMethod ("getSampleRate", "()", "Returns the sample rate."));

    EXPECT_EQ (t.text, "Engine.getSampleRate()");
    EXPECT_EQ (t.dotPrefix, "Engine");
    EXPECT_EQ (t.priority, 100);
    EXPECT_EQ (t.colour, juce::Colour (0xff66aacc));
    EXPECT_EQ (t.getDocumentationLink().getType(), MarkdownLink::Folder);

    // The link points at a page per class with an anchor per method, both in lower case:
    // getSampleRate is found under "#getsamplerate". The description must end with the same
    // address, so it is computed once here and reused below.
    const auto url = TokenWithDot::getDocumentationUrl (t.getDocumentationLink());
    EXPECT_TRUE (url.startsWith (TokenWithDot::getDocumentationBaseUrl() + "/scripting/scripting-api/engine")) << url;
    EXPECT_TRUE (url.contains ("#getsamplerate")) << url;
    EXPECT_EQ (t.description, "Returns the sample rate.  \n[Doc Reference](" + url + ")");
}

// Pins the fixed look of three token kinds. The priorities matter relative to each other: a
// constant has 99, just below the 100 of an API method, and a keyword has 50.
TEST (ScriptAutocompleteTokens, KeywordsConstantsAndLookAndFeelFunctionsHaveTheirTextsAndColours)
{
    Provider::KeywordToken keyword ("var");
    EXPECT_EQ (keyword.text, "var");
    EXPECT_EQ (keyword.priority, 50);
    EXPECT_EQ (keyword.colour, juce::Colour (0x88ee55cc));
    EXPECT_EQ (keyword.description, "OrvoScript keyword");
    EXPECT_EQ (keyword.getDocumentationLink().getType(), MarkdownLink::Invalid);

    ObjectConstantToken constant ("Outer", "Size", 12);
    EXPECT_EQ (constant.text, "Outer.Size");
    EXPECT_EQ (constant.dotPrefix, "Outer");
    EXPECT_EQ (constant.priority, 99);
    EXPECT_EQ (constant.colour, juce::Colour (0xff88eecc));
    EXPECT_EQ (constant.description, "Constant value: `12`");

    // The look-and-feel token inserts a complete registerFunction call. Its text therefore spans
    // several lines, and the quotes, the tab and the trailing semicolon are part of what is
    // compared.
    LookAndFeelToken laf ("laf", "drawRotarySlider");
    EXPECT_EQ (laf.text, "laf.registerFunction(\"drawRotarySlider\", function(g, obj)\n{\n\t \n});");
    EXPECT_EQ (laf.dotPrefix, "laf");
    EXPECT_EQ (laf.priority, 0);
    EXPECT_EQ (laf.colour, juce::Colour (0xfffff5ee));
    EXPECT_EQ (laf.description, "Override the paint routine for `drawRotarySlider`.  \n> Press F1 for additional information.");
    EXPECT_TRUE (laf.getDocumentationLink().toString (MarkdownLink::Format::UrlWithAnchor).contains ("custom_lookandfeel"));
}

// Matching looks at the text before the caret together with the input, whereas inserting depends
// on whether the input itself already contains the object name.
TEST (ScriptAutocompleteTokens, TokensWithAPrefixMatchAfterTheObjectAndInsertOnlyTheMember)
{
    TokenWithDot member ("Engine.getSampleRate()", "Engine");
    TokenWithDot plain ("myVariable", {});
    Provider::KeywordToken keyword ("function");

    struct MatchCase { const mcl::TokenCollection::Token* token; const char* input; const char* previous; bool expected; };

    // The first row joins "Engine." and "getS" to "Engine.getS", which stands in
    // "Engine.getSampleRate()". The third joins "Engin" and "e.getSam" to "Engine.getSam", so the
    // split between the two parts does not matter. Tokens without a prefix, such as myVariable and
    // the keyword, are refused after a dot.
    const MatchCase matchCases[] = {
        { &member, "getS", "Engine.", true },
        // the previous token and the input together must stand in the text
        { &member, "Samp", "Engine.", false },
        { &member, "e.getSam", "Engin", true },
        { &member, "Eng", "", true },
        { &member, "getX", "Engine.", false },
        { &plain, "myV", "", true },
        { &plain, "myV", "Engine.", false },
        { &keyword, "fun", "", true },
        { &keyword, "fun", "obj.", false },
    };

    for (auto& c : matchCases)
        EXPECT_EQ (c.token->matches (c.input, c.previous, 0), c.expected) << c.token->text << " / " << c.input << " after " << c.previous;

    struct InsertCase { const mcl::TokenCollection::Token* token; const char* input; const char* expected; };

    // With "Engine.get" the object is already typed, so only the member is inserted. With "getS"
    // the whole text is needed. A token without a prefix is inserted whole even when the input
    // contains a dot.
    const InsertCase insertCases[] = {
        { &member, "Engine.get", "getSampleRate()" },
        { &member, "getS", "Engine.getSampleRate()" },
        { &plain, "a.b", "myVariable" },
        { &keyword, "fu", "function" },
    };

    for (auto& c : insertCases)
        EXPECT_EQ (c.token->getCodeToInsert (c.input), c.expected) << c.input;

    // The tab stops are those of the inserted member.
    TokenWithDot call ("Math.range(var value, var lower, var upper)", "Math");
    // Positions count from the start of the inserted text, "range(var value, ...". "range(" takes
    // 6 characters and "var value" 9, which gives 6 to 15 for the first of the three parameters.
    // Counted in the full text, the range would start at 11.
    EXPECT_EQ (call.getSelectionRangeAfterInsert ("Math.ra").size(), 3);
    EXPECT_EQ (call.getSelectionRangeAfterInsert ("Math.ra")[0], juce::Range<int> (6, 15));
}

TEST (ScriptAutocompleteTokens, MethodCodeReplacesCallbackParametersWithFunctionTemplates)
{
    // The function template common to most rows: a brace on its own line, then a tab and a space,
    // then the closing brace. The callWithGET row spells out its own shorter form, without the
    // line break after the opening brace and without a final semicolon.
    const juce::String body ("\n{\n\t \n}");

    struct Case { const char* prefix; const char* name; const char* arguments; juce::String expected; };

    // The template's parameters can follow from the argument name, as with paintFunction and
    // function(g), or from the method name: setOnTempoChange and setOnBeatChange take identical
    // arguments but get different functions. The last row has no callback, so its argument stays,
    // yet it still ends in a semicolon, which getSampleRate() does not.
    const Case cases[] = {
        { "Engine", "getSampleRate", "()", "Engine.getSampleRate()" },
        { "t", "setTimerCallback", "(var timerCallback)", "t.setTimerCallback(function()" + body + ");" },
        { "arr", "map", "(var testFunction)", "arr.map(function(currentValue, index, arr)" + body + ");" },
        { "p", "setPaintRoutine", "(var paintFunction)", "p.setPaintRoutine(function(g)" + body + ");" },
        { "p", "setMouseCallback", "(var mouseCallbackFunction)", "p.setMouseCallback(function(event)" + body + ");" },
        { "s", "callWithGET", "(var subURL, var parameters, var callback)",
          juce::String ("s.callWithGET(var subURL, var parameters, function()\n{\t \n})") },
        { "th", "setOnTempoChange", "(var sync, var f)", "th.setOnTempoChange(var sync, function(newTempo)" + body + ");" },
        { "th", "setOnBeatChange", "(var sync, var f)", "th.setOnBeatChange(var sync, function(beatIndex, isNewBar)" + body + ");" },
        { "d", "setErrorFunction", "(var errorCallback)", "d.setErrorFunction(function(state, message)" + body + ");" },
        { "x", "setOnSomething", "(var value)", "x.setOnSomething(var value);" },
    };

    for (auto& c : cases)
        EXPECT_EQ (Provider::createApiMethodCode (c.prefix, createMethod (c.name, c.arguments)), c.expected) << c.name;
}

TEST (ScriptAutocompleteTokens, DebugEntriesShowTheirTypeOrLinkTheirApiClass)
{
    auto api = createApiTree();

    // A stored entry with no texts: an empty type name and category.
    DebugInformationBase::Ptr untyped (new SettableDebugInfo());
    // The Ptr is of the base type, so a cast is needed to reach the fields that can be set.
    static_cast<SettableDebugInfo*> (untyped.get())->name = "myValue";

    Provider::DebugInformationToken plain (untyped, api, juce::Colours::red);
    EXPECT_EQ (plain.text, "myValue");
    EXPECT_TRUE (plain.dotPrefix.isEmpty());
    EXPECT_EQ (plain.priority, 110);
    EXPECT_EQ (plain.colour, juce::Colours::red);
    EXPECT_EQ (plain.description, "**Type:** ``  \n");
    EXPECT_EQ (plain.getDocumentationLink().getType(), MarkdownLink::Invalid);

    // The raw pointer is kept only to fill in the fields. The Ptr made from it below owns the
    // entry, so it must not be deleted by hand.
    auto* engineEntry = new SettableDebugInfo();
    engineEntry->name = "Engine";
    // The sample tree has no Engine entry, so the documentation link expected below does not
    // depend on finding the class in that tree.
    engineEntry->dataType = "Engine";
    DebugInformationBase::Ptr engineInfo (engineEntry);

    Provider::DebugInformationToken engine (engineInfo, api, juce::Colours::white);
    EXPECT_FALSE (engine.description.contains ("**Type:**"));
    EXPECT_TRUE (engine.description.startsWith (" [Doc Reference](")) << engine.description;
    EXPECT_TRUE (engine.description.endsWith ("scripting-api/engine)")) << engine.description;
    EXPECT_EQ (engine.getDocumentationLink().getType(), MarkdownLink::Folder);

    auto* typedEntry = new SettableDebugInfo();
    // The placeholder stands for the parent's name. With engineInfo as parent, "%PARENT%.Low"
    // becomes "Engine.Low", and the prefix becomes "Engine".
    typedEntry->name = "%PARENT%.Low";
    typedEntry->dataType = "int";
    // When a type name is set it is the one shown: the description reads Constant, not the int of
    // dataType.
    typedEntry->typeName = "Constant";
    typedEntry->description.append ("The lowest level.");
    DebugInformationBase::Ptr typedInfo (typedEntry);

    Provider::DebugInformationToken child (typedInfo, api, juce::Colours::white, engineInfo);
    EXPECT_EQ (child.text, "Engine.Low");
    EXPECT_EQ (child.dotPrefix, "Engine");
    EXPECT_EQ (child.description, "**Type:** `Constant`  \nThe lowest level.");
    EXPECT_NE (child.getDocumentationLink().getType(), MarkdownLink::Invalid);

    // Without a parent the placeholder stays.
    Provider::DebugInformationToken orphan (typedInfo, api, juce::Colours::white);
    EXPECT_EQ (orphan.text, "%PARENT%.Low");

    // Keyword tokens sort below API tokens, and those below debug tokens.
    EXPECT_LT (Provider::KeywordToken::keywordPriority, Provider::ApiToken::apiPriority);
    EXPECT_LT (Provider::ApiToken::apiPriority, Provider::DebugInformationToken::debugPriority);
}

//==============================================================================
TEST (ScriptTokenProvider, ListsKeywordsVariablesApiMethodsAndConstants)
{
    OrvoJavascriptEngine engine;
    engine.registerApiClass (new OuterClass());
    ASSERT_TRUE (engine.execute ("var counter = 1;\nnamespace N { reg r = 1; }").wasOk());
    engine.rebuildDebugInformation();

    Provider provider (&engine, createApiTree());
    mcl::TokenCollection::List tokens;
    // The fill runs directly on this thread, without a collection, so the list is complete when
    // the call returns.
    provider.addTokens (tokens);

    // Keywords
    auto* keyword = findToken (tokens, "function");
    ASSERT_NE (keyword, nullptr);
    EXPECT_EQ (keyword->priority, 50);

    // Variables and namespaces of the script
    auto* counter = findToken (tokens, "counter");
    ASSERT_NE (counter, nullptr);
    EXPECT_EQ (counter->priority, 110);
    EXPECT_NE (findToken (tokens, "N"), nullptr);

    // The documented methods of an API object, by its name
    auto* abs = dynamic_cast<const Provider::ObjectMethodToken*> (findToken (tokens, "Math.abs(var value)"));
    ASSERT_NE (abs, nullptr);
    EXPECT_EQ (abs->priority, 100);
    EXPECT_EQ (abs->colour, juce::Colour (0xffee88cc));
    EXPECT_TRUE (abs->description.startsWith ("Returns the absolute value."));
    EXPECT_TRUE (TokenWithDot::getDocumentationUrl (abs->getDocumentationLink()).contains ("scripting-api/math#abs"));

    // The graphics documentation object stands for the Graphics class as "g".
    EXPECT_NE (findToken (tokens, "g.fillRect(var area)"), nullptr);
    EXPECT_EQ (findToken (tokens, "Graphics.fillRect(var area)"), nullptr);

    // A documented class without an object is offered by its class name.
    auto* clear = dynamic_cast<const Provider::ApiToken*> (findToken (tokens, "Path.clear()"));
    ASSERT_NE (clear, nullptr);
    EXPECT_EQ (clear->dotPrefix, "Path");

    // A class without documentation gets no method tokens, only its constants.
    auto* size = dynamic_cast<const ObjectConstantToken*> (findToken (tokens, "Outer.Size"));
    ASSERT_NE (size, nullptr);
    EXPECT_EQ (size->priority, 99);
    EXPECT_EQ (size->description, "Constant value: `12`");

    // A constant holding an object is offered with the members of that object.
    auto* child = dynamic_cast<const Provider::DebugInformationToken*> (findToken (tokens, "Outer.Child"));
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->dotPrefix, "Outer");
    EXPECT_EQ (child->colour, juce::Colour (0xffffffff));
    // Only a lower bound is checked, since the member may be reached in more than one way and be
    // listed again.
    EXPECT_GE (countTokens (tokens, "Outer.Child.Depth"), 1);

    // Looks at each token, since a single lookup by text could not show that no method token
    // exists for the undocumented class.
    for (auto* t : tokens)
        EXPECT_EQ (dynamic_cast<const Provider::ObjectMethodToken*> (t) != nullptr && t->text.startsWith ("Outer."), false) << t->text;

    // The mouse-event properties of the event documentation object
    auto* mouseDownX = findToken (tokens, "event.mouseDownX");
    ASSERT_NE (mouseDownX, nullptr);
    EXPECT_TRUE (mouseDownX->description.contains ("The x - position of the mouse click"));
    EXPECT_TRUE (mouseDownX->description.startsWith ("**Type:** `Event Callback property`"));
}

// Runs a fill on a thread that already has its exit request, so the outcome does not depend on
// timing.
TEST (ScriptTokenProvider, StopsFillingWhenItsThreadIsAskedToExit)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var a = 1;\nvar b = 2;").wasOk());
    engine.rebuildDebugInformation();

    Provider provider (&engine, createApiTree());

    struct FillThread  : public juce::Thread
    {
        explicit FillThread (Provider& p) : juce::Thread ("fill"), provider (p) {}

        void run() override
        {
            // The request is made inside run because startThread clears the flag. Made earlier, it
            // would be lost and the fill would run to its end.
            signalThreadShouldExit();
            provider.addTokens (tokens);
            // Asked on the fill thread itself while the request stands, and stored for the test to
            // read after the thread has ended.
            aborts = provider.shouldAbortRebuild (this);
        }

        Provider& provider;
        mcl::TokenCollection::List tokens;
        bool aborts = false;
    };

    FillThread t (provider);
    t.startThread();
    // Waiting for the end also makes the thread's writes to tokens and aborts visible here, so the
    // reads below need no lock.
    ASSERT_TRUE (t.waitForThreadToExit (5000));

    EXPECT_TRUE (t.aborts);
    EXPECT_EQ (findToken (t.tokens, "a"), nullptr);
    // Without a thread there is nothing that could ask for an exit, so a fill called directly is
    // not cut short.
    EXPECT_FALSE (provider.shouldAbortRebuild (nullptr));
}

TEST (ScriptTokenProviderConcurrency, AddsAScriptsTokensAfterACompileAndRemovesThemWhenTheEngineGoes)
{
    // Creates the message manager on this thread, which makes it the message thread whose loop is
    // run by the waits below.
    juce::MessageManager::getInstance();
    mcl::TokenCollection::Ptr collection (new mcl::TokenCollection ("OrvoScript"));

    auto engine = std::make_unique<OrvoJavascriptEngine>();
    ASSERT_TRUE (engine->execute ("var first = 1;").wasOk());
    engine->rebuildDebugInformation();

    collection->addTokenProvider (new Provider (engine.get(), createApiTree()));

    // Fetches the collection's tokens anew on each call, so that it can be polled while rebuilds
    // replace them.
    auto has = [&collection] (const char* text)
    {
        return findToken (collection->getTokens(), text) != nullptr;
    };

    // Tokens arrive some time after the provider is added, so the test polls for up to 5 seconds
    // instead of checking once.
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return has ("first"); }, 5000));

    // A recompile rebuilds the debug list, which tells the provider.
    ASSERT_TRUE (engine->execute ("var second = 2;").wasOk());
    engine->rebuildDebugInformation();
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return has ("second"); }, 5000));

    // The engine's end takes the script's tokens away; the keywords stay.
    engine = nullptr;
    // Waits for the rebuild thread to finish as well as for the token to vanish, so that the two
    // checks below read a settled list.
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! has ("second") && ! collection->isThreadRunning(); }, 5000));
    EXPECT_TRUE (has ("function"));
    EXPECT_FALSE (has ("first"));
}

//==============================================================================
/** An API object whose children take a while to count, so that a fill is still inside it
    when the engine goes; it notes whether it was deleted while being read.
*/
struct SlowChildrenClass  : public ApiClass
{
    SlowChildrenClass() : ApiClass (0) {}
    // If the engine deletes this object while getNumChildElements is still sleeping, inside is
    // still true and the flag records it.
    ~SlowChildrenClass() override           { deletedWhileRead = inside.load(); }

    juce::Identifier getObjectName() const override     { return "Slow"; }

    // Signals only after inside is set, so a test woken by the event knows that the fill is in
    // here, with about 300 ms left before it leaves.
    int getNumChildElements() const override
    {
        inside = true;
        entered.signal();
        juce::Thread::sleep (300);
        inside = false;
        return 0;
    }

    // The flags are static because the test reads them after the object has been deleted, and
    // atomic because two threads use them.
    static inline std::atomic<bool> inside { false }, deletedWhileRead { false };
    // A manual-reset event: it stays signalled until reset, so a wait that begins after the signal
    // still succeeds.
    static inline juce::WaitableEvent entered { true };
};

TEST (ScriptTokenProviderConcurrency, TheEngineGoesOnlyAfterARunningFillHasLeftItsObjects)
{
    auto engine = std::make_unique<OrvoJavascriptEngine>();
    engine->registerApiClass (new SlowChildrenClass());
    engine->rebuildDebugInformation();

    // Not in a collection, or in one that is disabled or has a restart pending: no rebuild
    // thread is stopped for the provider, so the provider itself must hold the engine back.
    Provider provider (engine.get(), createApiTree());

    struct FillThread  : public juce::Thread
    {
        explicit FillThread (Provider& p) : juce::Thread ("fill"), provider (p) {}
        void run() override     { provider.addTokens (tokens); }

        Provider& provider;
        mcl::TokenCollection::List tokens;
    };

    // A call to getNumChildElements before this point would have left the event signalled and let
    // the wait below pass too early. The reset has to come before the thread starts.
    SlowChildrenClass::entered.reset();
    FillThread t (provider);
    t.startThread();
    ASSERT_TRUE (SlowChildrenClass::entered.wait (5000));

    // Destroys the engine while the fill is inside its object. The destruction must block until
    // the fill has left, which is what the flag checked next shows.
    engine = nullptr;

    EXPECT_FALSE (SlowChildrenClass::deletedWhileRead.load());
    ASSERT_TRUE (t.waitForThreadToExit (5000));
    // The sample tree documents Path, and a full fill offers Path.clear(). Its absence shows that
    // the fill gave up once the engine was going.
    EXPECT_EQ (findToken (t.tokens, "Path.clear()"), nullptr);
}

// Adds and removes providers 200 times while another thread keeps notifying them, to cover a
// provider that disappears in the middle of a delivery.
TEST (ScriptTokenProviderConcurrency, AProviderDeletedWhileItsEngineSendsOnAnotherThreadIsNotCalled)
{
    juce::MessageManager::getInstance();
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var a = 1;").wasOk());
    engine.rebuildDebugInformation();

    std::atomic<bool> stop { false };

    // The scripting thread rebuilds its debug list, and so tells its providers, again and again.
    std::thread scripting ([&]
    {
        while (! stop.load())
            engine.rebuildDebugInformation();
    });

    // Editors open and close on this thread meanwhile.
    for (int i = 0; i < 200; ++i)
    {
        mcl::TokenCollection::Ptr c (new mcl::TokenCollection ("OrvoScript"));
        // Set before the provider is added, so that no rebuild thread is involved and the
        // scripting thread is the only other party.
        c->useBackgroundThread = false;
        c->addTokenProvider (new Provider (&engine));
        // Drops the only reference, which deletes the collection and with it the provider,
        // possibly while the scripting thread is sending.
        c = nullptr;
    }

    stop = true;
    // The thread uses engine and stop by reference, so it must be joined before they go out of
    // scope. Destroying a std::thread that is still joinable would also end the program.
    scripting.join();

    // Deliveries that met a busy listener list went to the message thread.
    orvo::testing::runMessageLoopFor (20);
    // Each of the 200 providers has registered itself with the engine, so a count of zero shows
    // that each was removed again.
    EXPECT_EQ (engine.getAutocompleteBroadcaster().getNumListeners(), 0);
}

} // namespace orvo

namespace orvo
{

TEST (ScriptTokenProvider, NamedColoursAreOfferedInTheirOwnColours)
{
    OrvoJavascriptEngine engine;
    engine.registerApiClass (new NamedColoursClass());
    engine.rebuildDebugInformation();

    // The empty documentation tree leaves the constants as the part of interest: no method entries
    // are supplied.
    Provider provider (&engine, {});
    mcl::TokenCollection::List tokens;
    provider.addTokens (tokens);

    // The expected colours are ARGB values. The three constants were given as an int64, a
    // hexadecimal text and a decimal text, and all three forms must resolve to a colour.
    const struct { const char* text; juce::uint32 colour; } cases[] = {
        { "Colours.red", 0xffff0000 },
        { "Colours.blue", 0xff0000ff },
        { "Colours.green", 0xff008000 },
    };

    for (auto& c : cases)
    {
        const Provider::DebugInformationToken* found = nullptr;

        // Searches by class as well as by text, because another kind of token could carry the same
        // text and findToken would return whichever comes first.
        for (auto* t : tokens)
            if (auto* d = dynamic_cast<const Provider::DebugInformationToken*> (t); d != nullptr && t->text == c.text)
                found = d;

        ASSERT_NE (found, nullptr) << c.text;
        // Colour constants sort at 60, above keywords at 50 but below the 110 of ordinary debug
        // entries.
        EXPECT_EQ (found->priority, 60) << c.text;
        EXPECT_EQ (found->colour, juce::Colour (c.colour)) << c.text;
        EXPECT_EQ (found->dotPrefix, "Colours");
    }
}

} // namespace orvo
