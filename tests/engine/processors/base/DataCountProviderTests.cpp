/*
 * Asks count providers how many data objects of each kind exist. One provider reads the counts
 * from properties of a value tree, and another passes the question on to a target that may be
 * deleted or may even be itself. The last test fixes the kind names, whose plural forms are the
 * property keys the tree provider reads.
 */
#include "engine/processors/base/DataCountProvider.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kurn;
using DataType = ExternalData::DataType;

TEST (DataCountProvider, ATreeGivesTheCountUnderEachKindsPluralName)
{
    juce::ValueTree v ("Processor");
    v.setProperty ("Tables", 3, nullptr);
    v.setProperty ("SliderPacks", 1, nullptr);
    v.setProperty ("AudioFiles", "2", nullptr);
    v.setProperty ("Filters", -4, nullptr);
    // This key must not be taken for DisplayBuffers, so the kind counts 0 until the proper key is
    // set further down.
    v.setProperty ("NumDisplayBuffers", 5, nullptr);

    const ValueTreeDataCountProvider counts (v);

    struct Case { DataType type; int expected; const char* why; };

    const Case cases[] = {
        { DataType::Table,              3, "an integer" },
        { DataType::SliderPack,         1, "an integer" },
        { DataType::AudioFile,          2, "a number stored as text" },
        { DataType::FilterCoefficients, 0, "a damaged negative count is none" },
        { DataType::DisplayBuffer,      0, "the saved-count key is not the plural name" },
        { DataType::numDataTypes,       0, "not a kind" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (counts.getNumDataObjects (c.type), c.expected) << c.why;

    // The provider reads the tree it shares, not a copy taken at construction.
    v.setProperty ("DisplayBuffers", 7, nullptr);
    EXPECT_EQ (counts.getNumDataObjects (DataType::DisplayBuffer), 7);
}

TEST (DataCountProvider, AForwardingProviderAsksItsTargetUntilTheTargetIsGone)
{
    juce::ValueTree v ("Processor");
    v.setProperty ("SliderPacks", 4, nullptr);

    // Held by pointer so that it can be deleted while both forwards still exist.
    auto target = std::make_unique<ValueTreeDataCountProvider> (v);
    ForwardingDataCountProvider forward (target.get());
    ForwardingDataCountProvider chained (&forward);

    EXPECT_EQ (forward.getNumDataObjects (DataType::SliderPack), 4);
    EXPECT_EQ (chained.getNumDataObjects (DataType::SliderPack), 4) << "through two forwards";
    EXPECT_EQ (forward.getNumDataObjects (DataType::Table), 0) << "the same kind is asked";

    // The chained provider still reaches the first forward, which is alive. It is that one which
    // has to notice that its target is gone.
    target.reset();
    EXPECT_EQ (chained.getNumDataObjects (DataType::SliderPack), 0) << "a deleted target counts none";

    ForwardingDataCountProvider self;
    // Without a guard this call would forward to itself until the stack ran out.
    self.setTarget (&self);
    EXPECT_EQ (self.getNumDataObjects (DataType::SliderPack), 0) << "no endless loop on itself";
}

TEST (DataCountProvider, KindNamesAreSingularOrPlural)
{
    // Listed in the order forEachType visits the kinds. A new kind needs its name here, or the
    // index runs past the array. The filter kind is plain "Filter", unlike its enum name.
    const char* singular[] = { "Table", "SliderPack", "AudioFile", "Filter", "DisplayBuffer" };
    int i = 0;

    ExternalData::forEachType ([&] (DataType t)
    {
        EXPECT_EQ (ExternalData::getDataTypeName (t, false), singular[i]);
        EXPECT_EQ (ExternalData::getDataTypeName (t, true), juce::String (singular[i]) + "s");
        ++i;
    });
}
