#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/modules/dsp/OscillatorWaveforms.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace lattix::core
{

/** What a voice of a file player reads: one sample of the audio file's slot (the plain file,
    or the sample of a sample set that matched the note), with its root note and loop region.
    A one-channel sample is read through both channel views.
*/
struct FilePlayerAudioView
{
    struct Channel
    {
        int length = 0;
        const float* data = nullptr;
    };

    void clear() noexcept
    {
        rootNote = -1.0;
        channels[0] = {};
        channels[1] = {};
    }

    bool isEmpty() const noexcept      { return channels[0].length <= 0 || channels[0].data == nullptr; }

    /** The loop start and length for a read (the whole channel when the loop is empty). */
    int getLoopLength() const noexcept
    {
        const auto l = loopEnd - loopStart;
        return l > 0 ? l : channels[0].length;
    }

    /** The audio file of a slot's record; null for any other data. */
    static orvo::MultiChannelAudioBuffer* getFile (const kurn::ExternalData& d) noexcept
    {
        return d.dataType == kurn::ExternalData::DataType::AudioFile ? static_cast<orvo::MultiChannelAudioBuffer*> (d.obj) : nullptr;
    }

    /** Under the read lock: the slot's record still describes the file's current buffers. */
    static bool isRecordCurrent (const kurn::ExternalData& d) noexcept
    {
        auto* file = getFile (d);

        // By the data's generation alone, never by addresses: a load of the same length keeps
        // the buffer's channel list where it was but frees the audio, and new audio may be
        // handed the freed memory.
        if (file == nullptr || file->isXYZ() != d.isXYZ || d.generation != file->getDataGeneration())
            return false;

        if (d.isXYZ)
            return d.numSamples == file->getXYZItems().size();

        const auto& b = file->getBuffer();
        return d.numChannels == b.getNumChannels() && d.numSamples == file->getCurrentRange().getLength()
            && d.numSamples <= b.getNumSamples();
    }

    /** Points the view at what the slot's file plays for a note: the plain file (its root is the
        note itself), or the sample of a sample set whose ranges match. False (and an empty
        view) when nothing matches or the file is being written. Audio-thread safe: one try of
        the file's read lock.
    */
    bool lookUp (const kurn::ExternalData& d, int note, int vel) noexcept
    {
        clear();
        noteNumber = (double) note;
        velocity = vel;

        auto* file = getFile (d);

        if (file == nullptr)
            return false;

        orvo::SpinReadWriteLock::ScopedTryReadLock sl (file->getDataLock());

        if (! sl.isHeld() && ! file->getDataLock().isWriteLockedByCurrentThread())
            return false;

        if (! isRecordCurrent (d))
            return false;

        if (file->isXYZ())
        {
            for (const auto& item : file->getXYZItems())
            {
                if (! item.matches (note, vel, group) || item.data == nullptr)
                    continue;

                const auto& b = item.data->buffer;

                if (b.getNumChannels() < 1 || b.getNumSamples() < 1)
                    return false;

                const auto length = b.getNumSamples();
                const auto loop = item.data->loopRange.getIntersectionWith ({ 0, length });

                rootNote = item.root;
                loopStart = loop.getStart();
                loopEnd = loop.getEnd();
                channels[0] = { length, b.getReadPointer (0) };
                channels[1] = { length, b.getReadPointer (juce::jmin (1, b.getNumChannels() - 1)) };
                return true;
            }

            return false;
        }

        const auto& b = file->getBuffer();
        const auto length = file->getCurrentRange().getLength();

        if (b.getNumChannels() < 1 || length < 1 || length > b.getNumSamples())
            return false;

        const auto loop = file->getLoopRange (true).getIntersectionWith ({ 0, length });

        rootNote = (double) note;
        loopStart = loop.getStart();
        loopEnd = loop.getEnd();
        channels[0] = { length, b.getReadPointer (0) };
        channels[1] = { length, b.getReadPointer (juce::jmin (1, b.getNumChannels() - 1)) };
        return true;
    }

    double rootNote = -1.0;
    double noteNumber = 0.0;
    int loopStart = 0;
    int loopEnd = 0;
    int velocity = 0;
    int group = 1;
    Channel channels[2];
};

/** Plays the audio file of its one data slot in one of three modes: "Static" loops the file
    while "Gate" is on, "Signal in" takes the input signal (0 to 1) as play-head, and "MIDI"
    starts the file at the note's pitch on every note-on. A slot that holds a sample set plays
    the sample whose key, velocity and group ranges match the note.

    The play-head of each voice is an oscillator voice record: uptime is the position (source
    samples before the sample-rate ratio), uptimeDelta the pitch (0: stopped) and multiplier
    the "FreqRatio".

    The parameters may be set on any thread (a host's automation, a macro, a script) while the
    audio thread renders: the setters only store into atomics of the addressed voices, and the
    render, a note-on and a reset take what is pending into the voice before they use it, in
    the order it was set. The setters never wait or allocate.

    The audio thread only tries the read side of the file's lock and skips its work while the
    file is being replaced; it also skips while the slot's record no longer matches the file's
    buffers (between a replacement and the slot's new record). One or two channels.
*/
template <int NV>
struct file_player  : public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = true;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numAudioFiles = 1;

    enum PlaybackMode { Static = 0, SignalIn, Midi };

    /** The displayed position is refreshed once after this many frames. */
    static constexpr int framesPerDisplayUpdate = 1024;

    static juce::Identifier getStaticId()       { return "file_player"; }
    static juce::String getDescription()        { return "A simple file player with multiple playback modes"; }

    struct Voice
    {
        FilePlayerAudioView view;
        orvo::OscillatorVoiceData state;

        /** What the setters left for the play-head: the flags of PendingFlags. */
        std::atomic<uint32_t> pendingPlayHead { 0 };

        /** The last "FreqRatio" set for the voice, copied into the multiplier before each use. */
        std::atomic<double> freqRatio { 1.0 };

        /** New data came outside "MIDI" mode and the voice has not re-armed since: it does at its
            next use, before the settings made after the data. Written where the view is.
        */
        bool rearmOwed = false;
    };

    file_player() : polyphonic_base (getStaticId())
    {
        NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsProcessingOrvoEvent");
    }

    //==============================================================================
    void prepare (PrepareSpecs specs) noexcept
    {
        lastSpecs = specs;
        voices.prepare (specs.voiceIndex);

        if (specs.sampleRate > 0.0)
            sampleRateRatio = fileSampleRate / specs.sampleRate;

        rearmAfterSettings();
    }

    /** Audio thread, or with no render. */
    void reset() noexcept                       { rearmAfterSettings(); }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int)
    {
        if (t != kurn::ExternalData::DataType::AudioFile)
            return;

        // A refresh of the held object is told on its writer's thread while the render and the
        // parameters may run: only the record changes here (read under the read lock alone); the
        // voices follow at the next locked access, in the mode of now. What the setters left
        // before it is void: the refresh restarts every voice anyway, and taken in after it, a
        // stop would outlast the restart.
        if (d != nullptr && d == dataObject.load (std::memory_order_acquire) && d->getDataLock().isWriteLockedByCurrentThread())
        {
            externalData = kurn::ExternalData (d);

            for (auto& v : voices.getAll())
                v.pendingPlayHead.store (0, std::memory_order_relaxed);

            pendingHandOver.store (getPlaybackMode(), std::memory_order_release);
            return;
        }

        externalData = kurn::ExternalData (d);
        dataObject.store (externalData.obj, std::memory_order_release);
        pendingHandOver.store (noHandOver, std::memory_order_relaxed);

        // the settings made before the new data act before it
        for (auto& v : voices.getAll())
            takeInSettings (v);

        adoptRecord (true, getPlaybackMode() != Midi);
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if (getPlaybackMode() != Midi || ! e.isNoteOn())
            return;

        orvo::SpinReadWriteLock::ScopedTryReadLock sl (getLock());

        // the voices are being re-armed for new data, which stops them until the next note anyway
        if (! sl.isHeld() && ! getLock().isWriteLockedByCurrentThread())
            return;

        applyPendingHandOver();

        auto& v = voices.get();
        takeInSettings (v);

        if (lookup (v.view, e.getNoteNumber() + e.getTransposeAmount(), (int) e.getVelocity()))
            v.state.uptimeDelta = std::pow (2.0, (v.view.noteNumber - v.view.rootNote) / 12.0);
        else
            v.state.uptimeDelta = e.getFrequency() / rootFrequency.load (std::memory_order_relaxed);

        v.state.uptime = 0.0;
    }

    bool handleModulation (double&) noexcept    { return false; }

    //==============================================================================
    void process (BlockData& d) noexcept
    {
        if (d.numChannels < 1 || d.numChannels > 2)
            return;

        orvo::SpinReadWriteLock::ScopedTryReadLock sl (getLock());

        if (! sl.isHeld() && ! getLock().isWriteLockedByCurrentThread())
            return;

        applyPendingHandOver();

        const auto playMode = getPlaybackMode();
        auto& v = voices.get();
        takeInSettings (v);
        const auto valid = isDataValid (v.view);

        if (playMode == SignalIn)
        {
            if (! valid)
            {
                for (int c = 0; c < d.numChannels; ++c)
                    juce::FloatVectorOperations::clear (d.channels[c], d.numSamples);

                return;
            }

            if (d.numSamples > 0)
                externalData.setDisplayedValue ((double) juce::jlimit (0.0f, 1.0f, d.channels[0][0]) * (double) v.view.channels[0].length);

            for (int i = 0; i < d.numSamples; ++i)
            {
                const auto u = d.channels[0][i];

                for (int c = 0; c < d.numChannels; ++c)
                    d.channels[c][i] = clampedRead (v.view.channels[c], u);
            }

            return;
        }

        if (! valid)
            return;

        externalData.setDisplayedValue ((double) wrapIndex (v.view, (std::int64_t) toReadPosition (v.state.uptime)));

        if (v.state.uptimeDelta == 0.0)
            return;

        const auto step = v.state.uptimeDelta * v.state.multiplier;

        for (int i = 0; i < d.numSamples; ++i)
        {
            const auto x = v.state.uptime * sampleRateRatio;

            for (int c = 0; c < d.numChannels; ++c)
                d.channels[c][i] += loopedRead (v.view, c, x);

            v.state.uptime += step;
        }
    }

    void processMonoFrame (float& s) noexcept               { processFrame (&s, 1); }

    void processStereoFrame (float& l, float& r) noexcept
    {
        float f[2] = { l, r };
        processFrame (f, 2);
        l = f[0];
        r = f[1];
    }

    //==============================================================================
    /** Any thread: the addressed voices re-arm at their next use (in "MIDI" mode nothing). */
    void setPlaybackMode (double v) noexcept
    {
        const auto newMode = juce::jlimit (0, 2, PropertyHelpers::toIntClamped (v, 0));
        mode.store (newMode, std::memory_order_relaxed);

        if (newMode == Midi)
            return;

        forEachAddressedVoice ([] (Voice& voice)
        {
            voice.pendingPlayHead.fetch_or (rearmPending | rearmLast, std::memory_order_relaxed);
        });
    }

    /** Any thread: on restarts the addressed voices at pitch 1, off stops them (the position
        stays); in effect at their next use.
    */
    void setGate (double v) noexcept
    {
        const auto on = v > 0.5;

        forEachAddressedVoice ([on] (Voice& voice)
        {
            // an opening is kept when a closing follows before the voice takes them in: the
            // position it reset stays reset
            auto old = voice.pendingPlayHead.load (std::memory_order_relaxed);

            while (! voice.pendingPlayHead.compare_exchange_weak (old, (old & (rearmPending | gateRestart)) | gatePending | (on ? gateOn | gateRestart : 0u),
                                                                 std::memory_order_relaxed))
            {}
        });
    }

    /** Any thread. */
    void setRootFrequency (double v) noexcept
    {
        rootFrequency.store (std::isfinite (v) ? juce::jlimit (20.0, 8000.0, v) : 440.0, std::memory_order_relaxed);
    }

    /** Any thread: the ratio of the addressed voices, in effect at their next use. */
    void setFreqRatio (double v) noexcept
    {
        const auto ratio = std::isfinite (v) ? v : 1.0;

        forEachAddressedVoice ([ratio] (Voice& voice)
        {
            voice.freqRatio.store (ratio, std::memory_order_relaxed);
        });
    }

    void createParameters (parameter::data::List& list)
    {
        using Self = file_player;

        parameter::data m ("PlaybackMode", ParameterRange (0.0, 2.0, 1.0), 0.0);
        m.callback = parameter::ParameterCallback::forMember<Self, &Self::setPlaybackMode> (this);
        m.valueNames = { "Static", "Signal in", "MIDI" };
        list.add (m);

        parameter::data gate ("Gate", ParameterRange (0.0, 1.0, 1.0), 1.0);
        gate.callback = parameter::ParameterCallback::forMember<Self, &Self::setGate> (this);
        gate.valueNames = { "Off", "On" };
        list.add (gate);

        parameter::data root ("RootFrequency", ParameterRange (20.0, 2000.0), 440.0);
        root.callback = parameter::ParameterCallback::forMember<Self, &Self::setRootFrequency> (this);
        root.converter = "Frequency";
        list.add (root);

        parameter::data ratio ("FreqRatio", ParameterRange (0.0, 2.0, 0.01), 1.0);
        ratio.callback = parameter::ParameterCallback::forMember<Self, &Self::setFreqRatio> (this);
        list.add (ratio);
    }

    //==============================================================================
    VoiceData<Voice, NV>& getVoices() noexcept      { return voices; }
    double getSampleRateRatio() const noexcept      { return sampleRateRatio; }
    int getPlaybackMode() const noexcept            { return mode.load (std::memory_order_relaxed); }

    /** The farthest source position read: doubles still hold every integer up to here, and
        a stored ratio far beyond the parameter's range (or a very long play) would otherwise
        drive the position past what a 64-bit index holds.
    */
    static constexpr double maxReadPosition = 4503599627370496.0;   // 2^52

    /** A position limited to what the reads take; a position that is no number reads at 0. */
    static double toReadPosition (double x) noexcept
    {
        return std::isfinite (x) ? juce::jlimit (-maxReadPosition, maxReadPosition, x) : 0.0;
    }

    /** The looped read of a view at a source position (after the sample-rate ratio). */
    static float loopedRead (const FilePlayerAudioView& view, int channel, double position) noexcept
    {
        const auto& ch = view.channels[channel];
        const auto x = toReadPosition (position);
        const auto i = (std::int64_t) x;
        const auto w = (float) (x - (double) i);
        const auto a = ch.data[wrapIndex (view, i)];
        const auto b = ch.data[wrapIndex (view, i + 1)];
        return a + w * (b - a);
    }

    /** The read at a normalised position, the indexes held to the channel. */
    static float clampedRead (const FilePlayerAudioView::Channel& ch, float u) noexcept
    {
        const auto c = (double) u * (double) ch.length;

        if (! std::isfinite (c))
            return ch.data[0];

        const auto i = (std::int64_t) juce::jlimit (-1.0, (double) ch.length, c);
        const auto w = (float) (juce::jlimit (-1.0, (double) ch.length, c) - (double) i);
        const auto a = ch.data[juce::jlimit<std::int64_t> (0, ch.length - 1, i)];
        const auto b = ch.data[juce::jlimit<std::int64_t> (0, ch.length - 1, i + 1)];
        return a + w * (b - a);
    }

    /** A sample index inside the view: straight before the loop start, wrapped inside the loop. */
    static int wrapIndex (const FilePlayerAudioView& view, std::int64_t i) noexcept
    {
        const auto length = (std::int64_t) view.channels[0].length;

        if (i < view.loopStart)
            return (int) juce::jlimit<std::int64_t> (0, length - 1, i);

        const auto loopLength = (std::int64_t) view.getLoopLength();
        const auto wrapped = (std::int64_t) view.loopStart + (i - view.loopStart) % loopLength;
        return (int) juce::jlimit<std::int64_t> (0, length - 1, wrapped);
    }

