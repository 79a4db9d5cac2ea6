#pragma once

#include "language/interpreter/ApiClass.h"
#include "language/interpreter/RegisterTable.h"
#include "language/interpreter/debug/ApiProviderBase.h"
#include "language/interpreter/debug/DebugInformationBase.h"
#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/variant/GlobalVariableObject.h"
#include "engine/main_controller/scripts/OrvoJavascriptPreprocessor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvo
{

class MainController;
class MidiProcessor;
class PendingCallbackCall;

/** What the script engine needs of the script processor that owns it.

    The script processors implement it; tests and tools can use it as it is. Every member has a
    neutral default, so an engine without owner compiles and runs plain script code.
*/
class ScriptEngineOwner
{
public:
    // Objects on several threads take weak references to the owner: make JUCE's shared pointer
    // before any of them, as its first use is not thread-safe.
    ScriptEngineOwner()                 { masterReference.getSharedPointer (this); }
    virtual ~ScriptEngineOwner()        { masterReference.clear(); }

    /** The controller whose locks the "lock" directive takes; none without one. */
    virtual MainController* getMainControllerForScripts()              { return nullptr; }

    /** The text of the script the instrument carries under a relative include name, or an
        empty text when it carries none of that name.
    */
    virtual juce::String getEmbeddedScript (const juce::String& name)   { juce::ignoreUnused (name); return {}; }

    /** Receives the report of the optimisation passes after a compile. */
    virtual void setOptimisationReport (const juce::String& report)     { juce::ignoreUnused (report); }

    /** The MIDI processor the script runs in, through which the Synth object hands its events
        and timers to the sound generator; none for scripts that run in no MIDI processor.
    */
    virtual MidiProcessor* getScriptMidiProcessor()                      { return nullptr; }

    /** Whether the script's onInit callback runs now (module lookups work only there). */
    virtual bool isInOnInit() const                                     { return false; }

    /** Receives a script error that does not stop the script, such as the call of a method
        its target lacks: the script goes on with undefined. Any thread but the audio thread,
        where the text is not even formed.
    */
    virtual void reportScriptError (const juce::String& message)       { juce::ignoreUnused (message); }

    /** Whether the calling thread is the audio thread, on which nothing may block. */
    virtual bool isOnAudioThread() const;

    /** Hands a callback job to the script thread pool, high- or low-priority queue. Without a
        pool the job runs at once on the calling thread. False only when the job was not
        queued (a full queue met on the audio thread): the caller still owns the work.
    */
    virtual bool addCallbackJob (std::function<juce::Result()> job, bool highPriority)
    {
        juce::ignoreUnused (highPriority);
        job();
        return true;
    }

    /** Lists a callback whose calls wait in their slots (PendingCallbackCall): those made on
        an audio thread and those addCallbackJob() refused. The owner hands them to its pool
        from another thread with PendingCallbackCall::queueCalls(). Audio-thread safe: neither
        locks nor allocates. An owner that reports no audio thread and never refuses a job
        needs no list.
    */
    virtual void addWaitingCallback (PendingCallbackCall& call)      { juce::ignoreUnused (call); }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptEngineOwner)
};

//==============================================================================
/** The interface content as the engine sees it. The content outlives the engines of its
    processor's compiles; when an engine goes, the values of the content's components are
    cleared, so that none keeps objects of the script that made them alive.
*/
class EngineBoundContent
{
public:
    virtual ~EngineBoundContent() = default;

    /** Clears every component's value (the engine that set them is going). */
    virtual void resetComponentValues() = 0;
};

//==============================================================================
/** The interpreter of the instrument's script language.

    Each script processor owns one engine per compile. It owns the root object (the global scope
    of one script and every piece of storage the script creates), registers the classes and API
    objects that scripts see, runs code snippets, evaluates expressions, calls script functions,
    inline functions and the fixed callbacks, and turns every script error into a juce::Result.
    Names are resolved to their storage when the text is parsed, so running code reaches
    registers, constants, inline functions and API methods without looking up names.
*/
class OrvoJavascriptEngine  : public ApiProviderBase
{
public:
    struct RootObject;
    class TokenProvider;
    class CyclicReferenceCheckBase;

    /** A place in the code where a debugger wants to stop; raised as an exception by a debugging
        tool and caught by the entry points.
    */
    struct Breakpoint
    {
        Breakpoint() = default;
        Breakpoint (const juce::Identifier& snippetId_, const juce::String& externalLocation_,
                    int lineNumber_, int charNumber_, int charIndex_, int index_)
            : snippetId (snippetId_), lineNumber (lineNumber_), colNumber (charNumber_),
              charIndex (charIndex_), index (index_), externalLocation (externalLocation_) {}

        bool operator== (const Breakpoint& other) const noexcept
        {
            return snippetId == other.snippetId && lineNumber == other.lineNumber;
        }

