#pragma once

#include "language/interpreter/tree/StatementNodes.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "language/interpreter/debug/DebugableObject.h"

#include <array>
#include <atomic>
#include <utility>

namespace orvo
{

/** An ordinary script function value: stored, passed around, and given a fresh scope object on
    every call.
*/
/** The object of a value as exactly that final class, or none: one type comparison, where a
    dynamic_cast walks the class hierarchy (the calls of every script function make these).
*/
template <typename FinalClass>
FinalClass* getObjectAs (const juce::var& v) noexcept
{
    static_assert (std::is_final_v<FinalClass>);

    // An object value's pointer is read in place; juce::var::getObject() is a call into JUCE.
    auto* o = VarTypeTags::of (v) == VarTypeTags::objectTag ? VarTypeTags::valueOf<juce::ReferenceCountedObject*> (v)
                                                            : v.getObject();
    return o != nullptr && typeid (*o) == typeid (FinalClass) ? static_cast<FinalClass*> (o) : nullptr;
}

struct OrvoJavascriptEngine::RootObject::FunctionObject final  : public juce::DynamicObject,
                                                           public WeakCallbackHolder::CallableObject,
                                                           public DebugableObject,
                                                           public LocalScopeCreator
{
    using Ptr = juce::ReferenceCountedObjectPtr<FunctionObject>;

    explicit FunctionObject (RootObject* root);
    ~FunctionObject() override;

    /** A new function re-read from this one's source text; captures and name are not copied. */
    juce::DynamicObject::Ptr clone() override;

    /** Runs the function with a new scope object whose parent is the calling scope. */
    juce::var invoke (const Scope& s, const juce::var::NativeFunctionArgs& args) const;

    /** The same, with a this-value that moves into the new scope instead of being copied. */
    juce::var invoke (const Scope& s, juce::var&& thisObject, const juce::var* arguments, int numArguments) const;

    /** How deep calls of one function may nest on the audio thread: each nested call needs a
        scope object of its own, and the function keeps this many for later calls. A deeper
        call there is refused with a script error rather than make one more.
    */
    static constexpr int maxNestedCallsOnAudioThread = 64;

    /** "var x = v": stores the value in the scope object. In a function's scope object a
        variable takes the place that a variable of an earlier call left, so that a kept
        scope serves calls that declare variables without growing.
    */
    static void declareVariable (juce::DynamicObject& scope, const juce::Identifier& name, const juce::var& value);
    static void declareVariable (juce::DynamicObject& scope, const juce::Identifier& name, juce::var&& value);

    /** Writes the JSON form: "function " and the code. */
    void writeAsJSON (juce::OutputStream& out, int, bool, int) override    { out << "function " << functionCode; }

    /** With swap set the function and the list exchange their captured values; otherwise the
        list's pairs are written into the captured values.
    */
    void storeCapturedLocals (juce::NamedValueSet& newValues, bool swap) override;

    juce::Result call (OrvoJavascriptEngine* engine, const juce::var::NativeFunctionArgs& args, juce::var* returnValue) override;
    bool isRealtimeSafe() const override                        { return false; }
    juce::String getComment() const override                    { return commentDoc; }
    juce::Identifier getCallId() const override                 { return name; }
    juce::ReferenceCountedObject* getAsObject() override        { return this; }

    juce::Identifier getObjectName() const override             { return "Function"; }
    juce::String getDebugName() const override                  { return name.toString(); }
    juce::String getDebugTypeName() const override              { return "function"; }
    DebugableObjectBase::Location getLocation() const override  { return { sourceName, sourceOffset }; }
    juce::AttributedString getDescription() const override;

    /** Counted: while a view watches, each call keeps its values for getChildElement(); a
        function nobody watches keeps nothing, which spares every call a copy of its values.
    */
    void setWatchedByDebugger (bool isWatched) override;

    /** The values of the last call (parameters, captured values and locals; not "this"), 0
        before the first call or while no debug view watches. Reads under the last call's lock: when a call is storing its
        scope at that moment the function shows no children, as the debugger must not wait.
    */
    int getNumChildElements() const override;

    /** "%PARENT%." and the name of the value; the entry reads the value anew when shown. */
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChildElement (int index) override;

    /** A copy of the values the last call kept (empty while nothing is kept, or while a call
        stores them at that moment).
    */
    juce::DynamicObject::Ptr createScope() override;

    juce::WeakReference<RootObject> root;
    juce::Identifier name;
    juce::String functionCode;
    juce::String sourceName;
    int sourceOffset = 0;
    juce::Array<juce::Identifier> parameters;
    std::vector<ExpPtr> capturedExpressions;
    juce::NamedValueSet capturedLocals;
    StatementPtr body;
    juce::String commentDoc;
    juce::String description;

private:
    friend struct FunctionList;

    /** Scope objects of finished calls that nothing else held, kept with their names so that
        the next call allocates nothing: this, the parameters and the captured values, then the
        places of the variables the calls declared, emptied and unnamed (see declareVariable).
        On the audio thread a call that finds none kept while its thread nests as many calls
        of the function as are kept is refused there (a script error).
    */
    class HeldScope;
    HeldScope takeScope (int numFixedProperties, const Scope& callingScope, bool& isOwnerScope, bool& isOwnerCall) const;
    void keepScope (HeldScope scope, bool isOwnerScope) const;

    /** A call's scope object and the one reference the call holds to it, taken over from the
        slot that kept it and handed back to one: a call counts no references of its scope up
        and down (each a locked instruction) unless the scope is made or let go of.
    */
    class HeldScope
    {
    public:
        explicit HeldScope (juce::DynamicObject* adopted) noexcept : object (adopted) {}
        HeldScope (HeldScope&& other) noexcept : object (std::exchange (other.object, nullptr)) {}
        HeldScope& operator= (HeldScope&&) = delete;

        ~HeldScope()
        {
            if (object != nullptr)
                object->decReferenceCount();
        }

        juce::DynamicObject* get() const noexcept           { return object; }
        juce::DynamicObject* operator->() const noexcept    { return object; }
        juce::DynamicObject& operator*() const noexcept     { return *object; }

        /** The object, whose reference the caller now holds. */
        juce::DynamicObject* release() noexcept             { return std::exchange (object, nullptr); }

    private:
        juce::DynamicObject* object;

        JUCE_DECLARE_NON_COPYABLE (HeldScope)
    };

    /** Whether one of the shared slots holds a scope at the moment. */
    bool hasSharedScope() const noexcept;

    /** Whether a kept scope begins with exactly that many named places. */
    static bool hasFixedNames (const juce::NamedValueSet& properties, int numFixedProperties) noexcept;

    /** Copies the first numValues values of a finished call into the last call's scope.
        Nothing is stored when the lock is not free at once, so a call never waits for the
        debugger, nor when it would free what another thread's call kept or, on the audio
        thread, free anything or make the scope anew: audio-thread safe from the second call on.
    */
    void keepLastCallValues (const juce::NamedValueSet& values, int numValues, bool onAudioThread) const;

    /** Makes a finished call's scope (one that gained locals or is held elsewhere) the last
        call's, when the lock is free at once.
    */
    void keepLastCallScope (juce::DynamicObject::Ptr scope) const;

    /** Moves the values kept from the last call out to the caller, who lets go of them. False
        when a call or the debugger holds them at that moment: the caller holds the list's lock
        and must not wait.
    */
    bool takeLastCallScope (std::vector<juce::DynamicObject::Ptr>& taken);


    /** The property index of the index-th shown value (skipping "this"), or -1. */
    static int getPropertyIndexOfChild (const juce::NamedValueSet& values, int index) noexcept;

    /** A readers-writer try-lock: the debugger reads, a finishing call writes, nobody waits. */
    struct LastCallLock
    {
        bool tryEnterRead() const noexcept;
        void exitRead() const noexcept                          { state.fetch_sub (1, std::memory_order_release); }
        bool tryEnterWrite() const noexcept;
        void exitWrite() const noexcept                         { state.store (0, std::memory_order_release); }

        // -1 while written, otherwise the number of readers.
        mutable std::atomic<int> state { 0 };
    };

    /** What the last call kept, shared with the debugger's entries of its values, which may
        outlive the function: emptied when the function goes.
    */
    struct LastCall  : public juce::ReferenceCountedObject
    {
        LastCallLock lock;
        juce::DynamicObject::Ptr scope;
        juce::Thread::ThreadID thread = nullptr;   // the thread whose call stored the values
    };

    /** The value of the index-th shown value of the last call, or undefined. */
    static juce::var getLastCallValue (const LastCall& lastCall, int index);

    static constexpr size_t maxKeptScopes = (size_t) maxNestedCallsOnAudioThread;
    static constexpr double maxValueReadWaitMs = 250.0;

    const juce::ReferenceCountedObjectPtr<LastCall> lastCall { new LastCall() };

    // The root's list, which this function leaves when it goes; the place and the number of
    // the last clear that reached this function belong to the list's lock.
    juce::ReferenceCountedObjectPtr<FunctionList> functionList;
    size_t functionListIndex = 0;
    uint32_t lastClearPass = 0;

    // Each slot holds one reference to its scope, or none. Taken and given back with one
    // exchange per slot, so threads that call the function at once never wait for each other
    // nor make and free scopes because the pool was busy.
    mutable std::array<std::atomic<juce::DynamicObject*>, maxKeptScopes> keptScopes {};

    // More scopes, for the calls (nested ones too) of the first thread other than the audio
    // thread that calls the function (the thread that runs it most, as a rule): only that
    // thread reads and writes them, with plain loads and stores, so its calls make no locked
    // exchange. One is made only where the slots above hold a scope that the call could have
    // taken, so that those stay there for the other threads (the audio thread's calls find
    // them, as before); they go back only to this stack.
    static constexpr int maxOwnerScopes = 16;
    mutable std::atomic<juce::uint64> ownerThread { 0 };
    mutable std::array<std::atomic<juce::DynamicObject*>, (size_t) maxOwnerScopes> ownerScopes {};
    mutable std::atomic<int> numOwnerScopesKept { 0 }, numOwnerScopesMade { 0 };

    // The owning thread's running calls of the function and the most that ever ran at once
    // (only that thread uses them): a new depth makes a scope for the shared slots.
    mutable std::atomic<int> numOwnerCallsRunning { 0 }, deepestOwnerCall { 0 };

    // The debug views that show this function's last-call values.
    std::atomic<int> numDebugWatchers { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FunctionObject)
};

/** The functions made for one root, so that the engine's end can drop what each kept from
    its last call. The root and each function hold it, so either may go first and on any
    thread: a function leaves it under its lock before any of the function's members goes, and
    the clear touches a function only under that lock.
*/
struct OrvoJavascriptEngine::RootObject::FunctionList  : public juce::ReferenceCountedObject
{
    void add (FunctionObject& f);

