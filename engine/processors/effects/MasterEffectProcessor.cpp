/*
 * Runs an effect in place on the one or two routed channels of a buffer, with a crossfaded bypass
 * and a rest during long silence. processWholeBuffer() checks the fade state, builds a view of the
 * routed channels and hands it to renderFading() or renderOn(), which both call applyEffect().
 * setFadedBypass() sets the ramp's target, while renderFading() advances the ramp one step per
 * block and settles the final state. fadeLock guards the ramp; the fade state, silence count and
 * suspended flag are atomics that are also read without it. Until prepareToPlay() has set a ramp
 * length, even a smooth bypass switches at once.
 */
#include "engine/processors/effects/MasterEffectProcessor.h"

#include "engine/main_controller/MainController.h"

#include <cmath>

namespace orvo
{

namespace
{
    const juce::Identifier routingMatrixId ("RoutingMatrix");

    float getPeak (const juce::AudioSampleBuffer& buffer, int channel, int numSamples) noexcept
    {
        if (numSamples <= 0 || buffer.hasBeenCleared())
            return 0.0f;

        // The larger magnitude of the two extremes is the peak: a range of -0.8 to 0.5 gives 0.8.
        auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel), numSamples);
        return juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
    }
}

MasterEffectProcessor::MasterEffectProcessor (MainController* mc, const juce::String& id)
    : EffectProcessor (mc, id, 1)
{
    getMatrix().setChannelCountLimit (2);
    getMatrix().setSourceProcessor (this);
    getMatrix().resetToDefault();
}

MasterEffectProcessor::~MasterEffectProcessor() = default;

juce::Path MasterEffectProcessor::getIcon() const
{
    juce::Path p;
    p.addRoundedRectangle (30.0f, 10.0f, 40.0f, 80.0f, 6.0f);
    p.addRectangle (0.0f, 30.0f, 30.0f, 6.0f);
    p.addRectangle (0.0f, 64.0f, 30.0f, 6.0f);
    p.addRectangle (70.0f, 47.0f, 30.0f, 6.0f);
    return p;
}

//==============================================================================
void MasterEffectProcessor::setBypassed (bool shouldBeBypassed, dispatch::DispatchType dispatchType)
{
    Processor::setBypassed (shouldBeBypassed, dispatchType);

    auto mc = getMainController();
    const bool smooth = mc->isSmoothBypassEnabled() && mc->shouldUseSoftBypassRamps();
    // The call is virtual, so an effect such as EmptyFX can opt out of fading by overriding it.
    setFadedBypass (shouldBeBypassed, smooth);
}

void MasterEffectProcessor::prepareToPlay (double newSampleRate, int newBlockSize)
{
    EffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    if (newSampleRate > 0.0 && newBlockSize > 0)
    {
        // One ramp step per block, about 100 ms in all.
        fadeLengthInBlocks = (int) std::floor (newSampleRate / (double) newBlockSize * fadeTimeSeconds);
        // At 48000 Hz and 512 samples the length is floor (9.375) = 9 blocks. reset() also jumps
        // the ramp to its target; a fade cut short this way is settled by the next renderFading(),
        // which finds the ramp at rest.
        const juce::SpinLock::ScopedLockType sl (fadeLock);
        fadeRamp.reset (fadeLengthInBlocks);
    }

    numSilentBlocks = 0;
    suspended = false;
}

void MasterEffectProcessor::renderNextBlock (juce::AudioSampleBuffer&, int startSample, int numSamples)
{
    computeAllChains (startSample, numSamples);
}

juce::ValueTree MasterEffectProcessor::exportState() const
{
    auto v = Processor::exportState();
    v.addChild (getMatrix().exportState(), -1, nullptr);
    return v;
}

void MasterEffectProcessor::restoreState (const juce::ValueTree& previouslyExportedState)
{
    Processor::restoreState (previouslyExportedState);
    // A state without this child passes an invalid tree to the matrix.
    getMatrix().restoreState (previouslyExportedState.getChildWithName (routingMatrixId));
}

//==============================================================================
bool MasterEffectProcessor::isFadedBypassComplete() const
{
    const juce::SpinLock::ScopedLockType sl (fadeLock);
    // Becomes false again when the fade has ended, because the state is then FadeOff.
    return fadeState.load() == Fading && fadeRamp.getTargetValue() < 0.5f;
}

void MasterEffectProcessor::applyBypassToFade()
{
    setFadedBypass (isBypassed(), ! isBypassed());
}

