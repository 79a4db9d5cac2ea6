// Feeds arbitrary bytes to the reader of an intermediate or encrypted expansion's data archive,
// as "info.vxi" (plain) or "info.vxp" (enciphered with the expansion key) reaches it from disk,
// and writes the user presets of what it reads into a folder. The first byte chooses whether the
// rest is deciphered. A read either fails with one of its texts or gives a named description;
// the presets never land outside their folder, and the scripts its full-instrument presets name
// come back from its script table within their bound.
#include "engine/foundation/compression/BuiltInDictionaryProviders.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionDataArchive.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using orvo::ExpansionDataArchive;

    // Both the seeds and the target make their cipher from this one key. With different keys the
    // enciphered seeds would not decipher in the run and would only reach the failure path.
    const juce::String fuzzKey ("fuzz key");

    // Packs the presets twice over: an inner tree with one entry per name is compressed and stored
    // as base64 in a property of an outer tree of the same type. Names go in verbatim, so a caller
    // can plant one that climbs out of its folder.
    juce::ValueTree presetChild (const juce::StringArray& fileNames)
    {
        juce::ValueTree presets (ExpansionDataArchive::userPresetsId);

        for (const auto& name : fileNames)
        {
            juce::ValueTree entry (ExpansionDataArchive::presetFileId), preset ("Preset");
            entry.setProperty (ExpansionDataArchive::fileNameId, name, nullptr);
            preset.setProperty ("Version", "1.0.0", nullptr);
            entry.appendChild (preset, nullptr);
            presets.appendChild (entry, nullptr);
        }

        juce::MemoryBlock compressed;
        // zstd data expands only with the dictionary it was compressed with, so presets take the
        // user preset dictionary here, while the scripts further down take none.
        zstd::ZCompressor<orvo::UserPresetDictionaryProvider> (zstd::ZCompressorBase::both, 19).compress (presets, compressed);

        juce::ValueTree child (ExpansionDataArchive::userPresetsId);
        child.setProperty (ExpansionDataArchive::dataId, compressed.toBase64Encoding(), nullptr);
        return child;
    }

    juce::ValueTree seedArchive (const juce::StringArray& fileNames)
    {
        juce::ValueTree info (orvo::Expansion::expansionInfoId);
        // A name is required: the target traps on any archive that reads successfully without one.
        info.setProperty (orvo::Expansion::nameId, "Strings", nullptr);
        info.setProperty ("Version", "1.0.0", nullptr);
        info.appendChild (presetChild (fileNames), nullptr);
        return info;
    }

    /** A full-instrument archive: presets whose nodes name the scripts of its table. */
    juce::ValueTree fullInstrumentArchive (const juce::BlowFish& cipher)
    {
        auto info = seedArchive ({ "Lead.preset" });
        juce::ValueTree scripts (orvo::Expansion::scriptTableId), presets (ExpansionDataArchive::presetsId);

        // Each hash goes into the script table and onto a node nested inside a preset, so the node
        // with 5 finds the table entry with 5, and 6 finds 6.
        for (int hash : { 5, 6 })
        {
            juce::MemoryBlock bytes;
            zstd::ZCompressor<zstd::NoDictionaryProvider<>> (zstd::ZCompressorBase::both, 19)
                .compress (juce::String ("Console.print(") + juce::String (hash) + ");", bytes);
            // Compression comes before encryption, and base64 last; restoring undoes these in
            // reverse. The scripts are encrypted even when the archive around them is written
            // plain.
            cipher.encrypt (bytes);

            juce::ValueTree entry ("Script");
            entry.setProperty (orvo::Expansion::hashId, hash, nullptr);
            entry.setProperty (orvo::Expansion::dataId, bytes.toBase64Encoding(), nullptr);
            scripts.appendChild (entry, nullptr);

            juce::ValueTree preset ("Processor"), child ("Processor");
            child.setProperty ("Script", hash, nullptr);
            preset.appendChild (child, nullptr);
            presets.appendChild (preset, nullptr);
        }

        info.appendChild (scripts, nullptr);
        info.appendChild (presets, nullptr);
        return info;
    }

    // The path is picked once, on the first call, and stays the same for the process. Picking it
    // creates nothing on disk; the target creates and deletes the folder for each input.
    const juce::File& scratchFolder()
    {
        static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getNonexistentChildFile ("expansion_data_archive_fuzz", "");
        return folder;
    }

    bool isOneOfTheReadTexts (const juce::String& message)
    {
        return message == ExpansionDataArchive::unparsableFileText || message == ExpansionDataArchive::unparsableTreeText;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto cipher = orvo::Expansion::createCipher (fuzzKey);
    const auto plain = ExpansionDataArchive::write (seedArchive ({ "Lead.preset", "Pads/Warm.preset" }), nullptr);
    const auto enciphered = ExpansionDataArchive::write (seedArchive ({ "Lead.preset" }), cipher.get());
    // From Expansion/UserPresets the second name resolves to Expansion/escaped.preset, beside the
    // preset folder, where the target's scan would trap on it.
    const auto unsafe = ExpansionDataArchive::write (seedArchive ({ "Lead.preset", "../escaped.preset" }), nullptr);
    // 25000 repeats of "a/" give a 50000 character path with as many folder levels.
    const auto deep = ExpansionDataArchive::write (seedArchive ({ "Lead.preset", juce::String::repeatedString ("a/", 25000) + "deep.preset" }), nullptr);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (0, plain),
        FuzzCorpus::withChoice (1, enciphered),
        FuzzCorpus::withChoice (0, unsafe),
        FuzzCorpus::withChoice (0, deep),
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (seedArchive ({ "Lead.preset" }).toXmlString())),
        FuzzCorpus::withChoice (0, ExpansionDataArchive::write (fullInstrumentArchive (*cipher), nullptr)),
        FuzzCorpus::withChoice (1, ExpansionDataArchive::write (fullInstrumentArchive (*cipher), cipher.get())),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto cipher = orvo::Expansion::createCipher (fuzzKey);

    // The choice byte must exist before it is read, and size - 1 would wrap around at zero. A
    // single byte passes on an empty block.
    if (size == 0)
        return 0;

    juce::ValueTree archive;
    // Only the lowest bit counts: 0 and 2 read as plain, 1 and 3 as enciphered.
    const auto r = ExpansionDataArchive::read (juce::MemoryBlock (data + 1, size - 1), (data[0] & 1) != 0 ? cipher.get() : nullptr, archive);

    if (r.failed())
    {
        // A failed read must also leave the tree invalid, so no half-read archive gets out.
        if (! isOneOfTheReadTexts (r.getErrorMessage()) || archive.isValid())
            __builtin_trap();

        return 0;
    }

    if (archive[orvo::Expansion::nameId].toString().isEmpty())
        __builtin_trap();

    // A ValueTree is a handle to shared data, so restoring into a copy keeps the archive as it was
    // read for the extraction below. The cipher is passed for plain archives too.
    auto presets = archive.getChildWithName (ExpansionDataArchive::presetsId).createCopy();
    const auto numScripts = ExpansionDataArchive::restoreEncryptedScripts (presets, archive.getChildWithName (orvo::Expansion::scriptTableId), cipher.get());

    if (numScripts < 0)
        __builtin_trap();

    const auto& scratch = scratchFolder();
    const auto presetFolder = scratch.getChildFile ("Expansion/UserPresets");
    // Clearing first means that whatever the scan finds came from this input. Only the parent
    // folder is made here, not the preset folder itself.
    scratch.deleteRecursively();
    scratch.getChildFile ("Expansion").createDirectory();

    ExpansionDataArchive::extractUserPresets (archive, presetFolder, true);

    // Nothing but the preset folder may appear beside it or above it.
    for (const auto& f : scratch.findChildFiles (juce::File::findFilesAndDirectories, true))
        if (f != presetFolder && ! f.isAChildOf (presetFolder) && f != scratch.getChildFile ("Expansion"))
            __builtin_trap();

    // A trap ends the process before this, leaving the extracted files on disk.
    scratch.deleteRecursively();
    return 0;
}
