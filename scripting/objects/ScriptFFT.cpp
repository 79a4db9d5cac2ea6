/*
 * Implements a script-facing object that analyses audio buffers in overlapping, windowed FFT
 * chunks and can resynthesise them in place. The constructor binds script calls to the methods.
 * prepare() builds the transform, window and per-channel buffers under the write side of one lock,
 * and process() uses them under its read side while it runs the script callbacks. Setters whose
 * change affects those buffers go through reprepare(). A per-thread list of running process()
 * calls lets the methods recognise that they were called from a callback. Rendered images have
 * their own spin lock, shared by process(), dumpSpectrum() and the debug view.
 */
#include "scripting/objects/ScriptFFT.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/MainController.h"
#include "scripting/objects/ProcessorHandle.h"
#include "scripting/objects/ScriptFile.h"

#include <cmath>
#include <optional>

namespace orvo
{
namespace ScriptingObjects
{

namespace fft_helpers
{
    using V = juce::var;

    // The downcast is unchecked; it holds because only the ScriptFFT constructor registers the
    // lambdas that use it.
    ScriptFFT& fftOf (ApiClass* a)      { return *static_cast<ScriptFFT*> (a); }

    // A value that holds no object gives a null pointer here, and the cast of null is null, so
    // numbers, strings and undefined count as not callable.
    bool isCallableFunction (const juce::var& v)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (v.getObject()) != nullptr;
    }

    // Only the first channel is used. An empty buffer gives nullptr just like a value that is no
    // buffer, so callers need a single test.
    float* samplesOf (const juce::var& bufferVar) noexcept
    {
        auto* b = juce::VariantBuffer::getBuffer (bufferVar);
        return b != nullptr && b->size > 0 ? b->buffer.getWritePointer (0) : nullptr;
    }

    int sizeOf (const juce::var& bufferVar) noexcept
    {
        auto* b = juce::VariantBuffer::getBuffer (bufferVar);
        return b != nullptr ? b->size : 0;
    }

    /** A one-channel view of a buffer's samples; JUCE keeps the channel pointer inline. */
    juce::AudioSampleBuffer viewOf (const juce::var& bufferVar) noexcept
    {
        // The view owns nothing: it is valid only as long as the buffer behind the value lives.
        // Writing through it changes the buffer that the script callbacks see.
        float* channels[1] = { samplesOf (bufferVar) };
        return channels[0] != nullptr ? juce::AudioSampleBuffer (channels, 1, sizeOf (bufferVar)) : juce::AudioSampleBuffer();
    }

    // The returned value holds the reference that keeps the new buffer alive; copies of the value
    // share the same samples.
    juce::var makeBuffer (int numSamples)
    {
        return juce::var (new juce::VariantBuffer (numSamples));
    }

    /** The FFT objects whose process() runs on this thread, innermost first: nodes on the stack. */
    struct ProcessNode
    {
        const ScriptFFT* fft;
        const ProcessNode* outer;
    };

    // Head of the current thread's list. Each thread sees only its own, so reading and changing it
    // needs no lock.
    thread_local const ProcessNode* processesOfThisThread = nullptr;

    /** 1..maxSpectrumOversampling; NaN and other non-numbers give 1. */
    juce::var limitOversampling (const juce::var& value)
    {
        // The clamp happens as a double before the cast, because casting an out-of-range double to
        // int is undefined. For example 1e12 becomes 1e9 and then 128, while 0.5 is cut to 0 and
        // raised to 1.
        const auto d = (double) value;
        return std::isfinite (d) ? juce::jlimit (1, ScriptFFT::maxSpectrumOversampling, (int) juce::jlimit (-1.0e9, 1.0e9, d)) : 1;
    }

    /** Marks the object as processing on this thread for the guard's scope. */
    struct ScopedProcessMark
    {
        // Links its own member into the list by address, so the guard has to stay where it was
        // constructed and guards have to end in reverse order, as local variables do.
        explicit ScopedProcessMark (const ScriptFFT& f) noexcept : node { &f, processesOfThisThread }
        {
            processesOfThisThread = &node;
        }

        ~ScopedProcessMark() noexcept     { processesOfThisThread = node.outer; }

