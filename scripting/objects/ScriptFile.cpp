/*
 * Gives scripts a file object around one path, with queries, disk changes, loading and saving of
 * text, JSON, encrypted JSON, XML, audio and MIDI, and jobs for hashing and unpacking. A script
 * call enters through a function registered in the constructor, passes the thread check in fileOf
 * and then reaches a member function or the wrapped path itself. The hash and the two started
 * extractions run on threads that the object owns; the script polls them through progress,
 * finished and error queries. The extraction with a callback is instead queued on the sample
 * loading thread and reports through status objects, but unpacks each entry with the same function
 * as the plain threaded one. Objects released on the audio thread are passed to a reaper thread,
 * because destroying them may mean waiting for a job. MIDI events can be loaded or written once a
 * converter has been installed.
 */
#include "scripting/objects/ScriptFile.h"

#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/processors/midi/player/MidiPlayer.h"
#include "engine/processors/midi/sequence/OrvoMidiSequence.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/pools/PoolHelpers.h"
#include "engine/project/pools/PooledFileReference.h"
#include "language/interpreter/ValueNesting.h"
#include "language/interpreter/ValueTreeConversion.h"
#include "scripting/objects/ProcessorHandle.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace orvo
{
namespace ScriptingObjects
{

namespace ScriptFileHelpers
{
    using V = juce::var;

    // Counted in UTF-8 bytes, not characters, so a key with accented letters reaches the limit
    // sooner than its length suggests.
    constexpr int maxKeyBytes = 72;
    constexpr const char* audioThreadError = "File operations can't be run on the audio thread";

    /** Every method does disk work or makes objects: a MIDI callback on the audio thread gets
        a script error instead.
    */
    ScriptFile& fileOf (ApiClass* a)
    {
        // The cast is unchecked: it relies on the functions being registered by ScriptFile's own
        // constructor, so the object they are called with is a ScriptFile.
        auto& sf = *static_cast<ScriptFile*> (a);

        if (ProcessorHandle::isOnAudioThread (sf.getScriptProcessor()))
            throw juce::String (audioThreadError);

        return sf;
    }

    // The new object takes over the processor and engine of its source, so it belongs to the same
    // script. The var holds the reference that keeps it alive.
    V newFile (const ScriptFile& source, const juce::File& file)
    {
        return V (new ScriptFile (source.getScriptProcessor(), file, source.getEngine()));
    }

    // Reading and writing must both build their cipher here, as data can be decrypted only with a
    // key that was shortened in the same way.
    juce::BlowFish makeCipher (const juce::String& key)
    {
        // A longer key is cut, not refused: of 100 bytes the first 72 are used, even if the cut
        // falls inside a multi-byte character.
        const auto numBytes = juce::jmin ((int) key.getNumBytesAsUTF8(), maxKeyBytes);

        // JUCE's cipher can't be keyed with nothing: an empty key is one zero byte, as the
        // script strings' own encryption has it.
        static const char zero = 0;
        return numBytes > 0 ? juce::BlowFish (key.toRawUTF8(), numBytes) : juce::BlowFish (&zero, 1);
    }

    /** A target given as a file object or as an absolute path. */
    juce::File targetOf (const V& value)
    {
        if (auto* f = ScriptFile::getFileOf (value))
            return *f;

        // A relative path is not accepted, as it would be resolved against the current working
        // directory. It ends in the empty file below, which callers compare with juce::File() to
        // detect a bad target.
        if (value.isString() && juce::File::isAbsolutePath (value.toString()))
            return juce::File (value.toString());

        return {};
    }

    // Accepts one file directly in the presets folder. "presets/a.preset" leaves "a.preset" with 8
    // characters and passes; "presets/.preset" leaves just the 7 of the extension and fails;
    // "presets/x/a.preset" fails for its second slash. The folder entry "presets/" lacks the
    // extension and fails too.
    bool isPresetName (const juce::String& name)
    {
        if (! name.startsWith ("presets/") || ! name.endsWith (".preset"))
            return false;

        const auto rest = name.fromFirstOccurrenceOf ("presets/", false, false);
        return rest.length() > (int) juce::String (".preset").length() && ! rest.containsChar ('/');
    }

    /** JUCE keeps an entry name's bytes as they are; its path functions step over a broken
        UTF-8 sequence by the lead byte alone, past a slash, and then see a folder that is its
        own parent (the check that an entry stays inside the target recurses for ever).
    */
    bool isValidUtf8Name (const juce::String& name)
    {
        // The check works on the raw bytes, since going through the string's own character
        // functions would already step over a broken sequence.
        const auto* raw = name.toRawUTF8();
        return juce::CharPointer_UTF8::isValidString (raw, (int) std::strlen (raw));
    }

    /** The formats of the audio-file pool; made for each call (a static one would outlive
        the leak detectors of its formats).
    */
    struct AudioFormats  : public juce::AudioFormatManager
    {
        AudioFormats()      { PoolHelpers::registerAudioFormats (*this); }
    };

    /** Reads the file through the audio-file pool's guarded reader. */
    bool readAudio (const juce::File& file, juce::AudioBuffer<float>& audio, juce::var& metadata)
    {
        juce::MemoryBlock bytes;

        // The whole file is loaded into memory before it is decoded, so the file is closed again
        // by the time the formats see the data.
        if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
            return false;

        AudioFormats formats;
        return PoolHelpers::loadData (bytes, false, audio, metadata, formats);
    }

    /** JUCE deletes the file when it is to be replaced by no bytes: no bytes still make an
        empty file, put in place the way JUCE puts other data.
    */
    bool replaceWithBytes (const juce::File& file, const juce::MemoryBlock& data)
    {
        if (! data.isEmpty())
            return file.replaceWithData (data.getData(), data.getSize());

        juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
        // TemporaryFile has just picked a name so far. The file must be created before it can take
        // the place of the target.
        return temp.getFile().create().wasOk() && temp.overwriteTargetFileWithTemporary();
    }

    // Each byte is widened before its shift: a plain byte would be promoted to int, and shifting
    // one of 0x80 or more by 24 would run into the sign bit. The bytes 00 00 04 00 give 1024.
    juce::uint32 bigEndian32 (const juce::uint8* p) noexcept
    {
        return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
    }
}

using namespace ScriptFileHelpers;

//==============================================================================
ScriptFile::HashThread::ProgressInputStream::ProgressInputStream (juce::InputStream& source, HashThread& owner)
    : inner (source), thread (owner)
{
}

// Claims the end of the data as soon as the thread is asked to stop. Together with read()
// returning 0 this ends the digest's read loop, which knows nothing of threads.
bool ScriptFile::HashThread::ProgressInputStream::isExhausted()
{
    return thread.threadShouldExit() || inner.isExhausted();
}

int ScriptFile::HashThread::ProgressInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (thread.threadShouldExit())
        return 0;

    const auto numRead = inner.read (destBuffer, maxBytesToRead);
    // A failed read may return a negative count, which must not lower the counter.
    bytesSinceUpdate += juce::jmax (0, numRead);

    // The position is published once per interval instead of after each small read by the digest.
    // The second condition publishes the remainder at the end, which may be shorter than an
    // interval.
    if (bytesSinceUpdate >= updateInterval || inner.isExhausted())
    {
        thread.bytesProcessed.store (inner.getPosition());
        bytesSinceUpdate = 0;
    }

    return numRead;
}

// The size is taken once, here. It is both the limit for the digest and the divisor for the
// progress, so a file that grows later is hashed up to this size and the progress stays within 1.
ScriptFile::HashThread::HashThread (const juce::File& fileToHash)
    : juce::Thread ("ORVO file hash"), file (fileToHash), totalBytes (fileToHash.getSize())
{
}

ScriptFile::HashThread::~HashThread()
{
    // Must happen in this destructor: run() uses the members, which are gone by the time the base
    // class is destroyed.
    stopThread (stopTimeoutMs);
}

// Leaves either a hash or an error text behind. Both are written before the finished flag, so a
// thread that sees the flag set can read the texts without a lock.
void ScriptFile::HashThread::run()
{
    juce::FileInputStream fis (file);

    if (fis.failedToOpen())
    {
        error = fis.getStatus().getErrorMessage();
        finished.store (true);
        return;
    }

    juce::BufferedInputStream buffered (fis, bufferSize);
    ProgressInputStream progressStream (buffered, *this);
    // The constructor does all the work, pulling the file through progressStream until totalBytes
    // are read or a stop is requested.
    const juce::SHA256 digest (progressStream, (size_t) totalBytes);

    // After a stop the digest covers just the bytes read so far, so it is dropped and an error set
    // instead.
    if (threadShouldExit())
    {
        error = "Hash operation cancelled";
    }
    else
    {
        hash = digest.toHexString();
        // Sets the exact total, so that a completed job reads as 1.0 whatever was published last.
        bytesProcessed.store (totalBytes);
    }

    finished.store (true);
}

//==============================================================================
ScriptFile::ZipExtractionThread::ZipExtractionThread (const juce::File& archiveToUse, const juce::File& targetDirectory,
                                                      bool overwrite, bool bankMode)
    : juce::Thread ("ORVO ZIP extraction"), archive (archiveToUse), target (targetDirectory),
      overwriteFiles (overwrite), bank (bankMode)
{
}

ScriptFile::ZipExtractionThread::~ZipExtractionThread()
{
    // Stops the job while the members that run() works with still exist.
    stopThread (stopTimeoutMs);
}

void ScriptFile::ZipExtractionThread::run()
{
    juce::ZipFile zip (archive);
    // Stored before the first entry is unpacked, as the progress query divides by it. Until then
    // it reports 0.
    numEntries.store (zip.getNumEntries());
    // An archive that can't be read has no entries, which extract() turns into an error text. As
    // with the hash, the text is written before the finished flag.
    error = extract (zip, target, overwriteFiles, bank, [this] { return threadShouldExit(); }, progress);
    finished.store (true);
}

// Overall progress by bytes while one entry is being unpacked. An entry of 400 bytes that is half
// done, with 100 bytes before it and 1000 in total, gives (400 * 0.5 + 100) / 1000 = 0.3.
double ScriptFile::getPartProgress (juce::int64 entrySize, double entryFraction, juce::int64 bytesBefore,
                                    juce::int64 totalSize) noexcept
{
    // Guards the division, for example when all entries declare a size of 0.
    if (totalSize <= 0)
        return 0.0;

    const auto done = (double) entrySize * juce::jlimit (0.0, 1.0, entryFraction) + (double) bytesBefore;
    return juce::jlimit (0.0, 1.0, done / (double) totalSize);
}

// Unpacks one entry below targetDirectory. The name and any link text are checked before anything
// on the disk is touched; then links already in the way are dealt with, and folders, links and
// files each take their own path. An existing file that is kept because overwrite is false counts
// as success. The caller may pass null for shouldStop and entryProgress.
juce::Result ScriptFile::ZipExtractionThread::uncompressEntry (juce::ZipFile& zip, int index, const juce::File& targetDirectory,
                                                               bool overwrite, const std::function<bool()>& shouldStop,
                                                               std::atomic<double>* entryProgress)
{
    const auto* e = zip.getEntry (index);

    if (e == nullptr)
        return juce::Result::fail ("Failed to open the zip file for reading");

    // Comes before every other use of the name, since the length, substring and path functions
    // below step through its characters.
    if (! isValidUtf8Name (e->filename))
        return juce::Result::fail ("An entry has a name that is not valid UTF-8");

    if (e->filename.length() > maxEntryNameLength)
        return juce::Result::fail ("Entry " + e->filename.substring (0, 64) + "... has a name too long to extract");

    // Backslashes become slashes first, so that the path check sees each folder step on every
    // platform: "a\\..\\b" is judged as "a/../b".
    const auto entryPath = e->filename.replaceCharacter ('\\', '/');

    // A name that is absolute, starts at a drive or the home folder, or steps up anywhere is
    // refused outright rather than resolved: "sub/../x" would stay inside, but a name like it
    // is never one a genuine archive needs, and a drive letter is only a folder name here
    // while it leaves the target on Windows.
    if (entryPath.isNotEmpty() && ! PooledFileReference::isSafeRelativePath (entryPath))
        return juce::Result::fail ("Entry " + entryPath.substring (0, 64) + " is outside the target directory");

    // Resolved only now that the name has passed the checks; a name with a root or a step upwards
    // never gets this far.
    const auto targetFile = targetDirectory.getChildFile (entryPath);

    // JUCE reads a link's target in one block of the declared size, which may be 4 GiB.
    if (e->isSymbolicLink && e->uncompressedSize > maxEntryNameLength)
        return juce::Result::fail ("Entry " + e->filename.substring (0, 64) + " is a link too long to extract");

    // A link that leads out would let every later read or write of the extracted files leave
    // the target (or never end, for a link to a device). A relative target without ".." stays
    // below the link's folder, through other such links too.
    juce::String linkTarget;

    if (e->isSymbolicLink)
    {
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

        if (in == nullptr)
            return juce::Result::fail ("Failed to open the zip file for reading");

        // Read up to one byte past the longest target, whatever the header declares: JUCE reads
        // an entry that declares no size to its end, which a deflated entry puts a thousand
        // times its own size away. The link is then made from exactly the text checked here.
        juce::HeapBlock<char> bytes (maxEntryNameLength + 1);
        int numBytes = 0;

        // A stream may return fewer bytes than asked for, so reading goes on until it ends or the
        // buffer is full. The buffer has one byte more than allowed: filling it proves that the
        // text is too long.
        while (numBytes <= maxEntryNameLength)
        {
            const auto numRead = in->read (bytes.get() + numBytes, maxEntryNameLength + 1 - numBytes);

            if (numRead <= 0)
                break;

            numBytes += numRead;
        }

        if (numBytes > maxEntryNameLength)
            return juce::Result::fail ("Entry " + e->filename.substring (0, 64) + " is a link too long to extract");

        linkTarget = juce::String::createStringFromData (bytes.get(), numBytes);

        // The same rule as for entry names, applied to the text of the link: a relative path
        // without steps upwards.
        if (! PooledFileReference::isSafeRelativePath (linkTarget))
            return juce::Result::fail ("Entry " + e->filename.substring (0, 64) + " is a link that leads outside the target directory");

        // A link to its own folder is a loop that a recursive copy or search would follow.
        const auto folder = targetFile.getParentDirectory();

        if (folder.getChildFile (linkTarget) == folder)
            return juce::Result::fail ("Entry " + e->filename.substring (0, 64) + " is a link to its own folder");
    }

    // Links already there: JUCE deletes an existing file before it looks for a linked folder
    // on the way (so it deletes the file behind the link), and it writes through a link at
    // the entry's own path whose target is missing.
    if (entryPath.isNotEmpty() && targetFile.isAChildOf (targetDirectory))
    {
        // Walks from the entry's folder up to the target folder, which is not tested itself. With
        // the target "out" and the entry "a/b/c.txt" it looks at "out/a/b" and then "out/a".
        for (auto p = targetFile.getParentDirectory(); p != targetDirectory && p.isAChildOf (targetDirectory); p = p.getParentDirectory())
            if (p.isSymbolicLink())
                return juce::Result::fail ("Parent directory leads through symlink for target file: " + targetFile.getFullPathName());

        // Concerns plain files only. A link entry replaces an existing link further down, and a
        // folder entry goes to JUCE.
        if (! e->isSymbolicLink && ! entryPath.endsWithChar ('/') && targetFile.isSymbolicLink())
        {
            // A link there counts as a file there: kept, or replaced by the entry itself.
            if (! overwrite)
                return juce::Result::ok();

            // Deleting a link removes the link itself and leaves what it points to alone.
            if (! targetFile.deleteFile())
                return juce::Result::fail ("Failed to write to target file: " + targetFile.getFullPathName());
        }
    }

    // A folder entry has no contents to copy, so JUCE's own function creates it. Names that are
    // empty or don't resolve below the target go there as well, and no code after this line has to
    // deal with them.
    if (entryPath.isEmpty() || entryPath.endsWithChar ('/') || ! targetFile.isAChildOf (targetDirectory))
        return zip.uncompressEntry (index, targetDirectory, overwrite);

    // As JUCE makes a link, but from the target read above (JUCE would read the entry again,
    // to its end). The times are left alone: set through the link they would go to its target.
    if (e->isSymbolicLink)
    {
        // Both tests are needed: exists() follows a link, so a link whose target is missing looks
        // like nothing at all.
        if (targetFile.exists() || targetFile.isSymbolicLink())
        {
            if (! overwrite)
                return juce::Result::ok();

            if (! targetFile.deleteFile())
                return juce::Result::fail ("Failed to write to target file: " + targetFile.getFullPathName());
        }

        // An archive need not list the folder before the things in it, or list it at all.
        if (! targetFile.getParentDirectory().createDirectory())
            return juce::Result::fail ("Failed to create target folder: " + targetFile.getParentDirectory().getFullPathName());

        if (! juce::File::createSymbolicLink (targetFile, linkTarget, true))
            return juce::Result::fail ("Failed to create symbolic link: " + linkTarget);

        return juce::Result::ok();
    }

    // A file is copied here in chunks, as JUCE would copy it in one go, so that a cancel is
    // seen inside a huge entry instead of only after it.
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

    if (in == nullptr)
        return juce::Result::fail ("Failed to open the zip file for reading");

    // A file that is overwritten is replaced only by a complete entry, written next to it
    // first: a cancel or a failed write leaves it as it was.
    std::unique_ptr<juce::TemporaryFile> replacement;

    if (targetFile.exists())
    {
        if (! overwrite)
            return juce::Result::ok();

        // An empty folder in the place of the file is removed. One that still holds something
        // can't be deleted this way, so the entry fails and the contents stay.
        if (targetFile.isDirectory())
        {
            if (! targetFile.deleteFile())
                return juce::Result::fail ("Failed to write to target file: " + targetFile.getFullPathName());
        }
        else
        {
            // The temporary lies in the folder of the target, so that taking its place is a rename
            // and not a second copy. Its destructor removes it if that never happens.
            replacement = std::make_unique<juce::TemporaryFile> (targetFile, juce::TemporaryFile::useHiddenFile);
        }
    }

    if (! targetFile.getParentDirectory().createDirectory())
        return juce::Result::fail ("Failed to create target folder: " + targetFile.getParentDirectory().getFullPathName());

    const auto written = replacement != nullptr ? replacement->getFile() : targetFile;

    {
        // The enclosing block closes the stream before the file is deleted, moved or given its
        // times below: buffered data is flushed, and Windows would refuse to delete or move an
        // open file.
        juce::FileOutputStream out (written);

        if (out.failedToOpen())
            return juce::Result::fail ("Failed to write to target file: " + targetFile.getFullPathName());

        juce::HeapBlock<char> buffer (copyChunkSize);
        juce::int64 numWritten = 0;

        for (;;)
        {
            // Asked before each chunk, so a cancel waits for one chunk at most.
            if (shouldStop != nullptr && shouldStop())
                break;

            const auto numRead = in->read (buffer.get(), copyChunkSize);

            if (numRead <= 0)
                break;

            if (! out.write (buffer.get(), (size_t) numRead))
                return juce::Result::fail ("Failed to write to target file: " + targetFile.getFullPathName());

            numWritten += numRead;

            // The declared size may be 0 or smaller than the real one: the first is skipped to
            // avoid a division by zero, the second held at 1.0. After 3 MB of 12 MB the value is
            // 0.25.
            if (entryProgress != nullptr && e->uncompressedSize > 0)
                entryProgress->store (juce::jmin (1.0, (double) numWritten / (double) e->uncompressedSize));
        }
    }

    // Half an entry is no file of the archive's: it goes (a replacement with its temporary).
    if (shouldStop != nullptr && shouldStop())
    {
        // The question is asked anew after the loop, so a stop that arrives after the last chunk
        // also counts as a cancel and removes the file. A target being replaced has not been
        // touched yet.
        if (replacement == nullptr)
            targetFile.deleteFile();

        return juce::Result::fail (cancelledError);
    }

    if (replacement != nullptr && ! replacement->overwriteTargetFileWithTemporary())
        return juce::Result::fail ("Failed to write to target file: " + targetFile.getFullPathName());

    // The times are set last, since both writing the file and swapping in the replacement would
    // change them.
    targetFile.setCreationTime (e->fileTime);
    targetFile.setLastModificationTime (e->fileTime);
    targetFile.setLastAccessTime (e->fileTime);
    return juce::Result::ok();
}

// Checks the whole table of contents before a bank is unpacked: one manifest, one cover and
// otherwise presets, with no links and bounded sizes. Returns an empty string if the layout is
// accepted. The sizes are those the archive declares; extract() holds the real data to them.
juce::String ScriptFile::ZipExtractionThread::checkBankLayout (const juce::ZipFile& zip)
{
    const auto num = zip.getNumEntries();
    const juce::String invalid ("Invalid or oversized preset bank");

    if (num > maxBankEntries)
        return invalid;

    juce::StringArray names;
    juce::int64 totalSize = 0;
    bool hasManifest = false, hasCover = false;

    for (int i = 0; i < num; ++i)
    {
        const auto* e = zip.getEntry (i);

        if (e == nullptr || e->isSymbolicLink || e->uncompressedSize > maxBankEntrySize)
            return invalid;

        totalSize += e->uncompressedSize;

        // Tested after each addition, so the sum passes the limit by one entry at most and can't
        // grow until it overflows.
        if (totalSize > maxBankSize)
            return invalid;

        const auto& name = e->filename;

        if (! isValidUtf8Name (name))
            return invalid;

        // Refused here and not converted as in uncompressEntry: a bank's names are compared and
        // used exactly as they are stored.
        if (name.contains ("..") || name.containsChar ('\\') || name.containsChar (':'))
            return invalid;

        // Compared without regard to case, because "presets/A.preset" and "presets/a.preset" are
        // the same file on many Windows and macOS volumes and the second would replace the first.
        if (names.contains (name, true))
            return invalid;

        names.add (name);

        if (name == "manifest.json")
            hasManifest = true;
        else if (name == "cover.png")
            hasCover = true;
        else if (! isPresetName (name))
            return invalid;
    }

    // Has its own message, as the archive broke no other rule and just lacks a required part. A
    // duplicate can't stand in for the missing one, since repeated names were refused above.
    if (! hasManifest || ! hasCover)
        return "Missing bank manifest or cover";

    return {};
}

// Looks at the start of the PNG alone and decodes nothing. The signature takes 8 bytes and the
// chunk's length 4, so the chunk's type is at 12, the width at 16 and the height at 20, which
// makes 24 bytes the least that is needed.
juce::String ScriptFile::ZipExtractionThread::checkBankCover (const juce::MemoryBlock& data)
{
    static const juce::uint8 signature[] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());

    // The size is tested first, as the two comparisons after it read from the data.
    if (data.getSize() < 24 || std::memcmp (bytes, signature, sizeof (signature)) != 0
         || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return "Invalid PNG cover";

    const auto width = bigEndian32 (bytes + 16);
    const auto height = bigEndian32 (bytes + 20);

    // The values stay unsigned: one with its top bit set is seen as huge and refused, not taken
    // for a negative number.
    if (width < 1 || width > (juce::uint32) maxCoverSize || height < 1 || height > (juce::uint32) maxCoverSize)
        return "Cover exceeds 1024 pixels";

    return {};
}

// Unpacks the entries in their order and stops at the first failure. Returns an empty string on
// success and otherwise the text to show. Entries written before a failure or a cancel stay on the
// disk. In bank mode overwrite plays no part, and a stop is noticed between entries only.
juce::String ScriptFile::ZipExtractionThread::extract (juce::ZipFile& zip, const juce::File& targetDirectory, bool overwrite,
                                                       bool bankMode, const std::function<bool()>& shouldStop,
                                                       std::atomic<int>& entriesDone)
{
    const auto num = zip.getNumEntries();

    if (num <= 0)
        return "The ZIP archive is empty or invalid";

    // Done before the first write, so a bank with a wrong layout leaves nothing in the target.
    if (bankMode)
        if (auto layoutError = checkBankLayout (zip); layoutError.isNotEmpty())
            return layoutError;

    for (int i = 0; i < num; ++i)
    {
        if (shouldStop != nullptr && shouldStop())
            return cancelledError;

        if (! bankMode)
        {
            const auto r = uncompressEntry (zip, i, targetDirectory, overwrite, shouldStop);

            if (r.failed())
                return r.getErrorMessage();
        }
        else
        {
            const auto* e = zip.getEntry (i);
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));

            if (e == nullptr || in == nullptr)
                return "Unreadable bank entry";

            // The loop below trusts the data no further than this size, which checkBankLayout has
            // already held to its limit.
            const auto declared = e->uncompressedSize;
            juce::MemoryBlock data;
            char chunk[bankReadChunk];

            for (;;)
            {
                const auto numRead = in->read (chunk, bankReadChunk);

                if (numRead <= 0)
                    break;

                // Tested before the chunk is appended, so the block never grows beyond the
                // declared size. With 1000 bytes declared and 900 read, a chunk of 200 would make
                // 1100 and ends the extraction.
                if ((juce::int64) data.getSize() + numRead > declared)
                    return "Bank entry exceeds declared size";

                data.append (chunk, (size_t) numRead);
            }

            if ((juce::int64) data.getSize() < declared)
                return "Truncated bank entry";

            // The cover is checked while it is still in memory, so a refused one is not written.
            if (e->filename == "cover.png")
                if (auto coverError = checkBankCover (data); coverError.isNotEmpty())
                    return coverError;

            const auto targetFile = targetDirectory.getChildFile (e->filename);

            // The names were checked above; a link inside the target could still lead out.
            if (! targetFile.isAChildOf (targetDirectory) || ! targetFile.getParentDirectory().createDirectory()
                 || ! replaceWithBytes (targetFile, data))
                return "Could not write bank entry";
        }

        // Counts finished entries: i + 1 reaches the number of entries after the last one, and the
        // progress 1.0.
        entriesDone.store (i + 1);
    }

    return {};
}

