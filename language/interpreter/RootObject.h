#pragma once

#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/tree/VarTypeTags.h"

#include <limits>
#include <vector>

namespace orvo
{

/** The global scope of one script: its properties are the script's global names, and it owns the
    special data (namespaces, registers, constants, inline functions, callbacks, API objects).
    Every node class of the expression tree is nested here.
*/
struct OrvoJavascriptEngine::RootObject  : public juce::DynamicObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<RootObject>;

    /** The program text, the file it came from and the position of one token in it. Nodes copy
        it (the text is shared, not copied) and raise their errors at it.
    */
    struct CodeLocation
    {
        CodeLocation (const juce::String& code, const juce::String& externalFile_)
            : program (code), externalFile (externalFile_), location (program.getCharPointer()) {}

        CodeLocation (const CodeLocation& other) = default;
        CodeLocation& operator= (const CodeLocation& other) = default;

        /** Raises a script error with the message at this location. */
        [[noreturn]] void throwError (const juce::String& message) const;

        /** Counts lines and columns from 1, a UTF-8 sequence being one column. */
        void getLineAndColumn (int& line, int& column) const;

        /** "Line l, column c", or "file - Line l, column c" for an included file. */
        juce::String getLocationString() const;

        /** "{" + the base-64 form of "id|file|offset|column|line" + "}": the link the console
            turns into a jump to this place. The file part is relative to the scripts folder.
        */
        juce::String getEncodedLocation (const juce::String& processorId, const juce::File& scriptsFolder) const;

        /** The name of the callback this code belongs to, or of its included file. */
        juce::String getCallbackName (bool withFileName) const;

        /** The byte offset of the location in the program text. */
        int getOffset() const noexcept   { return (int) (location.getAddress() - program.getCharPointer().getAddress()); }

        juce::String program;
        juce::String externalFile;
        juce::String::CharPointerType location;
    };

    /** A script error: message and location. The interpreter throws it, the engine catches it. */
    struct Error
    {
        static Error fromLocation (const CodeLocation& location, const juce::String& message);

        /** "Line l, column c" for the main script, else "file (l)". */
        juce::String getLocationString() const;

        /** The location text followed by a tab. */
        juce::String getLocationStringWithTab() const    { return getLocationString() + "\t"; }

        int charIndex = -1;
        int lineNumber = -1;
        int columnNumber = -1;
        juce::String errorMessage;
        juce::String externalLocation;
    };

    //==============================================================================
    struct Statement;
    struct Expression;
    struct Scope;

    using StatementPtr = std::unique_ptr<Statement>;
    using ExpPtr = std::unique_ptr<Expression>;

    // values and operators
    struct LiteralValue;
    struct ApiConstant;
    struct BinaryOperatorBase;
    struct BinaryOperator;
    struct AdditionOp; struct SubtractionOp; struct MultiplyOp; struct DivideOp; struct ModuloOp;
    struct BitwiseAndOp; struct BitwiseOrOp; struct BitwiseXorOp;
    struct LeftShiftOp; struct RightShiftOp; struct RightShiftUnsignedOp;
    struct EqualsOp; struct NotEqualsOp; struct LessThanOp; struct LessThanOrEqualOp;
    struct GreaterThanOp; struct GreaterThanOrEqualOp;
    struct LogicalAndOp; struct LogicalOrOp; struct TypeEqualsOp; struct TypeNotEqualsOp;
    struct ConditionalOp;

    // names and other expressions
    struct UnqualifiedName; struct GlobalReference; struct ConstReference; struct RegisterName;
    struct LocalReference; struct CallbackLocalReference; struct CallbackParameterReference;
    struct DotOperator; struct ArraySubscript; struct Assignment; struct SelfAssignment; struct PostAssignment;
    struct ApiCall; struct ArrayDeclaration; struct ObjectDeclaration; struct AnonymousFunctionWithCapture;
    struct IsDefinedTest; struct ExpressionList; struct FunctionCall;

    // statements
    struct BlockStatement; struct IfStatement; struct SwitchStatement; struct CaseStatement;
    struct LoopStatement; struct ReturnStatement; struct BreakStatement; struct ContinueStatement;
    struct VarStatement; struct ConstVarStatement; struct GlobalVarStatement; struct LocalVarStatement;
    struct CallbackLocalStatement; struct RegisterVarStatement;

    // scoped block statements
    struct ScopedBlockStatement; struct ScopedSetter; struct ScopedSuspender; struct ScopedBypasser;
    struct ScopedCall; struct ScopedLocker; struct ScopedProfiler; struct ScopedDebugStatement;

    // functions, storage
    struct FunctionObject; struct FunctionList;
    struct InlineFunction
    {
        struct Object;
        struct FunctionCall;
        struct ParameterReference;
    };

    struct JavascriptNamespace;
    struct OrvoSpecialData;
    struct Callback;

