// Feeds arbitrary bytes, as a stored watch table configuration (a JSON file a user imports),
// to a watch table that lists a small tree of entries. The configuration is parsed and
// restored; what the table then exports must restore to the same export, so that a stored
// configuration survives any number of loads and saves.
#include "fuzz/FuzzCorpus.h"
#include "script_editor/ScriptWatchTable.h"

#include <cstddef>
#include <cstdint>

namespace
{
    struct Entry  : public orvo::DebugInformationBase
    {
        Entry (juce::String n, int t) : name (n), type (t) {}

        juce::String getTextForName() const override        { return name; }
        int getType() const override                        { return type; }
        juce::String getTextForValue() const override       { return "1"; }
        int getNumChildElements() const override            { return children.size(); }
        Ptr getChildElement (int index) override            { return children[index]; }

        juce::String name;
        int type;
        List children;
    };

    struct Holder  : public orvo::ApiProviderBase::Holder,
                     public orvo::ApiProviderBase
    {
        Holder()
        {
            auto* a = new Entry ("a", 1);
            a->children.add (new Entry ("%PARENT%.x", 2));
            a->children.add (new Entry ("%PARENT%.y", 3));
            entries.add (a);
            entries.add (new Entry ("b", 2));
        }

        orvo::ApiProviderBase* getProviderBase() override                          { return this; }
        int getNumDebugObjects() const override                                   { return entries.size(); }
        orvo::DebugInformationBase::Ptr getDebugInformation (int index) override  { return entries[index]; }

        orvo::DebugInformationBase::List entries;
    };
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    // Never shut down: a static initialiser would be destroyed after JUCE's own statics.
    juce::initialiseJuce_GUI();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (R"({"Root": "a", "DebugEntries": [" a.x"], "PinnedEntries": ["b"], "ExpandedEntries": ["a"], "DataTypes": ["Objects"]})"),
        FuzzCorpus::fromText (R"({"Root": 5, "DebugEntries": {"x": 1}, "PinnedEntries": [[1], null], "DataTypes": []})"),
        FuzzCorpus::fromText ("[1, 2, 3]"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    Holder holder;
    orvo::ScriptWatchTable table;
    table.setDataTypes ({ "Objects", "Members", "Texts" }, { 1, 2, 3 });
    table.setSize (300, 200);
    table.setHolder (&holder);

    table.restoreViewSettingsText (juce::String::createStringFromData (data, (int) size));
    table.refreshValues();

    const auto exported = table.getViewSettingsText();
    table.restoreViewSettingsText (exported);

    if (table.getViewSettingsText() != exported)
        __builtin_trap();

    juce::Image image (juce::Image::ARGB, table.getWidth(), table.getHeight(), true);
    juce::Graphics g (image);
    table.paintEntireComponent (g, true);
    return 0;
}
