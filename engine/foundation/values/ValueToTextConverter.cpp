/*
 * Converts parameter values to display text and back, and packs such a converter into a string for
 * storage. Both directions try the same sources in the same order: custom converter, item list,
 * the functions of a named mode, then a plain number. The mode table ties each name to its pair of
 * functions; toString() searches it by function and fromString() by name. An inactive converter
 * skips all of these sources and treats values as plain numbers.
 */
#include "engine/foundation/values/ValueToTextConverter.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/tempo/TempoSyncer.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace
{
    namespace ids
    {
        const juce::Identifier valueConverter ("ValueConverter");
        // toString() writes these names and fromString() looks them up, so renaming one makes that
        // property read as missing in text stored earlier.
        const juce::Identifier items ("items");
        const juce::Identifier active ("active");
        const juce::Identifier suffix ("suffix");
        const juce::Identifier function ("function");
    }

    constexpr int storageCompressionLevel = 19;
    constexpr int maxPlainDecimals = 4;

    /** The nearest whole number, clamped to the int range in double precision first: rounding
        a huge or infinite value straight to an int wraps it to any number of either sign.
    */
    int roundToIntClamped (double x) noexcept
    {
        // NaN fails every comparison and would pass through the clamp unchanged.
        if (std::isnan (x))
            return 0;

        // A double holds both int limits exactly, so 3e9 becomes 2147483647 and still fits after
        // rounding.
        constexpr auto lowest = static_cast<double> (std::numeric_limits<int>::min());
        constexpr auto highest = static_cast<double> (std::numeric_limits<int>::max());
        return juce::roundToInt (juce::jlimit (lowest, highest, x));
    }

    //==============================================================================
    juce::String frequencyToText (double x)
    {
        // The unrounded value picks the form: 25.44 gives "25.4 Hz", 440.4 gives "440 Hz", 1500
        // gives "1.5 kHz", and 999.6 still gives "1000 Hz".
        if (x < 30.0)
            return juce::String (x, 1) + " Hz";

        if (x < 1000.0)
            return juce::String (roundToIntClamped (x)) + " Hz";

        return juce::String (x / 1000.0, 1) + " kHz";
    }

    double textToFrequency (const juce::String& text)
    {
        // A lowercase k anywhere marks kilohertz: "1.5 kHz" gives 1500. Rounded text does not
        // restore the exact value, as 1234 is shown as "1.2 kHz" and comes back as 1200.
        return text.getDoubleValue() * (text.containsChar ('k') ? 1000.0 : 1.0);
    }

    juce::String timeToText (double x)
    {
        // Exactly 1000 stays "1000ms"; 1500 becomes "1.5s".
        if (x > 1000.0)
            return juce::String (x * 0.001, 1) + "s";

        return juce::String (roundToIntClamped (x)) + "ms";
    }

    double textToTime (const juce::String& text)
    {
        // "ms" contains an s as well, so the m has to be ruled out: "1.5s" gives 1500, while
        // "250ms" and a bare "250" give 250.
        const auto inSeconds = text.containsChar ('s') && ! text.containsChar ('m');
        return text.getDoubleValue() * (inSeconds ? 1000.0 : 1.0);
    }

    juce::String tempoToText (double x)
    {
        return TempoSyncer::getTempoName (roundToIntClamped (x));
    }

    double textToTempo (const juce::String& text)
    {
        return TempoSyncer::getTempoIndex (text);
    }

    juce::String panToText (double x)
    {
        if (x == 0.0)
            return "C";

        // The letter carries the side, so the number is written without a sign: -50 gives "50L".
        return juce::String (roundToIntClamped (std::abs (x))) + (x > 0.0 ? "R" : "L");
    }

    double textToPan (const juce::String& text)
    {
        if (text == "C")
            return 0.0;

        const auto value = text.getDoubleValue();
        // This restores the sign that panToText() moved into the letter: "50L" gives -50.
        return text.contains ("L") ? -value : value;
    }

    juce::String percentageToText (double x)
    {
        // The value is a fraction of 1: 0.256 gives "26%", which reads back as 0.26.
        return juce::String (roundToIntClamped (x * 100.0)) + "%";
    }

    double textToPercentage (const juce::String& text)
    {
        return text.getDoubleValue() * 0.01;
    }

    juce::String decibelToText (double x)
    {
        if (x <= -120.0)
            return juce::String ("-INF") + " dB";

        const auto sign = juce::String (x >= 0.0 ? "+" : "");
        // Negative numbers bring their own sign, so only the plus is added: 3 gives "+3.0 dB",
        // -6.5 gives "-6.5 dB" and 20.4 gives "+20 dB".
        const auto number = x < 18.0 ? juce::String (x, 1) : juce::String (roundToIntClamped (x));
        return sign + number + " dB";
    }

    double textToDecibel (const juce::String& text)
    {
        if (text == "-INF")
            return -100.0;

        return text.getDoubleValue();
    }

    juce::String semitonesToText (double x)
    {
        const auto sign = juce::String (x > 0.0 ? "+" : "");
        const auto absolute = std::abs (x);
        // The tolerance hides a tiny excess above a whole number: 2.0004 gives "+2 st", while 1.5
        // gives "+1.50 st".
        const auto isWhole = absolute - std::floor (absolute) < 0.001;
        const auto number = isWhole ? juce::String (roundToIntClamped (x)) : juce::String (x, 2);
        return sign + number + " st";
    }

    double textToSemitones (const juce::String& text)
    {
        return text.getDoubleValue();
    }

    //==============================================================================
    struct Mode
    {
        // The name doubles as the stored form of the function pair, so renaming a mode makes text
        // saved under the old name lose it.
        const char* name;
        ValueToTextConverter::ValueToTextFunction valueToText;
        ValueToTextConverter::TextToValueFunction textToValue;
    };

    // Each valueToText function may appear in one row only, because the search by function returns
    // the first match and toString() stores that row's name.
    const Mode modes[] = {
        { "Frequency",            frequencyToText,  textToFrequency },
        { "Time",                 timeToText,       textToTime },
        { "TempoSync",            tempoToText,      textToTempo },
        { "Pan",                  panToText,        textToPan },
        { "NormalizedPercentage", percentageToText, textToPercentage },
        { "Decibel",              decibelToText,    textToDecibel },
        { "Semitones",            semitonesToText,  textToSemitones },
    };

    const Mode* findMode (const juce::String& name)
    {
        // The comparison is exact and case-sensitive.
        for (const auto& mode : modes)
            if (name == mode.name)
                return &mode;

        return nullptr;
    }

    const Mode* findMode (ValueToTextConverter::ValueToTextFunction function)
    {
        // A converter without a mode has a null function, which must match no row.
        for (const auto& mode : modes)
            if (function != nullptr && function == mode.valueToText)
                return &mode;

        return nullptr;
    }

    using Compressor = zstd::ZCompressor<zstd::NoDictionaryProvider<void>>;
}

