/*
 * Holds a parameter's description in fixed-size text fields and floats, and converts it to and
 * from a ValueTree and a byte stream. The text helpers at the top keep every field
 * zero-terminated, and either store a text whole or leave the field empty. writeToStream() and the
 * stream constructor must agree on field order byte for byte, and writeList() and
 * appendFromMemoryBlock() build on them for whole lists. ParameterInfo adds value names, which set
 * the range and take precedence when a text converter is chosen.
 */
#include "lattix/core/parameter/ParameterData.h"

#include <cstring>

namespace lattix::parameter
{

namespace
{
    /** Copies the text with its terminating zeros when its UTF-8 form is shorter than the field. */
    template <size_t N>
    bool storeText (char (&field)[N], const juce::String& text) noexcept
    {
        // Clearing first means a rejected text leaves an empty field, not the previous one, and
        // the zeros behind a shorter text terminate it.
        std::memset (field, 0, N);

        const auto numBytes = text.getNumBytesAsUTF8();

        // The byte count excludes the terminator, so a text of exactly N bytes is refused: in a
        // field of 8 bytes, 7 fit.
        if (text.isEmpty() || numBytes >= N)
            return false;

        std::memcpy (field, text.toRawUTF8(), numBytes);
        return true;
    }

    // The search is bounded by the field size, so it never reads beyond the array even if no zero
    // is found.
    template <size_t N>
    juce::String readText (const char (&field)[N])
    {
        size_t length = 0;

        while (length < N && field[length] != 0)
            ++length;

        return juce::String::fromUTF8 (field, (int) length);
    }

