/*
 * Turns the group of a playing sound into a gain, a choke or a callback, through the crossfade,
 * choke and custom layers. Edits of the layer tree reach propertyChanged(), which stores limited
 * settings that the audio thread reads, many of them atomics. While voices render, applyGain()
 * multiplies a control-rate gain buffer by the gain of the sound's group, smoothed by one
 * GroupGainRamp per voice index. After a note's sounds are collected, processCollectedSounds()
 * fades out voices of competing groups or reports the started groups to a callback. Ramp lengths
 * depend on the sample rate, so they are computed only once prepare() has delivered a valid spec,
 * and again on each fade time change.
 */
#include "engine/modules/sampler/ComplexGroupManagerLayers.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/modulators/EnvelopeModulator.h"
#include "engine/processors/modulators/TimeVariantModulator.h"
#include "engine/processors/modulators/VoiceStartModulator.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

namespace orvo
{

namespace
{
    /** A fade time from the tree; one that is not a number becomes 0 before it is limited. */
    double readFadeTime (const juce::var& v) noexcept
    {
        const auto t = (double) v;
        // jlimit() works by comparisons, and each comparison with NaN is false, so a NaN would
        // pass both limits unchanged and end up in the ramp lengths or the choke time.
        return std::isnan (t) ? 0.0 : t;
    }

    /** steps = round (fadeTime / (1000 / controlRate)); 0 when the rate is not above 0. */
    void setGroupRampLengths (std::array<GroupGainRamp, ComplexGroupManager::maxVoices>& ramps, double fadeTimeMs, double controlRate)
    {
        const auto rate = 0.125 * controlRate;
        const auto steps = rate > 0.0 ? juce::roundToInt (fadeTimeMs / (1000.0 / rate)) : 0;

        for (auto& r : ramps)
        {
            r.steps.store (juce::jmax (0, steps), std::memory_order_relaxed);
            // With 0 steps the factor is 0 too, which avoids a division by zero; setTarget()
            // checks the step count and then jumps instead of ramping.
            r.stepFactor.store (steps > 0 ? 1.0f / (float) steps : 0.0f, std::memory_order_relaxed);
        }
    }

    /** Fades every active voice of the sampler that the predicate picks. Audio thread. */
    template <typename Predicate>
    void fadeOutGroupVoices (ComplexGroupManager& m, double seconds, Predicate&& shouldFade)
    {
        if (auto* voices = m.getActiveVoices())
            for (int i = 0; i < voices->size(); ++i)
                if (auto* v = (*voices)[i]; shouldFade (*v))
                    v->setVolumeFade (seconds, 0.0f);
    }
}

//==============================================================================
void GroupGainRamp::setTarget (float g, bool reset) noexcept
{
    if (g != current)
    {
        target = g;

        if (const auto n = steps.load (std::memory_order_relaxed); n > 0)
        {
            // The distance is split into n equal steps by multiplying with the stored reciprocal:
            // from 0 to 1 with n = 4 the delta is 0.25.
            delta = (g - current) * stepFactor.load (std::memory_order_relaxed);
            remaining = n;
        }
        else
        {
            current = g;
            delta = 0.0f;
            remaining = 0;
        }
    }

    // A reset drops the ramp and lands on the target, so that the block does not glide from a gain
    // that earlier playback left in this voice's slot.
    if (reset)
    {
        current = target;
        delta = 0.0f;
        remaining = 0;
    }
}

// Multiplies the values by the gain and moves the ramp on by one step per value. Each value gets
// the gain from before its step: from 0 to 1 in 4 steps the factors are 0, 0.25, 0.5 and 0.75, and
// the next value gets 1.
void GroupGainRamp::apply (float* values, int numValues) noexcept
{
    // Without a ramp the gain is constant, so one vector multiply does for the whole block.
    if (remaining < 1)
    {
        juce::FloatVectorOperations::multiply (values, current, numValues);
        return;
    }

    for (int i = 0; i < numValues; ++i)
    {
        const auto used = current;

        if (remaining > 0)
        {
            current += delta;

            // The last step takes the target itself, as the summed deltas can miss it by a
            // rounding error, and code that tests for a gain of exactly 1 would then fail.
            if (--remaining == 0)
                current = target;
        }

        values[i] *= used;
    }
}

//==============================================================================
ComplexGroupManager::XFadeLayer::XFadeLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& t, int layerFlags)
    : Layer (owner, d, t, LayerType::XFade, layerFlags),
      groupManager (owner)
{
    listenToProperties ({ GroupLayerIds::fader, GroupLayerIds::fadeTime, GroupLayerIds::sourceType, GroupLayerIds::slotIndex });

    // The input moves on the audio thread: waking a pooled updater's timer neither locks nor
    // allocates there.
    if (auto* s = owner.getSampler())
        if (auto* mc = s->getMainController())
            inputAnnouncer = std::make_unique<InputAnnouncer> (*this, mc->getGlobalUIUpdater());
}

