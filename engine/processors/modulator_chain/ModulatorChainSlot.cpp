/*
 * Renders a modulator chain at control rate, one value per controlRateDivider samples, and then
 * expands it to sample rate. In a block computeMonophonicValues() comes first,
 * computeVoiceValues() folds its output into a voice's values, expandVoiceValues() expands them,
 * and expandMonophonicValues() comes last because it overwrites what the voices read. The result
 * is a pair: a non-null currentValues points at the block's values, a null one means that
 * currentConstantValue holds throughout. voiceStartRamp and lastVoiceValue carry a voice's end
 * points into its next block.
 */
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/foundation/dsp/ModulationBufferHelpers.h"
#include "engine/foundation/helpers/CachePrefetch.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/modulators/TimeVariantModulator.h"

namespace orvo
{

namespace
{
    constexpr int controlRateDivider = ModulationBufferHelpers::controlRateDivider;

    // Ramps between values closer than this are written as the end value alone.
    constexpr float rampThreshold = 0.01f;

    // Room for the alignment of each of the three buffers.
    constexpr int bufferPadding = 16;
    constexpr int numValueBuffers = 3;
    constexpr size_t bufferAlignment = 16;

    // Rounds up to the next multiple of 16 bytes and leaves an aligned pointer as it is: address
    // 4100 becomes 4112. This skips at most three floats, well within bufferPadding.
    float* alignUp (float* p) noexcept
    {
        const auto address = reinterpret_cast<std::uintptr_t> (p);
        return reinterpret_cast<float*> ((address + bufferAlignment - 1) & ~(std::uintptr_t) (bufferAlignment - 1));
    }

    bool isPanMode (const ModulatorChain& c) noexcept       { return c.getMode() == Modulation::PanMode; }
    bool isCombinedMode (const ModulatorChain& c) noexcept  { return c.getMode() == Modulation::CombinedMode; }

    // These casts are unchecked, so they may be used just on entries of the handler's lists of the
    // matching kind.
    TimeVariantModulator* asTimeVariant (Modulator* m) noexcept     { return static_cast<TimeVariantModulator*> (m); }
    EnvelopeModulator* asEnvelope (Modulator* m) noexcept           { return static_cast<EnvelopeModulator*> (m); }

