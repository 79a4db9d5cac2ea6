#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvo
{

/** The web requests of the documentation: the reachability probe and the hash request of the
    updater, its cache downloads and the web images of pages.

    Everything that goes to the network goes through the one object of the process, so that a
    test installs one of its own and no test reaches the network.
*/
class DocumentationNetwork
{
public:
    virtual ~DocumentationNetwork() = default;

    /** Whether an input stream to the address can be opened (the stream is closed at once). */
    virtual bool canConnect (const juce::URL& address, int timeoutMs) = 0;

    /** The whole answer to a GET request as text; empty when nothing came. */
    virtual juce::String readEntireText (const juce::URL& address) = 0;

    /** Downloads into the file with GET, blocking; asks shouldStop every 500 ms and then
        abandons the transfer, also after timeoutMs (-1: no limit). Returns true when the
        download finished without error.
    */
    virtual bool downloadToFile (const juce::URL& address, const juce::File& target,
                                 const std::function<bool()>& shouldStop, int timeoutMs) = 0;

    /** The installed object, or the one that uses juce::URL. */
    static DocumentationNetwork& getInstance();

    /** Replaces the object of the process (null puts back the juce::URL one); the caller
        keeps ownership and removes it before it dies.
    */
    static void setInstance (DocumentationNetwork* networkToUse) noexcept;
};

} // namespace orvo
