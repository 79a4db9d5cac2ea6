#include "engine/sampler/stretch/timestretch_holder.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/sampler/stretch/signal_smith_stretcher.h"

#include <array>
#include <thread>

namespace orvo
{

/** Marks a call that uses the engine without the lock, so that an engine replaced meanwhile
    outlives the call. Never waits.
*/
struct timestretch_holder::EngineUse
{
    explicit EngineUse (const timestretch_holder& h) noexcept
        : holder (h)
    {
        // Registers with the counter of the current generation; a replacement that turns
        // the generation over in between makes it register again with the new one.
        for (;;)
        {
            generation = holder.engineGeneration.load();
            holder.numEngineUsers[generation & 1].fetch_add (1);

            if (holder.engineGeneration.load() == generation)
                break;

            holder.numEngineUsers[generation & 1].fetch_sub (1);
        }

        engine = holder.engine.load();
    }

    ~EngineUse()
    {
        holder.numEngineUsers[generation & 1].fetch_sub (1);
    }

    const timestretch_holder& holder;
    unsigned int generation = 0;
    timestretch_engine_base* engine = nullptr;
};

namespace
{
    /** Enters the lock, or only tries it for a caller that mustn't wait. */
    struct LockOrTry
    {
        LockOrTry (juce::CriticalSection& l, bool waitForLock) noexcept
            : lock (l), locked (waitForLock ? (l.enter(), true) : l.tryEnter())
        {
        }

        ~LockOrTry()
        {
            if (locked)
                lock.exit();
        }

        juce::CriticalSection& lock;
        const bool locked;
    };
}

timestretch_holder::timestretch_holder (bool enabled)
{
    factories.add (&timestretch_holder::createEngine);
    setEnabled (enabled);
}

timestretch_holder::~timestretch_holder()
{
    delete engine.exchange (nullptr);
}

//==============================================================================
timestretch_engine_base* timestretch_holder::createEngine (const juce::Identifier& engineId)
{
    if (engineId == signal_smith_stretcher::getStaticId())
        return new signal_smith_stretcher();

    return nullptr;
}

void timestretch_holder::addEngineFactory (const EngineFactory& factory)
{
    const juce::ScopedLock sl (lock);
    factories.add (factory);
}

juce::Identifier timestretch_holder::getDefaultEngineId()
{
    return signal_smith_stretcher::getStaticId();
}

//==============================================================================
void timestretch_holder::exchangeEngine (std::unique_ptr<timestretch_engine_base> newEngine)
{
    // The lock keeps process() away; calls without the lock may still hold the old engine,
    // so it is deleted only after those that started before the exchange have finished.
    auto* oldEngine = engine.exchange (newEngine.release());
    const auto oldGeneration = engineGeneration.fetch_add (1);

    while (numEngineUsers[oldGeneration & 1].load() != 0)
        std::this_thread::yield();

    delete oldEngine;
}

void timestretch_holder::setEnabled (bool shouldBeEnabled, const juce::Identifier& engineId)
{
    const auto requestedId = engineId.isNull() ? getDefaultEngineId() : engineId;

    if (shouldBeEnabled == isEnabled() && (! shouldBeEnabled || getEngineId() == requestedId))
        return;

    const juce::ScopedLock sl (lock);

    if (! shouldBeEnabled)
    {
        exchangeEngine (nullptr);
        return;
    }

    const auto create = [this] (const juce::Identifier& id) -> std::unique_ptr<timestretch_engine_base>
    {
        for (const auto& factory : factories)
            if (auto* e = factory (id))
                return std::unique_ptr<timestretch_engine_base> (e);

        return {};
    };

    auto newEngine = create (requestedId);

    if (newEngine == nullptr && requestedId != getDefaultEngineId())
        newEngine = create (getDefaultEngineId());

    if (newEngine == nullptr)
        return;

    const auto channels = numChannels.load();
    const auto rate = sampleRate.load();

    if (channels > 0 && rate != 0.0)
        newEngine->configure (channels, rate);

    newEngine->reset();
    exchangeEngine (std::move (newEngine));
}

ORVO_AUDIO_HOT_PATH bool timestretch_holder::isEnabled() const noexcept
{
    return engine.load() != nullptr;
}

juce::Identifier timestretch_holder::getEngineId() const
{
    const EngineUse use (*this);
    return use.engine != nullptr ? use.engine->getEngineId() : juce::Identifier();
}

bool timestretch_holder::configure (int newNumChannels, double newSampleRate, bool waitForLock)
{
    if (newNumChannels == numChannels.load() && newSampleRate == sampleRate.load())
        return true;

    // The audio thread never waits: refused, the engine keeps its channels, which are as many
    // as the stored count the holder's own processing reads, so nothing reads a missing one.
    const LockOrTry sl (lock, waitForLock);

    if (! sl.locked)
        return false;

    numChannels = newNumChannels;
    sampleRate = newSampleRate;

    if (auto* e = engine.load(); e != nullptr && newNumChannels > 0 && newSampleRate > 0.0)
    {
        e->configure (newNumChannels, newSampleRate);
        e->reset();
    }

    return true;
}

void timestretch_holder::reset (bool waitForLock)
{
    const LockOrTry sl (lock, waitForLock);

    if (! sl.locked)
        return;

    if (auto* e = engine.load())
        e->reset();
}

//==============================================================================
void timestretch_holder::setTransposeSemitones (double semitones, double tonality)
{
    const EngineUse use (*this);

    if (use.engine != nullptr)
        use.engine->setTransposeSemitones (semitones, tonality);
}

void timestretch_holder::setTransposeFactor (double factor, double tonality)
{
    const EngineUse use (*this);

    if (use.engine != nullptr)
        use.engine->setTransposeFactor (factor, tonality);
}

void timestretch_holder::setBlockSizes (int blockSamples, int intervalSamples)
{
    const juce::ScopedLock sl (lock);

    if (auto* e = engine.load())
        e->setBlockSizes (blockSamples, intervalSamples);
}

double timestretch_holder::getLatency (double ratio) const
{
    const EngineUse use (*this);
    return use.engine != nullptr ? use.engine->getLatency (ratio) : 0.0;
}

//==============================================================================
void timestretch_holder::setResampleBuffer (double ratio, float* memory, int size)
{
    // the same ratio in other memory (the caller's buffer made again) must refer to that
    const auto sameMemory = ratio == 1.0 || memory == nullptr || size < 2
                                ? resampleBuffer.getNumChannels() == 0
                                : resampleBuffer.getNumChannels() == 2 && resampleBuffer.getReadPointer (0) == memory
                                      && resampleBuffer.getNumSamples() == size / 2;

    if (ratio == resampleRatio && sameMemory)
        return;

    resampleRatio = ratio;

    if (ratio != 1.0 && memory != nullptr && size >= 2)
    {
        float* channels[2] = { memory, memory + size / 2 };
        resampleBuffer.setDataToReferTo (channels, 2, size / 2);
    }
    else
    {
        float* noChannels[] = { nullptr };
        resampleBuffer.setDataToReferTo (noChannels, 0, 0);
    }
}

void timestretch_holder::process (const float* const* input, int numInput, float* const* output, int numOutput)
{
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked())
        return;

