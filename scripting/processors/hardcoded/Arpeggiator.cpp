/*
 * Turns the held keys into a timed run of generated notes. The note callbacks keep the pressed
 * keys in two lists, one in press order and one in pitch order; the first accepted key starts
 * playback, and from then on the timer drives playNextStep, which restarts the timer, rebuilds the
 * sequence, picks a key and reads its transposition, velocity and length from the slider packs.
 * Changes from other threads wait in a queue that the audio thread drains before it handles an
 * event. Work unfit for the audio thread goes the other way, through flags and an async update.
 * The note ids of sounding notes are remembered so that a stop or a tie can end them later.
 */
#include "scripting/processors/hardcoded/Arpeggiator.h"

#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/processors/synths/ModulatorSynth.h"

namespace orvo
{

namespace
{
    // In seconds, like getUptime: how long after a chord's start a further key still joins that
    // chord instead of waiting for the next step.
    constexpr double chordJoinSeconds = 0.02;
    constexpr int slideController = 74;
    // The middle of the 14-bit MIDI pitch wheel range 0 to 16383, which means no bend.
    constexpr int centreGlide = 8192;
    constexpr int centreSlide = 64;
    constexpr int maxNumSteps = 128;

    // Combo box values count from 1, so firstChannel decides how a value maps to a channel.
    // Starting at 1, value 5 is "Channel 4" and the reader subtracts 1; starting at 2, value 5 is
    // "Channel 5" and is used as it stands.
    juce::StringArray channelItems (const juce::String& first, int firstChannel)
    {
        juce::StringArray items { first };

        for (int c = firstChannel; c <= 16; ++c)
            items.add ("Channel " + juce::String (c));

        return items;
    }