    /** Takes the function out without allocating: the last one takes its place. */
    void remove (FunctionObject& f) noexcept;

    /** Drops what each function kept from its last call. A function whose last call is being
        stored or read is passed over and reached again on a later walk, after the lock was
        let go of: the call may free a value, which may be another function of this list.
    */
    void clearLastCalls();

private:
    juce::SpinLock lock;
    std::vector<FunctionObject*> functions;
    uint32_t clearPass = 0;
};

/** "function [captures] (...) {}": stores the current values of its capture expressions in the
    function and returns it.
*/
struct OrvoJavascriptEngine::RootObject::AnonymousFunctionWithCapture  : public Expression
{
    AnonymousFunctionWithCapture (const CodeLocation& l, const juce::var& f) noexcept : Expression (l), function (f) {}

    juce::var getResult (const Scope& s) const override;

    juce::var function;
};

//==============================================================================
/** A named function of a namespace whose parameters, locals and return value live in slots made
    when it is parsed, so calling it allocates nothing. Locals, the running call and the last
    return value are kept apart for each thread that runs it.
*/
struct OrvoJavascriptEngine::RootObject::InlineFunction::Object final  : public juce::DynamicObject,
                                                                   public WeakCallbackHolder::CallableObject,
                                                                   public DebugableObjectBase,
                                                                   public LocalScopeCreator
{
    using Ptr = juce::ReferenceCountedObjectPtr<Object>;

    /** How many threads may run one inline function at once. */
    static constexpr int maxThreads = 8;

    /** Each parameter may carry a type tag (the language's type flags, 0 for untyped); a
        missing tag is 0. Scripts' own declarations read their type names but keep them
        untyped, so tags come only from native code that builds a function.
    */
    Object (const juce::Identifier& name, const juce::Array<juce::Identifier>& parameterNames,
            const juce::Array<int>& parameterTypes = {});
    ~Object() override;

    /** One running call: its parameter values, then its locals. It lives on the calling
        thread's stack, so that recursive calls and calls on other threads each have their own.
    */
    struct Frame
    {
        juce::var* values = nullptr;
        int numValues = 0;
        Frame* previous = nullptr;
    };

    /** The state of one thread: its running call and its last return value. */
    struct ThreadState
    {
        std::atomic<juce::Thread::ThreadID> threadId { nullptr };

        // The owning thread's calls running now, or handingOver while another thread takes the
        // idle state over: a state is never taken from a thread with a call in it.
        std::atomic<int> numRunning { 0 };
        static constexpr int handingOver = -1;

        Frame* currentFrame = nullptr;
        juce::var returnValue;

        // The parameters and locals of the thread's last finished call, kept only while a
        // debug view watches the function (copying them allocates).
        std::vector<juce::var> lastCallValues;
        bool hasLastCall = false;
    };

    /** The calling thread's state, counted as running a call until leaveThreadState(). A
        thread without one claims a free state, else one whose thread runs no call now (that
        thread may have ended; if not, its next call claims one again). Raises an error when
        more threads than maxThreads are in calls of it at once.
    */
    ThreadState& enterThreadState (const CodeLocation& location);
    static void leaveThreadState (ThreadState& state) noexcept;

    /** The state of the calling thread, or none when it never ran the function. */
    ThreadState* findThreadState() noexcept;

    /** Adds a local (at parse time) and returns its index. */
    int addLocal (const juce::Identifier& localName);
    int getLocalIndex (const juce::Identifier& localName) const noexcept   { return localNames.indexOf (localName); }

    /** Sets the locals of the calling thread's running call to void; the names stay. */
    void cleanLocalProperties();

    /** The local of the calling thread's running call, or none outside a call. */
    juce::var* getLocalValue (int localIndex) noexcept;

    /** Runs the body in a new frame whose parameter values are given (moved from): a call node,
        a call through a value and native code all come here.
    */
    juce::var runWithArguments (const Scope& s, const CodeLocation& location, juce::var* arguments, int numArguments,
                                bool undefinedWithoutReturn);

    /** Runs with argument values, through the function's own call node. */
    juce::var performDynamically (const Scope& s, const juce::var* args, int numArgs);

    /** The locals, then the parameters of the running call (else of the kept last call), as
        properties of a new object.
    */
    juce::DynamicObject::Ptr createScope() override;

    /** What a breakpoint leaving a call of this function carries as its scope: a new empty
        object while a call runs on the calling thread or a last call is kept; else undefined.
    */
    juce::var getBreakpointScope();

    /** Sets the values createScope() copies (locals, then parameters) on the object. */
    void fillScope (juce::DynamicObject& scope);

    /** Counted: while a view watches, each finished call keeps its values for createScope(). */
    void setWatchedByDebugger (bool isWatched) override;

    void writeAsJSON (juce::OutputStream& out, int, bool, int) override     { out << "\"" << name.toString() << "\""; }

    juce::Result call (OrvoJavascriptEngine* engine, const juce::var::NativeFunctionArgs& args, juce::var* returnValue) override;
    bool isRealtimeSafe() const override                        { return true; }
    juce::String getComment() const override                    { return commentDoc; }
    juce::Identifier getCallId() const override                 { return name; }
    juce::ReferenceCountedObject* getAsObject() override        { return this; }

    juce::Identifier getObjectName() const override             { return "InlineFunction"; }
    juce::String getDebugName() const override                  { return name.toString(); }

    /** "name(a, int b)": what the autocomplete and the debug views show of the function; a
        typed parameter is preceded by its type name.
    */
    juce::String getSignatureText() const;

    juce::String getDebugTypeName() const override              { return "function"; }

    /** The value the function returned last on the calling thread. */
    juce::String getDebugValue() const override;
    juce::AttributedString getDescription() const override;
    DebugableObjectBase::Location getLocation() const override  { return { location, charNumber }; }

    juce::Identifier name;
    juce::Array<juce::Identifier> parameterNames;
    juce::Array<int> parameterTypes;
    int numParameters;
    StatementPtr body;
    juce::String commentDoc;
    juce::String location;
    int charNumber = 0;
    juce::Array<juce::Identifier> localNames;
    ThreadState threadStates[maxThreads];
    bool enableCycleCheck = false;
    std::atomic<int> numDebugWatchers { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Object)
};

/** A call of an inline function; the parameter values live in the call's frame. */
struct OrvoJavascriptEngine::RootObject::InlineFunction::FunctionCall  : public Expression
{
    FunctionCall (const CodeLocation& l, Object& f, bool ownFunction) noexcept;

