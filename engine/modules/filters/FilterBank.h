#pragma once

#include "engine/modules/filters/FilterRenderData.h"
#include "engine/modules/filters/LadderSubType.h"
#include "engine/modules/filters/MoogFilterSubType.h"
#include "engine/modules/filters/MultiChannelFilter.h"
#include "engine/modules/filters/PhaseAllpassSubType.h"
#include "engine/modules/filters/RingmodFilterSubType.h"
#include "engine/modules/filters/SimpleOnePoleSubType.h"
#include "engine/modules/filters/StateVariableFilterSubType.h"
#include "engine/modules/filters/StaticBiquadSubType.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

#include <array>
#include <memory>
#include <thread>

namespace orvo
{

//==============================================================================
/** One switchable filter for a module, monophonic (one filter for the whole signal) or
    polyphonic (one filter per voice).

    It offers one list of eighteen filter modes, maps each to a filter subtype and its
    sub-mode, and rebuilds its set of filters (the "bank") when the subtype or sub-mode
    changes. A poly bank holds all its voice filters from the start, so voice starts never
    allocate. The bank exchange and every render or reset are mutually exclusive under a
    spin lock; parameter setters take no lock: they store the value, and the next render
    passes it to the filters.
*/
class FilterBank
{
public:
    /** The filter modes offered to the user. */
    enum FilterMode
    {
        LowPass = 0,
        HighPass,
        LowShelf,
        HighShelf,
        Peak,
        ResoLow,
        StateVariableLP,
        StateVariableHP,
        MoogLP,
        OnePoleLowPass,
        OnePoleHighPass,
        StateVariablePeak,
        StateVariableNotch,
        StateVariableBandPass,
        Allpass,
        LadderFourPoleLP,
        LadderFourPoleHP,
        RingMod,
        numFilterModes
    };

    /** The most voice filters a poly bank holds. */
    static constexpr int maxVoices = 256;

    /** The bank type before the first bank was built. */
    static constexpr int noFilterType = 9;

    //==============================================================================
    /** A set of filters of one subtype, behind a common face. */
    class InternalBankBase
    {
    public:
        explicit InternalBankBase (int type) noexcept : filterType (type) {}
        virtual ~InternalBankBase() = default;

        virtual void setSampleRate (double newSampleRate) = 0;
        virtual void setType (int newSubMode) = 0;
        virtual void setSmoothingTime (double seconds) = 0;
        virtual void setFrequency (double newFrequency) = 0;
        virtual void setQ (double newQ) = 0;
        virtual void setGain (double newGainFactor) = 0;

        /** Audio thread: filters the block with the record's voice filter (the spare filter
            for an index outside the voices).
        */
        virtual void renderPoly (FilterRenderData& r) = 0;

        /** Audio thread: filters the block with the first filter. */
        virtual void renderMono (FilterRenderData& r) = 0;

        virtual void resetVoice (int voiceIndex) = 0;
        virtual void reset() = 0;

        int getFilterType() const noexcept     { return filterType; }

    private:
        const int filterType;
    };

    /** One filter of the subtype. */
    template <class SubType>
    class InternalMonoBank  : public InternalBankBase
    {
    public:
        InternalMonoBank() : InternalBankBase (SubType::getFilterTypeIndex()) {}

        void setSampleRate (double v) override     { filter.setSampleRate (v); }
        void setType (int v) override              { filter.setType (v); }
        void setSmoothingTime (double v) override  { filter.setSmoothingTime (v); }
        void setFrequency (double v) override      { filter.setFrequency (v); }
        void setQ (double v) override              { filter.setQ (v); }
        void setGain (double v) override           { filter.setGain (v); }

        void renderPoly (FilterRenderData& r) override     { filter.process (r); }
        void renderMono (FilterRenderData& r) override     { filter.process (r); }
        void resetVoice (int) override                     { filter.reset(); }
        void reset() override                              { filter.reset(); }

        MultiChannelFilter<SubType>& getFilter() noexcept  { return filter; }

    private:
        MultiChannelFilter<SubType> filter;
    };

