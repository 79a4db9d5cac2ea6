/*
 * Turns the bytes of a file or a pool file into the content of a pool entry and back, with
 * overloads chosen by content type. Audio bytes pass checkAudioFileChunks() before a JUCE reader
 * sees them; the other types go straight to their decoder. A load that can fail builds its result
 * in a local object and hands it over only on success, so a failure leaves the caller's content as
 * it was. A write prefers stored source bytes and otherwise encodes the content; sample maps take
 * source bytes only in their embedded form, since their source files hold XML.
 */
#include "engine/project/pools/PoolHelpers.h"

#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/graphics/ImageLoading.h"
#include "engine/foundation/helpers/AudioFileReading.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/sampler/codec/OrvoLosslessAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace orvo
{

// The audio loader stores the rate under this key and the WAV writer looks it up again, so both
// must keep using the same one.
const juce::Identifier PoolHelpers::sampleRateId ("SampleRate");

namespace
{
    // Affects the size and the cost of frames being written; zstd expands a frame whatever level
    // made it.
    constexpr int sampleMapCompressionLevel = 19;
    constexpr int missingImageFontHeight = 14;

    using SampleMapCompressor = zstd::ZCompressor<SampleMapDictionaryProvider>;

    /** The bytes of an AIFF comment or marker entry at the position, as the reader reads it,
        or 0 when the entry does not lie within the end.
    */
    using EntrySize = size_t (*) (const char* d, size_t pos, size_t end);

    size_t commentSize (const char* d, size_t pos, size_t end)
    {
        // A time stamp, a marker id, the text's length, the text padded to even.
        if (pos + 8 > end)
            return 0;

        // A text of 5 bytes gives 8 + 5 + 1 = 14 bytes, one of 4 gives 8 + 4 = 12.
        const auto length = (size_t) juce::ByteOrder::bigEndianShort (d + pos + 6);
        const auto size = 8 + length + (length & 1);
        return pos + size <= end ? size : 0;
    }

    size_t markerSize (const char* d, size_t pos, size_t end)
    {
        // An id, a position, and the name as a Pascal string padded to even.
        if (pos + 7 > end)
            return 0;

        const auto length = (size_t) (juce::uint8) d[pos + 6];
        // The length byte counts towards the padding, so here an even length gets the extra byte:
        // names of 4 and of 5 bytes both give 12.
        const auto size = 7 + length + ((length & 1) == 0 ? 1 : 0);
        return pos + size <= end ? size : 0;
    }

    /** A metadata chunk that starts with a count of entries: where the count lies after the
        chunk's size field, its width, and either the size of an entry or how to measure one.
    */
    struct CountedChunk
    {
        const char* id;
        const char* entryName;
        size_t countOffset;
        bool countIs32Bits;
        juce::uint64 fixedEntryBytes;
        // Null means that entries have the fixed size above; otherwise that size is unused and the
        // function measures entry by entry.
        EntrySize entrySize;
    };

    // The AIFF reader reads as many comments and markers as the count says, past the chunk's
    // end, into a table that it then copies entry by entry in quadratic time. The WAV reader
    // stops at the chunk's end, but a count the chunk can't hold is damage as well.
    const CountedChunk countedChunks[] =
    {
        { "COMT", "comments", 0, false, 0, commentSize },
        { "MARK", "markers", 0, false, 0, markerSize },
        { "cue ", "cue points", 0, true, 24, nullptr },
        { "smpl", "sample loops", 28, true, 24, nullptr },
    };

    /** Checks a chunk's count of entries against the chunk's size and the cap. The count is
        read where the reader reads it, also when a short chunk leaves it in the next one.
    */
    juce::Result checkCount (const CountedChunk& c, const char* d, size_t size, size_t dataStart, juce::uint32 length, bool bigEndian)
    {
        const auto countStart = dataStart + c.countOffset;
        const auto countBytes = c.countIs32Bits ? (size_t) 4 : (size_t) 2;

        // A count that would lie past the last byte can't be read, so there is nothing to compare
        // and the chunk passes.
        if (countStart + countBytes > size)
            return juce::Result::ok();

        juce::uint32 count;

        if (c.countIs32Bits)
            count = bigEndian ? juce::ByteOrder::bigEndianInt (d + countStart) : juce::ByteOrder::littleEndianInt (d + countStart);
        else
            count = bigEndian ? juce::ByteOrder::bigEndianShort (d + countStart) : juce::ByteOrder::littleEndianShort (d + countStart);

        // For "smpl" the header is 28 + 4 = 32 bytes, so a chunk of 80 bytes has room for 48, two
        // loops of 24. A chunk shorter than its header gets room 0 instead of a wrapped unsigned
        // difference, and then only a count of 0 fits.
        const auto headerBytes = (juce::uint64) (c.countOffset + countBytes);
        const auto room = (juce::uint64) length > headerBytes ? (juce::uint64) length - headerBytes : 0;

        auto entriesFit = [&]
        {
            // The product is taken in 64 bits, because a 32-bit count times 24 could wrap to a
            // small number and seem to fit.
            if (c.entrySize == nullptr)
                return (juce::uint64) count * c.fixedEntryBytes <= room;

            // The end lies within the bytes, as the caller has already refused a chunk longer than
            // what follows its header. The measuring functions rely on that when they read a
            // length field.
            const auto end = dataStart + (size_t) length;

            for (auto [pos, i] = std::pair<size_t, juce::uint32> (countStart + countBytes, 0); i < count; ++i)
            {
                const auto size = c.entrySize (d, pos, end);

                // A real entry measures at least 8 bytes, so 0 is free to mean that it runs past
                // the chunk.
                if (size == 0)
                    return false;

                pos += size;
            }

            return true;
        };

        // The cap is tested first, so the walk over the entries takes at most maxMetadataEntries
        // steps however large the claimed count is.
        if (count > (juce::uint32) PoolHelpers::maxMetadataEntries || ! entriesFit())
            return juce::Result::fail ("The \"" + juce::String (c.id).trimEnd() + "\" chunk claims " + juce::String (count) + " "
                                       + c.entryName + " in " + juce::String (length) + " bytes (at most "
                                       + juce::String (PoolHelpers::maxMetadataEntries) + " are read)");

        return juce::Result::ok();
    }

    /** UTF-16 after its byte-order mark: surrogate pairs become one character, a lone
        surrogate the replacement character, and the text ends at a zero unit or a last odd byte.
    */
    juce::String decodeUtf16 (const juce::uint8* d, size_t size, bool bigEndian)
    {
        // Needs at least the two bytes of the mark, which the caller checks; with fewer the
        // subtraction would wrap. Of 7 bytes, 2 units remain and the last byte is dropped.
        const auto numUnits = (size - 2) / 2;
        const auto unit = [d, bigEndian] (size_t i)
        {
            const auto* u = d + 2 + 2 * i;
            return (juce::juce_wchar) (bigEndian ? ((u[0] << 8) | u[1]) : (u[0] | (u[1] << 8)));
        };

        std::vector<juce::juce_wchar> chars;
        chars.reserve (numUnits + 1);

        for (size_t i = 0; i < numUnits; ++i)
        {
            auto c = unit (i);

            if (c == 0)
                break;

            if (c >= 0xd800 && c < 0xdc00 && i + 1 < numUnits)
            {
                const auto low = unit (i + 1);

                if (low >= 0xdc00 && low < 0xe000)
                {
                    // The units d83d and de00 give 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
                    chars.push_back (0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00));
                    // Steps over the low half, which would otherwise come round again as a lone
                    // surrogate.
                    ++i;
                    continue;
                }
            }

            // Complete pairs have already continued, so what arrives here in this range is a high
            // half without its partner or a low half on its own.
            if (c >= 0xd800 && c < 0xe000)
                c = 0xfffd;

            chars.push_back (c);
        }

        // The UTF-32 pointer carries no length; the string ends where it meets this zero.
        chars.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (chars.data()));
    }

    // No bytes count as a failure, so a caller never reports an empty entry as written.
    bool writeBytes (juce::OutputStream& out, const juce::MemoryBlock& bytes)
    {
        return bytes.getSize() > 0 && out.write (bytes.getData(), bytes.getSize());
    }
}

