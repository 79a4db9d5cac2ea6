/*
 * Tests a parameter description in its byte stream, ValueTree and text forms, and the value names,
 * default value call and skew of ParameterInfo. In the stream a list is a row of records that each
 * start with a marker byte; the reader skips bytes that belong to no record and drops a record
 * whose name it can't keep. What it does keep must survive being written and read again unchanged.
 * The last tests cover the skew that puts a chosen centre at the middle of the travel, for
 * ParameterInfo and for the data type alike.
 */
#include "lattix/core/parameter/ParameterData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using lattix::ParameterRange;
using lattix::parameter::ParameterData;
using lattix::parameter::ParameterInfo;

namespace
{
    juce::MemoryBlock streamOf (const ParameterData& d)
    {
        juce::MemoryOutputStream out;
        d.writeToStream (out);
        return out.getMemoryBlock();
    }

    // The fields get distinct values, so that one lost or swapped on the way through a stream
    // shows up in the comparison.
    ParameterData named (const char* name, int index)
    {
        ParameterData d (name, ParameterRange (-2.0, 5.0, 0.5, 0.7));
        d.index = index;
        d.defaultValue = 1.5f;
        d.converter = 2;
        return d;
    }
}

TEST (ParameterData, NamesAreStoredOnlyWhenTheirUtf8FormFits)
{
    ParameterData d;
    // 31 bytes and the closing 0 fill the 32 bytes of id exactly.
    EXPECT_TRUE (d.setId (juce::String::repeatedString ("a", 31)));
    EXPECT_EQ (d.getId().length(), 31);
    EXPECT_EQ (d.id[31], 0);

    // A name that is too long is not cut: setId returns false and also clears the name stored
    // before it.
    EXPECT_FALSE (d.setId (juce::String::repeatedString ("a", 32)));
    EXPECT_TRUE (d.getId().isEmpty());

    // The literal is split before "cole" because a hex escape takes in all hex digits that follow,
    // and c is one. The 17 characters need 22 bytes, and it is the bytes that count against the
    // limit.
    const auto accented = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 \xc3\xa0 l'\xc3\xa9""cole ab\xc3\xa7"));
    ASSERT_LT (accented.getNumBytesAsUTF8(), 32u);
    EXPECT_TRUE (d.setId (accented));
    EXPECT_EQ (d.getId(), accented);

    // The page has a smaller buffer than the id: 15 bytes fit, 16 don't.
    EXPECT_FALSE (d.setPage (juce::String::repeatedString ("p", 16)));
    EXPECT_TRUE (d.setPage (juce::String::repeatedString ("p", 15)));
    // An empty page replaces the 15 letters set above, so the pair holds only the sub group.
    d.setPageAndSubGroup ("", "Filter");
    EXPECT_EQ (d.getPageAndSubGroup(), std::make_pair (juce::String(), juce::String ("Filter")));
}

TEST (ParameterData, ATooLongNameSurvivesConstructionButNotTheStream)
{
    const ParameterData longName (juce::String::repeatedString ("x", 40));
    // hasId stays true after construction although the name was refused, so it doesn't prove that
    // getId has text.
    EXPECT_TRUE (longName.hasId);
    EXPECT_TRUE (longName.getId().isEmpty());

    juce::MemoryInputStream in (streamOf (longName), true);
    const ParameterData read (in);
    // Reading decides by the name found in the stream, so the empty one turns hasId off.
    EXPECT_FALSE (read.hasId);

    EXPECT_TRUE (ParameterData::createList (ParameterData::writeList ({ longName })).isEmpty());
}