    // the built-in classes
    struct MathClass; struct StringClass; struct ArrayClass;

    //==============================================================================
    explicit RootObject (OrvoJavascriptEngine* engine);
    ~RootObject() override;

    /** Parses and runs code; the pre-pass runs first for onInit code. */
    void execute (const juce::String& code, bool isOnInit);

    /** Makes every global name's value void, deep lists and objects taken apart level by level
        (see ValueNesting::release), so that dropping them cannot overflow the stack.
    */
    void releaseProperties();

    /** Parses one expression and returns its value. */
    juce::var evaluate (const juce::String& code);

    /** The text of an error as the engine reports it for a callback. */
    juce::String formatErrorMessage (const Error& e, const juce::String& callbackName) const;

    //==============================================================================
    /** The deadline of the calling thread (zero-initialised, as every thread_local of static
        storage is).
    */
    struct ThreadDeadline
    {
        bool armed;
        juce::int64 timeout;       // 0 until the first check when armed from it
        juce::int64 pendingMs;
        unsigned int checks;
    };

    /** Arms the deadline (now plus the time) for loops and calls on the calling thread;
        disarm() stops checking there. Each thread has its own deadline (a note callback on the
        audio thread and a timer on the script thread are timed apart), which covers whatever
        script that thread runs until it is disarmed.
    */
    void armDeadline (juce::RelativeTime timeFromNow) noexcept;

    /** As armDeadline(), but the time starts at the first check: a callback without loops or
        calls never reads the clock.
    */
    void armDeadlineFromFirstCheck (juce::RelativeTime time) noexcept;

    /** armDeadlineFromFirstCheck() for a callback, unless a deadline already runs on this
        thread (it then covers the callback): true when it armed one. One look-up of the
        thread's deadline, as it runs for every event.
    */
    bool armCallbackDeadline (juce::int64 milliseconds) noexcept;

    void disarmDeadline() noexcept                  { threadDeadline.armed = false; }
    bool isDeadlineArmed() const noexcept           { return threadDeadline.armed; }

    /** Arms the deadline (when asked to) for its lifetime and then puts back the one that ran
        on this thread before: a compile inside another compile or inside a callback (a
        script that links a built module to its script compiles that one on its own thread)
        has a limit of its own, and the outer one still runs afterwards.
    */
    class ScopedDeadline
    {
    public:
        ScopedDeadline (RootObject& r, juce::RelativeTime timeFromNow, bool shouldArm) noexcept
            : armed (shouldArm), previous (threadDeadline)
        {
            if (armed)
                r.armDeadline (timeFromNow);
        }

        ~ScopedDeadline()
        {
            if (armed)
                threadDeadline = previous;
        }

