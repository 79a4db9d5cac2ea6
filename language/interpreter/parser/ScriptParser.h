#pragma once

#include "language/interpreter/parser/ScriptTokeniser.h"
#include "language/interpreter/tree/ScopedStatementNodes.h"

namespace orvo
{

/** Turns the token stream into the expression tree. A recursive-descent parser with one token
    of look-ahead; while it reads it resolves every name to the storage it means, so the tree
    reaches constants, registers, locals, callback parameters, API methods and inline functions
    directly.
*/
class ScriptParser  : public ScriptTokeniser
{
public:
    using RootObject = OrvoJavascriptEngine::RootObject;
    using Statement = RootObject::Statement;
    using Expression = RootObject::Expression;
    using StatementPtr = RootObject::StatementPtr;
    using ExpPtr = RootObject::ExpPtr;
    using BlockStatement = RootObject::BlockStatement;
    using JavascriptNamespace = RootObject::JavascriptNamespace;
    using InlineObject = RootObject::InlineFunction::Object;

    /** A parser with the root's preprocessor. */
    ScriptParser (const juce::String& code, const juce::String& externalFile, RootObject* root);

    /** The parser keeps the preprocessor and hands it on to the parsers of included files. */
    ScriptParser (const juce::String& code, const juce::String& externalFile, RootObject* root,
                  OrvoJavascriptPreprocessor::Ptr preprocessor);

    OrvoJavascriptPreprocessor::Ptr getPreprocessor() const noexcept    { return preprocessor; }

    /** Statements up to a "}" or the end of the text. */
    std::unique_ptr<BlockStatement> parseStatementList();

    /** One expression. */
    ExpPtr parseExpression();

    /** [name] [captures] (parameters) { body } into the function. */
    void parseFunctionParametersAndBody (RootObject::FunctionObject& fo);

    /** The declaration pre-pass: namespaces, inline functions, registers and constants. */
    void preprocess (const juce::String& code, const juce::String& fileName);

    /** The script's tokens as compact text, for the export of compressed scripts. */
    static juce::String uglify (const juce::String& code);

    /** The script without the namespaces that nothing outside them refers to; adds the number
        of removed namespaces to the counter.
    */
    static juce::String removeUnusedNamespaces (const juce::String& code, int& counter);

    /** How deep expressions and statements may nest before the parse stops with an error; the
        parse stops earlier when the thread's stack runs short. A tree this deep still runs in
        the stack a callback is allowed on a thread it first runs on.
    */
    static constexpr int maxNestingDepth = 1000;

    /** How many binary operators the open operator chains of an expression may hold together:
        a chain is read in a loop, but its tree is as deep as it is long.
    */
    static constexpr int maxOperatorChainLength = 2000;

private:
    struct DepthGuard
    {
        DepthGuard (ScriptParser& p);
        ~DepthGuard()   { --parser.depth; }
        ScriptParser& parser;
    };

    /** Counts the operators of one precedence level's chain; the count ends with the level. */
    struct ChainGuard
    {
        explicit ChainGuard (ScriptParser& p) noexcept : parser (p), start (p.operatorChainLength) {}
        ~ChainGuard()   { parser.operatorChainLength = start; }
        void addOperator();
        ScriptParser& parser;
        int start;
    };

    [[noreturn]] void throwAtReference (const juce::String& message) const;
    juce::Identifier parseIdentifier();

    StatementPtr parseStatement();
    std::unique_ptr<BlockStatement> parseBlock();
    StatementPtr parseScopedBlockStatement();
    StatementPtr parseIf();
    StatementPtr parseDoOrWhileLoop (bool isDoLoop);
    StatementPtr parseForLoop();
    StatementPtr parseReturn();
    StatementPtr parseSwitch();
    std::unique_ptr<RootObject::CaseStatement> parseCase();
    StatementPtr parseFunction();
    StatementPtr parseCallback (RootObject::Callback& c);
    StatementPtr parseVar();
    StatementPtr parseConst();
    StatementPtr parseRegister();
    StatementPtr parseGlobal();
    StatementPtr parseLocal();
    StatementPtr parseInlineFunctionBody();
    StatementPtr parseNamespace();
    StatementPtr parseInclude();
    StatementPtr continueDeclarationList (StatementPtr first);

    ExpPtr parseLogicOperator();
    ExpPtr parseComparator();
    ExpPtr parseShiftOperator();
    ExpPtr parseAdditionSubtraction();
    ExpPtr parseMultiplyDivide();
    ExpPtr parseUnary();
    ExpPtr parseFactor (JavascriptNamespace* ns = nullptr);
    ExpPtr parseSuffixes (ExpPtr e);
    ExpPtr parsePreIncDec (bool isIncrement);
    ExpPtr parseFunctionExpression (bool allowName = false);
    ExpPtr parseArrowFunction (ExpPtr parameters);
    ExpPtr parseObjectLiteral();
    ExpPtr parseArrayLiteral();
    ExpPtr parseParenthesisedList();
    ExpPtr parseNameReference (JavascriptNamespace* ns);
    ExpPtr parseApiExpression();
    ExpPtr parseApiCall (ApiClass& apiClass, const juce::Identifier& memberName);
    ExpPtr parseInlineFunctionCall (InlineObject& f);

    void parseInlineFunctionDeclaration (JavascriptNamespace& ns, ScriptTokeniser& t);
    void parseRegisterDeclaration (JavascriptNamespace& ns, ScriptTokeniser& t);
    /** The text of an included script (a file for an absolute path, else the instrument's
        embedded script of that name), with the cleaned reference it resolved to; empty when it
        was included before and repeats are not allowed.
    */
    juce::String getFileContent (const juce::String& reference, juce::String& resolvedReference, bool allowRepeated);

    /** An operator node at the start of its expression: errors of the operator point there
        (the parser's own location is already past the right operand).
    */
    template <typename OpType>
    ExpPtr makeBinary (const CodeLocation& start, ExpPtr& a, ExpPtr b)     { return std::make_unique<OpType> (start, a, b); }

    RootObject* root;
    RootObject::OrvoSpecialData* hiseSpecialData;
    OrvoJavascriptPreprocessor::Ptr preprocessor;
    juce::Identifier currentlyParsedCallback;
    RootObject::FunctionObject* currentlyParsedFunction = nullptr;
    InlineObject* currentInlineFunction = nullptr;
    InlineObject* currentlyParsingInlineFunction = nullptr;
    JavascriptNamespace* currentNamespace = nullptr;
    juce::String::CharPointerType referencePosition { nullptr };
    int depth = 0;
    int operatorChainLength = 0;
    int arrowFunctionDepth = 0;

    struct IteratorName
    {
        RootObject::LoopStatement* loop;
        juce::Identifier id;
    };

    juce::Array<IteratorName> iteratorNames;
    juce::StringArray filesFollowedByPrePass;
};

} // namespace orvo
