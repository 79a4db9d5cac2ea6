/*
 * Gives scripts access to folders, file searches, file browsers and RSA text helpers. The
 * constructor registers each script function as a small lambda that checks the thread, converts
 * the arguments and calls a method of the class; files go back to the script as ScriptFile
 * objects. Locations are integer constants that getLocation() maps to folders. Browsing is
 * asynchronous: browse() claims a flag shared by the whole process, posts a request to the message
 * thread, and the request's finish function releases the flag and calls the script.
 */
#include "scripting/api/FileSystem.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/pools/PooledFileReference.h"
#include "scripting/objects/ProcessorHandle.h"
#include "scripting/objects/ScriptFile.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{
namespace ScriptingApi
{

namespace FileSystemHelpers
{
    using V = juce::var;
    using ScriptFile = ScriptingObjects::ScriptFile;

    constexpr const char* audioThreadError = "File operations can't be run on the audio thread";
    constexpr const char* badLocationType = "You need to pass in a constant from FileSystem (eg. FileSystem.AudioFiles) as locationType)";

    // Functions that touch files get their object through here, so the thread check comes before
    // any file work. The thrown text ends the call at once. The cast relies on the lambdas being
    // registered by FileSystem's own constructor.
    FileSystem& fileSystemOf (ApiClass* a)
    {
        auto& fs = *static_cast<FileSystem*> (a);

        if (ScriptingObjects::ProcessorHandle::isOnAudioThread (fs.getScriptProcessor()))
            throw juce::String (audioThreadError);

        return fs;
    }

    /** The text and key helpers touch no file but make strings and keys, which the audio thread
        may not either: they are refused there with their own text.
    */
    constexpr const char* audioThreadHelperError = "FileSystem functions can't be run on the audio thread";

    void refuseOnAudioThread (ApiClass* a)
    {
        if (ScriptingObjects::ProcessorHandle::isOnAudioThread (static_cast<FileSystem*> (a)->getScriptProcessor()))
            throw juce::String (audioThreadHelperError);
    }

    /** The start folder of the browsers that take a location or a file object only. */
    juce::File locationOrFile (const V& value, MainController* mc)
    {
        // Only integer types count as a location. A path given as text is not looked at here and
        // yields an empty File, unlike in fileFromVar().
        if (value.isInt() || value.isInt64())
            return FileSystem::getLocation ((int) value, mc);

        if (auto* f = ScriptFile::getFileOf (value))
            return *f;

        return {};
    }

    /** A key from JUCE's key text; without a comma or with a zero part it is invalid (JUCE
        would assert on both and clear the value it is applied to).
    */
    bool makeKey (const juce::String& text, juce::RSAKey& key)
    {
        if (! text.containsChar (','))
            return false;

        key = juce::RSAKey (text);
        // The parts are checked as JUCE parsed them, not as they were typed: "00,1f" comes back as
        // "0,1f" and is refused, which a test of the original text would miss.
        const auto parts = juce::StringArray::fromTokens (key.toString(), ",", "");
        return parts.size() == 2 && parts[0] != "0" && parts[1] != "0";
    }

    // One flag for all FileSystem objects of the process, so two scripts can't have a browser open
    // at the same time.
    std::atomic<bool> browserOpen { false };

    FileSystem::BrowserOpener& browserOpener()
    {
        // Made on first use, which keeps it independent of the order in which static objects are
        // initialised. An empty function means that the native chooser is used.
        static FileSystem::BrowserOpener opener;
        return opener;
    }

