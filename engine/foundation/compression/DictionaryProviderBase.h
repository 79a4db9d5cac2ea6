#pragma once

#include <juce_core/juce_core.h>

namespace zstd
{

/** Hands a compressor the zstd dictionary it is bound to.

    A ZCompressor creates one provider instance in its constructor and asks it once for the
    dictionary bytes. The template parameter carries no meaning; the engine only ever uses
    the void form.
*/
template <typename Unused = void>
class DictionaryProviderBase
{
public:
    virtual ~DictionaryProviderBase() = default;

    /** The dictionary bytes; an empty block means no dictionary. */
    virtual juce::MemoryBlock createDictionary() = 0;
};

//==============================================================================
/** The provider of compressors that use no dictionary: pools of images, audio and MIDI
    files, pool files, MIDI sequences, layouts and script values.
*/
template <typename Unused = void>
class NoDictionaryProvider  : public DictionaryProviderBase<Unused>
{
public:
    juce::MemoryBlock createDictionary() override    { return {}; }
};

} // namespace zstd