//==============================================================================
//==============================================================================
/** Destroys the file objects that the audio thread hands off: they are pushed onto a lock-free
    list there (no allocation, no lock) and a thread of its own takes them off and destroys
    them, waiting for their jobs. The thread starts with the first file object, on the thread
    that makes it, and polls, as waking it would need a lock on the audio thread.
*/
class ScriptFileReaper
{
public:
    // Made on first use and kept until the process ends, when its destructor joins the thread.
    static ScriptFileReaper& get()
    {
        static ScriptFileReaper reaper;
        return reaper;
    }

    void add (ScriptFile* f) noexcept
    {
        // The order of loading is relaxed because the head is merely stored in f and not looked
        // into here.
        auto* head = pending.load (std::memory_order_relaxed);

        // If another thread has changed the head in the meantime, the exchange fails and puts the
        // new head into the local variable, so the link has to be set again on each round. The
        // release order makes that link visible to the thread that takes the list.
        do
            f->nextToDestroy = head;
        while (! pending.compare_exchange_weak (head, f, std::memory_order_release, std::memory_order_relaxed));
    }

    // Looks at both places an object can be: still on the list, or taken off it and not yet
    // destroyed.
    bool hasPending() const noexcept    { return pending.load (std::memory_order_acquire) != nullptr || destroying.load(); }

private:
    ScriptFileReaper()
        : thread ([this]
          {
              while (! shouldEnd.load())
              {
                  destroyPending();
                  std::this_thread::sleep_for (std::chrono::milliseconds (pollIntervalMs));
              }

              // One more pass after the loop, for objects that were added during the last sleep.
              destroyPending();
          })
    {
    }