void ComplexGroupManager::XFadeLayer::InputAnnouncer::timerCallback()
{
    // The flag is cleared before the slot and the value are read, so a move that arrives during
    // the send sets it again and is not lost. Several moves between two ticks merge into one
    // message that carries the latest value.
    if (dirty.exchange (false))
        layer.crossfadeBroadcaster.sendMessage (juce::sendNotificationSync, movedSlot.load(),
                                                (double) layer.controllerValue.load());

    if (dirty.load())
        return;

    // Stopped before the last look: a move from now on finds it stopped and wakes it.
    stop();
    // Keeps the second look at the flag from being ordered before the stop; otherwise a move in
    // between could be missed by both sides and stay unannounced until the next one.
    std::atomic_thread_fence (std::memory_order_seq_cst);

    if (dirty.load())
        start();
}

// The position of a name is the number that propertyChanged() stores and that getGain() compares
// with the Curve values, so the order here and in the enum must agree. The same holds for the
// source names and Source.
juce::StringArray ComplexGroupManager::XFadeLayer::getFaderNames()   { return { "Linear", "RMS", "Cosine half", "Overlap", "Switch" }; }
juce::StringArray ComplexGroupManager::XFadeLayer::getSourceNames()  { return { "Event Data", "Midi CC", "GlobalMod" }; }

void ComplexGroupManager::XFadeLayer::propertyChanged (const juce::Identifier& pid, const juce::var& v)
{
    if (pid == GroupLayerIds::fader)
    {
        // An unknown name gives -1 and leaves the previous curve in place.
        if (const auto index = getFaderNames().indexOf (v.toString()); index >= 0)
            curve = index;
    }
    else if (pid == GroupLayerIds::fadeTime)
    {
        fadeTime = (float) juce::jlimit (0.0, 1000.0, readFadeTime (v));
        updateRampLengths();
    }
    else if (pid == GroupLayerIds::sourceType)
    {
        if (const auto index = getSourceNames().indexOf (v.toString()); index >= 0)
            sourceType = index;

        // The meaning of the slot depends on the source type, so a change of either one looks up
        // the source again.
        updateSource();
    }
    else if (pid == GroupLayerIds::slotIndex)
    {
        // The listener also reports a property the tree lacks: that sets no slot, so the
        // layer stays unbound until one is stored.
        if (v.isVoid())
            return;

        slotIndex = (std::int8_t) juce::jlimit (0, 16, (int) v);
        updateSource();
    }
}

void ComplexGroupManager::XFadeLayer::updateRampLengths()
{
    if (specs.numChannels > 0 && specs.sampleRate > 0.0 && specs.maximumBlockSize > 0)
        setGroupRampLengths (ramps, fadeTime.load(), specs.sampleRate);
}

void ComplexGroupManager::XFadeLayer::prepare (const juce::dsp::ProcessSpec& controlRateSpec)
{
    specs = controlRateSpec;
    updateRampLengths();
}

