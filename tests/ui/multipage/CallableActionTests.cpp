#include "ui/multipage/CallableAction.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    struct CallingJob  : public State::Job
    {
        CallingJob (State& s, CallableAction& a) : State::Job (s, {}), action (a) {}

        juce::Result run() override
        {
            auto thisObject = juce::JSON::parse (R"({"name": "caller"})");
            juce::var args[] = { 1 };
            returned = action.call (juce::var::NativeFunctionArgs (thisObject, args, 1));
            return juce::Result::ok();
        }

        CallableAction& action;
        juce::var returned;
    };
}

TEST (CallableAction, DoesNothingWhileNoJobRuns)
{
    State::Ptr s (new State (juce::var()));
    int calls = 0;

    LambdaAction action (s.get(), LambdaAction::JobFunction ([&] (State::Job&, const juce::var&) { ++calls; return juce::var (1); }));

    EXPECT_TRUE (action.call (juce::var::NativeFunctionArgs ({}, nullptr, 0)).isVoid());
    EXPECT_EQ (calls, 0);
}

TEST (CallableAction, RunsWithTheCurrentJobAndKeepsTheThisObject)
{
    State::Ptr s (new State (juce::var()));
    State::Job* seenJob = nullptr;

    LambdaAction action (s.get(), LambdaAction::ActionFunction ([&] (State::Job& job, LambdaAction& self)
    {
        seenJob = &job;
        return juce::var (self.getProperty ("name").toString() + "!");
    }));

    auto* job = new CallingJob (*s, action);
    State::Job::Ptr keep (job);
    s->addJob (keep);

    for (int i = 0; i < 400 && s->isThreadRunning(); ++i)
        juce::Thread::sleep (5);

    EXPECT_EQ (seenJob, job);
    EXPECT_EQ (job->returned.toString(), "caller!");
    EXPECT_EQ (action.getProperty ("name").toString(), "caller");
}

} // namespace orvo::multipage