    ~ScriptFileReaper()
    {
        shouldEnd.store (true);
        thread.join();
    }

    void destroyPending()
    {
        // Raised before the list is emptied, so that hasPending() doesn't report that all is done
        // while the objects taken off are still waiting.
        destroying.store (true);

        // Takes the whole list in one step. As single nodes are never popped, a node that is freed
        // and reused at the same address can't confuse add().
        for (auto* f = pending.exchange (nullptr, std::memory_order_acquire); f != nullptr;)
        {
            // The link lies inside the object, so it must be read before the object is destroyed.
            auto* next = f->nextToDestroy;
            f->~ScriptFile();
            ::operator delete (static_cast<void*> (f));
            f = next;
        }

        destroying.store (false);
    }

    static constexpr int pollIntervalMs = 20;

    // These must stay declared above the thread. Members are initialised in the order of
    // declaration, and the thread reads them as soon as it starts.
    std::atomic<ScriptFile*> pending { nullptr };
    std::atomic<bool> shouldEnd { false }, destroying { false };
    std::thread thread;
};

//==============================================================================
ScriptFile::ScriptFile (ScriptEngineOwner* owner, const juce::File& fileToUse, OrvoJavascriptEngine* engineToUse)
    : ConstScriptingObject (owner, 0), f (fileToUse), engine (engineToUse)
{
    // Started here, off the audio thread, before the audio thread may need it.
    ScriptFileReaper::get();

    // Navigation and queries.
    addFunction1 ("getChildFile", [] (ApiClass* a, V name) -> V { auto& s = fileOf (a); return newFile (s, s.f.getChildFile (name.toString())); });
    // The functions capture nothing and find their object through the first argument. Going
    // through fileOf is what applies the audio thread check, so a new function has to do the same.
    addFunction0 ("getParentDirectory", [] (ApiClass* a) -> V { auto& s = fileOf (a); return newFile (s, s.f.getParentDirectory()); });
    // The false asks for a plain number without brackets: next to an existing take.wav it names
    // take2.wav. A path that is still free comes back as it is.
    addFunction0 ("getNonExistentSibling", [] (ApiClass* a) -> V { auto& s = fileOf (a); return newFile (s, s.f.getNonexistentSibling (false)); });
    addFunction1 ("createDirectory", [] (ApiClass* a, V name) -> V
    {
        auto& s = fileOf (a);
        const auto child = s.f.getChildFile (name.toString());

        // A failure isn't reported here. The script gets the object in either case and can ask it
        // with isDirectory().
        if (! child.isDirectory())
            child.createDirectory();

        return newFile (s, child);
    });

    addFunction0 ("getRedirectedFolder", [] (ApiClass* a) -> V
    {
        auto& s = fileOf (a);
        const auto target = s.getRedirectedFolder();
        // Without a redirection the script gets this same object back and not a second one for the
        // same path.
        return target == s.f ? V (&s) : newFile (s, target);
    });

    addFunction1 ("toString", [] (ApiClass* a, V format) -> V { return fileOf (a).toString ((int) format); });
    addFunction0 ("getSize", [] (ApiClass* a) -> V { return fileOf (a).f.getSize(); });
    addFunction0 ("getBytesFreeOnVolume", [] (ApiClass* a) -> V { return fileOf (a).f.getBytesFreeOnVolume(); });
    addFunction0 ("isFile", [] (ApiClass* a) -> V { return fileOf (a).f.existsAsFile(); });
    addFunction0 ("isDirectory", [] (ApiClass* a) -> V { return fileOf (a).f.isDirectory(); });
    addFunction0 ("hasWriteAccess", [] (ApiClass* a) -> V { return fileOf (a).hasWriteAccess(); });
    addFunction2 ("isChildOf", [] (ApiClass* a, V other, V sub) -> V { return fileOf (a).isChildOf (other, (bool) sub); });
    addFunction1 ("isSameFileAs", [] (ApiClass* a, V other) -> V { return fileOf (a).isSameFileAs (other); });
    addFunction1 ("getRelativePathFrom", [] (ApiClass* a, V other) -> V { return fileOf (a).getRelativePathFrom (other); });
    addFunction1 ("toReferenceString", [] (ApiClass* a, V type) -> V { return fileOf (a).toReferenceString (type.toString()); });

    // Changes on the disk.
    addFunction1 ("copy", [] (ApiClass* a, V target) -> V { return fileOf (a).copy (target); });
    addFunction1 ("copyDirectory", [] (ApiClass* a, V target) -> V { return fileOf (a).copyDirectory (target); });
    addFunction0 ("deleteFileOrDirectory", [] (ApiClass* a) -> V { return fileOf (a).deleteFileOrDirectory(); });
    addFunction1 ("move", [] (ApiClass* a, V target) -> V { return fileOf (a).move (target); });
    addFunction1 ("rename", [] (ApiClass* a, V name) -> V { return fileOf (a).rename (name.toString()); });
    // fileOf is called for its thread check alone. The answer is false, and the permission stays
    // as it was.
    addFunction1 ("setExecutePermission", [] (ApiClass* a, V) -> V { fileOf (a); return false; });
    addFunction2 ("setReadOnly", [] (ApiClass* a, V readOnly, V recursive) -> V
    {
        fileOf (a).f.setReadOnly ((bool) readOnly, (bool) recursive);
        return V::undefined();
    });

    addFunction0 ("show", [] (ApiClass* a) -> V
    {
        // The path is copied, so the call that runs later on the message thread doesn't depend on
        // this object, which may be gone by then.
        const auto file = fileOf (a).f;
        juce::MessageManager::callAsync ([file] { file.revealToUser(); });
        return V::undefined();
    });

    // A file a script names may have been downloaded or written by it: nothing is launched.
    addFunction1 ("startAsProcess", [] (ApiClass* a, V) -> V { fileOf (a); return false; });

    // Contents.
    addFunction0 ("loadAsString", [] (ApiClass* a) -> V { return fileOf (a).loadAsString(); });
    addFunction0 ("loadAsObject", [] (ApiClass* a) -> V { return fileOf (a).loadAsObject(); });
    addFunction1 ("writeString", [] (ApiClass* a, V text) -> V { return fileOf (a).writeString (text.toString()); });
    addFunction1 ("writeObject", [] (ApiClass* a, V data) -> V { return fileOf (a).writeObject (data); });
    addFunction0 ("loadAsBase64String", [] (ApiClass* a) -> V { return fileOf (a).loadAsBase64String(); });
    addFunction1 ("writeFromBase64String", [] (ApiClass* a, V text) -> V { return fileOf (a).writeFromBase64String (text.toString()); });
    addFunction2 ("writeEncryptedObject", [] (ApiClass* a, V data, V key) -> V { return fileOf (a).writeEncryptedObject (data, key.toString()); });
    addFunction1 ("loadEncryptedObject", [] (ApiClass* a, V key) -> V { return fileOf (a).loadEncryptedObject (key.toString()); });
    addFunction0 ("loadFromXmlFile", [] (ApiClass* a) -> V { return fileOf (a).loadFromXmlFile(); });
    addFunction2 ("writeAsXmlFile", [] (ApiClass* a, V data, V tag) -> V { return fileOf (a).writeAsXmlFile (data, tag.toString()); });
    addFunction0 ("getHash", [] (ApiClass* a) -> V { return fileOf (a).getHash(); });
    addFunction0 ("loadAsAudioFile", [] (ApiClass* a) -> V { return fileOf (a).loadAsAudioFile(); });
    addFunction0 ("loadAudioMetadata", [] (ApiClass* a) -> V { return fileOf (a).loadAudioMetadata(); });
    addFunction3 ("writeAudioFile", [] (ApiClass* a, V data, V rate, V bits) -> V { return fileOf (a).writeAudioFile (data, (double) rate, (int) bits); });
    addFunction0 ("loadMidiMetadata", [] (ApiClass* a) -> V { return fileOf (a).loadMidiMetadata(); });
    addFunction1 ("loadAsMidiFile", [] (ApiClass* a, V track) -> V { return fileOf (a).loadAsMidiFile ((int) track); });
    addFunction2 ("writeMidiFile", [] (ApiClass* a, V events, V metadata) -> V { return fileOf (a).writeMidiFile (events, metadata); });

    // The hash job.
    addFunction0 ("startHash", [] (ApiClass* a) -> V { return fileOf (a).startHash(); });
    addFunction0 ("cancelHash", [] (ApiClass* a) -> V { fileOf (a).cancelHash(); return V::undefined(); });
    addFunction0 ("getHashProgress", [] (ApiClass* a) -> V { return fileOf (a).getHashProgress(); });
    addFunction0 ("isHashFinished", [] (ApiClass* a) -> V { return fileOf (a).isHashFinished(); });
    addFunction0 ("getHashResult", [] (ApiClass* a) -> V { return fileOf (a).getHashResult(); });
    addFunction0 ("getHashError", [] (ApiClass* a) -> V { return fileOf (a).getHashError(); });

    // Archives.
    addFunction0 ("getNumZippedItems", [] (ApiClass* a) -> V { return fileOf (a).getNumZippedItems(); });
    addFunction2 ("startZipExtraction", [] (ApiClass* a, V target, V overwrite) -> V { return fileOf (a).startZipExtraction (target, (bool) overwrite); });
    addFunction1 ("startLumoBankExtraction", [] (ApiClass* a, V target) -> V { return fileOf (a).startLumoBankExtraction (target); });
    addFunction0 ("cancelZipExtraction", [] (ApiClass* a) -> V { fileOf (a).cancelZipExtraction(); return V::undefined(); });
    addFunction0 ("getZipExtractionProgress", [] (ApiClass* a) -> V { return fileOf (a).getZipExtractionProgress(); });
    addFunction0 ("isZipExtractionFinished", [] (ApiClass* a) -> V { return fileOf (a).isZipExtractionFinished(); });
    addFunction3 ("extractZipFile", [] (ApiClass* a, V target, V overwrite, V callback) -> V
    {
        // The result is dropped, so the script can't tell from the call itself whether the task
        // was queued; it learns about the extraction through its callback.
        fileOf (a).extractZipFile (target, (bool) overwrite, callback);
        return V::undefined();
    });

    addFunction0 ("getZipExtractionError", [] (ApiClass* a) -> V { return fileOf (a).getZipExtractionError(); });
}