    private:
        const bool armed;
        const ThreadDeadline previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedDeadline)
    };

    /** Every deadline that runs this engine's code on any thread passes at that time (0 stops
        whatever runs, for good).
    */
    void moveDeadline (juce::int64 newTimeMs) noexcept { sharedDeadline.store (newTimeMs); }

    /** Moves the calling thread's deadline later. */
    void extendDeadline (int ms) noexcept;

    /** Called by loops and calls: raises "Execution timed-out" past an armed deadline. The clock
        is read only every few hundred checks.
    */
    void checkTimeout (const CodeLocation& location) const
    {
        // Reading the clock costs more than a loop turn: it is looked at every 256 checks, the
        // count kept here so that the other checks make no call (the count belongs to the
        // thread, so no turn pays for a shared write).
        auto& d = threadDeadline;

        if (d.armed && (d.checks++ & 255) == 0)
            checkTimeoutSlow (location);
    }

    /** Guards the native stack against runaway recursion of script functions. */
    struct RecursionGuard
    {
        RecursionGuard (const CodeLocation& location);
        ~RecursionGuard();
    };

    static constexpr int maxCallDepth = 256;

    //==============================================================================
    OrvoSpecialData& getSpecialData() noexcept      { return *specialData; }
    OrvoJavascriptEngine* getEngine() noexcept      { return engine; }
    ScriptEngineOwner* getOwner() const noexcept    { return engine != nullptr ? engine->owner.get() : nullptr; }

    /** Tells the owner of a call of a method that its target lacks; the script goes on. */
    void reportUnknownFunction (const juce::Identifier& name) const;

    /** The this-value that inline functions called from outside see on this thread. */
    juce::var getCurrentThisObject() const;
    void setCurrentThisObject (const juce::var& v);

    /** Something whose local values an expression evaluated on a thread should see: a
        callback or an inline function stopped in the debugger.
    */
    struct LocalScopeCreator
    {
        virtual ~LocalScopeCreator()                    { masterReference.clear(); }

        /** A new object holding the local values, by name. */
        virtual juce::DynamicObject::Ptr createScope() = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (LocalScopeCreator)
    };

    /** Whose locals evaluate() shows on the calling thread; held weakly, none by default. */
    void setCurrentScopeCreator (LocalScopeCreator* c);
    LocalScopeCreator* getCurrentScopeCreator() const;

    /** The list of the functions made for this root, which each of them joins when made. */
    FunctionList* getFunctionList() const noexcept              { return functionList.get(); }

    /** Drops what every function of this root kept from its last call; the engine's end does
        this, so that values passed to a function cannot keep it (and themselves) alive.
        Functions may go on other threads meanwhile.
    */
    void clearFunctionScopes();

    /** Copies a hit breakpoint's local values to root properties, for the debugger. */
    void copyBreakpointLocalScopeToRoot (OrvoJavascriptEngine::Breakpoint& bp);

    /** The error a hit breakpoint reports: "Breakpoint n was hit" at its place. */
    static Error createBreakpointError (const OrvoJavascriptEngine::Breakpoint& bp);

    /** One call of a script function, recorded while the call stack is enabled. */
    struct CallStackEntry
    {
        juce::Identifier functionName;
        CodeLocation callLocation;
    };

    /** Records a call for error texts, when the call stack is enabled; pops itself unless an
        error leaves the call, so that the error text can show the stack.
    */
    struct ScopedCallStackEntry
    {
        // Inline: every call makes one, and only a recording root does more than one test.
        ScopedCallStackEntry (RootObject* r, const juce::Identifier& name, const CodeLocation& l)
            : root (r != nullptr && r->callStackEnabled ? r : nullptr)
        {
            if (root != nullptr)
                push (name, l);
        }

        ~ScopedCallStackEntry()
        {
            if (root != nullptr)
                pop();
        }

        RootObject* root;
        int numUncaught = 0;

    private:
        void push (const juce::Identifier& name, const CodeLocation& l);
        void pop();
    };

    juce::Array<CallStackEntry> callStack;
    juce::SpinLock callStackLock;

    juce::Array<OrvoJavascriptEngine::Breakpoint> breakpoints;

    /** The engine's preprocessor, which the parsers of this root hand on to the files they include. */
    OrvoJavascriptPreprocessor::Ptr preprocessor;

    bool callStackEnabled = false;
    bool cyclicCheckRequested = false;

    static const juce::Identifier& getPrototypeIdentifier();

private:
    void checkTimeoutSlow (const CodeLocation& location) const;
    void registerBuiltins();

    OrvoJavascriptEngine* engine;
    static inline thread_local ThreadDeadline threadDeadline;
    std::atomic<juce::int64> sharedDeadline { std::numeric_limits<juce::int64>::max() };

    std::unique_ptr<OrvoSpecialData> specialData;

    juce::ThreadLocalValue<juce::var> currentThisObject;
    juce::ThreadLocalValue<juce::WeakReference<LocalScopeCreator>> currentScopeCreator;

    // Shared with the functions, which may outlive the root.
    juce::ReferenceCountedObjectPtr<FunctionList> functionList;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RootObject)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RootObject)
};

//==============================================================================
/** The evaluation context: parent scope, root, scope object and the running for...in loops.
    Scopes live on the evaluating thread's stack.
*/
struct OrvoJavascriptEngine::RootObject::Scope
{
    Scope (const Scope* parent_, RootObject* root_, juce::DynamicObject* scope_,
           const FunctionObject* function_ = nullptr) noexcept
        : parent (parent_), root (root_), scope (scope_), function (function_) {}

    /** The first value of that name along the scope chain, or undefined. */
    juce::var findSymbolInParentScopes (const juce::Identifier& name) const;

    /** The method that a call on the target value means: the object's own property, its
        prototype chain, then the root's "String" or "Array" class for a string or an array,
        then the root's "Object" class for every value. Undefined for a native method of the
        target object, which the caller invokes itself. When none of
        these has the name, the call is reported to the engine's owner (the script goes on)
        and found is false: the call then answers undefined.
    */
    juce::var findFunctionCall (const juce::var& targetObject, const juce::Identifier& functionName,
                                bool& found) const;

    /** The same search, answering the value where it is stored, or none. A built-in method is
        called there: a copy of its value would copy the function object to the heap.
    */
    const juce::var* findFunctionInPlace (const juce::var& targetObject, const juce::Identifier& functionName) const;

    /** callFunction's search, depth first through the objects the root holds. */
    bool findAndInvokeMethod (const juce::Identifier& function, const juce::var::NativeFunctionArgs& args,
                              juce::var& result) const;

    /** The state of one running for...in loop: what it iterates and where it is. It lives on
        the running thread's stack, so that a loop run by two threads at once, or by a function
        that calls itself from inside it, keeps one state per run.
    */
    struct ForInState
    {
        const LoopStatement* loop;
        juce::var object;
        int index;
        const ForInState* previous;
    };

