#include "ui/multipage/elements/ArchiveTasks.h"

#include "engine/foundation/helpers/AudioFileReading.h"
#include "engine/foundation/helpers/PathDepth.h"
#include "ui/multipage/PropertyIds.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvo::multipage::factory
{

namespace
{
    constexpr int copyChunkSize = 65536;

    /** Writes one file entry beside its place and moves it there once complete. */
    juce::Result writeEntry (juce::ZipFile& zip, int index, const juce::File& destination, const BackgroundTask::WaitJob* j);

    /** The sizes the archive declares for its entries, added up. */
    juce::int64 getDeclaredSize (juce::ZipFile& zip)
    {
        juce::int64 total = 0;

        for (int i = 0; i < zip.getNumEntries(); ++i)
            total += juce::jmax ((juce::int64) 0, zip.getEntry (i)->uncompressedSize);

        return total;
    }
}

bool UnzipTask::isSafeRelativePath (const juce::String& path)
{
    if (path.isEmpty())
        return false;

    const auto first = path[0];

    if (first == '/' || first == '\\' || first == '~' || path[1] == ':')
        return false;

    for (const auto& part : juce::StringArray::fromTokens (path, "/\\", ""))
        if (part.trim() == "..")
            return false;

    return true;
}

juce::String UnzipTask::getEntryPath (const juce::String& entryName, bool skipFirstFolder)
{
    auto path = entryName.replaceCharacter ('\\', '/');

    if (skipFirstFolder)
        path = path.contains ("/") ? path.fromFirstOccurrenceOf ("/", false, false) : juce::String();

    return path;
}

bool UnzipTask::decodeFlac (const juce::File& flacFile)
{
    juce::FlacAudioFormat flac;
    juce::WavAudioFormat wav;

    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (flacFile.createInputStream().release(), true));

    // The header's length is a claim: a 218-byte archive claimed terabytes. It must fit what
    // the data can hold, and the WAV it makes must fit on the volume.
    if (reader == nullptr || ! AudioFileReading::claimsFit (*reader, flacFile.getSize()))
        return false;

    const auto wavBytes = reader->lengthInSamples * (juce::int64) reader->numChannels * (juce::int64) ((reader->bitsPerSample + 7) / 8);

    if (const auto free = flacFile.getBytesFreeOnVolume(); free > 0 && wavBytes > free)
        return false;

    const auto wavFile = flacFile.withFileExtension (".wav");
    bool complete = false;

    {
        juce::TemporaryFile partial (wavFile);
        std::unique_ptr<juce::OutputStream> out (partial.getFile().createOutputStream (16384));

        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), reader->sampleRate, reader->getChannelLayout(),
                                                                             (int) reader->bitsPerSample, reader->metadataValues, 0));

        if (writer == nullptr)
            return false;

        out.release();
        complete = writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples);
        writer.reset();
        complete = complete && partial.overwriteTargetFileWithTemporary();
    }

    if (complete)
    {
        reader.reset();
        flacFile.deleteFile();
    }

    return complete;
}

