/*
 * Runs script text against the engine's global object and holds what a running script leans on:
 * built-in functions, name and method lookup, error texts, nesting limits and time limits.
 * execute() and evaluate() parse the text with this root and then perform the tree on a Scope,
 * while scripts come back into both through "exec" and "eval". A failure is thrown as an Error
 * built from a CodeLocation. Call stack entries that such an error passes on its way out stay
 * behind until formatErrorMessage() turns them into text and clears them. A deadline is armed
 * before it can be checked, and its clock may start only at the first check.
 */
#include "language/interpreter/parser/ScriptParser.h"
#include "language/interpreter/ValueNesting.h"
#include "language/interpreter/NativeStack.h"
#include "language/interpreter/tree/FunctionNodes.h"
#include "engine/foundation/variant/ObjectWithJSONConverter.h"

#include <cmath>
#include <limits>

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

namespace
{
    // Counts the live RecursionGuards of this thread, whichever root they were made for, so
    // engines that call each other on one thread share the limit.
    thread_local int callDepth = 0;

    /** Made when the library loads: a method lookup on the audio thread would otherwise make
        them on first use there, taking the string pool's lock and allocating the pooled text.
    */
    const juce::Identifier prototypeId ("prototype");
    const juce::Identifier stringClassId ("String"), arrayClassId ("Array"), objectClassId ("Object");

    /** juce answers a lookup of a property an object lacks with a function-local static. Its
        first use registers the static's destructor with the C library, which allocates once
        its first table is full: made here too, not by the first such lookup in a MIDI callback.
    */
    const bool nullVarMade = juce::NamedValueSet()[prototypeId].isVoid();

    // A missing argument reads as void. Where a script should see undefined instead, as in "trace"
    // and "typeof", the lambda tests numArguments itself.
    juce::var getFirstArgument (const juce::var::NativeFunctionArgs& a)
    {
        return a.numArguments > 0 ? a.arguments[0] : juce::var();
    }

    juce::String toJsonText (const juce::var& v)
    {
        // Comes before the conversion, so a value refused here never reaches the JSON writer.
        ValueNesting::throwUnlessTree (v);
        return juce::ObjectWithJSONConverter::toJSONText (v, false, 15);
    }
}

//==============================================================================
void RootObject::CodeLocation::throwError (const juce::String& message) const
{
    throw Error::fromLocation (*this, message);
}

void RootObject::CodeLocation::getLineAndColumn (int& line, int& column) const
{
    line = 1;
    column = 1;

    for (auto i = program.getCharPointer(); i < location && ! i.isEmpty(); ++i)
    {
        ++column;

        if (*i == '\n')
        {
            column = 1;
            ++line;
        }
    }
}

juce::String RootObject::CodeLocation::getLocationString() const
{
    int line, column;
    getLineAndColumn (line, column);

    // An external name with "()" in it stands for a callback rather than a file, and is left out
    // of the text.
    if (externalFile.isEmpty() || externalFile.contains ("()"))
        return "Line " + juce::String (line) + ", column " + juce::String (column);

    return externalFile + " - Line " + juce::String (line) + ", column " + juce::String (column);
}

juce::String RootObject::CodeLocation::getEncodedLocation (const juce::String& processorId, const juce::File& scriptsFolder) const
{
    int line, column;
    getLineAndColumn (line, column);

    juce::String filePart;

    // A callback name is kept as it is, since it is no path. Only absolute paths are made relative
    // to the scripts folder; a relative one is taken to be so already.
    if (externalFile.contains ("()"))
        filePart = externalFile;
    else if (externalFile.isNotEmpty())
        filePart = juce::File::isAbsolutePath (externalFile) ? juce::File (externalFile).getRelativePathFrom (scriptsFolder)
                                                             : externalFile;

    const auto plain = processorId + "|" + filePart + "|" + juce::String (getOffset()) + "|"
                     + juce::String (column) + "|" + juce::String (line);

    return "{" + juce::Base64::toBase64 (plain) + "}";
}

