#pragma once

#include "ui/controls/keyboard/KeyboardBase.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/main_controller/keyboard/CustomKeyboardState.h"
#include "engine/main_controller/threading/MultithreadedQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace orvo
{

class MainController;

/** A two-octave keyboard that shows the touches of an MPE controller: each note on its own
    member channel, with the slide, glide and pressure that arrive on that channel.

    MIDI messages reach it from any thread through a lock-free queue; the touch list is read
    and written on the message thread only, when the queue is drained. Given a main controller,
    it hears the instrument's MIDI input and drains the queue at the next tick of the
    controller's interface updater.
*/
class MPEKeyboard  : public juce::Component,
                     public KeyboardBase,
                     private CustomKeyboardState::RawMidiListener
{
public:
    /** The background and the keys; touches are drawn in the touch colour. */
    enum ColourIds
    {
        bgColour = 0,
        whiteKeyColour,
        blackKeyColour,
        touchColour
    };

    /** One touch: thirteen words, in this order. */
    struct Touch
    {
        int flag = 0;
        int source = -1;        ///< -1 for a touch that came as MIDI
        int channel = 0;
        int noteNumber = 0;
        int slide = 64;         ///< controller 74
        int pitchBend = 8192;
        int strike = 0;         ///< the note-on velocity
        int lift = 0;
        int pressure = 0;
        int startX = 0, startY = 0;
        int currentX = 0, currentY = 0;
    };

    static constexpr int maxTouches = 256;
    static constexpr int numKeyWidths = 24;

    /** Without a controller it only shows what is queued and drained by hand. */
    explicit MPEKeyboard (MainController* mc = nullptr);
    ~MPEKeyboard() override;

    //==============================================================================
    /** Queues a message for the next drain; any thread, never blocks. */
    void queueMessage (const juce::MidiMessage& m);

    /** Applies the queued messages in order and repaints. Message thread. */
    void drainQueue();

    /** Applies one message to the touch list; always answers Continue. Message thread. */
    MultithreadedQueueHelpers::ReturnStatus addTouchFromMessage (const juce::MidiMessage& m);

    /** Adds the touch unless one of the same note and channel from the same source (or from
        MIDI) exists; the 256th touch overwrites the last place.
    */
    bool addTouch (const Touch& t);

    /** Moves the last touch into the place; false for an index at or past the count. */
    bool removeTouch (int index);

    /** Zeroes every touch below the count (the count itself stays). */
    void clearTouches();

    int getNumTouches() const noexcept                  { return numTouches; }
    const Touch& getTouch (int index) const noexcept    { return touches[(size_t) juce::jlimit (0, maxTouches - 1, index)]; }

    /** The member channels whose messages the keyboard shows and plays (both included); the
        next note goes to the lowest one.
    */
    void setChannelRange (int lowest, int highest) noexcept
    {
        lowestChannel = juce::jlimit (1, 16, lowest);
        highestChannel = juce::jlimit (lowestChannel, 16, highest);
        resetNextChannel();
    }

    /** The member channel of the next note played on the keyboard. */
    int getNextChannel() const noexcept                 { return nextChannel; }

    /** The next note goes to the lowest member channel again. */
    void resetNextChannel() noexcept                    { nextChannel = lowestChannel; }

    /** True for the keys 1, 3, 6, 8, 10, 13, 15, 18, 20 and 22 above the lowest key. */
    static bool isBlackKey (int offsetFromLowestKey) noexcept;

    //==============================================================================
    // KeyboardBase
    void setLowestVisibleKey (int lowestNote) override      { lowKey = lowestNote; }
    void setKeyRange (int lowestNote, int) override         { lowKey = lowestNote; }
    float getKeyWidth() const override                      { return (float) getWidth() / (float) numKeyWidths; }
    int getLowKey() const override                          { return lowKey; }
    int getHighKey() const override                         { return lowKey + numKeyWidths; }
    float getBlackKeyRatio() const override                 { return 0.5f; }
    int getMidiChannel() const override                     { return -1; }
    void setMidiChannel (int newValue) override             { extraSetting = newValue; }
    bool isMPEKeyboard() const override                     { return true; }

    bool isOctaveNumberDisplayed() const override           { return false; }
    bool isCustomGraphics() const override                  { return false; }
    bool isToggleMode() const override                      { return false; }
    bool isUsingVectorGraphics() const override             { return true; }
    bool isUsingFlatStyle() const override                  { return false; }
    void setCustomGraphics (bool) override                  {}
    void setKeyWidth (float) override                       {}
    void setOctaveNumberDisplayed (bool) override           {}
    void setBlackKeyRatio (float) override                  {}
    void setToggleMode (bool) override                      {}
    void setUseVectorGraphics (bool, bool) override         {}

    int getExtraSetting() const noexcept                    { return extraSetting; }

    void paint (juce::Graphics& g) override;

    /** Plays the key under the mouse on the next member channel, louder further down the key,
        and shows the touch; the channel then moves on through the range.
    */
    void mouseDown (const juce::MouseEvent& e) override;

    /** Moves the mouse's touch. */
    void mouseDrag (const juce::MouseEvent& e) override;

    /** Ends the mouse's note and its touch. */
    void mouseUp (const juce::MouseEvent& e) override;

private:
    int findTouchOfSource (int source) const noexcept;

    /** Drains the queue at the updater's tick after messages came, then rests. */
    struct Drainer  : public PooledUIUpdater::SimpleTimer
    {
        Drainer (PooledUIUpdater* updater, MPEKeyboard& k) : SimpleTimer (updater, false), keyboard (k) {}

        void timerCallback() override
        {
            stop();
            keyboard.drainQueue();
        }

        MPEKeyboard& keyboard;
    };

    /** Audio thread: queues the message and wakes the drainer, without locks or allocation. */
    void handleRawMidiInput (const juce::MidiMessage& m) noexcept override;

    MainController* mainController = nullptr;
    std::unique_ptr<Drainer> drainer;
    MultithreadedQueue<juce::MidiMessage> pendingMessages { 512 };
    std::array<Touch, maxTouches> touches {};
    int numTouches = 0;

    int lowestChannel = 2;
    int highestChannel = 16;
    int nextChannel = 2;
    int extraSetting = 0;
    int lowKey = 36;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPEKeyboard)
};

} // namespace orvo