        /** Told when a breakpoint was hit. Script processors are such listeners. */
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void breakpointWasHit (int index) = 0;

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        };

        juce::Identifier snippetId;
        int lineNumber = -1;
        int colNumber = -1;
        int charIndex = -1;
        int index = -1;
        juce::String externalLocation;
        bool found = false;
        bool hit = false;
        juce::DynamicObject::Ptr localScope;
    };

    //==============================================================================
    explicit OrvoJavascriptEngine (ScriptEngineOwner* owner = nullptr);
    ~OrvoJavascriptEngine();

    /** Tells the objects that asked to hear of the engine's end (a background task's run, a
        timer) and takes them off the list; the destructor does it too, and a second call
        finds the list empty. An owner calls it before detachWeakReferences(), since those
        objects may still read the engine's references on threads of their own until told.
    */
    void tellShutdownListeners();

    /** Turns every weak reference to this engine null. Jobs of the script thread read those
        references under the script lock, so an owner about to destroy the engine outside that
        lock calls this while holding it; the destructor then leaves them alone.
    */
    void detachWeakReferences() noexcept            { masterReference.clear(); }

    //==============================================================================
    /** Sets the root property of that name to the object. */
    void registerNativeObject (const juce::Identifier& name, juce::DynamicObject* object);

    /** Makes an API class visible to the parser under its object name. */
    void registerApiClass (ApiClass* apiClass);

    /** Sets the root property "Globals" and keeps the object as the script's global storage. */
    void registerGlobalStorage (GlobalVariableObject* globalObject);

    /** The badge the debug views show for an entry's category: R register, V variable, C
        constant, I inline function, G global, F callback or external function, A (6), N
        namespace; V for any other number. The colour is the letter's own, 60 % opaque and at
        brightness 0.8.
    */
    static void getColourAndLetterForEntryType (int type, juce::Colour& colour, char& letter) noexcept;

    /** The views' badge of an entry type (getColourAndLetterForEntryType). */
    void getColourAndLetterForType (int type, juce::Colour& colour, char& letter) override;

    /** The text the debugger's hover shows for a token: "token: value", or empty. */
    juce::String getHoverText (const juce::String& token) override;

    /** As the two-argument form; a wrapper it makes lives until the next call. */
    DebugableObjectBase* getDebugObject (const juce::String& token) override;

    /** The object the debugger shows for a token: the debug entry of that name, else the
        value of the token evaluated (an array or a text answer the entry "Array" or "String";
        a debuggable object answers itself). A plain dynamic object is answered by a new
        wrapper that ownedWrapper then holds. None for an empty token, for anything else and
        when the evaluation fails.
    */
    DebugableObjectBase* getDebugObject (const juce::String& token, std::unique_ptr<DebugableObjectBase>& ownedWrapper);

    /** Appends a fixed callback; its index is its position in the list. */
    void registerCallbackName (const juce::Identifier& name, int numArgs, double bufferTime);

    //==============================================================================
    /** Parses and runs a snippet. The onInit snippet (the flag set) runs the declaration
        pre-pass first and runs under the execution time limit.
    */
    juce::Result execute (const juce::String& code, bool isOnInit = true, const juce::Identifier& callbackId = {});

    /** Evaluates one expression; undefined on failure. */
    juce::var evaluate (const juce::String& code, juce::Result* errorMessage = nullptr);

    /** Finds a function by name among the root properties (and, depth first, the objects they
        hold) and calls it.
    */
    juce::var callFunction (const juce::Identifier& function, const juce::var::NativeFunctionArgs& args,
                            juce::Result* errorMessage = nullptr);

    /** Calls a function value (a function object or an inline function) without catching. */
    juce::var callExternalFunctionRaw (juce::var function, const juce::var::NativeFunctionArgs& args);

    /** Calls a function value, catching every script error into the result. */
    juce::var callExternalFunction (juce::var function, const juce::var::NativeFunctionArgs& args,
                                    juce::Result* errorMessage = nullptr);

    /** As callExternalFunction(), but a call that runs longer than the limit is stopped as a
        script error. For calls made inside a paint, where a loop without end would freeze the
        interface. A limit already running (a compile on this thread) is kept as it is.
    */
    juce::var callExternalFunctionWithTimeLimit (juce::var function, const juce::var::NativeFunctionArgs& args,
                                                 juce::Result* errorMessage, juce::RelativeTime limit);

    /** Calls the root's function of that name with a this-object. */
    juce::var callFunctionObjectWithThis (const juce::Identifier& function, const juce::var::NativeFunctionArgs& args,
                                          juce::Result* errorMessage, juce::DynamicObject* thisObject = nullptr);

    /** Runs an inline function with argument values; numExpectedArgs -1 takes the function's own
        parameter count.
    */
    juce::var executeInlineFunction (juce::var inlineFunction, juce::var* arguments, juce::Result* result,
                                     int numExpectedArgs = -1);

    /** Runs a registered callback; undefined (and nothing else) for an index outside the list.
        Like every call into the engine from outside, it stops with "Execution timed-out" once it
        runs longer than the callback time limit.
    */
    juce::var executeCallback (int callbackIndex, juce::Result* result);

    /** Stores an argument for the next run of a callback. */
    void setCallbackParameter (int callbackIndex, int parameterIndex, const juce::var& newValue);

    /** The inline function "name" or "namespace.name", or undefined. */
    juce::var getInlineFunction (const juce::Identifier& name) const;

    /** The names of the inline functions, those of named namespaces as "namespace.name". */
    juce::StringArray getInlineFunctionNames (int numArgs = -1) const;

    /** The names under which the root object holds script functions ("function f(x)" or a
        function value stored in a root variable) taking numArgs parameters (-1 for any).
    */
    juce::StringArray getRootFunctionNames (int numArgs = -1) const;

    /** A root property, root constant, namespace, root register or global of that name. */
    juce::var getScriptVariableFromRootNamespace (const juce::Identifier& id) const;

    //==============================================================================
    /** Stops what runs under the time limit and cancels pending notifications. */
    void abortEverything();

    /** True once the engine was aborted or began to go: objects drop the work they queued
        for its functions (pending deliveries, delayed calls) instead of running it.
    */
    bool isShut() const noexcept                           { return shut.load(); }

    /** Moves the execution deadline later. */
    void extendTimeout (int milliseconds);

    void setCallStackEnabled (bool shouldBeEnabled);

    /** The instrument drops every expression that starts with Console when it parses a script;
        a command-line tool that runs scripts sets this to keep them.
    */
    void setKeepsConsoleCalls (bool shouldKeep) noexcept;

    /** Set by the owner while it compiles: loops and calls then check the deadline. */
    void setCompiling (bool isCompiling) noexcept          { compiling = isCompiling; }
    bool isCompiling() const noexcept                      { return compiling; }

    RootObject* getRootObject() noexcept;

    //==============================================================================
    void setBreakpoints (const juce::Array<Breakpoint>& newBreakpoints);
    void addBreakpointListener (Breakpoint::Listener* listener);
    void removeBreakpointListener (Breakpoint::Listener* listener);
    void sendBreakpointMessage (int breakpointIndex);

    //==============================================================================
    /** The entries of the debug list that the watch table and the autocomplete read. */
    int getNumDebugObjects() const override;

    /** The entry at that index, or none (the provider's name for getDebugInformationAt). */
    DebugInformationBase::Ptr getDebugInformation (int index) override  { return getDebugInformationAt (index); }

    /** The entry at that index, or none. */
    DebugInformationBase::Ptr getDebugInformationAt (int index) const;

    /** Rebuilds the debug list, then hands every watcher whose object is still alive the first
        entry for its object. The owner calls it after a compile.
    */
    void rebuildDebugInformation();
    void clearDebugInformation();

    /** Sends true (synchronously) after each rebuild of the debug list and false when the list
        is cleared or the engine goes: the autocomplete's token provider listens to it.
    */
    LambdaBroadcaster<bool>& getAutocompleteBroadcaster() noexcept     { return autocompleteBroadcaster; }

    /** The shutdown listeners and who is told now; shared with the listeners. */
    struct ShutdownListenerList;

    /** Told first thing when its engine goes (a recompile or the processor's end), while the
        engine's scopes still exist: objects that run the engine's functions on threads of
        their own stop those threads there.
    */
    struct ShutdownListener
    {
        virtual ~ShutdownListener() = default;
        virtual void scriptEngineShuttingDown() = 0;

        /** Takes the listener off its engine's list, from any thread and also once the engine
            is gone (the list outlives it while a listener holds it): an object ending on
            another thread than the one deleting its engine can't know whether the engine still
            exists. Waits while another thread tells this listener.
        */
        void stopListeningForShutdown();

    private:
        friend class OrvoJavascriptEngine;
        std::shared_ptr<ShutdownListenerList> shutdownList;
    };

    /** Any thread; a listener removes itself before it is deleted (stopListeningForShutdown()
        does without the engine). One added while the engine goes is told as well; a removal
        waits while another thread tells that listener.
    */
    void addShutdownListener (ShutdownListener* listener);
    void removeShutdownListener (ShutdownListener* listener);

    using DebugWatcherCallback = std::function<void (DebugInformationBase::Ptr)>;

    /** Keeps a source object that calls script functions back, for the debug views. */
    void addDebugRegistration (DebugableObjectBase* source);

    /** The registered sources; those deleted since read empty. */
    const juce::Array<juce::WeakReference<DebugableObjectBase>>& getDebugRegistrations() const noexcept { return debugRegistrations; }

    /** Calls back after each rebuild with the entry for the object, when the list has one. */
    void addDebugWatcher (DebugableObjectBase* object, const DebugWatcherCallback& callback);

    //==============================================================================
    /** The included files, in inclusion order. */
    int getNumIncludedFiles() const;

    /** Adds the file with its current text to the included files (for the file watchers). */
    void addIncludedFile (const juce::File& f);
    juce::File getIncludedFile (int index) const;
    juce::Result getIncludedFileResult (int index) const;

    //==============================================================================
    /** Small value tests used by the nodes and the parser. */
    static bool isInlineFunction (const juce::var& v);
    static bool isFunctionObject (const juce::var& v);
    static bool isStrictlyEqual (const juce::var& a, const juce::var& b);
    static bool isNumber (const juce::var& v) noexcept;
    static bool isNumberOrNothing (const juce::var& v) noexcept;

    /** The type name that "typeof" answers. */
    static juce::String getTypeName (const juce::var& v);

    /** The type flags of typed parameters: 1 int, 2 double, 4 string, 8 array, 16 buffer,
        32 JSON object, 64 script object, 128 function.
    */
    static juce::String getTypeNameForFlags (int flags);

    /** "number value" for the flags 3 and the name value; the name alone for flags 0. */
    static juce::String getTypedParameterText (int flags, const juce::String& name);

    /** The time a compile may take; the owner sets its own. */
    juce::RelativeTime maximumExecutionTime;

    /** The time a callback or any other call into the engine from outside may take on its
        thread (5 seconds unless set), unless a deadline already runs there (a compile).
    */
    void setCallbackTimeLimit (juce::RelativeTime limit) noexcept   { callbackTimeLimitMs.store (limit.inMilliseconds()); }
    juce::RelativeTime getCallbackTimeLimit() const noexcept        { return juce::RelativeTime::milliseconds (callbackTimeLimitMs.load()); }

    /** The preprocessor of the owner's controller, which every engine of that controller
        shares; none without a controller, and none once the engine is gone.
    */
    OrvoJavascriptPreprocessor::Ptr getPreprocessor() const noexcept    { return preprocessor; }

