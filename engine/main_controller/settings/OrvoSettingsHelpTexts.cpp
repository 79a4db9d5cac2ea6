// The display names and markdown help texts of the setting keys.

#include "engine/main_controller/settings/OrvoSettingsData.h"

namespace orvo::OrvoSettings
{

namespace
{
// One row of the help table. It holds only pointers to string literals, which live as long as the
// program, so nothing is allocated or freed and the table is ready before any code asks for help.
// The rows are filled by position, so the key must stay the first member and the lines the second.
// maxLines is both the size of the array and the limit of a row: a third line in a row does not
// compile until the number is raised.
struct HelpEntry
{
    // Compared with the identifier's text character by character, including case: "Samplerate"
    // finds its row, "SampleRate" finds none. The text is not tied to the constants of the setting
    // ids, so the compiler does not notice when an id is renamed and its row is not; the key then
    // simply has no help.
    const char* key;
    static constexpr int maxLines = 2;
    const char* lines[maxLines];
};

// A row with one text leaves its second pointer null, which getHelpText() relies on to skip it.
// The number of rows follows from the list, so a new row needs no count. The order of the rows
// does not matter to the lookup unless a key appears twice, as only its first row is found. Some
// texts repeat rules that validateValue() checks, such as the autosave interval, the form of the
// four-character codes and the ov_core folder, and must be changed along with them.
const HelpEntry helpEntries[] =
{
    { "Name", { "The name of the project. It is used as the product name of the compiled plugin and must only contain letters, digits, blanks, `_` and `-`." } },
    { "Version", { "The version of the project as a semantic version number (`1.0.0`).", "> User presets compare it to find out whether they must be updated." } },
    { "BundleIdentifier", { "The unique identifier of the plugin bundle in reverse domain form, like `com.mycompany.product`." } },
    { "PluginCode", { "The four-character code of the plugin: one upper-case letter followed by three lower-case letters, like `Abcd`." } },
    { "EmbedAudioFiles", { "If enabled, the audio files of the project are embedded into the plugin; otherwise they are delivered as a separate resource file." } },
    { "CompileWithPerfetto", { "Compiles the plugin with the Perfetto profiling hooks. Use this only for profiling builds." } },
    { "CompileWithDebugSymbols", { "Keeps the debug symbols in the compiled plugin so that crash reports can be resolved." } },
    { "EmbedImageFiles", { "If enabled, the images of the project are embedded into the plugin; otherwise they are delivered as a separate resource file." } },
    { "ProjectType", { "The kind of plugin the project is exported as: an **Instrument**, an **FX plugin** or a **MIDI plugin**." } },
    { "SupportFullDynamicsPEMRA", { "Stores sample archives with the full dynamic range instead of the reduced lossless mode.", "> This makes the archives larger." } },
    { "AdditionalDspLibraries", { "A comma-separated list of additional compiled DSP libraries that are linked into the exported plugin." } },
    { "WindowsStaticLibFolder", { "The folder with static libraries that are linked into the Windows build." } },
    { "OSXStaticLibs", { "The static libraries that are linked into the macOS build." } },
    { "ExtraDefinitionsWindows", { "Additional preprocessor definitions for the Windows build, one `NAME=VALUE` per line." } },
    { "ExtraDefinitionsLinux", { "Additional preprocessor definitions for the Linux build, one `NAME=VALUE` per line." } },
    { "ExtraDefinitionsOSX", { "Additional preprocessor definitions for the macOS build, one `NAME=VALUE` per line." } },
    { "ExtraDefinitionsIOS", { "Additional preprocessor definitions for the iOS build, one `NAME=VALUE` per line." } },
    { "EmbedUserPresets", { "If enabled, the user presets of the project are embedded into the plugin and extracted on the first start." } },
    { "OverwriteOldUserPresets", { "If enabled, the factory presets overwrite existing user presets of an older version when the plugin is updated." } },
    { "AppGroupID", { "The app group identifier that the iOS and macOS builds share their data through, like `group.company.product`." } },
    { "ExpansionType", { "The kind of expansions the project supports: **Disabled**, **FilesOnly**, **Encrypted**, **Full** or **Custom**." } },
    { "EncryptionKey", { "The key that encrypts the expansion data of the project.", "> Keep it secret." } },
    { "LinkExpansionsToProject", { "Redirects the expansion folder of the compiled plugin to the expansions of this project, so that you can test them." } },
    { "IncludeLorisInFrontend", { "Includes the Loris analysis library in the exported plugin." } },
    { "RedirectSampleFolder", { "Redirects the sample folder of the project to another location. This setting is never exported." } },
    { "EnableGlobalPreprocessor", { "Applies the preprocessor definitions of the project to the scripts as well." } },
    { "VST3Category", { "The category that the VST3 plugin reports to the host." } },
    { "AAXCategoryFX", { "The category that the AAX effect plugin reports to the host." } },
    { "SupportMonoFX", { "If enabled, the effect plugin also accepts mono channel layouts." } },
    { "EnableMidiInputFX", { "If enabled, the effect plugin accepts MIDI input." } },
    { "EnableMidiOut", { "If enabled, the plugin sends MIDI output to the host." } },
    { "EnableSoundGeneratorsFX", { "If enabled, sound generators may be used in the effect plugin." } },
    { "ReadOnlyFactoryPresets", { "Marks the factory presets as read-only so that users cannot overwrite them." } },
    { "WarnIfUndefinedParameters", { "Shows a warning when a script uses a parameter that was never defined." } },
    { "VST3Support", { "Exports the project as a VST3 plugin." } },
    { "UseRawFrontend", { "Exports the project with a custom C++ front end instead of the scripted interface." } },
    { "ForceStereoOutput", { "Forces the plugin to report a stereo output even if the project has more channels." } },
    { "AdminPermissions", { "Asks for administrator rights when the standalone application starts." } },
    { "UseGlobalAppDataFolderWindows", { "Stores the application data of the plugin in the folder shared by all users on Windows." } },
    { "UseGlobalAppDataFolderMacOS", { "Stores the application data of the plugin in the folder shared by all users on macOS." } },
    { "DefaultUserPreset", { "The user preset that is loaded when the plugin starts and when the user resets it." } },
    { "Company", { "The name of your company. It names the folder of the application data." } },
    { "CompanyCode", { "The four-character code of your company: one upper-case letter followed by three lower-case letters, like `Abcd`." } },
    { "TeamDevelopmentID", { "The development team ID that signs the macOS and iOS builds." } },
    { "VisualStudioVersion", { "The Visual Studio version that compiles the exported project on Windows." } },
    { "OrvoPath", { "The folder of the ORVO source code. It must contain the folder `ov_core`." } },
    { "CustomNodePath", { "The folder with your own C++ nodes." } },
    { "DefaultProjectFolder", { "The folder in which new projects are created." } },
    { "UseIPP", { "Uses the Intel Performance Primitives for the FFT in compiled plugins." } },
    { "FaustPath", { "The installation folder of the Faust compiler." } },
    { "ExportSetup", { "Runs the setup of the export tools when the project is exported for the first time." } },
    { "FaustExternalEditor", { "Opens Faust files in an external editor instead of the built-in one." } },
    { "EnableLoris", { "Enables the Loris analysis library." } },
    { "LegacyCPUSupport", { "Compiles the plugin for older processors without the newest vector instructions." } },
    { "ShowWelcomeScreen", { "If enabled, then ORVO will show a welcome screen at startup." } },
    { "RebuildPoolFiles", { "Rebuilds the resource pool files each time the project is exported." } },
    { "CodeFontSize", { "The font size of the code editor." } },
    { "EnableOptimizations", { "Enables the compile-time optimizations of the scripting engine.", "> Changing it recompiles all scripts." } },
    { "EnableMousePositioning", { "Allows clicking into the code to move the caret and jump to definitions." } },
    { "Support32BitMacOS", { "Builds the macOS plugin for 32-bit hosts as well." } },
    { "EnableCallstack", { "Records the call stack of the scripts so that errors show where they were called from.", "> This slows the scripts down a little." } },
    { "CompileTimeout", { "The time in seconds after which a script compilation is cancelled." } },
    { "SaveConnectedFilesOnCompile", { "Saves the external script files before the scripts are compiled." } },
    { "RecompileOnFileChange", { "Recompiles a script when one of its external files changes on disk." } },
    { "UUID", { "The unique identifier of the expansion." } },
    { "Tags", { "A comma-separated list of tags that describe the expansion." } },
    { "Description", { "A short description of the expansion that is shown in the expansion browser." } },
    { "GlobalScriptPath", { "The folder of the scripts that all projects share. Include them with `{GLOBAL_SCRIPT_FOLDER}`." } },
    { "EnableDebugMode", { "Writes a debug log file with the system details, failures and performance warnings into the log folder." } },
    { "UseOpenGL", { "Enable this in order to use OpenGL for the UI rendering of the ORVO app. This might drastically accelerate the UI performance, so if you have a laggy UI in ORVO, try this option", "> Be aware that this does not affect whether your compiled project uses OpenGL (as this can be defined separately)." } },
    { "GlobalSamplePath", { "If you want to redirect all sample locations to a global sample path (eg. on a dedicated hard drive or the Dropbox folder), you can set it here.", "Then you can just put a redirection file using the `{GLOBAL_SAMPLE_FOLDER}` wildcard into each sample folder that you want to redirect" } },
    { "ExternalEditorPath", { "You can specifiy the executable of an audio editor here and then use the button in the sample editor to open the currently selected files in the editor", "> You can use any editor that accepts filenames as command-line argument" } },
    { "EnableAutosave", { "The autosave function will store up to 5 archive files called `AutosaveXXX.vip` in the archive folder of the project.", "In a rare and almost never occuring event of a crash, this might be your saviour..." } },
    { "AutosaveInterval", { "The interval for the autosaver in minutes. This must be a number between `1` and `30`." } },
    { "GlobalOrvoScaleFactor", { "This changes the global scale factor for all UI elements in ORVO. Beware that this might result in a few glitches under certain conditions so if you experience some UI funkiness, revert it back to 100%.", "> Note that this setting cannot be used in combination with the OpenGL renderer." } },
    { "AutoShowWorkspace", { "If this is activated, clicking on a workspace icon (or loading a new patch) will ensure that the workspace is visible (so if it's folded, it will be unfolded.", "> Disable this setting if you are using a custom workspace environment with a second window." } },
    { "AudioThreadGuardEnabled", { "Watches for illegal calls in the audio thread. Use this during script development to catch allocations etc." } },
    { "EnableShaderLineNumbers", { "Enables proper support for line numbers when editing GLSL shader files. This injects a `#line` preprocessor before your code so that the line numbers will be displayed correctly.     \n> Old graphic cards (eg. the integrated Intel HD ones) do not support this, so if you get a weird GLSL compile error, untick this line." } },
    { "DocRepository", { "The local folder of the documentation repository." } },
    { "RefreshOnStartup", { "Rebuilds the documentation database at every start." } },
    { "BufferSize", { "The buffer size in samples that will be used to render the audio. The best numbers are power-of two numbers, which should be preffered if possible." } },
    { "Device", { "The sound card that is used to output the sound" } },
    { "Driver", { "The driver type. On Windows you should choose ASIO (on macOS it's CoreAudio by default)" } },
    { "Output", { "The output channel if your audio interface has multple outputs" } },
    { "Samplerate", { "The samplerate that ORVO uses for rendering the audio. Make sure that this matches the sample rate on your audio interface, or you will get artifacts." } },
    { "MidiChannels", { "A list of all MIDI channels that should be processed. By default all channels are processed, but you might want to filter out some channels depending on your setup." } },
    { "MidiInput", { "The MIDI input device list. It should get updated automatically if you connect a new MIDI device - if not try restarting ORVO" } },
    { "PlayOnRecompile", { "Plays a test signal through the network after each recompile." } },
};
} // namespace

// Walks through the table until a row matches, then builds the whole text anew: a heading with the
// display name, then the row's lines, each ended by a line break. For AutosaveInterval the result
// is the heading "### Autosave Interval" and one line of text; for Version it is the heading and
// two lines, the second a markdown quote. Nothing is cached or shared between calls, and the table
// is the only state read here.
juce::String Data::getHelpText (const juce::Identifier& key)
{
    // The first match returns from inside the loop, so the rows after it are not visited. A key
    // without a row costs a pass over the whole table.
    for (const auto& entry : helpEntries)
    {
        // This compares characters, not pointers, because the left side is a juce::String. An
        // identifier with empty text matches nothing, as each row has a non-empty key.
        if (key.toString() != entry.key)
            continue;

        // Created only after a match, so a bare heading can't be returned for a key without help.
        juce::String text;
        // The blank after the three hash signs is needed for markdown to see a heading, and the
        // line break ends it before the first help line. prettifyKeyName() splits where a capital
        // follows another kind of character: CodeFontSize becomes "Code Font Size" and UseOpenGL
        // becomes "Use Open GL", since the L follows another capital.
        text << "### " << prettifyKeyName (key) << "\n";

        // The null test must come before the text is converted, as the conversion would read from
        // the null pointer of an unused slot. CharPointer_UTF8 says that the bytes of the literal
        // are UTF-8; the plain char pointer constructor of juce::String expects ASCII, so a row
        // with an accented letter or a typographic quote would come out wrong without it. The
        // break after each line puts the ">" that opens some second lines at the start of a line,
        // where markdown reads it as a quote.
        for (auto* line : entry.lines)
            if (line != nullptr)
                text << juce::String (juce::CharPointer_UTF8 (line)) << "\n";

        // The text holds at least the heading and one help line here, because each row fills its
        // first slot, and its last character is a line break.
        return text;
    }

    // Reached when no row has the key, for instance for a group id such as AudioSettings. Callers
    // can test for the empty text; a setting added without a row ends here too, with no error or
    // message to point it out.
    return {};
}

} // namespace orvo::OrvoSettings
