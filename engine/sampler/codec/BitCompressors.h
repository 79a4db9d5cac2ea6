#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace pemra
{

/** The bit packers of the lossless codec.

    Each packer stores a run of signed 16-bit values at one fixed bit width. Their byte
    layouts are the on-disk format of every packed run in codec files and monolith channel
    files, so both the encoder and the decoder use nothing else to turn values into bytes
    and back. Every multi-byte quantity is little-endian. The packers hold no state.
*/
namespace BitCompressors
{
    /** The interface of one packer. */
    class Base
    {
    public:
        virtual ~Base() = default;

        /** The width that cycle headers store for runs packed by this packer. */
        virtual juce::uint8 getBitWidth() const noexcept = 0;

        /** Packs numValues values into exactly getByteAmount (numValues) bytes (padding is
            left as the destination holds it, callers pass zero-filled memory).
        */
        virtual bool compress (juce::uint8* destination, const juce::int16* source, int numValues) const noexcept = 0;

        /** Unpacks numValues values from a run of getByteAmount (numValues) bytes. */
        virtual bool decompress (juce::int16* destination, const juce::uint8* source, int numValues) const noexcept = 0;

        /** The bytes that a packed run of numValues values occupies, padding included. */
        virtual int getByteAmount (int numValues) const noexcept = 0;
    };

    //==============================================================================
    /** Only zeros: no bytes at all. */
    class ZeroBit final : public Base
    {
    public:
        juce::uint8 getBitWidth() const noexcept override   { return 0; }
        bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
        bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
        int getByteAmount (int) const noexcept override     { return 0; }
    };

    /** 0 and 1, eight values a byte. */
    class OneBit final : public Base
    {
    public:
        juce::uint8 getBitWidth() const noexcept override   { return 1; }
        bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
        bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
        int getByteAmount (int numValues) const noexcept override;
    };

    /** -1, 0 and 1, four values a byte. */
    class TwoBit final : public Base
    {
    public:
        juce::uint8 getBitWidth() const noexcept override   { return 2; }
        bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
        bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
        int getByteAmount (int numValues) const noexcept override;
    };

    /** -7..7 as sign and magnitude nibbles, two values a byte. */
    class FourBit final : public Base
    {
    public:
        juce::uint8 getBitWidth() const noexcept override   { return 4; }
        bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
        bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
        int getByteAmount (int numValues) const noexcept override;
    };

    /** -31..31 in groups of 8 values in 3 words, the rest as raw words. */
    class SixBit final : public Base
    {
    public:
        juce::uint8 getBitWidth() const noexcept override   { return 6; }
        bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
        bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
        int getByteAmount (int numValues) const noexcept override;
    };

    /** -127..127, one byte a value. */
    class EightBit final : public Base
    {
    public:
        juce::uint8 getBitWidth() const noexcept override   { return 8; }
        bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
        bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
        int getByteAmount (int numValues) const noexcept override;
    };

    /** -511..511 in groups of 8 values in 5 words, the rest as raw words. */
    class TenBit final : public Base
    {
    public:
        juce::uint8 getBitWidth() const noexcept override   { return 10; }
        bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
        bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
        int getByteAmount (int numValues) const noexcept override;
    };

    /** -2047..2047 in groups of 4 values in 3 words, the rest as raw words. */
    class TwelveBit final : public Base
    {
    public:
        juce::uint8 getBitWidth() const noexcept override   { return 12; }
        bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
        bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
        int getByteAmount (int numValues) const noexcept override;
    };

    /** -8191..8191 in groups of 8 values in 7 words, the rest as raw words. */
    class FourteenBit final : public Base
    {
    public:
        juce::uint8 getBitWidth() const noexcept override   { return 14; }
        bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
        bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
        int getByteAmount (int numValues) const noexcept override;
    };

    /** Every value as a raw little-endian word. */
    class SixteenBit final : public Base
    {
    public:
        juce::uint8 getBitWidth() const noexcept override   { return 16; }
        bool compress (juce::uint8*, const juce::int16*, int) const noexcept override;
        bool decompress (juce::int16*, const juce::uint8*, int) const noexcept override;
        int getByteAmount (int numValues) const noexcept override;
    };

    //==============================================================================
    /** True when the decoding's SSSE3 code may run (the 6, 10, 12 and 14-bit packers unpack
        eight values at a time, Diff::applyErrorSignal spreads its errors with one shuffle):
        the processor has SSSE3 and it has not been switched off.
    */
    bool useSsse3Paths() noexcept;

    /** Switched off, that code takes the paths that processors without SSSE3 take, so that a
        test can compare the two on one machine. On by default.
    */
    void setSsse3PathsEnabled (bool shouldBeEnabled) noexcept;

    //==============================================================================
    /** The smallest width that holds every value: 0 for no values or only zeros, 1 for
        only 0 and 1, else the smallest k from 2 to 15 with |x| <= 2^(k-1) - 1, else 16.
        The last argument is not used.
    */
    juce::uint8 getMinimalWidth (const juce::int16* data, int numValues, juce::uint8 unused = 255) noexcept;

    /** The offset form of a w-bit field: x + 2^(w-1) - 1, and back. */
    juce::uint16 toOffsetForm (juce::int16 value, int bitWidth) noexcept;
    juce::int16 fromOffsetForm (juce::uint16 field, int bitWidth) noexcept;

    /** Replaces every value by its offset form. */
    void addOffset (juce::uint16* destination, const juce::int16* source, int numValues, int bitWidth) noexcept;

    /** Packs or unpacks one group of 8 values at 6, 10 or 14 bits (3, 5 or 7 words). */
    void packGroupOf8 (juce::uint8* destination, const juce::int16* source, int bitWidth) noexcept;
    void unpackGroupOf8 (juce::int16* destination, const juce::uint8* source, int bitWidth) noexcept;

    //==============================================================================
    /** Maps a width index (0 to 16) to its packer; an odd width is served by the next
        even packer. The encoder and the decoder each own one; it may be shared between
        threads once constructed.
    */
    class WidthTable
    {
    public:
        static constexpr int numEntries = 17;

        WidthTable();
        ~WidthTable();

        /** The packer at that width index, or nullptr when the index is 17 or more. */
        const Base* getPacker (juce::uint8 widthIndex) const noexcept;

        /** The packer for the minimal width of the values. */
        const Base* getPackerForData (const juce::int16* data, int numValues) const noexcept;

        /** The packer's byte amount for numValues values; the entry must exist. */
        int getByteAmountForWidth (juce::uint8 widthIndex, int numValues) const noexcept;

    private:
        bool takeWidthDirectly = true;
        std::array<std::unique_ptr<Base>, numEntries> packers;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidthTable)
    };
}

} // namespace pemra
