#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/PrepareSpecs.h"

#include <tuple>

namespace lattix::container
{

/** The calls a fixed container makes on its members, for member types that leave some of them
    out (a control node has no frame or event step of its own worth calling).
*/
struct members
{
    template <typename T>
    static void initialise (T& t, NodeBase* n)
    {
        if constexpr (requires { t.initialise (n); })
            t.initialise (n);
    }

    template <typename T>
    static void handleOrvoEvent (T& t, orvo::OrvoEvent& e) noexcept
    {
        if constexpr (requires { t.handleOrvoEvent (e); })
            t.handleOrvoEvent (e);
    }

    template <typename T>
    static void reset (T& t) noexcept
    {
        if constexpr (requires { t.reset(); })
            t.reset();
    }

    template <typename T>
    static void processStereoFrame (T& t, float& l, float& r) noexcept
    {
        if constexpr (requires { t.processStereoFrame (l, r); })
            t.processStereoFrame (l, r);
    }

    template <typename T>
    static void processMonoFrame (T& t, float& s) noexcept
    {
        if constexpr (requires { t.processMonoFrame (s); })
            t.processMonoFrame (s);
    }
};

} // namespace lattix::container
