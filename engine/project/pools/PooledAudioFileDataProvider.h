#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/main_controller/ControlledObject.h"

namespace orvo
{

/** The audio-file loader that modules and nodes give their audio-file data: it resolves
    reference strings through the audio-file pool of the project, or of the expansion that a
    reference names, so that every slot naming one file shares the pool's entry.
*/
class PooledAudioFileDataProvider  : public MultiChannelAudioBuffer::DataProvider,
                                     public ControlledObject
{
public:
    explicit PooledAudioFileDataProvider (MainController* mc);

    /** Null for an empty reference; else the pool entry's audio with its sample rate and, when
        the file's metadata holds a loop, its loop range. A reference the pool can't load gives
        a failed sample.
    */
    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override;

    /** The file behind the reference; a default file for an empty reference. */
    juce::File parseFileReference (const juce::String& reference) override;

    /** The root set here when it is a folder, else the project's audio-file folder. */
    juce::File getRootDirectory() override;

    void setRootDirectory (const juce::File& newRoot) override  { rootDirectory = newRoot; }

    /** The metadata keys of a file's first loop, as the audio pool stores them. */
    static const juce::Identifier numSampleLoopsId, loopStartId, loopEndId;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PooledAudioFileDataProvider)
};

} // namespace orvo
