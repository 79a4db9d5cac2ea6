#pragma once

#include "ui/multipage/Dialog.h"

namespace orvo::multipage
{

/** The payload of an installer: one stream holding the dialog document and every asset the
    running system needs, each block compressed. The reader refuses anything that does not
    follow the layout exactly, including bytes after its end.
*/
struct InstallerPayload
{
    enum Marker : int
    {
        MonolithBeginJSON = 9124,
        MonolithEndJSON = 9125,
        MonolithBeginAssets = 9126,
        MonolithAssetJSONStart = 9127,
        MonolithAssetJSONEnd = 9128,
        MonolithAssetUncompressed = 9129,
        MonolithAssetStart = 9130,
        MonolithAssetEnd = 9131,
        MonolithEndAssets = 9132,
        VersionNumber = 9133,
        VersionEnd = 9134
    };

    static constexpr int versionMajor = 1, versionMinor = 0, versionPatch = 0;

    /** Writes the first dialog of the state and its assets; the job, when given, shows the steps. */
    static juce::Result exportMonolith (State& state, juce::OutputStream& out, bool compressAssets, State::Job* job = nullptr);

    /** Reads the payload into the state and returns a dialog for it; failures are thrown as text. */
    static std::unique_ptr<Dialog> createDialogFromMonolith (juce::InputStream& in, State& state, bool allowVersionMismatch);

    /** The JSON block at the stream position, or void when none starts there. */
    static juce::var readJSONFromMonolith (juce::InputStream& in);

    static juce::var readJSONBlock (juce::InputStream& in, juce::int64 numBytes);

    /** Reads a marker: its size for the three sized markers, else 0; a wrong one throws when required. */
    static juce::int64 expectMarker (juce::InputStream& in, int marker, bool required);

    static juce::String getMarkerName (int marker);

    /** The largest block the reader takes, far above any real installer's document or asset. */
    static constexpr juce::int64 maxBlockSize = (juce::int64) 1 << 31;
};

} // namespace orvo::multipage