// With a destroying delete the destructor has not run when this is called, so the object is still
// whole and can be handed over. Both paths, here and in the reaper, must therefore call the
// destructor themselves and then free the memory.
void ScriptFile::operator delete (ScriptFile* p, std::destroying_delete_t)
{
    if (ProcessorHandle::isOnAudioThread (p->getScriptProcessor()))
    {
        ScriptFileReaper::get().add (p);
        return;
    }

    p->~ScriptFile();
    ::operator delete (static_cast<void*> (p));
}

bool ScriptFile::hasObjectsWaitingForDestruction() noexcept
{
    return ScriptFileReaper::get().hasPending();
}

ScriptFile::~ScriptFile()
{
    // The threads' destructors stop them.
    hashThread.reset();
    extractionThread.reset();
}

juce::Identifier ScriptFile::getObjectName() const
{
    static const juce::Identifier id ("File");
    return id;
}

// Returns null for a value that holds no file object. The pointer leads into that object, so it
// may be used only as long as the value keeps the object alive.
const juce::File* ScriptFile::getFileOf (const juce::var& value)
{
    if (auto* sf = dynamic_cast<ScriptFile*> (value.getObject()))
        return &sf->f;

    return nullptr;
}

//==============================================================================
juce::String ScriptFile::toString (int formatType) const
{
    switch (formatType)
    {
        case FullPath:          return f.getFullPathName();
        case NoExtension:       return f.getFileNameWithoutExtension();
        case OnlyExtension:     return f.getFileExtension();
        case Filename:          return f.getFileName();
        default:                return {};
    }
}