// Walks the chunks from the 12-byte container header on, comparing declared sizes with the bytes
// that remain and handing the counted chunks to checkCount(). It decodes no audio, and a success
// means only that these checks found nothing to refuse.
juce::Result PoolHelpers::checkAudioFileChunks (const juce::MemoryBlock& bytes)
{
    const auto* d = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();

    if (size < 12)
        return juce::Result::ok();

    const auto isContainer = [d] (const char* id) { return std::memcmp (d, id, 4) == 0; };
    const auto bigEndian = isContainer ("FORM");
    const auto rf64 = isContainer ("RF64");

    if (! (bigEndian || rf64 || isContainer ("RIFF")))
        return juce::Result::ok();

    // Stays -1 until a "ds64" chunk supplies a size. That chunk has to come before "data" to have
    // an effect; without it the 32-bit size of "data" applies.
    juce::int64 rf64DataSize = -1;

    for (size_t pos = 12; pos + 8 <= size;)
    {
        auto length = (juce::uint64) (bigEndian ? juce::ByteOrder::bigEndianInt (d + pos + 4)
                                                : juce::ByteOrder::littleEndianInt (d + pos + 4));
        // Can't wrap, because the loop condition leaves at least the 8 bytes of the chunk's
        // header.
        const auto available = (juce::uint64) (size - pos - 8);

        // An RF64 file keeps the size of its audio in its "ds64" chunk, and the reader skips
        // the audio by that size; every other chunk has its own size, "cue " of 4 GiB included.
        if (rf64 && std::memcmp (d + pos, "ds64", 4) == 0 && length >= 16 && available >= 16)
            rf64DataSize = (juce::int64) juce::ByteOrder::littleEndianInt64 (d + pos + 16);

        if (rf64 && std::memcmp (d + pos, "data", 4) == 0 && rf64DataSize > 0)
        {
            // Audio cut short (a recording that stopped) leaves nothing after it to check.
            if ((juce::uint64) rf64DataSize > available)
                return juce::Result::ok();

            // From here on the length may exceed 32 bits, which is why it is held in 64.
            length = (juce::uint64) rf64DataSize;
        }

        // The readers allocate some chunks (sampler loops, cues, markers) at their declared
        // size and read entries out of the zeros.
        if (length > available)
            return juce::Result::fail ("The \"" + juce::String (d + pos, 4).trimEnd() + "\" chunk claims "
                                       + juce::String (length) + " bytes, more than the file holds");

        for (const auto& c : countedChunks)
        {
            // AIFF's chunks are big-endian, RIFF's little-endian.
            const auto isAiffChunk = c.id[0] >= 'A' && c.id[0] <= 'Z';

            // The first letter's case tells the two families apart in the table: "COMT" and "MARK"
            // are only looked for in FORM files, "cue " and "smpl" only in RIFF and RF64.
            if (isAiffChunk != bigEndian || std::memcmp (d + pos, c.id, 4) != 0)
                continue;

            // The cast loses nothing: only "data" can take a 64-bit length, and it is not in the
            // table.
            const auto result = checkCount (c, d, size, pos + 8, (juce::uint32) length, bigEndian);

            if (result.failed())
                return result;
        }

        // Chunks start at even offsets, so one of 5 bytes moves the position by 8 + 5 + 1 = 14.
        // The length is at most what remains, so the sum stays near the file's size and the loop
        // always advances.
        pos += 8 + (size_t) length + (length & 1);
    }

    return juce::Result::ok();
}

