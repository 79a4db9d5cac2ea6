/*
 * Turns PNG, JPEG and GIF bytes into images and hands other formats to the framework's loader.
 * loadFrom() picks a decoder by the leading bytes; the file overload only reads the file and
 * passes its bytes on. In the three decoders here the size in the header goes through checkSize()
 * before memory for the pixels is taken. A refusal is an invalid image, with the reason left in a
 * shared error string where there is a specific one; loadFrom() fills in a general message where
 * that string stayed empty.
 */
#include "engine/foundation/graphics/ImageLoading.h"

#include "engine/foundation/helpers/RegularFile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace orvo
{

namespace
{
    // Deflate expands at most about 1032 times; a header that needs more data than that from
    // the file's bytes lies about its size, and is refused before any pixel memory is taken.
    constexpr juce::uint64 maxInflation = 1040;

    // Works in two stages: libpng first reads only the header, which gives the size and format to
    // judge, and the pixels are decoded into a buffer after the size has passed. The result is
    // then copied into the image pixel by pixel.
    juce::Image decodePng (const void* data, size_t numBytes, juce::String& error)
    {
        // libpng's simplified API takes a zeroed struct with the version filled in; without them
        // the first call fails.
        png_image png;
        std::memset (&png, 0, sizeof (png));
        png.version = PNG_IMAGE_VERSION;

        // Every libpng error inside these calls ends in a return of 0, with the image freed.
        if (png_image_begin_read_from_memory (&png, data, numBytes) == 0)
            return {};

        // Widened to 64 bits before any multiplying, so that the products below cannot wrap.
        const auto width = (juce::uint64) png.width, height = (juce::uint64) png.height;
        // A row of 10 pixels needs at least 1 + 17 / 8 = 3 bytes, whatever its colour type.
        const auto leastRowBytes = 1 + (width + 7) / 8;   // a filter byte and one bit a pixel
        const auto size = ImageLoading::checkSize (width, height);

        // A 100-byte file may unpack to 1040 * 100 + 4096 = 108096 bytes. A claim of 8192 x 8192
        // needs at least 8192 * 1025 = 8396800 and is refused, though checkSize() allows it. The
        // added 4096 leaves room for tiny files.
        if (size.failed() || height * leastRowBytes > maxInflation * (juce::uint64) numBytes + 4096)
        {
            error = size.failed() ? size.getErrorMessage() : "The PNG claims more pixels than its data can hold";
            // The header has been read successfully, so libpng holds state for this picture.
            // png_image_finish_read() would release it, but this path never gets there.
            png_image_free (&png);
            return {};
        }

        // Has to be read before the next line replaces the format with one that always has alpha.
        const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
        png.format = PNG_FORMAT_BGRA;   // the byte order of juce::PixelARGB here, not premultiplied

        // PNG_IMAGE_SIZE follows the format just set, so this is 4 bytes a pixel, at most 256 MiB
        // for the largest picture checkSize() lets through.
        std::vector<png_byte> pixels ((size_t) PNG_IMAGE_SIZE (png));

        // A row stride of 0 means rows packed without gaps, top row first, which is why src can
        // run through the buffer without a jump at the end of a row. No background colour is
        // needed, as the output format keeps alpha.
        if (png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) == 0)
            return {};

        juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) width, (int) height, hasAlpha);
        // The property JUCE's own loaders set. Here and in the loop the image is asked for its
        // alpha channel, so the pixel type written matches the image that was made.
        image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());

        const juce::Image::BitmapData dest (image, juce::Image::BitmapData::writeOnly);
        const auto* src = pixels.data();

        for (int y = 0; y < (int) height; ++y)
        {
            auto* line = dest.getLinePointer (y);

            for (int x = 0; x < (int) width; ++x, src += 4)
            {
                // The image decides the distance between pixels: an RGB pixel can occupy more than
                // its three bytes.
                auto* pixel = line + x * dest.pixelStride;

                if (image.hasAlphaChannel())
                {
                    // The source bytes are blue, green, red, alpha, hence the reversed indexes.
                    // JUCE keeps ARGB pixels premultiplied, so a red of 255 at alpha 128 is stored
                    // as about 128; without this step half-transparent pixels would be drawn too
                    // bright.
                    auto* argb = reinterpret_cast<juce::PixelARGB*> (pixel);
                    argb->setARGB (src[3], src[2], src[1], src[0]);
                    argb->premultiply();
                }
                else
                {
                    reinterpret_cast<juce::PixelRGB*> (pixel)->setARGB (255, src[2], src[1], src[0]);
                }
            }
        }

        return image;
    }

    //==============================================================================
    struct JpegErrors
    {
        // Must stay the first member: libjpeg only knows the address of the manager, and
        // jpegFatalError() casts that same address back to the whole struct to reach the jump
        // buffer.
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    // libjpeg needs its fatal-error handler not to return: it jumps back to the decoder's
    // start, where the decoder is destroyed and the data refused.
    void jpegFatalError (j_common_ptr info)      { std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1); }
    // Replaces libjpeg's default, which prints to the standard error stream.
    void jpegMessage (j_common_ptr)              {}
    // Warnings about corrupt data arrive here as well as traces. Ignoring them lets decoding go
    // on, so a JPEG with minor damage still gives a picture.
    void jpegTrace (j_common_ptr, int)           {}

    /** Decodes into the caller's buffer as RGB bytes. Nothing between setjmp and longjmp
        owns anything that a destructor would have to free: the buffer belongs to the caller.
    */
    bool decodeJpegInto (const unsigned char* data, size_t numBytes, std::vector<unsigned char>& pixels,
                         unsigned int& width, unsigned int& height, juce::String& error)
    {
        // Zeroed because jpeg_destroy_decompress() skips a decoder without a memory manager; the
        // jump target below can then run even when creating the decoder is what failed.
        jpeg_decompress_struct decoder;
        JpegErrors errors;
        std::memset (&decoder, 0, sizeof (decoder));

        // jpeg_std_error() fills in every handler, so the three replacements have to come after
        // it, and all of this before the decoder is created, since that call can already report an
        // error.
        decoder.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = jpegFatalError;
        errors.manager.output_message = jpegMessage;
        errors.manager.emit_message = jpegTrace;

        // Returns 0 when first passed and 1 when jpegFatalError() jumps back. It has to stand
        // before the first libjpeg call that can fail, or the jump would go to an unset buffer.
        if (setjmp (errors.jump) != 0)
        {
            jpeg_destroy_decompress (&decoder);
            return false;
        }

        jpeg_create_decompress (&decoder);
        // libjpeg reads straight from these bytes without copying them, so they must stay in place
        // until the decoder is destroyed.
        jpeg_mem_src (&decoder, data, (unsigned long) numBytes);

        if (jpeg_read_header (&decoder, TRUE) != JPEG_HEADER_OK)
        {
            jpeg_destroy_decompress (&decoder);
            return false;
        }

        // Reading the header sets a default colour space, so the choice is made after it, and
        // before the output size and component count are worked out from it. A source libjpeg
        // cannot convert to RGB, such as CMYK, ends in the fatal-error handler when decompression
        // starts.
        decoder.out_color_space = JCS_RGB;
        jpeg_calc_output_dimensions (&decoder);

        const auto size = ImageLoading::checkSize (decoder.output_width, decoder.output_height);

        // With a wrong component count alone the message is empty, and loadFrom() then gives its
        // general one.
        if (size.failed() || decoder.output_components != 3)
        {
            error = size.getErrorMessage();
            jpeg_destroy_decompress (&decoder);
            return false;
        }

        width = decoder.output_width;
        height = decoder.output_height;
        // Sized before decompression starts, because the rows are written straight into it. The
        // cast comes first so that the product is formed in size_t.
        pixels.resize ((size_t) width * height * 3);

        jpeg_start_decompress (&decoder);

        while (decoder.output_scanline < decoder.output_height)
        {
            // libjpeg advances output_scanline itself, so the row's address is worked out afresh
            // each time round.
            JSAMPROW row = pixels.data() + (size_t) decoder.output_scanline * width * 3;

            // A call that delivers no row would otherwise repeat for ever.
            if (jpeg_read_scanlines (&decoder, &row, 1) != 1)
                break;
        }

        // If the loop stopped before the last row, this call raises a fatal error and the decoder
        // is destroyed at the jump target instead.
        jpeg_finish_decompress (&decoder);
        jpeg_destroy_decompress (&decoder);
        return true;
    }

    // Owns the pixel buffer outside the function that libjpeg's errors jump back into, so the
    // vector is freed normally whether decoding succeeds or not.
    juce::Image decodeJpeg (const void* data, size_t numBytes, juce::String& error)
    {
        std::vector<unsigned char> pixels;
        unsigned int width = 0, height = 0;

        if (! decodeJpegInto (static_cast<const unsigned char*> (data), numBytes, pixels, width, height, error))
            return {};

        // Left uncleared, since the loops below write every pixel. Unlike the PNG buffer, this one
        // holds red first.
        juce::Image image (juce::Image::RGB, (int) width, (int) height, false);
        image.getProperties()->set ("originalImageHadAlpha", false);

        const juce::Image::BitmapData dest (image, juce::Image::BitmapData::writeOnly);
        const auto* src = pixels.data();

        for (int y = 0; y < (int) height; ++y)
        {
            auto* line = dest.getLinePointer (y);

            for (int x = 0; x < (int) width; ++x, src += 3)
                reinterpret_cast<juce::PixelRGB*> (line + x * dest.pixelStride)->setARGB (255, src[0], src[1], src[2]);
        }

        return image;
    }

    //==============================================================================
    bool isGif (const unsigned char* d, size_t numBytes) noexcept
    {
        // The length is tested first, so that memcmp() never reads past a shorter block.
        return numBytes >= 6 && (std::memcmp (d, "GIF87a", 6) == 0 || std::memcmp (d, "GIF89a", 6) == 0);
    }

    /** Reads the codes of a GIF picture's LZW data, least significant bit first. */
    struct GifCodeReader
    {
        // Returns -1, without moving, when fewer bits are left than asked for. Codes may cross
        // bytes: with 0x8c, 0x2d and 3 bits a code, the first is 4, the second 1, and the third
        // takes two bits from the first byte and one from the second, giving 6.
        int read (int numBits) noexcept
        {
            if (bitPosition + (size_t) numBits > 8 * data.size())
                return -1;

            int code = 0;

            for (int i = 0; i < numBits; ++i, ++bitPosition)
                code |= ((data[bitPosition >> 3] >> (bitPosition & 7)) & 1) << i;

            return code;
        }

        // The sub-blocks joined without their length bytes, so that a code may also cross from one
        // block into the next.
        std::vector<unsigned char> data;
        size_t bitPosition = 0;
    };

    /** Decodes the first picture of a GIF. The framework's loader reads before its own block
        buffer for every picture and takes code sizes and palette indexes unchecked, so GIFs
        are decoded here; like the framework's, only the first picture is read.
    */
    juce::Image decodeGif (const unsigned char* d, size_t numBytes, juce::String& error)
    {
        constexpr int maxCodes = 4096;

        // The signature takes 6 bytes and the screen description 7; the flags read from d[10] lie
        // within them.
        if (numBytes < 13)
            return {};

        size_t pos = 13;
        juce::PixelARGB globalPalette[256], localPalette[256];
        // -1 stands for no transparent colour, and 0 global colours for a file without a global
        // palette.
        int numGlobalColours = 0, transparent = -1;

        auto readPalette = [&] (juce::PixelARGB* palette, int numColours)
        {
            // Checked for the whole palette at once, so it is either filled completely or refused.
            // Entries past numColours stay unset, and putPixel() must not use them.
            if (pos + 3 * (size_t) numColours > numBytes)
                return false;

            for (int i = 0; i < numColours; ++i, pos += 3)
                palette[i].setARGB (0xff, d[pos], d[pos + 1], d[pos + 2]);

            return true;
        };

        // The sub-blocks from the position to their empty block, appended to the target when
        // one is given; false when the bytes end first.
        auto readBlocks = [&] (std::vector<unsigned char>* target)
        {
            while (pos < numBytes)
            {
                // Each sub-block starts with its length, so the bytes 3, a, b, c, 0 yield a, b, c
                // and leave the position just after the 0.
                const auto n = (size_t) d[pos++];

                if (n == 0)
                    return true;

                if (pos + n > numBytes)
                    return false;

                if (target != nullptr)
                    target->insert (target->end(), d + pos, d + pos + n);

                pos += n;
            }

            return false;
        };

        if ((d[10] & 0x80) != 0)
        {
            // The low three bits give a power of two, from 2 colours for 0 to 256 for 7, which is
            // the size of the palette arrays.
            numGlobalColours = 2 << (d[10] & 7);

            if (! readPalette (globalPalette, numGlobalColours))
                return {};
        }

        // Steps over extensions until the first picture, which is decoded and returned from inside
        // the loop. Leaving the loop means no picture was found.
        while (pos < numBytes)
        {
            const auto marker = d[pos++];

            if (marker == ';')
                break;

            if (marker == '!')
            {
                if (pos >= numBytes)
                    break;

                const auto type = d[pos++];

                // A graphic control extension names the transparent colour.
                if (type == 0xf9 && pos + 5 <= numBytes && d[pos] >= 4 && (d[pos + 1] & 1) != 0)
                    transparent = d[pos + 4];

                // The test above only looked ahead: the position is still at the first sub-block's
                // length byte, where readBlocks() has to start.
                if (! readBlocks (nullptr))
                    break;

                continue;
            }

            // Unknown bytes between blocks are skipped one at a time until a known marker turns
            // up.
            if (marker != ',')
                continue;

            if (pos + 9 > numBytes)
                break;

            // The first four bytes, the picture's offset on the screen, are passed over: the image
            // is as large as the picture itself.
            const auto width = (int) juce::ByteOrder::littleEndianShort (d + pos + 4);
            const auto height = (int) juce::ByteOrder::littleEndianShort (d + pos + 6);
            const auto flags = d[pos + 8];
            pos += 9;

            const auto size = ImageLoading::checkSize ((juce::uint64) width, (juce::uint64) height);

            if (size.failed())
            {
                error = size.getErrorMessage();
                return {};
            }

            const juce::PixelARGB* palette = globalPalette;
            // Stays 0 when the file has neither palette; every pixel then comes out opaque black.
            auto numColours = numGlobalColours;

            if ((flags & 0x80) != 0)
            {
                numColours = 2 << (flags & 7);

                if (! readPalette (localPalette, numColours))
                    break;

                palette = localPalette;
            }

            if (pos >= numBytes)
                break;

            const int minCodeSize = d[pos++];
            GifCodeReader codes;

            if (! readBlocks (&codes.data))
            {
                error = "The GIF's picture data is cut short";
                return {};
            }

            // Codes start one bit wider than this and may have 12 bits at most, hence the limit of
            // 11. It also keeps the clear and end codes inside the tables.
            if (minCodeSize < 1 || minCodeSize > 11)
            {
                error = "The GIF's picture has a code size of " + juce::String (minCodeSize);
                return {};
            }

            // One code gives at most a dictionary entry's worth of pixels: a picture larger than
            // its codes can fill would take its whole size in memory for a few bytes.
            const auto numCodesAtMost = (juce::uint64) codes.data.size() * 8 / (juce::uint64) (minCodeSize + 1);

            // One byte of data with a minimum code size of 2 holds 8 / 3 = 2 codes, which allows 3
            // * 4096 = 12288 pixels: 100 x 100 passes, 200 x 200 does not.
            if ((juce::uint64) width * (juce::uint64) height > (numCodesAtMost + 1) * (juce::uint64) maxCodes)
            {
                error = "The GIF claims more pixels than its data can hold";
                return {};
            }

            // A transparent index outside the palette counts as none, and the picture becomes
            // plain RGB.
            const auto hasAlpha = juce::isPositiveAndBelow (transparent, numColours);
            // Cleared, unlike the other decoders' images: the codes may end before the picture is
            // full, and the pixels not reached must still have a defined value.
            juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
            image.getProperties()->set ("originalImageHadAlpha", hasAlpha);

            const juce::Image::BitmapData dest (image, juce::Image::BitmapData::writeOnly);
            const bool interlaced = (flags & 0x40) != 0;
            int x = 0, y = 0, pass = 0;
            bool done = false;

            // Writes one pixel and moves x, y and pass to the next place. After the last place
            // done is set, and further pixels of the same code are dropped instead of written
            // outside the image.
            auto putPixel = [&] (int index)
            {
                if (done)
                    return;

                auto* pixel = dest.getPixelPointer (x, y);
                // An index the palette does not cover gives opaque black.
                auto colour = index < numColours ? palette[index] : juce::PixelARGB (0xff, 0, 0, 0);

                if (hasAlpha)
                {
                    if (index == transparent)
                        colour.setARGB (0, 0, 0, 0);

                    colour.premultiply();
                    reinterpret_cast<juce::PixelARGB*> (pixel)->set (colour);
                }
                else
                {
                    reinterpret_cast<juce::PixelRGB*> (pixel)->set (colour);
                }

                if (++x < width)
                    return;

                x = 0;

                if (! interlaced)
                {
                    done = ++y >= height;
                    return;
                }

                // The four passes of an interlaced picture: every 8th row from 0, from 4, every
                // 4th from 2, every 2nd from 1.
                static constexpr int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
                // With a height of 10 the rows come as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. The loop
                // below is needed because a pass can be empty: with a height of 2, rows 4 and 2 do
                // not exist, and row 1 follows row 0.
                y += steps[pass];

                while (y >= height)
                {
                    if (++pass >= 4)
                    {
                        done = true;
                        return;
                    }

                    y = starts[pass];
                }
            };

            // The dictionary: an entry is the string of its prefix code followed by its suffix
            // byte, while codes below the clear code stand for themselves.
            std::vector<int> prefix ((size_t) maxCodes, 0);
            // The stack has one place more than the longest chain walked below, for the chain's
            // first byte.
            std::vector<unsigned char> suffix ((size_t) maxCodes, 0), stack ((size_t) maxCodes + 1, 0);

            const int clearCode = 1 << minCodeSize, endCode = clearCode + 1;
            // With a minimum code size of 2, codes 0 to 3 are colours, 4 clears, 5 ends, 6 is the
            // first free entry and codes start 3 bits wide. A previous of -1 means no string has
            // been read since the last clear.
            int codeSize = minCodeSize + 1, nextCode = clearCode + 2, previous = -1, firstByte = 0;

            while (! done)
            {
                const auto code = codes.read (codeSize);

                // Running out of bits is treated like the end code: what has been drawn so far is
                // kept.
                if (code < 0 || code == endCode)
                    break;

                if (code == clearCode)
                {
                    // The tables need no wiping, as entries from nextCode on cannot be reached
                    // until they are written again.
                    codeSize = minCodeSize + 1;
                    nextCode = clearCode + 2;
                    previous = -1;
                    continue;
                }

                if (previous < 0)
                {
                    // Right after a clear the dictionary is empty, so only a plain colour can come
                    // first. It adds no entry, having no string before it to extend.
                    if (code > clearCode)
                        break;

                    putPixel (code);
                    previous = firstByte = code;
                    continue;
                }

                // A code may name an existing entry or the one about to be added, nothing beyond.
                // This keeps the table indexes in range.
                if (code > nextCode || (code == nextCode && nextCode >= maxCodes))
                    break;

                size_t numStacked = 0;
                auto current = code;

                // The code names the entry this very step will create: the previous string plus
                // its own first byte. With a minimum size of 2, the codes 4, 1, 6 draw 1 and then
                // 1, 1.
                if (code == nextCode)
                {
                    stack[numStacked++] = (unsigned char) firstByte;
                    current = previous;
                }

                // Follows the chain from the string's last byte to its first, so the bytes are
                // stacked in reverse and popped in drawing order. A prefix is always a smaller
                // code than its entry, so the chain ends.
                while (current > endCode && numStacked < (size_t) maxCodes)
                {
                    stack[numStacked++] = suffix[(size_t) current];
                    current = prefix[(size_t) current];
                }

                if (current >= clearCode)
                    break;

                firstByte = current;
                stack[numStacked++] = (unsigned char) current;

                while (numStacked > 0)
                    putPixel (stack[--numStacked]);

                // Comes after the drawing because the new entry, the previous string plus this
                // string's first byte, needs firstByte. A full dictionary stays as it is until a
                // clear code.
                if (nextCode < maxCodes)
                {
                    prefix[(size_t) nextCode] = previous;
                    suffix[(size_t) nextCode] = (unsigned char) firstByte;

                    // The width grows once the next free code no longer fits: when nextCode goes
                    // from 7 to 8, codes change from 3 to 4 bits. It stops at 12.
                    if (++nextCode == (1 << codeSize) && codeSize < 12)
                        ++codeSize;
                }

                previous = code;
            }

            return image;
        }

        return {};
    }
}

