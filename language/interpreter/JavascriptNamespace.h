#pragma once

#include "engine/foundation/variant/GlobalVariableObject.h"
#include "language/interpreter/RootObject.h"
#include "language/interpreter/debug/DebugInformationBase.h"
#include "language/interpreter/debug/DebugableObject.h"

#include <atomic>

namespace orvo
{

/** The storage the parser allocates for one `namespace` block (and, as the special data, for the
    root): registers, constants and inline functions, reached by compiled code without names.
*/
struct OrvoJavascriptEngine::RootObject::JavascriptNamespace  : public juce::ReferenceCountedObject,
                                                               public DebugableObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<JavascriptNamespace>;

    /** A pass over the compiled trees that may change nodes (folding constants and the like). */
    struct OptimizationPass
    {
        /** The pass's name and how many nodes it changed. */
        struct OptimizationResult
        {
            juce::String passName;
            int numOptimizedStatements = 0;
        };

        virtual ~OptimizationPass() = default;
        virtual juce::String getPassName() const = 0;

        /** Visits one node, adding the nodes it changed to the count; true ends the walk. */
        virtual bool visit (Statement* node, int& numChanged) = 0;
    };

    /** Runs the pass over every inline function of the namespace. */
    virtual OptimizationPass::OptimizationResult runOptimisation (OptimizationPass& pass);

    /** Visits a body and, depth first, every node below it; the count goes to the result. */
    static bool optimiseBody (OptimizationPass& pass, Statement* body, OptimizationPass::OptimizationResult& result);

    /** Runs the pass over the bodies of the script functions an API object holds (handed to it
        as callbacks, and maybe held nowhere else).
    */
    static void optimiseFunctionsHeldBy (OptimizationPass& pass, const ApiClass& apiObject,
                                         OptimizationPass::OptimizationResult& result);

    /** The namespace among the current one and the root that declares a register (kind 0), a
        constant (kind 1) or an inline function (kind 2) of that name, the current one first.
    */
    static JavascriptNamespace* findNamespaceForName (int kind, JavascriptNamespace* current,
                                                      JavascriptNamespace* rootNamespace, const juce::Identifier& name);

    /** A file name and a character position in it. */
    struct Location
    {
        juce::String fileName;
        int charNumber = 0;
    };

    explicit JavascriptNamespace (const juce::Identifier& id_) : id (id_) {}
    ~JavascriptNamespace() override;

    /** The inline function of that name, or none. */
    InlineFunction::Object* getInlineFunction (const juce::Identifier& name) const;

    /** The index of a constant in the const list, or -1. */
    int getConstIndex (const juce::Identifier& name) const;

    //==============================================================================
    /** The debug view: registers in use, then inline functions, then constants. */
    juce::Identifier getObjectName() const override             { return "Namespace"; }
    juce::String getDebugName() const override                  { return id.toString(); }
    juce::String getDebugValue() const override                 { return id.toString(); }
    juce::String getDebugTypeName() const override              { return "Namespace"; }
    juce::Identifier getInstanceName() const override           { return id; }
    int getNumChildElements() const override;
    DebugInformationBase::Ptr getChildElement (int index) override;

    juce::Identifier id;
    juce::ReferenceCountedArray<juce::ReferenceCountedObject> inlineFunctions;   // InlineFunction::Object
    juce::NamedValueSet constObjects;
    RegisterTable varRegister;
    juce::NamedValueSet comments;
    juce::Array<Location> registerLocations;
    juce::Array<Location> constLocations;
    Location namespaceLocation;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptNamespace)
};

