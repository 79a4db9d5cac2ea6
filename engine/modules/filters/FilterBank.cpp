/*
 * Runs one filter whose kind can change while audio plays. A mode number is looked up as a subtype
 * and sub-mode, from which a new bank is built and then exchanged for the running one under a spin
 * lock. Parameter setters store an atomic value and raise a bit; the next render that gets the
 * lock hands the flagged values to the bank before it filters. Renders and resets only try the
 * lock: a render that fails outputs silence, a reset that fails leaves a flag for a later render.
 */
#include "engine/modules/filters/FilterBank.h"

#include "engine/foundation/threading/LockWaitCounter.h"

namespace orvo
{

FilterBank::ScopedBankLock::ScopedBankLock (BankLock& l) noexcept  : lock (l)
{
    // The first attempt is made apart from the waiting loop so that only contended entries are
    // counted.
    if (! lock.tryEnter())
    {
        LockWaitCounter::recordWait();
        lock.enter();
    }
}

FilterBank::ScopedBankLock::~ScopedBankLock() noexcept
{
    lock.exit();
}

//==============================================================================
FilterBank::FilterBank (int voiceCount)
    : voiceResetPending (std::make_unique<std::atomic<bool>[]> ((size_t) juce::jmax (1, voiceCount))),
      numVoices (voiceCount)
{
    // The filter type starts as noFilterType, so this call cannot take the early return in
    // setType() and builds the first bank.
    setType (StateVariableFilterSubType::getFilterTypeIndex(), StateVariableFilterSubType::LP);
    setSampleRate (44100.0);
}

FilterBank::~FilterBank() = default;

// Writes the two results only when it returns true; on false the caller's variables stay as they
// were, so they must not be read.
bool FilterBank::getTypeForMode (int m, int& type, int& sub) noexcept
{
    struct Entry { int type, subMode; };

    static constexpr int keep = -1;
    // The rows follow the order of FilterMode, so a mode inserted there needs its row at the same
    // place. Mode 5 (ResoLow) reads { 4, 5 }, and mode 12 (StateVariableNotch) reads { 2, 3 }.
    static constexpr Entry table[numFilterModes] = {
        { 4, 0 }, { 4, 1 }, { 4, 2 }, { 4, 3 }, { 4, 4 }, { 4, 5 },
        { 2, 0 }, { 2, 1 },
        { 0, 0 },
        { 5, 0 }, { 5, 1 },
        { keep, keep },
        { 2, 3 }, { 2, 2 },
        { 6, 0 },
        { 1, 0 },
        { keep, keep },
        { 7, 0 }
    };

    // The range check has to come first, as it keeps an outside mode from indexing the table.
    if (! juce::isPositiveAndBelow (m, (int) numFilterModes) || table[m].type == keep)
        return false;

    type = table[m].type;
    sub = table[m].subMode;
    return true;
}

void FilterBank::setMode (int newMode)
{
    if (newMode == mode.load (std::memory_order_relaxed))
        return;

    // Stored even when no bank follows from it, since getCurrentCoefficients() picks the drawn
    // response by this number.
    mode.store (newMode, std::memory_order_relaxed);

    int type, sub;

    if (getTypeForMode (newMode, type, sub))
        setType (type, sub);
}

std::unique_ptr<FilterBank::InternalBankBase> FilterBank::createBank (int type, int voiceCount)
{
    const bool mono = voiceCount == 1;

    // The pointer argument is always null and never dereferenced; it only carries the subtype into
    // the generic lambda.
    const auto make = [mono, voiceCount] (auto* subType) -> std::unique_ptr<InternalBankBase>
    {
        using SubType = std::remove_pointer_t<decltype (subType)>;

        if (mono)
            return std::make_unique<InternalMonoBank<SubType>>();

        return std::make_unique<InternalPolyBank<SubType>> (voiceCount);
    };

    switch (type)
    {
        case MoogFilterSubType::getFilterTypeIndex():          return make ((MoogFilterSubType*) nullptr);
        case LadderSubType::getFilterTypeIndex():              return make ((LadderSubType*) nullptr);
        case StateVariableFilterSubType::getFilterTypeIndex(): return make ((StateVariableFilterSubType*) nullptr);
        case StaticBiquadSubType::getFilterTypeIndex():        return make ((StaticBiquadSubType*) nullptr);
        case SimpleOnePoleSubType::getFilterTypeIndex():       return make ((SimpleOnePoleSubType*) nullptr);
        case PhaseAllpassSubType::getFilterTypeIndex():        return make ((PhaseAllpassSubType*) nullptr);
        case RingmodFilterSubType::getFilterTypeIndex():       return make ((RingmodFilterSubType*) nullptr);
        default:                                               return {};
    }
}

void FilterBank::setType (int newFilterType, int newSubMode)
{
    if (newFilterType == filterType && newSubMode == subMode)
        return;

    // Built and given its sub-mode and sample rate before the lock is taken: renders are silent
    // while it is held, so allocation must not happen inside it.
    auto newBank = createBank (newFilterType, numVoices);

    // A bank type without a bank keeps the filters that run now.
    if (newBank == nullptr)
        return;

    newBank->setType (newSubMode);
    newBank->setSampleRate (sampleRate);

    {
        // Waits for a render in progress to finish, so the bank is never exchanged while it is
        // filtering.
        ScopedBankLock sl (bankLock);

        // Under the lock: a value set meanwhile on another thread went to the old bank.
        newBank->setFrequency (frequency.load (std::memory_order_relaxed));
        newBank->setGain (gain.load (std::memory_order_relaxed));
        newBank->setQ (q.load (std::memory_order_relaxed));
        filterType = newFilterType;
        subMode = newSubMode;
        std::swap (bank, newBank);
    }

    // newBank now holds the old bank, deleted here outside the lock.
}

void FilterBank::setFrequency (double newFrequency)
{
    // The value must be stored before its bit is raised. The release in markPending() pairs with
    // the acquire in applyPendingChanges(), so a render that sees the bit also sees this value or
    // a newer one. Several changes between two renders collapse into the last.
    frequency.store (newFrequency, std::memory_order_relaxed);
    markPending (frequencyPending);
}

void FilterBank::setQ (double newQ)
{
    q.store (newQ, std::memory_order_relaxed);
    markPending (qPending);
}

void FilterBank::setGain (double newGainFactor)
{
    gain.store (newGainFactor, std::memory_order_relaxed);
    markPending (gainPending);
}

void FilterBank::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;

