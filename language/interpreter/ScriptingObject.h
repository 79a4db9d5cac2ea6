#pragma once

#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/debug/DebugableObjectBase.h"

namespace orvo
{

/** Gives a script-visible object a weak link to the script processor that owns it, so that a
    stale object answers none instead of touching a deleted processor.
*/
class ScriptingObject
{
public:
    explicit ScriptingObject (ScriptEngineOwner* owner) : scriptProcessor (owner) {}
    virtual ~ScriptingObject() = default;

    /** The owner, or none once it is gone. */
    ScriptEngineOwner* getScriptProcessor() const noexcept     { return scriptProcessor.get(); }

    /** False when fewer arguments were given than expected; nothing is stopped. */
    static bool checkArguments (const juce::String& callName, int numArguments, int expected)
    {
        juce::ignoreUnused (callName);
        return numArguments >= expected;
    }

    /** Told once per place in the script that calls a method of the object, or assigns one
        of its members, when that place is first bound: through a const variable for const
        scripting objects, through a name for the others. True when the object recorded it.
    */
    virtual bool addLocationForFunctionCall (const juce::Identifier& memberId, const DebugableObjectBase::Location& location)
    {
        juce::ignoreUnused (memberId, location);
        return false;
    }

    /** True when an object reached through a name wants a place that it recorded told again on
        each later run of that place: a place run after others gives no other sign of itself.
        Asked once per place, when it is first bound; other places keep costing nothing.
    */
    virtual bool wantsCallPlaceOnEveryRun (const juce::Identifier& memberId) const
    {
        juce::ignoreUnused (memberId);
        return false;
    }

    /** The index of the first undefined argument, or -1. */
    static int checkValidArguments (const juce::var::NativeFunctionArgs& args)
    {
        for (int i = 0; i < args.numArguments; ++i)
            if (args.arguments[i].isUndefined())
                return i;

        return -1;
    }

private:
    juce::WeakReference<ScriptEngineOwner> scriptProcessor;
};

/** The base of every script API class and every script object type with fixed methods: a
    scripting object with method tables and constants.
*/
class ConstScriptingObject  : public ScriptingObject,
                              public ApiClass
{
public:
    ConstScriptingObject (ScriptEngineOwner* owner, int numConstants)
        : ScriptingObject (owner), ApiClass (numConstants) {}

    ~ConstScriptingObject() override    { masterReference.clear(); }

    void setName (const juce::Identifier& newName)     { instanceName = newName; }

    /** The instance name when set, else the class name. */
    juce::Identifier getInstanceName() const           { return instanceName.isValid() ? instanceName : getObjectName(); }

    virtual bool objectDeleted() const                  { return false; }
    virtual bool objectExists() const                   { return false; }

    /** False when the object behind the handle does not exist or was deleted. */
    bool checkObjectExists() const
    {
        if (! objectExists())
            return false;

        return ! objectDeleted();
    }

private:
    juce::Identifier instanceName;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ConstScriptingObject)
};

} // namespace orvo
