#include "engine/processors/midi/player/MidiPlayerBaseType.h"

namespace orvo
{

namespace
{
    /** The documentation's file-name form of an icon name: web links stay as they are;
        otherwise backslashes become slashes, leading digits and blanks and the characters
        "()[]" go, and the rest takes the link form of the descriptions.
    */
    juce::String getSanitizedFilename (const juce::String& name)
    {
        if (name.startsWith ("http"))
            return name;

        auto s = name.replaceCharacter ('\\', '/')
                     .trimCharactersAtStart ("0123456789 ")
                     .removeCharacters ("()[]");

        return PathFactory::Description (s, {}).id;
    }
}

//==============================================================================
juce::Path MidiPlayerBaseType::TransportPaths::createPath (const juce::String& name)
{
    const auto id = getSanitizedFilename (name);
    ids.addIfNotAlreadyThere (id);

    juce::Path p;

    if (id == "start")
    {
        p.startNewSubPath (0.0f, 0.0f);
        p.lineTo (0.0f, 1.0f);
        p.lineTo (1.0f, 0.5f);
        p.closeSubPath();
    }
    else if (id == "stop")
    {
        p.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
    }
    else if (id == "record")
    {
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
    }

    return p;
}

//==============================================================================
MidiPlayerBaseType::MidiPlayerBaseType (MidiPlayer* p)
    : font (juce::Font (defaultFontHeight, juce::Font::bold)),
      player (p)
{
    if (auto* pl = player.get())
        pl->addSequenceListener (this);
}

MidiPlayerBaseType::~MidiPlayerBaseType()
{
    if (auto* pl = player.get())
        pl->removeSequenceListener (this);

    masterReference.clear();
}

void MidiPlayerBaseType::detachFromPlayer()
{
    if (auto* pl = player.get())
        pl->removeSequenceListener (this);
}

} // namespace orvo