juce::String RootObject::CodeLocation::getCallbackName (bool withFileName) const
{
    // The program can be the text of a single function: "function onNote(x)" gives "onNote".
    if (program.startsWith ("function"))
        return program.fromFirstOccurrenceOf ("function ", false, false).upToFirstOccurrenceOf ("(", false, false);

    if (externalFile.isEmpty())
        return "onInit";

    // Backslashes are turned first, so that one search for "/" finds the last part of either kind
    // of path.
    if (withFileName)
        return externalFile.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);

    return {};
}

// Line and column are worked out here, once. The error then carries plain numbers and strings and
// needs neither the program text nor the location while it travels.
RootObject::Error RootObject::Error::fromLocation (const CodeLocation& l, const juce::String& message)
{
    Error e;
    e.charIndex = l.getOffset();
    l.getLineAndColumn (e.lineNumber, e.columnNumber);
    e.errorMessage = message;
    e.externalLocation = l.externalFile;
    return e;
}

juce::String RootObject::Error::getLocationString() const
{
    // Only an empty location or exactly "()" counts as no file here, and with a file the column is
    // dropped: "a.js (12)".
    if (externalLocation.isEmpty() || externalLocation == "()")
        return "Line " + juce::String (lineNumber) + ", column " + juce::String (columnNumber);

    return externalLocation + " (" + juce::String (lineNumber) + ")";
}

//==============================================================================
RootObject::Statement::ResultCode RootObject::Expression::perform (const Scope& s, juce::var*) const
{
    auto v = getResult (s);

    // The result of an expression used as a statement is dropped. A container that may have no
    // other owner goes through ValueNesting first, because v's own destructor would free nested
    // containers by recursion, one level of native stack for each level of nesting.
    if (VarTypeTags::mayBeSoleContainer (v))
        ValueNesting::release (v);

    return ok;
}

//==============================================================================
RootObject::RecursionGuard::RecursionGuard (const CodeLocation& l)
{
    // The count bounds what the scopes of the calls take; the stack check what the thread has.
    if (++callDepth > maxCallDepth || ! NativeStack::hasRoom())
    {
        // A constructor that throws gets no destructor call, so the count is taken back here.
        // Without this, each refused call would leave the thread one level deeper for good.
        --callDepth;
        l.throwError ("Stack overflow: too many nested function calls");
    }
}

RootObject::RecursionGuard::~RecursionGuard()
{
    --callDepth;
}

//==============================================================================
RootObject::RootObject (OrvoJavascriptEngine* e)
    : engine (e), functionList (new FunctionList())
{
    specialData = std::make_unique<OrvoSpecialData> (this);
    registerBuiltins();
}

void RootObject::releaseProperties()
{
    ValueNesting::releaseProperties (*this);
}

RootObject::~RootObject()
{
    // The properties go while specialData still exists and weak references to this root still
    // resolve, as releasing a value may run destructors that use them. Keep this order.
    releaseProperties();

    specialData.reset();
    masterReference.clear();
}

void RootObject::clearFunctionScopes()
{
    functionList->clearLastCalls();
}

const juce::Identifier& RootObject::getPrototypeIdentifier()
{
    return prototypeId;
}

