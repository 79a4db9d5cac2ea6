/*
 * Invisible page elements that put values into the dialog's global state as soon as their page is
 * built. postInit calls the subclass's loadConstants, which works out its values and passes them
 * to writeConstant; the directory scanner stores a list as its own value instead, and the logger
 * adds a log file. The settings element also acts on submit: it remembers the names it loaded in
 * values, and checkGlobalState reads those names back from the state and writes them to the file.
 */
#include "ui/multipage/elements/Constants.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"
#include "ui/multipage/elements/DisplayElements.h"

namespace orvo::multipage::factory
{

Constants::Constants (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description)
{
    // With no height the element takes no room of its own and paint returns early. The label shows
    // once the height exceeds 6 pixels, as paint takes 3 off each side.
    setSize (w, 0);
}

bool Constants::isPlainName (const juce::String& name)
{
    // getChildFile resolves ".." and lets an absolute path replace the folder it is called on, so
    // separators, colons and the two dot names are refused: "Foo" passes, while "a/b", "C:" and
    // ".." do not.
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\:");
}

void Constants::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (3.0f);

    if (area.isEmpty())
        return;

    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    g.drawText ("Constants: " + getDescription(), area, juce::Justification::centred);
}

void Constants::writeConstant (const juce::Identifier& constantId, const juce::var& value)
{
    // Without a state nothing happens. If the global state is not an object, the value is logged
    // but not stored; otherwise it replaces any property of the same name.
    if (auto* s = rootDialog.getState())
    {
        s->logMessage (MessageType::ValueChange, "Load constant " + constantId.toString() + " = " + juce::JSON::toString (value, true, 15));

        if (auto* obj = s->getGlobalState().getDynamicObject())
            obj->setProperty (constantId, value);
    }
}

//==============================================================================
void OperatingSystem::loadConstants()
{
   #if JUCE_WINDOWS
    const bool isWindows = true, isMac = false, isLinux = false;
    const int number = 1;
    const char* name = "WIN";
    const char* link = "LinkWindows";
   #elif JUCE_MAC
    const bool isWindows = false, isMac = true, isLinux = false;
    const int number = 2;
    const char* name = "OSX";
    const char* link = "LinkOSX";
   #else
    // Any target that is neither Windows nor macOS ends up here and reports itself as Linux.
    const bool isWindows = false, isMac = false, isLinux = true;
    const int number = 3;
    const char* name = "LINUX";
    const char* link = "LinkLinux";
   #endif

    writeConstant ("WINDOWS", isWindows);
    writeConstant ("MAC_OS", isMac);
    writeConstant ("LINUX", isLinux);
    writeConstant ("NOT_WINDOWS", ! isWindows);
    writeConstant ("NOT_MAC_OS", ! isMac);
    writeConstant ("NOT_LINUX", ! isLinux);
    writeConstant ("OS", number);
    writeConstant ("OS_String", juce::String (name));
    writeConstant ("LINK_FILENAME", juce::String (link));
}

void PluginDirectories::loadConstants()
{
    const auto programs = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);
    // getChildFile merely builds a path, so these constants are written whether or not the folders
    // exist.
    writeConstant ("vstDirectory", programs.getChildFile ("VSTPlugins").getFullPathName());
    writeConstant ("vst3Directory", programs.getChildFile ("Common Files").getChildFile ("VST3").getFullPathName());
    writeConstant ("aaxDirectory", programs.getChildFile ("Common Files/Avid/Audio/Plug-Ins").getFullPathName());
}

void ProjectInfo::loadConstants()
{
    const auto project = rootDialog.getProperties();
    writeConstant ("company", project[PropertyId::Company]);
    writeConstant ("product", project[PropertyId::ProjectName]);
    writeConstant ("version", project[PropertyId::Version]);
}

void FileLogger::loadConstants()
{
    if (auto* s = rootDialog.getState())
    {
        const auto path = MarkdownText::resolveStateVariables (infoObject[PropertyId::Filename].toString(), *s);

        // juce::File expects an absolute path, so an empty or relative one adds no logger.
        if (juce::File::isAbsolutePath (path))
            s->addFileLogger (juce::File (path));
    }
}

void DirectoryScanner::loadConstants()
{
    juce::Array<juce::var> list;

    if (auto* s = rootDialog.getState())
    {
        const auto path = MarkdownText::resolveStateVariables (infoObject[PropertyId::Source].toString(), *s);

        if (juce::File::isAbsolutePath (path))
        {
            auto wildcard = infoObject[PropertyId::Wildcard].toString();

            if (wildcard.isEmpty())
                wildcard = "*";

            // The search does not go into subfolders, and it yields either folders or files, not
            // both.
            const auto type = (bool) infoObject[PropertyId::Directory] ? juce::File::findDirectories : juce::File::findFiles;
            auto children = juce::File (path).findChildFiles (type, false, wildcard);
            // The file system promises no order, so sorting keeps the list the same from one run
            // to the next.
            children.sort();

            for (const auto& c : children)
                if (! c.isHidden())
                    list.add ((bool) infoObject[PropertyId::RelativePath] ? c.getFileName() : c.getFullPathName());
        }
    }

    // Runs in all cases, so a relative path or an empty folder stores an empty list instead of
    // leaving an earlier value in place.
    writeState (list);
}