// Sizes below 1 are raised to 1, so that there is an image to draw into even for a width or height
// of zero.
juce::Image PoolHelpers::createMissingImage (int width, int height)
{
    juce::Image img (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (img);
    g.fillAll (juce::Colours::grey.withAlpha (0.5f));
    g.setColour (juce::Colours::white);
    g.setFont ((float) missingImageFontHeight);
    g.drawText ("Missing", img.getBounds(), juce::Justification::centred);
    return img;
}

void PoolHelpers::registerAudioFormats (juce::AudioFormatManager& formats)
{
    formats.registerBasicFormats();
    // The manager takes ownership of the new format; false keeps it from becoming the default.
    formats.registerFormat (new pemra::OrvoLosslessAudioFormat(), false);
}

//==============================================================================
bool PoolHelpers::loadData (const juce::MemoryBlock& bytes, bool, juce::AudioBuffer<float>& data, juce::var& additionalData,
                            juce::AudioFormatManager& formats)
{
    // Has to come before the reader is made, since opening one already parses the metadata chunks.
    if (checkAudioFileChunks (bytes).failed())
        return false;

    // The stream reads the caller's block without copying it, so the reader must not outlive this
    // call.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (bytes, false)));

    // These limits come before the buffer is allocated from the header's claims, and the casts to
    // int below depend on the limit on samples.
    if (reader == nullptr || reader->lengthInSamples > maxAudioSamples || reader->numChannels > maxAudioChannels
         || ! AudioFileReading::claimsFit (*reader, (juce::int64) bytes.getSize()))
        return false;

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true))
        return false;

    auto metadata = new juce::DynamicObject();
    metadata->setProperty (sampleRateId, reader->sampleRate);

    for (const auto& key : reader->metadataValues.getAllKeys())
        metadata->setProperty (juce::Identifier (key), reader->metadataValues[key]);

    // Nothing can return false after this point, so the samples and their metadata change
    // together.
    data = std::move (buffer);
    additionalData = juce::var (metadata);
    return true;
}

