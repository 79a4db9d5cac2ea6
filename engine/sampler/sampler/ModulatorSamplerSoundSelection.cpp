#include "engine/sampler/sampler/ModulatorSamplerSound.h"

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace orvo
{

namespace
{
enum class SelectionMode
{
    replace,
    add,
    subtract
};

void applyMode (SelectionMode mode, ModulatorSamplerSound::SelectedSounds& selection, const ModulatorSamplerSound::Ptr& sound)
{
    if (mode == SelectionMode::subtract)
        selection.deselect (sound);
    else if (! selection.isSelected (sound))
        selection.addToSelection (sound);
}
} // namespace

void ModulatorSamplerSound::selectSoundsByPattern (const juce::String& pattern, const juce::Array<Ptr>& sounds, SelectedSounds& selection)
{
    auto text = pattern;
    auto mode = SelectionMode::replace;

    if (text.startsWith ("sub:"))
    {
        mode = SelectionMode::subtract;
        text = text.fromFirstOccurrenceOf ("sub:", false, true);
    }
    else if (text.startsWith ("add:"))
    {
        mode = SelectionMode::add;
        text = text.fromFirstOccurrenceOf ("add:", false, true);
    }
    else
    {
        selection.deselectAll();
    }

    if (text.containsChar ('&'))
    {
        juce::StringArray patterns;
        patterns.addTokens (text, "&", "");

        std::vector<std::unique_ptr<SelectedSounds>> results;

        for (const auto& p : patterns)
        {
            results.push_back (std::make_unique<SelectedSounds>());
            selectSoundsByPattern (p, sounds, *results.back());
        }

        const SelectedSounds* smallest = results.front().get();

        for (const auto& r : results)
            if (r->getNumSelected() < smallest->getNumSelected())
                smallest = r.get();

        // The sounds that match every pattern get the mode, so "sub:A&B" removes them.
        for (const auto& sound : smallest->getItemArray())
        {
            const auto inAll = std::all_of (results.begin(), results.end(),
                                            [&sound] (const std::unique_ptr<SelectedSounds>& r) { return r->isSelected (sound); });

            if (inAll)
                applyMode (mode, selection, sound);
        }

        return;
    }

    // Wide characters, so that "." or a bracket matches one character of a name beyond ASCII,
    // not one byte of its UTF-8 form.
    std::wregex expression;

    try
    {
        expression = std::wregex (text.toWideCharPointer(), std::regex::ECMAScript);
    }
    catch (const std::regex_error&)
    {
        return;
    }

    for (const auto& sound : sounds)
    {
        if (sound == nullptr)
            continue;

        const std::wstring path (sound->getPropertyText (SampleIds::FileName).toWideCharPointer());
        bool matches = false;

        try
        {
            matches = std::regex_search (path, expression);
        }
        catch (const std::regex_error&)
        {
            // An expression too complex for the path ends the selection like an invalid one.
            return;
        }

        if (matches)
            applyMode (mode, selection, sound);
    }
}

} // namespace orvo