    ScopedBankLock sl (bankLock);

    if (bank != nullptr)
        bank->setSampleRate (newSampleRate);
}

void FilterBank::markPending (int valueBit) noexcept
{
    // Only the renders pass values to the filters: a setter holding the lock would silence
    // every render that came meanwhile, and a knob turned while notes play would drop them out.
    pendingValues.fetch_or (valueBit, std::memory_order_release);
}

//==============================================================================
void FilterBank::applyPendingChanges() noexcept
{
    // Leaves before the bits are taken, so they stay pending until there is a bank to receive
    // them.
    if (bank == nullptr)
        return;

    // A load first: a read-modify-write at every render costs more than the filter's step.
    if (const auto changed = pendingValues.load (std::memory_order_relaxed) != 0 ? pendingValues.exchange (0, std::memory_order_acquire) : 0)
    {
        // Bits combine: after a frequency and a gain change the mask is 1 + 4 = 5, so both are
        // passed on and Q is left alone.
        if ((changed & frequencyPending) != 0)  bank->setFrequency (frequency.load (std::memory_order_relaxed));
        if ((changed & gainPending) != 0)       bank->setGain (gain.load (std::memory_order_relaxed));
        if ((changed & qPending) != 0)          bank->setQ (q.load (std::memory_order_relaxed));
    }

    if (resetPending.load (std::memory_order_relaxed) && resetPending.exchange (false))
        bank->reset();
}

void FilterBank::renderPoly (FilterRenderData& r)
{
    // Held until the function returns, which keeps the bank alive for the whole of the filtering.
    ScopedTryBankLock sl (bankLock);

    // The range is silent while a mode change swaps the bank: never the unfiltered signal.
    if (! sl.acquired)
    {
        r.buffer.clear (r.startSample, r.numSamples);
        return;
    }

    // In a poly bank this reaches every voice filter, so the first voice rendered after a change
    // updates the others too.
    applyPendingChanges();

    if (bank == nullptr)
        return;

    // The index is checked before the flag array is touched. The plain load spares the costlier
    // exchange in the usual case of no waiting reset.
    if (juce::isPositiveAndBelow (r.voiceIndex, numVoices) && voiceResetPending[(size_t) r.voiceIndex].load (std::memory_order_relaxed)
        && voiceResetPending[(size_t) r.voiceIndex].exchange (false))
        bank->resetVoice (r.voiceIndex);

    bank->renderPoly (r);
}