// Takes a file object only; a path given as a string returns false, unlike the targets of the
// extraction functions.
bool ScriptFile::copy (const juce::var& target) const
{
    if (auto* t = getFileOf (target))
        return f.copyFileTo (*t);

    return false;
}

bool ScriptFile::copyDirectory (const juce::var& target) const
{
    if (auto* t = getFileOf (target))
        return f.isDirectory() && f.copyDirectoryTo (*t);

    return false;
}

bool ScriptFile::deleteFileOrDirectory() const
{
    // JUCE counts deleting something that doesn't exist as a success. This test makes the script
    // see false instead.
    if (! f.isDirectory() && ! f.existsAsFile())
        return false;

    // The false means that links are not followed: a link inside the folder is removed, while the
    // folder it points to keeps its contents.
    return f.deleteRecursively (false);
}

// The object keeps its old path after a successful move, so the script has to go on with the
// target object. The same holds for rename().
bool ScriptFile::move (const juce::var& target)
{
    if (auto* t = getFileOf (target))
        return f.moveFileTo (*t);

    report ("target is not a file");
    return false;
}

bool ScriptFile::rename (const juce::String& newName)
{
    // A sibling is meant: a name with a folder part would move the file elsewhere.
    if (newName.isEmpty() || newName.containsAnyOf ("/\\") || newName == "." || newName == "..")
        return false;

    // The extension is added here, so the name is expected without it: "mix" turns take.wav into
    // mix.wav. A sibling that already has that name is deleted by the move.
    return f.moveFileTo (f.getSiblingFile (newName + f.getFileExtension()));
}

bool ScriptFile::isChildOf (const juce::var& other, bool checkSubdirectories) const
{
    // With the flag any depth counts, without it just the direct parent: "a/b/c.wav" is a child of
    // "a" in the first case only.
    if (auto* o = getFileOf (other))
        return checkSubdirectories ? f.isAChildOf (*o) : f.getParentDirectory() == *o;

    return false;
}

bool ScriptFile::isSameFileAs (const juce::var& other) const
{
    auto* o = getFileOf (other);
    return o != nullptr && *o == f;
}

bool ScriptFile::hasWriteAccess() const
{
    return f.hasWriteAccess();
}

juce::String ScriptFile::getRelativePathFrom (const juce::var& other)
{
    auto* o = getFileOf (other);

    if (o == nullptr)
    {
        report ("otherFile is not a file");
        return {};
    }

    if (! o->isDirectory())
        report ("otherFile is not a directory");

    // Slashes on every platform, so that a path stored by a script on Windows can be used
    // elsewhere.
    return f.getRelativePathFrom (*o).replaceCharacter ('\\', '/');
}

juce::File ScriptFile::getRedirectedFolder()
{
    if (f.existsAsFile())
    {
        report ("getRedirectedFolder() must be used with a directory");
        return f;
    }

    // A path with nothing behind it is returned unchanged and without a report; only an existing
    // file counts as wrong use.
    if (! f.isDirectory())
        return f;

    return FileHandlerBase::getFolderOrRedirect (f);
}