        ProcessNode node;
    };
}

using namespace fft_helpers;

//==============================================================================
ScriptFFT::ScriptFFT (ScriptEngineOwner* owner, OrvoJavascriptEngine* engineToUse)
    : ConstScriptingObject (owner, 0),
      engine (engineToUse),
      spectrumParameters (new Spectrum2D::Parameters())
{
    // The window type is copied into the spectrogram parameters here so that both start with the
    // same window; setWindowType() later changes the two together.
    spectrumParameters->initialiseFFTSize();
    spectrumParameters->setProperty ("WindowType", windowType, juce::dontSendNotification);

    // Each lambda converts the script's values to the C++ types before the call. Methods without a
    // result return undefined to the script.
    addFunction0 ("getSpectrum2DParameters", [] (ApiClass* a) -> V { return fftOf (a).getSpectrum2DParameters(); });
    addFunction2 ("prepare", [] (ApiClass* a, V size, V channels) -> V { fftOf (a).prepare ((int) size, (int) channels); return V::undefined(); });
    addFunction1 ("process", [] (ApiClass* a, V data) -> V { return fftOf (a).process (data); });
    addFunction1 ("setEnableInverseFFT", [] (ApiClass* a, V flag) -> V { fftOf (a).setEnableInverseFFT ((bool) flag); return V::undefined(); });
    addFunction1 ("setEnableSpectrum2D", [] (ApiClass* a, V flag) -> V { fftOf (a).setEnableSpectrum2D ((bool) flag); return V::undefined(); });
    addFunction2 ("setMagnitudeFunction", [] (ApiClass* a, V f, V dB) -> V { fftOf (a).setMagnitudeFunction (f, (bool) dB); return V::undefined(); });
    addFunction1 ("setOverlap", [] (ApiClass* a, V value) -> V { fftOf (a).setOverlap ((double) value); return V::undefined(); });
    addFunction1 ("setPhaseFunction", [] (ApiClass* a, V f) -> V { fftOf (a).setPhaseFunction (f); return V::undefined(); });
    addFunction1 ("setSpectrum2DParameters", [] (ApiClass* a, V p) -> V { fftOf (a).setSpectrum2DParameters (p); return V::undefined(); });
    addFunction1 ("setUseFallbackEngine", [] (ApiClass* a, V flag) -> V { fftOf (a).setUseFallbackEngine ((bool) flag); return V::undefined(); });
    addFunction1 ("setUseSpectrumList", [] (ApiClass* a, V rows) -> V { fftOf (a).setUseSpectrumList ((int) rows); return V::undefined(); });
    addFunction1 ("setWindowType", [] (ApiClass* a, V type) -> V { fftOf (a).setWindowType ((int) type); return V::undefined(); });
    addFunction4 ("dumpSpectrum", [] (ApiClass* a, V target, V output, V w, V h) -> V
    {
        return fftOf (a).dumpSpectrum (target, (bool) output, (int) w, (int) h);
    });
}

// Taking the write side waits for a process() on another thread to let go of the callbacks before
// they are destroyed.
ScriptFFT::~ScriptFFT()
{
    const SpinReadWriteLock::ScopedWriteLock sl (lock);
    magnitudeFunction.reset();
    phaseFunction.reset();
}

juce::Identifier ScriptFFT::getObjectName() const
{
    static const juce::Identifier id ("FFT");
    return id;
}

// A value without an object, or with an object of another class, gives nullptr.
ScriptFFT* ScriptFFT::fromVar (const juce::var& v) noexcept
{
    return dynamic_cast<ScriptFFT*> (v.getObject());
}

// Returns a newly allocated component that the caller has to own. Without a script processor or
// main controller the updater passed on is null.
juce::Component* ScriptFFT::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    return new FFTDebugComponent (this, mc != nullptr ? mc->getGlobalUIUpdater() : nullptr);
}

//==============================================================================
juce::var ScriptFFT::getSpectrum2DParameters() const
{
    const juce::var obj (new juce::DynamicObject());

    // The setters change the parameters under the write side. From a callback this thread
    // reads under the process's read side already (see dumpSpectrum()).
    if (isProcessingOnCurrentThread())
    {
        spectrumParameters->saveToObject (obj);
    }
    else
    {
        const SpinReadWriteLock::ScopedReadLock sl (lock);
        spectrumParameters->saveToObject (obj);
    }

    return obj;
}