    /** Room for 256 voice filters of the subtype plus a spare one; the setters reach the
        first numVoices. The spare serves voice indices outside them and keeps the settings
        it was built with.
    */
    template <class SubType>
    class InternalPolyBank  : public InternalBankBase
    {
    public:
        explicit InternalPolyBank (int requestedVoices)
            : InternalBankBase (SubType::getFilterTypeIndex()),
              numVoices (juce::jlimit (0, maxVoices, requestedVoices))
        {}

        void setSampleRate (double v) override     { forEachVoice ([v] (auto& f) { f.setSampleRate (v); }); }
        void setType (int v) override              { forEachVoice ([v] (auto& f) { f.setType (v); }); }
        void setSmoothingTime (double v) override  { forEachVoice ([v] (auto& f) { f.setSmoothingTime (v); }); }
        void setFrequency (double v) override      { forEachVoice ([v] (auto& f) { f.setFrequency (v); }); }
        void setQ (double v) override              { forEachVoice ([v] (auto& f) { f.setQ (v); }); }
        void setGain (double v) override           { forEachVoice ([v] (auto& f) { f.setGain (v); }); }

        void renderPoly (FilterRenderData& r) override     { getFilterForVoice (r.voiceIndex).process (r); }
        void renderMono (FilterRenderData& r) override     { filters[0].process (r); }
        void resetVoice (int voiceIndex) override          { getFilterForVoice (voiceIndex).reset(); }
        void reset() override                              { filters[0].reset(); }

        int getNumVoices() const noexcept                  { return numVoices; }

        /** The voice's filter, or the spare one for an index outside the voices. */
        MultiChannelFilter<SubType>& getFilterForVoice (int voiceIndex) noexcept
        {
            return juce::isPositiveAndBelow (voiceIndex, numVoices) ? filters[(size_t) voiceIndex] : spare;
        }

        MultiChannelFilter<SubType>& getSpareFilter() noexcept    { return spare; }

    private:
        template <typename Fn>
        void forEachVoice (Fn&& fn)
        {
            for (int i = 0; i < numVoices; ++i)
                fn (filters[(size_t) i]);
        }

        const int numVoices;
        std::array<MultiChannelFilter<SubType>, maxVoices> filters;
        MultiChannelFilter<SubType> spare;
    };

    //==============================================================================
    /** A voice count of 1 makes a monophonic bank. Starts as a state-variable low-pass at
        44100 Hz.
    */
    explicit FilterBank (int numVoices);
    ~FilterBank();

    /** Selects one of the eighteen modes; builds a new bank when the subtype or sub-mode
        changes (allocates: not on the audio thread). Modes 11 and 16 only store the number.
    */
    void setMode (int newMode);

    /** Builds a bank of the subtype with the bank type, unless both type and sub-mode are
        current. A bank type without a bank (3, 8 or outside 0 ... 7) keeps the current bank.
    */
    void setType (int newFilterType, int newSubMode);

    /** Any thread: the next render filters with the value. */
    void setFrequency (double newFrequency);
    void setQ (double newQ);

    /** A linear factor. */
    void setGain (double newGainFactor);

    /** Takes the bank lock. */
    void setSampleRate (double newSampleRate);

    //==============================================================================
    /** Audio thread: filters the block with the filter of the record's voice. */
    void renderPoly (FilterRenderData& r);

    /** Audio thread: filters the block with the bank's first filter. */
    void renderMono (FilterRenderData& r);

    /** Audio thread: clears one voice's filter (the spare one for an index outside). */
    void resetVoice (int voiceIndex);

    /** Clears the first filter. */
    void reset();

    //==============================================================================
    /** The last modulated values of the display voice, for the response drawn in a graph. */
    void setDisplayModValues (float frequency, float gainFactor, float qFactor) noexcept;

    /** The voice whose values the display shows; set by the voice starts on the audio thread
        and by a filter graph's query on the message thread.
    */
    void setDisplayVoiceIndex (int voiceIndex) noexcept         { displayVoiceIndex.store (voiceIndex, std::memory_order_relaxed); }
    int getDisplayVoiceIndex() const noexcept                   { return displayVoiceIndex.load (std::memory_order_relaxed); }

