#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <sys/resource.h>

namespace orvo::testing
{
    /** Makes the disk look full to this process while it lives: no file can grow beyond the
        given size, and a write past it fails with EFBIG (the signal that would end the process
        is ignored meanwhile). Save functions are called inside its scope to see what they do
        when the disk fills up in the middle of a file.
    */
    class ScopedFullDisk
    {
    public:
        explicit ScopedFullDisk (rlim_t maxFileSize = 4096)
        {
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            getrlimit (RLIMIT_FSIZE, &previousLimit);

            auto limit = previousLimit;
            limit.rlim_cur = maxFileSize;
            setrlimit (RLIMIT_FSIZE, &limit);
        }

        ~ScopedFullDisk()
        {
            setrlimit (RLIMIT_FSIZE, &previousLimit);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        rlimit previousLimit {};
        void (*previousHandler) (int) = nullptr;

        JUCE_DECLARE_NON_COPYABLE (ScopedFullDisk)
    };

    /** Bytes that are easy to tell apart from any other content of the same size. */
    inline juce::MemoryBlock makeDistinctBytes (size_t numBytes, juce::uint8 seed)
    {
        juce::MemoryBlock data (numBytes);

        for (size_t i = 0; i < numBytes; ++i)
            data[i] = (char) (juce::uint8) ((i * 31 + seed) % 251);

        return data;
    }

    /** The folder's file names, hidden ones included: shows stray temporary files. */
    inline juce::StringArray listFileNames (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    }
}