juce::Result UnzipTask::extract (juce::ZipFile& zip, const juce::File& target, const ExtractionOptions& options, WaitJob* j)
{
    auto* s = j != nullptr ? &j->getState() : nullptr;
    const auto n = zip.getNumEntries();
    juce::Array<juce::File> created;

    // A failure or a stop takes back the files this run created.
    const auto fail = [&created] (const juce::String& message)
    {
        for (int i = created.size(); --i >= 0;)
            created.getReference (i).deleteRecursively();

        return juce::Result::fail (message);
    };

    // Entries are held to their declared sizes, so these bound what the archive can write.
    if (const auto free = target.getBytesFreeOnVolume(); free > 0 && getDeclaredSize (zip) > free)
        return fail ("Not enough disk space to extract the archive into " + target.getFullPathName());

    for (int i = 0; i < n; ++i)
    {
        if ((j != nullptr && j->shouldExit()))
            return fail ("Aborted");

        if (j != nullptr)
            j->getProgress() = (double) i / (double) n;

        const auto* entry = zip.getEntry (i);

        // A name JUCE took in as broken UTF-8 has no reliable length or separators: path
        // operations on it may loop without end.
        if (const auto* raw = entry->filename.toRawUTF8(); ! juce::CharPointer_UTF8::isValidString (raw, (int) std::strlen (raw)))
            return fail ("An entry has a name that is not valid UTF-8");

        // Longer than any path the system takes; deep names would also recurse once per folder.
        if (entry->filename.length() > maxEntryNameLength)
            return fail ("Entry " + entry->filename.substring (0, 64) + "... has a name too long to extract");

        // Refused before any walk over its folders: juce::File recurses once per folder.
        if (PathDepth::isTooDeep (entry->filename))
            return fail (PathDepth::getTooDeepError (entry->filename));

        const auto path = getEntryPath (entry->filename, options.skipFirstFolder);

        if (path.isNotEmpty())
        {
            if (! isSafeRelativePath (path) || entry->isSymbolicLink)
                return fail ("Entry " + entry->filename.substring (0, 64) + " is outside the target directory");

            const auto destination = target.getChildFile (path);

            for (auto p = destination.getParentDirectory(); p != target; p = p.getParentDirectory())
            {
                if (! PathDepth::isInside (p, target) || p.isSymbolicLink())
                    return fail ("Entry " + entry->filename.substring (0, 64) + " is outside the target directory");
            }

            if (destination.isSymbolicLink())
                return fail ("Entry " + entry->filename.substring (0, 64) + " is outside the target directory");

            // The topmost folder this entry adds is what a rollback removes.
            auto topNew = destination;

            for (auto p = destination.getParentDirectory(); p != target && ! p.exists(); p = p.getParentDirectory())
                topNew = p;

            const auto existed = topNew.exists();

            // Recorded before writing: a failed write may already have made the folders.
            if (! existed)
                created.addIfNotAlreadyThere (topNew);

            if (path.endsWithChar ('/'))
            {
                if (! destination.createDirectory())
                    return fail ("Can't create directory " + destination.getFullPathName());
            }
            else if (options.overwrite || ! destination.exists())
            {
                if (const auto r = writeEntry (zip, i, destination, j); r.failed())
                    return fail (r.getErrorMessage());

                if (options.decodeFlac && destination.hasFileExtension (".flac"))
                {
                    if (decodeFlac (destination) && ! existed && topNew == destination)
                        created.addIfNotAlreadyThere (destination.withFileExtension (".wav"));
                }

                if (s != nullptr)
                {
                    s->addFileToLog (destination, true);
                    s->logMessage (MessageType::FileOperation, "  Uncompressing " + destination.getFullPathName()
                                                           + " (" + juce::String (entry->uncompressedSize / 1024) + "kB)");
                }
            }
        }

        if ((j != nullptr && j->shouldExit()))
            return fail ("Aborted");

        if (n < 10 && j != nullptr)
            j->wait (100);
    }

    return juce::Result::ok();
}

