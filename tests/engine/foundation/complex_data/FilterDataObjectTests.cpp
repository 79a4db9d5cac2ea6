/*
 * Filter sources register with a data object that keeps one coefficient record for each counted
 * source. Registering posts a display event but fills no record; the records are read from the
 * sources when that event is delivered, and this happens before other listeners hear it. Sources
 * are held weakly, so one may be destroyed while registered and its entry stays until dead sources
 * are removed. The last tests read and refresh the records while another thread adds and removes
 * sources.
 */
#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/SliderPackData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

using EventType = ComplexDataUIUpdaterBase::EventType;

/** A source whose curve is a gain of b0. */
struct GainSource  : public FilterDataObject::Broadcaster
{
    explicit GainSource (float g) : gain (g) {}

    FilterDataObject::DisplayCoefficients getDisplayCoefficients() override
    {
        FilterDataObject::DisplayCoefficients c;
        c.coefficients.coefficients[0] = gain;
        // A stage count of 1 tells a filled record from an empty one, which has 0.
        c.numStages = 1;
        return c;
    }

    float gain;
};

/** A source that gives no curve of its own. */
struct SilentSource  : public FilterDataObject::Broadcaster {};

float storedGain (const FilterDataObject& d, int index)
{
    return d.getCoefficients (index).coefficients.coefficients[0];
}

// Fills the records at once, on the calling thread. The event is forced because a position of 0
// may equal the one already stored, and an unforced repeat would not be delivered.
void refresh (FilterDataObject& d)
{
    d.getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);
}

/** Records the first stored gain at the moment it hears a display event. */
struct LateListener  : public ComplexDataUIUpdaterBase::EventListener
{
    explicit LateListener (FilterDataObject& d) : data (d) {}

    void onComplexDataEvent (EventType t, juce::var) override
    {
        if (t == EventType::DisplayIndex)
            seenGain = storedGain (data, 0);
    }

    FilterDataObject& data;
    // No source in these tests has a negative gain, so -1 means that no display event was heard.
    float seenGain = -1.0f;
};

} // namespace

TEST (FilterDataObject, ASourceRegistersOnceAndIsRemovedOnce)
{
    FilterDataObject d;
    GainSource a (0.5f);

    EXPECT_EQ (d.getSampleRate(), -1.0);
    EXPECT_TRUE (FilterDataObject::addFilterSource (&a, &d));
    EXPECT_FALSE (FilterDataObject::addFilterSource (&a, &d));
    EXPECT_EQ (d.getNumFilters(), 1);

    EXPECT_TRUE (FilterDataObject::removeFilterSource (&a, &d));
    EXPECT_FALSE (FilterDataObject::removeFilterSource (&a, &d));
    EXPECT_EQ (d.getNumFilters(), 0);
}

TEST (FilterDataObject, RegistrationPostsTheNewSourceIndexAsDisplayValue)
{
    FilterDataObject d;
    GainSource a (0.5f), b (0.25f);

    FilterDataObject::addFilterSource (&a, &d);
    FilterDataObject::addFilterSource (&b, &d);
    // The sources took the indices 0 and 1, and the later one is what remains as the display
    // value.
    EXPECT_EQ (d.getUpdater().getLastDisplayValue(), 1.0f);

    // The records are only filled when the event is delivered.
    EXPECT_EQ (storedGain (d, 1), 0.0f);
}

TEST (FilterDataObject, OtherDataObjectsAcceptNoSources)
{
    SliderPackData notAFilter;
    GainSource a (0.5f);

    EXPECT_FALSE (FilterDataObject::addFilterSource (&a, &notAFilter));
    EXPECT_FALSE (FilterDataObject::removeFilterSource (&a, &notAFilter));
    EXPECT_EQ (FilterDataObject::fromComplexData (&notAFilter), nullptr);
}

TEST (FilterDataObject, ADisplayEventRefreshesTheRecordsBeforeOtherListenersHearIt)
{
    FilterDataObject d;
    GainSource a (0.5f);
    SilentSource silent;
    LateListener listener (d);

    FilterDataObject::addFilterSource (&a, &d);
    FilterDataObject::addFilterSource (&silent, &d);
    d.getUpdater().addEventListener (&listener);

    // The gain changes after registration, so the listener can see 0.75 only if the record was
    // read again before the listener was called.
    a.gain = 0.75f;
    refresh (d);

    EXPECT_EQ (listener.seenGain, 0.75f);
    EXPECT_EQ (d.getCoefficients (0).numStages, 1);
    EXPECT_EQ (d.getCoefficients (1).numStages, 0);

    d.getUpdater().removeEventListener (&listener);
}

TEST (FilterDataObject, RemovingASourceMovesTheLastOneIntoItsPlace)
{
    FilterDataObject d;
    GainSource a (0.1f), b (0.2f), c (0.3f);

    for (auto* s : { &a, &b, &c })
        FilterDataObject::addFilterSource (s, &d);

    refresh (d);
    // The table a, b, c becomes c, b: the last entry fills the gap and its record moves with it.
    // No refresh follows, so the values below come from the records that were moved. Indices are
    // thus not stable across a removal.
    ASSERT_TRUE (FilterDataObject::removeFilterSource (&a, &d));

    EXPECT_EQ (d.getNumFilters(), 2);
    EXPECT_EQ (storedGain (d, 0), 0.3f);
    EXPECT_EQ (storedGain (d, 1), 0.2f);
    // The vacated index and a negative one both read as an empty record, so a caller may ask with
    // an index that has just become outdated.
    EXPECT_EQ (d.getCoefficients (2).numStages, 0);
    EXPECT_EQ (d.getCoefficients (-1).numStages, 0);
}

