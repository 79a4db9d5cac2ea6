/*
 * Checks how the holders of tables, slider packs, audio files, filter coefficients and display
 * buffers hand out their objects, by building holders against a test controller and asking them by
 * kind and index. Holders with a fixed layout answer null outside their own kinds and slots, while
 * the dynamic holder creates what it is asked for. Further tests cover storing and restoring
 * object counts in a value tree, and linking, where two holders end up with the same object. The
 * last group checks which module's converter supplies the text a table shows, and a processor that
 * holds slider packs.
 */
#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/base/SliderPackProcessor.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/pools/PooledAudioFileDataProvider.h"
#include "tests/engine/processors/support/ProcessorTestModules.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::testing;

namespace
{

using DataType = kurn::ExternalData::DataType;

class ProcessorExternalDataTest  : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so undo manager and updater state don't carry
    // over between tests. As a fixture member the controller also outlives the holders and modules
    // that are local to a test body and point to it.
    ProcessorTestController mc;
};

} // namespace

TEST_F (ProcessorExternalDataTest, SingleKindHolderAnswersOnlyForItsKind)
{
    ProcessorWithSingleStaticExternalData holder (&mc, DataType::Table, 2);

    // Two tables means indices 0 and 1, so the checks below probe the last valid index, the first
    // one past the end and a negative one.
    EXPECT_EQ (holder.getNumDataObjects (DataType::Table), 2);
    EXPECT_NE (holder.getTable (1), nullptr);
    EXPECT_EQ (holder.getTable (2), nullptr);
    EXPECT_EQ (holder.getTable (-1), nullptr);
    EXPECT_EQ (holder.getSliderPack (0), nullptr);
    EXPECT_EQ (holder.getComplexDataObject (DataType::SliderPack, 0), nullptr);
    EXPECT_EQ (holder.getFilterData (0), nullptr);

    for (auto t : { DataType::SliderPack, DataType::AudioFile, DataType::FilterCoefficients, DataType::DisplayBuffer })
        EXPECT_EQ (holder.getNumDataObjects (t), 0);

    // Objects are made for the engine: the controller's undo manager records their edits.
    EXPECT_EQ (holder.getTable (0)->getUndoManager (true), mc.getControlUndoManager());
    EXPECT_EQ (holder.getTableUnchecked (0), holder.getTable (0));
}

TEST_F (ProcessorExternalDataTest, SeveralKindsHolderHasNoFilterData)
{
    // The counts go by position: tables first, audio files third and display buffers fourth, as
    // the other tests here confirm. No position exists for filter coefficients, which is why that
    // kind must report zero and null.
    ProcessorWithStaticExternalData holder (&mc, 3, 0, 0, 0);

    EXPECT_EQ (holder.getNumDataObjects (DataType::Table), 3);
    EXPECT_EQ (holder.getNumDataObjects (DataType::FilterCoefficients), 0);
    EXPECT_EQ (holder.getFilterData (0), nullptr);
    EXPECT_EQ (holder.getComplexDataObject (DataType::FilterCoefficients, 0), nullptr);
    EXPECT_NE (holder.getTable (2), nullptr);
}

TEST_F (ProcessorExternalDataTest, FilterDataHoldersHandOutFilterDataObjects)
{
    ProcessorWithSingleStaticExternalData single (&mc, DataType::FilterCoefficients, 1);
    ProcessorWithDynamicExternalData dynamic (&mc);

    ASSERT_NE (single.getFilterData (0), nullptr);
    EXPECT_EQ (single.getFilterData (1), nullptr);
    EXPECT_EQ (single.getTable (0), nullptr);

    // The dynamic holder starts empty, so this generic call creates the object. The typed getter
    // must then find that same object and not make a second one.
    auto* created = dynamic.getComplexDataObject (DataType::FilterCoefficients, 0);
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (dynamic.getFilterData (0), created);
}

TEST_F (ProcessorExternalDataTest, AudioFileHoldersHandOutEmptyAudioBuffers)
{
    ProcessorWithSingleStaticExternalData single (&mc, DataType::AudioFile, 1);
    ProcessorWithStaticExternalData several (&mc, 0, 0, 2, 0);
    ProcessorWithDynamicExternalData dynamic (&mc);

    // Asserted and not just expected, because the next line dereferences the pointer.
    ASSERT_NE (single.getAudioFile (0), nullptr);
    EXPECT_TRUE (single.getAudioFile (0)->isEmpty());
    EXPECT_EQ (single.getAudioFile (1), nullptr);
    EXPECT_EQ (single.getTable (0), nullptr);
    EXPECT_NE (several.getAudioFile (1), nullptr);
    EXPECT_EQ (several.getAudioFile (2), nullptr);

    auto* created = dynamic.getComplexDataObject (DataType::AudioFile, 0);
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (dynamic.getAudioFile (0), created);
    EXPECT_EQ (created->getUndoManager (true), mc.getControlUndoManager());
}

