#include "engine/sampler/streaming/StreamingSamplerSoundPool.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
TEST (StreamingSamplerSoundPool, TheOpenHandleCountNeverGoesBelowZero)
{
    StreamingSamplerSoundPool pool;

    pool.fileClosed();
    pool.fileClosed();
    EXPECT_EQ (pool.getNumOpenFileHandles(), 0);

    // A count that had gone negative would still read 0 after this.
    pool.fileOpened();
    EXPECT_EQ (pool.getNumOpenFileHandles(), 1);

    pool.fileOpened();
    pool.fileClosed();
    EXPECT_EQ (pool.getNumOpenFileHandles(), 1);
}

} // namespace
} // namespace orvo
