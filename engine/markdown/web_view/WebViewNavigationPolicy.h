#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Decides where a web view's page may go and who may call its bound functions.

    A page keeps the origin it was opened at: a page that tried to leave for another site (a
    link, a form, a script setting the location, a redirect) would take the bound native
    functions with it, so every navigation the page starts stays inside the origin the
    program opened; pages asking for new windows are refused. Bound functions answer only
    pages under the web view's own root ("orvo://webview/"), whatever the program opened.

    Pure functions of the addresses, so that they are tested without a browser.
*/
struct WebViewNavigationPolicy
{
    /** "scheme://host[:port]", in lower case, without user info and without the scheme's
        default port; empty for addresses without an authority (about:, data:, blob:...),
        which have no origin of their own.
    */
    static juce::String getOrigin (const juce::String& address);

    /** True when a navigation the page started in any of its frames towards target may
        load, the program having opened home. "about:blank" and "about:srcdoc" load nothing
        from anywhere and are allowed.
    */
    static bool allowsNavigation (const juce::String& home, const juce::String& target);

    /** True when a page shown at pageAddress may call the bound functions. */
    static bool answersBoundCalls (const juce::String& pageAddress);

    /** A zero-terminated address as the browser hands it; bytes that are no strict UTF-8
        (overlong forms and surrogates included) give an empty address.
    */
    static juce::String readAddress (const char* text);

    /** The origin of the web view's own pages. */
    static juce::String getOwnOrigin();
};

} // namespace orvo
