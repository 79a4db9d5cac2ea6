/*
 * Hosts an on-screen keyboard that is either a plain or an MPE one, and saves and restores its
 * settings. The constructor starts with the plain keyboard; restoreKeyboard replaces it when the
 * saved request and the engine's MPE mode together call for the other type, then applies every
 * setting to whichever keyboard is there. A change of the MPE mode replays the last restored
 * object through the updater. Without a main controller there is no keyboard, and the methods that
 * touch it check for that.
 */
#include "ui/floating_tiles/panels/MidiKeyboardPanel.h"

#include "engine/main_controller/automation/MacroSection.h"
#include "ui/controls/keyboard/CustomKeyboard.h"
#include "ui/controls/keyboard/MPEKeyboard.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace orvo
{

namespace
{
    // A saved property's name and the value used when the object lacks it.
    struct KeyboardProperty
    {
        const char* key;
        juce::var defaultValue;
    };

    const KeyboardProperty& getKeyboardProperty (int index)
    {
        // The order is part of the contract: entries are found by position, so they must follow
        // the panel's property ids one for one, and a new id needs its entry at the same place.
        static const KeyboardProperty properties[] =
        {
            { "CustomGraphics", false },
            { "KeyWidth", 14 },
            { "LowKey", 9 },
            { "HiKey", 127 },
            { "BlackKeyRatio", 0.7 },
            { "DefaultAppearance", true },
            { "DisplayOctaveNumber", false },
            { "ToggleMode", false },
            { "MidiChannel", 1 },
            { "MPEKeyboard", false },
            { "MPEStartChannel", 2 },
            { "MPEEndChannel", 16 },
            { "UseVectorGraphics", true },
            { "UseFlatStyle", false },
        };

        // The base class's ids come first and are subtracted: the first id after them gives
        // CustomGraphics, the fourth HiKey. There is no range check here, the callers compare the
        // index with both bounds first.
        return properties[index - FloatingTileContent::numBasePanelProperties];
    }

    MidiControllerAutomationHandler::MPEData* getMpeData (MainController* mc)
    {
        return mc != nullptr ? &mc->getMacroManager().getMidiControlAutomationHandler()->getMPEData() : nullptr;
    }
}

MidiKeyboardPanel::MidiKeyboardPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile),
      updater (*this)
{
    // The panel itself lets clicks through while its children, the keyboard, still receive them.
    setInterceptsMouseClicks (false, true);

    setDefaultPanelColour (bgColour, juce::Colour (0xff646464));
    setDefaultPanelColour (itemColour1, juce::Colours::white.withAlpha (0.1f));
    setDefaultPanelColour (itemColour2, juce::Colours::white);
    setDefaultPanelColour (itemColour3, juce::Colour (0xff90ffb1));

    // A tile without an engine (a layout preview) shows no keyboard.
    keyboard = createKeyboard (false);

    if (keyboard != nullptr)
    {
        keyboard->setLowestVisibleKey (initialLowestKey);
        keyboard->setUseVectorGraphics (true, false);
        addAndMakeVisible (asComponent (keyboard.get()));
    }

    if (auto* mpe = getMpeData (getMainController()))
        mpe->addListener (this);
}

MidiKeyboardPanel::~MidiKeyboardPanel()
{
    // Unregistering comes first, so that no further MPE switch can trigger the updater after its
    // pending update is cancelled.
    if (auto* mpe = getMpeData (getMainController()))
        mpe->removeListener (this);

    updater.cancelPendingUpdate();
    keyboard = nullptr;
}

std::unique_ptr<KeyboardBase> MidiKeyboardPanel::createKeyboard (bool mpe) const
{
    if (getMainController() == nullptr)
        return {};

    // The qualified name is needed because inside this class MPEKeyboard means the property id,
    // not the keyboard type.
    if (mpe)
        return std::make_unique<::orvo::MPEKeyboard> (getMainController());

    return std::make_unique<CustomKeyboard> (getMainController());
}

juce::Component* MidiKeyboardPanel::asComponent (KeyboardBase* k) const
{
    // KeyboardBase is reached as a component only by this cast; a null keyboard gives null, which
    // resized() relies on.
    return dynamic_cast<juce::Component*> (k);
}

juce::Component* MidiKeyboardPanel::getKeyboard() const
{
    return asComponent (keyboard.get());
}

