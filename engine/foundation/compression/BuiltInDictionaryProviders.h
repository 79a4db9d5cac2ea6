#pragma once

#include "engine/foundation/compression/DictionaryProviderBase.h"

namespace orvo
{

/** The four zstd dictionaries compiled into the program, one per kind of data. Each hands out
    a copy of its bytes; data compressed with one of them expands only with the same one.

    The byte tables are generated source (dictionaries/ beside this header), trained from
    synthetic samples of each kind by the dictionary trainer.
*/

/** Sample-map trees in the pools' data files. */
class SampleMapDictionaryProvider  : public zstd::DictionaryProviderBase<void>
{
public:
    juce::MemoryBlock createDictionary() override;
};

/** The embedded external-files tree (scripts, networks and other project files). */
class JavascriptDictionaryProvider  : public zstd::DictionaryProviderBase<void>
{
public:
    juce::MemoryBlock createDictionary() override;
};

/** The embedded module-tree preset. */
class PresetDictionaryProvider  : public zstd::DictionaryProviderBase<void>
{
public:
    juce::MemoryBlock createDictionary() override;
};

/** The factory user presets and those embedded in expansions. */
class UserPresetDictionaryProvider  : public zstd::DictionaryProviderBase<void>
{
public:
    juce::MemoryBlock createDictionary() override;
};

} // namespace orvo
