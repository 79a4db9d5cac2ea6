#pragma once

#include "engine/foundation/compression/ZCompressor.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo::testing
{
    /** A fresh folder in the temporary directory, deleted with the object. */
    struct DocsTestFolder
    {
        DocsTestFolder()
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("orvo_docs_test_" + juce::Uuid().toString()))
        {
            folder.createDirectory();
        }

        ~DocsTestFolder()                { folder.deleteRecursively(); }

        juce::File write (const juce::String& path, const juce::String& text) const
        {
            auto f = folder.getChildFile (path);
            f.getParentDirectory().createDirectory();
            f.replaceWithText (text);
            return f;
        }

        /** Writes the tree as a cache file: a zstd frame of the tree's binary form. */
        juce::File writeCache (const juce::String& name, const juce::ValueTree& tree) const
        {
            auto f = folder.getChildFile (name);
            zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
            compressor.compress (tree, f);
            return f;
        }

        juce::File folder;
    };
}