    juce::var getResult (const Scope& s) const override;

    Statement* getChildStatement (int i) override
    {
        return juce::isPositiveAndBelow (i, (int) parameterExpressions.size()) ? parameterExpressions[(size_t) i].get() : nullptr;
    }

    Object::Ptr referenceToObject;
    Object& f;
    std::vector<ExpPtr> parameterExpressions;
    int numArgs;
};

/** A parameter of the inline function whose body holds it, read from the running call. */
struct OrvoJavascriptEngine::RootObject::InlineFunction::ParameterReference  : public Expression
{
    ParameterReference (const CodeLocation& l, Object* o, int i) noexcept : Expression (l), f (o), index (i) {}

    juce::var getResult (const Scope&) const override;
    juce::Identifier getVariableName() const override   { return f->parameterNames[index]; }

    Object* f;
    int index;
};

/** A local of an inline function, read and written in the running thread's slots. */
struct OrvoJavascriptEngine::RootObject::LocalReference  : public Expression
{
    LocalReference (const CodeLocation& l, InlineFunction::Object* o, const juce::Identifier& n) noexcept
        : Expression (l), parentFunction (o), name (n), localIndex (o->getLocalIndex (n)) {}

    juce::var getResult (const Scope&) const override;
    void assign (const Scope&, const juce::var& v) const override;
    juce::Identifier getVariableName() const override   { return name; }

