/*
 * Reduces web addresses to a normalised origin (scheme, host and non-default port) and compares
 * those strings to decide whether a view may navigate to a target and whether a page's bound calls
 * are answered. An address that can't be parsed yields an empty origin, which must not count as a
 * match.
 */
#include "tools/docs/web_view/WebViewNavigationPolicy.h"

namespace orvo
{

namespace
{
    bool isSchemeCharacter (juce::juce_wchar c, bool first)
    {
        if (juce::CharacterFunctions::isLetter (c))
            return true;

        return ! first && (juce::CharacterFunctions::isDigit (c) || c == '+' || c == '-' || c == '.');
    }

    juce::String getDefaultPort (const juce::String& scheme)
    {
        if (scheme == "http" || scheme == "ws")    return "80";
        if (scheme == "https" || scheme == "wss")  return "443";
        return {};
    }
}

juce::String WebViewNavigationPolicy::getOrigin (const juce::String& address)
{
    const auto colon = address.indexOfChar (':');

    if (colon <= 0)
        return {};

    for (int i = 0; i < colon; ++i)
        if (! isSchemeCharacter (address[i], i == 0))
            return {};

    if (address.substring (colon + 1, colon + 3) != "//")
        return {};

    const auto scheme = address.substring (0, colon).toLowerCase();
    auto authority = address.substring (colon + 3);

    for (auto end : { '/', '?', '#', '\\' })
    {
        const auto index = authority.indexOfChar (end);

        if (index >= 0)
            authority = authority.substring (0, index);
    }

    // The user info is no part of the origin ("orvo://webview@evil.com" is evil.com).
    authority = authority.fromLastOccurrenceOf ("@", false, false).toLowerCase();

    if (authority.isEmpty())
        return {};

    auto host = authority;
    juce::String port;

    // A port follows the last colon unless that colon sits inside a bracketed IPv6 host.
    const auto portColon = authority.lastIndexOfChar (':');

    // "[::1]:8080" has its last colon after the bracket and is split; "[::1]" has not and stays
    // whole.
    if (portColon >= 0 && portColon > authority.lastIndexOfChar (']'))
    {
        host = authority.substring (0, portColon);
        port = authority.substring (portColon + 1);

        if (! port.containsOnly ("0123456789"))
            return {};

        // "0443" becomes "443" so that the default port is recognised; a port of zeros alone is
        // put back as "0", unlike the empty port of "host:".
        port = port.trimCharactersAtStart ("0");

        if (port.isEmpty() && authority.substring (portColon + 1).isNotEmpty())
            port = "0";
    }

    if (host.isEmpty())
        return {};

    if (port.isNotEmpty() && port != getDefaultPort (scheme))
        return scheme + "://" + host + ":" + port;

    return scheme + "://" + host;
}

juce::String WebViewNavigationPolicy::getOwnOrigin()
{
    // Must be spelled as getOrigin() returns it, in lower case with no trailing slash, because
    // answersBoundCalls() compares the two as text.
    return "orvo://webview";
}

bool WebViewNavigationPolicy::allowsNavigation (const juce::String& home, const juce::String& target)
{
    // Neither address has a "//", so getOrigin() would return nothing for them.
    if (target == "about:blank" || target == "about:srcdoc")
        return true;

    const auto homeOrigin = getOrigin (home.isEmpty() ? getOwnOrigin() + "/" : home);
    // Without the check for an empty origin, two unparsable addresses would compare equal.
    return homeOrigin.isNotEmpty() && getOrigin (target) == homeOrigin;
}

// Stricter than allowsNavigation(): about:blank or a home page of another origin may be shown, but
// gets no answers.
bool WebViewNavigationPolicy::answersBoundCalls (const juce::String& pageAddress)
{
    return getOrigin (pageAddress) == getOwnOrigin();
}

} // namespace orvo
