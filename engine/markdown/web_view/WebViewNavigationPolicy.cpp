/*
 * Reduces an address to scheme, host and port, and answers both policy questions by comparing such
 * origins as plain strings. An address that cannot be split into these parts yields an empty text,
 * and an empty text matches no origin, so doubt ends in a refusal. Addresses handed over as raw
 * bytes become strings only after a strict UTF-8 check. No state is kept, so the functions may be
 * called in any order.
 */
#include "engine/markdown/web_view/WebViewNavigationPolicy.h"

namespace orvo
{

namespace
{
    // Digits and the three signs count only after the first character: "h2+x" passes, "2h" does
    // not.
    bool isSchemeCharacter (juce::juce_wchar c, bool first)
    {
        if (juce::CharacterFunctions::isLetter (c))
            return true;

        return ! first && (juce::CharacterFunctions::isDigit (c) || c == '+' || c == '-' || c == '.');
    }

    bool isStrictUTF8 (const unsigned char* p)
    {
        while (*p != 0)
        {
            const auto lead = *p++;

            if (lead < 0x80)
                continue;

            int extra = 0;
            juce::uint32 c = 0, smallest = 0;

            if ((lead & 0xe0) == 0xc0)       { extra = 1; c = lead & 0x1fu; smallest = 0x80; }
            else if ((lead & 0xf0) == 0xe0)  { extra = 2; c = lead & 0x0fu; smallest = 0x800; }
            else if ((lead & 0xf8) == 0xf0)  { extra = 3; c = lead & 0x07u; smallest = 0x10000; }
            else                             return false;

            for (int i = 0; i < extra; ++i, ++p)
            {
                // The terminator is no continuation byte, so this never reads past it.
                if ((*p & 0xc0) != 0x80)
                    return false;

                c = (c << 6) | (*p & 0x3fu);
            }

            // The bytes C0 AF decode to 0x2f, below the 0x80 that a two-byte form must reach, so
            // this second spelling of a slash is refused.
            if (c < smallest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                return false;
        }

        return true;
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

    // Zero means an empty scheme, a negative index no colon at all.
    if (colon <= 0)
        return {};

    for (int i = 0; i < colon; ++i)
        if (! isSchemeCharacter (address[i], i == 0))
            return {};

    // Addresses such as "about:blank" and "data:..." leave here.
    if (address.substring (colon + 1, colon + 3) != "//")
        return {};

    const auto scheme = address.substring (0, colon).toLowerCase();
    auto authority = address.substring (colon + 3);

    // The authority ends at whichever of the three comes first; cutting at each in turn gives that
    // result in any order.
    for (auto end : { '/', '?', '#' })
    {
        const auto index = authority.indexOfChar (end);

        if (index >= 0)
            authority = authority.substring (0, index);
    }

    // Browsers read a backslash as a path separator in some schemes and as part of the user
    // info in others ("orvo://webview\@evil" is evil): an authority holding one has no origin.
    if (authority.containsChar ('\\'))
        return {};

    // The user info is no part of the origin ("orvo://webview@evil.com" is evil.com).
    authority = authority.fromLastOccurrenceOf ("@", false, false).toLowerCase();

    if (authority.isEmpty())
        return {};

    auto host = authority;
    juce::String port;

    // A port follows the last colon unless that colon sits inside a bracketed IPv6 host.
    const auto portColon = authority.lastIndexOfChar (':');

    if (portColon >= 0 && portColon > authority.lastIndexOfChar (']'))
    {
        host = authority.substring (0, portColon);
        port = authority.substring (portColon + 1);

        if (! port.containsOnly ("0123456789"))
            return {};

        // "0080" has to compare equal to "80". A port of zeros only would vanish here, so it is
        // put back as "0", while "host:" with nothing after the colon counts as having no port.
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

juce::String WebViewNavigationPolicy::readAddress (const char* text)
{
    if (text == nullptr || ! isStrictUTF8 (reinterpret_cast<const unsigned char*> (text)))
        return {};

    return juce::String::fromUTF8 (text);
}

juce::String WebViewNavigationPolicy::getOwnOrigin()
{
    return "orvo://webview";
}

bool WebViewNavigationPolicy::allowsNavigation (const juce::String& home, const juce::String& target)
{
    if (target == "about:blank" || target == "about:srcdoc")
        return true;

    const auto homeOrigin = getOrigin (home.isEmpty() ? getOwnOrigin() + "/" : home);
    // Without the first test, two addresses that both lack an origin would compare as equal and
    // the navigation would be allowed.
    return homeOrigin.isNotEmpty() && getOrigin (target) == homeOrigin;
}

bool WebViewNavigationPolicy::answersBoundCalls (const juce::String& pageAddress)
{
    return getOrigin (pageAddress) == getOwnOrigin();
}

} // namespace orvo
