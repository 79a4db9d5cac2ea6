#pragma once

#include "ui/multipage/PageBase.h"
#include "ui/multipage/State.h"

namespace orvo::multipage
{

/** The base of the objects dialog scripts see: a dynamic object whose methods are native
    functions, each with a description. Methods check their argument count first and fail the
    script by throwing a text.
*/
class ApiObject  : public juce::DynamicObject
{
public:
    explicit ApiObject (State& s) : state (s) {}
    ~ApiObject() override { descriptions.clear(); }

    /** Registers the method (replacing one of that name) with its description. */
    void addFunction (const juce::Identifier& name, juce::var::NativeFunction f, const juce::String& description);

    /** Throws the message, or "Argument amount mismatch: Expected " and the count, when the
        number of arguments differs.
    */
    static void expectArguments (const juce::var::NativeFunctionArgs& args, int expected, const juce::String& message = {});

    juce::String getDescription (const juce::Identifier& name) const;

    /** Calls the function with every page element of every dialog of the state whose
        description is this one, or, with a non-null id, whose ID is it. Off the message
        thread the walks are posted to it.
    */
    void forEachMatchingElement (const juce::var& description, const juce::Identifier& id,
                                 const std::function<void (Dialog::PageBase&)>& f);

protected:
    State& state;

private:
    std::map<juce::String, juce::String> descriptions;
};

/** The "Console" object of dialog scripts: print logs a value, setError marks an element and
    shows the message at it.
*/
class LogFunction  : public ApiObject
{
public:
    explicit LogFunction (State& s);
};

} // namespace orvo::multipage