    auto* e = engine.load();

    if (e == nullptr)
        return;

    if (resampleRatio == 1.0 || resampleBuffer.getNumChannels() == 0)
    {
        e->process (input, numInput, output, numOutput);
        return;
    }

    // The engine writes at its own rate into the resample memory; the output is read from it
    // at steps of the ratio.
    if (numOutput > resampleBuffer.getNumSamples())
    {
        jassertfalse;
        return;
    }

    e->process (input, numInput, resampleBuffer.getArrayOfWritePointers(), numOutput);

    const auto numResampled = juce::roundToInt (numOutput / resampleRatio);
    const auto channelsToWrite = juce::jmin (juce::jmax (numChannels.load(), 1), resampleBuffer.getNumChannels());

    for (int c = 0; c < channelsToWrite; ++c)
    {
        if (output[c] == nullptr)
            continue;

        const auto* source = resampleBuffer.getReadPointer (c);

        for (int i = 0; i < numResampled; ++i)
        {
            const auto position = i * resampleRatio;
            const auto index = juce::jmin (numOutput - 1, (int) position);
            const auto next = juce::jmin (numOutput - 1, index + 1);
            const auto fraction = (float) (position - (double) (int) position);

            output[c][i] = source[index] + fraction * (source[next] - source[index]);
        }
    }
}

double timestretch_holder::skipLatency (const float* const* input, double ratio, bool waitForLock, int numInputSamples)
{
    // Refused, the note simply starts without the skip: its first output is late by the
    // latency, which beats waiting on the audio thread.
    const LockOrTry sl (lock, waitForLock);

    if (! sl.locked)
        return 0.0;

    auto* e = engine.load();

    if (e == nullptr || input == nullptr || ratio <= 0.0)
        return 0.0;

    e->reset();

    const auto numToFeed = juce::jlimit (0, numInputSamples, juce::roundToInt (e->getLatency (ratio)));

    // The output of the first part is thrown away, so the engine needn't make it.
    e->setOutputEnabled (false);

    constexpr int maxDiscardedOutput = 8192;
    std::array<float, 2 * maxDiscardedOutput> discarded;
    float* discardedChannels[2] = { discarded.data(), discarded.data() + maxDiscardedOutput };
    const float* chunkInput[2] = { input[0], input[1] };

    int fed = 0;

    while (fed < numToFeed)
    {
        const auto chunk = juce::jmin (skipChunkSize, numToFeed - fed);
        const auto numOutput = juce::jmin (maxDiscardedOutput, (int) (chunk / ratio));

        e->process (chunkInput, chunk, discardedChannels, numOutput);

        fed += chunk;

        for (auto& p : chunkInput)
            if (p != nullptr)
                p += chunk;

        if (fed >= skipSilentInputSamples)
            e->setOutputEnabled (true);
    }

    e->setOutputEnabled (true);
    return (double) fed;
}

} // namespace orvo