// Does nothing inside a callback of this object: the thread already holds the read side there, and
// waiting for the write side would never end.
void ScriptFFT::setSpectrum2DParameters (const juce::var& parameters)
{
    if (isProcessingOnCurrentThread())
        return;

    // process() reads the parameters while it renders the spectrogram.
    const SpinReadWriteLock::ScopedWriteLock sl (lock);

    static const juce::Identifier oversamplingId ("Oversampling"), windowTypeId ("WindowType");

    if (auto* d = parameters.getDynamicObject())
    {
        // Iterates over the known parameter names instead of the object's own properties, so
        // unknown properties are ignored and missing ones keep their current value.
        for (const auto& id : Spectrum2D::Parameters::getPropertyIds())
        {
            if (! d->hasProperty (id))
                continue;

            auto value = d->getProperty (id);

            if (id == oversamplingId)
                value = limitOversampling (value);

            // As in setWindowType(): an unknown type would zero the spectrogram's window.
            if (id == windowTypeId && ! juce::isPositiveAndBelow ((int) value, (int) SpectralTools::numWindowTypes))
            {
                reportSilently ("Unknown window type: " + juce::String ((int) value));
                continue;
            }

            spectrumParameters->setProperty (id, value, juce::sendNotificationAsync);
        }
    }
}

// Walks the whole list, not just its head: a callback of object A may run process() of object B,
// whose callback calls A again. A is then the outer node, and its buffers are still in use.
bool ScriptFFT::isProcessingOnCurrentThread() const noexcept
{
    for (auto* n = processesOfThisThread; n != nullptr; n = n->outer)
        if (n->fft == this)
            return true;

    return false;
}

// Reads plain, non-atomic fields, which prepare() writes under the write side; process() and
// dumpSpectrum() therefore call it while they read under the lock.
bool ScriptFFT::isPrepared() const noexcept
{
    return sampleRate > 0.0 && fftSize > 0 && numChannels > 0;
}

void ScriptFFT::prepare (int size, int channels)
{
    // Called from one of this object's callbacks: the running process() holds the read side
    // and uses the buffers and callbacks, so a change now would wait for itself or pull them
    // away under it.
    if (isProcessingOnCurrentThread())
        return;

    // The setters arrive here through reprepare() with the write side already held by this thread,
    // so the lock has to let its writer enter again.
    const SpinReadWriteLock::ScopedWriteLock sl (lock);

    sampleRate = defaultSampleRate;
    fftSize = size;
    numChannels = juce::jlimit (1, maxChannels, channels);

    // A size that is no power of two (or too large to build) builds nothing: process() then
    // leaves the data alone.
    fft.reset();
    workBuffers.clearQuick();
    magnitudeArray = V();
    phaseArray = V();

    // Size 1 is refused as well, although it is a power of two. Setting fftSize to 0 makes
    // isPrepared() false, so later setters do not try to rebuild with the refused size.
    if (size <= 1 || size > maxFFTSize || ! juce::isPowerOfTwo (size))
    {
        fftSize = 0;
        return;
    }

    ++numPrepares;

    // The FFT takes the order, not the size: 1024 gives log2 = 10. Rounding guards against a
    // logarithm that lands just beside the whole number.
    fft = std::make_unique<juce::dsp::FFT> (juce::roundToInt (std::log2 ((double) size)));

    // The window is computed once by multiplying a block of ones, so process() only has to
    // multiply each chunk by it.
    window.allocate ((size_t) size, false);
    juce::FloatVectorOperations::fill (window.get(), 1.0f, size);
    SpectralTools::multiplyWithWindow ((SpectralTools::WindowType) windowType, window.get(), size, false);
    // One entry for every position in a hop. A hop is never longer than the FFT size, so this size
    // fits whatever overlap is set later without a rebuild.
    windowSums.allocate ((size_t) size, true);

    const auto withInverse = enableInverse.load();
    // The inverse rebuilds the spectrum from magnitudes and phases, so it needs both buffers even
    // when no callback is installed. Otherwise a buffer exists only for the callback that reads
    // it.
    const auto needMagnitudes = magnitudeFunction != nullptr || withInverse;
    const auto needPhases = phaseFunction != nullptr || withInverse;

    juce::Array<juce::var> magnitudeList, phaseList;

    for (int c = 0; c < numChannels; ++c)
    {
        WorkBuffers b;
        b.input = makeBuffer (2 * size);

        if (withInverse)
            b.inverseOutput = makeBuffer (2 * size);

        // The list and the work buffers refer to the same buffer object. What a callback changes
        // through the array is therefore what the inverse transform reads.
        if (needMagnitudes)
            magnitudeList.add (b.magnitudes = makeBuffer (size));

        if (needPhases)
            phaseList.add (b.phases = makeBuffer (size));

        workBuffers.add (b);
    }

    magnitudeArray = juce::var (magnitudeList);
    phaseArray = juce::var (phaseList);
}

