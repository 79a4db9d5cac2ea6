// Feeds arbitrary addresses, as a page's links, forms and scripts hand them to the browser, to
// the web view's navigation policy: the bytes up to the first zero byte are the address the
// program opened, the rest the target. An allowed target must share the opened origin, and
// only the view's own origin may call bound functions.
#include "fuzz/FuzzCorpus.h"
#include "engine/markdown/web_view/WebViewNavigationPolicy.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto pair = [] (const char* home, const char* target)
    {
        juce::MemoryBlock block;
        block.append (home, std::strlen (home));
        block.append ("\0", 1);
        block.append (target, std::strlen (target));
        return block;
    };

    FuzzCorpus::writeSeeds (*argc, *argv, {
        pair ("orvo://webview/", "orvo://webview/index.html"),
        pair ("orvo://webview/", "orvo://webview@evil.example:8080/x?y#z"),
        pair ("https://example.com:443/a", "http://[::1]:80/b"),
        pair ("data:text/html,x", "about:blank"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using orvo::WebViewNavigationPolicy;

    // The browser hands the host zero-terminated texts; bytes that are no valid UTF-8 are
    // read as no address at all, as the host does.
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    const auto split = std::min (bytes.find ('\0'), bytes.size());

    const auto read = [] (const std::string& text) { return WebViewNavigationPolicy::readAddress (text.c_str()); };

    const auto home = read (bytes.substr (0, split));
    const auto target = read (split < bytes.size() ? bytes.substr (split + 1) : std::string());

    const auto targetOrigin = WebViewNavigationPolicy::getOrigin (target);

    if (WebViewNavigationPolicy::allowsNavigation (home, target)
         && target != "about:blank" && target != "about:srcdoc")
    {
        const auto homeOrigin = WebViewNavigationPolicy::getOrigin (home.isEmpty() ? juce::String ("orvo://webview/") : home);

        if (targetOrigin.isEmpty() || targetOrigin != homeOrigin)
            std::abort();
    }

    if (WebViewNavigationPolicy::answersBoundCalls (target) && targetOrigin != WebViewNavigationPolicy::getOwnOrigin())
        std::abort();

    // An origin never holds user info, a path, a query or a fragment.
    if (targetOrigin.fromFirstOccurrenceOf ("://", false, false).containsAnyOf ("@/?#\\"))
        std::abort();

    return 0;
}
