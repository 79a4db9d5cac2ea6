#pragma once

#include "engine/main_controller/automation/MPEData.h"
#include "ui/controls/keyboard/KeyboardBase.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <functional>
#include <memory>

namespace orvo
{

/** A component that holds an on-screen keyboard and hands it out. */
class ComponentWithKeyboard
{
public:
    virtual ~ComponentWithKeyboard() = default;

    /** The keyboard as a component, or null. */
    virtual juce::Component* getKeyboard() const = 0;
};

//==============================================================================
/** The panel type "Keyboard": the instrument's on-screen keyboard inside a floating tile.

    It maps its properties onto the keyboard, shows the MPE keyboard instead when it asks
    for one and the engine's MPE mode is on (swapped on the message thread after the mode
    changes), and lays the keyboard out at the default 72-pixel height, at most 868 wide and
    centred, or stretched over the whole panel.
*/
class MidiKeyboardPanel  : public FloatingTileContent,
                           public juce::Component,
                           public ComponentWithKeyboard,
                           public MidiControllerAutomationHandler::MPEData::Listener
{
public:
    ORVO_PANEL_TYPE_ID ("Keyboard")

    enum SpecialPanelIds
    {
        CustomGraphics = numBasePanelProperties,
        KeyWidth,
        LowKey,
        HiKey,
        BlackKeyRatio,
        DefaultAppearance,
        DisplayOctaveNumber,
        ToggleMode,
        MidiChannel,
        MPEKeyboard,
        MPEStartChannel,
        MPEEndChannel,
        UseVectorGraphics,
        UseFlatStyle,
        numSpecialPanelIds
    };

    static constexpr int defaultHeight = 72;
    static constexpr int maxDefaultWidth = 868;
    static constexpr int initialLowestKey = 12;

    explicit MidiKeyboardPanel (FloatingTile* parentTile);
    ~MidiKeyboardPanel() override;

    bool showTitleByDefault() const override                       { return false; }
    int getFixedHeight() const override                            { return defaultAppearance ? defaultHeight : 0; }

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    int getNumDefaultProperties() const override                   { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;
    juce::var getDefaultValue (int index) const override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Component* getKeyboard() const override;
    KeyboardBase* getKeyboardBase() const noexcept                 { return keyboard.get(); }

    bool isMpeModeEnabled() const noexcept                         { return mpeModeEnabled.load(); }
    juce::Range<int> getMpeChannelRange() const noexcept           { return { mpeChannelRange[0], mpeChannelRange[1] }; }

    //==============================================================================
    /** May come from any thread: sets the flag and swaps the keyboard asynchronously. */
    void onMpeSwitched (bool isEnabled) override;
    void onModulatorConnectionChanged (MPEModulator*, bool) override {}
    void onMpeStateRestored() override {}

private:
    struct Updater  : public juce::AsyncUpdater
    {
        explicit Updater (MidiKeyboardPanel& p) : parent (p) {}
        void handleAsyncUpdate() override;
        MidiKeyboardPanel& parent;
    };

    void restoreKeyboard (const juce::var& object);
    std::unique_ptr<KeyboardBase> createKeyboard (bool mpe) const;
    juce::Component* asComponent (KeyboardBase* k) const;

    Updater updater;
    juce::var lastState;
    std::atomic<bool> mpeModeEnabled { false };
    bool mpeKeyboardRequested = false;
    bool defaultAppearance = true;
    std::unique_ptr<KeyboardBase> keyboard;
    int mpeChannelRange[2] = { 2, 16 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiKeyboardPanel)
};

} // namespace orvo