// The functions become properties of the root itself, which is how scripts reach them as globals.
void RootObject::registerBuiltins()
{
    setMethod ("exec", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
    {
        // Called on anything but a root, this runs nothing and answers undefined. Passing false
        // skips the preprocessing that onInit code gets.
        if (auto* r = dynamic_cast<RootObject*> (a.thisObject.getObject()))
            r->execute (getFirstArgument (a).toString(), false);

        return juce::var::undefined();
    });

    setMethod ("eval", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
    {
        if (auto* r = dynamic_cast<RootObject*> (a.thisObject.getObject()))
            return r->evaluate (getFirstArgument (a).toString());

        return juce::var::undefined();
    });

    setMethod ("trace", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
    {
        return toJsonText (a.numArguments > 0 ? a.arguments[0] : juce::var::undefined());
    });

    setMethod ("charToInt", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
    {
        // Gives the code of the first character, 65 for "A". An empty text or a missing argument
        // gives 0, the string's terminator.
        return (int) getFirstArgument (a).toString()[0];
    });

    setMethod ("parseInt", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
    {
        const auto v = getFirstArgument (a);

        // Only doubles are clamped to the int range: 3000000000.0 gives 2147483647 and -2.7 gives
        // -2. The text "3000000000" takes the path below and keeps its 64-bit value.
        if (v.isDouble())
        {
            // juce's conversion is undefined outside the int range and for NaN: saturate instead.
            const auto d = (double) v;

            if (std::isnan (d))
                return 0;

            return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
        }

        const auto text = v.toString().trim();

        // Text without a leading zero is decimal. A leading zero chooses hexadecimal or octal by
        // the next character: "0x1F" gives 31, and a lone "0" falls through to the loop and gives
        // 0.
        if (text[0] != '0')
            return text.getLargeIntValue();

        if (text[1] == 'x')
            return text.substring (2).getHexValue64();

        // Unsigned, so that a long text wraps around as the tokeniser's literals do.
        juce::uint64 result = 0;

        // For "017" the result goes 0, 1, then 1 * 8 + 7 = 15.
        for (auto c : text)
            if (c >= '0' && c <= '7')
                result = result * 8 + (juce::uint64) (c - '0');

        return (juce::int64) result;
    });

    setMethod ("parseFloat", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
    {
        const auto v = getFirstArgument (a);

        if (v.isDouble() || v.isInt() || v.isInt64())
            return (double) v;

        // The temporary string lives until the end of this statement, so the pointer stays valid
        // while the number is read.
        return ScriptTokeniser::parseDoubleValue (v.toString().getCharPointer());
    });

    setMethod ("typeof", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
    {
        return OrvoJavascriptEngine::getTypeName (a.numArguments > 0 ? a.arguments[0] : juce::var::undefined());
    });

    setProperty ("AsyncNotification", 912);
    setProperty ("AsyncHiPriorityNotification", 913);
    setProperty ("SyncNotification", 911);
}

//==============================================================================
void RootObject::execute (const juce::String& code, bool isOnInit)
{
    // "exec" and "eval" re-enter here from script code.
    const RecursionGuard guard (CodeLocation (code, {}));
    ScriptParser parser (code, {}, this);

    // Has to happen before the statement list is read from the same parser.
    if (isOnInit && code.isNotEmpty())
    {
        parser.preprocess (code, {});
    }

    auto statements = parser.parseStatementList();

    // Tested before anything is performed: code with text left over after its last statement fails
    // as a whole instead of running halfway.
    if (parser.currentType != TokenTypes::eof)
        parser.location.throwError ("Found " + ScriptTokeniser::getTokenName (parser.currentType) + " when expecting a statement");

    // The root is both root and scope, with no parent, so top-level code works directly on the
    // globals.
    statements->perform (Scope (nullptr, this, this), nullptr);

    // The passes follow a run that ended without an error; one that throws never gets here.
    if (specialData->optimizations.isEmpty())
        return;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::String report;

    for (auto* pass : specialData->optimizations)
    {
        const auto r = specialData->runOptimisation (*pass);

        // Passes that changed nothing stay out of the report. If none changed anything, the owner
        // is not called and keeps the report it had.
        if (r.passName.isNotEmpty() && r.numOptimizedStatements > 0)
            report << r.passName << ": " << r.numOptimizedStatements << "\n";
    }

    if (report.isNotEmpty())
    {
        report << "Optimization Duration: " << juce::String (juce::Time::getMillisecondCounterHiRes() - start, 2) << "ms";

        if (auto* owner = getOwner())
            owner->setOptimisationReport (report);
    }
}

juce::var RootObject::evaluate (const juce::String& code)
{
    const RecursionGuard guard (CodeLocation (code, {}));
    ScriptParser parser (code, {}, this);
    auto e = parser.parseExpression();

    // With a scope creator on this thread, its locals are seen, and the globals beside them.
    // A local keeps its value where a global has the same name, as in the code that runs.
    if (auto* creator = getCurrentScopeCreator())
    {
        if (auto scope = creator->createScope())
        {
            // The Scope made below has no parent, so a name lookup ends at this object. That is
            // why the globals are copied into it rather than found through a chain.
            for (const auto& p : getProperties())
                if (! scope->hasProperty (p.name))
                    scope->setProperty (p.name, p.value);

            return e->getResult (Scope (nullptr, this, scope.get()));
        }
    }

    // Reached when this thread has no scope creator, when it was deleted, or when it made no
    // scope: only the globals are visible then.
    return e->getResult (Scope (nullptr, this, this));
}