TEST (ParameterData, StreamFormRoundTripsAndSkipsStrayBytes)
{
    auto a = named ("Frequency", 3);
    a.setPageAndSubGroup ("Main", "Filter");
    const auto b = named ("Q", 4);

    auto block = streamOf (a);
    // Neither byte is the marker 0x5C, so the reader has to pass over both to find the second
    // record.
    const uint8_t stray[] = { 0x00, 0x41 };
    block.append (stray, sizeof (stray));
    block.append (streamOf (b).getData(), streamOf (b).getSize());

    const auto list = ParameterData::createList (block);
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].getId(), "Frequency");
    EXPECT_EQ (list[0].index, 3);
    EXPECT_EQ (list[0].converter, 2);
    EXPECT_EQ (list[0].getPageAndSubGroup(), std::make_pair (juce::String ("Main"), juce::String ("Filter")));
    EXPECT_EQ (list[0].min, -2.0f);
    EXPECT_EQ (list[0].max, 5.0f);
    EXPECT_EQ (list[0].interval, 0.5f);
    // Exact comparison works because the field already holds 0.7 narrowed to float and the stream
    // keeps that float's bytes.
    EXPECT_EQ (list[0].skew, 0.7f);
    EXPECT_EQ (list[0].defaultValue, 1.5f);
    EXPECT_FALSE (list[0].inverted);    // not part of the stream
    EXPECT_EQ (list[1].getId(), "Q");

    ParameterData::List appended { named ("First", 0) };
    ParameterData::appendFromMemoryBlock (appended, block);
    // Appending keeps what the list held: one entry and two read ones make three.
    EXPECT_EQ (appended.size(), 3);
}

TEST (ParameterData, StreamLayoutHasMarkerFlagsAndPadding)
{
    ParameterData d ("A");
    d.setSubGroup ("G");
    const auto bytes = streamOf (d);
    const auto* p = static_cast<const uint8_t*> (bytes.getData());

    // marker, converter, index, "A\0", flags, "G\0", five floats
    ASSERT_EQ (bytes.getSize(), 1u + 1u + 4u + 2u + 1u + 2u + 20u);
    EXPECT_EQ (p[0], 0x5C);
    // The flags sit at 1 + 1 + 4 + 2 = 8. With a sub group but no page no empty page string is
    // written, so 'G' follows directly.
    EXPECT_EQ (p[8], 0x0F);
    EXPECT_EQ (p[9], 'G');

    // a flags byte with only a high bit set still announces a page and nothing else
    juce::MemoryOutputStream custom;
    custom.writeByte ((char) 0x80);
    custom.writeString ("Page");
    custom.writeString ("NotASubGroup");
    juce::MemoryInputStream in (custom.getMemoryBlock(), true);
    const auto [page, sub] = ParameterData::readPageAndSubGroup (in);
    EXPECT_EQ (page, "Page");
    EXPECT_TRUE (sub.isEmpty());

    struct Case { int numRecords; const char* name; size_t padding; };
    // "A" records are 29 bytes: 4 of them make 116 (a multiple of four), one makes 29
    const Case cases[] = { { 4, "A", 4 }, { 1, "A", 3 } };

    for (const auto& c : cases)
    {
        ParameterData::List list;

        for (int i = 0; i < c.numRecords; ++i)
            list.add (ParameterData (c.name));

        // Without page and sub group a record takes 1 + 1 + 4 + 2 + 1 + 20 = 29 bytes.
        const auto raw = (size_t) c.numRecords * streamOf (ParameterData (c.name)).getSize();
        // The list is filled up to the next multiple of four, and one that is already there gets
        // four more bytes: 29 becomes 32, 116 becomes 120.
        EXPECT_EQ (ParameterData::writeList (list).getSize(), raw + c.padding) << c.numRecords;
    }
}

