#include "lattix/nodes/project/networks/ScopedDisplayDeferral.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// a named namespace: the suite's sources are compiled together
namespace scoped_display_deferral_tests
{
/** A display slot that logs what it is told, in order. */
struct LoggingSlot
{
    bool setDisplayDeferred (bool shouldDefer) noexcept
    {
        const auto was = deferred;
        deferred = shouldDefer;
        return was;
    }

    void sendPendingDisplay() noexcept
    {
        if (pending)
            *log += name;

        pending = false;
    }

    void change() noexcept
    {
        if (deferred)
            pending = true;
        else
            *log += name;
    }

    char name;
    std::string* log;
    bool deferred = false, pending = false;
};

using lattix::networks::ScopedDisplayDeferral;

// Each slot gets back the mark it had, whatever the others had, and a change made while held
// reaches its display once, in the slots' order.
TEST (ScopedDisplayDeferral, SendsEachPendingChangeOnceInOrderAndRestoresEveryMark)
{
    struct Case { bool heldBefore[2]; };
    const Case cases[] = { { { false, false } }, { { true, false } }, { { false, true } }, { { true, true } } };

    for (const auto& c : cases)
    {
        std::string log;
        LoggingSlot b { 'B', &log, c.heldBefore[0] }, a { 'A', &log, c.heldBefore[1] };

        {
            const ScopedDisplayDeferral<LoggingSlot, 2> deferral ({ &b, &a });
            a.change();
            b.change();
            a.change();
            EXPECT_EQ (log, "");
        }

        EXPECT_EQ (log, "BA");
        EXPECT_EQ (b.deferred, c.heldBefore[0]);
        EXPECT_EQ (a.deferred, c.heldBefore[1]);
    }
}

// A call left by an exception still sends what became pending and lets the slots go.
TEST (ScopedDisplayDeferral, ACallLeftByAnExceptionFlushesAndRestores)
{
    std::string log;
    LoggingSlot b { 'B', &log }, a { 'A', &log };

    try
    {
        const ScopedDisplayDeferral<LoggingSlot, 2> deferral ({ &b, &a });
        a.change();
        b.change();
        throw std::runtime_error ("member failed");
    }
    catch (const std::runtime_error&) {}

    EXPECT_EQ (log, "BA");
    EXPECT_FALSE (a.deferred);
    EXPECT_FALSE (b.deferred);
}

// One display slot named twice (two members sharing it) is marked twice; the marks must come off
// in the reverse order they went on, or the slot stays held after the call and every later change
// of it waits for a call that may never come.
TEST (ScopedDisplayDeferral, ASlotNamedTwiceIsFreeAgainAfterTheCall)
{
    std::string log;
    LoggingSlot a { 'A', &log };

    {
        const ScopedDisplayDeferral<LoggingSlot, 2> deferral ({ &a, &a });
        a.change();
    }

    EXPECT_EQ (log, "A");
    EXPECT_FALSE (a.deferred) << "the slot is still held after the call";

    a.change();
    EXPECT_EQ (log, "AA") << "a change between calls reaches the display at once";
}

// Nested holds (a call of the network inside a call that already holds the same slot): the
// outer hold survives the inner call's end.
TEST (ScopedDisplayDeferral, AnInnerCallLeavesTheOuterHoldInPlace)
{
    std::string log;
    LoggingSlot a { 'A', &log };

    {
        const ScopedDisplayDeferral<LoggingSlot, 1> outer ({ &a });

        {
            const ScopedDisplayDeferral<LoggingSlot, 1> inner ({ &a });
        }

        EXPECT_TRUE (a.deferred);
    }

    EXPECT_FALSE (a.deferred);
}
} // namespace scoped_display_deferral_tests