    /** Reads a zero-terminated text of the stream form into the field; the whole text is
        consumed, but only a non-empty, valid UTF-8 text shorter than the field is stored
        (JUCE's own text reading copies invalid bytes, whose length it then misjudges).
    */
    template <size_t N>
    bool readText (juce::InputStream& input, char (&field)[N])
    {
        std::memset (field, 0, N);
        char text[N] {};
        size_t length = 0;
        bool fits = true;

        for (;;)
        {
            const auto c = input.readByte();    // 0 past the end

            if (c == 0)
                break;

            // One byte stays free for the terminator. The bytes of a longer text are still read
            // and dropped, as the next field begins right after its zero.
            if (length < N - 1)
                text[length] = c;
            else
                fits = false;

            ++length;
        }

        if (length == 0 || ! fits || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
            return false;

        // JUCE also accepts overlong forms and surrogates, which it writes back as other
        // bytes; only a text that survives decoding unchanged is kept.
        const auto decoded = juce::String::fromUTF8 (text, (int) length);

        if (decoded.getNumBytesAsUTF8() != length || std::memcmp (decoded.toRawUTF8(), text, length) != 0)
            return false;

        std::memcpy (field, text, length);
        return true;
    }

    // Each flag fills one half of the byte: 0xF0 means only a page follows, 0x0F only a subgroup,
    // 0xFF both, 0 neither. Readers accept any set bit in the half concerned.
    constexpr uint8_t pageFlag = 0xF0;
    constexpr uint8_t subGroupFlag = 0x0F;
}

const juce::StringArray& ParameterData::getConverterNames()
{
    // The position in this list is the converter number that is stored and streamed, so reordering
    // the names would change the meaning of saved data. "Undefined" stands at both ends; a search
    // by name finds the one at 0.
    static const juce::StringArray names { "Undefined", "Frequency", "Time", "TempoSync", "Pan",
                                           "NormalizedPercentage", "Decibel", "Undefined" };
    return names;
}

ParameterData::ParameterData (const juce::String& name)
{
    setId (name);
    hasId = name.isNotEmpty();
}

ParameterData::ParameterData (const juce::String& name, const ParameterRange& r)
    : ParameterData (name)
{
    setRange (r);
}

ParameterData::ParameterData (const juce::ValueTree& parameterTree)
{
    const auto parent = parameterTree.getParent();
    // The index is the position among the parent's children; a tree without a parent gets -1.
    index = parent.isValid() ? parent.indexOf (parameterTree) : -1;

    // An empty name, or one too long for the field, leaves the parameter without an id.
    hasId = setId (parameterTree[PropertyIds::ID].toString());
    setPageAndSubGroup (parameterTree[PropertyIds::Page].toString(), parameterTree[PropertyIds::SubGroup].toString());
    setRange (ParameterRange::fromValueTree (parameterTree, RangeIdSet::lattix));
    // The default is taken from the tree's Value property, and toValueTree() writes it back to
    // both Value and DefaultValue.
    defaultValue = (float) (double) parameterTree[PropertyIds::Value];

    const auto c = getConverterNames().indexOf (parameterTree[PropertyIds::TextToValueConverter].toString());
    // An unknown converter name gives -1 from the search and is stored as 0, "Undefined".
    converter = (uint8_t) juce::jmax (0, c);
}

// Reads one entry in the order writeToStream() writes it. If the first byte isn't the marker, only
// that byte is consumed and the other members keep their initial values.
ParameterData::ParameterData (juce::InputStream& input)
{
    if ((uint8_t) input.readByte() != streamMarker)
        return;

    hasId = true;
    converter = (uint8_t) input.readByte();
    index = input.readInt();

    // A bad id only clears the flag; reading goes on, so that the stream ends up at the start of
    // the next entry and the list reader can drop just this one.
    if (! readText (input, id))
        hasId = false;

    const auto flags = (uint8_t) input.readByte();

    // An unusable page or subgroup text is left empty and doesn't invalidate the entry.
    if ((flags & pageFlag) != 0)
        readText (input, page);

    if ((flags & subGroupFlag) != 0)
        readText (input, subGroup);

    min = input.readFloat();
    max = input.readFloat();
    defaultValue = input.readFloat();
    skew = input.readFloat();
    interval = input.readFloat();
}

//==============================================================================
bool ParameterData::setId (const juce::String& name) noexcept        { return storeText (id, name); }
bool ParameterData::setPage (const juce::String& text) noexcept      { return storeText (page, text); }
bool ParameterData::setSubGroup (const juce::String& text) noexcept  { return storeText (subGroup, text); }

void ParameterData::setPageAndSubGroup (const juce::String& p, const juce::String& s) noexcept
{
    clearPageAndSubGroup();
    setPage (p);
    setSubGroup (s);
}

std::pair<juce::String, juce::String> ParameterData::getPageAndSubGroup() const
{
    return { readText (page), readText (subGroup) };
}

void ParameterData::clearId() noexcept  { std::memset (id, 0, sizeof (id)); }

void ParameterData::clearPageAndSubGroup() noexcept
{
    std::memset (page, 0, sizeof (page));
    std::memset (subGroup, 0, sizeof (subGroup));
}

juce::String ParameterData::getId() const  { return readText (id); }

void ParameterData::setRange (const ParameterRange& r) noexcept
{
    // Ranges are kept as floats here although ParameterRange works in doubles, so values are
    // rounded to float precision; toRange() widens them again but can't restore the lost digits.
    min = (float) r.start;
    max = (float) r.end;
    interval = (float) r.interval;
    skew = (float) r.skew;
    inverted = r.inverted;
}

ParameterRange ParameterData::toRange() const noexcept
{
    ParameterRange r;
    r.start = (double) min;
    r.end = (double) max;
    r.skew = (double) skew;
    r.interval = (double) interval;
    r.inverted = inverted;
    return r;
}

juce::ValueTree ParameterData::toValueTree() const
{
    juce::ValueTree t (PropertyIds::Parameter);
    ParameterRange::storeToValueTree (t, toRange(), nullptr, RangeIdSet::lattix);
    t.setProperty (PropertyIds::ID, getId(), nullptr);
    // The converter number may come from a stream unchecked, so one past the end of the list is
    // written as an empty text.
    t.setProperty (PropertyIds::TextToValueConverter, converter < getConverterNames().size() ? getConverterNames()[converter] : juce::String(), nullptr);

    const auto [p, s] = getPageAndSubGroup();
    t.setProperty (PropertyIds::Page, p, nullptr);
    t.setProperty (PropertyIds::SubGroup, s, nullptr);
    t.setProperty (PropertyIds::Value, (double) defaultValue, nullptr);
    t.setProperty (PropertyIds::DefaultValue, (double) defaultValue, nullptr);
    return t;
}

juce::String ParameterData::toString() const
{
    juce::String s;
    s << "index: " << index << ", id: " << getId() << ", min: " << min << ", max: " << max
      << ", converter: " << getConverterNames()[converter];

    const auto [p, g] = getPageAndSubGroup();

    if (p.isNotEmpty() || g.isNotEmpty())
        s << ", page: " << p << ", group: " << g;

    return s;
}

// The order is marker, converter, index, id, page and subgroup, then five floats. A change here
// needs the same change in the stream constructor, or each following field is read from the wrong
// byte.
void ParameterData::writeToStream (juce::OutputStream& output) const
{
    output.writeByte ((char) streamMarker);
    output.writeByte ((char) converter);
    output.writeInt (index);
    output.writeString (getId());

    const auto [p, s] = getPageAndSubGroup();
    writePageAndSubGroup (output, p, s);

    output.writeFloat (min);
    output.writeFloat (max);
    output.writeFloat (defaultValue);
    output.writeFloat (skew);
    output.writeFloat (interval);
}

//==============================================================================
ParameterData::List ParameterData::createList (const juce::ValueTree& parametersTree)
{
    List list;

    for (auto c : parametersTree)
        list.add (ParameterData (c));

    return list;
}

ParameterData::List ParameterData::createList (const juce::MemoryBlock& block)
{
    List list;
    appendFromMemoryBlock (list, block);
    return list;
}

// Appends to what the list already holds. Each pass consumes at least one byte, so the loop ends
// for any content, and bytes that start no entry, such as trailing padding, are skipped one at a
// time.
void ParameterData::appendFromMemoryBlock (List& list, const juce::MemoryBlock& block)
{
    juce::MemoryInputStream input (block, false);

    while (! input.isExhausted())
    {
        ParameterData d (input);

        if (d.hasId)
            list.add (d);
    }
}

juce::MemoryBlock ParameterData::writeList (const List& list)
{
    juce::MemoryOutputStream output;

    for (const auto& d : list)
        d.writeToStream (output);

    // Fills up to a multiple of 4 and adds at least one zero: 10 bytes get 2, while 12 bytes get 4
    // and become 16. An empty list gives a block of 4 zeros.
    const auto padding = 4 - (int) (output.getDataSize() % 4);

    for (int i = 0; i < padding; ++i)
        output.writeByte (0);

    return output.getMemoryBlock();
}

// Only non-empty texts are written, so a parameter with neither takes up just the flag byte.
void ParameterData::writePageAndSubGroup (juce::OutputStream& output, const juce::String& p, const juce::String& s)
{
    uint8_t flags = 0;

    if (p.isNotEmpty())  flags |= pageFlag;
    if (s.isNotEmpty())  flags |= subGroupFlag;

    output.writeByte ((char) flags);

    if (p.isNotEmpty())  output.writeString (p);
    if (s.isNotEmpty())  output.writeString (s);
}

std::pair<juce::String, juce::String> ParameterData::readPageAndSubGroup (juce::InputStream& input)
{
    // A temporary entry supplies the fields, so the same length limits and UTF-8 checks apply as
    // in the stream constructor, and a rejected text comes back empty.
    ParameterData d;
    const auto flags = (uint8_t) input.readByte();

    if ((flags & pageFlag) != 0)
        readText (input, d.page);

    if ((flags & subGroupFlag) != 0)
        readText (input, d.subGroup);

    return d.getPageAndSubGroup();
}

//==============================================================================
ParameterInfo ParameterInfo::withRange (const ParameterRange& r) const
{
    auto copy = *this;
    copy.setRange (r);
    return copy;
}

void ParameterInfo::setParameterValueNames (const juce::StringArray& names)
{
    valueNames = names;

    // Three names give the range 0 to 2 in steps of 1, so each value is an index into the names.
    // With fewer than two names the range stays as it was, since a single name would span 0 to 0.
    if (names.size() >= 2)
    {
        min = 0.0f;
        max = (float) (names.size() - 1);
        interval = 1.0f;
        skew = 1.0f;
        inverted = false;
    }
}

orvo::ValueToTextConverter ParameterInfo::getConverter() const
{
    // Value names win over the converter number.
    if (! valueNames.isEmpty())
        return orvo::ValueToTextConverter (valueNames);

    // Numbers 1 to 6 are the named converters; both "Undefined" entries, 0 and 7, and any larger
    // number give a default-constructed converter.
    if (converter >= 1 && converter <= 6)
        return orvo::ValueToTextConverter::createForMode (getConverterNames()[converter]);

    return {};
}

} // namespace lattix::parameter
