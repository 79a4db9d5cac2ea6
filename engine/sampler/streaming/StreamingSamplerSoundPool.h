#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

namespace orvo
{

/** What the streamed sounds of plain files share: the format manager through which they find
    formats and open readers, and a count of their open file handles.

    A streamed sound keeps a weak reference to its pool: a sound that outlives its pool (the
    pool of an unloaded expansion) no longer opens files or counts. The counter is changed from
    the message and the loading thread.
*/
class StreamingSamplerSoundPool
{
public:
    StreamingSamplerSoundPool();
    virtual ~StreamingSamplerSoundPool() = default;

    /** Counts one more open file handle. */
    virtual void fileOpened() noexcept;

    /** Counts one handle fewer; the count never goes below 0. */
    virtual void fileClosed() noexcept;

    int getNumOpenFileHandles() const noexcept              { return openFileCount.load(); }

    /** The formats the sounds can read and write; register them before the sounds open files. */
    juce::AudioFormatManager& getFormatManager() noexcept   { return formatManager; }

private:
    juce::AudioFormatManager formatManager;
    std::atomic<int> openFileCount { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (StreamingSamplerSoundPool)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamingSamplerSoundPool)
};

} // namespace orvo
