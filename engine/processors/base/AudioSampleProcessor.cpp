/*
 * Ties one audio file buffer to the module's stored state and to a sample pool. The constructor
 * wires up the buffer and registers with a pool, the destructor unregisters, and a pool reload of
 * the current file runs it through setLoadedFile again. Saving and restoring go through the same
 * buffer, with the file reference kept as a string beside the ranges.
 */
#include "engine/processors/base/AudioSampleProcessor.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PooledAudioFileDataProvider.h"

namespace orvo
{

namespace
{
    // These names are the keys of stored state; changing one makes values saved under the old key
    // read as missing.
    const juce::Identifier fileNameId ("FileName");
    const juce::Identifier minId ("min");
    const juce::Identifier maxId ("max");
    const juce::Identifier loopStartId ("loopStart");
    const juce::Identifier loopEndId ("loopEnd");
}

AudioSampleProcessor::AudioSampleProcessor (MainController* mc)
    : ProcessorWithSingleStaticExternalData (mc, DataType::AudioFile, 0),
      audioFile (new MultiChannelAudioBuffer())
{
    audioFile->setProvider (new PooledAudioFileDataProvider (mc));
    initialiseAudioFileSlot (*audioFile);
    audioFile->setGlobalUIUpdater (getUpdater());
    audioFile->setUndoManager (getUndoManager());
    objects.add (audioFile.get());

    auto& expansions = mc->getExpansionHandler();
    // The pool is chosen once, here; a later change of the current expansion does not move the
    // registration.
    auto& pools = expansions.getCurrentExpansion() != nullptr ? expansions.getCurrentExpansion()->getPoolCollection()
                                                              : mc->getSampleManager().getFileHandler().getPoolCollection();
    pool = &pools.getAudioSampleBufferPool();
    pool->addListener (this);
}

AudioSampleProcessor::~AudioSampleProcessor()
{
    // The weak reference gives null if the pool was destroyed first, and then there is nothing to
    // unregister from.
    if (auto* p = pool.get())
        p->removeListener (this);
}

void AudioSampleProcessor::poolEntryReloaded (PooledFileReference reference)
{
    const auto current = getFileReference();

    if (current.isEmpty() || reference.getReferenceString() != current)
        return;

    // current is a copy taken beforehand, so the reference survives the emptying.
    setLoadedFile ({});
    setLoadedFile (current);
}

MultiChannelAudioBuffer* AudioSampleProcessor::getAudioFile (int index)
{
    return index == 0 ? audioFile.get() : nullptr;
}

void AudioSampleProcessor::saveToValueTree (juce::ValueTree& v) const
{
    const auto range = audioFile->getCurrentRange();
    const auto loop = audioFile->getLoopRange();

    v.setProperty (fileNameId, audioFile->toBase64String(), nullptr);
    v.setProperty (minId, range.getStart(), nullptr);
    v.setProperty (maxId, range.getEnd(), nullptr);
    v.setProperty (loopStartId, loop.getStart(), nullptr);
    v.setProperty (loopEndId, loop.getEnd(), nullptr);
}

void AudioSampleProcessor::restoreFromValueTree (const juce::ValueTree& v)
{
    // The file comes first so that the ranges below apply to it and not to the previous one.
    audioFile->fromBase64String (v.getProperty (fileNameId, juce::String()).toString());

    const int max = v.getProperty (maxId, 0);
    const int min = v.getProperty (minId, 0);
    const int loopEnd = v.getProperty (loopEndId, 0);
    const int loopStart = v.getProperty (loopStartId, 0);

    // A maximum below the minimum gives an empty range: 500 and 200 become 500 to 500.
    audioFile->setRange ({ min, juce::jmax (min, max) });
    audioFile->setLoopRange ({ loopStart, juce::jmax (loopStart, loopEnd) }, juce::dontSendNotification);
}

int AudioSampleProcessor::getConstrainedValue (const juce::String& text) const
{
    const auto range = audioFile->getCurrentRange();
    // Text without a leading number reads as 0 before clamping: in a range of 100 to 5000, "abc"
    // gives 100 and "7000" gives 5000.
    return juce::jlimit (range.getStart(), range.getEnd(), text.getIntValue());
}

} // namespace orvo