//==============================================================================
juce::Identifier MidiKeyboardPanel::getDefaultPropertyId (int index) const
{
    if (index < numBasePanelProperties)
        return FloatingTileContent::getDefaultPropertyId (index);

    if (index < numSpecialPanelIds)
        return getKeyboardProperty (index).key;

    return {};
}

juce::var MidiKeyboardPanel::getDefaultValue (int index) const
{
    if (index < numBasePanelProperties)
        return FloatingTileContent::getDefaultValue (index);

    if (index < numSpecialPanelIds)
        return getKeyboardProperty (index).defaultValue;

    return {};
}

juce::var MidiKeyboardPanel::storeToObject() const
{
    auto obj = FloatingTileContent::storeToObject();

    // Without a keyboard the keyboard's keys are written with their defaults.
    auto fromKeyboard = [this] (int index, std::function<juce::var (const KeyboardBase&)> f)
    {
        return keyboard != nullptr ? f (*keyboard) : getDefaultValue (index);
    };

    storeProperty (obj, KeyWidth, fromKeyboard (KeyWidth, [] (auto& k) { return juce::var ((double) k.getKeyWidth()); }), {});
    storeProperty (obj, DisplayOctaveNumber, fromKeyboard (DisplayOctaveNumber, [] (auto& k) { return juce::var (k.isShowingOctaveNumbers()); }), {});
    storeProperty (obj, LowKey, fromKeyboard (LowKey, [] (auto& k) { return juce::var (k.getLowKey()); }), {});
    storeProperty (obj, HiKey, fromKeyboard (HiKey, [] (auto& k) { return juce::var (k.getHighKey()); }), {});
    storeProperty (obj, CustomGraphics, fromKeyboard (CustomGraphics, [] (auto& k) { return juce::var (k.isUsingCustomGraphics()); }), {});
    storeProperty (obj, DefaultAppearance, defaultAppearance, {});
    storeProperty (obj, BlackKeyRatio, fromKeyboard (BlackKeyRatio, [] (auto& k) { return juce::var ((double) k.getBlackKeyRatio()); }), {});
    storeProperty (obj, ToggleMode, fromKeyboard (ToggleMode, [] (auto& k) { return juce::var (k.isToggleModeEnabled()); }), {});
    storeProperty (obj, MidiChannel, fromKeyboard (MidiChannel, [] (auto& k) { return juce::var (k.getMidiChannel()); }), {});
    storeProperty (obj, UseVectorGraphics, fromKeyboard (UseVectorGraphics, [] (auto& k) { return juce::var (k.isUsingVectorGraphics()); }), {});
    storeProperty (obj, UseFlatStyle, fromKeyboard (UseFlatStyle, [] (auto& k) { return juce::var (k.isUsingFlatStyle()); }), {});
    // The request is stored, not the type of the current keyboard. A panel that asked for MPE
    // while the mode was off shows the plain keyboard but still saves true.
    storeProperty (obj, MPEKeyboard, mpeKeyboardRequested, {});
    storeProperty (obj, MPEStartChannel, mpeChannelRange[0], {});
    storeProperty (obj, MPEEndChannel, mpeChannelRange[1], {});

    return obj;
}

void MidiKeyboardPanel::restoreFromObject (const juce::var& object)
{
    // The base class goes first because restoreKeyboard reads the panel colours.
    FloatingTileContent::restoreFromObject (object);
    // Kept so that the updater can apply the same settings again after an MPE switch.
    lastState = object;
    restoreKeyboard (object);
}