// Finds the objects that the chosen source needs, so that applyGain() does not have to search for
// them on the audio thread. MIDI controllers need none, as handleEvent() delivers their values.
// Does nothing while the slot is still -1 or no main controller can be reached.
void ComplexGroupManager::XFadeLayer::updateSource()
{
    if (slotIndex == -1)
        return;

    auto* s = groupManager.getSampler();
    auto* mc = s != nullptr ? s->getMainController() : nullptr;

    if (mc == nullptr)
        return;

    if (sourceType == (int) Source::EventData)
    {
        // Made here on first use: a crossfade driven by event data is what needs the routing.
        routingManager = lattix::routing::GlobalRoutingManager::getOrCreate (mc).get();
        return;
    }

    if (sourceType != (int) Source::GlobalMod)
        return;

    auto* container = findFirstGlobalModulatorContainer<GlobalModulatorContainer> (Processor::getMainSynthChainAsProcessor (mc));
    auto* chain = container != nullptr ? container->getChildProcessor (1) : nullptr;
    // A slot beyond the last child gives null; applyGain() then finds no modulator and leaves the
    // gains untouched.
    auto* p = chain != nullptr && slotIndex < chain->getNumChildProcessors() ? chain->getChildProcessor (slotIndex) : nullptr;

    // The kind tells applyGain() how to read the modulator: 3 reads the envelope values of the
    // event, 1 a shared block of values, 0 one constant per note.
    auto kind = modulatorKind;

    if (dynamic_cast<EnvelopeModulator*> (p) != nullptr)
        kind = 3;
    else if (dynamic_cast<TimeVariantModulator*> (p) != nullptr)
        kind = 1;
    else if (dynamic_cast<VoiceStartModulator*> (p) != nullptr)
        kind = 0;

    // The search above runs outside the lock, which keeps the locked section down to a few
    // assignments. The container, modulator and kind change together under it, so the audio thread
    // cannot pair a modulator with the wrong kind.
    const juce::SpinLock::ScopedLockType sl (sourceLock);
    globalContainer = container;

    if (container == nullptr)
        return;

    sourceModulator = p;
    modulatorKind = kind;
}

// Maps a group value and the crossfade position x (0..1) to a gain. Group values count from 1, so
// i = value - 1 is the position of the group in the fade. A sound that ignores the layer plays at
// unity; value 0 and values above 8 are silent.
float ComplexGroupManager::XFadeLayer::getGain (std::uint8_t value, float x) const noexcept
{
    if (value == ignoreValue)
        return 1.0f;

    if (value == 0 || value > 8)
        return 0.0f;

    const auto n = (int) numTokens;
    const auto i = (float) (value - 1);
    const auto curveIndex = curve.load (std::memory_order_relaxed);

    auto linear = [&]
    {
        // With one group there is no neighbour to fade to, and the formula below would give a
        // constant 1 for it; it fades out over x instead.
        if (n == 1)
            return 1.0f - x;

        // Each group peaks at x = i / (n - 1) and reaches 0 at its neighbours' peaks. With n = 3
        // and x = 0.25 the position is 0.5: groups 1 and 2 get 0.5 each, and group 3 gets 1 - 1.5,
        // limited to 0.
        return juce::jlimit (0.0f, 1.0f, 1.0f - std::abs (i - x * (float) (n - 1)));
    };

    switch (curveIndex)
    {
        case (int) Curve::Linear:       return linear();
        // The linear gains of two neighbours add up to 1, so the squares of these roots do too,
        // which keeps the summed power constant: halfway, both groups get about 0.707.
        case (int) Curve::RMS:          return std::sqrt (linear());
        case (int) Curve::CosineHalf:
            if (n == 1)
                return std::sin ((1.0f - x) * juce::MathConstants<float>::halfPi);

            return std::sin (linear() * juce::MathConstants<float>::halfPi);

        case (int) Curve::Overlap:
        {
            // Here both groups can be at full level together. With n = 2, group 1 holds 1 until x
            // = 0.5 and then falls to 0 at x = 1, while group 2 rises to 1 at x = 0.5 and stays
            // there.
            if (n == 2 || n == 3)
            {
                const auto nf = (float) n;

                if (value == 1)     return juce::jlimit (0.0f, 1.0f, nf - nf * x);
                if (value == 2)     return juce::jlimit (0.0f, 1.0f, nf * x);
                return 0.0f;
            }

            if (n == 4)
            {
                // Four groups overlap in pairs: each rises over its quarter and falls over the next.
                return juce::jlimit (0.0f, 1.0f, 1.0f - std::abs (4.0f * x - (i + 0.5f)) + 0.5f);
            }

            return 0.0f;
        }

        case (int) Curve::Switch:
            // At x = 1 the product is n, one past the last group, so the index is limited to n -
            // 1. With n = 4 and x = 0.6 it is 2, and only group value 3 sounds.
            return juce::jmin ((int) ((float) n * x), n - 1) == (int) i ? 1.0f : 0.0f;

        default:
            return 1.0f;
    }
}