    /** The response of the current mode with the display values, for a filter graph. */
    juce::IIRCoefficients getCurrentCoefficients() const;

    /** The display response of a mode: frequency limited to 20 ... sampleRate / 2, q to
        0.3 ... 8 and the gain factor to 0.01 ... 32; a sample rate below 1 counts as 44100.
        A mode outside the list gives the all-zero set.
    */
    static juce::IIRCoefficients makeDisplayCoefficients (int mode, double frequency, double q, double gainFactor, double sampleRate);

    //==============================================================================
    int getMode() const noexcept                { return mode.load (std::memory_order_relaxed); }
    int getFilterType() const noexcept          { return filterType; }
    int getSubMode() const noexcept             { return subMode; }
    int getNumVoices() const noexcept           { return numVoices; }
    double getFrequency() const noexcept        { return frequency; }
    double getQ() const noexcept                { return q.load (std::memory_order_relaxed); }
    double getGain() const noexcept             { return gain.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept       { return sampleRate; }

    /** The subtype's bank type and sub-mode of a filter mode; false for the modes that keep
        the current filter (11, 16) and for modes outside the list.
    */
    static bool getTypeForMode (int mode, int& filterType, int& subMode) noexcept;

private:
    /** A spin lock whose release is a plain store and whose try reads before it writes: the
        voices take it once a 64-sample step, where juce::SpinLock's two read-modify-writes
        cost a tenth of the filter's work.
    */
    struct BankLock
    {
        bool tryEnter() noexcept
        {
            return ! held.load (std::memory_order_relaxed) && ! held.exchange (true, std::memory_order_acquire);
        }

        void enter() noexcept
        {
            while (! tryEnter())
                std::this_thread::yield();
        }

        void exit() noexcept        { held.store (false, std::memory_order_release); }

        std::atomic<bool> held { false };
    };

    /** Takes the spin lock, counting a wait when it was held. */
    struct ScopedBankLock
    {
        explicit ScopedBankLock (BankLock& l) noexcept;
        ~ScopedBankLock() noexcept;

        BankLock& lock;
    };

    /** Takes the spin lock only if it is free: the audio thread never waits for a mode
        change, which holds it just to swap the bank in.
    */
    struct ScopedTryBankLock
    {
        explicit ScopedTryBankLock (BankLock& l) noexcept  : lock (l), acquired (l.tryEnter()) {}
        ~ScopedTryBankLock() noexcept                            { if (acquired) lock.exit(); }

        BankLock& lock;
        const bool acquired;
    };

    static std::unique_ptr<InternalBankBase> createBank (int filterType, int numVoices);

    enum PendingValue
    {
        frequencyPending = 1,
        qPending = 2,
        gainPending = 4
    };

    /** Leaves a value the setter stored for the next render to pass to the filters. */
    void markPending (int valueBit) noexcept;

    /** Under the lock: the values set since the last render, and a reset a caller that found
        the lock held left for the bank.
    */
    void applyPendingChanges() noexcept;

    BankLock bankLock;

    // The values set since the last render (PendingValue bits), and a reset that found the
    // lock held: applied by the next render.
    std::atomic<int> pendingValues { 0 };
    std::atomic<bool> resetPending { false };
    std::unique_ptr<std::atomic<bool>[]> voiceResetPending;

    // Set from automation on the audio thread, read by mode changes and the displays.
    std::atomic<int> mode { StateVariableLP };
    std::atomic<double> frequency { 20000.0 };
    std::atomic<double> gain { 1.0 };
    std::atomic<double> q { 1.0 };

    // Written by the audio thread, read by the filter displays on the message thread.
    std::atomic<float> displayFrequency { 1.0f }, displayGainFactor { 1.0f }, displayQFactor { 1.0f };
    std::atomic<int> displayVoiceIndex { -1 };

    double sampleRate = 44100.0;
    const int numVoices;

    int filterType = noFilterType;
    int subMode = -1;

    std::unique_ptr<InternalBankBase> bank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterBank)
};

} // namespace orvo
