#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** Base of windows that own a command manager and a key-press mapping set.

    Components inside such a window declare named keyboard shortcuts with addShortcut(), look them
    up by id and test key presses against them; the window stores the user's changes to the
    mapping in its settings file. The style editor and the code editors derive from it.
*/
class TopLevelWindowWithKeyMappings
{
public:
    TopLevelWindowWithKeyMappings();
    virtual ~TopLevelWindowWithKeyMappings();

    /** Deriving windows register their shortcuts here. */
    virtual void initialiseAllKeyPresses();

    /** Where the user's mapping is stored. */
    virtual juce::File getKeyPressSettingFile() const = 0;

    //==============================================================================
    /** Registers the shortcuts, then restores the stored mapping; call it from the constructor. */
    void loadKeyPressMap();

    /** Writes the differences from the default mapping to the settings file; call it from the
        destructor. A failed write keeps the old file and is also written to the log.
    */
    juce::Result saveKeyPressMap();

    juce::KeyPressMappingSet& getKeyPressMappingSet() noexcept    { return keyMap; }

    //==============================================================================
    // The helpers below act on the nearest window of this kind that contains the component (the
    // component itself included) and do nothing when there is none.

    /** Registers a shortcut with a default key press, unless the id is registered already. */
    static void addShortcut (juce::Component* component, const juce::String& category,
                             const juce::Identifier& id, const juce::String& description,
                             const juce::KeyPress& defaultKeyPress);

    /** The first key press assigned to the shortcut, or an empty one. */
    static juce::KeyPress getFirstKeyPress (juce::Component* component, const juce::Identifier& id);

    /** Whether the key press is one of those assigned to the shortcut. */
    static bool matches (juce::Component* component, const juce::KeyPress& keyPress, const juce::Identifier& id);

    /** "$id" gives the shortcut's first key press; other texts are JUCE key-press descriptions. */
    static juce::KeyPress getKeyPressFromString (juce::Component* component, const juce::String& text);

private:
    static TopLevelWindowWithKeyMappings* findWindow (juce::Component* component);
    juce::CommandID getCommandId (const juce::Identifier& id) const;

    juce::Array<juce::Identifier> shortcutIds;
    juce::ApplicationCommandManager commandManager;
    juce::KeyPressMappingSet keyMap { commandManager };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopLevelWindowWithKeyMappings)
};

} // namespace orvo
