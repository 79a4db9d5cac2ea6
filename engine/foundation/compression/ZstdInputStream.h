#pragma once

#include <juce_core/juce_core.h>

#include <zstd.h>

namespace zstd
{

/** A juce::InputStream that expands the zstd frames read from another stream, which it owns.

    Length and position are those of the compressed source; it cannot seek. Errors of zstd,
    and a source that ends inside a frame, are thrown as a juce::String with zstd's error name.
    One thread at a time.
*/
class ZstdInputStream  : public juce::InputStream
{
public:
    explicit ZstdInputStream (juce::InputStream* sourceToOwn);
    ~ZstdInputStream() override;

    juce::int64 getTotalLength() override;

    /** True once the source is used up and no expanded byte is left to read. */
    bool isExhausted() override;

    juce::int64 getPosition() override;
    int read (void* destination, int numBytes) override;
    bool setPosition (juce::int64) override           { return false; }

private:
    /** Expands more bytes when none are waiting; false when nothing more can come. */
    bool refill();

    std::unique_ptr<juce::InputStream> source;
    ZSTD_DStream* stream = nullptr;
    juce::HeapBlock<char> inputData, outputData;
    ZSTD_inBuffer input {};
    ZSTD_outBuffer output {};
    size_t outputReadPosition = 0;
    size_t lastHint = 0;
    bool sourceIsUsedUp = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZstdInputStream)
};

} // namespace zstd