void MasterEffectProcessor::setFadedBypass (bool shouldBeBypassed, bool smooth)
{
    // A rested effect has to run again after a bypass change, so the silence count starts over.
    numSilentBlocks = 0;
    suspended = false;

    const auto target = shouldBeBypassed ? 0.0f : 1.0f;
    const auto endState = shouldBeBypassed ? FadeOff : FadeOn;
    const juce::SpinLock::ScopedLockType sl (fadeLock);

    if (! smooth)
    {
        fadeRamp.setCurrentAndTargetValue (target);
        fadeState.store (endState);
        return;
    }

    // Starts from the current value, so a fade that changes direction reverses smoothly.
    if (target != fadeRamp.getTargetValue())
        fadeRamp.setTargetValue (target);

    // A request for the state already reached must not start a fade; any other one leaves the end
    // state to renderFading().
    if (fadeState.load() != endState)
        fadeState.store (Fading);

    // With a ramp length of 0 the new target is reached immediately, so no block needs to render a
    // fade.
    if (fadeRamp.getCurrentValue() == target)
        fadeState.store (endState);
}

void MasterEffectProcessor::startVoiceInChains()
{
    for (auto* slot = begin(); slot != end(); ++slot)
        slot->startVoice (0);
}

void MasterEffectProcessor::stopVoiceInChains()
{
    for (auto* slot = begin(); slot != end(); ++slot)
        slot->stopVoice (0);
}

void MasterEffectProcessor::resetChains()
{
    for (auto* slot = begin(); slot != end(); ++slot)
        slot->resetVoice (0);
}

//==============================================================================
void MasterEffectProcessor::processWholeBuffer (juce::AudioSampleBuffer& buffer)
{
    if (fadeState.load() == FadeOff)
        return;

    const auto& routing = getMatrix();
    const auto left = getLeftSourceChannel();
    const auto right = getRightSourceChannel();
    const auto numDestinations = routing.getNumDestinationChannels();
    const auto numBufferChannels = buffer.getNumChannels();

    // A channel must exist in the matrix and in the buffer.
    auto isUsable = [numDestinations, numBufferChannels] (int channel)
    {
        // Has no lower bound, so -1 would pass: the callers below test for -1 first.
        return channel < numDestinations && channel < numBufferChannels;
    };

    const bool bothSet = left != -1 && right != -1;
    // With a limit of 2 both channels must be routed; with any other limit the left one alone is
    // enough, but a right one that is set must still exist. Channels 4 and 5 on a four-channel
    // buffer leave the signal untouched.
    const bool canRun = routing.getChannelCountLimit() == 2 ? (bothSet && isUsable (left) && isUsable (right))
                                                           : (left != -1 && isUsable (left) && (right == -1 || isUsable (right)));
    if (! canRun)
        return;

    const auto numSamples = buffer.getNumSamples();
    const auto numViewChannels = right != -1 ? 2 : 1;
    float* channels[2] = { buffer.getWritePointer (left), right != -1 ? buffer.getWritePointer (right) : nullptr };

    // Refers to the buffer's own samples without copying, so the effect writes straight into the
    // routed channels and sees them as channels 0 and 1.
    juce::AudioSampleBuffer view (channels, numViewChannels, numSamples);
    // The view keeps its own cleared flag. If the buffer's flag stayed set, getPeak() would report
    // 0 for samples written through the view.
    buffer.setNotClear();

    if (fadeState.load() == Fading)
        renderFading (view, numSamples);
    else
        renderOn (view, numSamples, canSuspendOnSilence() && ! getMainController()->isSilenceSuspensionDisabled());

    // A suspended block has already had its meters zeroed in renderOn().
    if (! suspended)
        reportMatrixLevels (buffer);
}

void MasterEffectProcessor::processWholeBufferWithoutFade (juce::AudioSampleBuffer& buffer)
{
    buffer.setNotClear();
    renderOn (buffer, buffer.getNumSamples(), canSuspendOnSilence() && ! getMainController()->isSilenceSuspensionDisabled());

    if (! suspended)
        reportMatrixLevels (buffer);
}

