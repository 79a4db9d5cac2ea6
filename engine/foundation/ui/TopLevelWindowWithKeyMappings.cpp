/*
 * Keeps a window's keyboard shortcuts under readable ids and maps them to JUCE commands.
 * Components reach the shortcuts through static methods that walk up to the nearest such window. A
 * command's number is its id's position in shortcutIds plus one, and the saved mapping refers to
 * commands by number, so the order of registration has to stay the same between runs.
 */
#include "engine/foundation/ui/TopLevelWindowWithKeyMappings.h"

#include "engine/foundation/helpers/XmlReader.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"

namespace orvo
{

TopLevelWindowWithKeyMappings::TopLevelWindowWithKeyMappings() = default;
TopLevelWindowWithKeyMappings::~TopLevelWindowWithKeyMappings() = default;

void TopLevelWindowWithKeyMappings::initialiseAllKeyPresses() {}

//==============================================================================
void TopLevelWindowWithKeyMappings::loadKeyPressMap()
{
    // Comes before the restore, which can assign keys only to registered commands. If the file is
    // missing or unreadable, the defaults set here remain.
    initialiseAllKeyPresses();

    const auto file = getKeyPressSettingFile();

    if (! file.existsAsFile())
        return;

    if (auto xml = XmlReader::parse (file))
        keyMap.restoreFromXml (*xml);
}

juce::Result TopLevelWindowWithKeyMappings::saveKeyPressMap()
{
    // Stores only the differences from the default keys.
    auto xml = keyMap.createXml (true);

    if (xml == nullptr)
        return juce::Result::ok();

    auto format = juce::XmlElement::TextFormat();
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    format.newLineChars = "\n";

    const auto written = AtomicFileWriter::writeXml (getKeyPressSettingFile(), *xml, format);

    // Called from destructors, where nobody can be asked: the failure at least reaches the log.
    if (written.failed())
        juce::Logger::writeToLog (written.getErrorMessage());

    return written;
}

//==============================================================================
TopLevelWindowWithKeyMappings* TopLevelWindowWithKeyMappings::findWindow (juce::Component* component)
{
    // A window registers its own shortcuts from initialiseAllKeyPresses(), so it counts as well.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* window = dynamic_cast<TopLevelWindowWithKeyMappings*> (c))
            return window;

    return nullptr;
}

juce::CommandID TopLevelWindowWithKeyMappings::getCommandId (const juce::Identifier& id) const
{
    // Zero stands for an unknown id, so numbers start at one: the third id has index 2 and command
    // 3.
    const auto index = shortcutIds.indexOf (id);
    return index >= 0 ? index + 1 : 0;
}

void TopLevelWindowWithKeyMappings::addShortcut (juce::Component* component, const juce::String& category,
                                                 const juce::Identifier& id, const juce::String& description,
                                                 const juce::KeyPress& defaultKeyPress)
{
    auto* window = findWindow (component);

    // The first registration of an id wins, so several components may register the same one.
    if (window == nullptr || window->shortcutIds.contains (id))
        return;

    // Added before the size is read, so that the number agrees with getCommandId(). Removing or
    // reordering entries would break that link.
    window->shortcutIds.add (id);
    const auto commandId = window->shortcutIds.size();

    juce::ApplicationCommandInfo info (commandId);
    info.setInfo (description + " ($" + id.toString() + ")", description, category, 0);
    info.addDefaultKeypress (defaultKeyPress.getKeyCode(), defaultKeyPress.getModifiers());

    // The command must be registered first, because the reset takes the default key from its
    // registration.
    window->commandManager.registerCommand (info);
    window->keyMap.resetToDefaultMapping (commandId);
}

juce::KeyPress TopLevelWindowWithKeyMappings::getFirstKeyPress (juce::Component* component, const juce::Identifier& id)
{
    // Indexing an empty array gives an invalid key press, so a command without keys returns the
    // same as an unknown one.
    if (auto* window = findWindow (component))
        if (const auto commandId = window->getCommandId (id); commandId != 0)
            return window->keyMap.getKeyPressesAssignedToCommand (commandId)[0];

    return {};
}

bool TopLevelWindowWithKeyMappings::matches (juce::Component* component, const juce::KeyPress& keyPress,
                                             const juce::Identifier& id)
{
    // Every key assigned to the command counts, not just the first.
    if (auto* window = findWindow (component))
        if (const auto commandId = window->getCommandId (id); commandId != 0)
            return window->keyMap.getKeyPressesAssignedToCommand (commandId).contains (keyPress);

    return false;
}

juce::KeyPress TopLevelWindowWithKeyMappings::getKeyPressFromString (juce::Component* component, const juce::String& text)
{
    if (text.isEmpty())
        return {};

    if (text.startsWith ("$"))
    {
        // "$play" looks up the id "play", while a lone "$" leaves no name and gives an invalid key
        // press, as an Identifier can't be empty.
        const auto name = text.removeCharacters ("$");
        return name.isNotEmpty() ? getFirstKeyPress (component, juce::Identifier (name)) : juce::KeyPress();
    }

    return juce::KeyPress::createFromDescription (text);
}

} // namespace orvo
