/*
 * Registers the functions that scripts call on a string and implements the longer ones: case
 * conversion, camel case splitting and Blowfish encryption to and from text. Each registered
 * function reads the string from the call's this-object and its arguments through small helpers
 * that tolerate missing ones, then returns a new value; the script's own string is not changed.
 * encrypt() and decrypt() share the key setup and the block loop, and must agree on the layout of
 * text, zero byte and padding.
 */
#include "language/interpreter/builtins/StringClass.h"

#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/helpers/JsonReader.h"
#include <juce_cryptography/juce_cryptography.h>

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

// Named, as the area is compiled as one unit.
namespace StringClassHelpers
{
    using Args = juce::var::NativeFunctionArgs;

    // Counted in UTF-8 bytes, not characters; makeCipher() ignores what lies beyond. Another limit
    // would key the cipher differently for longer keys, and texts encrypted before could no longer
    // be deciphered.
    constexpr int maxKeyBytes = 72;
    constexpr size_t blowfishBlockSize = 8;

    juce::String thisText (const Args& a)               { return a.thisObject.toString(); }
    // A missing argument becomes an empty var, which textArg() reads as an empty text and intArg()
    // as 0. The functions below therefore need no check of the argument count.
    juce::var arg (const Args& a, int index)            { return index < a.numArguments ? a.arguments[index] : juce::var(); }
    juce::String textArg (const Args& a, int index)     { return arg (a, index).toString(); }
    int intArg (const Args& a, int index)               { return (int) arg (a, index); }

    /** Upper or lower case of every character, not only of ASCII ones: juce's conversion goes
        through the C library's current locale, which is "C" (ASCII only) unless the process set
        another. The C library's UTF-8 tables are used through a locale object of their own.
    */
    juce::String changeCase (const juce::String& text, bool toUpper)
    {
        // Created once, on the first call, and kept for the rest of the process. The current
        // locale of the process is left alone, so other code that depends on it sees no change.
        static const locale_t utf8 = newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);

        // Where the system has no such locale, juce's own conversion takes over.
        if (utf8 == (locale_t) 0)
            return toUpper ? text.toUpperCase() : text.toLowerCase();

        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8() + 8);

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            // This makes the result longer than the input: a text of six characters with one sharp
            // s gives seven.
            if (toUpper && c == 0xdf)       // the sharp s has no single upper case letter
                result << "SS";
            else
                result += (juce::juce_wchar) (toUpper ? towupper_l ((wint_t) c, utf8) : towlower_l ((wint_t) c, utf8));
        }

        return result;
    }

    juce::BlowFish makeCipher (const juce::String& key)
    {
        // The pointer refers to memory owned by key, which outlives its use here because the
        // cipher is built before the function returns.
        const auto utf8 = key.toRawUTF8();
        const auto numBytes = juce::jmin ((int) key.getNumBytesAsUTF8(), maxKeyBytes);

        // An empty key would leave the cipher unkeyed: key it with one zero byte instead.
        static const char zero = 0;
        return numBytes > 0 ? juce::BlowFish (utf8, numBytes) : juce::BlowFish (&zero, 1);
    }

    // Every 8-byte block on its own (electronic code book), each read as two little-endian
    // 32-bit words.
    void applyToBlocks (juce::MemoryBlock& block, const juce::BlowFish& cipher, bool encipher)
    {
        auto* bytes = static_cast<juce::uint8*> (block.getData());

        // Handles full blocks only; a shorter rest would stay as it is. encrypt() pads to a
        // multiple of 8 and decrypt() rejects other sizes, so no rest occurs.
        for (size_t i = 0; i + blowfishBlockSize <= block.getSize(); i += blowfishBlockSize)
        {
            auto left = juce::ByteOrder::littleEndianInt (bytes + i);
            auto right = juce::ByteOrder::littleEndianInt (bytes + i + 4);

            if (encipher)
                cipher.encrypt (left, right);
            else
                cipher.decrypt (left, right);

            // Puts the words back into little-endian order before they are copied, so an encrypted
            // text is the same on every platform.
            left = juce::ByteOrder::swapIfBigEndian (left);
            right = juce::ByteOrder::swapIfBigEndian (right);
            std::memcpy (bytes + i, &left, 4);
            std::memcpy (bytes + i + 4, &right, 4);
        }
    }
}

using namespace StringClassHelpers;

