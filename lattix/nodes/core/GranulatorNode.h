#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/events/OrvoEvent.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/core/FilePlayerNode.h"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>

namespace lattix::core
{

/** "granulator": while notes are held, cuts overlapping grains (up to 128) from the audio file
    of its slot and adds them to a stereo signal. Each grain plays its stretch of the file at
    the note's pitch (the sample set's root, or 64 for a plain file), under a squared
    fade-in/fade-out envelope of a quarter of its length each, panned by "Spread" and detuned
    by up to "Detune" octaves.

    The grains, the held notes and the held-back note-offs live in fixed arrays: spawning,
    rendering and event handling never allocate. The file is read under one try of its read
    lock per block (and per frame); while another thread writes it the signal passes. The
    random values come from the node's own generator, so that a network renders the same
    samples at every block size.
*/
struct granulator
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;
    static constexpr int numAudioFiles = 1;

    static constexpr int numGrains = 128;
    static constexpr int numNoteSlots = 8;
    static constexpr int maxHeldNotes = 7;
    static constexpr int minSpawnInterval = 400;
    static constexpr int plainFileRootNote = 64;

    static juce::Identifier getStaticId()       { return "granulator"; }
    static juce::String getDescription()        { return "A granular synthesiser"; }

    enum GrainState { FadeIn = 0, Hold, FadeOut, Free };

    /** One grain: a stretch of the file's two channels read from position 0 at its increment. */
    struct Grain
    {
        struct View
        {
            int length = 0;
            const float* data = nullptr;
        };

        /** The view's sample at a position, interpolated, both indexes within the view. */
        static float read (const View& v, int i, float w) noexcept
        {
            const auto last = v.length - 1;
            const auto a = v.data[juce::jlimit (0, last, i)];
            const auto b = v.data[juce::jlimit (0, last, i + 1)];
            return a + (b - a) * w;
        }

        double position = 0.0;
        double increment = 0.0;
        int fadeLength = 0;
        float fadeStep = 0.0f;
        float envelope = 0.0f;
        int state = Free;
        float amplitude = 1.0f;
        float leftGain = 1.0f;
        float rightGain = 1.0f;
        View left, right;
    };

    //==============================================================================
    void prepare (PrepareSpecs specs) noexcept
    {
        if (specs.sampleRate > 0.0)
            sampleRate = specs.sampleRate;

        updateSpawnValues();
    }

    /** Forgets the held notes; sustain, held-back note-offs and running grains stay. */
    void reset() noexcept
    {
        notesOutdated.store (false, std::memory_order_relaxed);
        clearNotes();
    }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        if (t != kurn::ExternalData::DataType::AudioFile)
            return;

        externalData = d != nullptr ? kurn::ExternalData (d) : kurn::ExternalData();

        if (externalData.sampleRate != 0.0)
            fileSampleRate = externalData.sampleRate;

        // the render reads the grains only under the read lock of the file, which the slot
        // holds as writer here; the held notes are the render's alone (note events come there
        // without the lock), so it forgets them itself, at its next event or block
        for (auto& g : grains)
            g.state = Free;

        notesOutdated.store (true, std::memory_order_release);

        // the spawn values are not recomputed here: they come from the parameters alone, which
        // the rendering thread sets meanwhile

