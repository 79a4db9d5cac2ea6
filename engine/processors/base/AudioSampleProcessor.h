#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/project/pools/PoolBase.h"

namespace orvo
{

/** The base of modules that play or process one audio file: it owns the file's data object,
    gives it the project's pooled loader and stores the reference with the sample and loop
    ranges in the module's state.

    The audio loop player and the wavetable resynthesis use it. Loading happens on the
    thread that restores or sets the file, never on the audio thread. It listens to the
    audio-file pool of the expansion that is current when it is built, or else of the project,
    and loads its file again when the pool reloads that entry.
*/
class AudioSampleProcessor  : public PoolBase::Listener,
                              public ProcessorWithSingleStaticExternalData
{
public:
    explicit AudioSampleProcessor (MainController* mc);
    ~AudioSampleProcessor() override;

    /** When the entry is the current file, the file is emptied and loaded again, so that the
        pool's new data is read. Message thread.
    */
    void poolEntryReloaded (PooledFileReference reference) override;

    /** The pool this processor listens to; null once that pool is gone. */
    PoolBase* getPool() const noexcept                      { return pool.get(); }

    /** The audio file of slot 0; no other slot exists. */
    MultiChannelAudioBuffer* getAudioFile (int index) override;

    //==============================================================================
    /** Writes "FileName", "min", "max", "loopStart" and "loopEnd" (absolute samples). */
    void saveToValueTree (juce::ValueTree& v) const;

    /** Loads "FileName", then applies the sample range (min, at least min) and, silently, the
        loop range (loopStart, at least loopStart). Missing numbers read as 0.
    */
    void restoreFromValueTree (const juce::ValueTree& v);

    //==============================================================================
    void setLoadedFile (const juce::String& reference)      { getBuffer().fromBase64String (reference); }
    juce::String getFileReference() const                   { return getBuffer().toBase64String(); }
    double getSampleRateForLoadedFile() const noexcept      { return getBuffer().getSampleRate(); }
    const juce::AudioSampleBuffer& getAudioSampleBuffer() const noexcept    { return getBuffer().getBuffer(); }

    MultiChannelAudioBuffer& getBuffer() const noexcept     { return *audioFile; }

    /** The integer value of the text, clamped into the current sample range. */
    int getConstrainedValue (const juce::String& text) const;

private:
    MultiChannelAudioBuffer::Ptr audioFile;
    juce::WeakReference<PoolBase> pool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSampleProcessor)
};

} // namespace orvo