    // The % operator keeps the sign of its left operand, so a backward step needs the second
    // round: -1 with n = 4 gives -1, then 3. An empty range answers 0 instead of dividing by zero.
    int positiveModulo (int value, int n) noexcept
    {
        return n > 0 ? ((value % n) + n) % n : 0;
    }
}

Arpeggiator::Arpeggiator (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse)
    : HardcodedScriptProcessor (mc, id, synthToUse),
      Processor::BypassListener (mc->getRootDispatcher())
{
    // The callback only queues a change, so it does not depend on the controls that onInit creates
    // below.
    addBypassListener (this, dispatch::DispatchType::sync);

    onInit();

    for (auto* p : { "Bypass", "Reset", "NumSteps", "StepReset", "Stride", "SortKeys", "Tempo", "Direction",
                     "OctaveRange", "Shuffle", "CurrentStep", "EnableTieNotes", "InputChannel", "OutputChannel",
                     "MPEStartChannel", "Hold" })
        parameterNames.add (juce::Identifier (p));

    // Both arrays are indexed by MIDI channel, so a note on a channel that has sent no expression
    // yet starts from neutral values.
    glide.fill (centreGlide);
    slide.fill (centreSlide);

    mc->getMacroManager().getMidiControlAutomationHandler()->getMPEData().addListener (this);
}

Arpeggiator::~Arpeggiator()
{
    // A pending async update would otherwise call back into an object that is being destroyed.
    cancelPendingUpdate();
    getMainController()->getMacroManager().getMidiControlAutomationHandler()->getMPEData().removeListener (this);
    removeBypassListener (this);
}

//==============================================================================
void Arpeggiator::onInit()
{
    // Only the first run reserves: a restore runs onInit again while the audio thread may be
    // reading the lists.
    if (! listsReserved)
    {
        // The audio thread adds to these lists and empties them with clearQuick, which keeps the
        // storage, so reserving once keeps additions up to maxNumKeys from allocating.
        soundingIds.ensureStorageAllocated (maxNumKeys);
        chordIds.ensureStorageAllocated (maxNumKeys);
        listsReserved = true;
    }

    // The shortest note, in samples: an 80th of a second, so 44100 Hz gives 551. onNoteOn computes
    // it again, which picks up a later change of the sample rate.
    if (auto* owner = getOwnerSynth())
        minimumNoteLength = (int) (owner->getSampleRate() / 80.0);

    controls.setWidth (800);
    controls.setHeight (550);

    bypassButton = &controls.addButton ("BypassButton", 0, 10).set ("width", 74).set ("text", "Bypass");
    resetButton = &controls.addButton ("ResetButton", 74, 10).set ("isMomentary", true).set ("width", 64).set ("text", "Reset")
                                                             .set ("tooltip", "Stops the current sequence if pressed");
    resetButton->setValue (0);

    numStepSlider = &controls.addKnob ("NumStepSlider", 10, 110).set ("text", "Num Steps").set ("min", 1).set ("max", 128)
                                                                .set ("stepSize", 1).set ("defaultValue", 4);
    numStepSlider->setValue (4);

    stepReset = &controls.addKnob ("StepReset", 10, 170).set ("text", "Step Reset").set ("max", 128).set ("stepSize", 1);
    stepSkipSlider = &controls.addKnob ("StepSkipSlider", 10, 230).set ("text", "Stride").set ("min", -12).set ("max", 12)
                                                                  .set ("stepSize", 1).set ("middlePosition", 0);
    stepSkipSlider->setValue (1);

    sortKeysButton = &controls.addButton ("SortKeysButton", 10, 300).set ("text", "Sort Keys");
    speedKnob = &controls.addKnob ("SpeedKnob", 10, 340).set ("mode", "TempoSync").set ("text", "Speed");
    speedKnob->setValue (11);

    sequenceComboBox = &controls.addComboBox ("SequenceComboBox", 10, 410).set ("text", "Direction");
    // The order of the items matters: applyControl uses the selected value directly as the
    // direction mode.
    sequenceComboBox->setItems ({ "Up", "Down", "Up-Down", "Down-Up", "Random", "Chords" });
    sequenceComboBox->setValue (1);

    octaveRange = &controls.addKnob ("OctaveRange", 10, 445).set ("min", -2).set ("max", 4).set ("stepSize", 1);
    octaveRange->setValue (0);

    shuffle = &controls.addKnob ("Shuffle", 150, 445).set ("mode", "NormalizedPercentage");

    // Playback state rather than a setting, so presets leave it out: playNextStep writes the
    // played step counted from 1, and a reset writes 0. Its maximum follows the number of steps in
    // applyStepCount.
    currentValue = &controls.addKnob ("CurrentValue", 160, 400).set ("width", 512).set ("height", 16).set ("max", 4)
                                    .set ("bgColour", (juce::int64) 0x13FFFFFF).set ("itemColour", (juce::int64) 0x28FFFFFF)
                                    .set ("itemColour2", 0).set ("saveInPreset", false).set ("style", "Horizontal")
                                    .set ("enabled", false).set ("stepSize", 1);
    currentValue->setValue (0);

    enableTie = &controls.addButton ("EnableTie", 0, 70).set ("text", "Tie 100%").set ("width", 85)
                                                       .set ("tooltip", "Ties steps with 100% length to the next note");
    enableTie->setValue (1);

    controls.addPanel ("packBg", 150, 5).set ("width", 532).set ("height", 422);

    struct PackSetup { Control** control; const char* name; int y; int index; double defaultValue, min, max; };

    // Each row names the member to fill, the vertical position, the index of the slider pack data,
    // and the default and range of its values. A length of 0 makes a step a rest, and 100 allows a
    // tie.
    const PackSetup packs[] = {
        { &semiToneSliderPack, "SemiToneSliderPack", 30,  0, 0.0,   -24.0, 24.0 },
        { &velocitySliderPack, "VelocitySliderPack", 160, 1, 127.0, 1.0,   127.0 },
        { &lengthSliderPack,   "LengthSliderPack",   290, 2, 75.0,  0.0,   100.0 },
    };

    for (const auto& p : packs)
    {
        auto& c = controls.addSliderPack (p.name, 160, p.y).set ("width", 512).set ("min", p.min).set ("max", p.max)
                                                            .set ("sliderAmount", 4).set ("stepSize", 1);
        *p.control = &c;

        // The control is still created when no slider pack data is found at this index; it is just
        // not connected to any. Otherwise each run of onInit puts the pack back to four steps at
        // the default value.
        if (auto* data = dynamic_cast<SliderPackData*> (getComplexDataObject (kurn::ExternalData::DataType::SliderPack, p.index)))
        {
            c.setSliderPack (data);
            data->setRange (p.min, p.max, 1.0);
            data->setDefaultValue (p.defaultValue);
            data->setNumSliders (4);

            for (int i = 0; i < data->getNumSliders(); ++i)
                data->setValue (i, (float) p.defaultValue, juce::dontSendNotification);
        }
    }

    channelSelector = &controls.addComboBox ("ChannelSelector", 300, 460).set ("tooltip", "The MIDI channel that is fed into the arpeggiator.");
    channelSelector->setItems (channelItems ("All Channels", 1));
    channelSelector->setValue (1);

    outputChannelSelector = &controls.addComboBox ("OutputChannelSelector", 300, 515)
                                     .set ("tooltip", "The MIDI channel that is used for the arpeggiated notes");
    outputChannelSelector->setItems (channelItems ("Use input channel", 1));
    outputChannelSelector->setValue (1);

    mpeStartChannel = &controls.addComboBox ("MPEStartChannel", 450, 460);
    // These two lists start at channel 2, so a value above 1 equals the channel number: the
    // defaults 2 and 16 span channels 2 to 16, and 1 is "Inactive".
    mpeStartChannel->setItems (channelItems ("Inactive", 2));
    mpeStartChannel->setValue (2);

    mpeEndChannel = &controls.addComboBox ("MPEEndChannel", 450, 515).set ("text", "MPE End Channel");
    mpeEndChannel->setItems (channelItems ("Inactive", 2));
    mpeEndChannel->setValue (16);

    holdButton = &controls.addButton ("Hold", 85, 70).set ("width", 60).set ("tooltip", "Holds the sequence if the sustain pedal is pressed");

    struct LabelSetup { const char* name; const char* text; const Control* target; };

    // The targets are read when this table is built, so their controls must be created above it.
    const LabelSetup labels[] = {
        { "NoteLabel",   "Note Numbers",      semiToneSliderPack },
        { "VeloLabel",   "Velocity",          velocitySliderPack },
        { "LengthLabel", "Note Length",       lengthSliderPack },
        { "MIDILabel1",  "Input Channel",     channelSelector },
        { "MIDILabel2",  "Output Channel",    outputChannelSelector },
        { "MIDILabel3",  "MPE Start Channel", mpeStartChannel },
        { "MIDILabel4",  "MPE End Channel",   mpeEndChannel },
    };

    for (const auto& l : labels)
    {
        // A label is 20 high and starts 20 above its target, so it ends where the control begins.
        const auto pos = l.target->getPosition();
        controls.addLabel (l.name, pos.x, pos.y - 20).set ("text", l.text).set ("width", l.target->getProperty ("width", 128))
                .set ("height", 20).set ("alignment", "left").set ("fontName", "Oxygen").set ("fontStyle", "Bold")
                .set ("saveInPreset", false).set ("editable", false).set ("multiline", false);
    }
}

//==============================================================================
void Arpeggiator::pushChange (const PendingChange& change)
{
    // Producers are the message thread, the loading threads and the notifying threads: the
    // queue may grow there, never on the audio thread, which only takes.
    pendingChanges.enqueue (change);
}

// Applies the queued changes in order. Both callers run it before their own work, so an event or a
// direct control change meets a state in which the earlier changes have taken effect.
void Arpeggiator::applyPendingChanges() noexcept
{
    PendingChange change;

    while (pendingChanges.try_dequeue (change))
    {
        // The method is noexcept, so an error that escaped would end the program. Catching inside
        // the loop drops only the failing change, and the ones behind it are still applied.
        try
        {
            switch (change.kind)
            {
                case PendingChange::Kind::control:
                    if (auto* c = controls.getControl (change.controlIndex))
                        applyControl (c, change.value);
                    break;

                case PendingChange::Kind::mpeSwitched:      applyMpeSwitched (change.value > 0.5); break;
                case PendingChange::Kind::bypassChanged:    applyBypassChanged (change.value > 0.5); break;
            }
        }
        catch (const juce::String&)
        {
            // Dropped as the dispatcher drops the callbacks' errors.
        }
    }
}

// Without an event, queued changes stay in the queue until the next one arrives or a control
// changes on the audio thread.
void Arpeggiator::processEvent (OrvoEvent& e)
{
    applyPendingChanges();
    HardcodedScriptProcessor::processEvent (e);
}

void Arpeggiator::onControl (Control* c, const juce::var& value)
{
    if (c == numStepSlider)
    {
        // Resizing the packs takes memory and tells their views: a change on the audio thread
        // (host automation, a learned controller) is made on the message thread.
        if (isOnAudioThread())
        {
            // The flag is set before the update is triggered so that the callback finds it. The
            // value is not passed on: handleAsyncUpdate reads the knob itself, so several quick
            // changes end in one resize to the latest value.
            stepCountPending = true;
            triggerAsyncUpdate();
        }
        else
        {
            applyStepCount ((double) value);
        }

        return;
    }

    if (isOnAudioThread())
    {
        // Older changes from other threads go first; otherwise one of them could later overwrite
        // this newer value.
        applyPendingChanges();
        applyControl (c, (double) value);
    }
    else
    {
        pushChange ({ PendingChange::Kind::control, controls.indexOf (c), (double) value });
    }
}

// Keeps the three packs at the same number of steps, so one step index is valid for transposition,
// velocity and length alike. Values outside 1 to 128 are clamped.
void Arpeggiator::applyStepCount (double value)
{
    const auto n = juce::jlimit (1, maxNumSteps, (int) value);

    for (auto* pack : { semiToneSliderPack, velocitySliderPack, lengthSliderPack })
    {
        pack->set ("sliderAmount", n);

        if (auto* data = pack->getSliderPack())
            data->setNumSliders (n);
    }

    currentValue->set ("max", n);
}

void Arpeggiator::onMpeSwitched (bool isEnabled)
{
    pushChange ({ PendingChange::Kind::mpeSwitched, -1, isEnabled ? 1.0 : 0.0 });
}

void Arpeggiator::bypassStateChanged (Processor*, bool isBypassed)
{
    pushChange ({ PendingChange::Kind::bypassChanged, -1, isBypassed ? 1.0 : 0.0 });
}

// The flag decides which channels are accepted and on which channel notes are generated, so the
// running sequence is stopped rather than carried over from one rule to the other.
void Arpeggiator::applyMpeSwitched (bool isEnabled)
{
    mpeEnabled = isEnabled;
    resetArpeggio (true, true);
}

// Acts only when the bypass ends: the key lists are emptied and playback is stopped, so the
// sequence starts again with the next accepted note-on.
void Arpeggiator::applyBypassChanged (bool isBypassed)
{
    if (isBypassed)
        return;

    pressedKeys.clearQuick();
    sortedKeys.clearQuick();
    resetArpeggio (true, true);
}

void Arpeggiator::applyControl (Control* c, double value)
{
    if (c == bypassButton || c == resetButton)
    {
        pressedKeys.clearQuick();
        sortedKeys.clearQuick();
        resetArpeggio (true, true);
    }
    else if (c == sequenceComboBox)
    {
        directionMode = (int) value;

        // The two alternating modes leave the direction alone here, because playNextStep flips it
        // at the ends of the sequence and resetDirectionAndPosition sets the one to start with.
        switch (directionMode)
        {
            case Up:
            case Chords:    direction = 1; randomMode = false; break;
            case Down:      direction = -1; randomMode = false; break;
            case UpDown:
            case DownUp:    randomMode = false; break;
            case Random:    randomMode = true; break;
            default:        break;
        }
    }
    else if (c == channelSelector)
    {
        // Rewinds to the first step and requests all notes off, but leaves the timer running, so a
        // held sequence continues under the new channel setting.
        resetArpeggio (true, false);
        inputChannel = (int) value - 1;
        // True when the generated notes go to the channel the keys come from; the incoming notes
        // are then swallowed. With output channel 3, the input item "Channel 3" has value 4 and 4
        // == 3 + 1 holds. Output channel 0 stands for "Use input channel" and always matches.
        sameChannel = outputChannel == 0 || (int) value == outputChannel + 1;
    }
    else if (c == outputChannelSelector)
    {
        resetArpeggio (true, false);
        outputChannel = (int) value - 1;
        sameChannel = (int) value == 1 || (int) value == inputChannel + 1;
    }
    else if (c == holdButton)
    {
        const auto newState = value > 0.5;

        // Releasing the hold drops the keys whose note-off came while it was on. Keys still held
        // down keep the sequence going; if none is left, playback stops.
        if (newState != hold && hold)
        {
            for (const auto& k : holdKeys)
            {
                removeNote (pressedKeys, k.note);
                removeNote (sortedKeys, k.note);
            }

            holdKeys.clearQuick();

            if (pressedKeys.isEmpty())
                resetArpeggio (false, true);
        }

        hold = newState;
    }
    else if (c == mpeStartChannel || c == mpeEndChannel)
    {
        mpeStart = (int) mpeStartChannel->getNumber();
        mpeEnd = (int) mpeEndChannel->getNumber();

        // Value 1 is "Inactive". If either end is inactive, the whole range from 2 to 16 applies,
        // so the range test in acceptsChannel always has two real channels.
        if (mpeStart == 1 || mpeEnd == 1)
        {
            mpeStart = 2;
            mpeEnd = 16;
        }
    }
    else if (c == currentValue)
    {
        // Limits the step to the pack, 0 to 3 for four sliders; the inner jmax keeps the range
        // valid for an empty pack.
        const auto numSliders = velocitySliderPack->getNumSliders();
        step = juce::jlimit (0, juce::jmax (0, numSliders - 1), (int) value);
        stepResetCounter = step;
    }
}

//==============================================================================
void Arpeggiator::KeyList::insert (int index, const Key& k) noexcept
{
    // An index equal to the size appends. A full list or an index out of range leaves the list
    // unchanged, so a caller gets no sign that a key was dropped.
    if (numKeys >= capacity || ! juce::isPositiveAndNotGreaterThan (index, numKeys))
        return;

    // Runs from the back so that no key is overwritten before it has moved: inserting 64 at index
    // 1 of 60, 67 first moves 67 to index 2.
    for (int i = numKeys; i > index; --i)
        keys[(size_t) i] = keys[(size_t) (i - 1)];

    keys[(size_t) index] = k;
    ++numKeys;
}

void Arpeggiator::KeyList::remove (int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, numKeys))
        return;

    // Closes the gap by shifting instead of swapping in the last key, because both the press order
    // and the pitch order must survive a removal.
    for (int i = index; i < numKeys - 1; ++i)
        keys[(size_t) i] = keys[(size_t) (i + 1)];

    --numKeys;
}

