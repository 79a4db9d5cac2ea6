/*
 * Turns script text into the tree that the interpreter runs, by recursive descent: statement
 * methods consume their tokens and call down through the operator levels to parseFactor, and
 * parseSuffixes wraps the result in calls, subscripts and member accesses. preprocess walks the
 * same text with a tokeniser of its own and records namespaces, inline functions, registers and
 * const names in hiseSpecialData, so that the tree pass can bind names used before their
 * declaration. Which node a name becomes depends on parser state (namespace, function, inline
 * function, callback, loop iterators), which is set around a body and put back afterwards. Two
 * text tools at the end build no tree.
 */
#include "language/interpreter/parser/ScriptParser.h"
#include "language/interpreter/NativeStack.h"
#include "language/interpreter/FunctionScopeNames.h"
#include "engine/foundation/helpers/DeviceType.h"

namespace orvo
{

using namespace TokenTypes;
using RootObject = OrvoJavascriptEngine::RootObject;

namespace
{
    /** The file an include names: without quotes, "{DEVICE}" replaced by the current device
        type's name. Both passes over the code must resolve it alike.
    */
    juce::String resolveIncludeName (const juce::String& reference)
    {
        // The quotes go wherever they stand in the text, not just at its ends. Both the lists of
        // included files and the check for absolute paths work on the name that results here, so
        // two references that differ only in their quotes are one file.
        return reference.removeCharacters ("\"'").replace ("{DEVICE}", DeviceType::getName (DeviceType::currentType));
    }
}

// Takes the preprocessor from the root if there is one. With a null root hiseSpecialData is null
// as well, and parseNameReference then binds names as plain unqualified names.
ScriptParser::ScriptParser (const juce::String& code, const juce::String& externalFile, RootObject* r)
    : ScriptParser (code, externalFile, r, r != nullptr ? r->preprocessor : nullptr)
{
}

ScriptParser::ScriptParser (const juce::String& code, const juce::String& externalFile, RootObject* r,
                            OrvoJavascriptPreprocessor::Ptr preprocessorToUse)
    : ScriptTokeniser (code, externalFile), root (r), hiseSpecialData (r != nullptr ? &r->getSpecialData() : nullptr),
      preprocessor (std::move (preprocessorToUse))
{
    // Parsing allocates anyway: the guards may as well know this thread's real stack.
    NativeStack::learnThisThread();

    // Parsing starts in the root namespace. Later code compares currentNamespace with
    // hiseSpecialData to find out whether it stands inside a namespace block, so both must be
    // equal here.
    currentNamespace = hiseSpecialData;
}

ScriptParser::DepthGuard::DepthGuard (ScriptParser& p) : parser (p)
{
    // A tree-walking parser and interpreter recurse once per level: bound the levels so that
    // no input exhausts the native stack, neither here nor where the tree runs.
    if (++parser.depth > maxNestingDepth || ! NativeStack::hasRoom())
    {
        // A constructor that throws gets no destructor call, so the level counted in the condition
        // is taken back by hand. Otherwise an error that is caught further out would leave the
        // depth one too high.
        --parser.depth;
        parser.location.throwError ("Nesting too deep");
    }
}

// The operator loops build such a chain without recursing, so DepthGuard does not see it grow.
// They call this in the step of their for loop, that is after an operator has been built: 1+2+3
// counts two, a lone operand counts none.
void ScriptParser::ChainGuard::addOperator()
{
    // 1+1+...+1 evaluates, optimises and destroys its tree recursively, one level per operator.
    if (++parser.operatorChainLength > maxOperatorChainLength)
        parser.location.throwError ("Nesting too deep");
}

// Reports at referencePosition while that is set, so that a wrong argument in an API call points
// at the class name where the call begins. Without it the error points at the current token.
void ScriptParser::throwAtReference (const juce::String& message) const
{
    // A copy, because the position is changed for the message only and the tokeniser must keep its
    // own.
    auto l = location;

    if (referencePosition.getAddress() != nullptr)
        l.location = referencePosition;

    l.throwError (message);
}

// Reads the name first, since expect() moves on to the next token and replaces currentValue. For a
// token that is no identifier the local stays null, and expect() is what refuses it.
juce::Identifier ScriptParser::parseIdentifier()
{
    juce::Identifier i;

    if (currentType == identifier)
        i = currentValue.toString();

    expect (identifier);
    return i;
}

//==============================================================================
std::unique_ptr<RootObject::BlockStatement> ScriptParser::parseStatementList()
{
    // Stops at a closing brace or at the end of the text and consumes neither. The callers decide
    // which of the two is right: parseBlock and parseArrowFunction expect the brace, parseInclude
    // insists on the end.
    auto b = std::make_unique<BlockStatement> (location);

    while (currentType != closeBrace && currentType != eof)
    {
        auto s = parseStatement();

        // Scoped statements are kept in a list apart from the ordinary ones and are accepted only
        // while no ordinary statement has been added to this block.
        if (s->isScopedBlockStatement())
        {
            if (! b->statements.empty())
                location.throwError ("Scoped block statements must be added at the scope start.");

            // The cast relies on isScopedBlockStatement() having answered true. The pointer is
            // taken before s gives up the node below.
            auto* sb = static_cast<RootObject::ScopedBlockStatement*> (s.get());

            // A debug-only statement has been parsed, so its syntax was checked, but it is
            // destroyed with s at the end of this turn and never reaches the tree. For the others
            // release() passes ownership to the typed list.
            if (! sb->isDebugOnly())
            {
                s.release();
                b->scopedBlockStatements.emplace_back (sb);
            }

            continue;
        }

        b->statements.push_back (std::move (s));
    }

    // The position of the token that ended the list: the closing brace, or the end of the text.
    b->endLocation = location;
    return b;
}

std::unique_ptr<RootObject::BlockStatement> ScriptParser::parseBlock()
{
    // A block inside a block uses two levels of the depth limit, one from parseStatement and one
    // from here.
    const DepthGuard guard (*this);
    expect (openBrace);
    auto b = parseStatementList();
    expect (closeBrace);
    return b;
}

// Chooses by the first token. matchIf consumes the keyword, so the method called starts with the
// token after it. The opening brace is only looked at, because parseBlock expects it itself.
RootObject::StatementPtr ScriptParser::parseStatement()
{
    const DepthGuard guard (*this);

    if (matchIf (dot))          return parseScopedBlockStatement();
    if (matchIf (include_))     return parseInclude();
    if (matchIf (inline_))      return parseInlineFunctionBody();
    if (currentType == openBrace) return parseBlock();
    if (matchIf (const_))       return parseConst();
    if (matchIf (var))          return parseVar();
    if (matchIf (register_var)) return parseRegister();
    if (matchIf (global_))      return parseGlobal();
    if (matchIf (local_))       return parseLocal();
    if (matchIf (namespace_))   return parseNamespace();
    if (matchIf (if_))          return parseIf();
    if (matchIf (while_))       return parseDoOrWhileLoop (false);
    if (matchIf (do_))          return parseDoOrWhileLoop (true);
    if (matchIf (for_))         return parseForLoop();
    if (matchIf (return_))      return parseReturn();
    if (matchIf (switch_))      return parseSwitch();
    if (matchIf (break_))       return std::make_unique<RootObject::BreakStatement> (location);
    if (matchIf (continue_))    return std::make_unique<RootObject::ContinueStatement> (location);
    if (matchIf (function))     return parseFunction();
    if (matchIf (semicolon))    return std::make_unique<Statement> (location);
    if (matchIf (plusplus))     return parsePreIncDec (true);
    if (matchIf (minusminus))   return parsePreIncDec (false);

    // A statement that starts with a bracket is read as one factor with its suffixes, not as a
    // full expression. [a, b].push(c) fits this; a binary operator after the closing bracket is
    // not read here and meets expectEndOfStatement().
    if (matchesAny (openParen, openBracket))
    {
        auto e = parseSuffixes (parseFactor());
        expectEndOfStatement();
        return e;
    }

    if (matchesAny (identifier, literal, minus))
    {
        auto e = parseExpression();
        expectEndOfStatement();
        return e;
    }

    throwAtReference ("Found " + getTokenName (currentType) + " when expecting a statement");
}

RootObject::StatementPtr ScriptParser::parseIf()
{
    auto s = std::make_unique<RootObject::IfStatement> (location);
    expect (openParen);
    s->condition = parseExpression();
    expect (closeParen);
    // The inner statement takes an else that follows it before this one can look: in "if (a) if
    // (b) x; else y;" the else belongs to "if (b)".
    s->trueBranch = parseStatement();
    // A missing else becomes an empty statement, so code that runs the tree finds a node in both
    // branches.
    s->falseBranch = matchIf (else_) ? parseStatement() : std::make_unique<Statement> (location);
    return s;
}

// Both loops share the node of the for loop and fill the parts they do not have with empty
// statements. The do form reads its body before the condition and needs braces; the while form
// reads it afterwards and takes any statement.
RootObject::StatementPtr ScriptParser::parseDoOrWhileLoop (bool isDoLoop)
{
    // The last argument tells the loop over a list from the loops with a condition. It is true
    // only for the node built at the end of parseForLoop.
    auto s = std::make_unique<RootObject::LoopStatement> (location, isDoLoop, false);
    s->initialiser = std::make_unique<Statement> (location);
    s->iterator = std::make_unique<Statement> (location);

    if (isDoLoop)
    {
        s->body = parseBlock();
        expect (while_);
    }

    expect (openParen);
    s->condition = parseExpression();
    expect (closeParen);

    if (! isDoLoop)
        s->body = parseStatement();

    return s;
}

// Reads "for (i = 0; i < n; i++)" as well as "for (x in list)", and can tell them apart only after
// the first expression. In the second form parseExpression has consumed "in", returned the list
// and left a row in iteratorNames, so the closing bracket comes next.
RootObject::StatementPtr ScriptParser::parseForLoop()
{
    const auto startLocation = location;
    expect (openParen);

    const bool hadVar = matchIf (var);

    // The same loop without var is accepted in an inline function: the assignment is turned into a
    // local of that function further down.
    if (hadVar && currentlyParsingInlineFunction != nullptr)
        location.throwError ("Can't use var initialiser inside inline function");

    ExpPtr init = parseExpression();
    StatementPtr initialiser;

    // A first expression of the form "name = value" may declare its variable, with or without var
    // in front. A name already bound to something else, such as a register, gives another kind of
    // target node, and the assignment then stays as it is.
    if (auto* a = dynamic_cast<RootObject::Assignment*> (init.get()))
    {
        if (auto* un = dynamic_cast<RootObject::UnqualifiedName*> (a->target.get()))
        {
            // The flag matters for the case at root level, where the assignment itself is kept as
            // the initialiser. In the two cases below a declaration statement takes over the name
            // and the value, and the assignment is thrown away.
            un->allowNewDefinition = true;
            const auto name = un->name;

            // An arrow function leaves currentlyParsedFunction untouched, so the depth counter has
            // to be asked too.
            if (currentlyParsedFunction != nullptr || arrowFunctionDepth > 0)
                FunctionScopeNames::add (name);

            if (currentlyParsedFunction != nullptr)
            {
                hiseSpecialData->checkIfExistsInOtherStorage (RootObject::OrvoSpecialData::StorageType::RootLevelVariable,
                                                              name, location);
                initialiser = std::make_unique<RootObject::VarStatement> (a->location, name, std::move (a->newValue));
                init.reset();
            }
            else if (currentlyParsingInlineFunction != nullptr)
            {
                // Has to happen before the condition and the body are parsed, because
                // parseNameReference finds a local by looking it up in the function's localNames.
                currentlyParsingInlineFunction->addLocal (name);
                initialiser = std::make_unique<RootObject::LocalVarStatement> (a->location, currentlyParsingInlineFunction,
                                                                               name, std::move (a->newValue));
                init.reset();
            }
        }
    }

    // Still empty if no declaration was made above. The list of the "in" form also passes through
    // here unchanged.
    if (initialiser == nullptr)
        initialiser = std::move (init);

    // With var, or when something other than the closing bracket follows the first expression, the
    // loop has three parts.
    if (hadVar || currentType != closeParen)
    {
        auto s = std::make_unique<RootObject::LoopStatement> (startLocation, false, false);
        s->initialiser = std::move (initialiser);
        expectEndOfStatement();

        // An empty condition, as in "for (i = 0;; i++)", becomes a literal true, so the loop goes
        // on until something in its body leaves it. An empty step becomes an empty statement in
        // the same way.
        if (matchIf (semicolon))
            s->condition = std::make_unique<RootObject::LiteralValue> (location, true);
        else
        {
            s->condition = parseExpression();
            expect (semicolon);
        }

        if (matchIf (closeParen))
            s->iterator = std::make_unique<Statement> (location);
        else
        {
            s->iterator = parseExpression();
            expect (closeParen);
        }

        s->body = parseStatement();
        return s;
    }

    auto s = std::make_unique<RootObject::LoopStatement> (startLocation, false, true);

    // The row that parseExpression added for "x in list" has no loop yet. Giving it this one
    // before the body is parsed lets parseNameReference turn x inside the body into a reference to
    // the loop's iterator.
    for (auto& n : iteratorNames)
    {
        if (n.loop == nullptr)
        {
            n.loop = s.get();
            break;
        }
    }

    s->currentIterator.reset (static_cast<Expression*> (initialiser.release()));
    // The text of this form has no condition, so a literal fills the field.
    s->condition = std::make_unique<RootObject::LiteralValue> (location, true);
    expect (closeParen);
    s->body = parseStatement();

    // The iterator name is valid in the body alone. Once its row is gone the name resolves like
    // any other, and a later loop may use it again. The row is found by its loop, since an
    // enclosing loop may have a row of its own.
    for (int i = 0; i < iteratorNames.size(); ++i)
    {
        if (iteratorNames.getReference (i).loop == s.get())
        {
            iteratorNames.remove (i);
            break;
        }
    }

    return s;
}

RootObject::StatementPtr ScriptParser::parseReturn()
{
    if (matchIf (semicolon))
    {
        // A bare return still gets a value node, the same plain Expression that parseFactor makes
        // for undefined. This form needs its semicolon: before a closing brace the code would go
        // on to parseExpression, which refuses the brace.
        ExpPtr empty (new Expression (location));
        return std::make_unique<RootObject::ReturnStatement> (location, empty);
    }

    auto e = parseExpression();
    auto r = std::make_unique<RootObject::ReturnStatement> (location, e);
    // Optional here, so "return x }" is accepted.
    matchIf (semicolon);
    return r;
}

RootObject::StatementPtr ScriptParser::parseSwitch()
{
    auto s = std::make_unique<RootObject::SwitchStatement> (location);
    expect (openParen);
    s->condition = parseExpression();
    expect (closeParen);
    expect (openBrace);

    // Conditions of labels with nothing under them, for which parseCase returns a null body. They
    // join the next case that has one: "case 1: case 2: f();" gives a single case with the
    // conditions 2 and 1, in that order, as its own condition was read first.
    std::vector<ExpPtr> pending;

    while (matchesAny (case_, default_))
    {
        auto c = parseCase();

        if (c->body == nullptr)
        {
            for (auto& e : c->conditions)
                pending.push_back (std::move (e));

            continue;
        }

        for (auto& e : pending)
            c->conditions.push_back (std::move (e));

        // The pointers have been moved out and are null now, so they must not be handed to the
        // next case as well.
        pending.clear();

        if (c->isNotDefault)
            s->cases.push_back (std::move (c));
        else
            s->defaultCase = std::move (c);
    }

    expect (closeBrace);
    return s;
}

std::unique_ptr<RootObject::CaseStatement> ScriptParser::parseCase()
{
    // The node is made before advance(), while currentType still tells case from default.
    auto c = std::make_unique<RootObject::CaseStatement> (location, currentType == case_);
    advance();

    if (c->isNotDefault)
        c->conditions.push_back (parseExpression());

    expect (colon);

    // A braced body must be the whole body: only another label or the end of the switch may follow
    // its closing brace. Without braces the statements up to the next label are gathered into a
    // block. If there are none, the body stays null, which parseSwitch reads as a label that
    // shares the next body.
    if (currentType == openBrace)
    {
        c->body = parseBlock();

        if (! matchesAny (case_, default_, closeBrace))
            location.throwError ("Found " + getTokenName (currentType) + " when expecting " + getTokenName (closeBrace));
    }
    else if (! matchesAny (case_, default_, closeBrace))
    {
        auto b = std::make_unique<BlockStatement> (location);

        // The end of the text stops the loop too. The missing brace is then reported by
        // parseSwitch, which expects it.
        while (! matchesAny (case_, default_, closeBrace) && currentType != eof)
            b->statements.push_back (parseStatement());

        c->body = std::move (b);
    }

    return c;
}

// Called after the keyword was consumed. If the name is one of the registered callbacks, the body
// goes into that callback; otherwise "function f() {...}" is treated as an assignment of a
// function value to f.
RootObject::StatementPtr ScriptParser::parseFunction()
{
    const auto name = currentValue.toString();

    if (currentType == identifier && hiseSpecialData != nullptr)
        if (auto* c = hiseSpecialData->getCallback (juce::Identifier (name)))
            return parseCallback (*c);

    // Kept before the name is read, so that both the target and the assignment point at the name.
    const auto fnLocation = location;
    auto fn = parseFunctionExpression (true);   // reads the name too

    // The function object is owned by the var inside the literal. The pointer here is borrowed, to
    // check and copy the name before fn is passed on.
    auto* lv = dynamic_cast<RootObject::LiteralValue*> (fn.get());
    auto* fo = lv != nullptr ? dynamic_cast<RootObject::FunctionObject*> (lv->value.getObject()) : nullptr;

    if (fo == nullptr || fo->name.isNull())
        throwAtReference ("Functions defined at statement-level must have a name");

    ExpPtr target (new RootObject::UnqualifiedName (fnLocation, fo->name, true));
    // Assignment takes its operands by reference and empties them. Neither target nor fn may be
    // used after this line.
    return std::make_unique<RootObject::Assignment> (fnLocation, target, fn);
}

// Stores parameter names and body in the callback itself. The names must be in place before the
// body is parsed, because parseNameReference asks the callback for the slot that belongs to a
// name.
RootObject::StatementPtr ScriptParser::parseCallback (RootObject::Callback& c)
{
    parseIdentifier();
    expect (openParen);

    // The number of parameters is fixed by the callback, not by the script. For two arguments
    // exactly two names are read, with a comma expected after the first and the closing bracket
    // after the second.
    for (int i = 0; i < c.numArgs; ++i)
    {
        c.parameters[i] = parseIdentifier();
        c.parameterValues[i] = juce::var::undefined();

        if (i < c.numArgs - 1)
            expect (comma);
    }

    expect (closeParen);

    const auto previous = currentlyParsedCallback;
    // While this name is set, parseLocal stores locals in the callback and parseNameReference
    // looks up its parameters and locals.
    currentlyParsedCallback = c.callbackName;
    auto body = parseBlock();
    currentlyParsedCallback = previous;

    c.setStatements (std::move (body));
    // The body now belongs to the callback, so an empty statement is all that remains where it was
    // defined.
    return std::make_unique<Statement> (location);
}

//==============================================================================
RootObject::StatementPtr ScriptParser::continueDeclarationList (StatementPtr first)
{
    // The rest of the list is read by parseVar, which comes back here at the next comma. "var a =
    // 1, b = 2, c;" therefore nests: a block with a and a second block, which holds b and c.
    if (matchIf (comma))
    {
        auto b = std::make_unique<BlockStatement> (location);
        b->statements.push_back (std::move (first));
        b->statements.push_back (parseVar());
        return b;
    }

    // parseConst calls this without looking for a comma first, so a single declaration comes back
    // as it went in. A semicolon that follows it is not consumed here and is read as an empty
    // statement.
    return first;
}

RootObject::StatementPtr ScriptParser::parseVar()
{
    // Variables of an inline function are kept as locals of its object, which is what parseLocal
    // declares.
    if (currentlyParsingInlineFunction != nullptr)
        throwAtReference ("Can't declare var statement in inline function");

    // Kept before the name is consumed, so that messages and the node point at the declared name.
    const auto l = location;
    const auto name = parseIdentifier();

    if (hiseSpecialData != nullptr)
        hiseSpecialData->checkIfExistsInOtherStorage (RootObject::OrvoSpecialData::StorageType::RootLevelVariable, name, l);

    // A variable of a function body lives in the call's scope (at the root it is a root name).
    if (currentlyParsedFunction != nullptr || arrowFunctionDepth > 0)
        FunctionScopeNames::add (name);

    // Without "=" the variable gets the plain Expression that also stands for undefined.
    ExpPtr init = matchIf (assign) ? parseExpression() : ExpPtr (new Expression (location));
    StatementPtr s (new RootObject::VarStatement (l, name, std::move (init)));

    if (currentType == comma)
        return continueDeclarationList (std::move (s));

    expect (semicolon);
    return s;
}

RootObject::StatementPtr ScriptParser::parseConst()
{
    // "const x" and "const var x" mean the same.
    matchIf (var);

    // currentInlineFunction covers a function nested in an inline function. There
    // currentlyParsingInlineFunction is null, since the nested body is not an inline body.
    if (currentlyParsedFunction != nullptr || currentlyParsingInlineFunction != nullptr || currentInlineFunction != nullptr)
        location.throwError ("Can't declare const var statement inside function body");

    const auto l = location;
    const auto name = parseIdentifier();

    // A root constant that the pre-pass has reserved skips this check. Constants of other
    // namespaces are not in the root's list and are therefore checked.
    if (! hiseSpecialData->constObjects.contains (name))
        hiseSpecialData->checkIfExistsInOtherStorage (RootObject::OrvoSpecialData::StorageType::ConstVariables, name, l);

    ExpPtr init = matchIf (assign) ? parseExpression() : ExpPtr (new Expression (location));

    // The pre-pass reserved the name with "undeclared"; a snippet parsed without the pre-pass
    // reserves it here.
    if (! currentNamespace->constObjects.contains (name))
        currentNamespace->constObjects.set (name, "uninitialised");

    currentNamespace->comments.set (name, takeLastComment());

    // The statement is given the namespace it was parsed in, since currentNamespace will have
    // moved on by the time the tree runs.
    StatementPtr s (new RootObject::ConstVarStatement (l, currentNamespace, name, std::move (init)));
    return continueDeclarationList (std::move (s));
}

RootObject::StatementPtr ScriptParser::parseRegister()
{
    // Bound to the register table of the namespace being parsed. parseRegisterDeclaration has put
    // the name into that table during the pre-pass, with undefined as its value.
    auto s = std::make_unique<RootObject::RegisterVarStatement> (location, &currentNamespace->varRegister);

    // A ":name" after the keyword is accepted and dropped, as it is in the pre-pass. Both passes
    // must agree on this, or one of them would take the wrong word for the register's name.
    if (matchIf (colon))
        parseIdentifier();

    const auto l = location;
    s->name = parseIdentifier();

    if (hiseSpecialData->constObjects.contains (s->name))
        l.throwError ("Identifier " + s->name.toString() + " is already defined as const variable");

    // An index of -1 means that the root has no register of this name. Only then is the name
    // compared with the other storages.
    if (hiseSpecialData->varRegister.getRegisterIndex (s->name) == -1)
        hiseSpecialData->checkIfExistsInOtherStorage (RootObject::OrvoSpecialData::StorageType::Register, s->name, l);

    s->initialiser = matchIf (assign) ? parseExpression() : ExpPtr (new Expression (location));

    if (currentType == comma)
        return continueDeclarationList (std::move (s));

    expect (semicolon);
    return s;
}

RootObject::StatementPtr ScriptParser::parseGlobal()
{
    const auto l = location;
    const auto name = parseIdentifier();
    auto* globals = hiseSpecialData->globals.get();

    // The property must exist before any later code is parsed, because parseNameReference
    // recognises a global by asking whether the object has a property of that name. An undefined
    // value is enough for that.
    if (globals != nullptr)
        globals->addPropertyIfMissing (name, juce::var::undefined());

    ExpPtr init = matchIf (assign) ? parseExpression() : ExpPtr (new Expression (location));
    StatementPtr s (new RootObject::GlobalVarStatement (l, globals, name, std::move (init)));

    if (currentType == comma)
        return continueDeclarationList (std::move (s));

    expect (semicolon);
    return s;
}

// A local is stored in one of two places: in the inline function being parsed, or else in the
// current callback. Within a function nested in an inline function currentlyParsingInlineFunction
// is null, so there the second place is tried and without a callback the declaration is refused.
RootObject::StatementPtr ScriptParser::parseLocal()
{
    const auto l = location;
    StatementPtr s;

    if (currentlyParsingInlineFunction != nullptr)
    {
        const auto name = parseIdentifier();
        // Declared before the initialiser is parsed, so a mention of the name in its own
        // initialiser already means this local. The callback case below keeps the same order by
        // setting its property first.
        currentlyParsingInlineFunction->addLocal (name);
        ExpPtr init = matchIf (assign) ? parseExpression() : ExpPtr (new Expression (location));
        s.reset (new RootObject::LocalVarStatement (l, currentlyParsingInlineFunction, name, std::move (init)));
    }
    else if (currentlyParsedCallback.isValid())
    {
        auto* c = hiseSpecialData->getCallback (currentlyParsedCallback);
        const auto name = parseIdentifier();
        c->localProperties.set (name, juce::var());
        ExpPtr init = matchIf (assign) ? parseExpression() : ExpPtr (new Expression (location));
        s.reset (new RootObject::CallbackLocalStatement (l, c, name, std::move (init)));
    }
    else
    {
        throwAtReference ("Cannot define local variables outside of inline functions or callbacks.");
    }

    if (currentType == comma)
        return continueDeclarationList (std::move (s));

    expect (semicolon);
    return s;
}

// Second half of an inline function. The pre-pass has created the object with its name and
// parameters; this method finds it again and gives it a body. Because the object exists
// beforehand, code can call the function above its definition and the function can call itself.
RootObject::StatementPtr ScriptParser::parseInlineFunctionBody()
{
    if (currentlyParsingInlineFunction != nullptr)
        throwAtReference ("No nested inline functions allowed.");

    expect (function);

    if (matchIf (colon))
        parseIdentifier();

    const auto name = parseIdentifier();
    expect (openParen);

    // The parameters, with any ":name" after them, were read by parseInlineFunctionDeclaration, so
    // the list is only skipped here.
    while (currentType != closeParen && currentType != eof)
        advance();

    expect (closeParen);

    // Null means that the pre-pass recorded no such function in this namespace, for instance
    // because it was not run over this code.
    auto* f = currentNamespace->getInlineFunction (name);

    if (f == nullptr)
        location.throwError ("Error at inline function parsing");

    currentlyParsingInlineFunction = f;
    f->commentDoc = takeLastComment();

    // A destructor, so the pointer is cleared when the body throws as well. Null is the right
    // value to return to, since a nested inline function was refused at the top.
    struct Reset
    {
        ~Reset() { p.currentlyParsingInlineFunction = nullptr; }
        ScriptParser& p;
    } reset { *this };

    f->body = parseBlock();
    matchIf (semicolon);
    // The function was filled in while parsing and leaves nothing to run at this place.
    return std::make_unique<Statement> (location);
}

RootObject::StatementPtr ScriptParser::parseNamespace()
{
    const auto name = parseIdentifier();

    // parseNameReference looks for a namespace before it looks for an API class, so a namespace
    // with one of these names would hide a class of the same name.
    for (auto* reserved : { "Settings", "Engine", "Message", "Server", "FileSystem", "Synth", "Sampler", "Console" })
        if (name == juce::Identifier (reserved))
            location.throwError ("Illegal namespace ID");

    // Only finds the namespace; preprocess is what creates it.
    currentNamespace = hiseSpecialData->getNamespace (name);

    if (currentNamespace == nullptr)
    {
        // Put back before throwing, because the Reset object that would do it does not exist yet.
        currentNamespace = hiseSpecialData;
        location.throwError ("Error at parsing namespace");
    }

    // Returns to the root and not to a saved value. That is enough because preprocess refuses a
    // namespace inside a namespace.
    struct Reset
    {
        ~Reset() { p.currentNamespace = p.hiseSpecialData; }
        ScriptParser& p;
    } reset { *this };

    return parseBlock();
}

// Returns the text to parse and passes the resolved name back through the second argument. An
// empty result means there is nothing to parse: the file was included before and repeats are not
// wanted, or a file on disk is empty. A missing file throws instead.
juce::String ScriptParser::getFileContent (const juce::String& reference, juce::String& resolvedReference, bool allowRepeated)
{
    const auto name = resolveIncludeName (reference);
    resolvedReference = name;

    if (juce::File::isAbsolutePath (name))
    {
        const juce::File f (name);

        // Files on disk are compared as File objects, embedded scripts further down by their name.
        if (! allowRepeated)
            for (auto* inc : hiseSpecialData->includedFiles)
                if (inc->file == f)
                    return {};

        if (! f.existsAsFile())
            location.throwError ("Include file not found: " + name);

        return f.loadFileAsString();
    }

    if (! allowRepeated)
        for (auto* inc : hiseSpecialData->includedFiles)
            if (inc->name == name)
                return {};

    // Without an owner there is nobody to ask for an embedded script, and the empty text ends in
    // the error below.
    auto* owner = root->getOwner();
    const auto content = owner != nullptr ? owner->getEmbeddedScript (name) : juce::String();

    // A missing include would otherwise leave the script running without the code it relies on.
    if (content.isEmpty())
        location.throwError ("Include file not found: " + name);

    return content;
}

RootObject::StatementPtr ScriptParser::parseInclude()
{
    // The nested parser always starts in the root namespace, so the names declared by the file
    // would not land in the namespace around the include.
    if (currentNamespace != hiseSpecialData)
        location.throwError ("Including files inside namespaces is not supported");

    expect (openParen);
    // The literal is read but not consumed yet, so an error from getFileContent points at the file
    // name. The rest of the include statement is consumed after the file has been parsed.
    const auto reference = currentValue.toString();
    juce::String name;
    const auto content = getFileContent (reference, name, false);

    if (content.isEmpty())
    {
        expect (literal);
        expect (closeParen);
        expect (semicolon);
        return std::make_unique<Statement> (location);
    }

    // Recorded before the file is parsed. A file that includes itself, directly or through another
    // file, then finds this record, gets an empty text and adds nothing, which ends the cycle.
    auto* record = hiseSpecialData->includedFiles.add (new RootObject::OrvoSpecialData::IncludedFile());
    record->name = name;
    record->content = content;
    record->result = juce::Result::ok();

    if (juce::File::isAbsolutePath (name))
        record->file = juce::File (name);

    std::unique_ptr<BlockStatement> block;

    try
    {
        // The nested parser shares the root, and with it all names known so far. It takes over the
        // current depth, so a chain of includes counts against the same nesting limit as the code
        // around it.
        ScriptParser includeParser (content, name, root, preprocessor);
        includeParser.depth = depth;
        block = includeParser.parseStatementList();

        // parseStatementList also stops at a closing brace. Without this test a stray brace would
        // silently cut off the rest of the file.
        if (includeParser.currentType != eof)
            includeParser.location.throwError ("Found " + getTokenName (includeParser.currentType) + " when expecting a statement");
    }
    catch (const juce::String& error)
    {
        // The record keeps the message for this file, while the rethrown exception stops the
        // including script as well. Both exception types need their own branch, since they carry
        // the text differently.
        record->result = juce::Result::fail (error);
        throw;
    }
    catch (const RootObject::Error& e)
    {
        record->result = juce::Result::fail (e.errorMessage);
        throw;
    }

    expect (literal);
    expect (closeParen);
    expect (semicolon);
    return block;
}

//==============================================================================
RootObject::StatementPtr ScriptParser::parseScopedBlockStatement()
{
    // The leading dot has been consumed. An optional condition comes first and applies to
    // whichever kind follows, as in ".if (c): set(a, b)"; without it the node gets a null
    // condition.
    const auto l = location;
    ExpPtr condition;

    if (matchIf (if_))
    {
        expect (openParen);
        condition = parseExpression();
        expect (closeParen);
        expect (colon);
    }

    const auto kind = parseIdentifier().toString();

    auto readTwo = [&] (ExpPtr& a, ExpPtr& b)
    {
        expect (openParen);
        a = parseExpression();
        expect (comma);
        b = parseExpression();
        expect (closeParen);
    };

    // Copies the text while the literal is still the current token, because expect() replaces
    // currentValue.
    auto readText = [&]
    {
        expect (openParen);
        auto t = currentValue.toString();
        expect (literal);
        expect (closeParen);
        return t;
    };

    // The comma is accepted but not demanded, so it is the closing bracket that ends the list.
    // advance() then steps over that bracket.
    auto readList = [&] (bool requireOne)
    {
        expect (openParen);
        std::vector<ExpPtr> list;

        while (currentType != closeParen && currentType != eof)
        {
            list.push_back (parseExpression());
            matchIf (comma);
        }

        if (requireOne && list.empty())
            location.throwError ("expected expressions");

        advance();
        return list;
    };

    if (kind == "set")
    {
        ExpPtr a, b;
        readTwo (a, b);
        return std::make_unique<RootObject::ScopedSetter> (l, std::move (condition), std::move (a), std::move (b));
    }

    if (kind == "defer")
    {
        const auto pattern = readText();

        try
        {
            return std::make_unique<RootObject::ScopedSuspender> (l, std::move (condition), dispatch::DispatchPath (pattern));
        }
        catch (const juce::Result& r)
        {
            // A malformed pattern surfaces as a juce::Result thrown while the path is built. It is
            // turned into a script error here, so that the message carries a position in the
            // script.
            location.throwError (r.getErrorMessage());
        }
    }

    if (kind == "bypass")
    {
        ExpPtr a, b;
        readTwo (a, b);
        return std::make_unique<RootObject::ScopedBypasser> (l, std::move (condition), std::move (a), std::move (b));
    }

    // The text must be a literal but is not kept. The node holds only the condition, and
    // parseStatementList drops it if it calls itself debug-only.
    if (kind == "trace" || kind == "count" || kind == "print")
    {
        readText();
        return std::make_unique<RootObject::ScopedDebugStatement> (location, std::move (condition));
    }

    if (kind == "profile")
    {
        readText();
        return std::make_unique<RootObject::ScopedProfiler> (location, std::move (condition));
    }

    // The first argument is the function and the rest are passed to it: ".call(f, 1, 2)" gives f
    // with the arguments 1 and 2.
    if (kind == "call")
    {
        expect (openParen);
        auto f = parseExpression();
        auto s = std::make_unique<RootObject::ScopedCall> (l, std::move (condition), std::move (f));

        if (matchIf (comma))
        {
            while (currentType != closeParen && currentType != eof)
            {
                s->arguments.push_back (parseExpression());
                matchIf (comma);
            }

            advance();
        }
        else
        {
            expect (closeParen);
        }

        return s;
    }

    // The expressions are parsed for their syntax and then dropped. "dump" needs at least one,
    // "noop" may have none.
    if (kind == "dump" || kind == "noop")
    {
        readList (kind == "dump");
        return std::make_unique<RootObject::ScopedDebugStatement> (l, std::move (condition));
    }

    if (kind == "sample")
    {
        expect (openParen);
        parseExpression();
        expect (closeParen);
        return std::make_unique<RootObject::ScopedDebugStatement> (l, std::move (condition));
    }

    if (kind == "lock")
    {
        expect (openParen);
        auto e = parseExpression();
        // Evaluated now and not when the tree runs, in a scope without any objects. The expression
        // must therefore yield its value without script variables, as an API constant does, and a
        // later change of value has no effect.
        const int lockType = e->getResult (RootObject::Scope (nullptr, nullptr, nullptr));
        expect (closeParen);
        return std::make_unique<RootObject::ScopedLocker> (l, std::move (condition), lockType);
    }

    if (kind == "before" || kind == "after")
    {
        ExpPtr a, b;
        readTwo (a, b);
        return std::make_unique<RootObject::ScopedDebugStatement> (l, std::move (condition));
    }

    // Reached when no kind matched. It also gives the method its end, as throwError does not
    // return.
    location.throwError ("unknown scope statement type " + kind);
}

//==============================================================================
RootObject::ExpPtr ScriptParser::parseExpression()
{
    // Lowest precedence: reads one operand through the operator levels, then decides by the next
    // token. The right-hand sides come back to this method, which groups them from the right: "a =
    // b = 1" assigns 1 to b first and the result to a.
    const DepthGuard guard (*this);

    // Only a name counts: a string literal "Console" starts no Console call.
    const auto noted = currentType == TokenTypes::identifier ? currentValue.toString() : juce::String();
    // The name has to be noted before parseLogicOperator consumes it. It serves as the iterator
    // name of "x in list" and for the Console test at the end, and is null if the expression
    // starts with anything but a name.
    const juce::Identifier notedId = juce::Identifier::isValidIdentifier (noted) ? juce::Identifier (noted) : juce::Identifier();

    const auto start = location;
    auto lhs = parseLogicOperator();

    // The left side is dropped, since only its name counts, and the list is what the caller gets.
    // The row is added with no loop and waits for parseForLoop to claim it. Being added after the
    // list was parsed, it does not affect names in the list.
    if (matchIf (in))
    {
        auto rhs = parseExpression();
        iteratorNames.add ({ nullptr, notedId });
        return rhs;
    }

    // The parameters of an arrow function have already been parsed as an ordinary expression by
    // now: a single name, or a list in brackets.
    if (matchIf (arrow))
        return parseArrowFunction (std::move (lhs));

    if (matchIf (question))
    {
        auto t = parseExpression();
        expect (colon);
        auto f = parseExpression();
        return std::make_unique<RootObject::ConditionalOp> (location, std::move (lhs), std::move (t), std::move (f));
    }

    if (matchIf (assign))
    {
        auto rhs = parseExpression();
        return std::make_unique<RootObject::Assignment> (location, lhs, rhs);
    }

    // Builds "a += b" as an assignment to a of the operation a + b. The argument is a null pointer
    // that carries nothing but the type of the operation.
    auto compound = [&] (auto* typeTag) -> ExpPtr
    {
        using OpType = std::remove_pointer_t<decltype (typeTag)>;
        // Must be taken before the operation is built, because that takes lhs over and leaves it
        // empty. The node itself does not move, so the pointer stays valid for as long as the
        // operation exists.
        auto* target = lhs.get();
        auto rhs = parseExpression();
        ExpPtr op (new OpType (start, lhs, rhs));
        return std::make_unique<RootObject::SelfAssignment> (start, target, op);
    };

    if (matchIf (plusEquals))       return compound ((RootObject::AdditionOp*) nullptr);
    if (matchIf (minusEquals))      return compound ((RootObject::SubtractionOp*) nullptr);
    if (matchIf (timesEquals))      return compound ((RootObject::MultiplyOp*) nullptr);
    if (matchIf (divideEquals))     return compound ((RootObject::DivideOp*) nullptr);
    if (matchIf (moduloEquals))     return compound ((RootObject::ModuloOp*) nullptr);
    if (matchIf (leftShiftEquals))  return compound ((RootObject::LeftShiftOp*) nullptr);
    if (matchIf (andEquals))        return compound ((RootObject::BitwiseAndOp*) nullptr);
    if (matchIf (orEquals))         return compound ((RootObject::BitwiseOrOp*) nullptr);
    if (matchIf (xorEquals))        return compound ((RootObject::BitwiseXorOp*) nullptr);
    if (matchIf (rightShiftEquals)) return compound ((RootObject::RightShiftOp*) nullptr);

    // Console calls are development aids: the instrument drops them when it parses, a tool that
    // runs scripts from the command line keeps them.
    if (notedId == juce::Identifier ("Console") && ! root->getSpecialData().keepsConsoleCalls)
        return ExpPtr (new Expression (location));

    return lhs;
}

// Logical and bitwise operators share this one level and group strictly from the left, so "a || b
// && c" is read as (a || b) && c. Comparisons bind tighter, as they are the operands here.
RootObject::ExpPtr ScriptParser::parseLogicOperator()
{
    ChainGuard chain (*this);
    const auto start = location;
    auto a = parseComparator();

    for (;; chain.addOperator())
    {
        if (matchIf (logicalAnd))       a = makeBinary<RootObject::LogicalAndOp> (start, a, parseComparator());
        else if (matchIf (logicalOr))   a = makeBinary<RootObject::LogicalOrOp> (start, a, parseComparator());
        else if (matchIf (bitwiseAnd))  a = makeBinary<RootObject::BitwiseAndOp> (start, a, parseComparator());
        else if (matchIf (bitwiseOr))   a = makeBinary<RootObject::BitwiseOrOp> (start, a, parseComparator());
        else if (matchIf (bitwiseXor))  a = makeBinary<RootObject::BitwiseXorOp> (start, a, parseComparator());
        else break;
    }

    return a;
}

// All comparisons have the same rank and group from the left: "a < b == c" compares the result of
// a < b with c.
RootObject::ExpPtr ScriptParser::parseComparator()
{
    ChainGuard chain (*this);
    const auto start = location;
    auto a = parseShiftOperator();

    for (;; chain.addOperator())
    {
        if (matchIf (equals))                   a = makeBinary<RootObject::EqualsOp> (start, a, parseShiftOperator());
        else if (matchIf (notEquals))           a = makeBinary<RootObject::NotEqualsOp> (start, a, parseShiftOperator());
        else if (matchIf (typeEquals))          a = makeBinary<RootObject::TypeEqualsOp> (start, a, parseShiftOperator());
        else if (matchIf (typeNotEquals))       a = makeBinary<RootObject::TypeNotEqualsOp> (start, a, parseShiftOperator());
        else if (matchIf (lessThan))            a = makeBinary<RootObject::LessThanOp> (start, a, parseShiftOperator());
        else if (matchIf (lessThanOrEqual))     a = makeBinary<RootObject::LessThanOrEqualOp> (start, a, parseShiftOperator());
        else if (matchIf (greaterThan))         a = makeBinary<RootObject::GreaterThanOp> (start, a, parseShiftOperator());
        else if (matchIf (greaterThanOrEqual))  a = makeBinary<RootObject::GreaterThanOrEqualOp> (start, a, parseShiftOperator());
        else break;
    }

    return a;
}

// The operands are whole sums, so "8 >> 1 + 1" shifts by 2 and gives 2.
RootObject::ExpPtr ScriptParser::parseShiftOperator()
{
    ChainGuard chain (*this);
    const auto start = location;
    auto a = parseAdditionSubtraction();

    for (;; chain.addOperator())
    {
        if (matchIf (leftShift))                a = makeBinary<RootObject::LeftShiftOp> (start, a, parseAdditionSubtraction());
        else if (matchIf (rightShift))          a = makeBinary<RootObject::RightShiftOp> (start, a, parseAdditionSubtraction());
        else if (matchIf (rightShiftUnsigned))  a = makeBinary<RootObject::RightShiftUnsignedOp> (start, a, parseAdditionSubtraction());
        else break;
    }

    return a;
}

// The loop puts the tree built so far on the left of the next operator. "10 - 3 - 2" becomes (10 -
// 3) - 2 = 5; recursing for the right side would give 10 - (3 - 2) = 9.
RootObject::ExpPtr ScriptParser::parseAdditionSubtraction()
{
    ChainGuard chain (*this);
    const auto start = location;
    auto a = parseMultiplyDivide();

    for (;; chain.addOperator())
    {
        if (matchIf (plus))         a = makeBinary<RootObject::AdditionOp> (start, a, parseMultiplyDivide());
        else if (matchIf (minus))   a = makeBinary<RootObject::SubtractionOp> (start, a, parseMultiplyDivide());
        else break;
    }

    return a;
}

// The tightest binary level, so in "2 + 3 * 4" the product is complete before the sum is built,
// which gives 14. Within the level the order is from the left: "12 / 3 * 2" is 8.
RootObject::ExpPtr ScriptParser::parseMultiplyDivide()
{
    ChainGuard chain (*this);
    const auto start = location;
    auto a = parseUnary();

    for (;; chain.addOperator())
    {
        if (matchIf (times))        a = makeBinary<RootObject::MultiplyOp> (start, a, parseUnary());
        else if (matchIf (divide))  a = makeBinary<RootObject::DivideOp> (start, a, parseUnary());
        else if (matchIf (modulo))  a = makeBinary<RootObject::ModuloOp> (start, a, parseUnary());
        else break;
    }

    return a;
}

// Has no node types of its own for signs and negation: -x is built as 0 - x and !x as 0 == x. The
// operand is read by this same method, so prefixes can be stacked: !!5 is 0 == (0 == 5), which is
// true. The sign binds before a product, so "-2 * 3" is (0 - 2) * 3.
RootObject::ExpPtr ScriptParser::parseUnary()
{
    const DepthGuard guard (*this);
    const auto start = location;

    if (matchIf (minus))
    {
        ExpPtr zero (new RootObject::LiteralValue (location, 0));
        return makeBinary<RootObject::SubtractionOp> (start, zero, parseUnary());
    }

    if (matchIf (logicalNot))
    {
        ExpPtr zero (new RootObject::LiteralValue (location, 0));
        return makeBinary<RootObject::EqualsOp> (start, zero, parseUnary());
    }

    if (matchIf (plusplus))     return parsePreIncDec (true);
    if (matchIf (minusminus))   return parsePreIncDec (false);

    if (matchIf (typeof_))
    {
        // "typeof x" becomes an ordinary call of a function with the name typeof, so the
        // interpreter has to find one under that name at run time.
        auto f = std::make_unique<RootObject::FunctionCall> (location);
        f->object.reset (new RootObject::UnqualifiedName (location, "typeof", true));
        f->arguments.push_back (parseUnary());
        return f;
    }

    return parseFactor();
}

// Rewrites ++x as an assignment of x + 1 to x. The operand is read with its suffixes, so
// "++a.b[1]" changes the array element and not a.
RootObject::ExpPtr ScriptParser::parsePreIncDec (bool isIncrement)
{
    auto e = parseFactor();
    // Taken before the operation below takes over e; both then refer to the same node.
    auto* target = e.get();
    ExpPtr one (new RootObject::LiteralValue (location, 1));
    ExpPtr op = isIncrement ? makeBinary<RootObject::AdditionOp> (location, e, std::move (one))
                            : makeBinary<RootObject::SubtractionOp> (location, e, std::move (one));
    return std::make_unique<RootObject::SelfAssignment> (location, target, op);
}

// Reads a single operand with its suffixes. ns is set when the name before a dot was a namespace,
// and only directs where the following name is looked up.
RootObject::ExpPtr ScriptParser::parseFactor (JavascriptNamespace* ns)
{
    const DepthGuard guard (*this);

    if (currentType == identifier)
        return parseNameReference (ns);

    if (matchIf (openParen))
        return parseSuffixes (parseParenthesisedList());

    // true and false are stored as the numbers 1 and 0, not as booleans.
    if (matchIf (true_))        return parseSuffixes (std::make_unique<RootObject::LiteralValue> (location, 1));
    if (matchIf (false_))       return parseSuffixes (std::make_unique<RootObject::LiteralValue> (location, 0));
    if (matchIf (null_))        return parseSuffixes (std::make_unique<RootObject::LiteralValue> (location, juce::var()));
    if (matchIf (undefined))    return parseSuffixes (ExpPtr (new Expression (location)));

    if (currentType == literal)
    {
        // Copied, because advance() replaces currentValue with that of the next token.
        auto v = currentValue;
        advance();
        return parseSuffixes (std::make_unique<RootObject::LiteralValue> (location, v));
    }

    // A brace means an object only here, inside an expression. At the start of a statement
    // parseStatement has already taken it for a block.
    if (matchIf (openBrace))    return parseSuffixes (parseObjectLiteral());
    if (matchIf (openBracket))  return parseSuffixes (parseArrayLiteral());
    // Returned without looking for suffixes, so a bracket right after the function's body does not
    // call it.
    if (matchIf (function))     return parseFunctionExpression();
    if (matchIf (new_))         location.throwError ("new is not supported anymore");

    if (matchIf (isDefined))
    {
        expect (openParen);
        auto e = parseExpression();
        expect (closeParen);
        return std::make_unique<RootObject::IsDefinedTest> (location, e);
    }

    // No return follows, which relies on throwAtReference not returning.
    throwAtReference ("Found " + getTokenName (currentType) + " when expecting an expression");
}

// One expression in brackets comes back as itself and leaves no trace of the brackets, since the
// tree's shape already holds the grouping.
RootObject::ExpPtr ScriptParser::parseParenthesisedList()
{
    auto first = parseExpression();

    if (currentType == closeParen)
    {
        advance();
        return first;
    }

    // A list such as "(a, b)". parseArrowFunction recognises this node type and takes its names as
    // parameters.
    auto list = std::make_unique<RootObject::ExpressionList> (location);
    list->expressions.push_back (std::move (first));

    while (currentType != closeParen)
    {
        expect (comma);
        list->expressions.push_back (parseExpression());
    }

    advance();
    return list;
}

// Keys may be names or string literals, as in {a: 1, "b": 2}. A comma before the closing brace is
// accepted, because the loop condition looks for the brace again after it.
RootObject::ExpPtr ScriptParser::parseObjectLiteral()
{
    auto o = std::make_unique<RootObject::ObjectDeclaration> (location);

    while (currentType != closeBrace)
    {
        // Read before either expect(), as both replace currentValue.
        const auto name = currentValue.toString();

        if (currentType == literal && currentValue.isString())
            expect (literal);
        else
            expect (identifier);

        if (name.isEmpty())
            location.throwError ("Invalid property name");

        expect (colon);
        // names and initialisers run in parallel, so every key must be followed by exactly one
        // value. A key that occurs twice is entered twice.
        o->names.push_back (juce::Identifier (name));
        o->initialisers.push_back (parseExpression());

        if (currentType == closeBrace)
            break;

        expect (comma);
    }

    expect (closeBrace);
    return o;
}

RootObject::ExpPtr ScriptParser::parseArrayLiteral()
{
    auto a = std::make_unique<RootObject::ArrayDeclaration> (location);

    // The empty array skips the loop, and a comma before the closing bracket is accepted. A gap as
    // in "[1,,2]" is not: parseExpression finds no operand there.
    while (currentType != closeBracket)
    {
        a->values.push_back (parseExpression());

        if (currentType == closeBracket)
            break;

        expect (comma);
    }

    expect (closeBracket);
    return a;
}

// Wraps e in whatever follows it, from the inside out: "a.b(1)[2]" becomes a subscript of a call
// of a member of a. Each suffix recurses, so a long chain counts against the nesting limit. If no
// suffix follows, e comes back unchanged.
RootObject::ExpPtr ScriptParser::parseSuffixes (ExpPtr e)
{
    const DepthGuard guard (*this);

    // A function called plainly gets its caller's scope as "this": what is set through it may
    // be found there, and "this" handed on as a value may reach any scope.
    static const juce::Identifier thisId ("this");
    // typeid asks for exactly this class, not one derived from it, which also makes the
    // static_cast after it correct.
    const bool isThis = e != nullptr && typeid (*e) == typeid (RootObject::UnqualifiedName)
                         && static_cast<RootObject::UnqualifiedName&> (*e).name == thisId;

    // Anything but "this.name", such as "this[key]" or passing "this" as an argument, does not
    // tell which names it will touch, so no single name can be noted.
    if (isThis && currentType != dot)
        FunctionScopeNames::addAnyName();

    if (matchIf (dot))
    {
        const auto l = location;
        const auto child = parseIdentifier();

        // Here the name is known, so it alone is noted.
        if (isThis)
            FunctionScopeNames::add (child);

        return parseSuffixes (std::make_unique<RootObject::DotOperator> (l, e, child));
    }

    if (currentType == openParen)
    {
        // The node is made before e is moved into it; from then on e is null and the call is what
        // further suffixes apply to.
        auto call = std::make_unique<RootObject::FunctionCall> (location);
        call->object = std::move (e);
        expect (openParen);

        while (currentType != closeParen)
        {
            call->arguments.push_back (parseExpression());

            if (currentType != closeParen)
                expect (comma);
        }

        expect (closeParen);
        return parseSuffixes (std::move (call));
    }

    if (matchIf (openBracket))
    {
        auto s = std::make_unique<RootObject::ArraySubscript> (location);
        s->object = std::move (e);
        s->index = parseExpression();
        expect (closeBracket);
        return parseSuffixes (std::move (s));
    }

    if (matchesAny (plusplus, minusminus))
    {
        // Must be read before advance() replaces the token.
        const bool isIncrement = currentType == plusplus;
        advance();
        auto* target = e.get();
        ExpPtr one (new RootObject::LiteralValue (location, 1));
        ExpPtr op = isIncrement ? makeBinary<RootObject::AdditionOp> (location, e, std::move (one))
                                : makeBinary<RootObject::SubtractionOp> (location, e, std::move (one));
        // Ends the chain: no further suffix is read after x++ or x--.
        return std::make_unique<RootObject::PostAssignment> (location, target, op);
    }

    return e;
}

//==============================================================================
RootObject::ExpPtr ScriptParser::parseFunctionExpression (bool allowName)
{
    // The position after the keyword "function", so functionCode starts with the name, the capture
    // list or the opening bracket and runs up to the token that follows the body.
    const auto start = location.location;
    auto fo = new RootObject::FunctionObject (root);
    // The var holds a reference to the object from here on. If parsing fails below, the object is
    // released with it and needs no clean-up of its own.
    juce::var functionValue (fo);

    if (currentType == identifier)
    {
        if (! allowName)
            throwAtReference ("Inline functions definitions cannot have a name");

        fo->name = parseIdentifier();
    }

    // Taken after the name has been read, so the offset points at the capture list or the
    // parameters.
    fo->sourceOffset = location.getOffset();
    fo->sourceName = location.externalFile;
    parseFunctionParametersAndBody (*fo);
    fo->functionCode = juce::String (start, location.location);
    // For a function add with the parameters a and b this gives "add(a, b)"; for one without a
    // name it starts with the bracket.
    fo->description = fo->name.toString() + "(" + juce::StringArray ([&]
    {
        juce::StringArray names;

        for (auto& p : fo->parameters)
            names.add (p.toString());

        return names;
    }()).joinIntoString (", ") + ")";
    fo->commentDoc = takeLastComment();

    // Without captures the function is a constant and a literal can hold it. With captures it
    // needs the node type that deals with the captured expressions.
    if (fo->capturedExpressions.empty())
        return std::make_unique<RootObject::LiteralValue> (location, functionValue);

    return std::make_unique<RootObject::AnonymousFunctionWithCapture> (location, functionValue);
}

// Parses in three steps: an optional capture list, the parameters, the body. The order matters for
// the state: captures are parsed as part of the surrounding function, the body as part of the new
// one.
void ScriptParser::parseFunctionParametersAndBody (RootObject::FunctionObject& fo)
{
    if (currentType == identifier)
        advance();

    // The list stands before the parameters, as in "function [a, b](x) {...}". It is read while
    // the outer state still holds, so a capture may be a parameter or local of an inline function,
    // which the body could not refer to otherwise.
    if (matchIf (openBracket))
    {
        while (currentType != closeBracket)
        {
            auto e = parseExpression();

            // The body refers to a capture by its name, so an expression without one could not be
            // reached.
            if (e->getVariableName().isNull())
                location.throwError ("Can't capture anonymous expressions");

            FunctionScopeNames::add (e->getVariableName());
            fo.capturedExpressions.push_back (std::move (e));

            if (currentType != closeBracket)
                expect (comma);
        }

        expect (closeBracket);
    }

    expect (openParen);

    while (currentType != closeParen)
    {
        const auto paramName = currentValue.toString();
        expect (identifier);
        fo.parameters.add (juce::Identifier (paramName));
        FunctionScopeNames::add (fo.parameters.getLast());

        if (currentType == closeParen)
            break;

        expect (comma);
    }

    advance();

    auto* previousFunction = currentlyParsedFunction;
    auto* previousEnclosing = currentInlineFunction;
    auto* previousInline = currentlyParsingInlineFunction;

    // Restores the three pointers when the body throws as well as when it ends, so the code after
    // the function is parsed in its old surroundings.
    struct Restore
    {
        ~Restore()
        {
            p.currentlyParsedFunction = f;
            p.currentInlineFunction = e;
            p.currentlyParsingInlineFunction = i;
        }

        ScriptParser& p;
        RootObject::FunctionObject* f;
        InlineObject* e;
        InlineObject* i;
    } restore { *this, previousFunction, previousEnclosing, previousInline };

    currentlyParsedFunction = &fo;

    // Remembers the inline function around this body. For functions nested deeper
    // currentlyParsingInlineFunction is already null, so the pointer set at the outermost level
    // stays in force.
    if (currentlyParsingInlineFunction != nullptr)
        currentInlineFunction = currentlyParsingInlineFunction;

    // The body of a nested function is not an inline body: var is allowed in it again, and names
    // of the inline function are refused through currentInlineFunction.
    currentlyParsingInlineFunction = nullptr;
    fo.body = parseBlock();
}

// Receives the parameters as expressions that were parsed before the arrow was seen, and turns the
// plain names among them into parameters of a new function.
RootObject::ExpPtr ScriptParser::parseArrowFunction (ExpPtr parameters)
{
    auto fo = new RootObject::FunctionObject (root);
    // Holds the new object from here on, so an error in the body does not leak it.
    juce::var functionValue (fo);
    fo->sourceOffset = location.getOffset();
    fo->sourceName = location.externalFile;

    if (auto* list = dynamic_cast<RootObject::ExpressionList*> (parameters.get()))
    {
        for (auto& e : list->expressions)
        {
            if (auto* un = dynamic_cast<RootObject::UnqualifiedName*> (e.get()))
            {
                fo->parameters.add (un->name);
                FunctionScopeNames::add (un->name);
            }
        }
    }
    else if (auto* un = dynamic_cast<RootObject::UnqualifiedName*> (parameters.get()))
    {
        fo->parameters.add (un->name);
        FunctionScopeNames::add (un->name);
    }

    // Its variables live in its calls' scopes, as a function's do.
    ++arrowFunctionDepth;
    // Lowered on every way out, errors included. The counter is needed because
    // currentlyParsedFunction is not changed for an arrow function; without it the declarations in
    // the body would not be noted as names of a function scope.
    const juce::ScopeGuard leaveArrow { [this] { --arrowFunctionDepth; } };

    // In braces the body is an ordinary list of statements and returns only what it says. Without
    // them it is a single expression whose value is returned: "x => x + 1" acts like "{ return x +
    // 1; }".
    if (matchIf (openBrace))
    {
        fo->body = parseStatementList();
        expect (closeBrace);
    }
    else
    {
        auto e = parseExpression();
        fo->body = std::make_unique<RootObject::ReturnStatement> (location, e);
    }

    ExpPtr target (new RootObject::UnqualifiedName (location, "unusedArrow", true));
    ExpPtr value (new RootObject::LiteralValue (location, functionValue));
    return std::make_unique<RootObject::Assignment> (location, target, value);
}

//==============================================================================
RootObject::ExpPtr ScriptParser::parseNameReference (JavascriptNamespace* ns)
{
    // Binds a name while parsing. The order of the tests is the order of precedence: loop
    // iterators, inline function parameters and locals, namespaces, captures, inline functions,
    // constants, registers, API classes, globals, callback parameters and locals, and last a plain
    // name. Moving a test changes what a script gets when two of these share a name.
    auto id = juce::Identifier (currentValue.toString());
    auto* lookupNamespace = ns;

    // Inside a namespace its own members are looked up first and those of the root afterwards.
    if (ns == nullptr && currentNamespace != hiseSpecialData)
    {
        lookupNamespace = currentNamespace;

        // A namespace may name itself: within N, "N.x" is treated like "x". The prefix is consumed
        // and id becomes the name after the dot.
        if (id == currentNamespace->id)
        {
            expect (identifier);
            expect (dot);
            id = juce::Identifier (currentValue.toString());
        }
    }

    for (auto& n : iteratorNames)
    {
        if (n.id == id)
        {
            // A row without a loop yields no iterator; the search ends and the name goes on to the
            // tests below.
            if (n.loop != nullptr)
            {
                const auto l = location;
                parseIdentifier();
                return parseSuffixes (std::make_unique<RootObject::LoopStatement::IteratorName> (l, n.loop, id));
            }

            break;
        }
    }

    // Looks only at the captures of the innermost function. A function nested in it has to list
    // the name again.
    auto isCaptured = [&]
    {
        if (currentlyParsedFunction != nullptr)
            for (auto& c : currentlyParsedFunction->capturedExpressions)
                if (c->getVariableName() == id)
                    return true;

        return false;
    };

    // In a function nested in an inline function, parameters and locals of the inline function can
    // be used only if they are captured. They are refused here, as they would otherwise fall
    // through to the tests below and could be bound to something else of that name.
    if (currentInlineFunction != nullptr)
    {
        if (! isCaptured())
        {
            if (currentInlineFunction->parameterNames.contains (id))
                throwAtReference ("Can't reference inline function parameters in nested function body");

            if (currentInlineFunction->localNames.contains (id))
                throwAtReference ("Can't reference local variables in nested function body");
        }
    }
    else if (currentlyParsingInlineFunction != nullptr)
    {
        const auto l = location;
        // Parameters are bound by their index in the list, and take precedence over locals of the
        // same name.
        const auto paramIndex = currentlyParsingInlineFunction->parameterNames.indexOf (id);

        if (paramIndex != -1)
        {
            parseIdentifier();
            return parseSuffixes (std::make_unique<RootObject::InlineFunction::ParameterReference> (l, currentlyParsingInlineFunction, paramIndex));
        }

        if (currentlyParsingInlineFunction->localNames.contains (id))
        {
            parseIdentifier();
            return parseSuffixes (std::make_unique<RootObject::LocalReference> (l, currentlyParsingInlineFunction, id));
        }
    }

    // Without the root's data there are no tables to search, so the name is left to be looked up
    // at run time.
    if (hiseSpecialData == nullptr)
    {
        const auto l = location;
        parseIdentifier();
        return parseSuffixes (std::make_unique<RootObject::UnqualifiedName> (l, id, false));
    }

    // The prefix is consumed and the next name starts over with this namespace as its lookup: in
    // "N.a.b" a is searched in N, and b becomes an ordinary member access on it.
    if (auto* n = hiseSpecialData->getNamespace (id))
    {
        expect (identifier);
        expect (dot);
        return parseFactor (n);
    }

    // Left as a plain name that is looked up when the function runs. Being tested here, a capture
    // hides an inline function, constant or register of the same name.
    if (isCaptured())
    {
        const auto l = location;
        parseIdentifier();
        return parseSuffixes (std::make_unique<RootObject::UnqualifiedName> (l, id, false));
    }

    {
        // The function of the namespace wins over one of the root with the same name.
        InlineObject* f = lookupNamespace != nullptr ? lookupNamespace->getInlineFunction (id) : nullptr;

        if (f == nullptr)
            f = hiseSpecialData->getInlineFunction (id);

        if (f != nullptr)
            return parseSuffixes (parseInlineFunctionCall (*f));
    }

    // The reference holds the namespace and an index, not the value, because the constant may not
    // have been assigned yet while parsing. The entries of constObjects must therefore keep their
    // places once code refers to them.
    for (auto* n : { lookupNamespace, static_cast<JavascriptNamespace*> (hiseSpecialData) })
    {
        if (n == nullptr)
            continue;

        const auto index = n->getConstIndex (id);

        if (index != -1)
        {
            const auto l = location;
            parseIdentifier();
            return parseSuffixes (std::make_unique<RootObject::ConstReference> (l, n, index));
        }
    }

    for (auto* n : { lookupNamespace, static_cast<JavascriptNamespace*> (hiseSpecialData) })
    {
        if (n == nullptr)
            continue;

        const auto index = n->varRegister.getRegisterIndex (id);

        if (index != -1)
        {
            const auto l = location;
            parseIdentifier();
            // The node gets a pointer straight to the register's slot, so the slot has to stay
            // where it is for as long as the tree is used.
            return parseSuffixes (std::make_unique<RootObject::RegisterName> (l, id, n->varRegister.getVarPointer (index)));
        }
    }

    // The name is only tested here and still is the current token, because parseApiExpression
    // reads it itself.
    if (hiseSpecialData->getApiClass (id) != nullptr)
        return parseSuffixes (parseApiExpression());

    if (auto* g = hiseSpecialData->globals.get())
    {
        // A global is recognised only if its property exists by now, for example because
        // parseGlobal has added it for a declaration further up.
        if (g->hasProperty (id))
        {
            const auto l = location;
            parseIdentifier();
            return parseSuffixes (std::make_unique<RootObject::GlobalReference> (l, g, id));
        }
    }

    if (currentlyParsedCallback.isValid())
    {
        if (auto* c = hiseSpecialData->getCallback (currentlyParsedCallback))
        {
            const auto l = location;

            // Bound to the callback's own slot for this parameter. A null pointer means that the
            // name is not one of its parameters, and its locals are tried next.
            if (auto* slot = c->getArgumentPointer (id))
            {
                parseIdentifier();
                return parseSuffixes (std::make_unique<RootObject::CallbackParameterReference> (l, slot, id));
            }

            if (c->localProperties.contains (id))
            {
                parseIdentifier();
                return parseSuffixes (std::make_unique<RootObject::CallbackLocalReference> (l, c, id));
            }
        }
    }

    // Nothing known while parsing has this name, so the decision is left to run time.
    const auto l = location;
    parseIdentifier();
    return parseSuffixes (std::make_unique<RootObject::UnqualifiedName> (l, id, false));
}

RootObject::ExpPtr ScriptParser::parseApiExpression()
{
    // From here on throwAtReference reports at the class name, even when the parser has already
    // moved on into the arguments. The destructor below ends this on every way out.
    referencePosition = location.location;

    struct Clear
    {
        ~Clear() { p.referencePosition = juce::String::CharPointerType (nullptr); }
        ScriptParser& p;
    } clear { *this };

    const auto l = location;
    const auto className = parseIdentifier();
    // Not null, because the only call comes after parseNameReference has found a class under this
    // name.
    auto* apiClass = hiseSpecialData->getApiClass (className);
    expect (dot);
    const auto memberName = parseIdentifier();

    // Constants are tried first and their value is read now, so the tree holds the value itself
    // and not a lookup.
    const auto constIndex = apiClass->getConstantIndex (memberName);

    if (constIndex != -1)
        return std::make_unique<RootObject::ApiConstant> (l, apiClass->getConstantValue (constIndex));

    return parseApiCall (*apiClass, memberName);
}

// Method index and argument count are settled while parsing, so an unknown method or a wrong
// number of arguments is reported before the script runs.
RootObject::ExpPtr ScriptParser::parseApiCall (ApiClass& apiClass, const juce::Identifier& memberName)
{
    int functionIndex, numArgs;
    const auto prettyName = apiClass.getObjectName().toString() + "." + memberName.toString();

    if (! apiClass.findFunction (memberName, functionIndex, numArgs))
        throwAtReference ("Function / constant not found: " + prettyName);

    auto call = std::make_unique<RootObject::ApiCall> (location, &apiClass, numArgs, functionIndex);

    if (currentType != openParen)
    {
        // The method as a value: a native function that checks its argument count when called.
        ApiClass::Ptr c (&apiClass);
        const auto l = location;
        // The lambda holds c, so the class stays alive as long as a script keeps the method as a
        // value.
        juce::var callable (juce::var::NativeFunction ([c, functionIndex, numArgs, l] (const juce::var::NativeFunctionArgs& a)
        {
            if (a.numArguments != numArgs)
                l.throwError ("Expected num arguments: " + juce::String (numArgs));

            return c->callFunction (functionIndex, a.arguments, numArgs);
        }));

        return std::make_unique<RootObject::LiteralValue> (location, callable);
    }

    expect (openParen);
    int numRead = 0;

    while (currentType != closeParen)
    {
        // Tested before the write, since the node was made for numArgs arguments and numRead is
        // the index written next.
        if (numRead >= numArgs)
            throwAtReference ("Too many arguments in API call " + prettyName + "(). Expected: " + juce::String (numArgs));

        call->argumentList[numRead++] = parseExpression();

        if (currentType != closeParen)
            expect (comma);
    }

    // Catches too few arguments: a method that takes two, called with one, is reported as 1 with 2
    // expected. Too many were stopped inside the loop.
    if (numRead != numArgs)
        throwAtReference ("Call to " + prettyName + "(): argument number mismatch : " + juce::String (numRead)
                          + " (Expected : " + juce::String (numArgs) + ")");

    expect (closeParen);
    return call;
}

RootObject::ExpPtr ScriptParser::parseInlineFunctionCall (InlineObject& f)
{
    auto call = std::make_unique<RootObject::InlineFunction::FunctionCall> (location, f, false);
    parseIdentifier();

    // The name without brackets means the function object itself, for example to pass it on. The
    // call node prepared above is then dropped.
    if (currentType != openParen)
        return std::make_unique<RootObject::LiteralValue> (location, juce::var (&f));

    expect (openParen);

    while (currentType != closeParen)
    {
        call->parameterExpressions.push_back (parseExpression());

        if (currentType == closeParen)
            break;

        expect (comma);
    }

    // The count comes from the pre-pass, so it can be checked even if the body of the function has
    // not been parsed yet.
    if ((int) call->parameterExpressions.size() != f.numParameters)
        throwAtReference ("Inline function call " + f.name.toString() + ": parameter amount mismatch: "
                          + juce::String ((int) call->parameterExpressions.size()) + " (Expected: "
                          + juce::String (f.numParameters) + ")");

    expect (closeParen);
    return call;
}

//==============================================================================
void ScriptParser::parseInlineFunctionDeclaration (JavascriptNamespace& ns, ScriptTokeniser& t)
{
    // Part of the pre-pass, so it reads from t and leaves the parser's own position alone. Only
    // the signature is read; preprocess then walks through the body as ordinary tokens and counts
    // its braces.
    const auto fileName = t.location.externalFile;
    const auto offset = t.location.getOffset();

    t.expect (function);

    if (t.matchIf (colon))
        t.expect (identifier);

    const auto name = t.currentValue.toString();
    t.expect (identifier);
    t.expect (openParen);

    juce::Array<juce::Identifier> parameterNames;

    while (t.currentType != closeParen)
    {
        const auto p = t.currentValue.toString();
        t.expect (identifier);

        // A ":name" after a parameter is accepted and dropped.
        if (t.matchIf (colon))
            t.expect (identifier);

        parameterNames.add (juce::Identifier (p));

        if (t.currentType != closeParen)
            t.expect (comma);
    }

    t.expect (closeParen);

    // Has no body yet; parseInlineFunctionBody looks it up by name and adds one. The list of the
    // namespace owns it once it has been added.
    auto* f = new InlineObject (juce::Identifier (name), parameterNames);
    f->location = fileName;
    f->charNumber = offset;
    ns.inlineFunctions.add (f);

    t.matchIf (semicolon);
}

void ScriptParser::parseRegisterDeclaration (JavascriptNamespace& ns, ScriptTokeniser& t)
{
    // Checks the name but does not consume it: the loop in preprocess steps over it in its next
    // turn.
    if (t.matchIf (colon))
        t.expect (identifier);

    const auto nameText = t.currentValue.toString();

    if (t.currentType != identifier || nameText.isEmpty())
        t.location.throwError ("Found " + getTokenName (t.currentType) + " when expecting " + getTokenName (identifier));

    const juce::Identifier name (nameText);
    const auto slot = ns.varRegister.getRegisterIndex (name);

    if (slot == -1)
        ns.varRegister.addRegister (name, juce::var::undefined());

    // Grows by one for each declaration, whether or not a register was added. The comparison below
    // depends on this.
    ns.registerLocations.add ({ t.location.externalFile, t.location.getOffset() });
    ns.comments.set (name, t.takeLastComment());

    // A name declared twice has added a location but no register, so with one register and two
    // locations the sizes differ and the second declaration is refused.
    if (ns.varRegister.getNumUsedRegisters() != ns.registerLocations.size())
        t.location.throwError ((ns.id.isValid() ? ns.id.toString() + "." : juce::String()) + nameText + ": error at definition");
}

// First pass: records declarations without building a tree, following includes by calling itself.
// It must run before the tree pass, which expects to find namespaces and inline functions in
// place. Empty code returns at once, which covers files that were already included or could not be
// loaded; the tree pass reports the missing ones.
void ScriptParser::preprocess (const juce::String& code, const juce::String& fileName)
{
    if (code.isEmpty())
        return;

    ScriptTokeniser t (code, fileName);
    JavascriptNamespace* ns = hiseSpecialData;
    // Counts the open braces of this text alone. An included file starts at zero again, and in the
    // root namespace.
    int braceDepth = 0;

    while (t.currentType != eof)
    {
        if (t.currentType == namespace_)
        {
            if (ns != hiseSpecialData)
                t.location.throwError ("Nesting of namespaces is not allowed");

            t.advance();
            const auto nsName = t.currentValue.toString();

            if (t.currentType != identifier)
                t.location.throwError ("Found " + getTokenName (t.currentType) + " when expecting " + getTokenName (identifier));

            const juce::Identifier nsId (nsName);

            // The root can be found under its own id as well. That is no duplicate, and a block
            // with this id simply goes on adding to the root.
            if (hiseSpecialData->getNamespace (nsId) != nullptr && nsId != hiseSpecialData->id)
                t.location.throwError ("Duplicate namespace " + nsName);

            if (nsId == hiseSpecialData->id)
            {
                t.advance();
                continue;
            }

            // The list of the root owns it. From here on declarations go into this namespace until
            // its closing brace is met; the opening brace is counted by the next turn of the loop.
            auto* newNamespace = new JavascriptNamespace (nsId);
            newNamespace->namespaceLocation = { fileName, t.location.getOffset() };
            hiseSpecialData->namespaces.add (newNamespace);
            ns = newNamespace;
            t.advance();
        }
        else if (t.currentType == extern_)
        {
            // Steps over the contents of an extern block, so that no declaration in it is
            // recorded. For a block at depth 0 the braces in "{ {} }" count to 1, 2 and back to 1,
            // and the last brace ends the loop. It stays the current token, and the outer loop
            // takes the depth back to 0.
            for (;;)
            {
                t.advance();

                if (t.currentType == eof)
                    break;

                if (t.currentType == closeBrace && braceDepth == 1)
                    break;

                if (t.currentType == openBrace)
                    ++braceDepth;
                else if (t.currentType == closeBrace)
                    --braceDepth;
            }
        }
        else if (t.currentType == include_)
        {
            t.advance();
            t.expect (openParen);
            // Read but not consumed. The literal and the tokens after it are stepped over by the
            // last branch of the loop, which is also why the continue below makes progress.
            const auto reference = t.currentValue.toString();
            const auto name = resolveIncludeName (reference);
            juce::String content;

            if (juce::File::isAbsolutePath (name))
            {
                bool already = false;

                for (auto* inc : hiseSpecialData->includedFiles)
                    already = already || inc->file == juce::File (name);

                if (! already)
                    content = juce::File (name).loadFileAsString();
            }
            else
            {
                bool already = false;

                for (auto* inc : hiseSpecialData->includedFiles)
                    already = already || inc->name == name;

                if (! already && root->getOwner() != nullptr)
                    content = root->getOwner()->getEmbeddedScript (name);
            }

            // The parser lists a file as included only after this pass, so the pass keeps its
            // own list: a file included twice would otherwise declare its namespaces twice.
            if (filesFollowedByPrePass.contains (name))
                continue;

            // Entered before the file is walked, so that files that include each other do not
            // recurse without end.
            filesFollowedByPrePass.add (name);

            // The pass recurses once per level of includes, and the guard limits it like any other
            // nesting.
            const DepthGuard guard (*this);
            preprocess (content, name);
        }
        else if (t.currentType == openBrace)
        {
            t.advance();
            ++braceDepth;
        }
        else if (t.currentType == closeBrace)
        {
            t.advance();

            // A namespace opens at depth 0, so its own closing brace is the one met at depth 1. In
            // "namespace N { { } }" the inner brace is met at depth 2 and changes nothing. The
            // test has to come before the decrement.
            if (braceDepth == 1 && ns != hiseSpecialData)
                ns = hiseSpecialData;

            --braceDepth;
        }
        else if (t.currentType == inline_)
        {
            t.advance();
            parseInlineFunctionDeclaration (*ns, t);
        }
        else if (t.currentType == register_var)
        {
            t.advance();
            parseRegisterDeclaration (*ns, t);
        }
        else if (t.currentType == const_)
        {
            t.advance();
            t.matchIf (var);

            const auto name = t.currentType == identifier ? t.currentValue.toString() : juce::String();

            // In the root a constant must stand outside all braces. In other namespaces the depth
            // is not tested here, as they are themselves inside a brace.
            if (ns == hiseSpecialData && braceDepth != 0)
                t.location.throwError ("const var declaration must be on global level");

            if (name.isEmpty())
                t.location.throwError ("Expected identifier for const var declaration");

            const juce::Identifier id (name);

            if (ns->constObjects.contains (id))
                t.location.throwError ("Duplicate const var declaration.");

            // A placeholder that gives the constant its index now, so that code above the
            // declaration can already refer to it. parseConst finds the name and leaves the entry
            // in place.
            ns->constObjects.set (id, "undeclared");
            ns->constLocations.add ({ fileName, t.location.getOffset() });
        }
        else
        {
            t.advance();
        }
    }

    // The text ended before the closing brace of the namespace was met.
    if (ns != hiseSpecialData)
        t.location.throwError ("Parsing error (open namespace)");
}

//==============================================================================
juce::String ScriptParser::uglify (const juce::String& code)
{
    // Writes the script again from its tokens, so comments and layout disappear without being
    // searched for.
    ScriptTokeniser t (code, {});
    juce::String result;
    int numTokens = 0;

    // After these words a name may follow directly, and without a space the two would run
    // together: "return x" would become "returnx".
    const TokenType spaceAfter[] = { namespace_, function, const_, extern_, case_, local_, var, in, inline_,
                                     return_, typeof_, register_var, new_, else_, global_ };

    while (t.currentType != eof)
    {
        // This word needs a space on both sides, since a name usually stands before it too: "x in
        // list" would become "xin list".
        if (t.currentType == in)
            result << " ";

        if (t.currentType == identifier)
            result << t.currentValue.toString();
        else if (t.currentType == literal)
            result << (t.currentValue.isString() ? "\"" + t.currentValue.toString().replace ("\n", "\\n") + "\""
                                                 : t.currentValue.toString());
        else
            result << t.currentType;

        for (auto k : spaceAfter)
            if (t.currentType == k)
                result << " ";

        // Breaks the line after every 256 tokens. The break falls between two tokens, so it cannot
        // split a string or a name.
        if (++numTokens % 256 == 0)
            result << "\n";

        t.advance();
    }

    return result;
}

// Works in two steps: it collects the text of every namespace block, then takes them out one by
// one and keeps a removal only if the name no longer occurs as an identifier in what is left.
// counter goes up by one for each namespace removed.
juce::String ScriptParser::removeUnusedNamespaces (const juce::String& code, int& counter)
{
    juce::StringArray namespaceTexts;

    // A text that stops tokenising (an unexpected character, an open comment) keeps the
    // namespaces found before that point: the tool answers for any script, it never throws.
    try
    {
        ScriptTokeniser t (code, {});

        while (t.currentType != eof)
        {
            if (t.currentType != namespace_)
            {
                t.advance();
                continue;
            }

            const auto start = t.location.location;
            t.advance();        // to the name
            t.advance();        // to the opening brace
            t.advance();        // into the block

            // Starts at 1 because the opening brace has been passed already. When it reaches 0 the
            // current token is the one after the closing brace.
            int braceDepth = 1;

            while (t.currentType != eof && braceDepth > 0)
            {
                if (t.currentType == openBrace)
                    ++braceDepth;
                else if (t.currentType == closeBrace)
                    --braceDepth;

                t.advance();
            }

            if (t.currentType == semicolon)
                t.advance();

            // The text reaches up to the next token and trimEnd() takes off the space between
            // them. At the end of the script there is no next token, so the end of the text itself
            // is used.
            const auto end = t.currentType == eof ? t.location.program.getCharPointer().findTerminatingNull()
                                                  : t.location.location;
            namespaceTexts.add (juce::String (start, end).trimEnd());
        }
    }
    catch (const RootObject::Error&)
    {
    }

    auto result = code;

    // From the last to the first, so that a removal can free an earlier namespace: if A is used
    // only in B and B is not used at all, B goes first and A then has no mention left.
    for (int i = namespaceTexts.size(); --i >= 0;)
    {
        const auto& text = namespaceTexts[i];
        const auto name = juce::String (text).fromFirstOccurrenceOf ("namespace", false, false).trimStart()
                                             .initialSectionContainingOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
        // Searched without the block itself, so that mentions of the name inside its own namespace
        // do not count as use.
        const auto candidate = result.replace (text, {});
        bool referenced = false;

        try
        {
            ScriptTokeniser t (candidate, {});

            while (t.currentType != eof && ! referenced)
            {
                referenced = t.currentType == identifier && t.currentValue.toString() == name;
                t.advance();
            }
        }
        catch (const RootObject::Error&)
        {
            // If the rest cannot be read to its end, a use further on cannot be ruled out, so the
            // namespace is kept.
            referenced = true;
        }

        if (! referenced)
        {
            result = candidate;
            ++counter;
        }
    }

    return result;
}

} // namespace orvo
