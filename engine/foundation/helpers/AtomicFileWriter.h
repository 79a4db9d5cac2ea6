#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvo
{

/** Replaces a file's content so that the file holds either its old content or the complete
    new one, never a part of it.

    The new content goes into a hidden temporary file beside the target. Only when every byte
    of it has reached the disk (the stream reports no error after flushing, and the file is as
    long as what was written) is the temporary renamed over the target in one step. A full
    disk, a missing permission or a writer that gives up leave the target untouched and come
    back as a failed result; the temporary file is removed. Every file the program saves goes
    through here.
*/
struct AtomicFileWriter
{
    /** Writes the new content into the stream; returns false when it could not. */
    using ContentWriter = std::function<bool (juce::OutputStream&)>;

    /** The buffer of the file stream the content is written through. */
    static constexpr size_t streamBufferSize = 16384;

    /** Writes whatever the function writes into the stream it is given. */
    static juce::Result write (const juce::File& target, const ContentWriter& writeContent);

    /** Writes the bytes. No bytes give an empty file (the target is not deleted). */
    static juce::Result writeData (const juce::File& target, const void* data, size_t numBytes);
    static juce::Result writeData (const juce::File& target, const juce::MemoryBlock& data);

    /** Writes the text with the conversions of juce::OutputStream::writeText(), so the bytes
        equal those of juce::File::replaceWithText() with the same arguments.
    */
    static juce::Result writeText (const juce::File& target, const juce::String& text,
                                   bool asUnicode = false, bool writeHeaderBytes = false,
                                   const char* lineFeed = "\n");

    /** Writes the document as juce::XmlElement::writeTo() would write it to the file. */
    static juce::Result writeXml (const juce::File& target, const juce::XmlElement& xml,
                                  const juce::XmlElement::TextFormat& format);
};

} // namespace orvo