bool Arpeggiator::isBypassButtonOn() const noexcept
{
    return bypassButton->getNumber() > 0.5;
}

// With MPE on, channel 1 is accepted as well as the chosen range, and the input channel setting is
// not consulted. With MPE off, an input channel of 0 accepts every channel.
bool Arpeggiator::acceptsChannel (int c) const noexcept
{
    if (mpeEnabled)
        return c == 1 || (c >= mpeStart && c <= mpeEnd);

    return inputChannel <= 0 || c == inputChannel;
}

float Arpeggiator::getPackValue (const Control* pack, int index) const noexcept
{
    return pack->getSliderPackValue (index);
}

// Compares the note number only, so the same note on two channels counts as one key.
int Arpeggiator::indexOfNote (const KeyList& list, int note) noexcept
{
    for (int i = 0; i < list.size(); ++i)
        if (list.getReference (i).note == note)
            return i;

    return -1;
}

void Arpeggiator::addKeySorted (KeyList& list, const Key& k) noexcept
{
    int i = 0;

    // Passes equal notes too, so a new key lands behind them: 64 goes to index 1 of 60, 67.
    while (i < list.size() && list.getReference (i).note <= k.note)
        ++i;

    list.insert (i, k);
}

void Arpeggiator::removeNote (KeyList& list, int note) noexcept
{
    const auto i = indexOfNote (list, note);

    if (i >= 0)
        list.remove (i);
}

