#pragma once

#include "ui/multipage/elements/BackgroundTask.h"

namespace orvo::multipage::factory
{

/** Downloads Source to Target (or to a temporary file the state keeps) and stores the path
    under the ID. The transfer goes into a file beside the target that replaces it only once
    complete, so a failed or stopped download leaves nothing half-written.
*/
class DownloadTask  : public BackgroundTask
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("DownloadTask"); return id; }

    DownloadTask (Dialog& rootDialog, int width, const juce::var& infoObject);
    juce::String getDescription() const override   { return "Download Task"; }

    /** n bytes as whole kB below 1 MiB, else as whole MB. */
    static juce::String getSizeText (juce::int64 numBytes);

    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int downloadBufferSize = 65536;
};

/** Sends a request with parameters from the state and lets the script's onResponse (status,
    response) decide: a non-empty returned text is the error.
*/
class HttpRequest  : public BackgroundTask
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("HttpRequest"); return id; }

    HttpRequest (Dialog& rootDialog, int width, const juce::var& infoObject);
    juce::String getDescription() const override   { return "HttpRequest"; }

    static const juce::String& getDefaultScript();
};

} // namespace orvo::multipage::factory