private:
    /** What pendingHandOver holds while no refresh waits for the render. */
    static constexpr int noHandOver = -1;

    /** The flags a voice's pendingPlayHead holds. A gate and a re-arm pending at once are taken
        in the order they came: rearmLast says the re-arm was the later one.
    */
    enum PendingFlags : uint32_t
    {
        gatePending = 1,
        gateOn = 2,
        gateRestart = 4,        // a gate opened since the voice last took its settings in
        rearmPending = 8,
        rearmLast = 16
    };

    /** Calls f for each voice a setter addresses (the voice rule of the voice data), without
        writing anything the render reads: safe beside the render on any thread.
    */
    template <typename Fn>
    void forEachAddressedVoice (Fn&& f) noexcept
    {
        const auto index = voices.computeVoiceIndex();
        auto& all = voices.getAll();

        if (index < 0)
        {
            for (auto& v : all)
                f (v);
        }
        else
        {
            f (all[(size_t) juce::jmin (index, NV - 1)]);
        }
    }

    /** Takes what the setters left for a voice into its play-head, in the order it was set. On
        the rendering thread under the read lock, or with no render. Audio-thread safe.
    */
    void takeInSettings (Voice& v) noexcept
    {
        v.state.multiplier = v.freqRatio.load (std::memory_order_relaxed);

        if (v.rearmOwed)
            rearmVoice (v);

        if (v.pendingPlayHead.load (std::memory_order_relaxed) == 0)
            return;

        const auto p = v.pendingPlayHead.exchange (0, std::memory_order_relaxed);
        const auto rearmFirst = (p & rearmPending) != 0 && (p & rearmLast) == 0;

        if (rearmFirst)
            rearmVoice (v);

        if ((p & gatePending) != 0)
        {
            if ((p & gateRestart) != 0)
                v.state.uptime = 0.0;

            v.state.uptimeDelta = (p & gateOn) != 0 ? 1.0 : 0.0;
        }

        if ((p & rearmPending) != 0 && ! rearmFirst)
            rearmVoice (v);
    }

    /** The held object's lock; the record itself may be rewritten until the lock is taken. */
    orvo::SpinReadWriteLock& getLock() const noexcept
    {
        auto* obj = dataObject.load (std::memory_order_acquire);
        return obj != nullptr ? obj->getDataLock() : fallbackLock;
    }

    /** Takes in the slot's record: the ratio, the voice index handler and the voices, which
        still point into the old buffers (the gate could restart a voice on one). All voices
        stop; outside "MIDI" mode the addressed ones re-arm now and the others at their next
        use. Under the read or write lock, or with no render. Only with no render does it
        re-bind the voice index handler (to the one prepare() bound): the setters read it on
        their threads.
    */
    void adoptRecord (bool rebindVoices, bool rearmVoices) noexcept
    {
        fileSampleRate = externalData.sampleRate;

        if (lastSpecs.blockSize > 0 && lastSpecs.sampleRate > 0.0)
        {
            sampleRateRatio = fileSampleRate > 0.0 ? fileSampleRate / lastSpecs.sampleRate : 1.0;

            if (rebindVoices)
                voices.prepare (lastSpecs.voiceIndex);
        }

        for (auto& v : voices.getAll())
        {
            v.view.clear();
            v.state.uptime = 0.0;
            v.state.uptimeDelta = 0.0;
            v.rearmOwed = rearmVoices;
        }

        if (rearmVoices)
            for (auto& v : voices)
                rearmVoice (v);
    }

    /** Under the read lock: what a refresh told on the writer's thread left for the voices.
        Settings still pending are taken in after it: they came after the refresh.
    */
    void applyPendingHandOver() noexcept
    {
        if (pendingHandOver.load (std::memory_order_acquire) == noHandOver)
            return;

        if (const auto modeThen = pendingHandOver.exchange (noHandOver, std::memory_order_acq_rel); modeThen != noHandOver)
            adoptRecord (false, modeThen != Midi);
    }

    orvo::MultiChannelAudioBuffer* getFile() const noexcept
    {
        return externalData.dataType == kurn::ExternalData::DataType::AudioFile
                   ? static_cast<orvo::MultiChannelAudioBuffer*> (externalData.obj) : nullptr;
    }

    /** Under the read lock: the slot's record still describes the file's current buffers. */
    bool isRecordCurrent() const noexcept      { return FilePlayerAudioView::isRecordCurrent (externalData); }

    /** Under the read lock. */
    bool isDataValid (const FilePlayerAudioView& view) const noexcept
    {
        return externalData.numChannels > 0 && externalData.data != nullptr && externalData.numSamples > 0
            && ! view.isEmpty() && isRecordCurrent();
    }

    void processFrame (float* frame, int numChannels) noexcept
    {
        orvo::SpinReadWriteLock::ScopedTryReadLock sl (getLock());

        if (! sl.isHeld() && ! getLock().isWriteLockedByCurrentThread())
            return;

        applyPendingHandOver();

        const auto playMode = getPlaybackMode();
        auto& v = voices.get();
        takeInSettings (v);

        // an empty or outdated view reads nothing (a read would leave the channel)
        if (v.view.isEmpty() || ! isRecordCurrent())
        {
            if (playMode == SignalIn)
                for (int c = 0; c < numChannels; ++c)
                    frame[c] = 0.0f;

            return;
        }

        const auto count = frameCounter++;
        const auto updateDisplay = count >= framesPerDisplayUpdate;

        if (updateDisplay)
            frameCounter = 0;

        if (playMode == SignalIn)
        {
            const auto u = frame[0];

            if (updateDisplay)
                externalData.setDisplayedValue ((double) v.view.channels[0].length * (double) juce::jlimit (0.0f, 1.0f, u));

            for (int c = 0; c < numChannels; ++c)
                frame[c] = clampedRead (v.view.channels[c], u);

            return;
        }

        if (updateDisplay)
            externalData.setDisplayedValue (std::fmod (toReadPosition (v.state.uptime * sampleRateRatio), (double) v.view.channels[0].length));

        if (v.state.uptimeDelta == 0.0)
            return;

        const auto x = v.state.uptime * sampleRateRatio;

        for (int c = 0; c < numChannels; ++c)
            frame[c] += loopedRead (v.view, c, x);

        v.state.uptime += v.state.uptimeDelta * v.state.multiplier;
    }

    /** Fills the view for a note and velocity from the slot; false (and a cleared view) without
        data, while another thread writes it, or when no sample of a set matches.
    */
    bool lookup (FilePlayerAudioView& view, int noteNumber, int velocity) noexcept
    {
        // the record is read only under the lock: a refresh rewrites it under the write lock
        orvo::SpinReadWriteLock::ScopedTryReadLock sl (getLock());

        if (sl.isHeld() || getLock().isWriteLockedByCurrentThread())
            return view.lookUp (externalData, noteNumber, velocity);

        view.clear();
        view.noteNumber = (double) noteNumber;
        view.velocity = velocity;
        return false;
    }

    /** Re-arms the addressed voices (not in "MIDI" mode). On the rendering thread, or with no
        render.
    */
    void rearm() noexcept
    {
        if (getPlaybackMode() == Midi)
            return;

        for (auto& v : voices)
            rearmVoice (v);
    }

    /** A reset or prepare: the addressed voices take in what was set before, then re-arm. A
        refresh left for the render acts first: it came before, and taken in later it would
        undo this re-arm.
    */
    void rearmAfterSettings() noexcept
    {
        {
            orvo::SpinReadWriteLock::ScopedTryReadLock sl (getLock());

            if (sl.isHeld() || getLock().isWriteLockedByCurrentThread())
                applyPendingHandOver();
        }

        for (auto& v : voices)
            takeInSettings (v);

        rearm();
    }

    void rearmVoice (Voice& v) noexcept
    {
        v.rearmOwed = false;

        if (lookup (v.view, 64, 1))
            v.state.uptimeDelta = std::pow (2.0, (64.0 - v.view.rootNote) / 12.0);

        v.state.uptime = 0.0;
    }

    double sampleRateRatio = 1.0;
    std::atomic<double> rootFrequency { 440.0 };
    std::atomic<int> mode { Static };
    PrepareSpecs lastSpecs;
    double fileSampleRate = 0.0;
    int frameCounter = 0;
    kurn::ExternalData externalData;
    std::atomic<orvo::ComplexDataUIBase*> dataObject { nullptr };
    /** The playback mode when a refresh told on the writer's thread was left for the render,
        or noHandOver.
    */
    std::atomic<int> pendingHandOver { noHandOver };
    mutable orvo::SpinReadWriteLock fallbackLock;
    VoiceData<Voice, NV> voices;
};

} // namespace lattix::core