void RootObject::ScopedCallStackEntry::push (const juce::Identifier& name, const CodeLocation& l)
{
    numUncaught = std::uncaught_exceptions();   // a thread-local read: only when recording
    // The same lock guards the walk in formatErrorMessage(), which reads and clears the stack.
    const juce::SpinLock::ScopedLockType sl (root->callStackLock);
    root->callStack.add ({ name, l });
}

void RootObject::ScopedCallStackEntry::pop()
{
    // An error on its way out keeps the entry for the error text, which clears the stack.
    if (std::uncaught_exceptions() == numUncaught)
    {
        const juce::SpinLock::ScopedLockType sl (root->callStackLock);
        root->callStack.removeLast();
    }
}

RootObject::Error RootObject::createBreakpointError (const OrvoJavascriptEngine::Breakpoint& bp)
{
    Error e;
    e.charIndex = bp.charIndex;
    e.lineNumber = bp.lineNumber;
    e.columnNumber = bp.colNumber;
    e.externalLocation = bp.externalLocation;
    e.errorMessage = "Breakpoint " + juce::String (bp.index + 1) + " was hit";
    return e;
}

void RootObject::copyBreakpointLocalScopeToRoot (OrvoJavascriptEngine::Breakpoint& bp)
{
    static const juce::Identifier thisId ("this");

    if (bp.localScope != nullptr)
    {
        // Leaves out "this", which belongs to the interrupted call. Any other local replaces a
        // global of the same name on the root.
        for (const auto& p : bp.localScope->getProperties())
            if (p.name != thisId)
                setProperty (p.name, p.value);
    }

    // Drops the reference to the scope, so a second call with the same breakpoint copies nothing.
    bp.localScope = nullptr;

    // The debugger shows the values at the breakpoint.
    getSpecialData().createDebugInformation (this);
}

// Has a side effect despite being const: with the call stack enabled it empties the stack, so a
// second call for the same error no longer lists the functions.
juce::String RootObject::formatErrorMessage (const Error& e, const juce::String& callbackName) const
{
    auto error = e;

    if (callStackEnabled)
    {
        auto& stack = const_cast<RootObject*> (this)->callStack;
        const juce::SpinLock::ScopedLockType sl (const_cast<RootObject*> (this)->callStackLock);

        juce::String text = e.errorMessage + " \n";
        auto working = e;
        bool namedCallback = false;

        auto lineFor = [&] (const juce::String& name)
        {
            return ":\t\t\t" + name + "() - " + working.getLocationString() + "\t\n";
        };

        for (int i = stack.size(); --i >= 0;)
        {
            const auto& entry = stack.getReference (i);

            if (auto* c = specialData->getCallback (entry.functionName))
            {
                working.externalLocation = c->getDebugName();
                namedCallback = true;
            }

            text << lineFor (entry.functionName.toString());
            working = Error::fromLocation (entry.callLocation, {});
        }

        // A callback found among the entries has already been written as a line of its own;
        // otherwise the caller's name closes the list with the outermost position.
        if (! namedCallback)
            text << lineFor (callbackName);

        // pop() left these entries in place for this text. If they stayed, the next error would
        // list them too.
        stack.clear();
        return text;
    }

    juce::String prefix;

    if (auto* c = specialData->getCallback (juce::Identifier::isValidIdentifier (callbackName) ? juce::Identifier (callbackName) : juce::Identifier()))
    {
        // Only an error without a location of its own is attributed to the callback. Setting the
        // location also switches getLocationString() to its short form with the line number alone.
        if (error.externalLocation.isEmpty() && callbackName != "onInit")
        {
            error.externalLocation = c->getDebugName();
            prefix = c->getDebugName() + " - ";
        }
    }

    return prefix + error.getLocationString() + ": " + error.errorMessage + " ";
}