//==============================================================================
void Arpeggiator::onNoteOn()
{
    if (isBypassButtonOn())
        return;

    const auto c = currentEvent->getChannel();

    if (! acceptsChannel (c))
        return;

    // A new note starts with neutral expression instead of inheriting the bend, pressure or slide
    // that an earlier note left on its channel.
    if (mpeEnabled && juce::isPositiveAndBelow (c, (int) glide.size()))
    {
        glide[(size_t) c] = centreGlide;
        pressure[(size_t) c] = 0;
        slide[(size_t) c] = centreSlide;
    }

    // The played key itself must not sound when the generated notes take its place on the same
    // channel, or when MPE is on.
    if (sameChannel || mpeEnabled)
        currentEvent->ignoreEvent (true);

    if (auto* owner = getOwnerSynth())
        minimumNoteLength = (int) (owner->getSampleRate() / 80.0);

    const Key k { (juce::uint8) currentEvent->getNoteNumber(), (juce::uint8) c };

    if (indexOfNote (pressedKeys, k.note) < 0)
    {
        if (hold)
            removeNote (holdKeys, k.note);

        pressedKeys.add (k);
        addKeySorted (sortedKeys, k);
    }

    // The first key of a chord starts the step at once, so keys struck slightly later would miss
    // it. With a start at 1.000 s, a key at 1.015 s is added to the sounding chord, while one at
    // 1.030 s waits for the next step.
    if (playing && directionMode == Chords && getUptime() - chordStart < chordJoinSeconds)
    {
        auto joined = k;
        joined.note = (juce::uint8) (joined.note + (int) getPackValue (semiToneSliderPack, step));

        const auto id = playKey (joined);

        if (id > 0)
        {
            // The note-off is scheduled straight away. The id is kept as well, so that
            // resetArpeggio can end the note sooner.
            synthObject->noteOffDelayedByEventId (id, juce::jmax (minimumNoteLength.load(), noteLength));
            chordIds.add ((juce::uint16) id);
        }
    }

    // While the sequence runs, a new key only has to be in the lists: playNextStep rebuilds the
    // sequence from them on each step.
    if (playing)
        return;

    if (directionMode == Chords)
        chordStart = getUptime();

    playNextStep();
}

