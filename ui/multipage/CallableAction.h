#pragma once

#include "ui/multipage/State.h"

namespace orvo::multipage
{

/** A native function a host hands to scripts as an object; it runs only while the state's job
    thread executes a job, and is given that job.
*/
class CallableAction
{
public:
    explicit CallableAction (State* stateToUse) noexcept : state (stateToUse) {}
    virtual ~CallableAction() = default;

    /** The body, given the state's current job. */
    virtual juce::var call (State::Job& job) = 0;

    /** Keeps the arguments' this-object and calls the body with the current job; void, without
        a call, while no job runs.
    */
    juce::var call (const juce::var::NativeFunctionArgs& args);

    /** A property of the this-object of the last call. */
    juce::var getProperty (const juce::Identifier& id) const   { return thisObject.getProperty (id, {}); }

protected:
    juce::var thisObject;
    State* state = nullptr;
};

/** A callable action made of a function: one given the job and the this-object, or one given
    the job and the action itself.
*/
class LambdaAction  : public CallableAction
{
public:
    using JobFunction = std::function<juce::var (State::Job&, const juce::var& thisObject)>;
    using ActionFunction = std::function<juce::var (State::Job&, LambdaAction& action)>;

    LambdaAction (State* s, JobFunction f) : CallableAction (s), jobFunction (std::move (f)) {}
    LambdaAction (State* s, ActionFunction f) : CallableAction (s), actionFunction (std::move (f)) {}

    ~LambdaAction() override
    {
        jobFunction = {};
        actionFunction = {};
        thisObject = juce::var();
    }

    using CallableAction::call;
    juce::var call (State::Job& job) override;

private:
    JobFunction jobFunction;
    ActionFunction actionFunction;
};

} // namespace orvo::multipage
