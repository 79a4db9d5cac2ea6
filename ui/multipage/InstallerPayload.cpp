#include "ui/multipage/InstallerPayload.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "ui/multipage/PropertyIds.h"

namespace orvo::multipage
{

namespace
{
    using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<>>;

    juce::MemoryBlock compressText (const juce::String& text)
    {
        Compressor c (zstd::ZCompressorBase::both, Asset::compressionLevel);
        juce::MemoryBlock out;
        c.compress (text, out);
        return out;
    }

    juce::MemoryBlock readBlock (juce::InputStream& in, juce::int64 numBytes)
    {
        if (numBytes < 0 || numBytes > InstallerPayload::maxBlockSize || numBytes > in.getNumBytesRemaining())
            throw juce::String ("Failed to read " + juce::String (numBytes) + " bytes");

        juce::MemoryBlock data;
        in.readIntoMemoryBlock (data, (ssize_t) numBytes);
        return data;
    }

    juce::String versionText (int major, int minor, int patch)
    {
        return juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
    }
}

juce::String InstallerPayload::getMarkerName (int marker)
{
    switch (marker)
    {
        case MonolithBeginJSON:       return "MonolithBeginJSON";
        case MonolithEndJSON:         return "MonolithEndJSON";
        case MonolithBeginAssets:     return "MonolithBeginAssets";
        case MonolithAssetJSONStart:  return "MonolithAssetJSONStart";
        case MonolithAssetJSONEnd:    return "MonolithAssetJSONEnd";
        case MonolithAssetStart:      return "MonolithAssetStart";
        case MonolithAssetEnd:        return "MonolithAssetEnd";
        case MonolithEndAssets:       return "MonolithEndAssets";
        case VersionNumber:           return "Version Number";
        default:                      return {};
    }
}

juce::int64 InstallerPayload::expectMarker (juce::InputStream& in, int marker, bool required)
{
    const auto read = in.readInt();

    if (read == marker)
    {
        if (marker == MonolithBeginJSON || marker == MonolithAssetJSONStart || marker == MonolithAssetStart)
            return in.readInt64();

        return 0;
    }

    if (required)
        throw juce::String ("Expected marker " + getMarkerName (marker));

    return 0;
}

juce::var InstallerPayload::readJSONBlock (juce::InputStream& in, juce::int64 numBytes)
{
    const auto data = readBlock (in, numBytes);

    Compressor c (zstd::ZCompressorBase::both, Asset::compressionLevel);
    juce::String text;

    if (const auto r = c.expand (data, text); r.failed())
        throw r.getErrorMessage();

    juce::var result;

    if (const auto r = JsonReader::parse (text, result); r.failed())
        throw r.getErrorMessage();

    return result;
}

juce::var InstallerPayload::readJSONFromMonolith (juce::InputStream& in)
{
    if (in.readInt() != MonolithBeginJSON)
        return {};

    return readJSONBlock (in, in.readInt64());
}

juce::Result InstallerPayload::exportMonolith (State& state, juce::OutputStream& out, bool compressAssets, State::Job* job)
{
    Dialog* first = nullptr;
    state.forEachDialog ([&] (Dialog& d) { if (first == nullptr) first = &d; });

    if (first == nullptr)
        return juce::Result::fail ("No dialog to export");

    if (job != nullptr)
        job->setMessage ("Exporting monolith");

    auto document = first->exportAsJSON();

    if (auto* obj = document.getDynamicObject())
    {
        obj->removeProperty (PropertyId::GlobalState);
        obj->removeProperty (PropertyId::Assets);
    }

    const auto json = compressText (juce::JSON::toString (document, false, 15));

    out.writeInt (VersionNumber);
    out.writeInt (versionMajor);
    out.writeInt (versionMinor);
    out.writeInt (versionPatch);
    out.writeInt (VersionEnd);
    out.writeInt (MonolithBeginJSON);
    out.writeInt64 ((juce::int64) json.getSize());
    out.write (json.getData(), json.getSize());
    out.writeInt (MonolithEndJSON);
    out.writeInt (MonolithBeginAssets);

    for (auto* a : state.getAssets())
    {
        if (! a->isIncludedOnRunningOS())
            continue;

        if (job != nullptr)
            job->setMessage ("Exporting asset " + a->id);

        auto assetJson = a->toJSON (false, state.getRootDirectory());

        if (auto* obj = assetJson.getDynamicObject())
        {
            obj->removeProperty (PropertyId::Filename);

            if (juce::File::isAbsolutePath (a->filename) && juce::File (a->filename).existsAsFile())
                obj->setProperty (PropertyId::Filename, juce::File (a->filename).getFileName());
        }

        const auto assetBlock = compressText (juce::JSON::toString (assetJson, false, 15));
        out.writeInt (MonolithAssetJSONStart);
        out.writeInt64 ((juce::int64) assetBlock.getSize());
        out.write (assetBlock.getData(), assetBlock.getSize());
        out.writeInt (MonolithAssetJSONEnd);

        juce::MemoryBlock data (a->data);

        if (compressAssets)
        {
            Compressor c (zstd::ZCompressorBase::both, Asset::compressionLevel);
            juce::MemoryBlock compressed;
            c.compress (a->data, compressed);
            data = std::move (compressed);
        }
        else
        {
            out.writeInt (MonolithAssetUncompressed);
        }

        out.writeInt (MonolithAssetStart);
        out.writeInt64 ((juce::int64) data.getSize());

        if (! out.write (data.getData(), data.getSize()))
            return juce::Result::fail ("Error writing asset " + a->id);

        out.writeInt (MonolithAssetEnd);
    }

    out.writeInt (MonolithEndAssets);
    out.flush();
    return juce::Result::ok();
}

std::unique_ptr<Dialog> InstallerPayload::createDialogFromMonolith (juce::InputStream& in, State& state, bool allowVersionMismatch)
{
    expectMarker (in, VersionNumber, true);
    const auto major = in.readInt();
    const auto minor = in.readInt();
    const auto patch = in.readInt();

    juce::int64 jsonSize = 0;

    if (major == versionMajor && minor == versionMinor && patch == versionPatch)
    {
        expectMarker (in, VersionEnd, true);
        jsonSize = expectMarker (in, MonolithBeginJSON, true);
    }
    else
    {
        if (! allowVersionMismatch)
            throw juce::String ("Version mismatch. Payload Build Version: " + versionText (major, minor, patch)
                                + ", Installer version: " + versionText (versionMajor, versionMinor, versionPatch));

        const auto next = in.readInt64();
        jsonSize = next == -1 ? expectMarker (in, MonolithBeginJSON, true) : next;
    }

    const auto document = readJSONBlock (in, jsonSize);
    expectMarker (in, MonolithEndJSON, true);
    expectMarker (in, MonolithBeginAssets, true);

    state.reset (document);

    for (;;)
    {
        const auto jsonBytes = expectMarker (in, MonolithAssetJSONStart, false);

        if (jsonBytes == 0)
            break;

        auto assetJson = readJSONBlock (in, jsonBytes);
        expectMarker (in, MonolithAssetJSONEnd, true);

        const auto kind = in.readInt();
        const auto compressed = kind != MonolithAssetUncompressed;
        const auto dataSize = compressed ? in.readInt64() : expectMarker (in, MonolithAssetStart, true);
        auto data = readBlock (in, dataSize);

        if (compressed)
        {
            Compressor c (zstd::ZCompressorBase::both, Asset::compressionLevel);
            juce::MemoryBlock expanded;

            if (const auto r = c.expand (data, expanded); r.failed())
                throw r.getErrorMessage();

            data = std::move (expanded);   // a move: an empty block has no data to copy from
        }

        if (auto* obj = assetJson.getDynamicObject())
            obj->setProperty (PropertyId::Data, data);
        else
            throw juce::String ("Expected marker " + getMarkerName (MonolithAssetJSONStart));

        state.addAsset (Asset::fromJSON (assetJson, state.getRootDirectory()));
        expectMarker (in, MonolithAssetEnd, true);
    }

    if (! in.isExhausted())
        throw juce::String ("Not EOF");

    return std::make_unique<Dialog> (document, state, true);
}

} // namespace orvo::multipage