void MasterEffectProcessor::renderFading (juce::AudioSampleBuffer& view, int numSamples)
{
    numSilentBlocks = 0;
    suspended = false;

    float a, b;
    bool stillSmoothing;

    {
        const juce::SpinLock::ScopedLockType sl (fadeLock);
        // The wet gain runs from a to b across the block. In the first block of a 9-step fade to
        // off, a is 1 and b about 0.89, so the dry gain rises from 0 to about 0.11. The limits
        // catch rounding past the ends of the ramp.
        a = juce::jmin (fadeRamp.getCurrentValue(), 1.0f);
        fadeRamp.getNextValue();
        b = juce::jmax (fadeRamp.getCurrentValue(), 0.0f);
        stillSmoothing = fadeRamp.isSmoothing();
    }

    const auto numChannels = view.getNumChannels();
    // Without a usable dry buffer, or inside a send container, only the wet signal is faded and no
    // dry signal is mixed in.
    const bool useDry = ! isInSendContainer()
                     && dryBuffer != nullptr
                     && dryBuffer->getNumChannels() >= numChannels
                     && dryBuffer->getNumSamples() >= numSamples;

    // The dry copy must be taken before applyEffect(), which overwrites the view.
    if (useDry)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            if (a == b)
                dryBuffer->copyFrom (c, 0, view.getReadPointer (c), numSamples, 1.0f - a);
            else
                dryBuffer->copyFromWithRamp (c, 0, view.getReadPointer (c), numSamples, 1.0f - a, 1.0f - b);
        }
    }

    applyEffect (view, 0, numSamples);
    // Measured before the fade gain, so a tail still counts when it is faded down.
    tailActive = ! isSilent (view, 0, numSamples);

    if (! view.hasBeenCleared())
    {
        if (a != b)
            view.applyGainRamp (0, numSamples, a, b);
        else if (a == 0.0f)
            view.clear();
        else if (a != 1.0f)
            view.applyGain (a);
    }

    if (useDry)
    {
        // True when the effect or a gain of 0 cleared the view; the dry copy then replaces the
        // content instead of being added.
        const bool wetIsClear = view.hasBeenCleared();

        for (int c = 0; c < numChannels; ++c)
        {
            if (wetIsClear)
                view.copyFrom (c, 0, *dryBuffer, c, 0, numSamples);
            else
                view.addFrom (c, 0, *dryBuffer, c, 0, numSamples);
        }
    }

    if (! stillSmoothing)
    {
        bool turnedOff = false;

        {
            // Decided under the lock: a bypass change since the ramp was read starts a new fade.
            const juce::SpinLock::ScopedLockType sl (fadeLock);

            if (! fadeRamp.isSmoothing())
            {
                // A ramp at rest holds 0 or 1, so 0.5 separates the two end states.
                turnedOff = fadeRamp.getCurrentValue() < 0.5f;
                fadeState.store (turnedOff ? FadeOff : FadeOn);
            }
        }

        // Called after the lock is released, so that a bypass change on another thread does not
        // spin while the effect clears its state.
        if (turnedOff)
            clearEffectState();
    }

    const bool off = fadeState.load() == FadeOff;
    displayValues[1].store (off ? 0.0f : getPeak (view, 0, numSamples));
    displayValues[3].store (off || numChannels < 2 ? 0.0f : getPeak (view, 1, numSamples));
}

void MasterEffectProcessor::renderOn (juce::AudioSampleBuffer& view, int numSamples, bool mayBeSuspended)
{
    // Both sides must be silent: the count covers past output blocks, and the view still holds
    // this block's input. The count is kept while resting, so the first block with signal is
    // processed in full and further silence rests again only if the output stays silent too.
    if (mayBeSuspended && numSilentBlocks > silenceLimitInBlocks && isSilent (view, 0, numSamples))
    {
        if (getMatrix().anyEditorShown())
        {
            const float zeros[RoutableProcessor::MatrixData::maxChannels] = {};
            getMatrix().setGainValues (zeros, true);
            getMatrix().setGainValues (zeros, false);
        }

        suspended = true;
        return;
    }

    suspended = false;
    applyEffect (view, 0, numSamples);

    if (mayBeSuspended)
    {
        // The view now holds the output, so a ringing tail sets the count back to 0 and delays the
        // rest.
        const bool silent = isSilent (view, 0, numSamples);
        tailActive = ! silent;
        numSilentBlocks.store (silent ? numSilentBlocks.load() + 1 : 0);
    }
    else
    {
        tailActive = hasTail() && ! isSilent (view, 0, numSamples);
        numSilentBlocks = 0;
    }
}

void MasterEffectProcessor::reportMatrixLevels (const juce::AudioSampleBuffer& buffer)
{
    auto& routing = getMatrix();

    // Skips the peak search when no editor would show the levels.
    if (! routing.anyEditorShown())
        return;

    float levels[RoutableProcessor::MatrixData::maxChannels] = {};
    const auto numChannels = juce::jmin (buffer.getNumChannels(), RoutableProcessor::MatrixData::maxChannels);

    // Channels without a connection keep the level 0 from the initialiser, even when they carry
    // signal.
    for (int c = 0; c < numChannels; ++c)
        if (routing.getConnectionForSourceChannel (c) != -1)
            levels[c] = getPeak (buffer, c, buffer.getNumSamples());

    routing.setGainValues (levels, true);
    routing.setGainValues (levels, false);
}

} // namespace orvo
