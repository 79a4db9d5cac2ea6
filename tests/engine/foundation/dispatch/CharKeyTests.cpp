/*
 * Pins down how dispatch keys hash and match text, and how StringBuilder manages its buffer. Keys
 * match by hash, with the wildcard and the invalid state as special cases, so expected hashes are
 * written out as numbers, and an id must agree with a path level parsed from the same text. The
 * builder tests follow text between inline and heap storage.
 */
#include "engine/foundation/dispatch/DispatchPath.h"
#include "engine/foundation/dispatch/StringBuilder.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::dispatch;

TEST (HashedCharPtr, HashesEveryByteAsASignedCharTimes31)
{
    struct Case { const char* text; juce::int32 hash; };

    // The hash starts at 0 and becomes hash * 31 + byte: "ab" gives 97 * 31 + 98 = 3105. Signed,
    // the bytes of é are -61 and -87, so -61 * 31 - 87 = -1978. "modules" is long enough to wrap
    // around in 32 bits.
    const Case cases[] = {
        { "",        0 },
        { "a",       97 },
        { "ab",      3105 },
        { "modules", 1227433863 },
        { "\xc3\xa9", -1978 },     // é: bytes above 127 count as negative
    };

    for (const auto& c : cases)
        EXPECT_EQ (HashedCharPtr (c.text).getHash(), c.hash) << c.text;
}

TEST (HashedCharPtr, LoneStarFromACStringIsTheWildcardButNotFromAJuceString)
{
    const HashedCharPtr fromC ("*");
    EXPECT_TRUE (fromC.isWildcard());
    EXPECT_EQ (fromC.getHash(), 42);

    // The type decides, not the text, so an id that happens to be a star stays an ordinary key.
    const HashedCharPtr fromString (juce::String ("*"));
    EXPECT_FALSE (fromString.isWildcard());
    EXPECT_EQ (fromString.getType(), CharPtr::Type::JuceString);

    EXPECT_EQ (HashedCharPtr ("**").getType(), CharPtr::Type::RawString);
}

TEST (HashedCharPtr, MatchesByHashOrWildcardAndNeverWhenInvalid)
{
    struct Case { HashedCharPtr a, b; bool matches; };

    // The wildcard works from either side, but being invalid outranks it, and two invalid keys do
    // not match each other.
    const Case cases[] = {
        { HashedCharPtr ("gain"),   HashedCharPtr (juce::String ("gain")), true },
        { HashedCharPtr ("gain"),   HashedCharPtr ("pan"),                 false },
        { HashedCharPtr::wildcard(), HashedCharPtr ("pan"),                true },
        { HashedCharPtr ("pan"),    HashedCharPtr::wildcard(),             true },
        { HashedCharPtr(),          HashedCharPtr::wildcard(),             false },
        { HashedCharPtr(),          HashedCharPtr(),                       false },
        { HashedCharPtr (""),       HashedCharPtr(),                       false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.a.matches (c.b), c.matches) << c.a.toString() << " / " << c.b.toString();
}

TEST (HashedCharPtr, KeyFromAJuceStringKeepsItsTextAliveAndCoversItsUtf8Bytes)
{
    auto text = std::make_unique<juce::String> (juce::CharPointer_UTF8 ("Gain \xc3\xbc"));
    const HashedCharPtr key (*text, CharPtr::Type::Identifier);
    // With the string gone, the checks below hold only if the key keeps the text itself.
    text.reset();

    EXPECT_EQ (key.length(), 7u);
    EXPECT_EQ (key.getHash(), 1465555066);
    EXPECT_EQ (key.toString(), juce::String (juce::CharPointer_UTF8 ("Gain \xc3\xbc")));
}

TEST (HashedCharPtr, NonAsciiIdMatchesAPathParsedFromTheSameText)
{
    const juce::String id (juce::CharPointer_UTF8 ("Sinus \xc3\xa4\xc3\xb6"));
    const DispatchPath path ("modules." + id + ".*.*");

    EXPECT_TRUE (path[DispatchPath::sourceLevel].matches (HashedCharPtr (id, CharPtr::Type::Identifier)));
    // The ASCII part alone must not match, so the bytes after it have to count.
    EXPECT_FALSE (path[DispatchPath::sourceLevel].matches (HashedCharPtr ("Sinus ")));
}

//==============================================================================
TEST (StringBuilder, GrowsInlineBelow64BytesAndToExactlyTheNeededHeapSizeAbove)
{
    StringBuilder b;
    b.appendCString ("abc");
    EXPECT_EQ (b.getCapacity(), 4u);
    EXPECT_FALSE (b.usesHeap());

    const std::string sixty (60, 'x');
    b.appendCString (sixty.c_str());
    // Capacity includes the terminator: 3 + 60 + 1 = 64, which is already on the heap; "-12" then
    // makes it 67.
    EXPECT_EQ (b.length(), 63u);
    EXPECT_EQ (b.getCapacity(), 64u);
    EXPECT_TRUE (b.usesHeap());

    b.appendInt (-12);
    EXPECT_EQ (b.getCapacity(), 67u);
    EXPECT_EQ (b.toString(), "abc" + juce::String (sixty) + "-12");
    EXPECT_EQ (b.get()[b.length()], 0);
}

TEST (StringBuilder, ShrinkingBackToInlineKeepsTheTextWhenAsked)
{
    StringBuilder b (100);
    b.appendString ("hello");
    ASSERT_TRUE (b.usesHeap());

    b.setCapacity (10, true);
    EXPECT_FALSE (b.usesHeap());
    EXPECT_STREQ (b.get(), "hello");

    // Without the request to keep it, the text is dropped even though "hello" would fit.
    b.setCapacity (80, false);
    EXPECT_TRUE (b.isEmpty());
    EXPECT_STREQ (b.get(), "");
}

TEST (StringBuilder, AppendsSpansIntegersAndItsOwnText)
{
    StringBuilder b;
    const char* text = "one.two";
    b.appendCharPtr (CharPtr (text + 4, text + 7)).appendCString (" ").appendInt (42);
    EXPECT_STREQ (b.get(), "two 42");

    // The length doubles from 6 to 192. Going from 48 to 96 characters moves the text to the heap
    // while the old buffer is still the source.
    for (int i = 0; i < 5; ++i)
        b.appendCString (b.get());   // grows while reading its own text

    EXPECT_EQ (b.length(), 6u * 32u);

    const StringBuilder copy (b);
    EXPECT_NE (copy.get(), b.get());
    EXPECT_EQ (copy.toString(), b.toString());
}