void Arpeggiator::onNoteOff()
{
    if (isBypassButtonOn() || ! acceptsChannel (currentEvent->getChannel()))
        return;

    if (sameChannel || mpeEnabled)
        currentEvent->ignoreEvent (true);

    const Key k { (juce::uint8) currentEvent->getNoteNumber(), (juce::uint8) currentEvent->getChannel() };

    // Under hold the key stays in the pressed lists and is only noted in holdKeys, so the sequence
    // plays on until the hold button is switched off.
    if (hold)
    {
        if (indexOfNote (holdKeys, k.note) < 0)
            holdKeys.add (k);
    }
    else
    {
        removeNote (pressedKeys, k.note);
        removeNote (sortedKeys, k.note);
    }

    if (pressedKeys.isEmpty())
        resetArpeggio (false, true);
}

// Only remembers the latest expression of each channel; playKey sends it along with the notes it
// generates there.
void Arpeggiator::onController()
{
    if (isBypassButtonOn() || ! mpeEnabled)
        return;

    const auto c = (size_t) currentEvent->getChannel();

    if (c >= glide.size())
        return;

    // The pressure sits in the event's note number field, which is also where playKey puts it when
    // it builds its aftertouch event.
    if (currentEvent->isAftertouch())
        pressure[c] = (juce::uint8) currentEvent->getNoteNumber();
    else if (currentEvent->isController() && currentEvent->getControllerNumber() == slideController)
        slide[c] = currentEvent->getControllerValue();
    else if (currentEvent->isPitchBend())
        glide[c] = currentEvent->getPitchWheelValue();
}