    InlineFunction::Object* parentFunction;
    juce::Identifier name;
    int localIndex;
};

/** "local x = v" inside an inline function. */
struct OrvoJavascriptEngine::RootObject::LocalVarStatement  : public Expression
{
    LocalVarStatement (const CodeLocation& l, InlineFunction::Object* o, const juce::Identifier& n, ExpPtr v) noexcept
        : Expression (l), parentFunction (o), name (n), initialiser (std::move (v)), localIndex (o->getLocalIndex (n)) {}

    ResultCode perform (const Scope& s, juce::var*) const override;
    juce::var getResult (const Scope& s) const override   { perform (s, nullptr); return juce::var::undefined(); }

    InlineFunction::Object* parentFunction;
    juce::Identifier name;
    ExpPtr initialiser;
    int localIndex;
};

//==============================================================================
/** A call of a function value, a method of a value or an API object's method reached through
    a value.
*/
struct OrvoJavascriptEngine::RootObject::FunctionCall  : public Expression
{
    static constexpr int maxArguments = 16;

    explicit FunctionCall (const CodeLocation& l) noexcept : Expression (l) {}

    juce::var getResult (const Scope& s) const override;

    /** The call's number read where the call left it, without a held copy (a call's result
        used in arithmetic or as an argument).
    */
    VarTypeTags::Number evaluateNumber (const Scope& s, VarTypeTags::HeldValue& held) const override;

