#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
/** Whether the browser library is mapped into this process. */
bool browserLibraryMapped()
{
    std::ifstream maps ("/proc/self/maps");
    std::string line;

    while (std::getline (maps, line))
        if (line.find ("libwebkit2gtk") != std::string::npos)
            return true;

    return false;
}

// Read while the test program loads, before any test could start a web view.
const bool mappedAtStart = browserLibraryMapped();

TEST (WebViewHostLoading, TheBrowserLibraryIsNotLoadedBeforeAWebViewStarts)
{
    if (std::getenv ("ORVO_WEBKIT_LINKED") != nullptr)
        GTEST_SKIP() << "this build links the library for its leak check";

    // Linked, it came with every process of the engine, some 40 MiB resident at rest.
    EXPECT_FALSE (mappedAtStart);
}
} // namespace