// Rebuilds with the current size and channel count after a setting changed. Before the first
// successful prepare() it does nothing; the setting is then picked up by that prepare().
void ScriptFFT::reprepare()
{
    if (isPrepared())
        prepare (fftSize, numChannels);
}

// The copy's values still refer to the live buffers, so their contents change with the next chunk
// that is processed.
ScriptFFT::WorkBuffers ScriptFFT::getWorkBuffers (int channel) const
{
    return juce::isPositiveAndBelow (channel, workBuffers.size()) ? workBuffers.getReference (channel) : WorkBuffers();
}

//==============================================================================
juce::var ScriptFFT::process (const juce::var& data)
{
    float* channels[maxChannels] = {};
    int numDataChannels = 0;
    // Decides the shape of the callback's first argument: array input hands over the array of all
    // channels, even if it holds one buffer, and a plain buffer hands over the first channel's
    // buffer alone.
    const auto isArray = data.isArray();

    // The array's buffers, held while their samples are used: a callback may take them out of
    // the array, which would free them under this loop.
    juce::var heldChannels[maxChannels];

    if (juce::VariantBuffer::isBuffer (data))
    {
        heldChannels[numDataChannels] = data;
        channels[numDataChannels++] = samplesOf (data);
    }
    else if (auto* list = data.getArray())
    {
        for (const auto& element : *list)
        {
            // Stops at the first element that is no buffer, so buffers after a gap are not
            // processed.
            if (numDataChannels == maxChannels || ! juce::VariantBuffer::isBuffer (element))
                break;

            heldChannels[numDataChannels] = element;
            channels[numDataChannels++] = samplesOf (element);
        }
    }

    int numSamples = std::numeric_limits<int>::max();

    if (numDataChannels == 0)
        return data;

    // The shortest buffer sets the length for all channels, including those beyond the prepared
    // channel count: with 4096 and 3000 samples, both are processed as 3000.
    for (int c = 0; c < numDataChannels; ++c)
        numSamples = juce::jmin (numSamples, sizeOf (heldChannels[c]));

    // An empty buffer anywhere in the list leaves all channels untouched.
    for (int c = 0; c < numDataChannels; ++c)
        if (channels[c] == nullptr)
            return data;

    // A callback that processes this object again would overwrite the chunk it was handed.
    if (isProcessingOnCurrentThread())
        return data;

    const auto onAudioThread = ProcessorHandle::isOnAudioThread (getScriptProcessor());

    // A re-prepare elsewhere allocates under the write side: a real-time callback does not wait
    // for it and leaves this call's data as it is.
    std::optional<SpinReadWriteLock::ScopedTryReadLock> tryReading;
    // Optionals let one of two guard types be chosen at run time and still be held until the
    // function returns.
    std::optional<SpinReadWriteLock::ScopedReadLock> reading;

    if (onAudioThread)
    {
        tryReading.emplace (lock);

        // A failed attempt is acceptable if this thread itself is the writer, since then nobody
        // else can change the buffers meanwhile.
        if (! tryReading->isHeld() && ! lock.isWriteLockedByCurrentThread())
            return data;
    }
    else
    {
        reading.emplace (lock);
    }

    // Declared after the read guards, so the mark is removed before the read side is released.
    const ScopedProcessMark mark (*this);

    if (! isPrepared() || fft == nullptr || numSamples < fftSize)
        return data;

    // Rendering a spectrogram allocates its buffers and images: from a real-time callback the
    // images keep what the last call elsewhere rendered.
    const auto showSpectrum = enableSpectrum2D.load() && ! onAudioThread;

    // Rendered before the chunk loop, because the inverse overwrites the input samples. The image
    // lock is taken only to store the finished image, so the debugger's paint does not wait for
    // the rendering.
    if (showSpectrum)
    {
        auto image = renderSpectrum (channels[0], numSamples);
        const juce::SpinLock::ScopedLockType il (imageLock);
        spectrumImages[0] = image;
    }

    const auto N = fftSize;
    // With N = 1024 and an overlap of 0.75 the hop is 256. The lower limit of 1 keeps the loop
    // advancing for small sizes: N = 16 at 0.99 would round 0.16 to 0.
    const auto hop = juce::jlimit (1, N, juce::roundToInt ((double) N * (1.0 - overlap.load())));
    // Channels beyond the prepared count keep their samples.
    const auto numToProcess = juce::jmin (numDataChannels, workBuffers.size());
    // The flag changes only under the write side, together with a rebuild, so it matches the
    // buffers that exist for the whole call.
    const auto inverse = enableInverse.load();

    // The overlap-add gain of each position within a hop: the windows that cover it, summed.
    if (inverse)
    {
        juce::FloatVectorOperations::clear (windowSums.get(), hop);

        // Chunks start at multiples of the hop, so a sample's position modulo the hop selects the
        // window values that cover it. With N = 8 and a hop of 4, position 1 gets window[1] +
        // window[5].
        for (int i = 0; i < N; ++i)
            windowSums[i % hop] += window[i];

        for (int c = 0; c < numToProcess; ++c)
            juce::FloatVectorOperations::clear (samplesOf (workBuffers.getReference (c).inverseOutput), 2 * N);
    }

    // Writes accumulated samples over the channel's data, divided by the window sum. The
    // accumulator's first sample must belong to destStart, which the shift after each chunk
    // ensures.
    const auto writeOutput = [&] (int c, int destStart, int numToWrite)
    {
        auto* acc = samplesOf (workBuffers.getReference (c).inverseOutput);
        auto* dest = channels[c] + destStart;

        for (int i = 0; i < numToWrite; ++i)
        {
            const auto gain = windowSums[(destStart + i) % hop];
            // Where the windows nearly vanish, as at the edges of a tapered window without
            // overlap, the division would blow up rounding errors; such samples become 0.
            dest[i] = gain > 1.0e-3f ? acc[i] / gain : 0.0f;
        }
    };

    // The call is synchronous, so whatever the script writes into the buffers is there before the
    // inverse transform starts.
    const auto callWith = [&] (WeakCallbackHolder* f, const juce::var& singleChannel, const juce::var& allChannels, int start)
    {
        if (f == nullptr || ! f->isCallable())
            return;

        const juce::var args[2] = { isArray ? allChannels : singleChannel, juce::var (start) };
        f->callSync (args, 2);
    };

    int start = 0;

    // For 3000 samples, N = 1024 and a hop of 512 the chunks start at 0, 512, 1024 and 1536. The
    // next one would end at 3072, so the loop leaves start at 2048.
    for (; start + N <= numSamples; start += hop)
    {
        // All channels are analysed before the callbacks run, so a callback that receives the
        // array sees the same chunk in every channel.
        for (int c = 0; c < numToProcess; ++c)
        {
            auto& b = workBuffers.getReference (c);
            auto* work = samplesOf (b.input);

            // Works on a copy, as the transform runs in place and overlapping chunks need the
            // unwindowed input again. The transform requires twice the FFT size, so the upper half
            // is cleared.
            juce::FloatVectorOperations::copy (work, channels[c] + start, N);
            juce::FloatVectorOperations::clear (work + N, N);
            juce::FloatVectorOperations::multiply (work, window.get(), N);

            fft->performRealOnlyForwardTransform (work, false);

            const auto spectrum = viewOf (b.input);

            // An undefined value means that prepare() found no use for this buffer, so the
            // computation is skipped.
            if (b.magnitudes.isObject())
            {
                auto m = viewOf (b.magnitudes);
                SpectralTools::computeMagnitudeSpectrum (spectrum, m);
                SpectralTools::scaleSpectrum (m, convertMagnitudesToDecibels, false);
            }

            if (b.phases.isObject())
            {
                auto p = viewOf (b.phases);
                SpectralTools::computePhaseSpectrum (spectrum, p);
            }
        }

        if (numToProcess > 0)
        {
            callWith (magnitudeFunction.get(), workBuffers.getReference (0).magnitudes, magnitudeArray, start);
            callWith (phaseFunction.get(), workBuffers.getReference (0).phases, phaseArray, start);
        }

        if (! inverse)
            continue;

        // Runs after both callbacks, so changes to magnitudes and phases are both part of the
        // resynthesis. The input buffer is reused as the space for the complex spectrum.
        for (int c = 0; c < numToProcess; ++c)
        {
            auto& b = workBuffers.getReference (c);
            auto m = viewOf (b.magnitudes);
            auto p = viewOf (b.phases);
            auto spectrum = viewOf (b.input);

            // The helper's inverse scale (N / 4) takes back only half of the forward one
            // (2 / N); the resynthesis must give an untouched spectrum's input back.
            SpectralTools::scaleSpectrum (m, convertMagnitudesToDecibels, true);
            m.applyGain (2.0f);
            SpectralTools::buildComplexSpectrum (p, m, spectrum);
            fft->performRealOnlyInverseTransform (spectrum.getWritePointer (0));

            // Adds this chunk to what earlier chunks left for the same samples.
            auto* acc = samplesOf (b.inverseOutput);
            juce::FloatVectorOperations::add (acc, spectrum.getReadPointer (0), N);

            // The first hop is complete now and no later chunk reads these input samples.
            writeOutput (c, start, hop);
            // Moves the accumulator on by one hop so that its start matches the next chunk. Source
            // and destination overlap, hence memmove. With N = 1024 and a hop of 256, 1792 values
            // move down and the last 256 are cleared.
            std::memmove (acc, acc + hop, sizeof (float) * (size_t) (2 * N - hop));
            juce::FloatVectorOperations::clear (acc + 2 * N - hop, hop);
        }
    }

    if (inverse)
    {
        // Writes what is left after the last whole chunk: in the example of 3000 samples, the 952
        // from 2048 on. This is always fewer than N samples, so it stays within the accumulator.
        for (int c = 0; c < numToProcess; ++c)
            writeOutput (c, start, numSamples - start);

        if (showSpectrum)
        {
            // The first channel now holds the resynthesised signal, so the same rendering gives
            // the output's image.
            auto image = renderSpectrum (channels[0], numSamples);
            const juce::SpinLock::ScopedLockType il (imageLock);
            spectrumImages[1] = image;
        }
    }

    return data;
}

