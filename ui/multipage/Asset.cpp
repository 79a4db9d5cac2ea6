#include "ui/multipage/Asset.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/graphics/FontData.h"
#include "engine/foundation/graphics/ImageLoading.h"
#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/css/Parser.h"

namespace orvo::multipage
{

namespace
{
    using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<>>;

    juce::MemoryBlock compressData (const juce::MemoryBlock& data)
    {
        Compressor compressor (zstd::ZCompressorBase::both, Asset::compressionLevel);
        juce::MemoryBlock compressed;

        if (compressor.compress (data, compressed).failed())
            return {};

        return compressed;
    }

    /** A stored data block: the binary form of a description in memory, or the base-64 text
        that the binary form becomes in a JSON text.
    */
    juce::MemoryBlock readDataBlock (const juce::var& v)
    {
        if (auto* block = v.getBinaryData())
            return *block;

        juce::MemoryBlock fromText;

        if (v.isString() && ! Base64Helpers::decodeMemoryBlock (v.toString(), fromText))
            fromText.reset();

        return fromText;
    }

    /** Asset bytes come from files, descriptions and payloads: decoded without trusting them. */
    juce::String dataAsText (const juce::MemoryBlock& data)
    {
        return JsonReader::textFromBytes (data.getData(), data.getSize());
    }
}

juce::String Asset::getTypeName (int t)
{
    static const char* names[] = { "Image", "File", "Font", "Text", "CSS", "Archive" };

    if (juce::isPositiveAndBelow (t, (int) Type::numTypes))
        return names[t];

    return {};
}

Asset::Type Asset::getTypeFromFile (const juce::File& f)
{
    if (juce::ImageFileFormat::findImageFormatForFileExtension (f) != nullptr)
        return Type::Image;

    // Compared as spelled, so an upper-case extension is a plain file.
    const auto extension = f.getFileExtension();

    if (extension == ".ttf" || extension == ".otf")
        return Type::Font;

    if (extension == ".txt" || extension == ".md" || extension == ".js" || extension == ".html")
        return Type::Text;

    if (extension == ".css")
        return Type::CSS;

    if (extension == ".zip")
        return Type::Archive;

    return Type::File;
}

juce::String Asset::getOSName (int number)
{
    switch (number)
    {
        case osWindows: return "Win";
        case osMac:     return "Mac";
        case osLinux:   return "Linux";
        default:        return "All";
    }
}

int Asset::getRunningOS() noexcept
{
   #if JUCE_WINDOWS
    return osWindows;
   #elif JUCE_MAC
    return osMac;
   #else
    return osLinux;
   #endif
}

bool Asset::isIncludedOnRunningOS() const noexcept
{
    return os == osAll || os == getRunningOS();
}

Asset::Ptr Asset::fromFile (const juce::File& f)
{
    Ptr a (new Asset());
    a->os = osAll;
    a->type = getTypeFromFile (f);
    a->id = "asset_" + juce::String ((juce::uint64) f.getFullPathName().hashCode64());
    a->filename = f.getFullPathName();
    a->useRelativePath = false;
    a->loadData();
    return a;
}

void Asset::loadData()
{
    if (! juce::File::isAbsolutePath (filename))
        return;

    juce::FileInputStream in { juce::File (filename) };

    if (! in.openedOk())
        return;

    juce::MemoryOutputStream out (256);
    out.writeFromInputStream (in, -1);
    data = out.getMemoryBlock();
}

Asset::Ptr Asset::fromJSON (const juce::var& json, const juce::File& rootDirectory)
{
    const auto typeNumber = (int) json[PropertyId::Type];
    const auto assetId = json[PropertyId::ID].toString();

    if (json.hasProperty (PropertyId::Filename) && rootDirectory.isDirectory())
    {
        const auto path = json[PropertyId::Filename].toString();
        const auto relative = (bool) json[PropertyId::RelativePath];
        const auto f = relative ? rootDirectory.getChildFile (path)
                                : (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());

        auto a = fromFile (f);
        a->id = assetId;
        a->useRelativePath = relative;
        a->os = (int) json[PropertyId::OperatingSystem];
        return a;
    }

    Ptr a (new Asset());
    a->os = osAll;
    a->type = juce::isPositiveAndBelow (typeNumber, (int) Type::numTypes) ? (Type) typeNumber : Type::File;
    a->data = readDataBlock (json[PropertyId::Data]);

    // Data that is no compressed frame is taken as stored.
    {
        Compressor compressor (zstd::ZCompressorBase::both, compressionLevel);
        juce::MemoryBlock expanded;

        if (compressor.expand (a->data, expanded).wasOk())
            a->data = std::move (expanded);
    }

    a->id = assetId;
    a->filename = json[PropertyId::Filename].toString();
    a->useRelativePath = false;

    // The single byte that stands in for data left out on another system.
    if (a->data.getSize() == 1)
        a->os = osLeftOut;

    return a;
}

juce::var Asset::toJSON (bool embedData, const juce::File& rootDirectory) const
{
    auto* object = new juce::DynamicObject();
    object->setProperty (PropertyId::Type, (int) type);
    object->setProperty (PropertyId::ID, id);
    object->setProperty (PropertyId::RelativePath, useRelativePath);
    object->setProperty (PropertyId::OperatingSystem, os);

    if (embedData)
        // As the memory-block text form: a binary value has no JSON form, and a description
        // with embedded assets is stored as JSON text.
        object->setProperty (PropertyId::Data, compressData (data).toBase64Encoding());
    else
        object->setProperty (PropertyId::Filename, getFilePath (rootDirectory));

    return juce::var (object);
}

juce::String Asset::getFilePath (const juce::File& rootDirectory) const
{
    if (useRelativePath && juce::File::isAbsolutePath (filename))
        return juce::File (filename).getRelativePathFrom (rootDirectory).replaceCharacter ('\\', '/');

    return filename;
}

juce::String Asset::toText (bool reloadFromFile)
{
    if (type != Type::Text && type != Type::CSS)
        return {};

    if (reloadFromFile && juce::File::isAbsolutePath (filename) && juce::File (filename).existsAsFile())
        loadData();

    return dataAsText (data);
}

juce::Font Asset::toFont() const
{
    if (type == Type::Font && data.getSize() > 0)
        if (auto typeface = orvo::FontData::createTypeface (data.getData(), data.getSize()))
            return juce::Font (typeface);

    return juce::Font (13.0f);
}

juce::Image Asset::toImage() const
{
    if (type != Type::Image || data.isEmpty())
        return {};

    // Decoded through the guarded loader (the bytes come from descriptions and payloads) and
    // cached under a hash of the bytes, so that repeated requests decode once.
    juce::uint64 hash = 14695981039346656037ull;

    for (size_t i = 0; i < data.getSize(); ++i)
        hash = (hash ^ (juce::uint8) data[i]) * 1099511628211ull;

    const auto key = (juce::int64) hash;
    auto image = juce::ImageCache::getFromHashCode (key);

    if (image.isNull())
    {
        image = ImageLoading::loadFrom (data.getData(), data.getSize());

        if (image.isValid())
            juce::ImageCache::addImageToCache (image, key);
    }

    return image;
}

simple_css::StyleSheet::Collection Asset::toStyleSheet (const juce::String& additionalStyle) const
{
    simple_css::Parser parser (dataAsText (data) + additionalStyle);
    parser.parse();
    return parser.getCSSValues();
}

bool Asset::writeToFile (const juce::File& target, double& progress, const std::function<bool()>& shouldStop) const
{
    if (! isIncludedOnRunningOS())
        throw juce::Result::fail ("Trying to access an asset that isn't included in the current OS");

    juce::MemoryInputStream in (data, false);
    const auto total = (juce::int64) data.getSize();

    if (target.exists())
        target.deleteFile();

    juce::FileOutputStream out (target, 16384);

    if (! out.openedOk())
        throw juce::Result::fail ("Error at writing file: " + target.getFullPathName());

    juce::HeapBlock<char> chunk (writeChunkSize);

    while (! in.isExhausted())
    {
        const auto start = in.getPosition();
        const auto numToWrite = (int) juce::jmin ((juce::int64) writeChunkSize, total - start);
        const auto numRead = in.read (chunk.get(), numToWrite);
        const auto wrote = numRead == numToWrite && out.write (chunk.get(), (size_t) numRead);

        if (! wrote || (shouldStop != nullptr && shouldStop()))
            throw juce::Result::fail ("File write operation failed at " + juce::String (start / 1024) + "kb. Disk full?");

        progress = (double) start / (double) total;
    }

    if (in.getPosition() == total)
        out.flush();

    return in.getPosition() == total;
}

void Asset::writeAsCode (juce::OutputStream& out, const juce::String& nl, double& progress,
                         const std::function<void (const juce::String&)>& setMessage) const
{
    progress = 0.0;

    if (setMessage != nullptr)
        setMessage ("Compressing " + id);

    juce::MemoryBlock bytes;

    if (isIncludedOnRunningOS())
    {
        bytes = compressData (data);

        if (setMessage != nullptr)
            setMessage ("Embedding " + id);
    }
    else
    {
        out << nl << "// do not include for current OS...";
        bytes.setSize (1, true);
    }

    const auto count = bytes.getSize();
    out << nl << "static const unsigned char " << id << "[" << (int) count << "] = { ";

    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0)
            out << ",";

        out << juce::String ((int) static_cast<const juce::uint8*> (bytes.getData())[i]);

        if (i % 40 == 39)
        {
            progress = ((double) i / (double) count) * 0.5 + 0.5;
            out << nl;
        }
    }

    out << " };";

    out << nl << "static constexpr char " << id << "_Filename[" << (filename.length() + 1) << "] = "
        << filename.replaceCharacter ('\\', '/').quoted() << ";";

    out << nl << "static constexpr Asset::Type " << id << "_Type = Asset::Type::" << getTypeName ((int) type) << ";";
}

} // namespace orvo::multipage
