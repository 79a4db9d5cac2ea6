#include "engine/project/pools/PoolCollection.h"
#include "tests/engine/project/support/PoolsTestSupport.h"

namespace orvo
{
using testing::PoolsTestProject;

TEST (SharedFileReference, ANewReferenceHasAnEmptyObjectThatItsCopiesShare)
{
    SharedFileReference<juce::String> text;
    ASSERT_NE (text.getObject(), nullptr);
    EXPECT_TRUE (text.get()->isEmpty());
    EXPECT_TRUE (text.getObject()->secondText.isEmpty());

    auto copy = text;
    *copy.get() = "shared";
    EXPECT_EQ (copy.getObject(), text.getObject());
    EXPECT_EQ (*text.get(), "shared");

    SharedFileReference<juce::MidiFile> midi;
    EXPECT_EQ (midi.get()->getNumTracks(), 0);
    EXPECT_NE (SharedFileReference<juce::MidiFile>().getObject(), midi.getObject());
}

TEST (SharedFileReference, AReloadedMidiEntryGetsANewObjectAndACopyTakenBeforeKeepsTheOldContent)
{
    PoolsTestProject p;
    auto& pool = p.handler.getPoolCollection().getMidiFilePool();
    const auto file = p.getFile (FileHandlerBase::MidiFiles, "song.mid");
    const PooledFileReference reference (&p.handler, "{PROJECT_FOLDER}song.mid", FileHandlerBase::MidiFiles);

    testing::writeMidiFile (file, 1);
    auto handle = pool.loadFromReference (reference, MidiFilePool::LoadAndCacheStrong);
    ASSERT_TRUE (handle.isValid());

    const auto before = handle.get()->data;
    EXPECT_EQ (before.getObject(), handle.get()->data.getObject());
    EXPECT_EQ (handle.getData(), before.get());

    testing::writeMidiFile (file, 3);
    pool.loadFromReference (reference, MidiFilePool::ForceReloadStrong);

    EXPECT_NE (handle.get()->data.getObject(), before.getObject());
    EXPECT_EQ (before.get()->getTrack (0)->getNumEvents(), 3);
    EXPECT_EQ (handle.getData()->getTrack (0)->getNumEvents(), 7);
}

} // namespace orvo