//==============================================================================
void ScriptFFT::setEnableInverseFFT (bool shouldBeEnabled)
{
    if (isProcessingOnCurrentThread())
        return;

    const SpinReadWriteLock::ScopedWriteLock sl (lock);

    // An unchanged flag returns early and spares the rebuild of all buffers.
    if (shouldBeEnabled == enableInverse)
        return;

    enableInverse.store (shouldBeEnabled);
    reprepare();
}

// Only an atomic flag that process() reads once per call, so no lock is needed and a callback may
// change it too; the input image follows from the next call on.
void ScriptFFT::setEnableSpectrum2D (bool shouldBeEnabled)
{
    enableSpectrum2D.store (shouldBeEnabled);
}

// Replaces the target, which process() may be using, so the caller has to hold the write side. The
// 2 matches the two arguments that process() passes: the data and the start index.
void ScriptFFT::setCallback (std::unique_ptr<WeakCallbackHolder>& target, const juce::var& function)
{
    auto holder = std::make_unique<WeakCallbackHolder> (getScriptProcessor(), this, engine.get(), function, 2);
    holder->refreshFunction();
    target = std::move (holder);
}

void ScriptFFT::setMagnitudeFunction (const juce::var& function, bool convertToDecibels)
{
    if (isProcessingOnCurrentThread())
        return;

    const SpinReadWriteLock::ScopedWriteLock sl (lock);

    // With a value that is not callable, the installed callback and its decibel setting both stay.
    if (! isCallableFunction (function))
        return;

    convertMagnitudesToDecibels = convertToDecibels;
    setCallback (magnitudeFunction, function);
    // The magnitude buffers may not exist yet if no callback was set before; the rebuild creates
    // them.
    reprepare();
}