TEST (FilterDataObject, SourcesThatAreGoneStayUntilTheDeadOnesAreRemoved)
{
    FilterDataObject d;
    GainSource kept (0.5f);
    auto gone = std::make_unique<GainSource> (0.25f);

    FilterDataObject::addFilterSource (gone.get(), &d);
    FilterDataObject::addFilterSource (&kept, &d);
    gone.reset();

    // The destroyed source still counts, so the count alone does not say how many sources are
    // alive.
    EXPECT_EQ (d.getNumFilters(), 2);
    refresh (d);   // a dead entry is skipped, not dereferenced

    d.removeDeadSources();
    EXPECT_EQ (d.getNumFilters(), 1);
    // The remaining source has moved from index 1 to 0 and brought its record along without a new
    // refresh.
    EXPECT_EQ (storedGain (d, 0), 0.5f);
}

TEST (FilterDataObject, ASourceBeyondTheLastCountedEntryIsNeverRefreshed)
{
    FilterDataObject d;
    std::vector<std::unique_ptr<GainSource>> sources;

    for (int i = 0; i < FilterDataObject::maxSources; ++i)
        sources.push_back (std::make_unique<GainSource> (1.0f));

    for (auto& s : sources)
        EXPECT_TRUE (FilterDataObject::addFilterSource (s.get(), &d));

    EXPECT_EQ (d.getNumFilters(), FilterDataObject::maxSources - 1);

    refresh (d);
    // Indices start at 0, so maxSources - 1 counted entries end at index maxSources - 2.
    EXPECT_EQ (storedGain (d, FilterDataObject::maxSources - 2), 1.0f);
    EXPECT_EQ (d.getCoefficients (FilterDataObject::maxSources - 1).numStages, 0);
}

TEST (FilterDataObject, KeepsAnyTextAndStoresNothing)
{
    FilterDataObject d;
    EXPECT_TRUE (d.fromBase64String ("anything"));
    EXPECT_TRUE (d.toBase64String().isEmpty());

    d.setSampleRate (48000.0);
    EXPECT_EQ (d.getSampleRate(), 48000.0);
}

TEST (FilterDataObjectConcurrency, AGraphReadsWholeRecordsWhileSourcesComeAndGo)
{
    FilterDataObject d;
    GainSource a (0.5f), b (0.5f);
    std::atomic<bool> done { false };

    FilterDataObject::addFilterSource (&a, &d);
    // Fills record 0 before the other thread starts, as the loop below expects a complete record
    // from its first read on.
    refresh (d);

    std::thread registrar ([&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            // The second source goes to index 1 and is removed from there, so the first keeps
            // index 0 throughout.
            FilterDataObject::addFilterSource (&b, &d);
            FilterDataObject::removeFilterSource (&b, &d);
        }

        done = true;
    });

    int numWrong = 0;

    while (! done)
    {
        const auto n = d.getNumFilters();
        const auto c = d.getCoefficients (0);

        // The count can be 1 or 2 depending on the moment, but record 0 must be whole each time.
        // Failures are counted and checked once, since a check in this loop could print thousands
        // of messages.
        if (n < 1 || n > 2 || c.numStages != 1 || c.coefficients.coefficients[0] != 0.5f)
            ++numWrong;
    }

    registrar.join();
    EXPECT_EQ (numWrong, 0);
}

} // namespace orvo

namespace orvo
{

TEST (FilterDataObjectConcurrency, ARefreshWhileSourcesRegisterOnAnotherThreadReadsAStillTable)
{
    // A node graph connects its filter nodes off the message thread while the message
    // thread refreshes the records of the sources it has.
    FilterDataObject d;
    GainSource a (0.5f), b (0.25f), c (0.125f);
    std::atomic<bool> done { false }, refreshing { false };

    FilterDataObject::addFilterSource (&a, &d);

    std::thread registrar ([&]
    {
        // On a loaded machine this thread could otherwise finish before the first refresh.
        while (! refreshing)
            std::this_thread::yield();

        // Removing b while c is behind it moves c from index 2 to 1, so the table is reordered as
        // well as resized under the refreshing thread. Each round ends with a alone.
        for (int i = 0; i < 2000; ++i)
        {
            FilterDataObject::addFilterSource (&b, &d);
            FilterDataObject::addFilterSource (&c, &d);
            FilterDataObject::removeFilterSource (&b, &d);
            FilterDataObject::removeFilterSource (&c, &d);
        }

        done = true;
    });

    int numRefreshes = 0;

    do
    {
        // Calling the handler directly skips the notifier and its pending events, so each pass
        // really reads the sources on this thread.
        d.onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, 0);
        ++numRefreshes;
        // Set after the first refresh to release the registering thread, which spins until then.
        refreshing = true;
    }
    while (! done);

    registrar.join();
    // With the other thread joined the table is at rest, so this refresh gives a result that does
    // not depend on timing.
    d.onComplexDataEvent (ComplexDataUIUpdaterBase::EventType::DisplayIndex, 0);

    EXPECT_GT (numRefreshes, 0);
    ASSERT_EQ (d.getNumFilters(), 1);
    EXPECT_EQ (d.getCoefficients (0).coefficients.coefficients[0], 0.5f);
}

} // namespace orvo