    /** The innermost running state of that loop, along this scope and its parents, or none. */
    const ForInState* findForInState (const LoopStatement* loop) const noexcept;

    const Scope* parent;
    RootObject* root;
    juce::DynamicObject* scope;

    /** The script function whose call made this scope, or none: the chain tells how deep a
        thread nests calls of one function without a count shared between threads.
    */
    const FunctionObject* function;
    mutable const ForInState* forInStates = nullptr;
};

//==============================================================================
/** The base of every node: its code location and the operations every node has. */
struct OrvoJavascriptEngine::RootObject::Statement
{
    enum ResultCode
    {
        ok = 0,
        returnWasHit,
        breakWasHit,
        continueWasHit
    };

    explicit Statement (const CodeLocation& l) noexcept : location (l) {}
    virtual ~Statement() = default;

    virtual ResultCode perform (const Scope&, juce::var*) const    { return ok; }
    virtual bool isConstant() const                                 { return false; }
    virtual juce::String toString() const                           { return {}; }
    virtual Statement* getChildStatement (int)                      { return nullptr; }

    /** Swaps a child for a new one; the old child is handed back in newChild (or deleted). */
    virtual bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild)
    {
        juce::ignoreUnused (newChild, oldChild);
        return false;
    }

    /** True for the scoped block statements that the block starts and ends. */
    virtual bool isScopedBlockStatement() const noexcept            { return false; }

    CodeLocation location;
    juce::Identifier id;
    int index = -1;

    JUCE_DECLARE_NON_COPYABLE (Statement)
};

/** A node that has a value. */
struct OrvoJavascriptEngine::RootObject::Expression  : public Statement
{
    explicit Expression (const CodeLocation& l) noexcept : Statement (l) {}

    /** Evaluates the expression for its effects; a deeply nested value that it gives and
        nothing else holds goes level by level.
    */
    ResultCode perform (const Scope& s, juce::var*) const override;

    virtual juce::var getResult (const Scope&) const                { return juce::var::undefined(); }

    virtual void assign (const Scope&, const juce::var&) const      { location.throwError ("Cannot assign to this expression!"); }

    virtual juce::Identifier getVariableName() const                { return {}; }

    /** The value's storage, when this expression names one that can be written in place right
        now; none otherwise (the caller then uses assign()).
    */
    virtual juce::var* getStoragePointer (const Scope&) const      { return nullptr; }

    /** The value in place, when this expression is one that evaluating would merely copy (a
        literal, a name in the innermost scope); none otherwise. Valid until the next evaluation.
    */
    virtual const juce::var* getValuePointer (const Scope& s) const { return getStoragePointer (s); }

    /** True for expressions whose evaluation changes no stored value: names, literals and the
        operators on them. Anything else may assign, call or define.
    */
    virtual bool isFreeOfSideEffects() const                        { return false; }

    /** Evaluates to a number where the result is one (or a bool), without making it a value;
        any other result is left in the held value and marked "other". Arithmetic, comparisons,
        assignments and conditions use this, so that a number passes between nodes as itself.
        The held value may also be set when a number is returned.
    */
    virtual VarTypeTags::Number evaluateNumber (const Scope& s, VarTypeTags::HeldValue& held) const
    {
        if (auto* p = getValuePointer (s))
        {
            const auto n = VarTypeTags::numberOf (*p);

            if (! n.isValue())
                held.hold (*p);

            return n;
        }

        held.hold (getResult (s));
        return VarTypeTags::numberOf (held.get());
    }

    /** The result as an integer, for an expression that only reads: names and literals, and
        the arithmetic on them that gives integers. Returns an integer Number, or none, and then
        nothing has been changed and the caller evaluates the expression the ordinary way. So a
        tree of integer arithmetic is computed without the held values and kind tests of
        evaluateNumber() at every node.
    */
    virtual VarTypeTags::Number evaluateInteger (const Scope&) const    { return VarTypeTags::Number::none(); }

    /** Whether evaluateInteger() can give an integer at all, by the kind of node: operators
        try it only on trees of such nodes.
    */
    virtual bool canEvaluateInteger() const                             { return false; }

    /** The truth value of the result. */
    bool evaluatesTrue (const Scope& s) const
    {
        VarTypeTags::HeldValue held;
        const auto n = evaluateNumber (s, held);
        return n.isValue() ? n.isTrue() : VarTypeTags::isTrue (held.get());
    }

    /** Evaluates into the given storage, a number written in place. */
    void evaluateInto (const Scope& s, juce::var& target) const
    {
        VarTypeTags::HeldValue held;
        const auto n = evaluateNumber (s, held);

        if (n.isValue())
            VarTypeTags::store (target, n);
        else
            target = held.take();
    }

    juce::String toString() const override                          { return getVariableName().toString(); }
};

} // namespace orvo
