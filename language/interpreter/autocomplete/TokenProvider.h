#pragma once

#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/autocomplete/TokenWithDot.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace orvo
{

/** The script editor's source of autocomplete tokens: the language's keywords, the methods of
    the "Api" documentation tree, and the engine's debug list (variables, namespaces, constants,
    callbacks, API objects with their methods and constants, recursively their children).

    It listens to the engine's autocomplete broadcaster: a rebuilt debug list is copied, a
    cleared one dropped, and either change cancels the update that is running and asks the
    collection for a rebuild. The rebuild reads only that copy, never the engine itself. Tokens
    are built
    on the collection's rebuild thread while the scripting thread may run; every step checks
    the thread's stop request and the cancel flag and leaves the list as far as it was filled.
*/
class OrvoJavascriptEngine::TokenProvider  : public mcl::TokenCollection::Provider
{
public:
    //==============================================================================
    /** A method of an API class, from the documentation tree: "Class.method(arguments)". */
    class ApiToken  : public TokenWithDot
    {
    public:
        static constexpr int apiPriority = 100;

        ApiToken (const juce::String& className, const juce::ValueTree& methodNode);

        MarkdownLink getDocumentationLink() const override      { return link; }

        MarkdownLink link;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApiToken)
    };

    /** A method of an object the script holds, named by the object ("obj.method(...)"). */
    class ObjectMethodToken  : public TokenWithDot
    {
    public:
        ObjectMethodToken (const juce::ValueTree& methodNode, DebugInformationBase::Ptr objectInfo);

        MarkdownLink getDocumentationLink() const override      { return link; }

        MarkdownLink link;
        juce::ValueTree methodTree;
        DebugInformationBase::Ptr debugInfo;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjectMethodToken)
    };

    /** A keyword of the language; offered only where no object expression stands before it. */
    class KeywordToken  : public mcl::TokenCollection::Token
    {
    public:
        static constexpr int keywordPriority = 50;

        explicit KeywordToken (const juce::String& keyword);

        bool matches (const juce::String& input, const juce::String& previousToken, int lineNumber) const override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeywordToken)
    };

    /** An entry of the debug list (a variable, a namespace, a constant, a callback, an object's
        child); it keeps the entry alive as long as the token list lives.
    */
    class DebugInformationToken  : public TokenWithDot
    {
    public:
        static constexpr int debugPriority = 110;

        DebugInformationToken (DebugInformationBase::Ptr entry, const juce::ValueTree& apiTree,
                               juce::Colour tokenColour, DebugInformationBase::Ptr parent = nullptr);

        MarkdownLink getDocumentationLink() const override      { return link; }

        /** "Engine", "Console", "Content" and the other global classes with a page of their own. */
        static bool isApiClassName (const juce::String& typeName);

        MarkdownLink link;
        DebugInformationBase::Ptr info;
        juce::ValueTree tree;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugInformationToken)
    };

    //==============================================================================
    /** Registers with the engine's autocomplete broadcaster; the engine may go first. */
    explicit TokenProvider (OrvoJavascriptEngine* engineToUse, const juce::ValueTree& apiDocumentationTree = {});
    ~TokenProvider() override;

    /** Keywords, the documentation tree's classes that the debug list does not show as objects,
        and the tokens of every entry of the debug list.
    */
    void addTokens (mcl::TokenCollection::List& tokens) override;

    /** The base test, or a cancelled update (the debug list changed since it began). */
    bool shouldAbortRebuild (juce::Thread* t) const override;

    //==============================================================================
    /** The code a method token inserts: prefix, ".", name and the arguments, with callback
        parameters replaced by function templates (and then a ";").
    */
    static juce::String createApiMethodCode (const juce::String& objectPrefix, const juce::ValueTree& methodNode);

    /** Adds the tokens of an entry's object: the draw functions of a scripted look-and-feel, its
        documented methods and its constants. True when the object is an API object.
    */
    bool addObjectTokens (DebugInformationBase::Ptr entry, mcl::TokenCollection::List& tokens,
                          const juce::ValueTree& apiTree, bool includeStringMethods) const;

    /** Adds a token per child of the entry and, recursively, the tokens of each child. */
    void addChildTokens (DebugInformationBase::Ptr entry, mcl::TokenCollection::List& tokens, juce::Colour colour,
                         const juce::ValueTree& apiTree, bool includeStringMethods) const;

    /** The keywords of the script language, in the tokeniser's order. */
    static const juce::StringArray& getKeywords();

    /** The names of the draw functions a script may register on the object when it is a scripted
        look-and-feel, else null. The look-and-feels come with the script components, which
        install the function once; it is read on the rebuild thread.
    */
    using DrawFunctionNames = const juce::Array<juce::Identifier>* (*) (DebugableObjectBase*);
    static void setDrawFunctionNames (DrawFunctionNames f) noexcept;

    /** The colour of the marker of a debug entry of that category. */
    static juce::Colour getColourForDebugType (int type);

    /** True when the debug list changed since the running update took its copy. */
    bool isUpdateCancelled() const noexcept;

private:
    /** The thread filling the list was asked to stop, or the update was cancelled. */
    bool shouldStop() const;

    /** Where a walk down the children is: the objects above it and the entries visited. */
    struct ChildWalk
    {
        juce::Array<const void*> path;
        int numVisited = 0;
    };

    void addChildTokens (DebugInformationBase::Ptr entry, mcl::TokenCollection::List& tokens, juce::Colour colour,
                         const juce::ValueTree& apiTree, bool includeStringMethods, ChildWalk& walk, int depth) const;

    static void debugListChanged (TokenProvider& provider, bool listIsValid);

    /** The engine's debug list as it is now. */
    static DebugInformationBase::List copyDebugList (OrvoJavascriptEngine& e);

    /** The copy of the debug list for an update that begins now. */
    DebugInformationBase::List startUpdate();

    // Read only while the engine sends its message, on the engine's thread.
    juce::WeakReference<OrvoJavascriptEngine> engine;
    const juce::ValueTree apiTree;
    DebugInformationBase::List debugList;
    juce::CriticalSection debugListLock;

    // Held by addTokens() while it reads the entries; a change of the debug list waits for it,
    // so that the engine never clears or deletes objects that a fill is still reading.
    juce::CriticalSection fillLock;
    std::atomic<int> listGeneration { 0 }, updateGeneration { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (TokenProvider)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TokenProvider)
};

} // namespace orvo
