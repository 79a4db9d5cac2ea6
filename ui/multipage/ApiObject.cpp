#include "ui/multipage/ApiObject.h"

#include "ui/multipage/PageBase.h"

namespace orvo::multipage
{

void ApiObject::addFunction (const juce::Identifier& name, juce::var::NativeFunction f, const juce::String& description)
{
    setMethod (name, std::move (f));
    descriptions[name.toString()] = description;
}

void ApiObject::expectArguments (const juce::var::NativeFunctionArgs& args, int expected, const juce::String& message)
{
    if (args.numArguments != expected)
        throw message.isNotEmpty() ? message : "Argument amount mismatch: Expected " + juce::String (expected);
}

juce::String ApiObject::getDescription (const juce::Identifier& name) const
{
    if (auto it = descriptions.find (name.toString()); it != descriptions.end())
        return it->second;

    return {};
}

//==============================================================================
void ApiObject::forEachMatchingElement (const juce::var& description, const juce::Identifier& id,
                                        const std::function<void (Dialog::PageBase&)>& f)
{
    const auto walk = [description, id, f] (Dialog& d)
    {
        callRecursive<Dialog::PageBase> (&d, [&] (Dialog::PageBase* p)
        {
            const auto sameObject = p->getInfoObject().getDynamicObject() == description.getDynamicObject()
                                    && description.getDynamicObject() != nullptr;

            if (sameObject || (! id.isNull() && p->getId() == id))
                f (*p);

            return false;
        });
    };

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        state.forEachDialog (walk);
        return;
    }

    state.forEachDialog ([walk] (Dialog& d)
    {
        juce::WeakReference<Dialog> safeDialog (&d);

        juce::MessageManager::callAsync ([safeDialog, walk]
        {
            if (auto* dialog = safeDialog.get())
                walk (*dialog);
        });
    });
}

LogFunction::LogFunction (State& s)
    : ApiObject (s)
{
    addFunction ("print", [this] (const juce::var::NativeFunctionArgs& args)
    {
        expectArguments (args, 1);
        state.logMessage (MessageType::Javascript, args.arguments[0].toString());
        return juce::var::undefined();
    }, "Prints a value to the console.");

    addFunction ("setError", [this] (const juce::var::NativeFunctionArgs& args)
    {
        expectArguments (args, 2);
        const auto id = args.arguments[0].toString();
        const auto message = args.arguments[1].toString();

        state.forEachDialog ([&] (Dialog& d)
        {
            Dialog::PageBase* found = nullptr;

            callRecursive<Dialog::PageBase> (&d, [&] (Dialog::PageBase* p)
            {
                if (p->getId().toString() != id || id.isEmpty())
                    return false;

                found = p;
                return true;
            });

            if (found != nullptr)
            {
                found->showFailureInModalHelp (message);
                d.setCurrentErrorElement (found);
            }
        });

        return juce::var::undefined();
    }, "Throws an error and displays a popup with the message");
}

} // namespace orvo::multipage