bool PoolHelpers::loadData (const juce::MemoryBlock& bytes, bool, juce::Image& data, juce::var&)
{
    auto img = ImageLoading::loadFrom (bytes.getData(), bytes.getSize());

    if (! img.isValid())
        return false;

    data = img;
    return true;
}

bool PoolHelpers::loadData (const juce::MemoryBlock& bytes, bool embedded, juce::ValueTree& data, juce::var&)
{
    juce::ValueTree tree;

    // Embedded bytes are a compressed frame, file bytes are XML text. Text that doesn't parse
    // leaves the tree invalid, and the shared test below refuses it.
    if (embedded)
    {
        SampleMapCompressor compressor (zstd::ZCompressorBase::both, sampleMapCompressionLevel);

        if (compressor.expand (bytes, tree).failed())
            return false;
    }
    else
    {
        if (auto xml = XmlReader::parse (bytes.toString()))
            tree = juce::ValueTree::fromXml (*xml);
    }

    if (! tree.isValid())
        return false;

    data = tree;
    return true;
}

bool PoolHelpers::loadData (const juce::MemoryBlock& bytes, bool, juce::MidiFile& data, juce::var&)
{
    juce::MemoryInputStream mis (bytes, false);
    juce::MidiFile file;

    if (! file.readFrom (mis))
        return false;

    data = file;
    return true;
}

namespace
{
    // A new shared object for every load: copies taken from the old one keep what they hold.
    template <typename T>
    bool loadShared (const juce::MemoryBlock& bytes, bool embedded, SharedFileReference<T>& data, juce::var& additionalData)
    {
        SharedFileReference<T> loaded;

        // Needs a default-made SharedFileReference to hold an object already, as the content is
        // read straight into it.
        if (! PoolHelpers::loadData (bytes, embedded, *loaded.get(), additionalData))
            return false;

        data = loaded;
        return true;
    }
}