// Returns false when the gains were left untouched. Event data and controllers give one position
// per block, which the voice's ramp smooths; a global modulator can give a position per value,
// which is applied without the ramp. The voice index must be below maxVoices, as it indexes the
// ramps directly.
bool ComplexGroupManager::XFadeLayer::applyGain (const OrvoEvent& e, int voiceIndex, float* gains, int startIndex, int numValues,
                                                 std::uint64_t bitmask, bool reset)
{
    if (isSoundIgnored (bitmask))
        return false;

    const auto value = getValue (bitmask);
    auto* values = gains + startIndex;

    auto ramp = [&] (float x)
    {
        auto& r = ramps[(size_t) voiceIndex];
        r.setTarget (getGain (value, x), reset);
        r.apply (values, numValues);
        return true;
    };

    switch (sourceType.load (std::memory_order_relaxed))
    {
        case (int) Source::EventData:
        {
            auto* s = groupManager.getSampler();

            if (e.getEventId() == 0 || s == nullptr)
                return false;

            double x = 0.0;

            // An unset slot of -1 reads slot 0, and slot 16 wraps round to 0. An event without a
            // stored value plays without the crossfade.
            if (! s->getMainController()->getEventDataStore().getValue (e.getEventId(), juce::jmax (0, (int) slotIndex) % 16, x))
                return false;

            return ramp ((float) x);
        }

        case (int) Source::MidiCC:
            return ramp (controllerValue.load());

        case (int) Source::GlobalMod:
        {
            // While an editor rebinds the source, this block plays without the crossfade.
            const juce::SpinLock::ScopedTryLockType sl (sourceLock);

            if (! sl.isLocked())
                return false;

            auto* container = dynamic_cast<GlobalModulatorContainer*> (globalContainer.get());
            auto* mod = sourceModulator.get();

            if (container == nullptr || mod == nullptr)
                return false;

            const float* modValues = nullptr;

            if (modulatorKind == 1)
                modValues = container->getModulationValuesForModulator (mod, startIndex);
            else if (modulatorKind == 3)
                modValues = container->getEnvelopeValuesForModulator (container->getEnvelopeIndex (mod), startIndex, e);

            if (modValues != nullptr)
            {
                for (int i = 0; i < numValues; ++i)
                    values[i] *= getGain (value, modValues[i]);

                return true;
            }

            // The container stores a voice-start value at the note number its own voice
            // started with: a transposer in this sampler must not move the key it is read at.
            const auto x = modulatorKind == 0 ? container->getConstantVoiceValue (mod, e.getNoteNumber()) : 0.0f;
            juce::FloatVectorOperations::multiply (values, getGain (value, x), numValues);
            return true;
        }

        default:
            return false;
    }
}

void ComplexGroupManager::XFadeLayer::handleEvent (ComplexGroupManager&, OrvoEvent& e)
{
    if (sourceType != (int) Source::MidiCC)
        return;

    const auto slot = (int) slotIndex.load (std::memory_order_relaxed);

    // Slot 0 listens to the pitch wheel as well as to controller 0; an unset slot of -1 matches no
    // controller.
    if ((e.isController() && e.getControllerNumber() == slot) || (slot == 0 && e.isPitchBend()))
    {
        const auto x = (float) e.getControllerValue() / 127.0f;

        // Without the pooled updater a send would post a message, which locks.
        if (controllerValue.exchange (x) != x && inputAnnouncer != nullptr)
        {
            // The order matters: value and slot are stored before the flag, so a timer tick that
            // sees the flag also sees them, and the wake-up comes last so that the tick finds the
            // flag set.
            inputAnnouncer->movedSlot.store (slot);
            inputAnnouncer->dirty.exchange (true);
            inputAnnouncer->requestStart();
        }
    }
}