juce::String ScriptFile::toReferenceString (const juce::String& folderType)
{
    // Both this name and the identifiers below are brought to the form with a closing slash, so
    // the script may write the folder type with or without it.
    const auto name = folderType.endsWithChar ('/') ? folderType : folderType + "/";

    for (int i = 0; i < (int) FileHandlerBase::numSubDirectories; ++i)
    {
        const auto type = (FileHandlerBase::SubDirectories) i;
        auto id = FileHandlerBase::getIdentifier (type);

        if (! id.endsWithChar ('/'))
            id << "/";

        if (id == name)
        {
            auto* owner = getScriptProcessor();
            auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
            return PooledFileReference (mc, f.getFullPathName(), type).getReferenceString();
        }
    }

    report ("Illegal folder type");
    return {};
}

//==============================================================================
juce::String ScriptFile::loadAsString() const
{
    return f.loadFileAsString();
}

// A parse error is reported with its message, in contrast to loadEncryptedObject(), which just
// returns an empty value.
juce::var ScriptFile::loadAsObject()
{
    juce::var result;
    const auto r = JsonReader::parse (f.loadFileAsString(), result);

    if (r.failed())
    {
        report (r.getErrorMessage());
        return {};
    }

    return result;
}

bool ScriptFile::writeString (const juce::String& text) const
{
    // Writes UTF-8 without a byte order mark and with plain line feeds, so the same text gives the
    // same bytes on each platform.
    return f.replaceWithText (text, false, false, "\n");
}

bool ScriptFile::writeObject (const juce::var& jsonData) const
{
    // A value that holds itself would send the JSON writer round for ever.
    ValueNesting::throwUnlessTree (jsonData);
    return writeString (juce::JSON::toString (jsonData, false, 15));
}

juce::String ScriptFile::loadAsBase64String() const
{
    juce::MemoryBlock mb;
    f.loadFileAsData (mb);
    // This is JUCE's own form, which differs from standard Base64: the number of bytes, a dot and
    // then the characters. A file that can't be read leaves the block empty and gives "0.".
    return mb.toBase64Encoding();
}

bool ScriptFile::writeFromBase64String (const juce::String& base64String) const
{
    juce::MemoryBlock mb;

    // Decoding comes first, so a broken text leaves the existing file as it was.
    if (! Base64Helpers::decodeMemoryBlock (base64String, mb))
        return false;

    return replaceWithBytes (f, mb);
}

// The steps are JSON, a zero byte, encryption and Base64, and loadEncryptedObject() undoes them in
// reverse. The cipher pads to a multiple of 8 bytes: 7 characters and the zero byte make 8, which
// become 16, as a full block gains a block of padding.
bool ScriptFile::writeEncryptedObject (const juce::var& jsonData, const juce::String& key) const
{
    ValueNesting::throwUnlessTree (jsonData);
    const auto text = juce::JSON::toString (jsonData, true, 15);

    juce::MemoryOutputStream mos;
    mos.writeString (text);     // with the closing zero byte
    auto block = mos.getMemoryBlock();

    makeCipher (key).encrypt (block);
    return writeString (block.toBase64Encoding());
}

// Every failure gives an empty value, be it a missing file, a broken text, a wrong key or bad
// JSON, so the script can't tell them apart.
juce::var ScriptFile::loadEncryptedObject (const juce::String& key) const
{
    juce::MemoryBlock block;

    if (! Base64Helpers::decodeMemoryBlock (f.loadFileAsString(), block))
        return {};

    // The pointer form reports a wrong key's broken padding instead of asserting.
    const auto numBytes = makeCipher (key).decrypt (block.getData(), block.getSize());

    if (numBytes < 0)
        return {};

    // Decryption works in place, so the padding still lies at the end of the block and is cut off
    // here.
    block.setSize ((size_t) numBytes);

    juce::var result;

    // The second guard against a wrong key: it may by chance leave padding that looks valid, but
    // the bytes will hardly ever parse as JSON.
    if (JsonReader::parse (JsonReader::textFromBytes (block.getData(), block.getSize()), result).failed())
        return {};

    return result;
}

juce::var ScriptFile::loadFromXmlFile() const
{
    if (auto xml = XmlReader::parse (f))
    {
        const auto tree = juce::ValueTree::fromXml (*xml);

        if (tree.isValid())
            return ValueTreeConversion::treeToObject (tree);
    }

    return {};
}

bool ScriptFile::writeAsXmlFile (const juce::var& jsonData, const juce::String& tagName) const
{
    ValueNesting::throwUnlessTree (jsonData);

    // Must come before the Identifier is made, as JUCE asserts on an empty one. It also refuses
    // names that would give XML no parser reads, such as one with a space.
    if (! juce::XmlElement::isValidXmlName (tagName))
        return false;

    const auto tree = ValueTreeConversion::fromVar (jsonData, juce::Identifier (tagName));

    if (auto xml = tree.createXml())
        return xml->writeTo (f);

    return false;
}

// Returns one buffer per channel in an array, also for a mono file, which gives an array with one
// element. A file that can't be read gives undefined and not an empty array.
juce::var ScriptFile::loadAsAudioFile() const
{
    juce::AudioBuffer<float> audio;
    juce::var metadata;

    if (! readAudio (f, audio, metadata))
        return juce::var::undefined();

    juce::Array<juce::var> channels;

    for (int i = 0; i < audio.getNumChannels(); ++i)
    {
        auto* channel = new juce::VariantBuffer (audio.getNumSamples());
        channel->buffer.copyFrom (0, 0, audio, i, 0, audio.getNumSamples());
        // The var takes a counted reference to the new buffer, which is then freed with the last
        // script value that holds it.
        channels.add (juce::var (channel));
    }

    return channels;
}

juce::var ScriptFile::loadAudioMetadata() const
{
    juce::AudioBuffer<float> audio;
    juce::var metadata;

    // The audio is decoded in full just to reach the metadata, so for a long file this costs as
    // much as loading it.
    if (! readAudio (f, audio, metadata))
        return juce::var::undefined();

    return metadata;
}

