// Feeds arbitrary bytes to the readers behind the script's File object. The first byte picks
// the reader: a ZIP archive extracted as a preset bank or plainly (nothing may be written
// outside the target folder and no link made there may lead out; a bank writes only the names
// and sizes its layout allows), a file of an encrypted object, a JSON file or an XML file read
// as the File methods read them.
#include "fuzz/FuzzCorpus.h"
#include "scripting/objects/ScriptFile.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using namespace orvo;
    using ScriptingObjects::ScriptFile;

    enum Reader
    {
        bankArchive = 0,
        plainArchive,
        encryptedObject,
        jsonFile,
        xmlFile,
        numReaders
    };

    const juce::File& getRoot()
    {
        static const juce::File root = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-script-file-fuzz-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
            f.createDirectory();
            return f;
        }();

        return root;
    }

    juce::MemoryBlock withReader (Reader r, const juce::MemoryBlock& data)
    {
        juce::MemoryBlock mb;
        mb.append (&r, 1);
        mb.append (data.getData(), data.getSize());
        return mb;
    }

    /** A valid bank; stored entries (level 0) keep their data as it is, so that mutated size
        fields meet data of another length.
    */
    juce::MemoryBlock bankSeed (int compressionLevel = 6)
    {
        juce::ZipFile::Builder builder;
        const juce::uint8 cover[] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0, 0, 0, 32, 0, 0, 0, 32, 8, 6, 0, 0, 0, 0, 0, 0, 0 };

        builder.addEntry (new juce::MemoryInputStream ("{}", 2, true), compressionLevel, "manifest.json", juce::Time());
        builder.addEntry (new juce::MemoryInputStream (cover, sizeof (cover), true), 0, "cover.png", juce::Time());
        builder.addEntry (new juce::MemoryInputStream ("<Preset/>", 9, true), compressionLevel, "presets/A.preset", juce::Time());

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    /** An archive with a file and a link to it, so that link entries are mutated too; a
        deflated link lets a mutated size meet a target that inflates past it.
    */
    juce::MemoryBlock linkSeed (int linkCompressionLevel = 0)
    {
        const auto folder = getRoot().getChildFile ("link-seed");
        folder.getChildFile ("x.txt").replaceWithText ("x");
        juce::File::createSymbolicLink (folder.getChildFile ("l"), "x.txt", true);

        juce::ZipFile::Builder builder;
        builder.addFile (folder.getChildFile ("x.txt"), 6, "x.txt");
        builder.addFile (folder.getChildFile ("l"), linkCompressionLevel, "l");

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        folder.deleteRecursively (false);
        return out.getMemoryBlock();
    }

    /** Fails when anything besides the target folder appeared below the root, or when a link
        below the target leads out of it (or back to its own folder).
    */
    void checkNothingLeftTheTarget (const juce::File& target)
    {
        for (const auto& f : getRoot().findChildFiles (juce::File::findFilesAndDirectories, false))
            if (f != target)
                __builtin_trap();

        for (const auto& entry : juce::RangedDirectoryIterator (target, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            const auto f = entry.getFile();

            if (f.isSymbolicLink())
            {
                const auto linked = f.getParentDirectory().getChildFile (f.getNativeLinkedTarget());

                if (! linked.isAChildOf (target) || linked == f.getParentDirectory())
                    __builtin_trap();
            }
        }
    }

    /** Fails when a bank extraction wrote anything the bank layout does not allow, whatever its
        headers declared: another name, a link, a file above the entry limit or more in all.
    */
    void checkBankLimits (const juce::File& target)
    {
        using Extraction = ScriptFile::ZipExtractionThread;
        juce::int64 total = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (target, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::no))
        {
            const auto f = entry.getFile();
            const auto name = f.getRelativePathFrom (target);
            const auto isPreset = name.startsWith ("presets/") && name.endsWith (".preset")
                                   && ! name.fromFirstOccurrenceOf ("presets/", false, false).containsChar ('/');

            if (f.isSymbolicLink() || ! (name == "manifest.json" || name == "cover.png" || isPreset))
                __builtin_trap();

            total += f.getSize();

            if (f.getSize() > Extraction::maxBankEntrySize || total > Extraction::maxBankSize)
                __builtin_trap();
        }
    }

    void extractArchive (const juce::MemoryBlock& data, bool bank)
    {
        const auto target = getRoot().getChildFile ("target");
        target.deleteRecursively (false);
        target.createDirectory();

        juce::ZipFile zip (new juce::MemoryInputStream (data, false), true);
        std::atomic<int> done { 0 };
        ScriptFile::ZipExtractionThread::extract (zip, target, true, bank, {}, done);

        checkNothingLeftTheTarget (target);

        if (bank)
            checkBankLimits (target);

        target.deleteRecursively (false);
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto file = getRoot().getChildFile ("seed.dat");
    ScriptFile sf (nullptr, file);

    juce::DynamicObject::Ptr o = new juce::DynamicObject();
    o->setProperty ("a", 1);
    sf.writeEncryptedObject (juce::var (o.get()), "key");
    juce::MemoryBlock encrypted;
    file.loadFileAsData (encrypted);
    file.deleteFile();

    const juce::String json ("{\"a\": [1, 2, {\"b\": \"c\"}]}");
    const juce::String xml ("<Root a=\"1\"><Child value=\"2\"/><Child value=\"3\"/></Root>");

    FuzzCorpus::writeSeeds (*argc, *argv, { withReader (bankArchive, bankSeed()),
                                            withReader (bankArchive, bankSeed (0)),
                                            withReader (plainArchive, bankSeed()),
                                            withReader (plainArchive, linkSeed()),
                                            withReader (plainArchive, linkSeed (9)),
                                            withReader (encryptedObject, encrypted),
                                            withReader (jsonFile, juce::MemoryBlock (json.toRawUTF8(), json.getNumBytesAsUTF8())),
                                            withReader (xmlFile, juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8())) });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto reader = (Reader) (data[0] % numReaders);
    const juce::MemoryBlock bytes (data + 1, size - 1);

    switch (reader)
    {
        case bankArchive:       extractArchive (bytes, true); break;
        case plainArchive:      extractArchive (bytes, false); break;
        case encryptedObject:
        case jsonFile:
        case xmlFile:
        {
            const auto file = getRoot().getChildFile ("input.dat");
            file.replaceWithData (bytes.getData(), bytes.getSize());

            ScriptFile sf (nullptr, file);

            if (reader == encryptedObject)
                sf.loadEncryptedObject ("key");
            else if (reader == jsonFile)
                sf.loadAsObject();
            else
                sf.loadFromXmlFile();

            file.deleteFile();
            break;
        }
        case numReaders:
            break;
    }

    return 0;
}