TEST (ParameterData, TreeFormWritesInvertedRangesSwappedAndReadsConverterNamesExactly)
{
    ParameterData d ("Mix", ParameterRange (0.0, 10.0));
    // Inversion has no property of its own in the tree. It is written as a minimum above the
    // maximum, here 10 and 0, and read back from that order. The default value is not mirrored and
    // stays 4.
    d.inverted = true;
    d.defaultValue = 4.0f;
    d.converter = 6;

    const auto t = d.toValueTree();
    EXPECT_EQ ((double) t["MinValue"], 10.0);
    EXPECT_EQ ((double) t["MaxValue"], 0.0);
    EXPECT_EQ (t["TextToValueConverter"].toString(), "Decibel");
    EXPECT_TRUE (t.hasProperty ("Page") && t.hasProperty ("SubGroup"));
    EXPECT_EQ ((double) t["DefaultValue"], 4.0);

    juce::ValueTree parameters ("Parameters");
    // The tree form keeps an entry without an id, unlike the stream form. It also moves the real
    // parameter to position 1, which is where its index comes from.
    parameters.addChild (juce::ValueTree ("Parameter"), -1, nullptr);
    parameters.addChild (t.createCopy(), -1, nullptr);

    const auto list = ParameterData::createList (parameters);
    ASSERT_EQ (list.size(), 2);
    EXPECT_FALSE (list[0].hasId);
    EXPECT_EQ (list[1].index, 1);
    EXPECT_TRUE (list[1].inverted);
    EXPECT_EQ (list[1].min, 0.0f);
    EXPECT_EQ (list[1].converter, 6);
    EXPECT_EQ (list[1].defaultValue, 4.0f);

    // Converter names are matched with their case, so "decibel" falls back to 0 just like an
    // unknown name.
    for (const char* text : { "Undefined", "decibel", "Nonsense" })
    {
        auto c = t.createCopy();
        c.setProperty ("TextToValueConverter", text, nullptr);
        EXPECT_EQ (ParameterData (c).converter, 0) << text;
    }

    // A tree without a parent has no position to take an index from.
    EXPECT_EQ (ParameterData (juce::ValueTree ("Parameter")).index, -1);
}

TEST (ParameterInfo, ValueNamesSetTheRangeAndChooseTheConverter)
{
    ParameterInfo p ("Mode", ParameterRange (0.0, 5.0, 0.0, 2.0));
    // A single name offers no choice, so the range and skew stay as they were.
    p.setParameterValueNames ({ "Only" });
    EXPECT_EQ (p.max, 5.0f);
    EXPECT_EQ (p.skew, 2.0f);

    // A value is the position of its name, so three names give 0 to 2 in steps of 1. The skew of 2
    // must go back to 1, or the steps would be spread unevenly over the travel.
    p.setParameterValueNames ({ "Low", "Mid", "High" });
    EXPECT_EQ (p.min, 0.0f);
    EXPECT_EQ (p.max, 2.0f);
    EXPECT_EQ (p.interval, 1.0f);
    EXPECT_EQ (p.skew, 1.0f);

    // Value names take precedence over the converter number. Number 6, the decibel text, is used
    // again only once the names are cleared below.
    p.converter = 6;
    p.setParameterValueNames ({ "Off", "On" });
    EXPECT_EQ (p.getConverter().getTextForValue (1.0), "On");

    p.valueNames.clear();
    EXPECT_EQ (p.getConverter().getTextForValue (0.0), orvo::ValueToTextConverter::createForMode ("Decibel").getTextForValue (0.0));

    // The result has the new range and keeps the name.
    const auto widened = p.withRange (ParameterRange (1.0, 3.0));
    EXPECT_EQ (widened.max, 3.0f);
    EXPECT_EQ (widened.getId(), "Mode");
}

TEST (ParameterInfo, DefaultValueReachesTheBoundSetterOnlyWhenBound)
{
    struct Receiver { double value = -1.0; void set (double v) { value = v; } } r;

    ParameterInfo p ("Gain");
    // 0.25 has an exact float form, so the double that reaches the setter compares equal to it.
    p.defaultValue = 0.25f;
    p.callDefaultValue();    // unbound: nothing happens

    // The callback keeps the address of r, so r has to outlive the calls made through p.
    p.callback = lattix::parameter::ParameterCallback::forMember<Receiver, &Receiver::set> (&r);
    p.callDefaultValue();
    EXPECT_EQ (r.value, 0.25);
}

TEST (ParameterData, TextFormNamesPageAndGroupOnlyWhenPresent)
{
    auto d = named ("Freq", 2);
    EXPECT_FALSE (d.toString().contains ("page: "));
    EXPECT_TRUE (d.toString().contains ("index: 2"));
    EXPECT_TRUE (d.toString().contains ("id: Freq"));
    EXPECT_TRUE (d.toString().contains ("converter: Time"));

    d.setSubGroup ("Env");
    EXPECT_TRUE (d.toString().contains ("group: Env"));
}

