#pragma once

#include "language/interpreter/debug/DebugableObjectBase.h"

#include <juce_core/juce_core.h>

#include <array>

namespace orvo
{

/** The base of every script class whose methods a script calls by name: named constants and six
    fixed method tables, one per argument count from 0 to 5.

    The parser resolves `Class.method (...)` against the tables once, when the script is compiled,
    and keeps the slot; at run time a call is one indexed jump through callFunction(). Concrete
    classes fill the tables and constants in their constructors and never later, so the tables
    are read-only (and safe to read from any thread) once a script runs.
*/
class ApiClass  : public juce::ReferenceCountedObject,
                  public DebugableObjectBase
{
public:
    static constexpr int numArgumentCounts = 6;
    static constexpr int numSlots = 96;
    static constexpr int numInlineConstants = 8;

    using Ptr = juce::ReferenceCountedObjectPtr<ApiClass>;

    using Wrapper0 = juce::var (*) (ApiClass*);
    using Wrapper1 = juce::var (*) (ApiClass*, juce::var);
    using Wrapper2 = juce::var (*) (ApiClass*, juce::var, juce::var);
    using Wrapper3 = juce::var (*) (ApiClass*, juce::var, juce::var, juce::var);
    using Wrapper4 = juce::var (*) (ApiClass*, juce::var, juce::var, juce::var, juce::var);
    using Wrapper5 = juce::var (*) (ApiClass*, juce::var, juce::var, juce::var, juce::var, juce::var);

    /** Makes room for exactly this many constants; up to 8 of them live inside the object. */
    explicit ApiClass (int numConstants);
    ~ApiClass() override;

    /** The script name of the class ("Engine", "Math"...). */
    juce::Identifier getObjectName() const override = 0;

    //==============================================================================
    /** The debug views show an API class by its class name, with its constants as children;
        it never shows in the watch table.
    */
    juce::String getDebugName() const override          { return getObjectName().toString(); }
    bool isWatchable() const override                   { return false; }
    int getNumChildElements() const override            { return numConstants; }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChildElement (int index) override;

    /** Keeps a weak reference to a debuggable value (a script function handed to this object as
        a callback), once, so that the engine can reach the functions the object holds.
    */
    void addDebugReference (const juce::var& value);

    /** The debuggable objects added so far; references to deleted ones read empty. */
    const juce::Array<juce::WeakReference<DebugableObjectBase>>& getDebugReferences() const noexcept { return debugReferences; }

    //==============================================================================
    /** Fills the first free constant entry; ignored once every declared entry is taken. */
    void addConstant (const juce::String& name, const juce::var& value);

    /** The stored value, or an empty value for an index outside the constants. */
    const juce::var& getConstantValue (int index) const noexcept override;

    /** The index of the first constant of that name, or -1. */
    int getConstantIndex (const juce::Identifier& id) const noexcept;

    /** The stored name, or the null identifier for an index outside the constants. */
    juce::Identifier getConstantName (int index) const noexcept;

    int getNumConstants() const noexcept            { return numConstants; }

    /** Appends the names of the constants that are set, in index order. */
    void getAllConstants (juce::Array<juce::Identifier>& ids) const override;

    //==============================================================================
    /** Each stores the wrapper in the first free slot of its table. A table holds 96 methods:
        registering one more throws a text error naming the class and the method, so that a
        class that outgrows its table fails when it is built instead of losing a method.
    */
    void addFunction0 (const juce::Identifier& name, Wrapper0 f);
    void addFunction1 (const juce::Identifier& name, Wrapper1 f);
    void addFunction2 (const juce::Identifier& name, Wrapper2 f);
    void addFunction3 (const juce::Identifier& name, Wrapper3 f);
    void addFunction4 (const juce::Identifier& name, Wrapper4 f);
    void addFunction5 (const juce::Identifier& name, Wrapper5 f);

    /** Marks a registered method as free of side effects, so that a call of it with constant
        arguments is a constant expression.
    */
    void addConstantMethod (const juce::Identifier& name)     { constantMethods.addIfNotAlreadyThere (name); }
    bool isConstantMethod (const juce::Identifier& name) const { return constantMethods.contains (name); }

    /** Finds a method: slot index in the outer loop, argument count in the inner one, so a lower
        slot wins over a lower argument count. False (and both -1) when there is none.
    */
    bool findFunction (const juce::Identifier& name, int& slotIndex, int& numArguments) const noexcept;

    /** Whether this class tells of a call of a method it lacks itself (reportUnknownMethod)
        rather than through the engine's owner. Either way the call answers undefined and the
        script goes on.
    */
    virtual bool reportsUnknownMethods() const noexcept       { return false; }

    /** The report of a call of a method this class lacks, when it reportsUnknownMethods(). */
    virtual void reportUnknownMethod (const juce::Identifier& name)   { juce::ignoreUnused (name); }

    /** The name in a slot, or the null identifier. */
    juce::Identifier getFunctionName (int numArguments, int slotIndex) const noexcept;

    /** Calls the wrapper at (argument count, slot) with copies of the first arguments. A count
        outside 0..5 or a slot outside 0..95 gives an empty value. Text errors of the wrapper pass
        through. Audio-safe when the wrapper is: it allocates nothing itself.
    */
    juce::var callFunction (int slotIndex, const juce::var* arguments, int numArguments);

    /** Appends every registered method name and sorts the whole list by text. */
    void getAllFunctionNames (juce::Array<juce::Identifier>& ids) const override;

private:
    struct Constant
    {
        juce::Identifier name;
        juce::var value;
    };

    void addFunction (int numArguments, const juce::Identifier& name, void* wrapper);

    std::array<std::array<juce::Identifier, numSlots>, numArgumentCounts> functionNames;
    std::array<std::array<void*, numSlots>, numArgumentCounts> functions {};

    std::array<Constant, numInlineConstants> inlineConstants;
    int numConstants = 0;
    Constant* constants = nullptr;
    std::vector<Constant> heapConstants;

    juce::Array<juce::Identifier> constantMethods;
    juce::Array<juce::WeakReference<DebugableObjectBase>> debugReferences;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApiClass)
};

} // namespace orvo