void ScriptFFT::setPhaseFunction (const juce::var& function)
{
    if (isProcessingOnCurrentThread())
        return;

    const SpinReadWriteLock::ScopedWriteLock sl (lock);

    if (! isCallableFunction (function))
        return;

    setCallback (phaseFunction, function);
    // As for the magnitudes, the first phase callback needs buffers that an earlier prepare() did
    // not build.
    reprepare();
}

void ScriptFFT::setOverlap (double newOverlap)
{
    if (isProcessingOnCurrentThread())
        return;

    const SpinReadWriteLock::ScopedWriteLock sl (lock);

    // A NaN or infinite value counts as no overlap. The upper limit keeps 1 - o above zero for the
    // division below.
    const auto o = juce::jlimit (0.0, maxOverlap, std::isfinite (newOverlap) ? newOverlap : 0.0);
    overlap.store (o);

    // An overlap of 0.75 gives 4, and 0.7 gives 3, raised to 4; the maximum of 0.99 ends at 128,
    // which is maxSpectrumOversampling. No rebuild follows, since process() derives the hop from
    // the overlap on each call.
    const auto k = (int) (1.0 / (1.0 - o));
    spectrumParameters->setProperty ("Oversampling", juce::nextPowerOfTwo (juce::jmax (1, k)), juce::sendNotificationAsync);
}