//==============================================================================
void RootObject::armDeadline (juce::RelativeTime timeFromNow) noexcept
{
    // Fixes the end at once, so time spent before the first check counts as well.
    threadDeadline.timeout = juce::Time::currentTimeMillis() + timeFromNow.inMilliseconds();
    threadDeadline.checks = 1;
    threadDeadline.armed = true;
}

void RootObject::armDeadlineFromFirstCheck (juce::RelativeTime time) noexcept
{
    // Zero means that the end is not set yet: checkTimeoutSlow() sets it at its first call, and no
    // clock is read here.
    threadDeadline.timeout = 0;
    // inSeconds() is inline, where inMilliseconds() is a call into JUCE on every callback.
    threadDeadline.pendingMs = juce::jmax ((juce::int64) 1, (juce::int64) (time.inSeconds() * 1000.0));
    threadDeadline.checks = 0;
    threadDeadline.armed = true;
}

bool RootObject::armCallbackDeadline (juce::int64 milliseconds) noexcept
{
    auto& d = threadDeadline;

    // A deadline armed already stays as it is, so a nested callback runs on the time of the outer
    // one. True tells the caller that this call armed it.
    if (d.armed)
        return false;

    d.timeout = 0;
    d.pendingMs = juce::jmax ((juce::int64) 1, milliseconds);
    d.checks = 0;
    d.armed = true;
    return true;
}

void RootObject::extendDeadline (int ms) noexcept
{
    auto& d = threadDeadline;

    // Before the first check there is no end to move, so the extra time joins the waiting span.
    // With 200 ms pending and 50 added, a first check at 1000 sets the end to 1250.
    if (d.timeout != 0)
        d.timeout += ms;
    else
        d.pendingMs += ms;
}

void RootObject::checkTimeoutSlow (const CodeLocation& l) const
{
    auto& d = threadDeadline;
    const auto now = juce::Time::currentTimeMillis();

    // As the pending time is armed with at least 1 ms, a deadline started here cannot expire in
    // this same check.
    if (d.timeout == 0)
        d.timeout = now + d.pendingMs;

    // Whichever deadline passes first ends the run. The shared one is atomic, so it can be moved
    // while a script runs, and relaxed order is enough because nothing but the number itself is
    // read through it.
    if (now > d.timeout || now > sharedDeadline.load (std::memory_order_relaxed))
        l.throwError ("Execution timed-out");
}

// Each thread has its own value, so callbacks on different threads do not see each other's object;
// a thread that has set none reads void.
juce::var RootObject::getCurrentThisObject() const
{
    return const_cast<juce::ThreadLocalValue<juce::var>&> (currentThisObject).get();
}

void RootObject::setCurrentThisObject (const juce::var& v)
{
    currentThisObject = v;
}

void RootObject::setCurrentScopeCreator (LocalScopeCreator* c)
{
    // Held weakly: once the creator is deleted, getCurrentScopeCreator() answers null and
    // evaluate() falls back to the globals.
    currentScopeCreator = juce::WeakReference<LocalScopeCreator> (c);
}

RootObject::LocalScopeCreator* RootObject::getCurrentScopeCreator() const
{
    return const_cast<juce::ThreadLocalValue<juce::WeakReference<LocalScopeCreator>>&> (currentScopeCreator).get().get();
}

void RootObject::reportUnknownFunction (const juce::Identifier& name) const
{
    // The text would be built on the audio thread: a realtime script's slip is left untold there.
    if (auto* o = getOwner(); o != nullptr && ! o->isOnAudioThread())
        o->reportScriptError ("Unknown function '" + name.toString() + "'");
}

//==============================================================================
juce::var RootObject::Scope::findSymbolInParentScopes (const juce::Identifier& name) const
{
    // Function scopes chain to their callers, so a recursive call walks one scope per level:
    // the names are compared here rather than through the out-of-line NamedValueSet lookup.
    for (auto* s = this; s != nullptr; s = s->parent)
        if (s->scope != nullptr)
            for (auto& nv : s->scope->getProperties())
                if (nv.name == name)
                    return nv.value;

    // A name that is nowhere in the chain and one that holds undefined give the same answer.
    return juce::var::undefined();
}