TEST (ParameterData, ArbitraryBytesReadAsAListThatWritesBackToItself)
{
    // The fixed seed makes each run use the same blocks, so the round number printed on a failure
    // is enough to find the case again.
    juce::Random random (62);
    const auto seed = ParameterData::writeList ({ named ("Frequency", 0), named ("Q", 1) });

    for (int round = 0; round < 2000; ++round)
    {
        // mostly damaged copies of a valid list, some pure noise
        juce::MemoryBlock block (seed);

        if (round % 4 == 0)
            block.setSize ((size_t) random.nextInt (200), true);

        // The limit is drawn again on each pass, so between one and six bytes are written, a few
        // more often than many. An empty block is skipped, as nextInt needs a range above 0.
        for (int i = 0; i < 1 + random.nextInt (6) && block.getSize() > 0; ++i)
            block[(size_t) random.nextInt ((int) block.getSize())] = (char) random.nextInt (256);

        if (round % 4 == 0)
            random.fillBitsRandomly (block.getData(), block.getSize());

        auto list = ParameterData::createList (block);
        // The first read may skip or drop damaged records. The rule under test is that whatever it
        // kept comes through a second trip complete.
        auto again = ParameterData::createList (ParameterData::writeList (list));
        ASSERT_EQ (again.size(), list.size()) << round;

        for (int i = 0; i < list.size(); ++i)
        {
            ASSERT_TRUE (list[i].hasId);
            ASSERT_EQ (again[i].getId(), list[i].getId()) << round;
            ASSERT_EQ (again[i].getPageAndSubGroup(), list[i].getPageAndSubGroup()) << round;
            // Compares the bits and not the numbers, because random bytes can form a NaN, which is
            // unequal to itself. This relies on the five floats lying next to each other in the
            // type, starting with min.
            ASSERT_EQ (std::memcmp (&again.getReference (i).min, &list.getReference (i).min, 5 * sizeof (float)), 0) << round;
        }
    }
}

TEST (ParameterData, ANameThatIsNoValidUtf8IsDroppedWithItsRecord)
{
    juce::MemoryOutputStream out;
    out.writeByte (0x5C);
    out.writeByte (0);
    out.writeInt (0);
    // The array brings its own closing 0, so the flags and floats after it sit where a valid
    // record has them and only the name is wrong.
    const uint8_t invalidName[] = { 0x80, 0x41, 0xFC, 0x42, 0x00 };
    out.write (invalidName, sizeof (invalidName));
    out.writeByte (0);
    for (int i = 0; i < 5; ++i)
        out.writeFloat (0.0f);

    ParameterData ("Valid").writeToStream (out);

    // Dropping the first record must not cost the next one: reading goes on to the marker of
    // "Valid".
    const auto list = ParameterData::createList (out.getMemoryBlock());
    ASSERT_EQ (list.size(), 1);
    EXPECT_EQ (list[0].getId(), "Valid");
}

TEST (ParameterData, NamesInOverlongUtf8FormAreDroppedSoEveryKeptNameWritesBackByteForByte)
{
    const std::vector<std::vector<uint8_t>> names {
        { 0xE0, 0x9F, 0x98 },           // overlong three-byte form of a two-byte character
        { 0xC1, 0x81 },                 // overlong 'A'
        { 0xF0, 0x8F, 0xBF, 0xBF },     // overlong four-byte form
    };

    for (const auto& name : names)
    {
        juce::MemoryOutputStream out;
        out.writeByte ((char) 0x5C);
        out.writeByte (0);
        out.writeInt (0);
        out.write (name.data(), name.size());
        // The first 0 ends the name, the second is a flags byte that announces neither page nor
        // sub group.
        out.writeByte (0);
        out.writeByte (0);

        for (int i = 0; i < 5; ++i)
            out.writeFloat (0.0f);

        const auto list = ParameterData::createList (out.getMemoryBlock());
        EXPECT_TRUE (list.isEmpty()) << juce::String::toHexString (name.data(), (int) name.size());

        // Has a body to run only if the check above failed and a record was kept. It then shows
        // whether that name at least writes back to the same bytes.
        for (const auto& d : list)
        {
            const auto again = ParameterData::createList (ParameterData::writeList ({ d }));
            ASSERT_EQ (again.size(), 1);
            EXPECT_EQ (std::memcmp (again[0].id, d.id, sizeof (d.id)), 0);
        }
    }
}