    int ownModeOf (Modulator* m) noexcept                           { return m->getModulation()->getMode(); }
}

//==============================================================================
ModulatorChain::ChainSlot::ValueBuffers::ValueBuffers (ValueBuffers&& other) noexcept
{
    *this = std::move (other);
}

ModulatorChain::ChainSlot::ValueBuffers& ModulatorChain::ChainSlot::ValueBuffers::operator= (ValueBuffers&& other) noexcept
{
    // The pointers point into the storage, which moves along with them.
    data = std::move (other.data);
    // The source is left with null pointers and no capacity, so the null tests in the compute
    // methods treat it as a slot without buffers.
    voiceValues = std::exchange (other.voiceValues, nullptr);
    monoValues = std::exchange (other.monoValues, nullptr);
    scratchBuffer = std::exchange (other.scratchBuffer, nullptr);
    capacity = std::exchange (other.capacity, 0);
    blockSize = std::exchange (other.blockSize, 0);
    return *this;
}

void ModulatorChain::ChainSlot::ValueBuffers::setMaxSize (int newBlockSize)
{
    // One allocation serves all three buffers: a block of 512 needs (512 + 16) * 3 = 1584 floats.
    const int required = (newBlockSize + bufferPadding) * numValueBuffers;

    // The storage only grows. A smaller block keeps the old blockSize too, so the three buffers
    // stay where they are; growing discards their contents and starts from zeros.
    if (capacity < required)
    {
        blockSize = newBlockSize;
        data.allocate ((size_t) required, true);
        capacity = required;
    }

    updatePointers();
}

void ModulatorChain::ChainSlot::ValueBuffers::updatePointers() noexcept
{
    if (capacity == 0)
        return;

    // Each buffer begins at the first aligned address after the blockSize floats of the one
    // before, so the padding is used up a few floats at a time.
    voiceValues = alignUp (data.get());
    monoValues = alignUp (voiceValues + blockSize);
    scratchBuffer = alignUp (monoValues + blockSize);
}

void ModulatorChain::ChainSlot::ValueBuffers::clear() noexcept
{
    voiceValues = monoValues = scratchBuffer = nullptr;
    data.free();
    capacity = 0;
}

//==============================================================================
ModulatorChain::ChainSlot::ChainSlot (ChainDescription&& description)
    : chain (std::make_unique<ModulatorChain> (description.owner->getMainController(), description.id,
                                               description.owner->getVoiceCount(), description.mode, description.owner)),
      type (description.type)
{
    // Such a chain has a single value per voice: it gets no buffers, and the block methods return
    // early for it.
    if (type == VoiceStartChain)
        chain->setIsVoiceStartChain (true);

    // Every ramp needs a defined starting point before the first voice, and the chain's initial
    // value is the one that causes no jump.
    const float initialValue = chain->getInitialValue();
    std::fill (std::begin (voiceStartRamp), std::end (voiceStartRamp), initialValue);
    std::fill (std::begin (lastVoiceValue), std::end (lastVoiceValue), initialValue);
    lastMonophonicValue = initialValue;
}

// Moving takes the chain along and leaves the source without one, so a moved-from slot may only be
// destroyed or assigned to.
ModulatorChain::ChainSlot::ChainSlot (ChainSlot&&) noexcept = default;
ModulatorChain::ChainSlot& ModulatorChain::ChainSlot::operator= (ChainSlot&&) noexcept = default;
ModulatorChain::ChainSlot::~ChainSlot() = default;

void ModulatorChain::ChainSlot::prepareToPlay (double sampleRate, int maxBlockSize)
{
    chain->prepareToPlay (sampleRate, maxBlockSize);

    if (type != VoiceStartChain)
        buffers.setMaxSize (maxBlockSize);
}

void ModulatorChain::ChainSlot::rampMonophonicValues (float* destination, float target, int numValues) noexcept
{
    // The first call has no earlier target, so it ramps from the target to itself and writes a
    // flat block instead of a slide from an arbitrary value.
    if (! hasMonophonicTarget)
    {
        lastMonophonicTarget = target;
        hasMonophonicTarget = true;
    }

    writeRamp (destination, lastMonophonicTarget, target, numValues);
    lastMonophonicTarget = target;
}

//==============================================================================
void ModulatorChain::ChainSlot::writeRamp (float* destination, float start, float end, int numValues) noexcept
{
    if (numValues <= 0)
        return;

    if (std::abs (end - start) <= rampThreshold)
    {
        juce::FloatVectorOperations::fill (destination, end, numValues);
        return;
    }

    // The end value itself is not written, because the next block begins with it: from 0 to 1 in
    // four values gives 0, 0.25, 0.5, 0.75.
    const float delta = (end - start) / (float) numValues;

    for (int i = 0; i < numValues; ++i)
        destination[i] = start + (float) i * delta;
}

void ModulatorChain::ChainSlot::combine (float* destination, const float* source, int numValues) const noexcept
{
    // Pan values are added around a centre of 0; gain and combined values are multiplied. Offsets
    // of the combined mode don't pass through here but are added separately.
    if (isPanMode (*chain))
        juce::FloatVectorOperations::add (destination, source, numValues);
    else
        juce::FloatVectorOperations::multiply (destination, source, numValues);
}

void ModulatorChain::ChainSlot::applyMonophonicValues (float* destination, const float* source, int numValues) const noexcept
{
    combine (destination, source, numValues);
}

// Null tells the caller that there is no monophonic time modulation to apply, or that the slot has
// no buffers.
float* ModulatorChain::ChainSlot::getMonophonicModulationValues (int index) const noexcept
{
    if (buffers.monoValues != nullptr && chain->hasMonophonicTimeModulation())
        return buffers.monoValues + index;

    return nullptr;
}

void ModulatorChain::ChainSlot::clearCurrentValues() noexcept
{
    currentValues = nullptr;
    currentConstantValue = chain->getInitialValue();
}

// Sets the constant for the current block and also the point from which this voice's next
// start-value ramp begins, so a caller that needs the old ramp start must read it first.
void ModulatorChain::ChainSlot::storeVoiceStartValue (int voiceIndex, float value) noexcept
{
    lastStartValue = value;
    voiceStartRamp[voiceIndex] = value;
    currentConstantValue = value;
}

void ModulatorChain::ChainSlot::setConstantVoiceValue (int voiceIndex, float value) noexcept
{
    if (juce::isPositiveAndBelow (voiceIndex, maxVoiceAmount))
        lastVoiceValue[voiceIndex] = value;
}

//==============================================================================
float ModulatorChain::ChainSlot::startVoice (int voiceIndex)
{
    // Tested before this voice is marked as sounding, otherwise the set would not be empty. While
    // other voices sound, the monophonic value must run on, or they would hear a jump.
    if (soundingVoices.none() && chain->hasActiveEnvelopes())
        lastMonophonicValue = chain->getInitialValue();

    if (juce::isPositiveAndBelow (voiceIndex, maxVoiceAmount))
        soundingVoices.set ((size_t) voiceIndex);

    auto& c = *chain;
    const int mode = c.getMode();
    const float firstMonophonicOffset = c.offsets != nullptr ? c.offsets->firstMonophonicOffset : 0.0f;

    float v = c.getInitialValue();

    // The new voice joins the monophonic modulation where it stands now. In gain mode, with an
    // initial value of 1 and a last monophonic value of 0.5, v becomes 0.5; a voice value of 0.8
    // and a monophonic start value of 1 then make it 0.4.
    if (includeMonophonicValues && c.hasMonophonicTimeModulation())
        v = isPanMode (c) ? lastMonophonicValue + v : lastMonophonicValue * v;

    if (c.hasVoiceModulation())
    {
        const float e = c.startVoice (voiceIndex);

        if (mode == CombinedMode)
            v = e + firstMonophonicOffset;
        else if (mode == PanMode)
            v = v + e + c.getMonophonicStartValue();
        else
            v = v * e * c.getMonophonicStartValue();
    }
    else
    {
        // c.startVoice() is skipped on this branch, so the last started voice, which
        // updateDisplayValue() compares against, is recorded here.
        c.setLastStartedVoice (voiceIndex);

        if (mode == CombinedMode)
            v += firstMonophonicOffset;
        else if (mode == PanMode)
            v += c.getMonophonicStartValue();
        else
            v *= c.getMonophonicStartValue();
    }

    v = clampIfNeeded (v);

    // Two values are kept apart. s is the voice-start part alone, from which the next block's ramp
    // begins; v also holds the envelope and monophonic parts and is the level from which
    // expandVoiceValues() continues.
    const float s = clampIfNeeded (c.getVoiceStartValue (voiceIndex));
    storeVoiceStartValue (voiceIndex, s);
    lastVoiceValue[voiceIndex] = v;
    return s;
}

void ModulatorChain::ChainSlot::stopVoice (int voiceIndex)
{
    if (chain->hasVoiceModulation())
        chain->stopVoice (voiceIndex);
}

void ModulatorChain::ChainSlot::resetVoice (int voiceIndex)
{
    // The bit is cleared first, so that soundingVoices.any() below speaks of the other voices.
    if (juce::isPositiveAndBelow (voiceIndex, maxVoiceAmount))
        soundingVoices.reset ((size_t) voiceIndex);

    if (! chain->hasActiveEnvelopes())
        return;

    // Resetting the shared monophonic envelopes for one voice would silence the others.
    chain->resetVoiceEnvelopes (voiceIndex, soundingVoices.any());
    lastVoiceValue[voiceIndex] = 0.0f;

    // The monophonic ramp starts again from the initial value only when the next voice starts
    // after silence (see startVoice()): a voice ends while its block is rendered, before the
    // block's monophonic values are expanded, and every voice of that block would hear the
    // ramp jump.
}

void ModulatorChain::ChainSlot::handleEvent (const OrvoEvent& e)
{
    if (chain->isActive())
        chain->handleEvent (e);
}

//==============================================================================
ORVO_AUDIO_HOT_PATH void ModulatorChain::ChainSlot::computeMonophonicValues (int startSample, int numSamples)
{
    // The buffer is also null before the first prepareToPlay() call.
    if (type == VoiceStartChain || buffers.monoValues == nullptr)
        return;

    auto& c = *chain;
    auto& h = c.handler;
    // Positions and lengths are converted to control rate here; the buffers hold control-rate
    // values until they are expanded.
    const int c0 = startSample / controlRateDivider;
    const int cn = numSamples / controlRateDivider;
    float* mono = buffers.monoValues;
    float* scratch = buffers.scratchBuffer;
    const bool monophonicTimeModulation = c.hasMonophonicTimeModulation();

    // Without time modulation the buffer is needed only if values are demanded in every block;
    // otherwise computeVoiceValues() doesn't read it.
    if (! monophonicTimeModulation)
    {
        if (alwaysComputeValues && includeMonophonicValues)
        {
            // The voice's own values are combined with this block later, so it is filled with the
            // neutral 0 or 1 and leaves them unchanged. Without polyphonic modulators the block is
            // the voice's whole signal and has to carry the initial value.
            if (c.hasActivePolyMods())
            {
                juce::FloatVectorOperations::fill (mono + c0, isPanMode (c) ? 0.0f : 1.0f, cn);
            }
            else
            {
                rampMonophonicValues (mono + c0, c.getInitialValue(), cn);
            }
        }
    }
    else
    {
        const float target = (! includeMonophonicValues || c.hasActivePolyMods()) ? getNeutralValueForMode (c.getMode())
                                                                                  : c.getInitialValue();

        // The modulators below work on top of this block, so it must be written before they
        // render.
        rampMonophonicValues (mono + c0, target, cn);

        if (! isCombinedMode (c))
        {
            for (auto* tv : h.activeTimeVariant)
                asTimeVariant (tv)->render (mono, scratch, c0, cn);

            for (auto* env : h.activeMonoEnvelopes)
                asEnvelope (env)->renderMonophonic (mono, scratch, c0, cn);

            firstMonophonicValue = mono[c0];
        }
        else
        {
            float* monoOffsets = c.offsets != nullptr ? c.offsets->monophonicOffsets.get() : nullptr;

            // Cleared in each block because the modulators render on top of what is there, and
            // because computeVoiceValues() adds these offsets even if no modulator wrote any.
            if (monoOffsets != nullptr)
                juce::FloatVectorOperations::clear (monoOffsets + c0, cn);

            // A modulator's own mode picks its destination: gain goes into the factor, offset into
            // the separate sum. Keeping them apart lets the gains be applied in full before an
            // offset is added.
            for (auto* tv : h.activeTimeVariant)
            {
                if (ownModeOf (tv) == GainMode)
                    asTimeVariant (tv)->render (mono, scratch, c0, cn);
                else if (ownModeOf (tv) == OffsetMode && monoOffsets != nullptr)
                    asTimeVariant (tv)->render (monoOffsets, scratch, c0, cn);
            }

            for (auto* env : h.activeMonoEnvelopes)
            {
                if (ownModeOf (env) == GainMode)
                    asEnvelope (env)->renderMonophonic (mono, scratch, c0, cn);
                else if (ownModeOf (env) == OffsetMode && monoOffsets != nullptr)
                    asEnvelope (env)->renderMonophonic (monoOffsets, scratch, c0, cn);
            }

            const float firstOffset = monoOffsets != nullptr ? monoOffsets[c0] : 0.0f;

            // startVoice() reads this for a voice that starts before the next block is rendered.
            if (c.offsets != nullptr)
                c.offsets->firstMonophonicOffset = firstOffset;

            firstMonophonicValue = mono[c0] + firstOffset;
        }
    }

    auto& target = c.runtimeTargetSource;

    // A current voice of -1 means that no voice is being computed; a voice writes its own values
    // to the connection in computeVoiceValues().
    if (target.isConnected() && c.getCurrentVoice() == -1)
    {
        // The length has to be set before writing, since writeToConnection() drops a range that
        // exceeds it.
        if (auto* mc = c.getMainController())
            target.setConnectionLength (mc->getMaximumBlockSize() / controlRateDivider);

        if (monophonicTimeModulation)
            target.writeToConnection (mono + c0, 0.0f, c0, cn);
        else
            target.writeToConnection (nullptr, lastMonophonicTarget, c0, cn);
    }
}

ORVO_AUDIO_HOT_PATH void ModulatorChain::ChainSlot::computeVoiceValues (int voiceIndex, int startSample, int numSamples)
{
    if (type == VoiceStartChain || buffers.voiceValues == nullptr)
        return;

    auto& c = *chain;
    auto& h = c.handler;
    // Reset to -1 on both ways out below, because computeMonophonicValues() takes any other value
    // as a voice in progress.
    c.setCurrentVoice (voiceIndex);

    const int c0 = startSample / controlRateDivider;
    const int cn = numSamples / controlRateDivider;
    const int mode = c.getMode();
    float* voiceValues = buffers.voiceValues;
    float* mono = buffers.monoValues;
    float* scratch = buffers.scratchBuffer;
    auto* chainOffsets = c.offsets.get();

    const bool useMono = includeMonophonicValues && (c.hasMonophonicTimeModulation() || alwaysComputeValues);

    auto addMonophonicOffsets = [&] (float* destination)
    {
        if (chainOffsets != nullptr)
            juce::FloatVectorOperations::add (destination + c0, chainOffsets->monophonicOffsets.get() + c0, cn);
    };

    if (c.hasActivePolyMods())
    {
        const float s = clampIfNeeded (c.getVoiceStartValue (voiceIndex));
        float heldValue = 0.0f;

        // A sustaining note's block would hold its last value throughout: the chain passes it on as
        // its constant without writing, folding and expanding the block.
        if (mode != CombinedMode && c.hasActivePolyEnvelopes() && computeHeldVoiceValue (voiceIndex, s, useMono, heldValue))
        {
            // Has to follow computeHeldVoiceValue(), which compares the start value with the ramp
            // start that this call overwrites.
            storeVoiceStartValue (voiceIndex, s);

            // This path returns before the same test further down, so a voice that has ended is
            // marked here as well.
            if (c.marksEndedEventSlots && ! c.isPlaying (voiceIndex))
                c.runtimeTargetSource.markVoiceEnded (voiceIndex);

            currentValues = nullptr;
            currentConstantValue = heldValue;
            c.runtimeTargetSource.writeToConnection (nullptr, currentConstantValue, c0, cn);
            updateDisplayValue (voiceIndex, c0, cn);
            c.setCurrentVoice (-1);
            return;
        }

        // The ramp reads the previous start value, so it comes before the store. A start value
        // that changes while the note sounds thus glides over one block.
        writeRamp (voiceValues + c0, voiceStartRamp[voiceIndex], s, cn);
        storeVoiceStartValue (voiceIndex, s);

        if (c.hasActivePolyEnvelopes())
        {
            if (mode != CombinedMode)
            {
                for (auto* env : h.activePolyEnvelopes)
                {
                    auto* e = asEnvelope (env);
                    e->render (voiceIndex, voiceValues, scratch, c0, cn);

                    // Called straight after the envelope's render, because the next envelope uses
                    // the same scratch buffer.
                    if (perEnvelopeFunction)
                        perEnvelopeFunction (voiceIndex, e, scratch, c0, cn);
                }

                if (useMono)
                    applyMonophonicValues (voiceValues + c0, mono + c0, cn);
            }
            else
            {
                // In combined mode the gain envelopes are rendered first and the monophonic factor
                // is applied to them; the offsets are gathered in their own buffer.
                for (auto* env : h.activePolyEnvelopes)
                    if (ownModeOf (env) == GainMode)
                        asEnvelope (env)->render (voiceIndex, voiceValues, scratch, c0, cn);

                if (useMono)
                    combine (voiceValues + c0, mono + c0, cn);

                if (chainOffsets != nullptr)
                {
                    float* voiceOffsets = chainOffsets->voiceOffsets.get();
                    // Starts from the voice's start offset, which also removes the offsets left by
                    // the voice computed before.
                    juce::FloatVectorOperations::fill (voiceOffsets + c0, chainOffsets->voiceStartOffset, cn);

                    for (auto* env : h.activePolyEnvelopes)
                        if (ownModeOf (env) == OffsetMode)
                            asEnvelope (env)->render (voiceIndex, voiceOffsets, scratch, c0, cn);

                    if (useMono)
                        addMonophonicOffsets (voiceOffsets);

                    // Added last so that no gain scales the offsets: a gain of 0.5, a monophonic
                    // factor of 0.8, a start offset of 0.1 and a monophonic offset of 0.2 give 0.4
                    // + 0.3 = 0.7.
                    juce::FloatVectorOperations::add (voiceValues + c0, voiceOffsets + c0, cn);
                }
            }

            if (c.marksEndedEventSlots && ! c.isPlaying (voiceIndex))
                c.runtimeTargetSource.markVoiceEnded (voiceIndex);

            currentValues = voiceValues;
        }
        else if (useMono)
        {
            combine (voiceValues + c0, mono + c0, cn);

            if (mode == CombinedMode && chainOffsets != nullptr)
            {
                addMonophonicOffsets (voiceValues);
                juce::FloatVectorOperations::add (voiceValues + c0, chainOffsets->voiceStartOffset, cn);
            }

            currentValues = voiceValues;
        }
        else
        {
            // Voice-start modulators alone give one value per note, so the ramp written above is
            // left unused and the constant stands for the block.
            currentValues = nullptr;

            // The stored constant lacks the offset so far: a start value of 0.5 with an offset of
            // 0.2 is stored as 0.7, after clamping where that is enabled.
            if (mode == CombinedMode && chainOffsets != nullptr)
                storeVoiceStartValue (voiceIndex, clampIfNeeded (s + chainOffsets->voiceStartOffset));
        }
    }
    else if (useMono)
    {
        // The monophonic block already contains the initial value, so the voice adds just the
        // neutral value; storing the initial value here would count it twice.
        storeVoiceStartValue (voiceIndex, getNeutralValueForMode (mode));

        if (! pointToMonophonicValues)
        {
            // The copy gives the voice a block of its own, which can be expanded in place without
            // disturbing the monophonic values other voices still have to read.
            juce::FloatVectorOperations::copy (voiceValues + c0, mono + c0, cn);

            if (mode == CombinedMode)
                addMonophonicOffsets (voiceValues);

            currentValues = voiceValues;
        }
        else
        {
            currentValues = mono;
        }
    }
    else
    {
        // Nothing modulates this voice, so the initial value is passed on as the constant.
        currentValues = nullptr;
        storeVoiceStartValue (voiceIndex, c.getInitialValue());
    }

    // The clip acts on blocks alone; the start value went through clampIfNeeded() earlier on the
    // paths that read it from the chain.
    if (clampToUnitRange && currentValues != nullptr)
        juce::FloatVectorOperations::clip (currentValues + c0, currentValues + c0, 0.0f, 1.0f, cn);

    // Written before expandVoiceValues() runs, so the network receives control-rate values.
    c.runtimeTargetSource.writeToConnection (currentValues != nullptr ? currentValues + c0 : nullptr,
                                             currentConstantValue, c0, cn);

    updateDisplayValue (voiceIndex, c0, cn);

    c.setCurrentVoice (-1);
}

ORVO_AUDIO_HOT_PATH void ModulatorChain::ChainSlot::prefetchVoiceState (int voiceIndex, PrefetchQueue& queue) const noexcept
{
    if (type == VoiceStartChain || buffers.voiceValues == nullptr || ! juce::isPositiveAndBelow (voiceIndex, maxVoiceAmount))
        return;

    // Mirrors what computeVoiceValues() is about to touch for this voice: its envelope states and
    // its entries in the two per-voice arrays.
    for (auto* env : chain->handler.activePolyEnvelopes)
        static_cast<const EnvelopeModulator*> (env)->prefetchVoiceState (voiceIndex, queue);

    queue.range (voiceStartRamp + voiceIndex, sizeof (float));
    queue.range (lastVoiceValue + voiceIndex, sizeof (float));
}

ORVO_AUDIO_HOT_PATH bool ModulatorChain::ChainSlot::computeHeldVoiceValue (int voiceIndex, float startValue, bool useMono, float& value) const noexcept
{
    const auto& c = *chain;

    // Each condition names something that needs a real block: monophonic values to fold in, a
    // per-envelope callback reading the scratch buffer, clipping, a plotter, or a start value that
    // still ramps.
    if (! passHeldValuesAsConstant || useMono || perEnvelopeFunction || clampToUnitRange || c.hasPlotter()
         || ! juce::isPositiveAndBelow (voiceIndex, maxVoiceAmount)
         || std::abs (startValue - voiceStartRamp[voiceIndex]) > rampThreshold)
        return false;

    // The flat ramp writes the start value itself.
    float v = startValue;

    for (auto* env : c.handler.activePolyEnvelopes)
    {
        const auto* e = asEnvelope (env);
        float envelopeValue = 0.0f;

        // One envelope that is still moving, or can't apply its value to a constant, sends the
        // whole voice back to the block path; value is not written in that case.
        if (! e->getConstantBlockValue (voiceIndex, envelopeValue) || ! e->applyTimeModulationToConstant (v, envelopeValue))
            return false;
    }

    // Compared exactly: if the voice's last expanded value differs at all, a block is needed to
    // glide from it to v.
    if (v != lastVoiceValue[voiceIndex])
        return false;

    value = v;
    return true;
}

ORVO_AUDIO_HOT_PATH void ModulatorChain::ChainSlot::updateDisplayValue (int voiceIndex, int firstControlIndex, int numControlValues)
{
    auto& c = *chain;

    // With several voices sounding, the display follows the one started last, so the others don't
    // overwrite its value.
    if (voiceIndex != c.getLastStartedVoice())
        return;

    float v = currentValues != nullptr ? currentValues[firstControlIndex] : currentConstantValue;

    // Maps the pan range onto the display range: -1 becomes 0, 0 becomes 0.5 and 1 becomes 1.
    if (isPanMode (c))
        v = 0.5f * v + 0.5f;

    c.setOutputValue (v);

    if (currentValues != nullptr)
        c.pushPlotterValues (currentValues, firstControlIndex, numControlValues);
}

//==============================================================================
ORVO_AUDIO_HOT_PATH void ModulatorChain::ChainSlot::expandVoiceValues (int voiceIndex, int startSample, int numSamples)
{
    // A constant needs no expansion. currentValues is shared by all voices, so this must run
    // before the next voice is computed.
    if (currentValues == nullptr)
        return;

    auto& lastValue = lastVoiceValue[voiceIndex];

    // The voice's last value goes in as the point to continue from. On false the block holds that
    // one value, so the slot switches to the constant; on true the constant is set neutral beside
    // the buffer.
    if (ModulationBufferHelpers::expand (currentValues, startSample, numSamples, lastValue))
    {
        currentConstantValue = getNeutralValueForMode (chain->getMode());
    }
    else
    {
        currentConstantValue = lastValue;
        currentValues = nullptr;
    }
}

void ModulatorChain::ChainSlot::expandMonophonicValues (int startSample, int numSamples)
{
    if (buffers.monoValues == nullptr || ! chain->hasMonophonicTimeModulation())
        return;

    // Readers of getMonophonicModulationValues() get a pointer and no constant, so an unvarying
    // block is filled in here rather than reported as one value.
    if (! ModulationBufferHelpers::expand (buffers.monoValues, startSample, numSamples, lastMonophonicValue))
        juce::FloatVectorOperations::fill (buffers.monoValues + startSample, lastMonophonicValue, numSamples);
}

} // namespace orvo