// Searches the object's own properties, then its prototypes, then the root classes. The pointer
// leads into a property set's storage, so it is good only until that set changes;
// findFunctionCall() copies the value instead. Null means either that nothing was found or that
// the object has a native method of that name.
const juce::var* RootObject::Scope::findFunctionInPlace (const juce::var& targetObject, const juce::Identifier& functionName) const
{
    // The shared globals move their storage on other threads: findFunctionCall() copies their own
    // values, and only the root classes' methods are found in place for them.
    if (auto* o = targetObject.getDynamicObject(); o != nullptr && GlobalVariableObject::getFrom (targetObject) == nullptr)
    {
        if (auto* v = o->getProperties().getVarPointer (functionName))
            return v;

        for (auto* p = o->getProperty (getPrototypeIdentifier()).getDynamicObject(); p != nullptr;
             p = p->getProperty (getPrototypeIdentifier()).getDynamicObject())
        {
            if (auto* v = p->getProperties().getVarPointer (functionName))
                return v;
        }

        // A native method of the object itself wins over the root classes: the caller invokes it.
        if (o->hasMethod (functionName))
            return nullptr;
    }

    if (root != nullptr)
    {
        const auto findInClass = [this, &functionName] (const juce::Identifier& className) -> const juce::var*
        {
            if (auto* c = root->getProperty (className).getDynamicObject())
                return c->getProperties().getVarPointer (functionName);

            return nullptr;
        };

        if (targetObject.isString())
        {
            if (auto* v = findInClass (stringClassId))
                return v;
        }
        else if (targetObject.isArray())
        {
            if (auto* v = findInClass (arrayClassId))
                return v;
        }

        // The methods every value has ("clone", "dump") come last, also for strings and arrays.
        return findInClass (objectClassId);
    }

    return nullptr;
}

juce::var RootObject::Scope::findFunctionCall (const juce::var& targetObject, const juce::Identifier& functionName,
                                               bool& found) const
{
    // Three outcomes: a function with found true; undefined with found true, when the object has a
    // native method the caller must invoke by name; and undefined with found false, after the
    // unknown name was reported.
    found = true;

    // Copies the shared global's own value out. Without one, the search goes on to the root
    // classes below.
    if (auto* g = GlobalVariableObject::getFrom (targetObject))
    {
        juce::var function;

        if (g->readProperty (functionName, function))
            return function;
    }

    if (auto* v = findFunctionInPlace (targetObject, functionName))
        return *v;

    if (auto* o = targetObject.getDynamicObject(); o != nullptr && o->hasMethod (functionName))
        return juce::var::undefined();

    found = false;

    if (root != nullptr)
        root->reportUnknownFunction (functionName);

    return juce::var::undefined();
}

// Looks depth first through the objects reachable from this scope and invokes the first script
// function of that name. False means that nothing was invoked and the result is untouched.
bool RootObject::Scope::findAndInvokeMethod (const juce::Identifier& function, const juce::var::NativeFunctionArgs& args,
                                             juce::var& result) const
{
    // The chain of parents is the path walked so far, so its length is the search depth: a path of
    // 33 scopes is given up.
    int depth = 0;

    for (auto* s = this; s != nullptr; s = s->parent)
        if (++depth > 32)   // objects that hold each other
            return false;

    auto* target = args.thisObject.getDynamicObject();

    // Without a target object any scope on the way may supply the function; with one, only the
    // scope of that very object.
    if (target == nullptr || target == scope)
    {
        if (auto* fo = dynamic_cast<FunctionObject*> (scope->getProperty (function).getObject()))
        {
            result = fo->invoke (*this, args);
            return true;
        }
    }

    // A copy on purpose: it keeps a reference to every value, so the object behind the child scope
    // stays alive even if the invoked function removes it from this one.
    const auto props = scope->getProperties();

    for (int i = 0; i < props.size(); ++i)
    {
        if (auto* o = props.getValueAt (i).getDynamicObject())
        {
            if (o == scope || dynamic_cast<FunctionObject*> (o) != nullptr)
                continue;

            // Linking to this scope gives the depth count its chain, and lets the invoked function
            // find names in the objects passed on the way.
            const Scope child (this, root, o);

            if (child.findAndInvokeMethod (function, args, result))
                return true;
        }
    }

    return false;
}

} // namespace orvo