void Arpeggiator::onTimer (int)
{
    if (! isBypassButtonOn() && ! pressedKeys.isEmpty())
        playNextStep();
}

void Arpeggiator::onAllNotesOff()
{
    if (isBypassButtonOn())
        return;

    pressedKeys.clearQuick();
    sortedKeys.clearQuick();
    resetArpeggio (false, true);
}

//==============================================================================
int Arpeggiator::playKey (const Key& key)
{
    // MPE keeps each key on its own channel, even when an output channel is chosen, because the
    // expression sent below belongs to that channel.
    const auto channel = (mpeEnabled || outputChannel == 0) ? (int) key.channel : outputChannel;
    const auto id = synthObject->addNoteOnInternal (channel, key.note, currentVelocity, 0, 0);

    if (mpeEnabled && juce::isPositiveAndBelow ((int) key.channel, (int) glide.size()))
    {
        const auto c = (size_t) key.channel;
        // The timestamp falls back to 0 when there is no current event to take it from.
        const auto timestamp = currentEvent != nullptr ? currentEvent->getTimeStamp() : 0;

        OrvoEvent slideEvent (OrvoEvent::Type::Controller, slideController, slide[c], key.channel);
        OrvoEvent glideEvent (OrvoEvent::Type::PitchBend, 0, 0, key.channel);
        glideEvent.setPitchWheelValue (glide[c]);
        OrvoEvent pressureEvent (OrvoEvent::Type::Aftertouch, pressure[c], 0, key.channel);

        for (auto* e : { &slideEvent, &glideEvent, &pressureEvent })
        {
            e->setTimeStamp (timestamp);
            addEventToOwnerChain (*e);
        }
    }

    return id;
}

// Plays the current key, or in chord mode the whole sorted sequence, and answers the ids as a
// range whose end is exclusive: ids 41, 42 and 43 give 41 to 44. If no note was started, the range
// is empty and the callers' loops do nothing.
Arpeggiator::IdRange Arpeggiator::playStep()
{
    if (directionMode != Chords)
    {
        const auto id = playKey (currentKey);
        return id > 0 ? IdRange { id, id + 1 } : IdRange {};
    }

    IdRange range;
    const auto semitones = (int) getPackValue (semiToneSliderPack, step);

    for (auto& k : sortedSequence)
    {
        // Transposes the list in place. This does not add up over the steps, because playNextStep
        // rebuilds sortedSequence each time.
        k.note = (juce::uint8) (k.note + semitones);
        const auto id = playKey (k);

        if (id > 0)
        {
            if (range.first == 0)
                range.first = id;

            range.end = juce::jmax (range.first, id + 1);
        }
    }

    return range;
}

// Ends the notes in soundingIds after the current step's length, but not before the minimum
// length. Clearing the list keeps them from getting another note-off from here on the next step.
void Arpeggiator::sendNoteOffs()
{
    const auto length = juce::jmax (minimumNoteLength.load(), noteLength);

    for (auto id : soundingIds)
        synthObject->noteOffDelayedByEventId (id, length);

    soundingIds.clearQuick();
}

void Arpeggiator::resetDirectionAndPosition() noexcept
{
    if (directionMode == Down || directionMode == DownUp)
    {
        direction = -1;
        // Before any sequence was built this is -1, which positiveModulo in playNextStep turns
        // into the last index, for instance 2 for three keys.
        position = sequence.size() - 1;
    }
    else
    {
        direction = 1;
        position = 0;
    }
}