// The sides are tested before the area, so the product is formed only from values up to 16384 and
// cannot overflow. 16384 x 4096 is exactly the pixel limit and passes; one more row fails.
juce::Result ImageLoading::checkSize (juce::uint64 width, juce::uint64 height)
{
    if (width == 0 || height == 0)
        return juce::Result::fail ("The picture claims no pixels (" + juce::String (width) + " x " + juce::String (height) + ")");

    if (width > maxSideLength || height > maxSideLength || width * height > maxPixels)
        return juce::Result::fail ("The picture claims " + juce::String (width) + " x " + juce::String (height)
                                   + " pixels; at most " + juce::String (maxSideLength) + " a side and "
                                   + juce::String (maxPixels) + " in all are decoded");

    return juce::Result::ok();
}

// The first byte is not compared, so data with a damaged signature still reaches decodePng(),
// where libpng refuses it, and not the framework's decoder.
bool ImageLoading::isPng (const void* data, size_t numBytes) noexcept
{
    static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    // The framework's own test looks at three letters only: anything it would take is kept here.
    return data != nullptr && numBytes >= 4 && std::memcmp (static_cast<const char*> (data) + 1, signature + 1, 3) == 0;
}

bool ImageLoading::isJpeg (const void* data, size_t numBytes) noexcept
{
    // The framework's test: the start-of-image marker.
    const auto* bytes = static_cast<const unsigned char*> (data);
    // The null and length tests must come before the two bytes are read.
    return data != nullptr && numBytes >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8;
}

