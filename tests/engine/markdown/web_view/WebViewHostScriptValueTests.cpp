#include "engine/markdown/web_view/WebViewHost.h"

#include <gtest/gtest.h>

using orvo::WebViewHost;

// A page's script hands its value back as JSON, which is outside text: JUCE's parser recursed
// once per bracket and overflowed the stack on a value nested 200,000 deep.
TEST (WebViewHost, AScriptValueReadsAsJsonThroughTheGuardedReader)
{
    EXPECT_EQ (WebViewHost::parseScriptValue ("42"), juce::var (42));
    EXPECT_EQ (WebViewHost::parseScriptValue ("\"text\""), juce::var ("text"));
    EXPECT_EQ (WebViewHost::parseScriptValue ("true"), juce::var (true));
    EXPECT_EQ (WebViewHost::parseScriptValue ("{\"a\":[1,2]}")["a"][1], juce::var (2));
    EXPECT_TRUE (WebViewHost::parseScriptValue ("").isVoid());

    const auto deep = juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000);
    EXPECT_TRUE (WebViewHost::parseScriptValue (deep).isVoid());
}