void ScriptFFT::setUseFallbackEngine (bool shouldUseFallback)
{
    useFallbackEngine.store (shouldUseFallback);
}

void ScriptFFT::setUseSpectrumList (int numRows)
{
    // Built before the image lock, which the debugger's paint takes too.
    juce::Array<juce::Image> newList;
    // Earlier images are dropped even if the count stays the same. A negative count gives an empty
    // list.
    newList.resize (juce::jlimit (0, maxSpectrumListRows, numRows));

    {
        // After the swap newList holds the old images, and it outlives this inner block, so they
        // are released without the image lock held.
        const juce::SpinLock::ScopedLockType il (imageLock);
        spectrumList.swapWith (newList);
    }
}

void ScriptFFT::setWindowType (int newWindowType)
{
    if (isProcessingOnCurrentThread())
        return;

    // An unknown type would zero every chunk: a silent spectrum. The window stays as it was.
    if (! juce::isPositiveAndBelow (newWindowType, (int) SpectralTools::numWindowTypes))
    {
        reportSilently ("Unknown window type: " + juce::String (newWindowType));
        return;
    }

    const SpinReadWriteLock::ScopedWriteLock sl (lock);
    windowType = newWindowType;
    spectrumParameters->setProperty ("WindowType", windowType, juce::sendNotificationAsync);
    // The window values are computed in prepare(), so the new type takes effect in process() only
    // through this rebuild.
    reprepare();
}

//==============================================================================
juce::Image ScriptFFT::renderSpectrum (const float* data, int numSamples) const
{
    // A row per analysis frame: a long buffer renders the whole chunks that fit the rows.
    const auto chunkSize = juce::jmax (1, spectrumParameters->size);
    const auto oversampling = juce::jlimit (1, maxSpectrumOversampling, spectrumParameters->oversamplingFactor);
    // At an oversampling of 128 this gives 8193 / 128 = 64 chunks; with a chunk size of 1024 at
    // most 65536 samples are rendered. The product is formed in 64 bits because a large chunk size
    // could overflow an int.
    const auto maxChunks = juce::jmax (1, (maxSpectrumImageSize + 1) / oversampling);
    numSamples = (int) juce::jmin ((juce::int64) numSamples, (juce::int64) maxChunks * chunkSize);

    // The buffer class takes only non-const channel pointers, hence the cast; the source refers to
    // the caller's samples without copying them.
    float* channels[1] = { const_cast<float*> (data) };
    const juce::AudioSampleBuffer source (channels, 1, numSamples);

    Spectrum2D spectrum (const_cast<ScriptFFT*> (this), source);
    spectrum.parameters = spectrumParameters;
    return spectrum.renderSpectrumImage (spectrum.computeSpectrumBuffer());
}

// Returns a juce::Image handle that shares its pixels, so the lock is held only briefly and
// drawing happens outside it.
juce::Image ScriptFFT::getSpectrumImage (bool output) const
{
    const juce::SpinLock::ScopedLockType il (imageLock);
    return spectrumImages[output ? 1 : 0];
}

juce::Array<juce::Image> ScriptFFT::getSpectrumList() const
{
    const juce::SpinLock::ScopedLockType il (imageLock);
    return spectrumList;
}

