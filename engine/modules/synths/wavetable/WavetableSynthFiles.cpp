// The file side of the wavetable synthesiser: the wavetable map, the ".vwt" files and the
// bank list.
#include "engine/modules/synths/wavetable/WavetableSynth.h"

#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/expansions/Expansion.h"

#include <cstring>

namespace orvo
{

namespace wavetable_file_helpers
{
    constexpr const char* mapFileName = "wavetables.vwm";
    constexpr const char* wavetableFilePattern = "*.vwt";

    /** The buffer the header name is enciphered in. */
    constexpr size_t headerBufferSize = 512;

    /** The most name bytes a header takes, so that the enciphered size fits its length byte. */
    constexpr size_t maxHeaderNameBytes = 240;

    // The recursive search is sorted so that repeated calls give the same order: listWavetables
    // and readBank each call this, and a bank index only fits the listed name while both see the
    // same sequence. A missing folder gives an empty array.
    juce::Array<juce::File> getSortedWavetableFiles (const juce::File& folder)
    {
        if (! folder.isDirectory())
            return {};

        auto files = folder.findChildFiles (juce::File::findFiles, true, wavetableFilePattern);
        files.sort();
        return files;
    }

    /** The text of UTF-8 bytes from a file; bytes that are not UTF-8 give an empty text. */
    juce::String fromFileUTF8 (const char* bytes, int numBytes)
    {
        // The bytes are checked before the conversion because they may come from a damaged map or
        // a wrong decryption.
        if (numBytes <= 0 || ! juce::CharPointer_UTF8::isValidString (bytes, numBytes))
            return {};

        return juce::String::fromUTF8 (bytes, numBytes);
    }

