#pragma once

#include "scripting/components/Content.h"

#include <juce_core/juce_core.h>

namespace orvo::ScriptingApi
{

/** The host parameter a control of the interface is connected to.

    The host parameters live in the plug-in, above the components: a component only knows
    them through this small interface. Connecting (again) lets the parameter read the
    control's range, steps, texts and flags anew. Message thread, while the host does not
    use the parameter yet.
*/
class Content::PluginParameterConnector
{
public:
    /** What a connected host parameter does for its control. */
    class Parameter
    {
    public:
        virtual ~Parameter()                                    { masterReference.clear(); }

        /** Reads everything it takes of the control again. */
        virtual void updateFromScriptComponent (ScriptComponent& control) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Parameter)
    };

    explicit PluginParameterConnector (ScriptComponent& controlToConnect) : control (controlToConnect) {}
    virtual ~PluginParameterConnector() = default;

    /** Keeps the parameter (none disconnects) and lets it read the control. */
    void connectToHostParameter (Parameter* p)
    {
        parameter = p;

        if (p != nullptr)
            p->updateFromScriptComponent (control);
    }

    /** The connected parameter; none once it was deleted. */
    Parameter* getConnectedParameter() const noexcept           { return parameter.get(); }
    bool isConnected() const noexcept                            { return parameter != nullptr; }

private:
    ScriptComponent& control;
    juce::WeakReference<Parameter> parameter;

    JUCE_DECLARE_NON_COPYABLE (PluginParameterConnector)
};

} // namespace orvo::ScriptingApi