//==============================================================================
ValueToTextConverter::ValueToTextConverter (const juce::StringArray& items)
    : active (true),
      itemList (items)
{
}

ValueToTextConverter::ValueToTextConverter (CustomConverter* converter)
    : active (true),
      customConverter (converter)
{
}

ValueToTextConverter ValueToTextConverter::createForMode (const juce::String& modeName)
{
    ValueToTextConverter converter;

    // An unknown name leaves the converter as default-constructed.
    if (const auto* mode = findMode (modeName))
    {
        converter.active = true;
        converter.valueToText = mode->valueToText;
        converter.textToValue = mode->textToValue;
    }

    return converter;
}

juce::StringArray ValueToTextConverter::getModeNames()
{
    juce::StringArray names;

    for (const auto& mode : modes)
        names.add (mode.name);

    return names;
}

//==============================================================================
juce::String ValueToTextConverter::getTextForValue (double value) const
{
    if (! active)
        return juce::String (value, 0);

    if (auto* custom = customConverter.get())
        return custom->convertToText (value);

    if (! itemList.isEmpty())
        return itemList[juce::jlimit (0, itemList.size(), roundToIntClamped (value))];

    if (valueToText != nullptr)
        return valueToText (value);

    // A step of 0 or below has no decimals to derive: show the most that the plain form allows.
    const auto exactDecimals = stepSize > 0.0 ? juce::jlimit (0.0, static_cast<double> (maxPlainDecimals), -std::log10 (stepSize))
                                              : static_cast<double> (maxPlainDecimals);
    // The step sets the precision: 0.01 gives 2 decimals, 0.25 gives 0.6 and rounds to 1, 0.00001
    // gives 5 and is limited to 4, and a step of 10 gives -1 and is raised to 0.
    const auto decimals = juce::roundToInt (exactDecimals);

    // Only this plain form gets the suffix; the other sources return their text complete.
    return juce::String (value, decimals) + suffix;
}