//==============================================================================
/** One fixed callback ("onNoteOn", "onTimer"...): its parameter names, argument values, locals
    and body. The owner registers it and names its parameters; the parser fills its body.
*/
struct OrvoJavascriptEngine::RootObject::Callback  : public juce::DynamicObject,
                                                    public DebugableObject,
                                                    public LocalScopeCreator
{
    using Ptr = juce::ReferenceCountedObjectPtr<Callback>;
    static constexpr int maxParameters = 4;

    Callback (const juce::Identifier& name, int numParameters, double bufferTime);
    ~Callback() override;

    /** Runs the body in a fresh outermost scope; a return statement's value goes into
        returnValue, which is left as it is otherwise.
    */
    void perform (RootObject* root, juce::var& returnValue);

    /** Takes the new body and returns whether it holds a statement. */
    bool setStatements (std::unique_ptr<BlockStatement> newBody) noexcept;

    bool isDefined() const noexcept                             { return defined; }

    void setParameterValue (int index, const juce::var& value) noexcept
    {
        if (juce::isPositiveAndBelow (index, maxParameters))
            parameterValues[index] = value;
    }

    /** The argument slot whose parameter has that name, or none. */
    juce::var* getArgumentPointer (const juce::Identifier& name) noexcept;

    /** Resets the locals (names stay) and the arguments to undefined. */
    void cleanLocalProperties();

    /** The parameters, then the locals, as properties of a new object. */
    juce::DynamicObject::Ptr createScope() override;

    /** An object with "args" and "locals", given to a breakpoint hit inside the callback. */
    juce::DynamicObject::Ptr createDebugScope();

    /** "onNoteOn()". */
    juce::String getDebugName() const override                  { return callbackName.toString() + "()"; }
    juce::Identifier getObjectName() const override             { return callbackName; }
    juce::String getDebugTypeName() const override              { return "Callback"; }

    /** The last run's share of the audio block, as "12.34%". The first read switches the
        measurement on: until then runs read no clock (two reads cost more than a short note
        callback), so the first read shows no load.
    */
    juce::String getDebugValue() const override;

    /** Whether runs are timed for the load: once something has read it. */
    bool isLoadWatched() const noexcept     { return loadWatched.load (std::memory_order_relaxed); }

    /** The parameters, then the locals, each showing its value at the end of the last run. */
    int getNumChildElements() const override                    { return numArgs + localProperties.size(); }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChildElement (int index) override;

    /** Hands the arguments' and locals' values of the run that ends to the debug view, once
        the view has made an entry and unless it has not taken the previous ones yet. Called by the thread
        that ran the callback (the audio thread for note callbacks): no allocation, no wait,
        and no value is let go of here.
    */
    void publishDebugValues() noexcept;

    /** The value of an argument or local (numbered as getChildElement() does) as the last run
        handed it over; undefined before any run. Any thread but the running callback's.
    */
    juce::var getPublishedDebugValue (int index);

    juce::Identifier parameters[maxParameters];
    juce::var parameterValues[maxParameters];
    juce::NamedValueSet localProperties;
    std::unique_ptr<BlockStatement> statements;
    // Written by the thread that runs the callback (the audio thread for note callbacks),
    // read by the debugger.
    std::atomic<double> lastExecutionTime { 0.0 };
    juce::Identifier callbackName;
    int numArgs = 0;
    double bufferTime = 0.0;
    bool defined = false;

private:
    /** Sizes the hand-over for the parameters and the locals the parser registered. */
    void prepareDebugValues();

    // The values of the arguments and locals pass from the running callback to the view
    // through these: the callback fills `publishedValues` under a try-lock only once the
    // view has moved the previous values out (so it never drops the last hold of one), and
    // the view keeps what it moved out in `shownValues`.
    // Nothing is handed over (nor kept alive) before a view has made an entry.
    std::atomic<bool> debugValuesWanted { false };
    mutable std::atomic<bool> loadWatched { false };
    juce::SpinLock debugValueLock;
    juce::Array<juce::var> publishedValues;
    bool hasPublishedValues = false;
    juce::Array<juce::var> shownValues;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Callback)
};

//==============================================================================
/** Everything the engine keeps per script besides the root's properties: the root namespace
    (this object), the API objects, the other namespaces, the callbacks, the Globals object and
    the included files.
*/
struct OrvoJavascriptEngine::RootObject::OrvoSpecialData  : public JavascriptNamespace
{
    /** A file that an include statement read. */
    struct IncludedFile
    {
        juce::File file;
        juce::String content;
        juce::Result result { juce::Result::fail ("uninitialised") };
        juce::String name;
    };

    /** The storage kinds a declared name can have, with the texts of the conflict message. */
    enum class StorageType
    {
        Undeclared = 0,
        LocalVariable,
        RootLevelVariable,
        Register,
        ConstVariables,
        Globals
    };

    static juce::String getStorageTypeName (StorageType t);

    explicit OrvoSpecialData (RootObject* root);
    ~OrvoSpecialData() override;

    Callback* getCallback (const juce::Identifier& name) const;

    /** The special data itself for "root", else the namespace of that id or none. */
    JavascriptNamespace* getNamespace (const juce::Identifier& id);

    /** "name" in the root namespace or "namespace.name". */
    InlineFunction::Object* getInlineFunctionByPath (const juce::Identifier& name);

    StorageType getStorageType (const juce::Identifier& name) const;

    /** Raises "Identifier x is already defined as ..." when the declaration conflicts. */
    void checkIfExistsInOtherStorage (StorageType declared, const juce::Identifier& name,
                                      const CodeLocation& location) const;

    /** The API class registered under that name, or none. */
    ApiClass* getApiClass (const juce::Identifier& name) const;

    /** Clears what the engine's destructor releases. */
    void clear();

    //==============================================================================
    juce::Identifier getObjectName() const override             { return "RootNamespace"; }

    /** Rebuilds the debug list: constants, registers, API objects, globals, root variables,
        namespaces, inline functions, defined callbacks and the two documentation entries.
    */
    void createDebugInformation (juce::DynamicObject* rootObject);
    void clearDebugInformation();

    int getNumDebugObjects() const;
    DebugInformationBase::Ptr getDebugInformation (int index) const;

    /** The list as it is now, copied under the lock. */
    DebugInformationBase::List getDebugInformationList() const;

    /** Empties the list; the caller holds the lock. */
    void releaseDebugInformation();

    /** The root namespace, the root's function values, the other namespaces and the callbacks. */
    OptimizationPass::OptimizationResult runOptimisation (OptimizationPass& pass) override;

    juce::OwnedArray<OptimizationPass> optimizations;

    /** The names that the debug views leave out. */
    static const juce::Array<juce::Identifier>& getHiddenNames();

    juce::ReferenceCountedArray<ApiClass> apiClasses;
    juce::Array<juce::Identifier> apiIds;
    juce::ReferenceCountedArray<JavascriptNamespace> namespaces;
    RootObject* root;
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals;
    juce::ReferenceCountedArray<Callback> callbacks;
    juce::OwnedArray<IncludedFile> includedFiles;

    DebugInformationBase::List debugInformation;
    juce::CriticalSection debugLock;

    /** Set by command-line tools only: the parser then keeps the Console calls. */
    bool keepsConsoleCalls = false;
};

} // namespace orvo
