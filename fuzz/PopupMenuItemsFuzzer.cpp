// Feeds arbitrary text, as a script hands over a popup menu's item list, to the menu parser:
// each line is one entry, the first byte picks the ticked positions. The parsed menu must hold
// exactly the ids the parser reports, with the texts it reports for them.
#include "fuzz/FuzzCorpus.h"
#include "ui/controls/SubmenuComboBox.h"

#include <cstddef>
#include <cstdint>

namespace
{
    void collectItems (const juce::PopupMenu& menu, orvo::SubmenuComboBox::ItemTextMap& found)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.subMenu != nullptr)
                collectItems (*item.subMenu, found);
            else if (item.itemID != 0)
                found[item.itemID] = item.text;
        }
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    // Never shut down: a static initialiser would be destroyed after JUCE's own statics.
    juce::initialiseJuce_GUI();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText ("\x01**Title**\n___\none\n%SKIP%\nthree|\n~~Off~~"),
        FuzzCorpus::fromText ("\x03" "A::x\nb\nA::y\nA::B::deep\n::lost\nA::\nG::**H**\nG::___"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    juce::Array<int> ticks;

    for (int bit = 0; bit < 8; ++bit)
        if ((data[0] >> bit) & 1)
            ticks.add (bit);

    // A script hands over juce strings, which are valid text.
    const auto* start = reinterpret_cast<const char*> (data + 1);

    if (! juce::CharPointer_UTF8::isValidString (start, (int) size - 1))
        return 0;

    const auto text = juce::String::fromUTF8 (start, (int) size - 1);
    const auto entries = juce::StringArray::fromLines (text);

    orvo::SubmenuComboBox::ItemTextMap reported, found;
    const auto menu = orvo::SubmenuComboBox::parseFromStringArray (entries, ticks, nullptr, &reported);
    collectItems (menu, found);

    if (reported != found)
        __builtin_trap();

    for (const auto& [id, itemText] : reported)
        if (id < 1 || id > entries.size())
            __builtin_trap();

    return 0;
}
