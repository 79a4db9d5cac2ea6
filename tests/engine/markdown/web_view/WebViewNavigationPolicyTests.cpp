#include "engine/markdown/web_view/WebViewNavigationPolicy.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (WebViewNavigationPolicy, ReadsTheOriginOfAnAddress)
{
    const struct { const char* address; const char* origin; } cases[] =
    {
        { "orvo://webview/index.html",          "orvo://webview" },
        { "ORVO://WebView/a?b#c",               "orvo://webview" },
        { "orvo://webview",                     "orvo://webview" },
        { "orvo://webview@evil.example/x",      "orvo://evil.example" },
        { "orvo://webview.evil.example/",       "orvo://webview.evil.example" },
        { "http://example.com:80/",             "http://example.com" },
        { "https://example.com:443/x",          "https://example.com" },
        { "http://127.0.0.1:8080/x",            "http://127.0.0.1:8080" },
        { "http://[::1]:9000/",                 "http://[::1]:9000" },
        { "http://[::1]/",                      "http://[::1]" },
        { "http://example.com:8x/",             "" },
        { "orvo:webview/index.html",            "" },
        { "about:blank",                        "" },
        { "data:text/html,<p>hi</p>",           "" },
        { "javascript:alert(1)",                "" },
        { "/index.html",                        "" },
        { "1http://example.com/",               "" },
        { "",                                   "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WebViewNavigationPolicy::getOrigin (c.address), juce::String (c.origin)) << c.address;
}

TEST (WebViewNavigationPolicy, APageStaysInsideTheOriginTheProgramOpened)
{
    const struct { const char* home; const char* target; bool allowed; } cases[] =
    {
        { "orvo://webview/",                "orvo://webview/other.html",      true },
        { "",                               "orvo://webview/sub/page.html",   true },
        { "orvo://webview/__page__.html",   "orvo://webview/index.html#top",  true },
        { "orvo://webview/",                "about:blank",                    true },
        { "orvo://webview/",                "about:srcdoc",                   true },
        { "orvo://webview/",                "https://example.com/",           false },
        { "",                               "http://127.0.0.1:8000/",         false },
        { "orvo://webview/",                "orvo://other/",                  false },
        { "orvo://webview/",                "orvo://webview@evil.example/",   false },
        { "orvo://webview/",                "orvo://webview:1234/",           false },
        { "orvo://webview/",                "data:text/html,<script></script>", false },
        { "orvo://webview/",                "file:///etc/passwd",             false },
        { "orvo://webview/",                "about:config",                   false },
        { "https://docs.example.com/a",     "https://docs.example.com/b",     true },
        { "https://docs.example.com/a",     "https://example.com/",           false },
        { "https://docs.example.com/a",     "orvo://webview/",                false },
        { "data:text/html,x",               "data:text/html,y",               false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WebViewNavigationPolicy::allowsNavigation (c.home, c.target), c.allowed)
            << c.home << " -> " << c.target;
}

TEST (WebViewNavigationPolicy, AnswersBoundCallsOnlyForTheViewsOwnPages)
{
    const struct { const char* page; bool answered; } cases[] =
    {
        { "orvo://webview/index.html",        true },
        { "orvo://webview/__orvo_page__.html", true },
        { "https://example.com/",             false },
        { "orvo://evil.example/",             false },
        { "orvo://webview@evil.example/",     false },
        { "about:blank",                      false },
        { "data:text/html,x",                 false },
        { "",                                 false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WebViewNavigationPolicy::answersBoundCalls (c.page), c.answered) << c.page;
}

TEST (WebViewNavigationPolicy, HostileAddressesNeverPassForTheOwnOrigin)
{
    // Each of these names another host (or none) to a browser, whatever it seems to say.
    const char* const addresses[] =
    {
        "orvo://webview@evil.example/",
        "orvo://webview:pass@evil.example/",
        "orvo://webview%40evil.example/",
        "orvo://webview\\@evil.example/",
        "orvo://webview\\x@evil.example/",
        "orvo://webview%5C@evil.example/",
        "orvo://webview.evil/",
        "orvo://webview./",
        "orvo://webview%2e/",
        "orvo://webview:0/",
        "orvo://webview:99999/",
        "orvo:webview/",
        "orvo:/webview/",
        "orvo:\\\\webview/",
        " orvo://webview/",
        "javascript:'orvo://webview/'",
        "blob:orvo://webview/0a1b",
        "data:text/html;orvo://webview/,x",
        "about:srcdoc",
        "about:blank",
        "orvo://evil.example/orvo://webview/",
        "orvo://evil.example?@webview/",
        "orvo://evil.example#@webview",
    };

    for (auto* address : addresses)
    {
        EXPECT_FALSE (WebViewNavigationPolicy::answersBoundCalls (address)) << address;

        if (juce::String (address).startsWith ("about:"))
            continue;

        EXPECT_FALSE (WebViewNavigationPolicy::allowsNavigation ({}, address)) << address;
    }

    const auto longTail = juce::String::repeatedString ("a", 1 << 20);
    EXPECT_TRUE (WebViewNavigationPolicy::answersBoundCalls ("orvo://webview/" + longTail));
    EXPECT_FALSE (WebViewNavigationPolicy::answersBoundCalls ("orvo://" + longTail + "@evil.example/"));
    EXPECT_FALSE (WebViewNavigationPolicy::allowsNavigation ({}, "orvo://webview" + longTail + "/"));
}

TEST (WebViewNavigationPolicy, ReadsOnlyStrictUtf8AddressesFromTheBrowser)
{
    const struct { const char* bytes; bool readable; } cases[] =
    {
        { "orvo://webview/index.html",              true },
        { "orvo://webview/\xc3\xbc.html",           true },
        { "orvo://webview/\xf0\x9f\x8e\xb5",         true },
        { "orvo://webview/\xc0\x8b<i>",             false },   // overlong
        { "orvo://webview/\xe0\x80\xaf",            false },   // overlong slash
        { "orvo://webview/\xed\xa0\x80",            false },   // surrogate
        { "orvo://webview/\xf4\x90\x80\x80",        false },   // beyond the last code point
        { "orvo://webview/\xf0\x9f",               false },   // cut short
        { "orvo://webview/\xff",                   false },
        { "orvo://webview/\x80",                   false },
    };

    for (const auto& c : cases)
    {
        const auto address = WebViewNavigationPolicy::readAddress (c.bytes);
        EXPECT_EQ (address.isNotEmpty(), c.readable) << c.bytes;

        if (c.readable)
        {
            EXPECT_EQ (address, juce::String::fromUTF8 (c.bytes));
        }
    }

    EXPECT_TRUE (WebViewNavigationPolicy::readAddress (nullptr).isEmpty());
}

} // namespace orvo