double ValueToTextConverter::getValueForText (const juce::String& text) const
{
    if (active)
    {
        if (auto* custom = customConverter.get())
            return custom->convertToValue (text);

        // The item's position is its value; text that is not in the list gives -1.
        if (! itemList.isEmpty())
            return itemList.indexOf (text);

        if (textToValue != nullptr)
            return textToValue (text);
    }

    // Inactive converters and the plain form end here. Only the leading number is read, so a
    // suffix after it does no harm.
    return text.getDoubleValue();
}

//==============================================================================
juce::String ValueToTextConverter::toString() const
{
    juce::ValueTree description (ids::valueConverter);

    // fromString() splits at line breaks, so an item must not contain one.
    if (! itemList.isEmpty())
        description.setProperty (ids::items, itemList.joinIntoString ("\n"), nullptr);

    description.setProperty (ids::active, active, nullptr);

    if (suffix.isNotEmpty())
        description.setProperty (ids::suffix, suffix, nullptr);

    // A function pointer means nothing in a later run, so its mode name is stored instead. The
    // custom converter and the step size are not written and have their defaults after restoring.
    if (const auto* mode = findMode (valueToText))
        description.setProperty (ids::function, juce::String (mode->name), nullptr);

    juce::MemoryBlock compressed;

    // A failure gives an empty string, which fromString() turns into a default converter.
    if (Compressor (2, storageCompressionLevel).compress (description, compressed).failed())
        return {};

    return compressed.toBase64Encoding();
}

ValueToTextConverter ValueToTextConverter::fromString (const juce::String& text)
{
    if (text.isEmpty())
        return {};

    // A bare mode name is accepted as a short form and has to be tested before the text is decoded
    // as base64.
    if (findMode (text) != nullptr)
        return createForMode (text);

    juce::MemoryBlock compressed;
    juce::ValueTree description;

    // Expanding runs only if decoding succeeded, and a failure of either gives a default
    // converter. The compressor takes the same arguments as in toString().
    if (! Base64Helpers::decodeMemoryBlock (text, compressed)
         || Compressor (2, storageCompressionLevel).expand (compressed, description).failed())
        return {};

    ValueToTextConverter converter;
    // A missing property reads as false, which leaves the converter inactive.
    converter.active = description[ids::active];
    converter.suffix = description[ids::suffix].toString();

    auto items = juce::StringArray::fromLines (description[ids::items].toString());
    // Lines holding only whitespace are dropped too; the positions that remain are the values the
    // items stand for.
    items.removeEmptyStrings (true);
    converter.itemList = items;

    // Without a stored function the name is empty and matches no mode, so both function pointers
    // keep their defaults.
    if (const auto* mode = findMode (description.getProperty (ids::function, juce::String()).toString()))
    {
        converter.valueToText = mode->valueToText;
        converter.textToValue = mode->textToValue;
    }

    return converter;
}

} // namespace orvo