// Rewinds the step and the position. With stop it also ends the notes and the timer, so the next
// accepted note-on starts afresh; without it the timer keeps running and the next step plays from
// the beginning.
void Arpeggiator::resetArpeggio (bool allNotesOff, bool stop)
{
    if (stop)
    {
        // Three groups can still sound: the notes of the last step, the keys that joined a chord
        // late, and a note held over by a tie. A delay of 0 ends the first two without waiting for
        // their scheduled length.
        for (int id = lastPlayedIds.first; id < lastPlayedIds.end; ++id)
            synthObject->noteOffDelayedByEventId (id, 0);

        for (auto id : chordIds)
            synthObject->noteOffDelayedByEventId (id, 0);

        sendNoteOffs();
        synthObject->stopTimer();
        playing = false;
        shuffleToggle = false;
    }

    step = 0;
    stepResetCounter = 0;
    currentValue->setValue (0);
    resetDirectionAndPosition();

    // The request would take the keyboard state's memory: it is made on the message thread.
    if (allNotesOff)
    {
        allNotesOffRequested = true;
        triggerAsyncUpdate();
    }

    tiePending = false;
}

// Both requests share one async callback, so the flags tell which was made. Each exchange reads
// and clears its flag in one operation, so a request made in between is not lost.
void Arpeggiator::handleAsyncUpdate()
{
    if (allNotesOffRequested.exchange (false))
        getMainController()->allNotesOff();

    if (stepCountPending.exchange (false))
        applyStepCount (numStepSlider->getNumber());
}

// The pack moves in whole steps, so the exact comparison with 100 is reliable. It reads the
// current step and must be called before playNextStep advances it.
bool Arpeggiator::isTieActive() const
{
    return enableTie->getNumber() > 0.5 && getPackValue (lengthSliderPack, step) == 100.0f;
}

bool Arpeggiator::isFollowingStepRest() const
{
    const auto numSliders = lengthSliderPack->getNumSliders();
    // Looks ahead by the stride, not simply to the neighbour: from step 3 of 4, a stride of 1
    // leads to step 0 and a stride of -2 to step 1.
    const auto next = positiveModulo (step + (int) stepSkipSlider->getNumber(), numSliders);
    return getPackValue (lengthSliderPack, next) == 0.0f;
}

