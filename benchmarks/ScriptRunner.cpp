// orvo_script_runner FILE: runs FILE as an interface script's onInit, in an engine with the
// built-in classes, Console, Date and the global storage ("global" declarations), and prints what Console.print prints, one value a line. The
// interpreter race and the tests run scripts through it.
//
// Exit codes: 0 success, 1 a script error (its text on standard error), 2 the file can't be read.

#include "scripting/api/Console.h"
#include "scripting/api/Date.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: orvo_script_runner FILE\n");
        return 2;
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    juce::String code;

    if (! file.existsAsFile() || ! [&] { juce::FileInputStream in (file); if (in.failedToOpen()) return false; code = in.readEntireStreamAsString(); return true; }())
    {
        std::fprintf (stderr, "Can't read %s\n", argv[1]);
        return 2;
    }

    orvo::ScriptEngineOwner owner;
    const juce::ReferenceCountedObjectPtr<orvo::GlobalVariableObject> globals (new orvo::GlobalVariableObject());
    orvo::OrvoJavascriptEngine engine (&owner);
    engine.registerGlobalStorage (globals.get());
    engine.registerApiClass (new orvo::ScriptingApi::Date (&owner));
    engine.setKeepsConsoleCalls (true);
    engine.registerApiClass (new orvo::ScriptingApi::Console (&owner, [] (const juce::String& text)
    {
        std::fputs (text.toRawUTF8(), stdout);
        std::fputc ('\n', stdout);
    }));

    const auto result = engine.execute (code, true);
    std::fflush (stdout);

    if (result.failed())
    {
        std::fprintf (stderr, "%s\n", result.getErrorMessage().toRawUTF8());
        return 1;
    }

    return 0;
}
