// Feeds arbitrary bytes to the user-preset bank import as the bytes of a bank file, or as the
// tree stream inside one (the first byte picks which; the fuzzer then compresses it itself, so
// that mutations reach the import's checks rather than the decompressor). A bank
// that reads is imported into a preset folder of its own; the run fails when any file appears
// outside that folder, when a refused bank leaves anything behind, or when a bank that is
// taken writes anywhere but one new folder.
#include "engine/main_controller/presets/PresetCollection.h"
#include "engine/main_controller/presets/UserPresetBank.h"
#include "fuzz/FuzzCorpus.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
    enum Form : std::uint8_t
    {
        fileBytes = 0,
        treeStream,
        numForms
    };

    juce::MemoryBlock compress (const void* data, size_t size)
    {
        juce::MemoryOutputStream compressed;

        {
            juce::GZIPCompressorOutputStream zipper (compressed, 9);
            zipper.write (data, size);
        }

        return compressed.getMemoryBlock();
    }

    juce::ValueTree createSeedBank (const juce::String& firstPath = "Deep/Warm.preset")
    {
        juce::ValueTree bank (orvo::PresetCollection::collectionType);
        bank.setProperty (orvo::UserPresetBank::BankName, "Pads", nullptr);

        juce::Image picture (juce::Image::ARGB, 2, 2, true);
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (picture, png);
        bank.setProperty (orvo::UserPresetBank::CoverName, orvo::UserPresetBank::coverFileName, nullptr);
        bank.setProperty (orvo::UserPresetBank::CoverData, juce::Base64::toBase64 (png.getData(), png.getDataSize()), nullptr);
        bank.setProperty (orvo::UserPresetBank::CoverHash, orvo::UserPresetBank::getDigest (png.getMemoryBlock()), nullptr);

        for (auto path : { firstPath, juce::String ("Cold.preset") })
        {
            juce::ValueTree preset ("Preset");
            preset.setProperty ("Version", "1.0.0", nullptr);
            preset.setProperty (orvo::PresetCollection::filePathProperty, juce::String (path), nullptr);
            juce::ValueTree content ("Content");
            juce::ValueTree dropper ("Control");
            dropper.setProperty ("id", "SampleDropper", nullptr);
            dropper.setProperty ("value", "JSON{\"sampleMode\":\"embedded\",\"sourcePath\":\"\",\"audioData\":\"YWJj\",\"audioName\":\"abc.wav\","
                                          "\"audioHash\":\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\"}", nullptr);
            content.appendChild (dropper, nullptr);
            preset.appendChild (content, nullptr);
            bank.appendChild (preset, nullptr);
        }

        return bank;
    }

    struct Folders
    {
        Folders()
        {
            base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("user_preset_bank_fuzzer-" + juce::String ((int) getpid()));
            root = base.getChildFile ("Root");
            root.createDirectory();
        }

        ~Folders()    { base.deleteRecursively(); }

        juce::File base, root;
    };

    Folders& getFolders()
    {
        static Folders folders;
        return folders;
    }

    void check (const Folders& f, bool wasTaken)
    {
        for (const auto& file : f.base.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            if (file != f.root && ! file.isAChildOf (f.root))
                std::abort();

        // Hidden staging folders count too: a refused bank leaves nothing, a taken one its folder.
        const auto numTopLevel = f.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles)
                                   + f.root.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size();

        if (numTopLevel != (wasTaken ? 1 : 0))
            std::abort();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    juce::MemoryOutputStream stream;
    createSeedBank().writeToStream (stream);

    // A preset path 25,000 folders deep, which juce::File walks recursively.
    juce::MemoryOutputStream deep;
    createSeedBank (juce::String::repeatedString ("a/", 25000) + "Deep.preset").writeToStream (deep);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (fileBytes, compress (stream.getData(), stream.getDataSize())),
        FuzzCorpus::withChoice (treeStream, stream.getMemoryBlock()),
        FuzzCorpus::withChoice (treeStream, deep.getMemoryBlock()),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    auto& folders = getFolders();
    const auto file = folders.base.getChildFile ("input.vpa");

    if (data[0] % numForms == treeStream)
    {
        const auto compressed = compress (data + 1, size - 1);
        file.replaceWithData (compressed.getData(), compressed.getSize());
    }
    else
    {
        file.replaceWithData (data + 1, size - 1);
    }

    const auto result = orvo::UserPresetBank::importBankFile (folders.root, file);
    file.deleteFile();

    check (folders, ! result.hasProperty ("error"));
    folders.root.deleteRecursively();
    folders.root.createDirectory();
    return 0;
}
