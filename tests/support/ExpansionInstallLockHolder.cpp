// A second process for the bank-install lock tests. Arguments: the expansions folder, a file
// to create once the lock is owned, and a file whose existence keeps the lock held. Exits 0
// after holding the lock until that file was deleted (or 30 s passed), 1 when the lock was
// owned by someone else.
//
// With the arguments "--contend", the expansions folder, a count and a marker file, it takes
// and gives back the lock that many times as fast as it can, and while owning it creates the
// marker exclusively and deletes it again: several of these at once find the marker already
// there only when two of them owned the lock at the same time (exit 3). Prints how often it
// owned the lock and exits 0 otherwise.
#include "engine/project/expansions/ExpansionInstallLock.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    int contend (const juce::File& expansionsFolder, int count, const char* marker)
    {
        int owned = 0;

        for (int i = 0; i < count; ++i)
        {
            const orvo::ExpansionInstallLock lock (expansionsFolder);

            if (! lock.isOwned())
                continue;

            const auto fd = ::open (marker, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

            if (fd < 0)
                return 3;

            ::close (fd);
            ::usleep (50);
            ::unlink (marker);
            ++owned;
        }

        std::printf ("%d\n", owned);
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc == 5 && juce::String (argv[1]) == "--contend")
        return contend (juce::File (juce::String::fromUTF8 (argv[2])), std::atoi (argv[3]), argv[4]);

    if (argc != 4)
        return 2;

    const juce::File expansionsFolder (juce::String::fromUTF8 (argv[1]));
    const juce::File readyFile (juce::String::fromUTF8 (argv[2]));
    const juce::File holdFile (juce::String::fromUTF8 (argv[3]));

    const orvo::ExpansionInstallLock lock (expansionsFolder);

    if (! lock.isOwned())
        return 1;

    readyFile.create();

    for (int i = 0; i < 3000 && holdFile.exists(); ++i)
        juce::Thread::sleep (10);

    return 0;
}