//==============================================================================
juce::String RootObject::StringClass::encrypt (const juce::String& text, const juce::String& key)
{
    const auto textSize = text.getNumBytesAsUTF8() + 1;     // with the closing zero byte
    // The padding is 1 to 8 bytes, never 0, so decrypt() can always read its length from the last
    // byte. "abc" has textSize 4 and gets 4 bytes, a block of 8; a text of 7 bytes has textSize 8
    // and gets 8 more, a block of 16.
    const auto padding = (juce::uint8) (blowfishBlockSize - textSize % blowfishBlockSize);

    // The block starts zeroed and only textSize - 1 bytes are copied in, which leaves the closing
    // zero byte in place.
    juce::MemoryBlock block (textSize + padding, true);
    block.copyFrom (text.toRawUTF8(), 0, textSize - 1);

    auto* bytes = static_cast<juce::uint8*> (block.getData());

    for (auto i = textSize; i < block.getSize(); ++i)
        bytes[i] = padding;

    applyToBlocks (block, makeCipher (key), true);
    // This is juce's own text form, the byte count and a dot before the characters, and not
    // standard Base64. A change here has to be matched by the decoding in decrypt().
    return block.toBase64Encoding();
}

juce::String RootObject::StringClass::decrypt (const juce::String& cipherText, const juce::String& key)
{
    juce::MemoryBlock block;

    if (! Base64Helpers::decodeMemoryBlock (cipherText, block))
        return {};

    const auto size = block.getSize();

    // Makes sure that a last byte exists to read the padding from and that the block loop
    // deciphers every byte.
    if (size == 0 || size % blowfishBlockSize != 0)
        return {};

    applyToBlocks (block, makeCipher (key), false);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // A wrong key or a damaged text shows in the padding (every pad byte holds the pad length)
    // and in the zero byte that encrypt() stores before it. Either missing means failure, which
    // the caller must be able to tell from a deciphered text: the answer is then empty.
    const auto padding = (size_t) bytes[size - 1];

    // The last test keeps textSize at 1 or more. Without it, a single block ending in 8 would give
    // textSize 0, and the check of the zero byte would read in front of the block.
    if (padding == 0 || padding > blowfishBlockSize || padding >= size)
        return {};

    for (auto i = size - padding; i < size; ++i)
        if (bytes[i] != padding)
            return {};

    const auto textSize = size - padding;

    if (bytes[textSize - 1] != 0)
        return {};

    const auto* text = reinterpret_cast<const char*> (bytes);
    // The length is bounded by textSize, so the search for the end cannot run into the padding.
    return juce::String::fromUTF8 (text, (int) strnlen (text, textSize));
}

// Starts a new word at each run of digits or of capitals; the lower case letters that follow stay
// with that run. "myValue12DB" gives my, Value, 12, DB, while "HTTPServer" stays one word because
// its capitals form a single run. Blanks are removed first and do not separate words: "my value"
// gives myvalue.
juce::StringArray RootObject::StringClass::splitCamelCase (const juce::String& text)
{
    const auto stripped = text.removeCharacters (" \t\n\r");
    juce::StringArray words;
    juce::String current;

    for (auto p = stripped.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = *p;

        if (juce::CharacterFunctions::isDigit (c) || juce::CharacterFunctions::isUpperCase (c))
        {
            const bool digits = juce::CharacterFunctions::isDigit (c);

            if (current.isNotEmpty())
                words.add (std::exchange (current, {}));

            // Takes the whole run of the same kind. The first character is known to match, so at
            // least one is consumed and the outer loop moves on.
            while (! p.isEmpty() && (digits ? juce::CharacterFunctions::isDigit (*p) : juce::CharacterFunctions::isUpperCase (*p)))
                current << juce::String::charToString (p.getAndAdvance());

            continue;
        }

        current << juce::String::charToString (p.getAndAdvance());
    }

    if (current.isNotEmpty())
        words.add (current);

    return words;
}