TEST_F (ProcessorExternalDataTest, AudioFileSlotsResolveReferencesThroughTheProjectsAudioPool)
{
    ProcessorWithSingleStaticExternalData single (&mc, DataType::AudioFile, 1);
    ProcessorWithStaticExternalData several (&mc, 0, 0, 1, 0);
    ProcessorWithDynamicExternalData dynamic (&mc);

    const auto audioFolder = mc.getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::AudioFiles);

    // A braced list needs a single element type, so the generic pointer from the dynamic holder is
    // cast to match the other two. If the cast fails it yields null, which the first assertion in
    // the loop catches.
    for (auto* slot : { single.getAudioFile (0), several.getAudioFile (0),
                        dynamic_cast<MultiChannelAudioBuffer*> (dynamic.getComplexDataObject (DataType::AudioFile, 0)) })
    {
        ASSERT_NE (slot, nullptr);
        // The cast gives null both for a missing provider and for one of another type. Either way
        // the assertion ends the whole test, so the slots after it go unchecked.
        auto* provider = dynamic_cast<PooledAudioFileDataProvider*> (slot->getProvider().get());
        ASSERT_NE (provider, nullptr) << "a project reference could not be resolved";
        EXPECT_EQ (provider->getRootDirectory(), audioFolder);
    }
}

TEST_F (ProcessorExternalDataTest, DisplayBufferHoldersHandOutRingBuffers)
{
    ProcessorWithSingleStaticExternalData single (&mc, DataType::DisplayBuffer, 1);
    ProcessorWithStaticExternalData several (&mc, 0, 0, 0, 2);

    ASSERT_NE (single.getDisplayBuffer (0), nullptr);
    EXPECT_EQ (single.getFilterData (0), nullptr);
    EXPECT_NE (several.getDisplayBuffer (1), nullptr);
    EXPECT_EQ (several.getDisplayBuffer (2), nullptr);

    // Made for the engine: the buffer's events reach displays through the engine's updater.
    EXPECT_EQ (single.getDisplayBuffer (0)->getUpdater().getGlobalUIUpdater(), mc.getGlobalUIUpdater());
}

TEST_F (ProcessorExternalDataTest, DynamicHolderCreatesMissingObjectsAndFillsTheGap)
{
    ProcessorWithDynamicExternalData holder (&mc);
    auto* first = holder.getTable (0);
    holder.getTable (1);
    ASSERT_EQ (holder.getNumDataObjects (DataType::Table), 2);

    EXPECT_EQ (holder.getTable (0), first);   // an existing object is returned, not replaced

    // With indices 0 and 1 present, asking for 5 has to fill 2 to 5, which brings the count to 6.
    auto* fifth = holder.getTable (5);
    ASSERT_NE (fifth, nullptr);
    EXPECT_EQ (holder.getNumDataObjects (DataType::Table), 6);

    // Index 3 lies in the gap that was just filled: it must be a usable table of its own, and
    // asking for it must neither raise the count nor move the table at 5.
    auto* third = holder.getTable (3);
    ASSERT_NE (third, nullptr);
    EXPECT_NE (third, fifth);
    EXPECT_EQ (holder.getNumDataObjects (DataType::Table), 6);
    EXPECT_EQ (holder.getTable (5), fifth);

    EXPECT_EQ (holder.getTable (-1), nullptr);
}

TEST_F (ProcessorExternalDataTest, DynamicHolderAskedJustPastTheEndAppends)
{
    ProcessorWithDynamicExternalData holder (&mc);
    holder.getTable (0);
    holder.getTable (1);

    // Two tables exist, so the next free index is 2. Asking for 3 must fill that one as well,
    // giving 4 tables.
    auto* t = holder.getTable (3);
    EXPECT_NE (t, nullptr);
    EXPECT_EQ (holder.getNumDataObjects (DataType::Table), 4);
    // Confirms that the returned table sits at the index asked for and not at the first free one.
    EXPECT_EQ (holder.getTableUnchecked (3), t);
}