//==============================================================================
ComplexGroupManager::ChokeLayer::ChokeLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& t, int layerFlags)
    : Layer (owner, d, t, LayerType::Choke, layerFlags)
{
    listenToProperties ({ GroupLayerIds::matrixString, GroupLayerIds::fadeTime });
}

// Reads one group per character and skips anything but digits and a capital X: "X1,2" gives 255,
// 1, 2, and "10" gives two entries, 1 and 0.
juce::Array<std::uint8_t> ComplexGroupManager::ChokeLayer::parseMatrix (const juce::String& matrix)
{
    juce::Array<std::uint8_t> groups;

    for (auto c : matrix)
    {
        if (c == 'X')
            groups.add (255);
        else if (c >= '0' && c <= '9')
            groups.add ((std::uint8_t) (c - '0'));
    }

    return groups;
}

void ComplexGroupManager::ChokeLayer::propertyChanged (const juce::Identifier& pid, const juce::var& v)
{
    if (pid == GroupLayerIds::matrixString)
    {
        const auto groups = parseMatrix (v.toString());
        const auto n = juce::jmin (groups.size(), (int) chokeGroups.size());

        // The count shrinks before the entries are written and grows only after them, so the audio
        // thread does not index an entry that has not been filled yet. Going from 2 to 4 entries,
        // it sees a count of 2 until all four are stored.
        numChokeGroups.store (juce::jmin (numChokeGroups.load(), n));

        for (int i = 0; i < n; ++i)
            chokeGroups[(size_t) i].store (groups[i]);

        numChokeGroups.store (n);
    }
    else if (pid == GroupLayerIds::fadeTime)
    {
        // The tree holds milliseconds and the voice fade takes seconds. The lower limit of 5 ms
        // keeps a choke from being a hard cut.
        fadeTime.store (juce::jlimit (5.0, 2000.0, readFadeTime (v)) / 1000.0);
    }
}

// The first collected sound that does not ignore the layer decides for the whole note, and the
// loop ends with it. Its value selects a choke group from the matrix, and the active voices of
// other values in that group fade out.
void ComplexGroupManager::ChokeLayer::processCollectedSounds (ComplexGroupManager& m, ModulatorSynth::SoundList& sounds)
{
    const auto n = numChokeGroups.load();

    for (int i = 0; i < sounds.size(); ++i)
    {
        const auto bitmask = static_cast<SynthSoundWithBitmask*> (sounds[i])->getBitmask();

        if (isSoundIgnored (bitmask))
            continue;

        const auto v = (int) getValue (bitmask);

        // A value without a choke group entry (none, or beyond the matrix) chokes nothing.
        if (v == 0 || v > n)
            return;

        const auto group = chokeGroups[(size_t) v - 1].load();

        fadeOutGroupVoices (m, fadeTime.load(), [&] (ModulatorSynthVoice& voice)
        {
            auto* s = dynamic_cast<SynthSoundWithBitmask*> (voice.getCurrentlyPlayingSound().get());

            if (s == nullptr)
                return false;

            const auto w = (int) getValue (s->getBitmask());
            // With the matrix "112" and a new sound of value 1, voices of value 2 share choke
            // group 1 and fade; value 3 is in group 2 and plays on, and so do voices of value 1
            // itself. The range test must come before the lookup at w - 1.
            return w >= 1 && w <= n && w != v && chokeGroups[(size_t) w - 1] == group;
        });

        return;
    }
}

//==============================================================================
ComplexGroupManager::CustomLayer::CustomLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& t, int layerFlags)
    : Layer (owner, d, t, LayerType::Custom, layerFlags)
{
    // Gains and ramps start at unity before the properties are listened to, as propertyChanged()
    // can already run during construction.
    for (auto& g : groupGains)
        g.store (1.0f);

    for (auto& r : ramps)
        r.current = r.target = 1.0f;

    listenToProperties ({ GroupLayerIds::gainMod, GroupLayerIds::fadeTime, GroupLayerIds::groupStart });
}

