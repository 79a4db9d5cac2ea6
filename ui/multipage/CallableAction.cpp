#include "ui/multipage/CallableAction.h"

namespace orvo::multipage
{

juce::var CallableAction::call (const juce::var::NativeFunctionArgs& args)
{
    thisObject = args.thisObject;

    if (state != nullptr)
        if (auto job = state->getCurrentJob())
            return call (*job);

    return {};
}

juce::var LambdaAction::call (State::Job& job)
{
    if (actionFunction)
        return actionFunction (job, *this);

    if (jobFunction)
        return jobFunction (job, thisObject);

    return {};
}

} // namespace orvo::multipage
