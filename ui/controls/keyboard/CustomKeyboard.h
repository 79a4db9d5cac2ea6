#pragma once

#include "ui/controls/keyboard/KeyboardBase.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/main_controller/keyboard/CustomKeyboardState.h"
#include "engine/project/pools/PoolCollection.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <bitset>

namespace orvo
{

class MainController;

/** The on-screen keyboard's look-and-feel: the keyboard state's built-in drawing, in the
    default or the flat style.

    Its four flat-style colours are, in this order, the white key, the black key, the pressed
    key and the outline (also the hover highlight).
*/
class CustomKeyboardLookAndFeel  : public juce::LookAndFeel_V3,
                                   public CustomKeyboardState::LookAndFeelBase
{
public:
    CustomKeyboardLookAndFeel() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomKeyboardLookAndFeel)
};

//==============================================================================
/** The instrument's on-screen keyboard, which plays notes into the engine.

    It presses and releases notes in the main controller's keyboard state, which the audio
    callback merges into every block, and it shows the notes held there from any source. The
    keys are drawn by the look-and-feel when that is a keyboard look-and-feel (this keyboard's
    own, or one a script installs), or from the project's key images "keyboard/up_N.png" and
    "keyboard/down_N.png" (N the pitch class, 0 to 11) when custom graphics are on. Key
    colours that scripts set in the keyboard state show on the keys.

    A note that goes on or off in the keyboard state, on any thread, starts a timer of the
    pooled updater, which repaints the keys that changed at its next tick and stops again;
    nothing polls the state while no note changes.
*/
class CustomKeyboard  : public juce::MidiKeyboardComponent,
                        public KeyboardBase,
                        private SafeChangeListener
{
public:
    static constexpr int numPitchClasses = 12;
    static constexpr const char* upImagePrefix = "keyboard/up_";
    static constexpr const char* downImagePrefix = "keyboard/down_";
    static constexpr const char* imageExtension = ".png";

    static constexpr int minLowKey = 0;
    static constexpr int maxLowKey = 100;
    static constexpr int minHighKey = 10;
    static constexpr int maxHighKey = 128;
    static constexpr int highestNote = 127;

    /** The velocity of a note switched on in toggle mode. */
    static constexpr float toggleVelocity = 1.0f;

    explicit CustomKeyboard (MainController* mc);
    ~CustomKeyboard() override;

    //==============================================================================
    void setLowestVisibleKey (int lowestNote) override;

    float getKeyWidth() const override                      { return juce::MidiKeyboardComponent::getKeyWidth(); }
    bool isOctaveNumberDisplayed() const override           { return displayOctaveNumber; }
    int getLowKey() const override                          { return lowKey; }
    int getHighKey() const override                         { return hiKey; }
    bool isCustomGraphics() const override                  { return useCustomGraphics; }
    float getBlackKeyRatio() const override                 { return getBlackNoteLengthProportion(); }
    bool isToggleMode() const override                      { return toggleMode; }
    int getMidiChannel() const override                     { return juce::MidiKeyboardComponent::getMidiChannel(); }

    /** With true, loads the 24 key images through the image pool; keys whose image is
        missing keep the look-and-feel's drawing.
    */
    void setCustomGraphics (bool shouldUseCustomGraphics) override;

    void setKeyRange (int lowKey, int highKey) override;
    void setKeyWidth (float newKeyWidth) override;
    void setOctaveNumberDisplayed (bool shouldDisplay) override;
    void setBlackKeyRatio (float ratioOfWhiteKeyLength) override;
    void setToggleMode (bool shouldToggle) override       { toggleMode = shouldToggle; }

    /** The channel (1 to 16) the keyboard's notes are sent on. */
    void setMidiChannel (int newChannel) override;

    bool isMPEKeyboard() const override                   { return false; }
    bool isUsingVectorGraphics() const override           { return true; }
    bool isUsingFlatStyle() const override;
    void setUseVectorGraphics (bool shouldUseVectorGraphics, bool useFlatStyle) override;

    //==============================================================================
    /** The loaded key image of a pitch class, or an invalid image. */
    juce::Image getKeyImage (int pitchClass, bool isDown) const;

    CustomKeyboardLookAndFeel& getKeyboardLookAndFeel() noexcept   { return keyboardLookAndFeel; }

    /** Draws the keyboard look-and-feel's background under the keys, when there is one. */
    void paint (juce::Graphics& g) override;

    /** True while the toolkit's own poll of the keyboard state runs. */
    bool isPollingTheState() const;

protected:
    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                        bool isDown, bool isOver, juce::Colour noteFillColour) override;

    /** In toggle mode a click switches the key and nothing follows the mouse. */
    bool mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent& e) override;
    bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent& e) override;

private:
    /** Repaints the changed keys at the pooled updater's next tick after a note change, then
        stops. Note changes come from any thread: starting it takes no lock and no allocation.
    */
    struct KeyRepainter  : public PooledUIUpdater::SimpleTimer,
                           public juce::MidiKeyboardState::Listener
    {
        KeyRepainter (CustomKeyboard& k, PooledUIUpdater* updater)
            : SimpleTimer (updater, false), keyboard (k)
        {
        }

        void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override     { noteChanged(); }
        void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override    { noteChanged(); }

        void noteChanged() noexcept;
        void timerCallback() override;

        CustomKeyboard& keyboard;
        std::atomic<bool> notesChanged { false };
    };

    /** The toolkit's poll timer, a private base of juce::MidiKeyboardComponent. */
    juce::Timer& getStatePollTimer();

    /** Repaints the keys whose state differs from what was last shown. Message thread. */
    void repaintChangedKeys();

    void changeListenerCallback (SafeChangeBroadcaster* b) override;

    CustomKeyboardState::LookAndFeelBase* getKeyboardDrawer();

    /** Draws the key's image when custom graphics are on and it exists; answers whether. */
    bool drawKeyImage (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown);

    /** The file handler whose image pool holds the key images: the current expansion's in
        full expansion mode, else the project's.
    */
    FileHandlerBase& getImageSource();

    MainController* const mc;
    CustomKeyboardState& keyboardState;
    CustomKeyboardLookAndFeel keyboardLookAndFeel;

    bool useCustomGraphics = false;
    bool displayOctaveNumber = false;
    bool toggleMode = false;
    int lowKey = minLowKey;
    int hiKey = highestNote;

    std::array<PooledImage, numPitchClasses> upImages;
    std::array<PooledImage, numPitchClasses> downImages;

    std::bitset<highestNote + 1> keysShownDown;
    KeyRepainter keyRepainter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomKeyboard)
};

} // namespace orvo
