#pragma once

#include "language/interpreter/WeakCallbackHolder.h"
#include "scripting/objects/fixobj/CompareFunction.h"

namespace orvo
{
namespace fixobj
{

class Array;

/** The script's "FixObjectFactory", made by Engine.createFixObjectFactory (prototype): builds
    the fixed layout of a prototype once and makes single fixed objects, fixed-length arrays
    and stacks of it, all with memory from its own allocator.

    It owns the comparison its arrays and stacks use for searching and sorting, chosen by the
    script as member names or a script function, and keeps everything it made alive until it
    goes itself. A factory whose prototype failed makes nothing.
*/
class Factory  : public LayoutBase,
                 public ConstScriptingObject,
                 private OrvoJavascriptEngine::ShutdownListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Factory>;

    Factory (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, const juce::var& prototype);
    ~Factory() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    //==============================================================================
    /** A new single object with the default values, or undefined when the layout failed. */
    juce::var create();

    /** A new array (or stack) of that length, or undefined when the layout failed. */
    juce::var createArray (int numElements);
    juce::var createStack (int numElements);

    /** Member names ("gain", "id,gain"), a script function, or anything else for the factory's
        own comparison; every array and stack made so far takes the new comparison.
    */
    void setCompareFunction (const juce::var& newCompareFunction);

    /** The factory's own comparison: the script function when there is one, else the
        built-in order. Not audio-safe while a script function is set.
    */
    int compareWithFunction (const ObjectReference& a, const ObjectReference& b);

    const CompareFunction& getCompareFunction() const noexcept      { return compare; }

    /** The last text setCompareFunction() noted without stopping the script; empty for none. */
    const juce::String& getLastReport() const noexcept               { return lastReport; }

    int getNumCreatedObjects() const noexcept                        { return createdObjects.size(); }

private:
    juce::var addArray (Array* newArray);

    /** Lets go of the compare function: a function that names this factory would otherwise
        keep it, and itself, alive past its engine.
    */
    void scriptEngineShuttingDown() override;

    WeakCallbackHolder compareFunction;
    CompareFunction compare;
    juce::ReferenceCountedArray<ObjectReference> createdObjects;
    juce::ReferenceCountedArray<Array> createdArrays;
    juce::String lastReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Factory)
};

} // namespace fixobj
} // namespace orvo
