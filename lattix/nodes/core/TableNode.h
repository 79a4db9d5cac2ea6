#pragma once

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

#include <atomic>
#include <cmath>
#include <utility>

namespace lattix::core
{

/** A symmetrical lookup-table waveshaper that only shows its result: for the last sample x of
    a frame (or of a block's last channel) it reads the table at |x| and shows |x| x table(|x|)
    as the table's displayed value. The audio passes unchanged; after each reset it reports a
    modulation value of 0 once. Audio-thread code neither allocates nor blocks: the table's
    lock is tried once, and a sample met during an edit or a hand-over shows nothing.
*/
struct table
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr int numTables = 1;

    static constexpr int tableSize = orvo::SampleLookupTable::tableSize;

    static juce::Identifier getStaticId()       { return "table"; }
    static juce::String getDescription()        { return "a (symmetrical) lookup table based waveshaper"; }

    void prepare (PrepareSpecs) noexcept {}

    void reset() noexcept                       { modPending = true; }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept {}

    bool handleModulation (double& v) noexcept
    {
        if (! modPending)
            return false;

        modPending = false;
        v = 0.0;
        return true;
    }

    void process (BlockData& d) noexcept
    {
        if (d.numChannels > 0 && d.numSamples > 0)
            show (d.channels[d.numChannels - 1][d.numSamples - 1]);
    }

    void processMonoFrame (float& x) noexcept               { show (x); }
    void processStereoFrame (float&, float& r) noexcept     { show (r); }

    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int)
    {
        if (t != kurn::ExternalData::DataType::Table)
            return;

        // the node reads 512 values, so only a lookup table of that size is taken
        auto* lut = dynamic_cast<orvo::Table*> (data);
        auto* taken = lut != nullptr && lut->getTableSize() == tableSize ? lut : nullptr;

        // the slot holds the old and the new table's write locks: the audio thread finds one
        // or the other, and reads only under its read lock
        // the previous table stays held until the next hand-over: dropping the last reference
        // here would free it under the write lock the slot holds on it, and free it beside a
        // render that loaded its pointer just before the store
        current.store (taken);
        retiredData = std::move (tableData);
        tableData = taken;
    }

    void createParameters (parameter::data::List&) {}

    /** |x| x the table at |x|, interpolated between its neighbouring values. */
    static float lookUp (const float* values, float x) noexcept
    {
        const auto u = std::abs (x);

        if (! std::isfinite (u))
            return 0.0f;

        const auto scaled = u * (float) tableSize;
        const auto i = (int) juce::jlimit (0.0f, (float) tableSize, scaled);
        const auto a = values[juce::jlimit (0, tableSize - 1, i)];
        const auto b = values[juce::jlimit (0, tableSize - 1, i + 1)];
        const auto alpha = scaled - (float) i;
        return u * (a + (b - a) * alpha);
    }

private:
    void show (float x) noexcept
    {
        auto* t = current.load();

        if (t == nullptr)
            return;

        // a table being edited or handed over skips one displayed value: its pointer and its
        // values are only read under the read lock the hand-over waits for
        orvo::SpinReadWriteLock::ScopedTryReadLock sl (t->getDataLock());

        if (! sl.isHeld() || current.load() != t)
            return;

        t->setDisplayedValue (lookUp (t->getReadPointer(), x));
    }

    orvo::Table::Ptr tableData;             // keeps the table alive; message thread
    orvo::Table::Ptr retiredData;           // the table before it, until the next hand-over
    std::atomic<orvo::Table*> current { nullptr };
    bool modPending = true;
};

} // namespace lattix::core