    void setError (juce::String* errorMessage, const juce::String& text)
    {
        if (errorMessage != nullptr)
            *errorMessage = text;
    }
}

//==============================================================================
bool WavetableSynth::readMapHeader (juce::InputStream& input, const juce::String& productName,
                                    const juce::String& key, juce::String* errorMessage)
{
    using namespace wavetable_file_helpers;

    // The header is a flag byte (1 for encrypted), a length byte and then that many bytes. Going
    // through uint8 keeps lengths from 128 to 255 positive, and 255 still fits the 512 byte
    // buffer.
    const auto encrypted = input.readByte() == 1;
    const auto numBytes = (size_t) (juce::uint8) input.readByte();

    char buffer[headerBufferSize] = {};

    // readByte gives 0 at the end of a stream, so the two bytes above can't show by themselves
    // that the header was cut short.
    if (input.isExhausted() || (size_t) input.read (buffer, (int) numBytes) != numBytes)
    {
        setError (errorMessage, "The wavetable map ends inside its header");
        return false;
    }

    juce::String name;

    if (encrypted)
    {
        if (key.isEmpty())
        {
            setError (errorMessage, "The wavetable map is encrypted, but no expansion key is set");
            return false;
        }

        // Deciphering happens in place. The comparison with the product name doubles as the check
        // of the key: a wrong key gives either a negative size or a text that doesn't match.
        const auto size = Expansion::createCipher (key)->decrypt (buffer, numBytes);

        if (size < 0 || fromFileUTF8 (buffer, size) != productName)
        {
            setError (errorMessage, "The wavetable map can't be deciphered with the expansion key");
            return false;
        }

        return true;
    }

    // The stored length includes the terminating zero, so strnlen takes the name up to it and
    // never runs past numBytes. A plain name that doesn't match returns false and leaves
    // errorMessage untouched.
    name = fromFileUTF8 (buffer, (int) strnlen (buffer, numBytes));
    return name == productName;
}

// Reads the index from the stream's start and leaves the stream behind the last entry read, where
// readMapWavetable continues. A refused header gives an empty array.
juce::Array<WavetableSynth::MapEntry> WavetableSynth::readMapEntries (juce::InputStream& input, const juce::String& productName,
                                                                      const juce::String& key, juce::String* errorMessage)
{
    // This is a stream position, not a byte count: the loop below compares it with getPosition.
    const auto indexEnd = input.readInt64();

    if (! readMapHeader (input, productName, key, errorMessage))
        return {};

    juce::Array<MapEntry> entries;

    // The second condition ends the loop when indexEnd lies beyond the end of the data.
    while (input.getPosition() < indexEnd && ! input.isExhausted())
    {
        const auto numNameBytes = (int) (juce::uint8) input.readByte();
        // The extra byte keeps the allocation from being empty when a name has no bytes.
        juce::HeapBlock<char> nameBytes ((size_t) numNameBytes + 1, true);

        if (input.read (nameBytes.get(), numNameBytes) != numNameBytes)
            break;

        MapEntry e;
        // A name that isn't UTF-8 becomes empty, but its entry is still added, so the entries
        // after it keep their bank indices. readMapWavetable refuses to load an entry without a
        // name.
        e.name = wavetable_file_helpers::fromFileUTF8 (nameBytes.get(), numNameBytes);
        e.offset = input.readInt64();
        e.length = input.readInt64();

        if (input.getPosition() > input.getTotalLength())
            break;

        entries.add (e);
    }

    return entries;
}

// Writes what readMapHeader reads. The position of the index end, which readMapEntries expects
// before the header, is not written here.
void WavetableSynth::writeMapHeader (juce::OutputStream& output, const juce::String& productName, const juce::String& key)
{
    using namespace wavetable_file_helpers;

    char buffer[headerBufferSize] = {};
    const auto numNameBytes = juce::jmin (maxHeaderNameBytes, productName.getNumBytesAsUTF8());
    std::memcpy (buffer, productName.toRawUTF8(), numNameBytes);

    if (key.isNotEmpty())
    {
        // The name is enciphered in place and may grow, up to the buffer's size. The result has to
        // stay below 256 because its size is stored in one byte.
        const auto size = Expansion::createCipher (key)->encrypt (buffer, numNameBytes, headerBufferSize);
        jassert (size > 0 && size < 256);

        output.writeByte (1);
        output.writeByte ((char) (juce::uint8) size);
        output.write (buffer, (size_t) size);
        return;
    }

    // The plain name is stored with its terminating zero.
    output.writeByte (0);
    // The buffer was zeroed, so the byte after the name is the terminator. A name of 4 bytes is
    // stored with length 5, and readMapHeader finds the 4 bytes again.
    output.writeByte ((char) (juce::uint8) (numNameBytes + 1));
    output.write (buffer, numNameBytes + 1);
}

// The position in the returned list plus one is the index readBank takes. An existing map file
// takes precedence: if it can't be opened or its header is refused, the list is empty and the
// folder is not searched.
juce::StringArray WavetableSynth::listWavetables (const juce::File& mapFile, const juce::File& audioFilesFolder,
                                                  const juce::String& productName, const juce::String& key,
                                                  juce::String* errorMessage)
{
    juce::StringArray names;

    if (mapFile.existsAsFile())
    {
        juce::FileInputStream input (mapFile);

        if (input.openedOk())
            for (const auto& e : readMapEntries (input, productName, key, errorMessage))
                names.add (e.name);

        return names;
    }

    for (const auto& f : wavetable_file_helpers::getSortedWavetableFiles (audioFilesFolder))
        names.add (f.getFileNameWithoutExtension());

    return names;
}

// Bank indices start at 1, and 0 or less gives an invalid tree. The source is chosen as in
// listWavetables, map before folder, so that an index means the same wavetable in both.
juce::ValueTree WavetableSynth::readBank (int bankIndex, const juce::File& mapFile, const juce::File& audioFilesFolder,
                                          const juce::String& productName, const juce::String& key,
                                          juce::String* errorMessage)
{
    const auto index = bankIndex - 1;

    if (index < 0)
        return {};

    if (mapFile.existsAsFile())
    {
        juce::FileInputStream input (mapFile);
        return input.openedOk() ? readMapWavetable (input, bankIndex, productName, key, errorMessage) : juce::ValueTree();
    }

    const auto files = wavetable_file_helpers::getSortedWavetableFiles (audioFilesFolder);

    if (! juce::isPositiveAndBelow (index, files.size()) || ! files[index].existsAsFile())
        return {};

    juce::MemoryBlock data;

    if (! files[index].loadFileAsData (data))
        return {};

    return readWavetableData (data.getData(), data.getSize());
}

// The stream is read strictly in sequence: the index, one 64-bit value, then the data that the
// entries' offsets count from. The stream must therefore stand at its start on entry.
juce::ValueTree WavetableSynth::readMapWavetable (juce::InputStream& input, int bankIndex, const juce::String& productName,
                                                  const juce::String& key, juce::String* errorMessage)
{
    const auto index = bankIndex - 1;
    const auto entries = readMapEntries (input, productName, key, errorMessage);
    // Only the step over these eight bytes matters here; without it dataStart and every offset
    // would be off by eight.
    input.readInt64();
    const auto dataStart = input.getPosition();
    const auto totalLength = input.getTotalLength();

    if (! juce::isPositiveAndBelow (index, entries.size()) || entries[index].name.isEmpty())
        return {};

    const auto& e = entries.getReference (index);

    // The limit is written as a subtraction because dataStart + e.offset could overflow with a
    // huge stored offset. With 1000 bytes in total and data from 200, offsets up to 800 pass.
    if (e.offset < 0 || e.offset > totalLength - dataStart || ! input.setPosition (dataStart + e.offset))
        return {};

    const auto remaining = totalLength - input.getPosition();
    // A length that is zero, negative or larger than what is left means everything up to the end
    // of the stream: 600 with 500 bytes remaining reads 500.
    const auto numBytes = e.length > 0 && e.length <= remaining ? e.length : remaining;

    juce::MemoryBlock data;
    input.readIntoMemoryBlock (data, (ssize_t) numBytes);
    return readWavetableData (data.getData(), data.getSize());
}

juce::ValueTree WavetableSynth::readWavetableData (const void* data, size_t numBytes)
{
    return ValueTreeReader::readFromData (data, numBytes);
}

//==============================================================================
juce::File WavetableSynth::getWavetableMonolith() const
{
    using namespace wavetable_file_helpers;
    auto* mc = const_cast<WavetableSynth*> (this)->getMainController();

    // The current expansion's map wins if it exists; otherwise the project's path is returned
    // without a check. That file may be missing, which is what sends listWavetables to the audio
    // files folder.
    if (auto* e = mc->getExpansionHandler().getCurrentExpansion())
    {
        const auto f = e->getSubDirectory (FileHandlerBase::Samples).getChildFile (mapFileName);

        if (f.existsAsFile())
            return f;
    }

    return mc->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples).getChildFile (mapFileName);
}

juce::File WavetableSynth::getAudioFilesFolder() const
{
    auto* mc = const_cast<WavetableSynth*> (this)->getMainController();
    // This is the project's folder even while an expansion is current.
    return mc->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::AudioFiles);
}

juce::StringArray WavetableSynth::getWavetableList() const
{
    // No errorMessage is passed, so a map that can't be read simply shows up as an empty list.
    return listWavetables (getWavetableMonolith(), getAudioFilesFolder(),
                           ProjectInfo::getProductName(), ProjectInfo::getExpansionKey());
}

} // namespace orvo