bool PoolHelpers::loadData (const juce::MemoryBlock& bytes, bool embedded, SharedFileReference<juce::MidiFile>& data, juce::var& additionalData)
{
    return loadShared (bytes, embedded, data, additionalData);
}

bool PoolHelpers::loadData (const juce::MemoryBlock& bytes, bool, juce::String& data, juce::var&)
{
    // Decoded as juce::File::loadFileAsString decodes a file's bytes, except that UTF-16 keeps
    // the characters its surrogate pairs stand for.
    const auto* d = static_cast<const juce::uint8*> (bytes.getData());

    // The size is tested first because the mark checks read two bytes. This load has no failing
    // case: empty bytes give an empty text.
    if (bytes.getSize() >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (d)
                                  || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (d)))
        data = decodeUtf16 (d, bytes.getSize(), juce::CharPointer_UTF16::isByteOrderMarkBigEndian (d));
    else
        data = juce::String::createStringFromData (d, (int) bytes.getSize());

    return true;
}

bool PoolHelpers::loadData (const juce::MemoryBlock& bytes, bool embedded, SharedFileReference<juce::String>& data, juce::var& additionalData)
{
    return loadShared (bytes, embedded, data, additionalData);
}

//==============================================================================
bool PoolHelpers::writeData (juce::OutputStream& out, const juce::AudioBuffer<float>& data, const juce::var& additionalData,
                             const juce::MemoryBlock& sourceBytes, bool)
{
    // Source bytes win over the buffer and are stored unchanged, which avoids a new encoding and
    // keeps the file's own format.
    if (sourceBytes.getSize() > 0)
        return writeBytes (out, sourceBytes);

    juce::MemoryBlock wavBytes;
    // Content without a stored rate is written as 44100 Hz.
    const auto sampleRate = (double) additionalData.getProperty (sampleRateId, 44100.0);

    {
        // The writer owns its stream and finishes the file when it is deleted.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (wavBytes, false),
                                                                                 sampleRate, (unsigned int) data.getNumChannels(), 32, {}, 0));

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples()))
            return false;
    }

    // Comes after the inner scope, because the WAV header is final only once the writer is gone.
    return writeBytes (out, wavBytes);
}

bool PoolHelpers::writeData (juce::OutputStream& out, const juce::Image& data, const juce::var&,
                             const juce::MemoryBlock& sourceBytes, bool)
{
    if (sourceBytes.getSize() > 0)
        return writeBytes (out, sourceBytes);

    if (! data.isValid())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (data, out);
}

bool PoolHelpers::writeData (juce::OutputStream& out, const juce::ValueTree& data, const juce::var&,
                             const juce::MemoryBlock& sourceBytes, bool sourceIsEmbedded)
{
    // Bytes read from a source file are XML, which the embedded loader can't expand, so they are
    // ignored here and the tree is compressed instead.
    if (sourceIsEmbedded && sourceBytes.getSize() > 0)
        return writeBytes (out, sourceBytes);

    juce::MemoryBlock frame;
    SampleMapCompressor compressor (zstd::ZCompressorBase::both, sampleMapCompressionLevel);

    // The frame is completed in memory first, so a failed compression leaves the output stream
    // untouched.
    if (! data.isValid() || compressor.compress (data, frame).failed())
        return false;

    return writeBytes (out, frame);
}

bool PoolHelpers::writeData (juce::OutputStream& out, const juce::MidiFile& data, const juce::var&,
                             const juce::MemoryBlock& sourceBytes, bool)
{
    if (sourceBytes.getSize() > 0)
        return writeBytes (out, sourceBytes);

    return data.writeTo (out);
}

