#pragma once

#include "scripting/api/Console.h"
#include "scripting/api/FileSystem.h"
#include "scripting/objects/ScriptFile.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** A script owner that can claim to be called on the audio thread. */
struct FileScriptOwner  : public ScriptEngineOwner
{
    explicit FileScriptOwner (MainController* controller = nullptr) : mc (controller) {}

    MainController* getMainControllerForScripts() override     { return mc; }
    bool isOnAudioThread() const override                       { return onAudioThread; }

    MainController* mc = nullptr;
    bool onAudioThread = false;
};

/** An engine with Console (print lines joined by "|") and FileSystem, and a fresh folder
    whose path the scripts see as the constant "dir".
*/
struct FileScript
{
    explicit FileScript (MainController* mc = nullptr)
        : owner (mc)
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-files-" + juce::Uuid().toString());
        folder.createDirectory();

        engine.setKeepsConsoleCalls (true);
        engine.registerApiClass (new ScriptingApi::Console (&owner, [this] (const juce::String& t) { lines.add (t); }));
        fileSystem = new ScriptingApi::FileSystem (&owner, &engine);
        engine.registerApiClass (fileSystem);
        EXPECT_TRUE (engine.execute ("const var dir = FileSystem.fromAbsolutePath(\"" + folder.getFullPathName() + "\");").wasOk());
    }

    ~FileScript()
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }

    /** Runs the code; the printed text, or the error message when it fails. */
    juce::String run (const juce::String& code)
    {
        lines.clear();
        const auto r = engine.execute (code);
        return r.failed() ? r.getErrorMessage() : lines.joinIntoString ("|");
    }

    juce::var evaluate (const juce::String& expression)     { return engine.evaluate (expression); }

    /** The file object that a global of the script holds. */
    ScriptingObjects::ScriptFile* fileObject (const juce::String& expression)
    {
        return dynamic_cast<ScriptingObjects::ScriptFile*> (evaluate (expression).getObject());
    }

    FileScriptOwner owner;
    OrvoJavascriptEngine engine { &owner };
    ScriptingApi::FileSystem* fileSystem = nullptr;
    juce::File folder;
    juce::StringArray lines;
};

} // namespace orvo::testing