TEST (ParameterInfo, ASkewForACentrePutsTheCentreAtTheMiddleOfTheTravel)
{
    struct Case { double start, end, centre, skew; };
    // The skew is log (0.5) / log ((centre - start) / (end - start)). For 0 to 250 with centre 50
    // that is log (0.5) / log (0.2) = 0.4307.
    const Case cases[] = {
        { -100.0, 0.0, -12.0, 5.4223 },     // dynamics threshold
        { 0.0, 250.0, 50.0, 0.4307 },       // dynamics attack and release
        { 1.0, 32.0, 4.0, 0.2968 },         // compressor ratio
        { 20.0, 20000.0, 1000.0, 0.2299 },  // oscillator frequency
    };

    for (const auto& c : cases)
    {
        lattix::parameter::ParameterInfo info ("p", lattix::ParameterRange (c.start, c.end));
        info.setSkewForCentre (c.centre);
        EXPECT_NEAR (info.skew, c.skew, 1e-4) << c.centre;

        // the node tables' descriptions give the same skew, and the range maps 0.5 to the centre
        lattix::parameter::data d ("p", lattix::ParameterRange (c.start, c.end));
        d.setSkewForCentre (c.centre);
        // The range holds its skew as a double and ParameterInfo as a float, so the two are equal
        // only after the cast.
        EXPECT_EQ ((float) d.range.skew, info.skew) << c.centre;
        // The tolerance grows with the centre, as float rounding does: about 0.01 at 1000 but
        // 0.00004 at 4.
        EXPECT_NEAR (d.range.convertFrom0to1 (0.5), c.centre, std::abs (c.centre) * 1e-5 + 1e-6) << c.centre;
    }
}

TEST (ParameterInfo, ACentreTheRangeCannotHaveKeepsTheSkew)
{
    struct Case { double start, end, centre; };
    // Each of these makes the ratio (centre - start) / (end - start) fall outside the open
    // interval from 0 to 1, or makes it no number at all, as 0 / 0 does for the empty range.
    const Case cases[] = {
        { 0.0, 250.0, 0.0 },        // at the start: log (0)
        { 0.0, 250.0, 250.0 },      // at the end: log (1) is 0
        { 0.0, 250.0, -10.0 },      // below: log of a negative
        { 0.0, 250.0, 300.0 },      // above
        { 1.0, 1.0, 1.0 },          // an empty range
        { 0.0, 250.0, std::numeric_limits<double>::quiet_NaN() },
        { 0.0, 250.0, std::numeric_limits<double>::infinity() },
    };

    for (const auto& c : cases)
    {
        lattix::parameter::ParameterInfo info ("p", lattix::ParameterRange (c.start, c.end));
        // 0.5 is exact as float and as double, so an untouched skew can be compared with ==.
        info.skew = 0.5f;
        info.setSkewForCentre (c.centre);
        EXPECT_EQ (info.skew, 0.5f) << c.start << ".." << c.end << " centre " << c.centre;

        lattix::parameter::data d ("p", lattix::ParameterRange (c.start, c.end, 0.0, 0.5));
        d.setSkewForCentre (c.centre);
        EXPECT_EQ (d.range.skew, 0.5) << c.start << ".." << c.end << " centre " << c.centre;
        // The range must stay usable after the refused centre, even the empty one from 1 to 1.
        EXPECT_TRUE (std::isfinite (d.range.convertFrom0to1 (0.5))) << c.centre;
    }
}
