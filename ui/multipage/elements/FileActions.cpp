#include "ui/multipage/elements/FileActions.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"

namespace orvo::multipage::factory
{

namespace
{
    /** The absolute path with "." and ".." folded and doubled separators dropped. juce::File keeps
        them as given, so "/home/user/sub/.." would not compare equal to the home folder it is.
    */
    juce::File resolveAbsolutePath (const juce::String& path)
    {
        if (! juce::File::isAbsolutePath (path))
            return {};

        const auto rootLength = path.startsWithChar ('/') ? 1 : (path[1] == ':' ? 3 : 0);

        if (rootLength == 0)
            return juce::File (path);

        juce::StringArray parts;

        for (const auto& part : juce::StringArray::fromTokens (path.substring (rootLength), juce::String (juce::File::getSeparatorString()) + "/", ""))
        {
            if (part.isEmpty() || part == ".")
                continue;

            if (part == "..")
                parts.removeRange (parts.size() - 1, 1);
            else
                parts.add (part);
        }

        return juce::File (path.substring (0, rootLength) + parts.joinIntoString (juce::File::getSeparatorString()));
    }
}

juce::StringArray FileAction::getActionTypeNames()
{
    return { "CheckIfExists", "DeleteFile", "CopyFile", "MoveFile", "LoadAsString", "LoadAsObject", "WriteString", "WriteObject" };
}

bool FileAction::isProtectedFolder (const juce::File& f)
{
    if (! f.isDirectory())
        return false;

    if (f.isRoot() || f == f.getParentDirectory())
        return true;

    using L = juce::File::SpecialLocationType;

    const L locations[] = { L::userHomeDirectory, L::userDocumentsDirectory, L::userDesktopDirectory, L::userMusicDirectory,
                            L::userMoviesDirectory, L::userPicturesDirectory, L::userApplicationDataDirectory,
                            L::commonApplicationDataDirectory, L::commonDocumentsDirectory, L::tempDirectory,
                            L::globalApplicationsDirectory };

    for (auto l : locations)
    {
        const auto special = juce::File::getSpecialLocation (l);

        if (f == special || special.isAChildOf (f))
            return true;
    }

    return false;
}

juce::Result FileAction::onAction()
{
    const auto type = infoObject[PropertyId::ActionType].toString();
    const auto index = getActionTypeNames().indexOf (type);

    if (index < 0)
        return juce::Result::ok();

    const auto simulate = (bool) infoObject[PropertyId::SimulateFileAction];
    const auto source = evaluate (infoObject[PropertyId::Source].toString());
    const auto target = evaluate (infoObject[PropertyId::Target].toString());
    auto* s = rootDialog.getState();
    auto globalState = s != nullptr ? s->getGlobalState() : juce::var();

    const auto logStep = [&] (const juce::String& text)
    {
        juce::String line (simulate ? "SIMULATE " : "PERFORM ");
        line << "File Action: " << type;

        if (source.isNotEmpty())
            line << ", Source: " << source;

        if (target.isNotEmpty())
            line << ", Target: " << target;

        if (text.isNotEmpty())
            line << " - " << text;

        if (s != nullptr)
            s->logMessage (MessageType::ActionEvent, line);

        return ! simulate;
    };

    const auto setGlobal = [&] (const juce::var& value)
    {
        if (auto* obj = globalState.getDynamicObject(); obj != nullptr && target.isNotEmpty())
            obj->setProperty (target, value);
    };

    const auto fileFor = [] (const juce::String& path) { return resolveAbsolutePath (path); };

    switch (index)
    {
        case 0:
        {
            const auto exists = fileFor (source).exists();

            if (logStep (exists ? "File exists" : "File doesn't exist"))
                setGlobal (exists);

            break;
        }
        case 1:
        {
            const auto f = fileFor (target);

            if (logStep ("File to delete: " + f.getFullPathName()) && target.isNotEmpty())
            {
                if (isProtectedFolder (f))
                    return juce::Result::fail ("Can't delete " + f.getFullPathName());

                if (f.isDirectory())
                    f.deleteRecursively (false);
                else
                    f.deleteFile();
            }

            break;
        }
        case 2:
        case 3:
        {
            if (logStep ({}) && source.isNotEmpty() && target.isNotEmpty())
            {
                const auto from = fileFor (source), to = fileFor (target);
                const auto ok = from != juce::File() && to != juce::File()
                                && (index == 2 ? from.copyFileTo (to) : from.moveFileTo (to));

                if (! ok)
                    return juce::Result::fail ("Couldn't copy file");
            }

            break;
        }
        case 4:
        {
            const auto text = fileFor (source).loadFileAsString();

            if (logStep (text))
                setGlobal (text);

            break;
        }
        case 5:
        {
            const auto value = JsonReader::parse (fileFor (source).loadFileAsString());

            if (logStep (juce::JSON::toString (value, true, 15)))
                setGlobal (value);

            break;
        }
        case 6:
        case 7:
        {
            if (logStep ({}) && source.isNotEmpty())
            {
                const auto text = index == 6 ? source : juce::JSON::toString (juce::var (source), false, 15);
                const auto f = fileFor (target);

                if (f == juce::File() || ! f.replaceWithText (text, false, false, "\n"))
                    return juce::Result::fail ("Couldn't write file");
            }

            break;
        }
        default:
            break;
    }

    return juce::Result::ok();
}

//==============================================================================
juce::StringArray RelativeFileLoader::getLocationNames()
{
    return { "userHomeDirectory", "userDocumentsDirectory", "userDesktopDirectory", "userMusicDirectory", "userMoviesDirectory",
             "userPicturesDirectory", "userApplicationDataDirectory", "commonApplicationDataDirectory", "commonDocumentsDirectory",
             "tempDirectory", "currentExecutableFile", "currentApplicationFile", "invokedExecutableFile", "hostApplicationPath",
             "windowsSystemDirectory", "globalApplicationsDirectory", "parentDirectory", "projectAppDataDirectory" };
}

juce::File RelativeFileLoader::getProjectAppDataDirectory (const Dialog& d)
{
    const auto properties = d.getProperties();
    const auto company = properties[PropertyId::Company].toString().trim();
    const auto project = properties[PropertyId::ProjectName].toString().trim();

    // Names from the description: each must stay one folder below the last.
    const auto isPlainName = [] (const juce::String& n)
    {
        return n.isNotEmpty() && n != "." && n != ".." && ! n.containsAnyOf ("/\\:");
    };

    if (! isPlainName (company) || ! isPlainName (project))
        return {};

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (company).getChildFile (project);
}

juce::Result RelativeFileLoader::onAction()
{
    const auto index = getLocationNames().indexOf (infoObject[PropertyId::SpecialLocation].toString());

    if (index < 0)
        return juce::Result::fail ("Can't parse location type");

    juce::File f;

    if (index == 17)
        f = getProjectAppDataDirectory (rootDialog);
    else if (index == 16)
        f = juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory();
    else
        f = juce::File::getSpecialLocation ((juce::File::SpecialLocationType) index);

    if (f == juce::File())
        return juce::Result::fail ("Can't parse location type");

    const auto relative = evaluate (infoObject[PropertyId::RelativePath].toString());

    if (relative.isNotEmpty())
        f = f.getChildFile (relative);

    if (! (bool) infoObject[PropertyId::Required] || f.exists())
    {
        if (getValueFromGlobalState ("").toString().isEmpty())
            writeState (f.getFullPathName());

        return juce::Result::ok();
    }

    return juce::Result::fail ("Can't find " + f.getFullPathName());
}

//==============================================================================
AppDataFileWriter::AppDataFileWriter (Dialog& d, int w, const juce::var& description)
    : ImmediateAction (d, w, description)
{
    const auto folder = RelativeFileLoader::getProjectAppDataDirectory (d);

    if (folder != juce::File() && description[PropertyId::Target].toString() == "LinkFile")
        targetFile = folder.getChildFile ("LinkWindows");
}

juce::Result AppDataFileWriter::onAction()
{
    auto text = getValueFromGlobalState ("").toString();

    if (text.isEmpty())
        return juce::Result::fail ("No link file target");

    if (targetFile == juce::File())
        return juce::Result::fail ("No project folder to write into");

    if (auto* s = rootDialog.getState())
    {
        text = evaluate (s->loadText (text, true));

        if (! targetFile.existsAsFile())
            s->addFileToLog (targetFile, true);
    }

    if (! targetFile.getParentDirectory().isDirectory())
        targetFile.getParentDirectory().createDirectory();

    targetFile.replaceWithText (text, false, false, "\n");
    return juce::Result::ok();
}

void AppDataFileWriter::paint (juce::Graphics& g)
{
    Action::paint (g);

    const auto area = getLocalBounds().reduced (3);

    if (area.isEmpty())
        return;

    const auto text = getValueFromGlobalState ("").toString();

    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    g.drawText (targetFile.getFullPathName() + ":", area.withHeight (20), juce::Justification::centred);
    g.drawText (text.isEmpty() ? "unspecified (" + id.toString() + ")" : text, area.withTrimmedTop (area.getHeight() - 20),
                juce::Justification::centred);
}

} // namespace orvo::multipage::factory
