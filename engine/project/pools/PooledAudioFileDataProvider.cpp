/*
 * Turns the reference strings held by audio-file slots into samples and files. Loading resolves
 * the text to a pooled reference, asks the matching audio pool for its entry, then copies the
 * audio and metadata into a new sample object. The file lookup uses the same resolution but loads
 * no audio.
 */
#include "engine/project/pools/PooledAudioFileDataProvider.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PoolHelpers.h"

namespace orvo
{

const juce::Identifier PooledAudioFileDataProvider::numSampleLoopsId ("NumSampleLoops");
const juce::Identifier PooledAudioFileDataProvider::loopStartId ("Loop0Start");
const juce::Identifier PooledAudioFileDataProvider::loopEndId ("Loop0End");

PooledAudioFileDataProvider::PooledAudioFileDataProvider (MainController* mc)
    : ControlledObject (mc)
{
}

MultiChannelAudioBuffer::SampleReference::Ptr PooledAudioFileDataProvider::loadFile (const juce::String& reference)
{
    using SampleReference = MultiChannelAudioBuffer::SampleReference;

    if (reference.isEmpty())
        return nullptr;

    auto* mc = getMainController();
    const PooledFileReference poolReference (mc, reference, FileHandlerBase::AudioFiles);
    auto& pool = mc->getExpansionHandler().getPoolCollectionForReference (reference).getAudioSampleBufferPool();
    auto handle = pool.loadFromReference (poolReference);

    // The pool gives an empty handle for a missing or unreadable source; the failed sample still
    // carries the reference text.
    if (! handle.isValid() || handle.getData() == nullptr)
        return new SampleReference (false, reference);

    SampleReference::Ptr s (new SampleReference (true, reference));
    // The handle is local and the entry is cached weakly, so the sample needs its own audio to
    // outlive both.
    s->buffer.makeCopyOf (*handle.getData());

    const auto metadata = handle.getAdditionalData();
    s->sampleRate = metadata.getProperty (PoolHelpers::sampleRateId, 0.0);

    // A loop counts when the file says it has one, wherever it starts.
    if ((int) metadata.getProperty (numSampleLoopsId, 0) > 0)
    {
        const int start = metadata.getProperty (loopStartId, 0);
        const int end = metadata.getProperty (loopEndId, 0);
        // The range never starts below 0 or ends before its start: -5 and 100 give 0 to 100, while
        // 200 and 50 give an empty range at 200.
        s->loopRange = { juce::jmax (0, start), juce::jmax (0, start, end) };
    }

    return s;
}

juce::File PooledAudioFileDataProvider::parseFileReference (const juce::String& reference)
{
    if (reference.isEmpty())
        return {};

    return PooledFileReference (getMainController(), reference, FileHandlerBase::AudioFiles).getFile();
}

juce::File PooledAudioFileDataProvider::getRootDirectory()
{
    // Tested on each call, so a root that stops being a folder falls back to the project's.
    if (rootDirectory.isDirectory())
        return rootDirectory;

    return getMainController()->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::AudioFiles);
}

} // namespace orvo