TEST_F (ProcessorExternalDataTest, DynamicHolderSavesAndRestoresItsCounts)
{
    ProcessorWithDynamicExternalData source (&mc);
    // One request for index 1 on an empty holder creates tables 0 and 1, hence the stored count of
    // 2 below.
    source.getTable (1);

    juce::ValueTree saved ("Processor");
    source.saveDataObjectCounts (saved);

    // A kind without objects writes no property at all, so a single property is expected here.
    EXPECT_EQ (saved.getNumProperties(), 1);
    EXPECT_EQ ((int) saved["NumTables"], 2);
    EXPECT_FALSE (saved.hasProperty ("NumSliderPacks"));

    saved.setProperty ("NumSliderPacks", 3, nullptr);

    ProcessorWithDynamicExternalData restored (&mc);
    restored.restoreDataObjectCounts (saved);

    EXPECT_EQ (restored.getNumDataObjects (DataType::Table), 2);
    EXPECT_EQ (restored.getNumDataObjects (DataType::SliderPack), 3);
    // The tree has no count for audio files, and an absent count restores as zero.
    EXPECT_EQ (restored.getNumDataObjects (DataType::AudioFile), 0);
}

TEST_F (ProcessorExternalDataTest, StoredCountsBeyondTheLimitCreateNoMoreThanTheLimit)
{
    // A stored count is outside data: a damaged or hostile preset must not exhaust memory.
    juce::ValueTree saved ("Processor");
    saved.setProperty ("NumTables", 100000, nullptr);
    saved.setProperty ("NumSliderPacks", -5, nullptr);
    saved.setProperty ("NumAudioFiles", "many", nullptr);

    ProcessorWithDynamicExternalData restored (&mc);
    restored.restoreDataObjectCounts (saved);

    // 100000 is cut to the limit, while the negative count and the text that isn't a number both
    // come out as zero objects. Comparing with the constant keeps the test in step if the limit is
    // changed below the stored number.
    EXPECT_EQ (restored.getNumDataObjects (DataType::Table), ProcessorWithDynamicExternalData::maxNumRestoredDataObjects);
    EXPECT_EQ (restored.getNumDataObjects (DataType::SliderPack), 0);
    EXPECT_EQ (restored.getNumDataObjects (DataType::AudioFile), 0);
}

TEST_F (ProcessorExternalDataTest, LinkingSharesTheObjectAndKeepsTheFirstColour)
{
    ProcessorWithSingleStaticExternalData a (&mc, DataType::Table, 1);
    ProcessorWithSingleStaticExternalData b (&mc, DataType::Table, 2);

    // An unlinked slot reports the all-zero colour.
    EXPECT_EQ (a.getLinkColour (DataType::Table, 0), juce::Colour (0x00000000));

    // The first index belongs to the other holder and the second to the caller: slot 0 of a takes
    // over table 1 of b.
    a.linkTo (DataType::Table, b, 1, 0);
    ASSERT_EQ (a.getTable (0), b.getTable (1));

    const auto colour = a.getLinkColour (DataType::Table, 0);
    EXPECT_EQ (b.getLinkColour (DataType::Table, 1), colour);
    EXPECT_EQ (b.getLinkColour (DataType::Table, 0), juce::Colour (0x00000000));

    // Linking the slot again swaps its table but must keep the colour it already had.
    a.linkTo (DataType::Table, b, 0, 0);
    EXPECT_EQ (a.getTable (0), b.getTable (0));
    EXPECT_EQ (a.getLinkColour (DataType::Table, 0), colour);

    // An index the other holder doesn't have changes nothing.
    auto* before = a.getTable (0);
    a.linkTo (DataType::Table, b, 2, 0);
    EXPECT_EQ (a.getTable (0), before);
}

TEST_F (ProcessorExternalDataTest, LinkedObjectStaysAliveWithTheHolderThatShares)
{
    ProcessorWithSingleStaticExternalData a (&mc, DataType::Table, 1);
    // A weak reference doesn't keep the table alive and turns null when it is deleted. Once b has
    // gone out of scope, a non-null value therefore proves that a shares ownership.
    juce::WeakReference<ComplexDataUIBase> shared;

    {
        ProcessorWithSingleStaticExternalData b (&mc, DataType::Table, 1);
        shared = b.getTable (0);
        a.linkTo (DataType::Table, b, 0, 0);
    }

    EXPECT_NE (shared.get(), nullptr);
    EXPECT_EQ (a.getTable (0), shared.get());
}

