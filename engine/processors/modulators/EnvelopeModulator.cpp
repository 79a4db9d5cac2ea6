/*
 * Renders an envelope's control-rate block for one voice at a time and folds it into a chain's
 * target buffer. A block that cannot be reused goes through computeBlock(), which points the value
 * buffer at the caller's scratch memory, lets the derived type fill it and then applies intensity
 * and mode. In monophonic mode the raw values are also kept in monophonicValues, so the first
 * voice has to be rendered before the voices that copy from it. Until prepareToPlay() has sized
 * that buffer, nothing is shared.
 */
#include "engine/processors/modulators/EnvelopeModulator.h"
#include "engine/processors/base/ProcessorIcons.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/synths/ModulatorSynth.h"

#include <algorithm>

namespace orvo
{

//==============================================================================
void EnvelopeModulator::HeldNoteSet::noteOn (int noteNumber) noexcept
{
    // A repeated note-on is ignored, so the count stays equal to the number of set flags: 60, 64,
    // 60 gives 2. The range test comes first because the number indexes the array.
    if (! juce::isPositiveAndBelow (noteNumber, numNotes) || notes[noteNumber])
        return;

    notes[noteNumber] = true;
    ++count;
}

void EnvelopeModulator::HeldNoteSet::noteOff (int noteNumber) noexcept
{
    // A note-off for a key that was never counted, such as one pressed before monophonic mode was
    // switched on, must not lower the count.
    if (! juce::isPositiveAndBelow (noteNumber, numNotes) || ! notes[noteNumber])
        return;

    notes[noteNumber] = false;
    count = (int16_t) juce::jmax (0, count - 1);
}

void EnvelopeModulator::HeldNoteSet::clear() noexcept
{
    std::fill (std::begin (notes), std::end (notes), false);
    count = 0;
}

//==============================================================================
EnvelopeModulator::EnvelopeModulator (MainController* mc, const juce::String& processorId, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      Modulator (mc, processorId, voiceAmount),
      VoiceModulation (voiceAmount, modulationMode),
      TimeModulation (modulationMode)
{
    // Names are added in the order of the Parameters enum, whose values getAttribute() and
    // applyAttribute() take as indices.
    parameterNames.add (ModulatorIds::Monophonic);
    parameterNames.add (ModulatorIds::Retrigger);
    getDispatcher().setNumAttributes ((juce::uint16) numParameters);
}

EnvelopeModulator::~EnvelopeModulator() = default;

void EnvelopeModulator::handleEvent (const OrvoEvent& e)
{
    if (monophonic)
    {
        if (e.isNoteOn())
            heldNotes.noteOn (e.getNoteNumber());
        else if (e.isNoteOff())
            heldNotes.noteOff (e.getNoteNumber());
        else if (e.isAllNotesOff())
            heldNotes.clear();
    }

    // Outside the monophonic branch, because the voices must stop in either mode.
    if (e.isAllNotesOff())
        allNotesOff();
}

void EnvelopeModulator::reset (int)
{
}

//==============================================================================
void EnvelopeModulator::render (int voiceIndex, float* target, float* scratch, int startSample, int numSamples)
{
    const bool computesForMonophonic = monophonic;
    // Indices count from the start of the block, so the end of the range has to fit, not just its
    // length: start 64 with 32 values needs 96.
    const bool fitsSharedBlock = monophonicValues.getNumChannels() > 0
                                  && startSample + numSamples <= monophonicValues.getNumSamples();

    if (computesForMonophonic && fitsSharedBlock && shouldReuseMonophonicValues (voiceIndex))
    {
        // The kept values are copied to scratch instead of being used directly, because
        // applyTimeModulation() rewrites its values in pitch mode and would spoil them for the
        // next voice.
        setValueBufferToRefer (scratch, startSample + numSamples);
        juce::FloatVectorOperations::copy (scratch + startSample,
                                           monophonicValues.getReadPointer (0) + startSample,
                                           numSamples);
        applyTimeModulation (target, startSample, numSamples);
        return;
    }

    // A polyphonic envelope never writes the shared block, and a range that does not fit is
    // computed anew for each voice.
    computeBlock (voiceIndex, target, scratch, startSample, numSamples, computesForMonophonic && fitsSharedBlock);
}

void EnvelopeModulator::renderMonophonic (float* target, float* scratch, int startSample, int numSamples)
{
    const bool fitsSharedBlock = monophonicValues.getNumChannels() > 0
                                  && startSample + numSamples <= monophonicValues.getNumSamples();

    // Keeps the block without testing the monophonic flag, so that voices rendered afterwards can
    // copy it.
    computeBlock (0, target, scratch, startSample, numSamples, fitsSharedBlock);
}

void EnvelopeModulator::computeBlock (int voiceIndex, float* target, float* scratch, int startSample, int numSamples,
                                      bool keepMonophonicValues)
{
    // calculateBlock() gets no voice index, so the derived type and shouldUpdateDisplay() depend
    // on this being set first and cleared last.
    setCurrentVoice (voiceIndex);
    setValueBufferToRefer (scratch, startSample + numSamples);
    calculateBlock (startSample, numSamples);

    // The raw envelope values are kept before applying the intensity (which may rewrite them).
    if (keepMonophonicValues)
    {
        juce::FloatVectorOperations::copy (monophonicValues.getWritePointer (0) + startSample,
                                           scratch + startSample, numSamples);
        monophonicValues.setNotClear();
    }

    applyTimeModulation (target, startSample, numSamples);
    clearCurrentVoice();
}

//==============================================================================
float EnvelopeModulator::getAttribute (int parameterIndex) const
{
    switch (parameterIndex)
    {
        // Reports the effective state: an envelope made for one voice returns 1 even while its
        // flag is false.
        case Monophonic:    return isMonophonic() ? 1.0f : 0.0f;
        case Retrigger:     return retrigger ? 1.0f : 0.0f;
        default:            return 0.0f;
    }
}

float EnvelopeModulator::getDefaultValue (int parameterIndex) const
{
    switch (parameterIndex)
    {
        case Monophonic:    return getVoiceCount() == 1 ? 1.0f : 0.0f;
        case Retrigger:     return 1.0f;
        default:            return 0.0f;
    }
}

void EnvelopeModulator::applyAttribute (int parameterIndex, float newValue)
{
    if (parameterIndex == Monophonic)
    {
        // A one-voice envelope cannot be made polyphonic; a value of 0 still gives true here.
        const bool newFlag = newValue > 0.5f || getVoiceCount() == 1;

        if (newFlag != monophonic)
        {
            // Stored before the chain is told, so that its re-sort meets the new flag. An
            // unchanged value never gets this far, which avoids killing voices for nothing.
            monophonic = newFlag;
            notifyParentChainOfMonophonicChange();
        }
    }
    else if (parameterIndex == Retrigger)
    {
        retrigger = newValue > 0.5f;
    }
}

void EnvelopeModulator::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay (newSampleRate, samplesPerBlock);
    // Besides the control rate this installs a 50 ms intensity ramp, so the reset below has to
    // follow it.
    TimeModulation::prepareToPlay (newSampleRate, samplesPerBlock);

    // Envelopes and chains apply intensity changes at once.
    resetIntensitySmoothing();

    // Preparing again with the same block size keeps the existing memory. The size is in audio
    // samples, which leaves ample room: 512 samples take 64 control-rate values.
    if (monophonicValues.getNumChannels() != 1 || monophonicValues.getNumSamples() != samplesPerBlock)
        monophonicValues.setSize (1, samplesPerBlock);
}

juce::Path EnvelopeModulator::getIcon() const
{
    return ProcessorIcons::create ("envelope");
}

void EnvelopeModulator::resetVoiceHook (bool flag, int voiceIndex)
{
    if (! flag)
        startVoice (voiceIndex);
}

float EnvelopeModulator::startVoice (int)
{
    return 1.0f;
}

void EnvelopeModulator::stopVoice (int)
{
}

bool EnvelopeModulator::shouldUpdateDisplay() const
{
    // A polyphonic envelope shows only the voice started last, so overlapping voices do not mix in
    // the display. computeBlock() sets the current voice to -1 at its end, so values have to be
    // pushed before that.
    return monophonic || getCurrentVoice() == getLastStartedVoice();
}

//==============================================================================
bool EnvelopeModulator::shouldReuseMonophonicValues (int voiceIndex) const
{
    // With a single voice there is no other voice whose block could be copied.
    if (getVoiceCount() <= 1)
        return false;

    // The index is checked before the synth is asked about it. Without a synth above the envelope,
    // each render computes its own block.
    if (auto* synth = dynamic_cast<const ModulatorSynth*> (findAncestor (true)))
        return juce::isPositiveAndBelow (voiceIndex, synth->getVoiceCount())
                && ! synth->isFirstVoiceInBlock (voiceIndex);

    return false;
}

void EnvelopeModulator::notifyParentChainOfMonophonicChange()
{
    // The chain re-sorts the envelope exactly as for a bypass change with its current state.
    SafeFunctionCall::Function job = [] (Processor* p)
    {
        // Either cast may fail, for example when the envelope sits in no chain; the job then does
        // nothing and still reports OK.
        if (auto* chain = dynamic_cast<Chain*> (p->findAncestor (false)))
            if (auto* listener = dynamic_cast<Processor::BypassListener*> (chain->getHandler()))
                listener->bypassStateChanged (p, p->isBypassed());

        return SafeFunctionCall::OK;
    };

    // The voices are killed first and the job runs on the sample-loading thread (at once
    // when nothing plays).
    getMainController()->getKillStateHandler().killVoicesAndCall (this, job, MainController::KillStateHandler::SampleLoadingThread);
}

//==============================================================================
juce::ValueTree EnvelopeModulator::exportState() const
{
    auto v = Processor::exportState();

    // A class that is both an envelope and a chain stores only its intensity here; restoreState()
    // makes the same distinction.
    if (dynamic_cast<const Chain*> (this) == nullptr)
    {
        v.setProperty (ModulatorIds::Monophonic, getAttribute (Monophonic), nullptr);
        v.setProperty (ModulatorIds::Retrigger, getAttribute (Retrigger), nullptr);
        exportModulationMode (v);

        if (getMode() != GainMode)
            v.setProperty (ModulatorIds::Bipolar, isBipolar(), nullptr);
    }

    v.setProperty (ModulatorIds::Intensity, getIntensity(), nullptr);
    return v;
}

void EnvelopeModulator::restoreState (const juce::ValueTree& v)
{
    Processor::restoreState (v);

    if (dynamic_cast<const Chain*> (this) == nullptr)
    {
        applyAttribute (Monophonic, (float) v.getProperty (ModulatorIds::Monophonic, 0.0f));
        applyAttribute (Retrigger, (float) v.getProperty (ModulatorIds::Retrigger, 0.0f));
        // The mode has to be restored before the bipolar flag, because it decides whether the flag
        // is read and what a missing one means: false in copy mode, true in the other non-gain
        // modes.
        restoreModulationMode (v);

        if (getMode() != GainMode)
            setIsBipolar (v.getProperty (ModulatorIds::Bipolar, getMode() != CopyMode));
    }

    setIntensity (v.getProperty (ModulatorIds::Intensity, 1.0f));
}

} // namespace orvo