juce::Image ScriptFFT::createSpectrumImage (bool output, int width, int height) const
{
    const auto source = getSpectrumImage (output);

    // The range check accepts 0, so zero sizes are tested separately.
    if (! source.isValid() || ! juce::isPositiveAndNotGreaterThan (width, maxSpectrumImageSize)
        || ! juce::isPositiveAndNotGreaterThan (height, maxSpectrumImageSize) || width == 0 || height == 0)
        return {};

    juce::Image result (juce::Image::ARGB, width, height, true);
    juce::Graphics g (result);
    Spectrum2D::drawSpectrumImage (g, source, { 0, 0, width, height }, juce::Graphics::mediumResamplingQuality);
    return result;
}

bool ScriptFFT::dumpSpectrum (const juce::var& target, bool output, int width, int height)
{
    bool prepared;

    if (isProcessingOnCurrentThread())
    {
        // From a callback: this thread reads under the process's read side already, and a
        // second read count would wait for a writer that waits for the first.
        prepared = isPrepared();
    }
    else
    {
        const SpinReadWriteLock::ScopedReadLock sl (lock);
        prepared = isPrepared();
    }

    if (! prepared)
    {
        reportSilently ("FFT engine is not initialised");
        return false;
    }

    if (! useFallbackEngine.load())
    {
        reportSilently ("You must use the fallback engine if you want to dump FFT images");
        return false;
    }

    // Scales the image that process() last stored; nothing is analysed here. Without a process()
    // call that had the spectrogram enabled there is no image, and the dump fails.
    auto image = createSpectrumImage (output, width, height);

    if (! image.isValid())
    {
        reportSilently ("The spectrum was not created");
        return false;
    }

    if (auto* file = dynamic_cast<ScriptFile*> (target.getObject()))
    {
        const auto f = file->getFile();
        // juce::FileOutputStream appends to an existing file, so without the deletion the PNG data
        // would land behind the old contents.
        f.deleteFile();

        juce::FileOutputStream out (f, 16384);

        if (! out.openedOk())
            return false;

        juce::PNGImageFormat png;
        return png.writeImageToStream (image, out);
    }

    const auto index = (int) target;
    const juce::SpinLock::ScopedLockType il (imageLock);

    // An index outside the list that setUseSpectrumList() made is ignored.
    if (juce::isPositiveAndBelow (index, spectrumList.size()))
        spectrumList.set (index, image);

    return false;
}

//==============================================================================
ScriptFFT::FFTDebugComponent::FFTDebugComponent (ScriptFFT* fftToShow, PooledUIUpdater* updater)
    : SimpleTimer (updater),
      fftObject (fftToShow)
{
    setName ("FFT Display");
    addAndMakeVisible (resizer);
    // Comes last because setSize() calls resized(), which places the resizer added above.
    setSize (512, 300);
}

void ScriptFFT::FFTDebugComponent::paint (juce::Graphics& g)
{
    // The reference is weak: the display may outlive the FFT object and then paints nothing.
    auto* f = fftObject.get();

    if (f == nullptr)
        return;

    if (! f->isSpectrum2DEnabled())
    {
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        g.setFont (14.0f);
        g.drawText ("Spectrum is disabled", getLocalBounds().toFloat(), juce::Justification::centred);
        return;
    }

    auto area = getLocalBounds();

    if (f->isInverseEnabled())
    {
        // removeFromTop() also shrinks area to the lower part, which the output image fills: a
        // height of 300 gives 150 for each.
        const auto top = area.removeFromTop (area.getHeight() / 2);
        g.drawImage (f->getSpectrumImage (false), top.toFloat(), juce::RectanglePlacement::stretchToFit);
        g.drawImage (f->getSpectrumImage (true), area.toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        g.drawImage (f->getSpectrumImage (false), area.toFloat(), juce::RectanglePlacement::stretchToFit);
    }
}

void ScriptFFT::FFTDebugComponent::resized()
{
    // Keeps the corner handle inside a component smaller than the handle. At 512 x 300 it is 15
    // pixels wide and sits at (497, 285).
    const auto size = juce::jmin (resizerSize, getWidth(), getHeight());
    resizer.setBounds (getWidth() - size, getHeight() - size, size, size);
}

} // namespace ScriptingObjects
} // namespace orvo