UnzipTask::UnzipTask (Dialog& d, int w, const juce::var& description)
    : BackgroundTask (d, w, description)
{
    job->taskFunction = [] (WaitJob& j)
    {
        auto& s = j.getState();
        const auto info = j.getInfo();
        const auto overwrite = (bool) info.getProperty (PropertyId::Overwrite, true);
        const auto target = j.getFileFromProperty (PropertyId::Target);
        const auto source = j.getFileFromProperty (PropertyId::Source);

        if (target == juce::File())
            return juce::Result::fail ("No target directory specified");

        std::unique_ptr<juce::ZipFile> zip;
        Asset::Ptr asset;
        const auto sourceIsFile = source.existsAsFile();

        if (! sourceIsFile)
        {
            asset = s.getAsset (info, PropertyId::Source);
            const auto isArchive = asset != nullptr && asset->type == Asset::Type::Archive;

            if (! isArchive)
            {
                if ((bool) info[PropertyId::SkipIfNoSource])
                {
                    s.logMessage (MessageType::FileOperation, "Skip extracting of nonexistent source " + source.getFullPathName());
                    return juce::Result::ok();
                }

                return juce::Result::fail (asset == nullptr ? "No source archive specified" : "Asset type is not an archive");
            }

            s.logMessage (MessageType::FileOperation, "Open zip file from asset with filename " + asset->filename);
        }

        s.logMessage (MessageType::FileOperation, "Create directory " + target.getFullPathName());

        if (const auto r = target.createDirectory(); r.failed())
            return r;

        if (sourceIsFile)
        {
            zip = std::make_unique<juce::ZipFile> (source);
            s.logMessage (MessageType::FileOperation, "Open zip file from " + source.getFullPathName());
        }
        else
        {
            zip = std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (asset->data, false), true);
        }

        ExtractionOptions options;
        options.overwrite = overwrite;
        options.skipFirstFolder = (bool) info[PropertyId::SkipFirstFolder];
        options.decodeFlac = (bool) info[PropertyId::DecodeFlac];

        if (const auto r = extract (*zip, target, options, &j); r.failed())
            return r;

        const auto n = zip->getNumEntries();
        s.logMessage (MessageType::FileOperation, "Unzip operation complete (" + juce::String (n) + " files)");

        if (sourceIsFile && (bool) info[PropertyId::Cleanup])
        {
            zip.reset();

            if (! source.deleteFile())
                return juce::Result::fail ("Can't delete source archive");
        }

        return juce::Result::ok();
    };
}

namespace
{
    juce::Result writeEntry (juce::ZipFile& zip, int index, const juce::File& destination, const BackgroundTask::WaitJob* j)
    {
        if (const auto r = destination.getParentDirectory().createDirectory(); r.failed())
            return r;

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

        if (in == nullptr)
            return juce::Result::fail ("Failed to open the zip file for reading");

        juce::TemporaryFile partial (destination);

        {
            auto out = partial.getFile().createOutputStream();

            if (out == nullptr)
                return juce::Result::fail ("Failed to write to target file: " + destination.getFullPathName());

            juce::HeapBlock<char> buffer (copyChunkSize);
            const auto declaredSize = zip.getEntry (index)->uncompressedSize;
            juce::int64 written = 0;

            for (;;)
            {
                if (j != nullptr && j->shouldExit())
                    return juce::Result::fail ("Aborted");

                const auto numRead = in->read (buffer.get(), copyChunkSize);

                if (numRead <= 0)
                    break;

                // The inflater reads on past the declared size: an entry that grows beyond it
                // is broken or a bomb.
                written += numRead;

                if (written > declaredSize)
                    return juce::Result::fail ("Entry " + zip.getEntry (index)->filename.substring (0, 64)
                                               + " is larger than the archive declares");

                if (! out->write (buffer.get(), (size_t) numRead))
                    return juce::Result::fail ("Failed to write to target file: " + destination.getFullPathName());
            }

            out->flush();

            if (out->getStatus().failed())
                return out->getStatus();
        }

        if (! partial.overwriteTargetFileWithTemporary())
            return juce::Result::fail ("Failed to write to target file: " + destination.getFullPathName());

        return juce::Result::ok();
    }
}