TEST_F (ProcessorExternalDataTest, LinkingIgnoresKindsAndSlotsAHolderDoesNotHave)
{
    ProcessorWithStaticExternalData severalKinds (&mc, 1, 0, 0, 0);
    ProcessorWithDynamicExternalData dynamic (&mc);
    // Creates table 0 first, so that the links below have an existing source object.
    auto* dynamicTable = dynamic.getTable (0);

    severalKinds.linkTo (DataType::FilterCoefficients, dynamic, 0, 0);
    severalKinds.linkTo (DataType::Table, dynamic, 0, 1);   // beyond its one table
    // The refused link must not end up in slot 0 instead.
    EXPECT_NE (severalKinds.getTable (0), dynamicTable);
    EXPECT_EQ (severalKinds.getLinkColour (DataType::Table, 1), juce::Colour (0x00000000));

    // Same source with a valid kind and slot: this link works, so the earlier ones were ignored
    // because of their target.
    severalKinds.linkTo (DataType::Table, dynamic, 0, 0);
    EXPECT_EQ (severalKinds.getTable (0), dynamicTable);
}

TEST_F (ProcessorExternalDataTest, TableShowsTheTextOfTheOneModuleItServes)
{
    ProcessorTableTestModule tableOwner (&mc, "tables", 2);
    // Held by pointer so that the test can delete this module while the table owner and the second
    // module live on.
    auto first = std::make_unique<ProcessorTestModule> (&mc, "first");
    ProcessorTestModule second (&mc, "second");

    auto* table = tableOwner.getTable (1);
    // Without converters the value shows as a rounded percentage: 0.256 is 25.6, shown as 26%.
    EXPECT_EQ (table->getYValueText (0.256f), "26%");

    tableOwner.addValueConverter ([] (float v) { return juce::String (v * 100.0f, 0) + " Hz"; }, first.get());
    EXPECT_EQ (table->getYValueText (0.5f), "50 Hz");

    tableOwner.addValueConverter ([] (float) { return juce::String ("second"); }, &second);
    // Two other modules are now registered, so neither text is right for both and the default
    // percentage returns.
    EXPECT_EQ (table->getYValueText (0.5f), "50%");

    first.reset();
    // Runs after the reset because a converter counts as dead once its module is gone. That leaves
    // one module, whose text then shows on table 0 too: converters apply to the owner's tables,
    // not to a single one.
    tableOwner.removeDeadValueConverters();
    EXPECT_EQ (tableOwner.getTableUnchecked (0)->getYValueText (0.5f), "second");

    // The owner's own converter replaces the default text.
    tableOwner.addValueConverter ([] (float) { return juce::String ("own"); }, &tableOwner);
    // The second module is still the one other module registered, so its text wins over the
    // owner's own converter.
    EXPECT_EQ (table->getYValueText (0.1f), "second");
}

TEST_F (ProcessorExternalDataTest, ConverterOfADeletedModuleFallsBackToTheDefaultText)
{
    auto module = std::make_unique<ProcessorTestModule> (&mc, "m");
    LookupTableProcessor::ProcessorValueConverter c ([] (float) { return juce::String ("custom"); }, module.get());

    EXPECT_TRUE (c.isValid());
    EXPECT_EQ (c (0.5f), "custom");
    // Equality goes by module: a converter built without a function still matches, so a module can
    // be looked up without its function.
    EXPECT_TRUE (c == LookupTableProcessor::ProcessorValueConverter (module.get()));

    module.reset();
    EXPECT_FALSE (c.isValid());
    // The converter outlives its module here, and calling it must still give a text: 0.5 becomes
    // 50%.
    EXPECT_EQ (c (0.5f), "50%");
}

TEST_F (ProcessorExternalDataTest, OwnConverterAppliesWhenNoOtherModuleRegistered)
{
    ProcessorTableTestModule tableOwner (&mc, "tables", 1);
    tableOwner.addValueConverter ([] (float) { return juce::String ("own"); }, &tableOwner);
    EXPECT_EQ (tableOwner.getTable (0)->getYValueText (0.1f), "own");
}

TEST_F (ProcessorExternalDataTest, ASliderPackProcessorHoldsItsSliderPacksOnly)
{
    SliderPackProcessor packs (&mc, 3);
    EXPECT_EQ (packs.getNumDataObjects (DataType::SliderPack), 3);
    EXPECT_EQ (packs.getNumDataObjects (DataType::Table), 0);

    // The streamed index names the slot in the failure message.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE (packs.getSliderPack (i), nullptr) << i;

    EXPECT_EQ (packs.getSliderPack (3), nullptr);
    EXPECT_EQ (packs.getTable (0), nullptr);
    EXPECT_EQ (packs.getSliderPack (0)->getUndoManager (true), mc.getControlUndoManager());
}