//==============================================================================
RootObject::StringClass::StringClass()
{
    using V = juce::var;

    // A negative start counts as 0 and the end is exclusive: "hello" with -2 and 3 gives "hel".
    setMethod ("substring", [] (const Args& a) -> V
    {
        return thisText (a).substring (juce::jmax (0, intArg (a, 0)), intArg (a, 1));
    });

    setMethod ("indexOf", [] (const Args& a) -> V { return thisText (a).indexOf (textArg (a, 0)); });

    // An index outside the text gives an empty string here, and 0 in charCodeAt below.
    setMethod ("charAt", [] (const Args& a) -> V
    {
        const auto text = thisText (a);
        const auto index = intArg (a, 0);
        return juce::isPositiveAndBelow (index, text.length()) ? text.substring (index, index + 1) : juce::String();
    });

    setMethod ("charCodeAt", [] (const Args& a) -> V
    {
        const auto text = thisText (a);
        const auto index = intArg (a, 0);
        return juce::isPositiveAndBelow (index, text.length()) ? (int) text[index] : 0;
    });

    setMethod ("fromCharCode", [] (const Args& a) -> V
    {
        const auto code = (juce::juce_wchar) intArg (a, 0);
        // Code 0 would be the terminator of a string, so it gives the empty string.
        return code == 0 ? juce::String() : juce::String::charToString (code);
    });

    // Replaces every occurrence, with case mattering. An empty search text returns the string
    // unchanged.
    setMethod ("replace", [] (const Args& a) -> V
    {
        const auto find = textArg (a, 0);
        return find.isEmpty() ? thisText (a) : thisText (a).replace (find, textArg (a, 1));
    });

    setMethod ("split", [] (const Args& a) -> V
    {
        const auto text = thisText (a);
        const auto separator = textArg (a, 0);
        juce::Array<juce::var> pieces;

        if (text.isEmpty())
            return pieces;

        if (separator.isEmpty())
        {
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
                pieces.add (juce::String::charToString (p.getAndAdvance()));

            return pieces;
        }

        // Only the first character of the separator cuts: "a--b" split at "--" gives "a", an empty
        // piece and "b".
        const auto cut = separator[0];
        auto start = text.getCharPointer();

        for (auto p = start;; )
        {
            // The end of the text closes a piece just as a separator does, so a trailing separator
            // yields a last empty piece: "a,b," gives "a", "b" and "".
            if (p.isEmpty() || *p == cut)
            {
                pieces.add (juce::String (start, p));

                if (p.isEmpty())
                    break;

                ++p;
                start = p;
                continue;
            }

            ++p;
        }

        return pieces;
    });

    setMethod ("splitCamelCase", [] (const Args& a) -> V
    {
        juce::Array<juce::var> words;

        for (const auto& w : splitCamelCase (thisText (a)))
            words.add (w);

        return words;
    });

    setMethod ("lastIndexOf", [] (const Args& a) -> V { return thisText (a).lastIndexOf (textArg (a, 0)); });
    setMethod ("toLowerCase", [] (const Args& a) -> V { return changeCase (thisText (a), false); });
    setMethod ("toUpperCase", [] (const Args& a) -> V { return changeCase (thisText (a), true); });

    setMethod ("capitalize", [] (const Args& a) -> V
    {
        const auto text = thisText (a);

        if (text.isEmpty())
            return text;

        juce::StringArray words;
        words.addTokens (text, " ", {});

        // Blanks in a row produce empty words. They are skipped here but stay in the list, so
        // joining restores the original spacing: "big  red" becomes "Big  Red". Letters after the
        // first keep their case.
        for (auto& w : words)
            if (w.isNotEmpty())
                w = changeCase (w.substring (0, 1), true) + w.substring (1);

        return words.joinIntoString (" ");
    });

    setMethod ("parseAsJSON", [] (const Args& a) -> V { return JsonReader::parse (thisText (a)); });
    setMethod ("trim", [] (const Args& a) -> V { return thisText (a).trim(); });

    setMethod ("concat", [] (const Args& a) -> V
    {
        auto text = thisText (a);

        for (int i = 0; i < a.numArguments; ++i)
            text << a.arguments[i].toString();

        return text;
    });

    setMethod ("encrypt", [] (const Args& a) -> V { return encrypt (thisText (a), textArg (a, 0)); });
    setMethod ("decrypt", [] (const Args& a) -> V { return decrypt (thisText (a), textArg (a, 0)); });
    setMethod ("contains", [] (const Args& a) -> V { return thisText (a).contains (textArg (a, 0)); });
    setMethod ("getTrailingIntValue", [] (const Args& a) -> V { return thisText (a).getTrailingIntValue(); });
    // Reads 64 bits, so "3000000000" keeps its value; getTrailingIntValue above gives a 32-bit int
    // from the digits at the end, 12 for "Knob12".
    setMethod ("getIntValue", [] (const Args& a) -> V { return thisText (a).getLargeIntValue(); });
    setMethod ("hash", [] (const Args& a) -> V { return thisText (a).hashCode64(); });

    // The two flags leave the searched text out of the result and make case matter, here and in
    // the three functions below. For "a.b.c" and "." the four give "b.c", "c", "a" and "a.b". When
    // nothing is found, juce returns an empty string from this one and the whole text from the
    // other three.
    setMethod ("fromFirstOccurrenceOf", [] (const Args& a) -> V
    {
        return thisText (a).fromFirstOccurrenceOf (textArg (a, 0), false, false);
    });

    setMethod ("fromLastOccurrenceOf", [] (const Args& a) -> V
    {
        return thisText (a).fromLastOccurrenceOf (textArg (a, 0), false, false);
    });

    setMethod ("upToFirstOccurrenceOf", [] (const Args& a) -> V
    {
        return thisText (a).upToFirstOccurrenceOf (textArg (a, 0), false, false);
    });

    setMethod ("upToLastOccurrenceOf", [] (const Args& a) -> V
    {
        return thisText (a).upToLastOccurrenceOf (textArg (a, 0), false, false);
    });
}

} // namespace orvo
