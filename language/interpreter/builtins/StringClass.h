#pragma once

#include "language/interpreter/RootObject.h"

namespace orvo
{

/** The methods of every string value, as one dynamic object registered under "String". A call
    such as `s.indexOf ("x")` finds the method here and passes the string as the this-object.
    Strings never change: every method returns a new value. No method raises a script error.
*/
struct OrvoJavascriptEngine::RootObject::StringClass  : public juce::DynamicObject
{
    StringClass();

    /** Blowfish-ECB of the text and a zero byte under the key's first 72 bytes, padded as in
        PKCS #7, in the MemoryBlock base-64 form.
    */
    static juce::String encrypt (const juce::String& text, const juce::String& key);

    /** The text that encrypt() was given, or an empty text when the key is wrong or the cipher
        text is damaged (the padding or the closing zero byte is not there).
    */
    static juce::String decrypt (const juce::String& cipherText, const juce::String& key);

    /** The words of a camel-case text: digit runs and upper-case runs start new words. */
    static juce::StringArray splitCamelCase (const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StringClass)
};

} // namespace orvo