bool PoolHelpers::writeData (juce::OutputStream& out, const SharedFileReference<juce::MidiFile>& data, const juce::var& additionalData,
                             const juce::MemoryBlock& sourceBytes, bool sourceIsEmbedded)
{
    // Without an object there is nothing to encode: source bytes can still be written, and lacking
    // those the write fails.
    if (data.get() == nullptr)
        return sourceBytes.getSize() > 0 && writeBytes (out, sourceBytes);

    return writeData (out, *data.get(), additionalData, sourceBytes, sourceIsEmbedded);
}

bool PoolHelpers::writeData (juce::OutputStream& out, const juce::String& data, const juce::var&,
                             const juce::MemoryBlock& sourceBytes, bool)
{
    if (sourceBytes.getSize() > 0)
        return writeBytes (out, sourceBytes);

    // Plain UTF-8 without a byte-order mark, with the line endings left as they are in the text.
    return out.writeText (data, false, false, nullptr);
}

bool PoolHelpers::writeData (juce::OutputStream& out, const SharedFileReference<juce::String>& data, const juce::var& additionalData,
                             const juce::MemoryBlock& sourceBytes, bool sourceIsEmbedded)
{
    if (data.get() == nullptr)
        return sourceBytes.getSize() > 0 && writeBytes (out, sourceBytes);

    return writeData (out, *data.get(), additionalData, sourceBytes, sourceIsEmbedded);
}

//==============================================================================
size_t PoolHelpers::getDataSize (const juce::AudioBuffer<float>& data)
{
    // Widened before multiplying, since the product can exceed an int. Two channels of 44100
    // samples give 352800 bytes.
    return (size_t) data.getNumChannels() * (size_t) data.getNumSamples() * sizeof (float);
}

size_t PoolHelpers::getDataSize (const juce::Image& data)
{
    // Counts 4 bytes a pixel whatever the image's format, so 100 x 50 pixels give 20000; an
    // invalid image counts as 0.
    return data.isValid() ? (size_t) data.getWidth() * (size_t) data.getHeight() * 4 : 0;
}

size_t PoolHelpers::getDataSize (const juce::ValueTree& data)
{
    // The size comes from writing the whole tree to memory, so a call costs as much as serialising
    // it.
    juce::MemoryOutputStream mos;
    data.writeToStream (mos);
    return mos.getDataSize();
}

size_t PoolHelpers::getDataSize (const juce::MidiFile& data)
{
    juce::MemoryOutputStream mos;
    data.writeTo (mos);
    return mos.getDataSize();
}

size_t PoolHelpers::getDataSize (const SharedFileReference<juce::MidiFile>& data)
{
    return data.get() != nullptr ? getDataSize (*data.get()) : 0;
}

size_t PoolHelpers::getDataSize (const juce::String& data)
{
    return data.getNumBytesAsUTF8();
}

size_t PoolHelpers::getDataSize (const SharedFileReference<juce::String>& data)
{
    return data.get() != nullptr ? getDataSize (*data.get()) : 0;
}

//==============================================================================
juce::Identifier PoolHelpers::getPoolId (const juce::AudioBuffer<float>*)  { return "AudioFilePool"; }
// The pointer only selects the overload and is never read, so a null pointer of the right type
// will do.
juce::Identifier PoolHelpers::getPoolId (const juce::Image*)               { return "ImagePool"; }
juce::Identifier PoolHelpers::getPoolId (const juce::ValueTree*)           { return "SampleMapPool"; }
juce::Identifier PoolHelpers::getPoolId (const juce::MidiFile*)            { return "MidiFilePool"; }
// The shared form has the same id as the plain MIDI file.
juce::Identifier PoolHelpers::getPoolId (const SharedFileReference<juce::MidiFile>*) { return "MidiFilePool"; }
juce::Identifier PoolHelpers::getPoolId (const SharedFileReference<juce::String>*)   { return "AdditionalDataPool"; }

} // namespace orvo
