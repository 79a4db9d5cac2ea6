/*
 * Checks how function objects behave as debugable objects: what they store when new, and how they
 * pass through the stream converter. Scripts run in an engine make the functions, which are then
 * written to memory and either inspected byte by byte or read back as values.
 */
#include "language/interpreter/debug/DebugableObject.h"
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/tree/FunctionNodes.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace debugable_object_tests
{

// The input stream reads the output stream's memory without copying it, so the output must stay
// alive and unchanged until reading ends.
juce::var roundTrip (const juce::var& v)
{
    juce::MemoryOutputStream out;
    juce::ObjectWithJSONConverter::writeVarToStream (v, out);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    return juce::ObjectWithJSONConverter::readVarFromStream (in);
}

TEST (DebugableObject, TheEnginesFunctionsAreDebugableObjectsThatStartEmpty)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var f = function(a) { return a; };").wasOk());

    // The pointer is not owning; the engine's variable f keeps the object alive.
    auto* d = dynamic_cast<DebugableObject*> (engine.evaluate ("f").getObject());
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (d->storedName.isEmpty());
    EXPECT_EQ (d->storedPointer, nullptr);

    // Made once, the kind is in the readers' table: a second entry is refused.
    EXPECT_FALSE (juce::ObjectWithJSONConverter::registerKindReader (DebugableObject::converterKind, DebugableObject::readFromStream));
}

TEST (DebugableObject, ItIsWrittenAsKindTwoAndReadBackAsAnObjectOfItsProperties)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var f = function(a) { return a; }; f.tag = 7; var list = [f, 5];").wasOk());
    const auto f = engine.evaluate ("f");

    juce::MemoryOutputStream out;
    juce::ObjectWithJSONConverter::writeVarToStream (f, out);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    // A compressed integer comes before the marker and must be consumed first, or the two byte
    // checks would look at the wrong positions.
    in.readCompressedInt();
    EXPECT_EQ ((int) (juce::uint8) in.readByte(), (int) juce::ObjectWithJSONConverter::objectMarker);
    EXPECT_EQ ((int) (juce::uint8) in.readByte(), 2);

    // What follows the object stays readable.
    const auto back = roundTrip (engine.evaluate ("list"));
    // The 5 after the function only comes back right if reading the function consumed exactly the
    // bytes written for it.
    ASSERT_EQ (back.size(), 2);
    EXPECT_EQ ((int) back[0].getProperty ("tag", 0), 7);
    EXPECT_EQ ((int) back[1], 5);

    // A function keeps its own JSON text.
    EXPECT_TRUE (juce::JSON::toString (f, true).startsWith ("function")) << juce::JSON::toString (f, true);
}

} // namespace debugable_object_tests
} // namespace orvo
