/*
 * Saves content by filling a temporary file, checking it and renaming it over the target. The
 * data, text and XML variants wrap their content in a lambda and hand it to write(), which holds
 * all the checks and reports a failure as a result with a message. No state is shared between
 * calls.
 */
#include "engine/foundation/helpers/AtomicFileWriter.h"

#include <filesystem>
#include <system_error>

namespace orvo
{

namespace
{
    juce::Result failure (const juce::File& target, const juce::String& reason)
    {
        return juce::Result::fail ("Can't write " + target.getFullPathName() + ": " + reason);
    }

    // The name goes in as char8_t so that std::filesystem decodes it as UTF-8; plain char would be
    // read in the platform's narrow encoding, which can garble non-ASCII names on Windows.
    std::filesystem::path toPath (const juce::File& f)
    {
        return std::filesystem::path (reinterpret_cast<const char8_t*> (f.getFullPathName().toRawUTF8()));
    }
}

juce::Result AtomicFileWriter::write (const juce::File& target, const ContentWriter& writeContent)
{
    if (target == juce::File())
        return juce::Result::fail ("No file to write was given");

    if (target.isDirectory())
        return failure (target, "a folder of that name exists");

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        // The enclosing block ends this stream's life before the rename, since Windows can refuse
        // to rename a file that is still open.
        juce::FileOutputStream out (temp.getFile(), streamBufferSize);

        if (! out.openedOk())
            return failure (target, out.getStatus().getErrorMessage());

        // A null writer counts as success and leaves an empty file.
        const auto written = writeContent == nullptr || writeContent (out);
        out.flush();

        // Asked before the writer's own verdict, so that a stream error gives its specific message
        // rather than the general one below.
        if (out.getStatus().failed())
            return failure (target, out.getStatus().getErrorMessage());

        if (! written)
            return failure (target, "the content could not be written");

        // A write that the disk cuts short sets no error on the stream: only the length shows it.
        if (temp.getFile().getSize() != out.getPosition())
            return failure (target, "the disk took only " + juce::String (temp.getFile().getSize()) + " of "
                                      + juce::String (out.getPosition()) + " bytes");
    }

    // A plain rename: it replaces the target in one step or not at all. (JUCE's own move falls
    // back to copying over the target when the rename fails, which could cut it short.)
    std::error_code error;
    std::filesystem::rename (toPath (temp.getFile()), toPath (target), error);

    if (error)
        return failure (target, juce::String (error.message()));

    return juce::Result::ok();
}

juce::Result AtomicFileWriter::writeData (const juce::File& target, const void* data, size_t numBytes)
{
    return write (target, [data, numBytes] (juce::OutputStream& out)
    {
        // Zero bytes skip the stream, so data may be null then.
        return numBytes == 0 || out.write (data, numBytes);
    });
}

juce::Result AtomicFileWriter::writeData (const juce::File& target, const juce::MemoryBlock& data)
{
    return writeData (target, data.getData(), data.getSize());
}

juce::Result AtomicFileWriter::writeText (const juce::File& target, const juce::String& text,
                                          bool asUnicode, bool writeHeaderBytes, const char* lineFeed)
{
    return write (target, [&] (juce::OutputStream& out)
    {
        return out.writeText (text, asUnicode, writeHeaderBytes, lineFeed);
    });
}

juce::Result AtomicFileWriter::writeXml (const juce::File& target, const juce::XmlElement& xml,
                                         const juce::XmlElement::TextFormat& format)
{
    return write (target, [&] (juce::OutputStream& out)
    {
        xml.writeTo (out, format);
        // writeTo() reports nothing here, so a failure surfaces through the stream checks in
        // write().
        return true;
    });
}

} // namespace orvo