juce::Image ImageLoading::loadFrom (const void* data, size_t numBytes, juce::String* errorMessage)
{
    juce::String error;

    // The lambda lets every branch simply return, while the decoders leave their reason in error
    // through the reference.
    const auto image = [&]() -> juce::Image
    {
        if (data == nullptr || numBytes == 0)
            return {};

        if (isPng (data, numBytes))
            return decodePng (data, numBytes, error);

        if (isJpeg (data, numBytes))
            return decodeJpeg (data, numBytes, error);

        const auto* bytes = static_cast<const unsigned char*> (data);

        if (isGif (bytes, numBytes))
            return decodeGif (bytes, numBytes, error);

        return juce::ImageFileFormat::loadFrom (data, numBytes);
    }();

    // Success empties the caller's string, so an old message does not linger. A GIF whose codes
    // ended early counts as success, since its image is valid.
    if (errorMessage != nullptr)
        *errorMessage = image.isValid() ? juce::String() : (error.isNotEmpty() ? error : "The picture is damaged or of an unknown format");

    return image;
}

// A file that cannot be loaded gives an invalid image with no message. The bytes need to live only
// until decoding returns.
juce::Image ImageLoading::loadFrom (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! RegularFile::loadData (file, bytes))
        return {};

    return loadFrom (bytes.getData(), bytes.getSize());
}

} // namespace orvo
