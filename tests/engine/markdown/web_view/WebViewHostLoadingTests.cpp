#include <gtest/gtest.h>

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

// The address-sanitizer builds link the library (see engine/markdown), so there it comes with the
// program.
#if defined (__SANITIZE_ADDRESS__)
constexpr bool linkedForTheLeakCheck = true;
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
constexpr bool linkedForTheLeakCheck = true;
 #else
constexpr bool linkedForTheLeakCheck = false;
 #endif
#else
constexpr bool linkedForTheLeakCheck = false;
#endif

// Read while the test program loads, before any test could start a web view.
const bool mappedAtStart = browserLibraryMapped();

TEST (WebViewHostLoading, TheBrowserLibraryIsNotLoadedBeforeAWebViewStarts)
{
    if (linkedForTheLeakCheck)
        GTEST_SKIP() << "this build links the library for its leak check";

    // Linked, it came with every process of the engine, some 40 MiB resident at rest.
    EXPECT_FALSE (mappedAtStart);
}
} // namespace
