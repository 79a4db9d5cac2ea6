#pragma once

#include <juce_core/juce_core.h>

#include <zstd.h>

namespace zstd
{

/** A juce::OutputStream that compresses what is written to it into one zstd frame on another
    stream, which it owns.

    Every write is compressed and flushed at once; call flush() to complete the frame before the
    stream is destroyed (the destructor does not). Errors of zstd are thrown as a juce::String
    with zstd's error name. It cannot seek. One thread at a time.
*/
class ZstdOutputStream  : public juce::OutputStream
{
public:
    ZstdOutputStream (juce::OutputStream* destinationToOwn, int compressionLevel);
    ~ZstdOutputStream() override;

    /** Completes the frame and writes its end to the destination. */
    void flush() override;

    bool setPosition (juce::int64) override           { return false; }
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeCompressedBytes();

    std::unique_ptr<juce::OutputStream> destination;
    ZSTD_CStream* stream = nullptr;
    juce::HeapBlock<char> inputData, outputData;
    ZSTD_inBuffer input {};
    ZSTD_outBuffer output {};
    int numBytesPassedOn = 0;
    bool frameIsComplete = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZstdOutputStream)
};

} // namespace zstd
