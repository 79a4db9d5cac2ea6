#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "engine/processors/midi/player/MidiPlayer.h"

#include <juce_graphics/juce_graphics.h>

namespace orvo
{

/** The common base of everything on the interface side that shows or drives one MIDI
    player: the MIDI overlay views and the script object that wraps a player.

    It holds its player by weak reference and is the player's sequence listener for as long
    as it lives, so that it hears of new and cleared sequences on the message thread. The
    derived views draw their text in its font and must check getPlayer() before each use:
    the player may be deleted first.
*/
class MidiPlayerBaseType  : public MidiPlayer::SequenceListener
{
public:
    /** The icons of the three transport commands: "start", "stop" and "record", in the
        unit square.
    */
    class TransportPaths  : public PathFactory
    {
    public:
        juce::String getId() const override     { return "MIDI Transport"; }
        ~TransportPaths() override = default;

        /** The name is taken in its link form (so "Start" and "start" are the same icon);
            every id asked for is listed once, also when it names no icon.
        */
        juce::Path createPath (const juce::String& name) override;
    };

    //==============================================================================
    /** The font height the views draw their text with. */
    static constexpr float defaultFontHeight = 14.0f;

    /** Registers with the player as a sequence listener (nothing for a null player). */
    explicit MidiPlayerBaseType (MidiPlayer* player);
    ~MidiPlayerBaseType() override;

    /** The height the object asks its container for; 0 unless a view says otherwise. */
    virtual int getPreferredHeight() const      { return 0; }

    /** Stops listening to the player; the player stays referenced. */
    void detachFromPlayer();

    /** The player, or null once it has been deleted. */
    MidiPlayer* getPlayer()                     { return player.get(); }
    const MidiPlayer* getPlayer() const         { return player.get(); }

    juce::Font getFont() const                  { return font; }
    void setFont (juce::Font newFont)           { font = newFont; }

private:
    juce::Font font;
    juce::WeakReference<MidiPlayer> player;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiPlayerBaseType)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiPlayerBaseType)
};

} // namespace orvo