void ComplexGroupManager::CustomLayer::updateRampLengths()
{
    if (specs.numChannels > 0 && specs.sampleRate > 0.0 && specs.maximumBlockSize > 0)
        setGroupRampLengths (ramps, fadeTime, specs.sampleRate);
}

void ComplexGroupManager::CustomLayer::prepare (const juce::dsp::ProcessSpec& controlRateSpec)
{
    // An invalid spec is ignored, and the ramp lengths of the last valid one stay in use.
    if (controlRateSpec.numChannels > 0 && controlRateSpec.sampleRate > 0.0 && controlRateSpec.maximumBlockSize > 0)
    {
        specs = controlRateSpec;
        updateRampLengths();
    }
}

void ComplexGroupManager::CustomLayer::propertyChanged (const juce::Identifier& pid, const juce::var& v)
{
    if (pid == GroupLayerIds::gainMod)
    {
        const auto on = (bool) v;
        flags = on ? (flags | FlagProcessModulation) : (flags & ~FlagProcessModulation);

        // During construction the layout adds the layer to the lists by its flags.
        if (manager.layers.contains (this))
        {
            manager.setGainLayer (this, on);

            if (specs.numChannels > 0 && specs.sampleRate > 0.0 && specs.maximumBlockSize > 0)
            {
                // prepare() divides the rate and block size of its argument in place, so it gets a
                // copy; passing lastSpec itself would shrink the stored spec.
                auto spec = manager.lastSpec;
                manager.prepare (spec);
            }
        }
    }
    else if (pid == GroupLayerIds::fadeTime)
    {
        // An infinite fade time would overflow the step count: it is limited to 1000 s.
        fadeTime = juce::jlimit (0.0, 1.0e6, readFadeTime (v));
        updateRampLengths();
    }
    else if (pid == GroupLayerIds::groupStart)
    {
        const auto on = (bool) v;
        flags = on ? (flags | FlagProcessPostSounds) : (flags & ~FlagProcessPostSounds);

        if (manager.layers.contains (this))
            manager.setPostCollectLayer (this, on);
    }
}

bool ComplexGroupManager::CustomLayer::applyGain (const OrvoEvent&, int voiceIndex, float* gains, int startIndex, int numValues,
                                                  std::uint64_t bitmask, bool reset)
{
    if (isSoundIgnored (bitmask))
        return false;

    const auto v = (int) getValue (bitmask);

    // A value outside the tokens has no gain of its own: such a sound plays at unity.
    if (v < 1 || v > (int) numTokens)
        return false;

    auto& r = ramps[(size_t) voiceIndex];
    r.setTarget (groupGains[(size_t) v - 1].load(), reset);

    // A resting gain of 1 would change nothing, so the layer reports that it left the gains alone
    // and spares the multiply.
    if (! r.isRunning() && r.current == 1.0f)
        return false;

    r.apply (gains + startIndex, numValues);
    return true;
}

// Calls the callback once for each distinct group value among the collected sounds, in the order
// of first appearance: the values 2, 2, 5 give the calls 2 and 5. The values go into a fixed
// array, so nothing is allocated here, and collecting stops when it is full.
void ComplexGroupManager::CustomLayer::processCollectedSounds (ComplexGroupManager& m, ModulatorSynth::SoundList& sounds)
{
    auto* callback = m.getGroupStartCallback (layerIndex);

    if (callback == nullptr)
        return;

    numStartValues = 0;

    for (int i = 0; i < sounds.size() && numStartValues < (int) startValues.size(); ++i)
    {
        const auto v = getValue (static_cast<SynthSoundWithBitmask*> (sounds[i])->getBitmask());
        auto known = false;

        for (int j = 0; j < numStartValues && ! known; ++j)
            known = startValues[(size_t) j] == v;

        if (! known)
            startValues[(size_t) numStartValues++] = v;
    }

    // This has to come before the callbacks: emptying the table after them would throw away the
    // start values that they store for this note.
    m.clearGroupEvents();

    for (int i = 0; i < numStartValues; ++i)
        callback->onVoiceStart (startValues[(size_t) i]);
}

} // namespace orvo
