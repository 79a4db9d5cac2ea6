#pragma once

#include "language/interpreter/ScriptingObject.h"

#include <juce_graphics/juce_graphics.h>

namespace orvo
{
namespace ScriptingApi
{

/** The script's "Colours" object: arithmetic on colours given as 32-bit ARGB numbers. Every
    result is the ARGB value read as a signed 32-bit integer, as scripts store colours.
*/
class Colours  : public ConstScriptingObject
{
public:
    Colours();

    juce::Identifier getObjectName() const override;

    /** A script value as a colour: an integer (32- or 64-bit) by its low 32 bits, a text that
        starts "0x" as hexadecimal, another text as a decimal integer; anything else (a double
        too) is transparent black.
    */
    static juce::Colour toColour (const juce::var& value);

    /** The ARGB value as scripts hold it. */
    static int toScriptValue (juce::Colour c) noexcept      { return (int) c.getARGB(); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Colours)
};

} // namespace ScriptingApi
} // namespace orvo