private:
    friend struct RootObject;

    juce::var callExternalFunctionRawChecked (juce::var function, const juce::var::NativeFunctionArgs& args);

    juce::WeakReference<ScriptEngineOwner> owner;
    OrvoJavascriptPreprocessor::Ptr preprocessor;
    std::unique_ptr<DebugableObjectBase> hoverWrapper;   // the last wrapper getDebugObject (token) made
    std::atomic<bool> shut { false };
    bool compiling = false;
    std::atomic<juce::int64> callbackTimeLimitMs { 5000 };

    /** Arms the callback time limit on the calling thread for its lifetime, unless a deadline
        already runs there.
    */
    struct ScopedCallbackDeadline
    {
        explicit ScopedCallbackDeadline (OrvoJavascriptEngine& e) noexcept;
        ~ScopedCallbackDeadline();

        RootObject& root;
        const bool armedHere;
    };
    // The external-call flag: true while any call of callExternalFunctionRaw runs, on any
    // thread. A count, because the threads that call in don't end in the order they started.
    std::atomic<int> numExternalCallsRunning { 0 };

    juce::ReferenceCountedObjectPtr<RootObject> root;
    juce::Array<juce::WeakReference<Breakpoint::Listener>> breakpointListeners;
    juce::DynamicObject::Ptr unneededScope;

    struct DebugWatcher
    {
        juce::WeakReference<DebugableObjectBase> object;
        DebugWatcherCallback callback;
    };

    std::vector<DebugWatcher> debugWatchers;
    LambdaBroadcaster<bool> autocompleteBroadcaster;
    juce::Array<juce::WeakReference<DebugableObjectBase>> debugRegistrations;

    std::shared_ptr<ShutdownListenerList> shutdownList;

    // JUCE's master writes the shared pointer on every clear, also a second time; clearing
    // once keeps a destructor outside the script lock from writing what jobs read under it.
    struct MasterReference
    {
        ~MasterReference()                                      { clear(); }

        auto getSharedPointer (OrvoJavascriptEngine* e)         { return master.getSharedPointer (e); }

        void clear() noexcept
        {
            if (! cleared)
            {
                cleared = true;
                master.clear();
            }
        }

        juce::WeakReference<OrvoJavascriptEngine>::Master master;
        bool cleared = false;   // only ever set by the thread that owns the engine
    };

    MasterReference masterReference;
    friend class juce::WeakReference<OrvoJavascriptEngine>;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoJavascriptEngine)
};

} // namespace orvo
