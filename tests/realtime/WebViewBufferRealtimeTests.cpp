/*
 * Registers a buffer with a web view's socket server, then marks it repeatedly under a watch that
 * must count nothing.
 */
#include "tests/realtime/support/RealtimeWatch.h"
#include "engine/markdown/web_view/WebViewTCPServer.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

// A script may mark a web view's buffer from any callback, the audio ones included.
TEST (WebViewBufferRealtime, MarkingABufferNeitherAllocatesNorLocks)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    WebViewData::Ptr data (new WebViewData (juce::File{}));
    data->setEnableWebSocket (-1);
    // Without a server the test ends here instead of measuring a loop that has none behind it.
    ASSERT_NE (data->getServer(), nullptr);

    juce::VariantBuffer::Ptr buffer (new juce::VariantBuffer (64));
    // Registered under the index the loop marks, and before the watch starts, so its own
    // allocations do not count.
    data->addBufferToWebSocket (3, buffer.get());

    RealtimeWatch::forgetCallSites();
    RealtimeCounts counts;

    {
        RealtimeWatch watch;

        for (int i = 0; i < 100; ++i)
            data->updateBuffer (3);

        counts = watch.getCounts();
    }

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

} // namespace orvo::testing