bool ScriptFile::writeAudioFile (const juce::var& audioData, double sampleRate, int bitDepth) const
{
    // Plain pointers are enough here, since audioData keeps the buffers alive during the call.
    // Elements of the list that are no buffers are skipped: two buffers and a number make a stereo
    // file.
    juce::Array<juce::VariantBuffer*> channels;

    if (auto* single = dynamic_cast<juce::VariantBuffer*> (audioData.getObject()))
        channels.add (single);
    else if (auto* list = audioData.getArray())
        for (const auto& v : *list)
            if (auto* b = dynamic_cast<juce::VariantBuffer*> (v.getObject()))
                channels.add (b);

    if (channels.isEmpty() || ! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return false;

    const auto numSamples = channels.getFirst()->buffer.getNumSamples();

    // The lengths must agree, because the first one is used below to copy from all of them.
    for (auto* c : channels)
        if (c->buffer.getNumSamples() != numSamples)
            return false;

    AudioFormats formats;
    auto* format = formats.findFormatForFileExtension (f.getFileExtension());

    // An unknown or missing extension falls back to the default format; the name of the file stays
    // as it is.
    if (format == nullptr)
        format = formats.getDefaultFormat();

    if (format == nullptr || ! format->getPossibleBitDepths().contains (bitDepth))
        return false;

    // All checks of the arguments lie above this line, so bad ones leave the old file alone. It
    // has to go before the stream is opened, as JUCE's file stream appends to an existing file.
    f.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (f);

    if (stream->failedToOpen())
        return false;

    // The stream is passed as a plain pointer and still owned here. If no writer can be made, the
    // unique_ptr frees it on return.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels.size(),
                                                                              bitDepth, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();   // the writer owns it now

    juce::AudioBuffer<float> audio (channels.size(), numSamples);

    for (int i = 0; i < channels.size(); ++i)
        audio.copyFrom (i, 0, channels[i]->buffer, 0, 0, numSamples);

    return writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
}

// Shared by the two MIDI loaders. The sequence is left untouched when false is returned.
bool ScriptFile::readMidiSequence (OrvoMidiSequence& sequence) const
{
    juce::MemoryBlock bytes;

    if (! f.existsAsFile() || ! f.loadFileAsData (bytes))
        return false;

    juce::MidiFile midi;
    juce::var unused;

    if (! PoolHelpers::loadData (bytes, false, midi, unused))
        return false;

    sequence.loadFrom (midi);
    return true;
}

juce::var ScriptFile::loadMidiMetadata() const
{
    OrvoMidiSequence sequence;

    if (! readMidiSequence (sequence))
        return juce::var::undefined();

    return sequence.getTimeSignature().getAsJSON();
}

namespace
{
    // Holds null until a converter is installed, and both MIDI functions that deal with events
    // test for that. Being a static inside a function, it is ready whenever it is first used.
    std::atomic<ScriptFile::EventObjectConverter*>& eventObjectConverter() noexcept
    {
        static std::atomic<ScriptFile::EventObjectConverter*> converter { nullptr };
        return converter;
    }

    // Tempo and rate the tick timestamps are converted with; ticks come back unchanged.
    constexpr double midiFileSampleRate = 44100.0;
    constexpr double midiFileDefaultTempo = 120.0;
}

void ScriptFile::setEventObjectConverter (EventObjectConverter converter) noexcept
{
    // Installed once at start-up and kept for the life of the process.
    static EventObjectConverter stored;
    // The converter is copied before its address is published, so a thread that finds the pointer
    // set also sees complete contents.
    stored = converter;
    eventObjectConverter().store (&stored);
}

juce::var ScriptFile::loadAsMidiFile (int trackIndex) const
{
    auto* converter = eventObjectConverter().load();

    if (converter == nullptr || converter->toObject == nullptr)
        return juce::var::undefined();

    OrvoMidiSequence sequence;

    // The order matters: the number of tracks is known only after the file has been read. A
    // negative index is refused as well.
    if (! readMidiSequence (sequence) || ! juce::isPositiveAndBelow (trackIndex, sequence.getNumTracks()))
        return juce::var::undefined();

    sequence.setCurrentTrackIndex (trackIndex);

    const auto signature = sequence.getTimeSignature();
    juce::Array<juce::var> events;

    // A file without a usable tempo gives 0 or less here and is read with the default of 120
    // instead.
    for (const auto& e : sequence.getEventList (midiFileSampleRate, signature.bpm > 0.0 ? signature.bpm : midiFileDefaultTempo,
                                                OrvoMidiSequence::Ticks))
        events.add (converter->toObject (getScriptProcessor(), e));

    auto* result = new juce::DynamicObject();
    result->setProperty ("TimeSignature", signature.getAsJSON());
    result->setProperty ("Events", events);
    return juce::var (result);
}

bool ScriptFile::writeMidiFile (const juce::var& eventList, const juce::var& metadata) const
{
    auto* converter = eventObjectConverter().load();
    auto* list = eventList.getArray();

    if (converter == nullptr || converter->fromObject == nullptr || list == nullptr)
        return false;

    OrvoMidiSequence::TimeSignature sig;
    // Missing properties are taken as 4/4 at 120 bpm, but the number of bars falls back to 0,
    // which the check below refuses. A caller therefore has to give NumBars.
    sig.nominator = (double) metadata.getProperty (MidiSequenceIds::Nominator, 4.0);
    sig.denominator = (double) metadata.getProperty (MidiSequenceIds::Denominator, 4.0);
    sig.numBars = (double) metadata.getProperty (MidiSequenceIds::NumBars, 0.0);
    sig.bpm = (double) metadata.getProperty (MidiSequenceIds::Tempo, midiFileDefaultTempo);

    // Bounded, so that a script cannot ask for a length no file could hold.
    constexpr double maxBars = 100000.0;

    // Written as the negation of what is allowed, because comparisons with NaN are false and NaN
    // is thus refused too. The tempo has no upper bound, so it needs its own test against
    // infinity.
    if (! (sig.numBars > 0.0 && sig.numBars <= maxBars && sig.nominator > 0.0 && sig.nominator <= 64.0
           && sig.denominator > 0.0 && sig.denominator <= 64.0 && std::isfinite (sig.bpm) && sig.bpm > 0.0))
        return false;

    juce::Array<OrvoEvent> events;

    for (const auto& v : *list)
    {
        OrvoEvent e;

        // A value the converter doesn't recognise as an event is left out; the others are still
        // written.
        if (converter->fromObject (v, e))
            events.add (e);
    }

    OrvoMidiSequence::Ptr sequence (new OrvoMidiSequence());
    sequence->createEmptyTrack();
    sequence->setLengthFromTimeSignature (sig);
    MidiPlayer::EditAction::writeArrayToSequence (sequence, events, sig.bpm, midiFileSampleRate, OrvoMidiSequence::Ticks);
    // Set again after the events have been written, so that the length follows the bars of the
    // signature whatever the writing did to it.
    sequence->setLengthFromTimeSignature (sig);

    // The new file is complete under its temporary name before the old one is deleted, so a
    // failure up to here keeps the old one.
    const auto temp = sequence->writeToTempFile();

    if (! temp.existsAsFile())
        return false;

    if (f.exists() && ! f.deleteFile())
    {
        temp.deleteFile();
        return false;
    }

    // The copy is the fallback for a move that fails, for example because the temporary folder is
    // on another volume.
    if (temp.moveFileTo (f) || temp.copyFileTo (f))
    {
        // Needed after a copy; after a move there is nothing left to delete and the call does
        // nothing.
        temp.deleteFile();
        return true;
    }

    temp.deleteFile();
    return false;
}

// Hashes on the calling thread and returns when it is done; startHash() does the same in the
// background. A file that can't be opened gives 64 zeros, which has the length of a real result,
// as 32 bytes make 64 hex digits.
juce::String ScriptFile::getHash() const
{
    juce::FileInputStream fis (f);

    if (fis.failedToOpen())
        return juce::String::repeatedString ("0", 64);

    return juce::SHA256 (fis).toHexString();
}

//==============================================================================
bool ScriptFile::startHash()
{
    if (! f.existsAsFile())
        return false;

    // One job at a time. A finished one is replaced, and its result and error go with it.
    if (hashThread != nullptr && ! hashThread->isFinished())
        return false;

    hashThread = std::make_unique<HashThread> (f);
    hashThread->startThread();
    return true;
}

void ScriptFile::cancelHash()
{
    if (hashThread != nullptr)
    {
        hashThread->stopThread (stopTimeoutMs);
        // The result and the error are dropped with the thread, so afterwards the object behaves
        // as if no hash had been started.
        hashThread.reset();
    }
}

double ScriptFile::getHashProgress() const
{
    if (hashThread == nullptr)
        return 0.0;

    if (hashThread->getTotalBytes() > 0)
        return juce::jlimit (0.0, 1.0, (double) hashThread->getBytesProcessed() / (double) hashThread->getTotalBytes());

    // An empty file has no bytes to divide by, so the progress jumps from 0 to 1 when the job
    // ends.
    return hashThread->isFinished() ? 1.0 : 0.0;
}

// True after a failure as well; the error text tells the two apart.
bool ScriptFile::isHashFinished() const
{
    return hashThread != nullptr && hashThread->isFinished();
}

juce::String ScriptFile::getHashResult() const
{
    return hashThread != nullptr ? hashThread->getHash() : juce::String();
}

juce::String ScriptFile::getHashError() const
{
    return hashThread != nullptr ? hashThread->getError() : juce::String();
}

int ScriptFile::getNumZippedItems() const
{
    if (! f.existsAsFile())
        return 0;

    juce::ZipFile zip (f);
    return zip.getNumEntries();
}

bool ScriptFile::startZipExtraction (const juce::var& targetDirectory, bool overwrite)
{
    const auto target = targetOf (targetDirectory);

    // The empty file stands for a target that was neither a file object nor an absolute path. A
    // running extraction must end or be cancelled before the next can start.
    if (target == juce::File() || (extractionThread != nullptr && ! extractionThread->isFinished()))
        return false;

    if (! target.isDirectory() && ! target.createDirectory())
        return false;

    extractionThread = std::make_unique<ZipExtractionThread> (f, target, overwrite, false);
    extractionThread->startThread();
    return true;
}

bool ScriptFile::startLumoBankExtraction (const juce::var& targetDirectory)
{
    auto* target = getFileOf (targetDirectory);

    // The target must not exist yet, so the new folder will hold nothing but the bank and no
    // existing file can be replaced. It must be a file object; a path is not accepted.
    if (target == nullptr || ! f.existsAsFile() || f.getSize() > maxBankArchiveSize || target->exists())
        return false;

    if (extractionThread != nullptr && ! extractionThread->isFinished())
        return false;

    // Comes after all other checks: a folder left behind by a refused start would make the next
    // try with the same target fail.
    if (! target->createDirectory())
        return false;

    extractionThread = std::make_unique<ZipExtractionThread> (f, *target, false, true);
    extractionThread->startThread();
    return true;
}

void ScriptFile::cancelZipExtraction()
{
    if (extractionThread != nullptr)
    {
        extractionThread->stopThread (stopTimeoutMs);
        // Drops the error and the counts along with the thread; what has been unpacked stays in
        // the target.
        extractionThread.reset();
    }
}

double ScriptFile::getZipExtractionProgress() const
{
    if (extractionThread == nullptr)
        return 0.0;

    // Counts entries and not bytes: 3 of 12 give 0.25, whatever their sizes.
    if (const auto num = extractionThread->getNumEntries(); num > 0)
        return juce::jlimit (0.0, 1.0, (double) extractionThread->getProgress() / (double) num);

    // Reached while the archive is still being opened, and after the end if it has no entries.
    return extractionThread->isFinished() ? 1.0 : 0.0;
}

bool ScriptFile::isZipExtractionFinished() const
{
    return extractionThread != nullptr && extractionThread->isFinished();
}

juce::String ScriptFile::getZipExtractionError() const
{
    return extractionThread != nullptr ? extractionThread->getError() : juce::String();
}

//==============================================================================
namespace ScriptFileHelpers
{
    /** The status object of an extraction and the copies of it that the script receives. */
    struct ExtractionStatus
    {
        static inline const juce::Identifier status { "Status" }, progress { "Progress" },
                                             totalBytesWritten { "TotalBytesWritten" }, cancel { "Cancel" },
                                             target { "Target" }, currentFile { "CurrentFile" }, error { "Error" };

        // Status is 0 in the first report, 1 while entries are unpacked and 2 in the last. Cancel
        // is the one property meant to be set by the script; the task writes the others.
        static juce::DynamicObject::Ptr create (const juce::File& targetDirectory)
        {
            juce::DynamicObject::Ptr o = new juce::DynamicObject();
            o->setProperty (status, 0);
            o->setProperty (progress, 0.0);
            o->setProperty (totalBytesWritten, (juce::int64) 0);
            o->setProperty (cancel, false);
            o->setProperty (target, targetDirectory.getFullPathName());
            o->setProperty (currentFile, juce::String());
            o->setProperty (error, juce::String());
            return o;
        }
    };
}

// Queues the extraction and returns at once, so true means that the task was queued, not that it
// worked. The voices are killed and the work is done on the sample loading thread.
bool ScriptFile::extractZipFile (const juce::var& targetDirectory, bool overwrite, const juce::var& callback)
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    const auto target = targetOf (targetDirectory);

    if (mc == nullptr || target == juce::File())
        return false;

    Processor* processor = owner->getScriptMidiProcessor();

    // A script without a MIDI processor of its own uses the main synth chain, since the call that
    // queues the task needs a processor.
    if (processor == nullptr)
        processor = mc->getMainSynthChain();

    // Shared between the task and the timers it starts, as a timer tick on the message thread may
    // outlast the task.
    auto holder = std::make_shared<WeakCallbackHolder> (owner, engine.get(), callback, 1);
    holder->refreshFunction();
    holder->registerSource (this, "extractZipFile", true);

    // The task works with copies and a weak reference, so it doesn't keep this object alive. It
    // stops at the next entry when the object is gone.
    const auto archive = f;
    juce::WeakReference<ScriptFile> self (this);

    auto task = [holder, archive, target, overwrite, self, mc] (Processor*)
    {
        using S = ExtractionStatus;

        // A copy made now: the script receives it and may set "Cancel" on it.
        auto report = [&holder] (const juce::DynamicObject::Ptr& copy)
        {
            if (holder->isCallable())
                holder->callWithOneArgument (juce::var (copy.get()));
        };

        juce::ZipFile zip (archive);
        const auto numEntries = zip.getNumEntries();
        auto status = S::create (target);

        if (holder->isCallable())
            report (status->clone());

        status->setProperty (S::status, 1);

        juce::int64 totalSize = 0, bytesDone = 0;

        // Adds up the declared sizes in advance, as the timer for large entries needs the total to
        // divide by.
        for (int i = 0; i < numEntries; ++i)
            totalSize += zip.getEntry (i)->uncompressedSize;

        bool stopped = false;

        for (int i = 0; i < numEntries; ++i)
        {
            if (juce::Thread::currentThreadShouldExit() || self.get() == nullptr)
            {
                stopped = true;
                break;
            }

            const auto* entry = zip.getEntry (i);
            // The share of entries done before this one: with 4 entries the values are 0, 0.25,
            // 0.5 and 0.75, and 1.0 comes with the last report. With no entries the loop and its
            // division are skipped.
            const auto progress = (double) i / (double) numEntries;
            mc->getSampleManager().getPreloadProgressValue().store (progress);

            // Each entry gets its own copy. A script that keeps an earlier report doesn't see it
            // change when the next entry starts.
            auto copy = status->clone();
            copy->setProperty (S::progress, progress);
            copy->setProperty (S::totalBytesWritten, bytesDone);
            copy->setProperty (S::currentFile, entry->filename);

            // A large entry is left to the timer below, and an archive with very many entries
            // sends no report for each, which would flood the script with calls.
            if (entry->uncompressedSize <= largeEntrySize && numEntries < maxEntriesForReports)
                report (copy);

            // A large entry reports its own progress from the message thread while it is
            // extracted. The timer's state is shared: a tick may still run when the entry ends.
            auto entryProgress = std::make_shared<std::atomic<double>> (0.0);
            std::unique_ptr<PartUpdater> partUpdater;

            if (entry->uncompressedSize > largeEntrySize)
            {
                const auto entrySize = entry->uncompressedSize, before = bytesDone;

                partUpdater = std::make_unique<PartUpdater> ([holder, copy, entryProgress, entrySize, before, totalSize, mc]
                {
                    const auto p = getPartProgress (entrySize, entryProgress->load(), before, totalSize);
                    mc->getSampleManager().getPreloadProgressValue().store (p);

                    {
                        // The script may be reading this same object on its own thread, and this
                        // code runs on the message thread.
                        LockHelpers::ScopedTypeLock sl (mc, LockHelpers::ScriptLock);
                        copy->setProperty (S::progress, p);
                    }

                    if (holder->isCallable() && holder->getEngine() != nullptr)
                        holder->callWithOneArgument (juce::var (copy.get()));
                });

                partUpdater->startTimer (partProgressIntervalMs);
            }

            // The progress is written on this thread and read by the timer on the message thread,
            // hence the atomic.
            const auto r = ZipExtractionThread::uncompressEntry (zip, i, target, overwrite,
                                                                 [] { return juce::Thread::currentThreadShouldExit(); },
                                                                 entryProgress.get());

            if (partUpdater != nullptr)
            {
                // Stopped here, deleted on the message thread once a running tick is over.
                partUpdater->stopTimer();
                // Moved into a shared pointer because the function passed to callAsync must be
                // copyable, which one holding a unique_ptr is not.
                std::shared_ptr<PartUpdater> finished (partUpdater.release());
                juce::MessageManager::callAsync ([finished] {});
            }

            // Adds the declared size, also for an entry that was kept or failed, in line with how
            // totalSize was summed up.
            bytesDone += entry->uncompressedSize;

            // Tested before the general failure: when the thread is told to end, the cancelled
            // entry is no error the script should hear of, and the final report is left out as
            // well.
            if (r.failed() && juce::Thread::currentThreadShouldExit())
            {
                stopped = true;
                break;
            }

            if (r.failed())
            {
                // The script may read the copy it was sent: changed under the script lock.
                {
                    LockHelpers::ScopedTypeLock sl (mc, LockHelpers::ScriptLock);
                    copy->setProperty (S::error, r.getErrorMessage());
                }

                // The last report is cloned from status, so this is how the error text gets into
                // it.
                status = copy;
                report (copy);
                break;
            }

            // The script sets the flag on its copy on the script thread, under the script lock.
            bool cancelled = false;

            {
                LockHelpers::ScopedTypeLock sl (mc, LockHelpers::ScriptLock);
                cancelled = (bool) copy->getProperty (S::cancel);

                if (cancelled)
                    copy->setProperty (S::error, "User abort");
            }

            if (cancelled)
            {
                status = copy;
                report (copy);
                break;
            }
        }

        // Sent after an error or an abort too, with Status 2 and Progress 1.0, so the script has
        // to look at Error to know how it ended. TotalBytesWritten then shows how far it came.
        if (! stopped && holder->isCallable())
        {
            auto last = status->clone();
            last->setProperty (S::status, 2);
            last->setProperty (S::progress, 1.0);
            last->setProperty (S::totalBytesWritten, bytesDone);
            last->setProperty (S::currentFile, juce::String());
            report (last);
        }

        return SafeFunctionCall::OK;
    };

    mc->getKillStateHandler().killVoicesAndCall (processor, task, MainController::KillStateHandler::SampleLoadingThread);
    return true;
}

} // namespace ScriptingObjects
} // namespace orvo
