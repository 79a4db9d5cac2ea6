#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Shows a parameter value as text and reads typed text back.

    Parameters, sliders, automation and macro slots, modulation-matrix rows and script
    components hold one by value. It works, in this order of precedence, through a custom
    converter object, a list of item texts (the value is the item index), a named mode with a
    fixed text form, or as a plain number with a suffix. It is stored as a bare mode name or as
    a compressed, base64-encoded description (toString / fromString).
*/
class ValueToTextConverter
{
public:
    /** A converter object that takes precedence over everything else while it exists. */
    class CustomConverter
    {
    public:
        virtual ~CustomConverter() = default;

        virtual juce::String convertToText (double value) = 0;
        virtual double convertToValue (const juce::String& text) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (CustomConverter)
    };

    using ValueToTextFunction = juce::String (*) (double);
    using TextToValueFunction = double (*) (const juce::String&);

    //==============================================================================
    /** Inactive: plain number formatting. */
    ValueToTextConverter() = default;

    /** Active with item texts; the value is the item index. */
    explicit ValueToTextConverter (const juce::StringArray& items);

    /** Active through the custom converter; a null pointer leaves it empty. */
    explicit ValueToTextConverter (CustomConverter* customConverter);

    /** Active with the functions of one of the getModeNames(); inactive for any other name. */
    static ValueToTextConverter createForMode (const juce::String& modeName);

    /** "Frequency", "Time", "TempoSync", "Pan", "NormalizedPercentage", "Decibel", "Semitones". */
    static juce::StringArray getModeNames();

    //==============================================================================
    juce::String getTextForValue (double value) const;
    double getValueForText (const juce::String& text) const;

    /** Lets a std::function of either direction hold a copy of the converter. */
    juce::String operator() (double value) const                  { return getTextForValue (value); }
    double operator() (const juce::String& text) const            { return getValueForText (text); }

    //==============================================================================
    /** Reads a bare mode name or a stored description; anything else gives an inactive converter. */
    static ValueToTextConverter fromString (const juce::String& text);

    /** The items, the active flag, the suffix and the mode as a compressed base64 text. */
    juce::String toString() const;

    //==============================================================================
    bool active = false;
    ValueToTextFunction valueToText = nullptr;
    TextToValueFunction textToValue = nullptr;
    juce::StringArray itemList;
    juce::WeakReference<CustomConverter> customConverter;
    double stepSize = 0.01;
    juce::String suffix;
};

} // namespace orvo