//==============================================================================
PemraDecoder::PemraDecoder (Dialog& d, int w, const juce::var& description)
    : BackgroundTask (d, w, description)
{
    job->taskFunction = [] (WaitJob& j)
    {
        auto& s = j.getState();
        const auto info = j.getInfo();
        const auto source = j.getFileFromProperty (PropertyId::Source);
        const auto target = j.getFileFromProperty (PropertyId::Target);

        if (target != juce::File() && ! target.isDirectory())
            target.createDirectory();

        if (source == juce::File())
            return juce::Result::fail ("No source archive specified");

        if (target == juce::File())
            return juce::Result::fail ("No target directory specified");

        double unused = 0.0, fileProgress = 0.0;
        const auto useTotal = (bool) info[PropertyId::UseTotalProgress];

        pemra::PemraArchiver::ExtractionOptions options;
        options.overwriteMode = 0;
        options.supportFullDynamics = (bool) info[PropertyId::SupportFullDynamics];
        options.archiveFile = source;
        options.targetDirectory = target;
        options.fileProgress = &fileProgress;
        options.partProgress = useTotal ? &unused : &j.getProgress();
        options.totalProgress = useTotal ? &j.getProgress() : &unused;

        pemra::PemraArchiver archiver (juce::Thread::getCurrentThread());
        archiver.setListener (&s);

        if (! archiver.extractSampleData (options))
            return juce::Result::fail ("PEMRA extraction failed");

        if ((bool) info[PropertyId::Cleanup])
        {
            const auto stem = source.getFileNameWithoutExtension() + ".";

            for (const auto& f : source.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
                if (f.getFileName().startsWith (stem) && f.getFileName().length() > stem.length())
                    f.deleteFile();
        }

        return juce::Result::ok();
    };
}

//==============================================================================
CopyAsset::CopyAsset (Dialog& d, int w, const juce::var& description)
    : BackgroundTask (d, w, description)
{
    job->taskFunction = [] (WaitJob& j)
    {
        auto& s = j.getState();
        const auto info = j.getInfo();
        auto asset = s.getAsset (info, PropertyId::Source);

        if (asset == nullptr)
            return juce::Result::fail ("Can't find asset");

        auto fileName = asset->filename;

        if (juce::File::isAbsolutePath (fileName))
            fileName = juce::File (fileName).getFileName();

        // Only a plain name: a stored name must not step out of the target.
        fileName = fileName.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);

        const auto target = j.getFileFromProperty (PropertyId::Target);

        if (target == juce::File())
            return juce::Result::fail ("No target directory specified");

        if (fileName.isEmpty() || fileName == "." || fileName == "..")
            return juce::Result::fail ("Write error: " + target.getChildFile (fileName).getFullPathName());

        const auto destination = target.getChildFile (fileName);
        s.logMessage (MessageType::FileOperation, "Trying to write asset " + asset->id + " to " + destination.getFullPathName());

        if (! target.isDirectory())
        {
            s.addFileToLog (target, true);

            if (target.createDirectory().failed())
                return juce::Result::fail ("Can't create directory " + target.getFullPathName());
        }

        const auto start = juce::Time::getMillisecondCounter();
        juce::TemporaryFile partial (destination);

        if (! asset->writeToFile (partial.getFile(), j.getProgress(), [&j] { return j.shouldExit(); })
            || ! partial.overwriteTargetFileWithTemporary())
            return juce::Result::fail ("Write error: " + destination.getFullPathName());

        if (juce::Time::getMillisecondCounter() - start < 500)
        {
            for (int i = 0; i < 100; ++i)
            {
                j.getProgress() = (double) i / 100.0;
                j.wait (10);
            }

            j.getProgress() = 1.0;
        }

        s.addFileToLog (destination, true);
        s.logMessage (MessageType::FileOperation, "... Done");
        return juce::Result::ok();
    };
}

//==============================================================================
CopySiblingFile::CopySiblingFile (Dialog& d, int w, const juce::var& description)
    : BackgroundTask (d, w, description)
{
    job->taskFunction = [] (WaitJob& j)
    {
        const auto source = j.getFileFromProperty (PropertyId::Source);
        const auto target = j.getFileFromProperty (PropertyId::Target);

        if (! target.isDirectory())
            return juce::Result::fail ("Target is not a directory");

        if (source.existsAsFile())
        {
            if (! source.copyFileTo (target.getChildFile (source.getFileName())))
                return juce::Result::fail ("Can't copy file to target");

            return juce::Result::ok();
        }

        if (source.isDirectory())
        {
            const auto files = source.findChildFiles (juce::File::findFiles, true, "*");
            target.getChildFile (source.getFileName()).createDirectory();

            for (const auto& f : files)
            {
                const auto destination = target.getChildFile (f.getRelativePathFrom (source.getParentDirectory()));
                destination.getParentDirectory().createDirectory();

                if (! f.copyFileTo (destination))
                    return juce::Result::fail ("Error at writing file " + destination.getFullPathName());
            }

            for (int i = 0; i < 30; ++i)
            {
                j.getProgress() = (double) i / 30.0;
                j.wait (30);
            }

            return juce::Result::ok();
        }

        return juce::Result::fail ("Can't find source file " + source.getFullPathName());
    };
}

} // namespace orvo::multipage::factory
