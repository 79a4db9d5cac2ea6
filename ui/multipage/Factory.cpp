#include "ui/multipage/Factory.h"

#include "ui/multipage/PageBase.h"
#include "ui/multipage/elements/ArchiveTasks.h"
#include "ui/multipage/elements/BackgroundTask.h"
#include "ui/multipage/elements/Button.h"
#include "ui/multipage/elements/NetworkTasks.h"
#include "ui/multipage/elements/Placeholder.h"
#include "ui/multipage/elements/Table.h"
#include "ui/multipage/elements/TextInput.h"
#include "ui/multipage/elements/Constants.h"
#include "ui/multipage/elements/Container.h"
#include "ui/multipage/elements/DisplayElements.h"
#include "ui/multipage/elements/FileActions.h"
#include "ui/multipage/elements/FileSelector.h"
#include "ui/multipage/elements/HtmlElement.h"
#include "ui/multipage/PropertyIds.h"

namespace orvo::multipage
{

namespace
{
    const juce::Identifier layout ("Layout"), uiElements ("UI Elements"), actions ("Actions"), constants ("Constants");
}

Factory::Factory()
{
    struct Entry { const char* name; const juce::Identifier* category; bool container; };

    const Entry table[] = {
        { "Branch", &layout, true }, { "FileSelector", &uiElements, false }, { "Choice", &uiElements, false },
        { "ColourChooser", &uiElements, false }, { "Column", &layout, true }, { "Spacer", &layout, false },
        { "Image", &layout, false }, { "HtmlElement", &layout, false }, { "List", &layout, true },
        { "SimpleText", &layout, false }, { "MarkdownText", &layout, false }, { "Placeholder", &layout, false },
        { "Button", &uiElements, false }, { "TextInput", &uiElements, false }, { "Skip", &actions, false },
        { "Launch", &actions, false }, { "DummyWait", &actions, false }, { "LambdaTask", &actions, false },
        { "DownloadTask", &actions, false }, { "UnzipTask", &actions, false }, { "CommandLineTask", &actions, false },
        { "PemraDecoder", &actions, false }, { "AppDataFileWriter", &actions, false }, { "RelativeFileLoader", &constants, false },
        { "HttpRequest", &actions, false }, { "CodeEditor", &uiElements, false }, { "FileAction", &actions, false },
        { "ProjectInfo", &constants, false }, { "PluginDirectories", &constants, false }, { "PersistentSettings", &constants, false },
        { "CopyAsset", &actions, false }, { "CopySiblingFile", &actions, false }, { "OperatingSystem", &constants, false },
        { "EventLogger", &layout, false }, { "FileLogger", &constants, false }, { "JavascriptFunction", &actions, false },
        { "Table", &uiElements, false }, { "TagList", &uiElements, false }, { "DirectoryScanner", &constants, false },
        { "ClipboardLoader", &actions, false }, { "CoallascatedTask", &actions, false },
    };

    for (const auto& e : table)
        items.add ({ e.container, juce::Identifier (e.name), *e.category, nullptr });

    registerType<factory::Branch>();
    registerType<factory::Column>();
    registerType<factory::List>();
    registerType<factory::Spacer>();
    registerType<factory::Image>();
    registerType<factory::SimpleText>();
    registerType<factory::MarkdownText>();
    registerType<factory::EventLogger>();
    registerType<factory::HtmlElement>();
    registerType<factory::Placeholder<factory::DummyContent>>();
    registerType<factory::OperatingSystem>();
    registerType<factory::PluginDirectories>();
    registerType<factory::ProjectInfo>();
    registerType<factory::FileLogger>();
    registerType<factory::DirectoryScanner>();
    registerType<factory::PersistentSettings>();
    registerType<factory::TextInput>();
    registerType<factory::FileSelector>();
    registerType<factory::ColourChooser>();
    registerType<factory::Button>();
    registerType<factory::TagList>();
    registerType<factory::Choice>();
    registerType<factory::Table>();
    registerType<factory::CodeEditor>();
    registerType<factory::Skip>();
    registerType<factory::JavascriptFunction>();
    registerType<factory::Launch>();
    registerType<factory::ClipboardLoader>();
    registerType<factory::FileAction>();
    registerType<factory::RelativeFileLoader>();
    registerType<factory::AppDataFileWriter>();
    registerType<factory::LambdaTask>();
    registerType<factory::CommandLineTask>();
    registerType<factory::CoallascatedTask>();
    registerType<factory::DummyWait>();
    registerType<factory::DownloadTask>();
    registerType<factory::HttpRequest>();
    registerType<factory::UnzipTask>();
    registerType<factory::PemraDecoder>();
    registerType<factory::CopyAsset>();
    registerType<factory::CopySiblingFile>();
}

const Factory::Item* Factory::findItem (const juce::Identifier& type) const
{
    for (const auto& item : items)
        if (item.id == type)
            return &item;

    return nullptr;
}

Dialog::PageInfo::Ptr Factory::create (const juce::var& description) const
{
    const auto typeName = description[PropertyId::Type].toString();

    if (typeName.isEmpty())
        return nullptr;

    Dialog::PageInfo::Ptr record (new Dialog::PageInfo (description));

    if (auto* item = findItem (juce::Identifier (typeName)))
        record->setCreateFunction (item->create);

    return record;
}

juce::StringArray Factory::getIdList() const
{
    juce::StringArray names;

    for (const auto& item : items)
        names.add (item.id.toString());

    return names;
}

juce::StringArray Factory::getPopupMenuList() const
{
    juce::StringArray result;

    for (const auto* category : { &uiElements, &layout, &actions, &constants })
    {
        juce::StringArray group;

        for (const auto& item : items)
            if (item.category == *category)
                group.add (item.id.toString());

        group.sort (true);

        if (*category == constants && ! group.isEmpty())
            group.set (group.size() - 1, group[group.size() - 1] + "|");

        result.add ("**" + category->toString() + "**");
        result.addArray (group);
    }

    return result;
}

juce::Colour Factory::getColourForType (const juce::Identifier& type) const
{
    if (auto* item = findItem (type))
    {
        if (item->category == uiElements) return juce::Colour (0xffbe6093);
        if (item->category == actions)    return juce::Colour (0xff9cc05b);
        if (item->category == layout)     return juce::Colour (0xff7eb7c5);
    }

    return juce::Colour (0x00000000);
}

bool Factory::needsIdAtCreation (const juce::Identifier& type) const
{
    if (auto* item = findItem (type))
        return item->category == uiElements || item->category == actions;

    return false;
}

juce::String Factory::getCategoryName (const juce::String& typeName) const
{
    if (typeName.isNotEmpty())
        if (auto* item = findItem (juce::Identifier (typeName)))
            return item->category.toString();

    return typeName;
}

} // namespace orvo::multipage