    /** JUCE's native chooser; it keeps itself alive until it closes. */
    void openNativeBrowser (FileSystem::BrowserRequest request)
    {
        const auto title = request.directories ? "Browse for directory" : (request.forSaving ? "Save file" : "Open file");
        auto chooser = std::make_shared<juce::FileChooser> (title, request.startFile, request.wildcard, true);

        int flags = request.directories ? juce::FileBrowserComponent::canSelectDirectories
                                        : juce::FileBrowserComponent::canSelectFiles;

        // Directories win over saving: a request with both set opens a folder chooser in open
        // mode, which matches the title chosen above.
        if (request.forSaving && ! request.directories)
            flags |= juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting;
        else
            flags |= juce::FileBrowserComponent::openMode;

        if (request.multiple)
            flags |= juce::FileBrowserComponent::canSelectMultipleItems;

        chooser->launchAsync (flags, [chooser, finish = std::move (request.finish)] (const juce::FileChooser& fc)
        {
            // A cancelled chooser arrives here with an empty list. It has to be passed on all the
            // same, as finish is what releases the browser flag.
            finish (fc.getResults());
        });
    }
}

using namespace FileSystemHelpers;

//==============================================================================
FileSystem::FileSystem (ScriptEngineOwner* owner, OrvoJavascriptEngine* engineToUse)
    : ConstScriptingObject (owner, (int) numSpecialLocations), engine (engineToUse)
{
    // These values come back from scripts as the location argument and are the case labels in
    // getLocation().
    addConstant ("Samples", (int) Samples);
    addConstant ("Expansions", (int) Expansions);
    addConstant ("AppData", (int) AppData);
    addConstant ("UserPresets", (int) UserPresets);
    addConstant ("AudioFiles", (int) AudioFiles);
    addConstant ("Documents", (int) Documents);
    addConstant ("Desktop", (int) Desktop);
    addConstant ("Temp", (int) Temp);
    addConstant ("Downloads", (int) Downloads);

    addFunction1 ("getFolder", [] (ApiClass* a, V location) -> V
    {
        auto& fs = fileSystemOf (a);
        const auto folder = getLocation ((int) location, fs.getMainController());
        // An unknown constant and a folder that does not exist on disk both answer undefined;
        // nothing is created here.
        return folder.isDirectory() ? fs.makeFile (folder) : V::undefined();
    });

    addFunction1 ("fromAbsolutePath", [] (ApiClass* a, V path) -> V
    {
        auto& fs = fileSystemOf (a);
        const auto text = path.toString();
        // The file itself need not exist, so a script can name a file it is about to write.
        // Relative paths are refused, as they would have no defined base folder.
        return path.isString() && juce::File::isAbsolutePath (text) ? fs.makeFile (juce::File (text)) : V::undefined();
    });

    addFunction2 ("fromReferenceString", [] (ApiClass* a, V reference, V location) -> V
    {
        auto& fs = fileSystemOf (a);

        // Text and floating-point numbers are refused as well as integers out of range, because
        // converting them would silently pick some folder. Only this case sets lastReport; a
        // reference that does not resolve answers undefined without one.
        if (! (location.isInt() || location.isInt64()) || ! juce::isPositiveAndBelow ((int) location, (int) numSpecialLocations))
        {
            fs.lastReport = badLocationType;
            return V::undefined();
        }

        const auto f = resolveReference (reference.toString(), (int) location, fs.getMainController());
        return f != juce::File() ? fs.makeFile (f) : V::undefined();
    });

    addFunction1 ("getBytesFreeOnVolume", [] (ApiClass* a, V location) -> V
    {
        auto& fs = fileSystemOf (a);

        if (location.isInt() || location.isInt64())
            return getLocation ((int) location, fs.getMainController()).getBytesFreeOnVolume();

        if (auto* f = ScriptFile::getFileOf (location))
            return f->getBytesFreeOnVolume();

        // Any other value is asked of an empty File, so the script gets a number in every case.
        return juce::File().getBytesFreeOnVolume();
    });

    addFunction1 ("descriptionOfSizeInBytes", [] (ApiClass* a, V bytes) -> V
    {
        refuseOnAudioThread (a);
        return juce::File::descriptionOfSizeInBytes ((juce::int64) bytes);
    });

    addFunction0 ("findFileSystemRoots", [] (ApiClass* a) -> V
    {
        auto& fs = fileSystemOf (a);
        juce::Array<juce::File> roots;
        juce::File::findFileSystemRoots (roots);
        return fs.makeFileList (roots);
    });

    addFunction3 ("findFiles", [] (ApiClass* a, V directory, V wildcard, V recursive) -> V
    {
        auto& fs = fileSystemOf (a);
        auto* folder = ScriptFile::getFileOf (directory);

        // A value that is no folder gives an empty array instead of undefined, so a script can
        // loop over the result without a test.
        if (folder == nullptr || ! folder->isDirectory())
            return V (juce::Array<V>());

        const auto start = juce::Time::getMillisecondCounter();
        const auto result = fs.makeFileList (findFiles (*folder, wildcard.toString(), (bool) recursive));

        // A long search is not the script's own running time.
        if (auto* e = fs.engine.get())
            e->extendTimeout ((int) (juce::Time::getMillisecondCounter() - start));

        return result;
    });

    addFunction2 ("encryptWithRSA", [] (ApiClass* a, V data, V key) -> V
    {
        refuseOnAudioThread (a);
        return encryptWithRSA (data.toString(), key.toString());
    });

    addFunction2 ("decryptWithRSA", [] (ApiClass* a, V data, V key) -> V
    {
        refuseOnAudioThread (a);
        return decryptWithRSA (data.toString(), key.toString());
    });

    addFunction4 ("browse", [] (ApiClass* a, V start, V forSaving, V wildcard, V callback) -> V
    {
        auto& fs = fileSystemOf (a);
        // The start value may be a location constant or a File object here; the two browsers for
        // multiple items go through fileFromVar() and take an absolute path as well.
        fs.browse (locationOrFile (start, fs.getMainController()), (bool) forSaving, false, wildcard.toString(), callback, false);
        return V::undefined();
    });

    addFunction2 ("browseForDirectory", [] (ApiClass* a, V start, V callback) -> V
    {
        auto& fs = fileSystemOf (a);
        fs.browse (locationOrFile (start, fs.getMainController()), false, true, {}, callback, false);
        return V::undefined();
    });

    addFunction2 ("browseForMultipleDirectories", [] (ApiClass* a, V start, V callback) -> V
    {
        auto& fs = fileSystemOf (a);
        fs.browse (fileFromVar (start, fs.getMainController()), false, true, {}, callback, true);
        return V::undefined();
    });

    addFunction3 ("browseForMultipleFiles", [] (ApiClass* a, V start, V wildcard, V callback) -> V
    {
        auto& fs = fileSystemOf (a);
        fs.browse (fileFromVar (start, fs.getMainController()), false, false, wildcard.toString(), callback, true);
        return V::undefined();
    });

    // The example assets belong to the authoring tool, which this system does not have.
    addFunction0 ("loadExampleAssets", [] (ApiClass*) -> V { return V::undefined(); });
}

FileSystem::~FileSystem() = default;

juce::Identifier FileSystem::getObjectName() const
{
    static const juce::Identifier id ("FileSystem");
    return id;
}

// Null when the object has no owner; getLocation() accepts that and answers empty files for the
// folders that depend on the instrument.
MainController* FileSystem::getMainController() const
{
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
}

juce::var FileSystem::makeFile (const juce::File& f) const
{
    // The script value owns the new object by reference count. Each call makes a new object, even
    // for the same file.
    return juce::var (new ScriptFile (getScriptProcessor(), f, engine.get()));
}

juce::var FileSystem::makeFileList (const juce::Array<juce::File>& files) const
{
    juce::Array<juce::var> list;

    for (const auto& f : files)
        list.add (makeFile (f));

    return list;
}

//==============================================================================
juce::File FileSystem::getLocation (int location, MainController* mc)
{
    // Without a controller the instrument's own folders are empty Files, while the system folders
    // below still work.
    auto subDirectory = [mc] (FileHandlerBase::SubDirectories type)
    {
        return mc != nullptr ? mc->getSampleManager().getFileHandler().getSubDirectory (type) : juce::File();
    };

    switch (location)
    {
        case Samples:       return subDirectory (FileHandlerBase::Samples);
        case Expansions:    return mc != nullptr ? mc->getExpansionHandler().getExpansionFolder() : juce::File();
        case AppData:       return mc != nullptr ? mc->getSampleManager().getFileHandler().getRootFolder() : juce::File();
        case UserPresets:   return subDirectory (FileHandlerBase::UserPresets);
        case AudioFiles:    return subDirectory (FileHandlerBase::AudioFiles);
        case Documents:     return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        case Desktop:       return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
        case Temp:          return juce::File::getSpecialLocation (juce::File::tempDirectory);
        // Put together by name under the home folder, so it may not exist; "getFolder" then
        // answers undefined.
        case Downloads:     return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
        default:            return {};
    }
}

// Turns a reference such as "{NAME}loops\kick.wav" into a file below the location's folder, here
// "loops/kick.wav". The text between the braces is dropped and not compared with the location, so
// the location argument alone decides the folder. An empty File means that the reference was
// refused; the file itself is not required to exist.
juce::File FileSystem::resolveReference (const juce::String& referenceString, int location, MainController* mc)
{
    const auto folder = getLocation (location, mc);

    if (folder == juce::File())
        return {};

    // A pool reference names its folder with a wildcard in front of the relative path.
    auto path = referenceString;

    if (path.startsWithChar ('{'))
    {
        // An opening brace that is never closed is refused; cutting at a missing "}" would leave
        // an empty path.
        if (! path.containsChar ('}'))
            return {};

        path = path.fromFirstOccurrenceOf ("}", false, false);
    }

    // Done before the path check, so that the check sees one kind of separator on every platform.
    path = path.replaceCharacter ('\\', '/');

    if (! PooledFileReference::isSafeRelativePath (path))
        return {};

    const auto f = folder.getChildFile (path);
    // Tests the resolved path and not the text. A folder is no child of itself, so a reference
    // that ends at the folder is turned down too.
    return f.isAChildOf (folder) ? f : juce::File();
}

// The result mixes files and folders that match the wildcard, in the order the iterator delivers
// them, without sorting.
juce::Array<juce::File> FileSystem::findFiles (const juce::File& directory, const juce::String& wildcard, bool recursive)
{
    juce::Array<juce::File> result;

    // A link back to a folder on the way is listed, not entered: two such links would double
    // the search at every level.
    for (const auto& entry : juce::RangedDirectoryIterator (directory, recursive, wildcard,
                                                            juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        const auto f = entry.getFile();

        // On Windows a leading dot does not make a file hidden, so the flag above would let this
        // macOS folder file through.
        if (f.getFileName() != ".DS_Store")
            result.add (f);
    }

    return result;
}

// The text's UTF-8 bytes become one large number with the first byte lowest, and the key is
// applied to that number. Before the key, "AB" (bytes 41 42) is 0x4241. The result is hexadecimal
// text, which decryptWithRSA() reads back.
juce::String FileSystem::encryptWithRSA (const juce::String& dataToEncrypt, const juce::String& privateKey)
{
    juce::RSAKey key;
    const auto validKey = makeKey (privateKey, key);

    juce::MemoryOutputStream mos;
    mos.write (dataToEncrypt.toRawUTF8(), dataToEncrypt.getNumBytesAsUTF8());

    juce::BigInteger value;
    value.loadFromMemoryBlock (mos.getMemoryBlock());

    // An invalid key leaves the value as it is.
    if (validKey && value > 0)
        key.applyToValue (value);

    const auto text = value.toString (16);
    return text.isEmpty() ? juce::String ("0") : text;
}

juce::String FileSystem::decryptWithRSA (const juce::String& dataToDecrypt, const juce::String& publicKey)
{
    juce::BigInteger value;
    value.parseString (dataToDecrypt, 16);

    juce::RSAKey key;

    // An invalid key, text that parses to 0 and a negative number all answer empty text, so a
    // caller can't tell them from an encrypted empty string.
    if (! makeKey (publicKey, key) || value <= 0)
        return {};

    key.applyToValue (value);
    // The reverse of the packing in encryptWithRSA(): the lowest byte becomes the first character,
    // so 0x4241 gives "AB". A number that has become 0 has no bytes and leaves an empty block.
    const auto block = value.toMemoryBlock();

    if (block.getSize() == 0)
        return {};

    return JsonReader::textFromBytes (block.getData(), block.getSize());
}

//==============================================================================
void FileSystem::setBrowserOpener (BrowserOpener newOpener)
{
    // An empty function brings back the native chooser. The opener is looked up when the posted
    // request runs, so a change also affects a request that is still waiting.
    browserOpener() = std::move (newOpener);
}

bool FileSystem::isBrowserOpen() noexcept
{
    // True from the moment browse() accepts a request, thus before a window is visible, until its
    // finish function runs.
    return browserOpen.load();
}

// Shared by the four browse functions of the script. It returns at once; the answer arrives later
// through the callback, which is not called at all when nothing was chosen or another browser is
// open.
void FileSystem::browse (const juce::File& startFile, bool forSaving, bool directories, const juce::String& wildcard,
                         const juce::var& callback, bool multiple)
{
    bool expected = false;

    // Testing and claiming the flag is one atomic step, so of two simultaneous calls only one goes
    // on. From here the flag is released only by finish, so an installed opener must call it even
    // when the user cancels.
    if (! browserOpen.compare_exchange_strong (expected, true))
        return;

    // Shared because the request's finish is stored as a function object that may be copied; the
    // copies then use the same holder.
    auto holder = std::make_shared<WeakCallbackHolder> (getScriptProcessor(), engine.get(), callback, 1);
    holder->refreshFunction();

    BrowserRequest request;
    request.startFile = startFile;
    request.forSaving = forSaving;
    request.directories = directories;
    request.multiple = multiple;
    request.wildcard = wildcard;

    // The user may take minutes to answer, and the script can be recompiled or removed meanwhile.
    // Weak references turn null then instead of dangling.
    juce::WeakReference<ScriptEngineOwner> owner (getScriptProcessor());
    juce::WeakReference<OrvoJavascriptEngine> scriptEngine (engine);

    request.finish = [holder, owner, scriptEngine, directories, multiple] (const juce::Array<juce::File>& chosen)
    {
        // Released before the callback and the early return below, so that the script can open the
        // next browser from its callback and a cancelled one doesn't block later calls.
        browserOpen.store (false);

        juce::Array<juce::var> files;

        for (const auto& f : chosen)
            if (! directories || f.isDirectory())
                files.add (juce::var (new ScriptFile (owner.get(), f, scriptEngine.get())));

        if (files.isEmpty() || ! holder->isCallable())
            return;

        // With multiple selection the script gets an array even for one file; otherwise it gets
        // the File object itself.
        holder->callWithOneArgument (multiple ? juce::var (files) : files.getFirst());
    };

    // Scripts may call from another thread, but windows belong to the message thread. The lambda
    // is mutable because a captured request is const otherwise and could not be moved out.
    juce::MessageManager::callAsync ([request = std::move (request)]() mutable
    {
        if (auto& opener = browserOpener())
            opener (std::move (request));
        else
            openNativeBrowser (std::move (request));
    });
}

//==============================================================================
juce::File fileFromVar (const juce::var& value, MainController* mc)
{
    // The order goes from "nothing given" over a location constant and a File object to an
    // absolute path. Relative paths, floating-point numbers and other values end as an empty File,
    // the same answer as for no value.
    if (value.isUndefined() || value.isVoid())
        return {};

    if (value.isInt() || value.isInt64())
        return FileSystem::getLocation ((int) value, mc);

    if (auto* f = ScriptingObjects::ScriptFile::getFileOf (value))
        return *f;

    if (value.isString() && juce::File::isAbsolutePath (value.toString()))
        return juce::File (value.toString());

    return {};
}

} // namespace ScriptingApi
} // namespace orvo