//==============================================================================
juce::File PersistentSettings::getSettingFile() const
{
    const auto project = rootDialog.getProperties();
    const auto company = project[PropertyId::Company].toString().trim();
    const auto product = project[PropertyId::ProjectName].toString().trim();
    const auto useProject = (bool) infoObject[PropertyId::UseProject];
    const auto name = infoObject[PropertyId::Filename].toString().trim();

    // Names from the description: the file stays inside the company's folder.
    if (! isPlainName (company) || (useProject && ! isPlainName (product)) || ! isPlainName (name))
        return {};

    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (company);

    if (useProject)
        folder = folder.getChildFile (product);

    // The folder is created on loading too, not just on saving, because both go through this
    // method.
    folder.createDirectory();
    // withFileExtension replaces what follows the last dot: "prefs" and "prefs.v2" both become
    // "prefs.xml", or "prefs.json" with ParseJSON.
    return folder.getChildFile (name).withFileExtension ((bool) infoObject[PropertyId::ParseJSON] ? ".json" : ".xml");
}

void PersistentSettings::loadConstants()
{
    const auto file = getSettingFile();

    if (file == juce::File())
        return;

    defaultValues.clear();

    for (const auto& item : getItemsAsStringArray())
    {
        // Splits at the first colon, so a value may contain more of them: Path: "C:/x" gives the
        // name Path and the value C:/x. An item without a colon becomes a name with an empty
        // value.
        const auto name = item.upToFirstOccurrenceOf (":", false, false).trim();
        auto value = item.fromFirstOccurrenceOf (":", false, false).trim();

        // Quotes come off after trimming, so spaces inside them survive.
        if ((value.startsWithChar ('"') && value.endsWithChar ('"')) || (value.startsWithChar ('\'') && value.endsWithChar ('\'')))
            value = value.substring (1, value.length() - 1);

        // An Identifier must not be empty. If a name occurs twice, the later item wins.
        if (name.isNotEmpty())
            defaultValues.set (name, value);
    }

    // Start from the defaults and let the file override them: defaults Vol=1, Mix=2 and a file
    // with Vol=5, Pan=0 give Vol=5, Mix=2, Pan=0. An unreadable file leaves the defaults standing.
    values = defaultValues;

    if ((bool) infoObject[PropertyId::ParseJSON])
    {
        const auto json = JsonReader::parse (file.loadFileAsString());

        if (auto* obj = json.getDynamicObject())
            for (const auto& p : obj->getProperties())
                values.set (p.name, p.value);
    }
    else if (auto xml = XmlReader::parse (file))
    {
        const auto tree = juce::ValueTree::fromXml (*xml);

        // Must match the layout checkGlobalState writes: <Vol value="5"/> children with
        // UseChildState, otherwise Vol="5" on the root. The root's name is not checked, so a
        // changed ID still reads an older file.
        if ((bool) infoObject[PropertyId::UseChildState])
        {
            for (const auto& child : tree)
                values.set (child.getType(), child.getProperty ("value"));
        }
        else
        {
            for (int i = 0; i < tree.getNumProperties(); ++i)
                values.set (tree.getPropertyName (i), tree.getProperty (tree.getPropertyName (i)));
        }
    }

    if (auto* s = rootDialog.getState())
        s->logMessage (MessageType::FileOperation, "Loading constants from settings file " + file.getFullPathName());

    for (const auto& v : values)
        writeConstant (v.name, v.value);
}

juce::Result PersistentSettings::checkGlobalState (const juce::var& globalState)
{
    const auto file = getSettingFile();

    if (file == juce::File())
        return juce::Result::fail ("Can't write setting file");

    auto* s = rootDialog.getState();

    // Happens when loading found neither defaults nor stored values; an existing file is left
    // untouched.
    if (values.isEmpty())
    {
        if (s != nullptr)
            s->logMessage (MessageType::FileOperation, "Skip writing empty setting file to " + file.getFullPathName());

        return juce::Result::ok();
    }

    for (int i = 0; i < values.size(); ++i)
    {
        const auto name = values.getName (i);
        // Just the names known from loading are saved, with the state's current values: Vol loaded
        // as 1 and changed to 3 is logged as 1 -> 3 and saved as 3.
        const auto newValue = globalState[name];

        if (s != nullptr)
            s->logMessage (MessageType::FileOperation, "change setting " + name.toString() + " in file " + infoObject[PropertyId::Filename].toString()
                                                         + ": " + values.getValueAt (i).toString() + " -> " + newValue.toString());

        // The name already exists, so set changes its value without adding an entry, and the index
        // loop stays valid.
        values.set (name, newValue);
    }

    if ((bool) infoObject[PropertyId::ParseJSON])
    {
        auto* obj = new juce::DynamicObject();

        for (const auto& v : values)
            obj->setProperty (v.name, v.value);

        // The var takes ownership of obj through its reference count. The text is written as UTF-8
        // without a byte order mark, with the same line ends on all platforms.
        file.replaceWithText (juce::JSON::toString (juce::var (obj), true, 15), false, false, "\n");
    }
    else
    {
        // An Identifier needs a name, hence the fallback when the element has no ID.
        const auto rootName = infoObject[PropertyId::ID].toString();
        juce::ValueTree tree (rootName.isEmpty() ? juce::Identifier ("Settings") : juce::Identifier (rootName));

        for (const auto& v : values)
        {
            if ((bool) infoObject[PropertyId::UseChildState])
            {
                juce::ValueTree child (v.name);
                child.setProperty ("value", v.value, nullptr);
                tree.appendChild (child, nullptr);
            }
            else
            {
                tree.setProperty (v.name, v.value, nullptr);
            }
        }

        juce::XmlElement::TextFormat textFormat;
        textFormat.lineWrapLength = 60;

        if (auto xml = tree.createXml())
            file.replaceWithText (xml->toString (textFormat), false, false, "\n");
    }

    return juce::Result::ok();
}

} // namespace orvo::multipage::factory