    /** A call made for its effect: its result goes without a destructor call when it owns
        nothing.
    */
    ResultCode perform (const Scope& s, juce::var*) const override;

    Statement* getChildStatement (int i) override
    {
        if (i == 0) return object.get();
        return juce::isPositiveAndBelow (i - 1, (int) arguments.size()) ? arguments[(size_t) i - 1].get() : nullptr;
    }

    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    ExpPtr object;
    std::vector<ExpPtr> arguments;

private:
    juce::var invokeFunction (const Scope& s, const juce::var& function, juce::var&& thisObject, FunctionObject* fo) const;
    juce::var callMethodInPlace (const Scope& s, const juce::var& thisObject, const juce::Identifier& name) const;
    juce::var callApiMethod (const Scope& s, ApiClass& apiObject, const juce::Identifier& name) const;
    juce::var callInline (const Scope& s, InlineFunction::Object& f) const;

    /** find, findIndex, some, every, map, filter, forEach and sort with a script callback. */
    juce::var callArrayMethod (const Scope& s, juce::Array<juce::var>& array, const juce::var& arrayValue,
                               const juce::Identifier& name) const;
    static bool isArrayCallbackMethod (const juce::Identifier& name);
    void evaluateArguments (const Scope& s, juce::var* values, int maxNumber) const;

    /** The call binds its target on first use; threads that run one script together may
        reach it at once, so one binds and the others wait for it (a short spin, no lock).
    */
    void bindOnFirstCall (const Scope& s) const;

    /** Tells the named object this place again, for places bound as retelling. */
    void retellCallPlace (const Scope& s) const;

    // retelling: bound, and the object is told this place again on every run.
    enum BindState { unbound, binding, bound, retelling };
    mutable std::atomic<int> bindState { unbound };
    mutable DotOperator* dotObject = nullptr;
    mutable bool isConstCall = false;
    mutable ApiClass::Ptr constObject;
    mutable int numArgs = -1;
    mutable int functionIndex = -1;
};

} // namespace orvo