        // last: the render finds the record under the lock of the object it reads here
        handedObject.store (externalData.obj, std::memory_order_release);
    }

    /** Audio thread. */
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        using T = orvo::OrvoEvent::Type;
        forgetOutdatedNotes();

        if (e.getType() == T::Controller && e.getControllerNumber() == 64)
        {
            const auto wasDown = sustain;
            sustain = e.getControllerValue() > 64;

            if (wasDown && ! sustain)
            {
                for (int i = 0; i < numHeldBack; ++i)
                    releaseNote (heldBack[(size_t) i]);

                numHeldBack = 0;
            }
        }
        else if (e.getType() == T::AllNotesOff)
        {
            clearNotes();
            numHeldBack = 0;
        }
        else if (e.isNoteOn())
        {
            notes[(size_t) numNotes] = e;
            numNotes = juce::jmin (numNotes + 1, maxHeldNotes);
        }
        else if (e.getType() == T::NoteOff)
        {
            if (sustain)
                holdBack (e);
            else
                releaseNote (e);
        }
    }

    bool handleModulation (double&) noexcept    { return false; }

    //==============================================================================
    /** Stereo blocks only; other channel counts pass. Audio thread. */
    void process (BlockData& d) noexcept
    {
        // the record is rewritten under the object's write lock while the render goes on: it is
        // read only under the read lock of the object it was taken from
        auto* obj = handedObject.load (std::memory_order_acquire);

        if (d.numChannels != 2 || obj == nullptr)
            return;

        forgetOutdatedNotes();

        auto& lock = obj->getDataLock();
        orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

        if (! sl.isHeld() && lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
            return;

        if (! hasValidData() || ! FilePlayerAudioView::isRecordCurrent (externalData))
            return;

        if (positionShowPending.load (std::memory_order_relaxed) && positionShowPending.exchange (false, std::memory_order_acquire))
            showPosition();

        for (int i = 0; i < d.numSamples; ++i)
            renderFrame (d.channels[0][i], d.channels[1][i]);
    }

    void processMonoFrame (float&) noexcept {}

    /** The block's checks for one frame: the file may be replaced between frames too. */
    void processStereoFrame (float& l, float& r) noexcept
    {
        float* c[] = { &l, &r };
        BlockData d { c, nullptr, 1, 0, 2 };
        process (d);
    }

    //==============================================================================
    void setPosition (double v) noexcept
    {
        position = std::isnan (v) ? 0.0 : juce::jlimit (0.0, 1.0, v);

        // the record is rewritten by a load under the file's write lock: it is read under the
        // read lock, or, while a load holds that, shown by the next block
        auto* obj = handedObject.load (std::memory_order_acquire);

        if (obj == nullptr)
            return;

        auto& lock = obj->getDataLock();
        orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

        if (! sl.isHeld() && lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
        {
            positionShowPending.store (true, std::memory_order_release);
            return;
        }

        showPosition();
    }

    /** Acts on the grains spawned afterwards: running grains keep the pitch they were cut at. */
    void setPitch (double v) noexcept
    {
        if (! (v > 0.0) || ! std::isfinite (v))
            return;

        pitch = v;
        updateSpawnValues();
    }

    void setGrainSize (double v) noexcept
    {
        if (std::isnan (v))
            return;

        grainSize = (int) juce::jlimit (20.0, 800.0, v);
        updateSpawnValues();
    }

    void setDensity (double v) noexcept
    {
        density = std::isnan (v) ? 0.0 : juce::jlimit (0.0, 0.99, v);
        updateSpawnValues();
    }

    void setSpread (double v) noexcept          { spread = std::isfinite (v) ? (float) v : 0.0f; }
    void setDetune (double v) noexcept          { detune = std::isnan (v) ? 0.0 : juce::jlimit (0.0, 1.0, v); }

    void createParameters (parameter::data::List& list)
    {
        using Self = granulator;

        parameter::data p ("Position", { 0.0, 1.0 }, 0.0);
        p.callback = parameter::ParameterCallback::forMember<Self, &Self::setPosition> (this);
        list.add (std::move (p));

        // 1 in the middle of the knob
        const auto skew = std::log (0.5) / std::log ((1.0 - 0.5) / (2.0 - 0.5));
        parameter::data pitchData ("Pitch", { 0.5, 2.0, 0.0, skew }, 1.0);
        pitchData.callback = parameter::ParameterCallback::forMember<Self, &Self::setPitch> (this);
        list.add (std::move (pitchData));

        parameter::data size ("GrainSize", { 20.0, 800.0 }, 80.0);
        size.callback = parameter::ParameterCallback::forMember<Self, &Self::setGrainSize> (this);
        size.converter = "Time";
        list.add (std::move (size));

        parameter::data dens ("Density", { 0.0, 1.0 }, 0.0);
        dens.callback = parameter::ParameterCallback::forMember<Self, &Self::setDensity> (this);
        list.add (std::move (dens));

        parameter::data spr ("Spread", { 0.0, 1.0 }, 0.0);
        spr.callback = parameter::ParameterCallback::forMember<Self, &Self::setSpread> (this);
        list.add (std::move (spr));

        parameter::data det ("Detune", { 0.0, 1.0 }, 0.0);
        det.callback = parameter::ParameterCallback::forMember<Self, &Self::setDetune> (this);
        list.add (std::move (det));
    }

    //==============================================================================
    double getGrainLength() const noexcept      { return grainLength; }
    int getSpawnInterval() const noexcept       { return spawnInterval; }
    float getOutputGain() const noexcept        { return outputGain; }
    double getDensity() const noexcept          { return density; }
    /** The notes the render holds; none once a new file came. */
    int getNumHeldNotes() const noexcept        { return notesOutdated.load (std::memory_order_acquire) ? 0 : numNotes; }
    int getNumHeldBackNoteOffs() const noexcept { return numHeldBack; }
    bool isSustained() const noexcept           { return sustain; }
    const Grain& getGrain (int i) const noexcept    { return grains[(size_t) i]; }

    int getNumActiveGrains() const noexcept
    {
        int n = 0;

        for (const auto& g : grains)
            n += g.state < Free ? 1 : 0;

        return n;
    }

    /** Grain length in samples, the spacing of the spawns (at least 400 samples) and the gain
        that keeps the overlap's level: (interval / length)^0.3.
    */
    void updateSpawnValues() noexcept
    {
        grainLength = (double) grainSize * 0.001 * sampleRate;
        const auto interval = truncateToInt ((grainLength / pitch) * (1.0 - density));
        spawnInterval = juce::jmax (minSpawnInterval, interval / 2);
        outputGain = std::pow ((float) spawnInterval / (float) grainLength, 0.3f);
    }

private:
    /** Truncation toward zero that stays within 32 bits: a stored pitch or spread outside its
        range gives values no int holds, and the plain cast of those is undefined.
    */
    static int truncateToInt (double x) noexcept
    {
        if (std::isnan (x))
            return 0;

        if (x >= (double) std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();

        if (x <= (double) std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();

        return (int) x;
    }

    bool hasValidData() const noexcept
    {
        return ! externalData.isEmpty() && externalData.numSamples > 0 && externalData.data != nullptr
            && externalData.numChannels > 0 && externalData.obj != nullptr;
    }

    void clearNotes() noexcept
    {
        for (auto& n : notes)
            n = {};

        numNotes = 0;
    }

    /** Under the read lock: a plain file shows where the grains are cut. */
    void showPosition() noexcept
    {
        if (! externalData.isXYZ && externalData.obj != nullptr)
            externalData.setDisplayedValue ((double) externalData.numSamples * position - grainLength);
    }

    /** Audio thread: the notes held when a new file came are dropped before the next use. */
    void forgetOutdatedNotes() noexcept
    {
        if (notesOutdated.load (std::memory_order_relaxed) && notesOutdated.exchange (false, std::memory_order_acquire))
            clearNotes();
    }

    /** A note-off ends the counted notes of its event id. */
    void releaseNote (const orvo::OrvoEvent& e) noexcept
    {
        for (int i = 0; i < numNotes; ++i)
        {
            if (notes[(size_t) i].getEventId() != e.getEventId())
                continue;

            numNotes = juce::jmax (0, numNotes - 1);
            notes[(size_t) i] = notes[(size_t) numNotes];
            notes[(size_t) numNotes] = {};
            --i;    // the moved note is looked at too
        }
    }

    void holdBack (const orvo::OrvoEvent& e) noexcept
    {
        for (int i = 0; i < numHeldBack; ++i)
            if (heldBack[(size_t) i].getEventId() == e.getEventId())
                return;

        heldBack[(size_t) numHeldBack] = e;
        numHeldBack = juce::jmin (numHeldBack + 1, maxHeldNotes);
    }

    void spawn() noexcept
    {
        ++sampleCounter;

        if (sampleCounter - nextSpawnTime <= spawnInterval)
            return;

        const auto r = random.nextFloat();
        nextSpawnTime = truncateToInt (((double) r - 0.5) * (double) spawnInterval * 0.3 + (double) sampleCounter);

        auto g = fileSampleRate * pitch / sampleRate;

        const auto& note = notes[(size_t) (randomNoteIndex % numNotes)];
        const auto noteNumber = note.getNoteNumber() + note.getTransposeAmount();
        FilePlayerAudioView view;
        const auto found = view.lookUp (externalData, noteNumber, (int) note.getVelocity());
        const auto root = externalData.isXYZ ? view.rootNote : (double) plainFileRootNote;
        g *= std::pow (2.0, ((double) noteNumber - root) / 12.0);
        randomNoteIndex = (int) (random.nextFloat() * 190.0f);

        if (! found || view.isEmpty())
            return;

        const auto viewLength = view.channels[0].length;
        const auto m = truncateToInt (((double) viewLength - 2.0 * grainLength) * position);
        auto start = truncateToInt ((double) spread * (double) random.nextFloat() * grainLength + (double) m);
        start -= start % 4;

        // a file shorter than two grains: the grain stays inside the file
        start = juce::jlimit (0, viewLength - 1, start);

        Grain* free = nullptr;

        for (auto& gr : grains)
        {
            if (gr.state == Free)
            {
                free = &gr;
                break;
            }
        }

        if (free == nullptr)
            return;

        auto length = (int) grainLength;

        if (length < 0)
            length = viewLength;

        length = juce::jmin (length, viewLength - start);

        auto& gr = *free;
        gr.position = 0.0;
        gr.envelope = 0.0f;
        gr.state = FadeIn;
        gr.left = { length, view.channels[0].data + start };
        gr.right = { length, view.channels[1].data + start };
        gr.fadeLength = length / 4;
        gr.fadeStep = gr.fadeLength > 0 ? 1.0f / (float) gr.fadeLength : 1.0f;
        gr.increment = g;
        gr.amplitude = 1.0f;

        const auto p = (random.nextFloat() - 0.5f) * 2.0f * spread;
        gr.leftGain = 1.0f + p;
        gr.rightGain = 1.0f - p;
        gr.increment *= std::pow (2.0, ((double) random.nextFloat() * 2.0 - 1.0) * detune);
    }

    void renderFrame (float& l, float& r) noexcept
    {
        if (numNotes > 0)
            spawn();

        float leftSum = 0.0f, rightSum = 0.0f;

        for (auto& g : grains)
        {
            if (g.state >= Free)
                continue;

            const auto i = (int) g.position;
            const auto weight = (float) (g.position - (double) i);
            const auto w = g.envelope * g.envelope * g.amplitude;

            leftSum += Grain::read (g.left, i, weight) * w * g.leftGain;
            rightSum += Grain::read (g.right, i, weight) * w * g.rightGain;

            // compared as it is: a stored pitch far past its range steps beyond what an int holds
            g.position += g.increment;
            const auto v = g.position;
            const auto L = (double) g.left.length;
            const auto fade = (double) g.fadeLength;
            g.state = (v >= L - fade ? 1 : 0) + (v >= L ? 1 : 0) + (v >= fade ? 1 : 0);

            switch (g.state)
            {
                case FadeIn:    g.envelope += g.fadeStep * (float) g.increment; break;
                case Hold:      g.envelope = 1.0f; break;
                case FadeOut:   g.envelope -= g.fadeStep * (float) g.increment; break;
                default:        break;
            }
        }

        l += leftSum * outputGain;
        r += rightSum * outputGain;
    }

    kurn::ExternalData externalData;
    double fileSampleRate = 44100.0;
    std::array<Grain, numGrains> grains;
    // the object of the record, which a new object only replaces while no render runs
    std::atomic<orvo::ComplexDataUIBase*> handedObject { nullptr };

    float outputGain = 1.0f;
    int sampleCounter = 0;
    int nextSpawnTime = 0;
    int spawnInterval = minSpawnInterval;
    int grainSize = 80;
    double grainLength = 3528.0;
    double pitch = 1.0;
    double sampleRate = 44100.0;
    double density = 0.0;
    double detune = 0.0;
    float spread = 0.0f;
    double position = 0.0;

    std::array<orvo::OrvoEvent, numNoteSlots> notes {};
    int numNotes = 0;
    // set where a new file is handed over: the render forgets its notes at its next use
    std::atomic<bool> notesOutdated { false };
    // a position set while a load held the file: the next block shows it
    std::atomic<bool> positionShowPending { false };
    bool sustain = false;
    std::array<orvo::OrvoEvent, numNoteSlots> heldBack {};
    int numHeldBack = 0;
    int randomNoteIndex = 0;

    juce::Random random { 0x6772616e };
};

} // namespace lattix::core
