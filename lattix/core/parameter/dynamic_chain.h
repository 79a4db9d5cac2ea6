#pragma once

#include "lattix/core/parameter/dynamic_base.h"

#include <vector>

namespace lattix::parameter
{

/** A target that fans one value out to several targets: a source with more than one
    connection, or with a range that differs from its target's, calls one of these.

    The scaled variant maps the value through its own range into 0..1 and each target's range;
    the plain one passes the value on unchanged. Unnormalised targets get the value itself.
*/
class dynamic_chain  : public dynamic_base
{
public:
    explicit dynamic_chain (bool isScaled) noexcept : scaled (isScaled) {}

    void addTarget (dynamic_base::Ptr target, bool unnormalised)
    {
        targets.push_back ({ std::move (target), unnormalised });
    }

    /** Calls every target in order. Audio-thread safe. */
    void call (double v) noexcept override
    {
        forEachTarget (v, [] (dynamic_base& t, double tv) { t.call (tv); });
    }

    /** Calls each target with its part only: a macro that drives a clone count beside a gain
        sets the count where it is called and leaves the gain to the rendering thread.
    */
    void callPart (double v, bool callingThreadPart) noexcept override
    {
        forEachTarget (v, [callingThreadPart] (dynamic_base& t, double tv) { t.callPart (tv, callingThreadPart); });
    }

    bool appliesOnCallingThread (int depth = 0) const noexcept override
    {
        for (auto& t : targets)
            if (t.target->appliesOnCallingThread (depth + 1))
                return true;

        return false;
    }

    int getNumTargets() const noexcept          { return (int) targets.size(); }
    dynamic_base* getTarget (int i) const       { return targets[(size_t) i].target.get(); }
    bool isScaled() const noexcept              { return scaled; }

private:
    template <typename F>
    void forEachTarget (double v, F&& f) noexcept
    {
        lastValue = v;

        if (! scaled)
        {
            for (auto& t : targets)
                f (*t.target, v);

            return;
        }

        const auto normalised = range.convertTo0to1 (v);

        for (auto& t : targets)
            f (*t.target, t.unnormalised ? v : t.target->getRange().convertFrom0to1 (normalised));
    }

    struct Item
    {
        dynamic_base::Ptr target;
        bool unnormalised = false;
    };

    const bool scaled;
    std::vector<Item> targets;
};

} // namespace lattix::parameter