//==============================================================================
void Arpeggiator::playNextStep()
{
    auto* owner = getOwnerSynth();
    const auto sampleRate = owner != nullptr ? owner->getSampleRate() : 44100.0;

    const auto currentBpm = getMainController()->getBpm();
    bpm = currentBpm > 0.0 ? currentBpm : TempoSyncer::defaultBpm;

    // The tempo value is in milliseconds and the timer takes seconds, so 500 ms becomes 0.5. The
    // lower limit keeps very short values from flooding the timer.
    stepDuration = juce::jmax (0.001 * (double) TempoSyncer::getTempoInMilliseconds (bpm, (int) speedKnob->getNumber()),
                               minimumStepDuration);

    // Lengthens one step and shortens the next by the same share, so a pair keeps its total
    // length. A knob at 0.5 gives a swing of 0.25 and steps of 1.25 and 0.75; the first step after
    // a stop is a long one.
    const auto swing = shuffle->getNumber() * 0.5;
    synthObject->startTimer (stepDuration * (shuffleToggle ? 1.0 - swing : 1.0 + swing));
    shuffleToggle = ! shuffleToggle;

    playing = true;
    // These notes got their note-offs when they joined the chord, so only their ids are forgotten
    // here.
    chordIds.clearQuick();
    sequence.clearQuick();
    sortedSequence.clearQuick();

    const auto octaves = (int) octaveRange->getNumber();
    const auto sign = octaves < 0 ? -1 : 1;

    // The unshifted keys are always included: a range of 2 gives three passes, and -1 adds one
    // octave below.
    for (int j = 0; j <= std::abs (octaves); ++j)
    {
        for (const auto& k : pressedKeys)
        {
            const Key shifted { (juce::uint8) (k.note + 12 * sign * j), k.channel };

            // Octave copies can meet keys that are already present. Keys 48 and 60 with a range of
            // 1 give 48, 60, 72, with 60 only once.
            if (indexOfNote (sequence, shifted.note) < 0)
                sequence.add (shifted);
        }

        for (const auto& k : sortedKeys)
        {
            const Key shifted { (juce::uint8) (k.note + 12 * sign * j), k.channel };

            if (indexOfNote (sortedSequence, shifted.note) < 0)
                sortedSequence.add (shifted);
        }
    }

    const auto length = sequence.size();
    const auto sortKeys = sortKeysButton->getNumber() > 0.5;

    if (randomMode)
    {
        const auto n = sortedSequence.size();
        auto p = n > 0 ? random.nextInt (n) : 0;

        // Draws again to avoid repeating the last position, but only from three notes up; with one
        // note a different position could never be drawn.
        while (p == position && n >= 3)
            p = random.nextInt (n);

        position = p;
    }
    else
    {
        const auto p = (sortKeys && position > 1) ? indexOfNote (sortedSequence, currentKey.note) + direction : position;
        position = positiveModulo (p, length);

        // The direction turns on reaching an end, before the position moves on, so an end note is
        // not played twice in a row: three keys run 0, 1, 2, 1, 0, 1.
        if (directionMode >= UpDown && length > 1)
        {
            if (direction > 0 && position == length - 1)
                direction = -direction;
            else if (direction < 0 && position == 0)
                direction = -direction;
        }
    }

    const auto resetAfter = (int) stepReset->getNumber();

    if (resetAfter <= 0)
    {
        // A setting of 0 turns the reset off, and the steps run through the whole pack.
        stepResetCounter = 0;
    }
    else if (stepResetCounter >= resetAfter)
    {
        // Must come before the packs are read below, so that this step already plays as the first.
        // With a setting of 3, steps 0, 1 and 2 play and the fourth call starts again at 0.
        step = 0;
        stepResetCounter = 0;
        currentValue->setValue (0);
        resetDirectionAndPosition();
        tiePending = false;
    }

    const auto& source = sortKeys ? sortedSequence : sequence;
    // A position outside the list, as with no keys, gives a default key instead of reading past
    // the end.
    currentKey = juce::isPositiveAndBelow (position, source.size()) ? source.getReference (position) : Key {};
    currentKey.note = (juce::uint8) (currentKey.note + (int) getPackValue (semiToneSliderPack, step));

    currentVelocity = (int) getPackValue (velocitySliderPack, step);

    const auto stepLength = getPackValue (lengthSliderPack, step);
    // In samples: at 44100 Hz, a step of 0.5 s and a length of 75 give 16537.
    noteLength = (int) (sampleRate * stepDuration * (double) stepLength / 100.0);

    const auto minLength = minimumNoteLength.load();

    if (length > 1)
    {
        // A length of 0 is a rest: no note starts, yet the position and the step still move on
        // below.
        if (stepLength != 0.0f)
        {
            // A tie begun while only one key was held can leave a note without a note-off; it ends
            // here, now that several notes take turns.
            for (auto id : soundingIds)
                synthObject->noteOffDelayedByEventId (id, minLength);

            soundingIds.clearQuick();
            tiePending = false;
            lastPlayedIds = playStep();

            // Lets a full-length note overlap the next one by the minimum length, so the line has
            // no gap. Before a rest there is nothing to connect to, and the note keeps its plain
            // length.
            if (isTieActive() && ! isFollowingStepRest())
                noteLength += minLength;

            for (int id = lastPlayedIds.first; id < lastPlayedIds.end; ++id)
                synthObject->noteOffDelayedByEventId (id, juce::jmax (minLength, noteLength));
        }
    }
    else if (length == 1)
    {
        // With a single key, a tie holds the same note on instead of striking it again. Lengths
        // 100, 100, 50 start one note on the first step and release it halfway through the third.
        if (! tiePending && stepLength != 0.0f)
        {
            lastPlayedIds = playStep();

            for (int id = lastPlayedIds.first; id < lastPlayedIds.end; ++id)
                soundingIds.add (id);
        }

        tiePending = isTieActive();

        if (! tiePending)
            sendNoteOffs();

        // A tie must not reach into a rest, so a note still held gets its note-off now, timed to
        // this step's length.
        if (isFollowingStepRest())
        {
            tiePending = false;

            for (auto id : soundingIds)
                synthObject->noteOffDelayedByEventId (id, noteLength);

            soundingIds.clearQuick();
        }
    }

    // In random mode the position stays as drawn, because the next draw compares itself with it.
    if (! randomMode)
        position += direction;

    currentValue->setValue (step + 1);

    const auto numSteps = (int) numStepSlider->getNumber();
    // The stride may be negative or larger than the pack: from step 1 with a stride of -2 and 4
    // steps, -1 wraps to 3.
    step = positiveModulo (step + (int) stepSkipSlider->getNumber(), numSteps);

    if (resetAfter > 0)
        ++stepResetCounter;
}

} // namespace orvo