void FilterBank::renderMono (FilterRenderData& r)
{
    ScopedTryBankLock sl (bankLock);

    if (! sl.acquired)
    {
        r.buffer.clear (r.startSample, r.numSamples);
        return;
    }

    applyPendingChanges();

    if (bank != nullptr)
        bank->renderMono (r);
}

void FilterBank::resetVoice (int voiceIndex)
{
    ScopedTryBankLock sl (bankLock);

    if (! sl.acquired)
    {
        // The voice's next render resets it first.
        if (juce::isPositiveAndBelow (voiceIndex, numVoices))
            voiceResetPending[(size_t) voiceIndex] = true;

        return;
    }

    if (bank != nullptr)
        bank->resetVoice (voiceIndex);
}

void FilterBank::reset()
{
    ScopedTryBankLock sl (bankLock);

    if (! sl.acquired)
    {
        // Picked up by applyPendingChanges(), which clears the filter after passing on new values
        // and before the next block is filtered.
        resetPending = true;
        return;
    }

    if (bank != nullptr)
        bank->reset();
}

//==============================================================================
void FilterBank::setDisplayModValues (float newFrequency, float newGainFactor, float newQFactor) noexcept
{
    displayFrequency.store (newFrequency, std::memory_order_relaxed);
    displayGainFactor.store (newGainFactor, std::memory_order_relaxed);
    displayQFactor.store (newQFactor, std::memory_order_relaxed);
}

juce::IIRCoefficients FilterBank::getCurrentCoefficients() const
{
    // The display frequency is used as an absolute value, while Q and gain are the stored settings
    // times their factors: a Q of 2 with a factor of 1.5 draws as 3.
    return makeDisplayCoefficients (mode.load (std::memory_order_relaxed), displayFrequency.load (std::memory_order_relaxed),
                                    q.load (std::memory_order_relaxed) * displayQFactor.load (std::memory_order_relaxed),
                                    gain.load (std::memory_order_relaxed) * displayGainFactor.load (std::memory_order_relaxed), sampleRate);
}

juce::IIRCoefficients FilterBank::makeDisplayCoefficients (int m, double f, double qValue, double gainFactor, double sr)
{
    using C = juce::IIRCoefficients;

    if (sr < 1.0)
        sr = 44100.0;

    // The upper limit follows the sample rate: 30000 Hz at 44100 is drawn at 22050.
    f = juce::jlimit (20.0, sr * 0.5, f);
    qValue = juce::jlimit (0.3, 8.0, qValue);
    const auto g = (float) juce::jlimit (0.01, 32.0, gainFactor);

    switch (m)
    {
        // These two responses ignore Q, as does the one-pole high-pass below.
        case LowPass:
        case OnePoleLowPass:        return C::makeLowPass (sr, f);
        case HighPass:
        case StateVariableHP:       return C::makeHighPass (sr, f, qValue);
        case LowShelf:              return C::makeLowShelf (sr, f, qValue, g);
        case HighShelf:             return C::makeHighShelf (sr, f, qValue, g);
        case Peak:
        case StateVariablePeak:     return C::makePeakFilter (sr, f, qValue, g);
        case OnePoleHighPass:       return C::makeHighPass (sr, f);
        case StateVariableNotch:    return C::makeNotchFilter (sr, f, qValue);
        case StateVariableBandPass: return C::makeBandPass (sr, f, qValue);
        case Allpass:
        case RingMod:               return C::makeAllPass (sr, f, qValue);
        // Q is doubled after limiting, so the ladder modes are drawn with 0.6 to 16: a setting of
        // 10 is limited to 8 and drawn with 16.
        case LadderFourPoleLP:      return C::makeLowPass (sr, f, 2.0 * qValue);
        case LadderFourPoleHP:      return C::makeHighPass (sr, f, 2.0 * qValue);
        case ResoLow:
        case StateVariableLP:
        case MoogLP:                return C::makeLowPass (sr, f, qValue);
        default:                    return {};
    }
}

} // namespace orvo
