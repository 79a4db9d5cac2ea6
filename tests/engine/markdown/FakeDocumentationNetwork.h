/*
 * Registers itself as the DocumentationNetwork when constructed and registers null when destroyed,
 * so lifetimes must not overlap. Tests fill the maps, then read the counters.
 */
#pragma once

#include "engine/markdown/DocumentationNetwork.h"

#include <atomic>
#include <map>

namespace orvo::testing
{
    /** Answers the documentation's requests from memory and counts them; installed for the
        life of the object, so that no test reaches the network.
    */
    struct FakeDocumentationNetwork  : public DocumentationNetwork
    {
        FakeDocumentationNetwork()              { DocumentationNetwork::setInstance (this); }
        ~FakeDocumentationNetwork() override    { DocumentationNetwork::setInstance (nullptr); }

        bool canConnect (const juce::URL&, int) override
        {
            /* Counts first, then compares: with failingProbes at 2 the first two probes fail and
               the third connects. */
            return ++probes > failingProbes;
        }

        juce::String readEntireText (const juce::URL& address) override
        {
            ++requests;
            /* The key leaves out GET parameters; an unknown address answers with an empty text. */
            return answers[address.toString (false)].toString();
        }

        bool downloadToFile (const juce::URL& address, const juce::File& target,
                             const std::function<bool()>&, int) override
        {
            ++downloads;

            if (failDownloads)
                return false;

            /* An unknown address gives an empty block, for which replaceWithData deletes the
               target and still reports success. */
            const auto& block = files[address.toString (false)];
            return target.replaceWithData (block.getData(), block.getSize());
        }

        std::atomic<int> failingProbes { 0 };
        std::atomic<bool> failDownloads { false };
        std::atomic<int> probes { 0 }, requests { 0 }, downloads { 0 };
        std::map<juce::String, juce::MemoryBlock> files;
        std::map<juce::String, juce::var> answers;
    };
}
