/*
 * Checks the bound on folders in a name, with the error that reports it, and the test for a file
 * lying inside a folder.
 */
#include "engine/foundation/helpers/PathDepth.h"

#include <gtest/gtest.h>

using orvo::PathDepth;

TEST (PathDepth, NamesDeeperThanTheBoundAreTooDeepAndTheErrorSaysSo)
{
    const auto deep = juce::String::repeatedString ("a/", 25000) + "x.wav";

    struct Case
    {
        juce::String name;
        bool tooDeep;
    };

    // A name with exactly maxFolders separators passes and one more fails; backslashes count as
    // slashes do.
    const Case cases[] = {
        { "x.wav", false },
        { juce::String::repeatedString ("a/", PathDepth::maxFolders) + "x.wav", false },
        { juce::String::repeatedString ("a/", PathDepth::maxFolders + 1) + "x.wav", true },
        { juce::String::repeatedString ("a\\", PathDepth::maxFolders + 1) + "x.wav", true },
        { deep, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PathDepth::isTooDeep (c.name), c.tooDeep) << c.name.length();

    // The error quotes the first 64 characters, 32 of the "a/" pairs, and not all 50,005.
    EXPECT_EQ (PathDepth::getTooDeepError (deep),
               "The name " + deep.substring (0, 64) + "... is more than 256 folders deep");
}

TEST (PathDepth, InsideAFolderIsBelowItAndNotTheFolderItselfOrASiblingWithItsNameAsPrefix)
{
    const juce::File folder ("/tmp/root");

    EXPECT_TRUE (PathDepth::isInside (folder.getChildFile ("a/b.wav"), folder));
    EXPECT_TRUE (PathDepth::isInside (folder.getChildFile ("b.wav"), juce::File ("/tmp/root/")));
    EXPECT_FALSE (PathDepth::isInside (folder, folder));
    // "/tmp/rootless" begins with "/tmp/root", so comparing plain prefixes would wrongly accept
    // it.
    EXPECT_FALSE (PathDepth::isInside (juce::File ("/tmp/rootless/b.wav"), folder));
    EXPECT_FALSE (PathDepth::isInside (juce::File ("/tmp/b.wav"), folder));
    // A folder without a path contains nothing.
    EXPECT_FALSE (PathDepth::isInside (folder.getChildFile ("b.wav"), juce::File()));

    // No recursion: a file 25,000 folders deep is answered.
    EXPECT_TRUE (PathDepth::isInside (folder.getChildFile (juce::String::repeatedString ("a/", 25000) + "x"), folder));
}
