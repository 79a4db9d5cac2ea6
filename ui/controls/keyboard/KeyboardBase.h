#pragma once

namespace orvo
{

/** The interface of the instrument's on-screen keyboards.

    The keyboard panel of the interface reads and writes its stored properties (key width,
    range, octave numbers, custom graphics, black-key ratio, toggle mode, MIDI channel, style)
    through it, whether the keyboard is the plain one or the MPE keyboard.
*/
class KeyboardBase
{
public:
    virtual ~KeyboardBase() = default;

    virtual void setLowestVisibleKey (int lowestNote) = 0;

    virtual float getKeyWidth() const = 0;
    virtual bool isOctaveNumberDisplayed() const = 0;

    /** The range set with setKeyRange(), as stored (the high key may be 128). */
    virtual int getLowKey() const = 0;
    virtual int getHighKey() const = 0;

    virtual bool isCustomGraphics() const = 0;
    virtual float getBlackKeyRatio() const = 0;
    virtual bool isToggleMode() const = 0;
    virtual int getMidiChannel() const = 0;

    /** Switches drawing from the key images of the project on or off. */
    virtual void setCustomGraphics (bool shouldUseCustomGraphics) = 0;

    /** Limits the low key to 0..100 and the high key to 10..128 and shows that range. */
    virtual void setKeyRange (int lowKey, int highKey) = 0;

    virtual void setKeyWidth (float newKeyWidth) = 0;
    virtual void setOctaveNumberDisplayed (bool shouldDisplay) = 0;
    virtual void setBlackKeyRatio (float ratioOfWhiteKeyLength) = 0;

    /** In toggle mode a click switches a key on or off instead of playing it while held. */
    virtual void setToggleMode (bool shouldToggle) = 0;

    virtual void setMidiChannel (int newChannel) = 0;

    virtual bool isMPEKeyboard() const = 0;
    virtual bool isUsingVectorGraphics() const = 0;
    virtual bool isUsingFlatStyle() const = 0;

    /** The vector flag may be ignored by a keyboard; the flat flag selects the flat style. */
    virtual void setUseVectorGraphics (bool shouldUseVectorGraphics, bool useFlatStyle) = 0;

    //==============================================================================
    // The names under which the keyboard panel knows some of the operations above.
    void setRange (int lowKey, int highKey)                 { setKeyRange (lowKey, highKey); }
    bool isShowingOctaveNumbers() const                     { return isOctaveNumberDisplayed(); }
    void setShowOctaveNumber (bool shouldDisplay)           { setOctaveNumberDisplayed (shouldDisplay); }
    bool isUsingCustomGraphics() const                      { return isCustomGraphics(); }
    void setUseCustomGraphics (bool shouldUseImages)        { setCustomGraphics (shouldUseImages); }
    bool isToggleModeEnabled() const                        { return isToggleMode(); }
    void setEnableToggleMode (bool shouldToggle)            { setToggleMode (shouldToggle); }
};

} // namespace orvo
