// A second process for the bank-install lock tests. Arguments: the expansions folder, a file
// to create once the lock is owned, and a file whose existence keeps the lock held. Exits 0
// after holding the lock until that file was deleted (or 30 s passed), 1 when the lock was
// owned by someone else.
#include "engine/project/expansions/ExpansionInstallLock.h"

int main (int argc, char** argv)
{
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