void MidiKeyboardPanel::restoreKeyboard (const juce::var& object)
{
    mpeKeyboardRequested = (bool) getPropertyWithDefault (object, MPEKeyboard);

    // Both the panel's request and the engine's mode are needed; either one alone gives the plain
    // keyboard.
    const auto wantMpe = mpeKeyboardRequested && mpeModeEnabled.load();
    defaultAppearance = (bool) getPropertyWithDefault (object, DefaultAppearance);

    const int start = (int) getPropertyWithDefault (object, MPEStartChannel);
    mpeChannelRange[0] = start;
    // The end never lies below the start: a saved start of 5 with an end of 3 becomes the range 5
    // to 5. Like the flags above, the range is set before the null check, so storeToObject() can
    // write it without a keyboard.
    mpeChannelRange[1] = juce::jmax (start, (int) getPropertyWithDefault (object, MPEEndChannel));

    if (keyboard == nullptr)
        return;

    // A keyboard of the right type is kept and merely reconfigured. After a swap the new one has
    // none of the settings, so everything below must run after this block.
    if (wantMpe != keyboard->isMPEKeyboard())
    {
        auto newKeyboard = createKeyboard (wantMpe);
        keyboard = std::move (newKeyboard);
        addAndMakeVisible (asComponent (keyboard.get()));
    }

    auto& k = *keyboard;

    k.setUseCustomGraphics ((bool) getPropertyWithDefault (object, CustomGraphics));
    k.setRange ((int) getPropertyWithDefault (object, LowKey), (int) getPropertyWithDefault (object, HiKey));
    k.setKeyWidth ((float) (double) getPropertyWithDefault (object, KeyWidth));
    k.setShowOctaveNumber ((bool) getPropertyWithDefault (object, DisplayOctaveNumber));
    k.setBlackKeyRatio ((float) (double) getPropertyWithDefault (object, BlackKeyRatio));
    k.setEnableToggleMode ((bool) getPropertyWithDefault (object, ToggleMode));
    k.setMidiChannel ((int) getPropertyWithDefault (object, MidiChannel));
    k.setUseVectorGraphics ((bool) getPropertyWithDefault (object, UseVectorGraphics),
                            (bool) getPropertyWithDefault (object, UseFlatStyle));

    auto* c = asComponent (keyboard.get());
    const auto bg = getPanelColour (bgColour);

    // With a fully transparent background the key shadow and the separator lines turn transparent
    // too.
    if (bg.getAlpha() == 0)
    {
        c->setColour (juce::MidiKeyboardComponent::shadowColourId, bg);
        c->setColour (juce::MidiKeyboardComponent::keySeparatorLineColourId, bg);
    }

    if (auto* mpe = dynamic_cast<::orvo::MPEKeyboard*> (keyboard.get()))
    {
        mpe->setColour (0, bg);
        mpe->setColour (1, getPanelColour (itemColour1));
        mpe->setColour (2, getPanelColour (itemColour2));
        mpe->setColour (3, getPanelColour (itemColour3));
        mpe->setChannelRange (mpeChannelRange[0], mpeChannelRange[1]);
    }

    if (auto* ck = dynamic_cast<CustomKeyboard*> (keyboard.get()))
    {
        // The flat colours are written into the keyboard's own look, so they matter only while
        // that look is the one in use. With another look set on the keyboard they are left alone.
        if (ck->isUsingFlatStyle() && &ck->getLookAndFeel() == &ck->getKeyboardLookAndFeel())
        {
            auto& laf = ck->getKeyboardLookAndFeel();
            laf.flatKeyColour = bg;
            laf.flatBlackKeyColour = getPanelColour (itemColour2);
            laf.downColour = getPanelColour (itemColour1);
            laf.overlayColour = getPanelColour (itemColour3);
            // The colours are plain fields of the look, and assigning them redraws nothing.
            ck->repaint();
        }
    }
}

//==============================================================================
void MidiKeyboardPanel::paint (juce::Graphics& g)
{
    g.setColour (getPanelColour (bgColour));
    g.fillRect (g.getClipBounds());
}

void MidiKeyboardPanel::resized()
{
    auto* c = asComponent (keyboard.get());

    if (c == nullptr)
        return;

    // An MPE keyboard, or one without the default appearance, fills the whole panel.
    if (keyboard->isMPEKeyboard() || ! defaultAppearance)
    {
        c->setBounds (0, 0, getWidth(), getHeight());
        return;
    }

    // The default keyboard has a fixed height and a capped width and is centred: a panel 200
    // pixels wider than the cap leaves 100 on each side, a narrower one is filled from x = 0.
    const auto w = juce::jmin (getWidth(), maxDefaultWidth);
    c->setBounds ((getWidth() - w) / 2, 0, w, defaultHeight);
}

//==============================================================================
void MidiKeyboardPanel::onMpeSwitched (bool isEnabled)
{
    // The flag is stored before the update is triggered, so the callback sees the new mode. The
    // keyboard is swapped later on the message thread, and several switches in quick succession
    // may end in one update that uses the latest value.
    mpeModeEnabled.store (isEnabled);
    updater.triggerAsyncUpdate();
}

void MidiKeyboardPanel::Updater::handleAsyncUpdate()
{
    // Before the first restore there is no object to replay, so a switch then only leaves its flag
    // for restoreKeyboard to read.
    if (parent.lastState.isObject())
    {
        parent.restoreKeyboard (parent.lastState);
        // A newly created keyboard has no size until it is laid out.
        parent.resized();
    }
}

} // namespace orvo
