#pragma once

#include "language/interpreter/WeakCallbackHolder.h"

#include <functional>

namespace orvo
{
class MainController;

namespace ScriptingApi
{

/** The script's "FileSystem" object: the folders of the instrument and of the user, file
    searches, file browsers and RSA helpers. The folders and files it hands out are new
    "File" objects of the calling script processor.

    Everything here touches the disk or opens windows, so no method may run from a MIDI
    callback on the audio thread: there each raises a script error instead.
*/
class FileSystem  : public ConstScriptingObject
{
public:
    /** The location constants scripts pass where a folder is asked for. */
    enum SpecialLocations
    {
        Samples = 0,
        Expansions,
        AppData,
        UserPresets,
        AudioFiles,
        Documents,
        Desktop,
        Temp,
        Downloads,
        numSpecialLocations
    };

    /** The engine's functions are called back through that engine. */
    FileSystem (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~FileSystem() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override              { return true; }

    //==============================================================================
    /** The folder of a location constant; an empty path for an unknown constant, and for
        the instrument's folders when there is no controller.
    */
    static juce::File getLocation (int location, MainController* mc);

    /** The resolved file of a pool reference below a location's folder. Only a path that
        stays inside the folder is taken: an absolute path or one with ".." gives no file.
    */
    static juce::File resolveReference (const juce::String& referenceString, int location, MainController* mc);

    /** The files and folders below a folder that match the wildcard, hidden ones and
        ".DS_Store" left out.
    */
    static juce::Array<juce::File> findFiles (const juce::File& directory, const juce::String& wildcard, bool recursive);

    /** The text to RSA, applied with the key, as hexadecimal. */
    static juce::String encryptWithRSA (const juce::String& dataToEncrypt, const juce::String& privateKey);

    /** The hexadecimal value, applied with the key, read back as text; empty for a bad key. */
    static juce::String decryptWithRSA (const juce::String& dataToDecrypt, const juce::String& publicKey);

    //==============================================================================
    /** What a browse call asks the message thread to show. */
    struct BrowserRequest
    {
        juce::File startFile;
        bool forSaving = false;
        bool directories = false;
        bool multiple = false;
        juce::String wildcard;

        /** Hands the chosen files to the script and lets the next browser open. Called
            once, on the message thread, with nothing chosen when the user cancelled.
        */
        std::function<void (const juce::Array<juce::File>&)> finish;
    };

    /** Opens a browser for a request, on the message thread; JUCE's native file chooser
        unless replaced (a test answers the requests itself).
    */
    using BrowserOpener = std::function<void (BrowserRequest)>;
    static void setBrowserOpener (BrowserOpener newOpener);

    /** Whether a browser opened by a script is open: one for the whole program. */
    static bool isBrowserOpen() noexcept;

    /** Posts a browser request; does nothing while a browser is open. */
    void browse (const juce::File& startFile, bool forSaving, bool directories, const juce::String& wildcard,
                 const juce::var& callback, bool multiple);

    /** The text of the last refusal that a method only reported; empty when none. */
    juce::String getLastReport() const              { return lastReport; }

private:
    MainController* getMainController() const;
    juce::var makeFile (const juce::File& f) const;
    juce::var makeFileList (const juce::Array<juce::File>& files) const;

    juce::WeakReference<OrvoJavascriptEngine> engine;
    juce::String lastReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileSystem)
};

/** The file of a value: a file object's file, an absolute path's file, a location constant's
    folder; an empty file for anything else.
*/
juce::File fileFromVar (const juce::var& value, MainController* mc);

} // namespace ScriptingApi
} // namespace orvo
