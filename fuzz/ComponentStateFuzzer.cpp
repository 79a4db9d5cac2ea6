// Feeds arbitrary bytes to the restore of a script component's saved value, as presets and the
// processor state bring it. The first byte picks the form: the bytes as the text of the stored
// "value" (objects are kept as "JSON" followed by their JSON), or the bytes as a binary value
// tree read by the engine's guarded reader (a whole "Control" tree). Whatever is restored must be
// an object, an array or a finite double, and saving it again and restoring that must give a
// value of the same kind.
#include "engine/foundation/helpers/Utf8Text.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/components/ScriptComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
    using namespace orvo;

    /** A component without owner: the value handling is the base's. */
    class FuzzComponent  : public ScriptingApi::Content::ScriptComponent
    {
    public:
        FuzzComponent() : ScriptComponent (nullptr, "Fuzzed") {}

        juce::Identifier getObjectName() const override     { return "ScriptFuzzed"; }
        ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory&, int) override   { return nullptr; }
    };

    enum Form : std::uint8_t
    {
        valueText = 0,
        wholeTree,
        numForms
    };

    bool isAcceptable (const juce::var& v)
    {
        if (v.isObject() || v.isArray())
            return true;

        return v.isDouble() && std::isfinite ((double) v);
    }

    int kindOf (const juce::var& v)
    {
        return v.isArray() ? 2 : (v.isObject() ? 1 : 0);
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    static juce::ScopedJuceInitialiser_GUI juceInitialiser;

    FuzzComponent c;
    auto* o = new juce::DynamicObject();
    o->setProperty ("a", 0.5);
    o->setProperty ("list", juce::Array<juce::var> { 1, "two" });
    c.setValue (juce::var (o));

    juce::Array<juce::MemoryBlock> seeds;
    const auto objectText = c.exportState()["value"].toString();
    seeds.add (FuzzCorpus::withChoice (valueText, juce::MemoryBlock (objectText.toRawUTF8(), objectText.getNumBytesAsUTF8())));
    seeds.add (FuzzCorpus::withChoice (valueText, juce::MemoryBlock ("0.5", 3)));

    // Texts that JUCE's own parser cannot take: deep nesting, a minus with nothing after it.
    const auto deep = "JSON" + juce::String::repeatedString ("[", 5000);
    seeds.add (FuzzCorpus::withChoice (valueText, juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8())));
    seeds.add (FuzzCorpus::withChoice (valueText, juce::MemoryBlock ("JSON[-  ", 8)));
    seeds.add (FuzzCorpus::withChoice (wholeTree, FuzzCorpus::fromTree (c.exportState())));

    FuzzCorpus::writeSeeds (*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    juce::ValueTree stored;

    if (data[0] % numForms == valueText)
    {
        // Stored texts reach the component as valid UTF-8: the readers of presets and states
        // refuse anything else.
        if (! Utf8Text::isValid (data + 1, size - 1))
            return 0;

        stored = juce::ValueTree ("Control");
        stored.setProperty ("value", juce::String::fromUTF8 ((const char*) data + 1, (int) size - 1), nullptr);
    }
    else
    {
        stored = ValueTreeReader::readFromData (data + 1, size - 1);
    }

    FuzzComponent c;
    c.restoreState (stored);

    const auto restored = c.getValue();

    if (! isAcceptable (restored))
        __builtin_trap();

    FuzzComponent again;
    again.restoreState (c.exportState());

    if (! isAcceptable (again.getValue()) || kindOf (again.getValue()) != kindOf (restored))
        __builtin_trap();

    return 0;
}
