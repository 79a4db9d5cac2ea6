// Feeds arbitrary bytes to the preset collection readers: a ".vpa" file's bytes or the text of
// a clipboard block (the first byte picks which). A collection that reads is imported into a
// folder of its own, answering every question with OK, and the run fails when any file
// appears outside that folder or a written preset does not read back as a preset load reads it.
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/main_controller/presets/PresetCollection.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
    enum Form : std::uint8_t
    {
        collectionFile = 0,
        clipboardText,
        numForms
    };

    juce::ValueTree createSeedCollection()
    {
        juce::ValueTree collection (orvo::PresetCollection::collectionType);

        for (auto path : { "Leads/Bright.preset", "Init.preset", "Block.preset" })
        {
            juce::ValueTree preset ("Preset");
            preset.setProperty ("Version", "1.0.0", nullptr);

            // A text under a name that a preset load reads as a block of bytes.
            if (juce::String (path) == "Block.preset")
                preset.setProperty ("base64:Data", "1.0.0", nullptr);

            preset.setProperty (orvo::PresetCollection::filePathProperty, juce::String (path), nullptr);
            juce::ValueTree content ("Content");
            content.appendChild (juce::ValueTree ("Control").setProperty ("id", "Knob1", nullptr).setProperty ("value", 0.5, nullptr), nullptr);
            preset.appendChild (content, nullptr);
            collection.appendChild (preset, nullptr);
        }

        return collection;
    }

    struct Folders
    {
        Folders()
        {
            base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("preset_collection_fuzzer-" + juce::String ((int) getpid()));
            root = base.getChildFile ("Root");
            category = root.getChildFile ("Category");
            category.createDirectory();

            orvo::MessageWithIcon::setAnswerProvider ([] (orvo::MessageWithIcon::WindowKind, const juce::String&, const juce::String&)
            {
                return juce::var (true);
            });
        }

        ~Folders()    { base.deleteRecursively(); }

        juce::File base, root, category;
    };

    Folders& getFolders()
    {
        static Folders folders;
        return folders;
    }

    /** Every file below the base folder must lie in the preset root, and every preset file
        written there must read as a preset load reads it.
    */
    void checkNothingLeftTheRoot (const Folders& f)
    {
        for (const auto& file : f.base.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        {
            if (file != f.root && ! file.isAChildOf (f.root))
                std::abort();

            if (file.existsAsFile() && file.hasFileExtension (".preset") && orvo::XmlReader::parse (file) == nullptr)
                std::abort();
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto collection = createSeedCollection();
    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream zipper (compressed, 9);
        collection.writeToStream (zipper);
    }

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (collectionFile, compressed.getMemoryBlock()),
        FuzzCorpus::withChoice (clipboardText, FuzzCorpus::fromText (orvo::PresetCollection::toClipboardText (collection))),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    auto& folders = getFolders();
    const juce::MemoryBlock bytes (data + 1, size - 1);
    juce::ValueTree collection;

    switch (data[0] % numForms)
    {
        case collectionFile:
        {
            auto file = folders.base.getChildFile ("input.vpa");
            file.replaceWithData (bytes.getData(), bytes.getSize());
            collection = orvo::PresetCollection::readCollectionFile (file);
            file.deleteFile();
            break;
        }

        case clipboardText:
        {
            // As the clipboard hands it over: the bytes as UTF-8, broken or not.
            const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
            orvo::PresetCollection::importFromText (folders.root, (data[0] & 0x80) != 0 ? folders.category : juce::File(), text);
            checkNothingLeftTheRoot (folders);
            folders.root.deleteRecursively();
            folders.category.createDirectory();
            return 0;
        }

        default:
            break;
    }

    if (collection.isValid())
    {
        // Alternate between the whole root and a flat import into the category.
        orvo::PresetCollection::importCollection (folders.root, (data[0] & 0x80) != 0 ? folders.category : juce::File(), collection);
        checkNothingLeftTheRoot (folders);
        folders.root.deleteRecursively();
        folders.category.createDirectory();
    }

    return 0;
}
