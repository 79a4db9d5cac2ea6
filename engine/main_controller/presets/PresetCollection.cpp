#include "engine/main_controller/presets/PresetCollection.h"

#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/PathDepth.h"
#include "engine/foundation/helpers/RegularFile.h"
#include "engine/foundation/helpers/Utf8Text.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/foundation/valuetree/ValueTreeText.h"
#include "engine/main_controller/presets/PresetBrowserFiles.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/project/files/ValueTreeFile.h"
#include "engine/project/ui/MessageWithIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace orvo
{
namespace PresetCollection
{

namespace
{
FileChooserAnswer& getFileChooserAnswer()
{
    static FileChooserAnswer answer;
    return answer;
}

juce::File chooseFile (bool saving, const juce::String& title, const juce::String& pattern)
{
    if (auto& answer = getFileChooserAnswer())
        return answer (saving, title, pattern);

   #if JUCE_MODAL_LOOPS_PERMITTED
    juce::FileChooser chooser (title, {}, pattern, true);

    if (saving ? chooser.browseForFileToSave (true) : chooser.browseForFileToOpen())
        return chooser.getResult();
   #endif

    return {};
}

bool isCategory (const juce::File& categoryFolder)
{
    return categoryFolder != juce::File() && categoryFolder.isDirectory();
}

juce::File getScope (const juce::File& rootFolder, const juce::File& categoryFolder)
{
    return isCategory (categoryFolder) ? categoryFolder : rootFolder;
}

juce::String getCategoryPath (const juce::File& rootFolder, const juce::File& categoryFolder)
{
    return categoryFolder.getRelativePathFrom (rootFolder);
}

/** A file name that the export would collect: visible, with the extension exactly. */
bool isCollectableName (const juce::String& fileName)
{
    return fileName.endsWith (UserPresetFileIds::fileExtension) && ! fileName.startsWithChar ('.');
}

/** The file an entry of the collection is written to, or a null file when its stored path
    is absolute, leads out of the root folder or names no visible ".preset" file. A flat import into a category drops the
    stored folders and puts every preset directly into the category.
*/
juce::File getTarget (const juce::File& rootFolder, const juce::File& categoryFolder, bool intoCategory,
                      const juce::String& relativePath)
{
    // A path too deep is refused before juce::File walks it once per folder, recursively.
    if (relativePath.isEmpty() || juce::File::isAbsolutePath (relativePath) || PathDepth::isTooDeep (relativePath))
        return {};

    auto target = rootFolder.getChildFile (relativePath);

    if (! PathDepth::isInside (target, rootFolder))
        return {};

    if (intoCategory)
    {
        target = categoryFolder.getChildFile (target.getFileName());

        if (! PathDepth::isInside (target, categoryFolder))
            return {};
    }

    // A collection only ever holds visible ".preset" files; an entry named otherwise would
    // overwrite the favourites list or any other file of the folder with a preset's text.
    if (! isCollectableName (target.getFileName()))
        return {};

    return target;
}

juce::XmlElement::TextFormat getPresetFormat()
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return format;
}

bool writePreset (const juce::XmlElement& xml, const juce::File& target)
{
    return AtomicFileWriter::writeXml (target, xml, getPresetFormat()).wasOk();
}

/** Whether every type and property name of the tree can stand as an XML name. A collection
    comes from outside: one that names things otherwise would be written as a preset file
    that no XML reader accepts.
*/
bool hasOnlyXmlNames (const juce::ValueTree& tree)
{
    if (! juce::XmlElement::isValidXmlName (tree.getType().toString()))
        return false;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (! juce::XmlElement::isValidXmlName (tree.getPropertyName (i).toString()))
            return false;

    for (const auto& child : tree)
        if (! hasOnlyXmlNames (child))
            return false;

    return true;
}

/** Whether the preset reads back as it is written, through the reader every preset load
    uses. JUCE's parser takes fewer name characters than XML allows (it goes by the locale's
    idea of a letter), so a name such as "Größe" passes the name check and would still give a
    file that no preset load can read; so does a text in an attribute named as a block of bytes.
*/
bool readsBack (const juce::XmlElement& xml)
{
    return XmlReader::parse (xml.toString (getPresetFormat())) != nullptr;
}

/** Clipboard text comes from other programs: a String holding broken UTF-8 makes JUCE's text
    functions read past its end, so such a text is taken as no preset data.
*/
bool isReadableText (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    return Utf8Text::isValid (raw, strlen (raw));
}

juce::String describe (const ImportResult& r)
{
    juce::String text;
    text << r.numImported << " presets were imported from the collection";

    if (r.numNotUpdated > 0)
        text << "\n" << r.numNotUpdated << " presets were not updated.";

    if (r.numRenamed > 0)
        text << "\n" << r.numRenamed << " presets had the same name as another preset of the collection and were stored under a new name.";

    if (r.numFailed > 0)
        text << "\n" << r.numFailed << " presets could not be written.";

    return text;
}
} // namespace

//==============================================================================
juce::Array<juce::File> collectPresetFiles (const juce::File& folder)
{
    // A link back to a folder above would list the same presets again, level after level.
    auto files = folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles);
    PresetBrowserFiles::filterPresetFiles (nullptr, files);

    // The browser's filter ignores the case of the extension; a collection takes only
    // ".preset" exactly.
    files.removeIf ([] (const juce::File& f) { return f.getFileExtension() != UserPresetFileIds::fileExtension; });
    return files;
}

juce::ValueTree createCollection (const juce::File& rootFolder, const juce::File& categoryFolder)
{
    const auto question = isCategory (categoryFolder)
                              ? "Export all presets from the Category " + getCategoryPath (rootFolder, categoryFolder) + "?"
                              : juce::String ("Export All Presets?");

    if (! MessageWithIcon::showYesNoWindow ("Export Presets", question, MessageWithIcon::Question))
        return {};

    juce::ValueTree collection (collectionType);

    for (const auto& file : collectPresetFiles (getScope (rootFolder, categoryFolder)))
    {
        auto xml = XmlReader::parse (file);

        if (xml == nullptr)
        {
            MessageWithIcon::showMessageWindow ("Error", "The preset " + file.getFullPathName() + " could not be found", MessageWithIcon::Info);
            return {};
        }

        xml->setAttribute (filePathProperty, file.getRelativePathFrom (rootFolder).replaceCharacter ('\\', '/'));
        collection.appendChild (juce::ValueTree::fromXml (*xml), nullptr);
    }

    return collection;
}

void exportToFile (const juce::File& rootFolder, const juce::File& categoryFolder)
{
    auto collection = createCollection (rootFolder, categoryFolder);

    if (! collection.isValid())
        return;

    auto target = chooseFile (true, "Select Preset Archive Destination", "*.vpa");

    if (target == juce::File())
        return;

    target = target.withFileExtension (fileExtension);

    if (! writeCollectionFile (collection, target))
    {
        MessageWithIcon::showMessageWindow ("Error", "The presets could not be written to " + target.getFullPathName(), MessageWithIcon::Error);
        return;
    }

    MessageWithIcon::showMessageWindow ("Success", juce::String (collection.getNumChildren()) + " presets were compressed and stored to " + target.getFullPathName(), MessageWithIcon::Info);
}

void exportToClipboard (const juce::File& rootFolder, const juce::File& categoryFolder)
{
    auto collection = createCollection (rootFolder, categoryFolder);

    if (! collection.isValid())
        return;

    juce::SystemClipboard::copyTextToClipboard (toClipboardText (collection));
    MessageWithIcon::showMessageWindow ("Success", juce::String (collection.getNumChildren()) + " presets were compressed and stored to the clipboard", MessageWithIcon::Info);
}

void importFromFile (const juce::File& rootFolder, const juce::File& categoryFolder)
{
    auto file = chooseFile (false, "Select Preset Collection to load", "*.vpa");

    if (file == juce::File())
        return;

    importCollection (rootFolder, categoryFolder, readCollectionFile (file));
}

void importFromClipboard (const juce::File& rootFolder, const juce::File& categoryFolder)
{
    importFromText (rootFolder, categoryFolder, juce::SystemClipboard::getTextFromClipboard());
}

ImportResult importFromText (const juce::File& rootFolder, const juce::File& categoryFolder, const juce::String& clipboardText)
{
    if (! isReadableText (clipboardText) || ! clipboardText.startsWith (startMarker) || ! clipboardText.endsWith (endMarker))
    {
        MessageWithIcon::showMessageWindow ("No preset data found in clipboard",
                                            "Make sure you've copied everything including the [START_PRESETS] and [END_PRESETS] tags",
                                            MessageWithIcon::Error);
        return {};
    }

    auto collection = fromClipboardText (clipboardText);

    if (! collection.isValid())
    {
        MessageWithIcon::showMessageWindow ("Preset Data is corrupt",
                                            "The preset data can't be parsed from the clipboard data. Aborting...",
                                            MessageWithIcon::Error);
        return {};
    }

    return importCollection (rootFolder, categoryFolder, collection);
}

ImportResult importCollection (const juce::File& rootFolder, const juce::File& categoryFolder, const juce::ValueTree& collection)
{
    ImportResult result;

    // The scope the user agrees to is the one written to: a category removed while the
    // windows wait is made again, never traded for the whole root, where replacing would
    // overwrite presets of other folders that the question did not name.
    const auto intoCategory = isCategory (categoryFolder);
    const auto question = intoCategory
                              ? "Import all presets from the collection into " + getCategoryPath (rootFolder, categoryFolder) + "?"
                              : juce::String ("Import All Presets from the collection?");

    if (! MessageWithIcon::showYesNoWindow ("Import Presets", question, MessageWithIcon::Question) || ! collection.isValid())
        return result;

    const auto replace = MessageWithIcon::showYesNoWindow ("Replace existing presets",
                                                           "Do you want to replace existing presets? Press Cancel to keep the old ones.",
                                                           MessageWithIcon::Question);
    result.wasRun = true;

    // Which stored path each target was written from in this import: in a flat import two
    // presets of one name from different folders would otherwise end in one file.
    std::map<juce::String, juce::String> writtenFrom;

    // The stored paths that share a target, in collection order: the n-th of them takes the
    // name with "(n)", so that importing the collection again meets the same files.
    std::map<juce::String, juce::StringArray> sourcesOfTarget;

    for (const auto& child : collection)
    {
        const auto relativePath = child.getProperty (filePathProperty).toString();

        if (! hasOnlyXmlNames (child))
        {
            ++result.numFailed;
            continue;
        }

        auto xml = child.createXml();

        if (xml == nullptr)
        {
            ++result.numNotUpdated;
            continue;
        }

        xml->removeAttribute (filePathProperty);

        if (! readsBack (*xml))
        {
            ++result.numFailed;
            continue;
        }

        auto target = getTarget (rootFolder, categoryFolder, intoCategory, relativePath);

        if (target == juce::File())
        {
            ++result.numNotUpdated;
            continue;
        }

        auto& sources = sourcesOfTarget[target.getFullPathName()];
        sources.addIfNotAlreadyThere (relativePath);
        const auto position = sources.indexOf (relativePath);
        auto isNameClash = position > 0;

        if (isNameClash)
            target = target.getSiblingFile (target.getFileNameWithoutExtension() + "(" + juce::String (position + 1) + ")"
                                            + target.getFileExtension());

        // The name may have gone to another preset of the collection written before.
        const auto taken = writtenFrom.find (target.getFullPathName());

        if (taken != writtenFrom.end() && taken->second != relativePath)
        {
            target = target.getNonexistentSibling (false);
            isNameClash = true;
        }

        if (! target.getParentDirectory().isDirectory())
            target.getParentDirectory().createDirectory();

        if (! replace && target.existsAsFile())
        {
            ++result.numNotUpdated;
            continue;
        }

        if (! writePreset (*xml, target))
        {
            ++result.numFailed;
            continue;
        }

        writtenFrom[target.getFullPathName()] = relativePath;
        ++result.numImported;

        if (isNameClash)
            ++result.numRenamed;
    }

    result.message = describe (result);
    MessageWithIcon::showMessageWindow ("Successful", result.message, MessageWithIcon::Info);
    return result;
}

//==============================================================================
bool writeCollectionFile (const juce::ValueTree& collection, const juce::File& target)
{
    return ValueTreeFile::writeToFile (collection, target, true);
}

juce::ValueTree readCollectionFile (const juce::File& file)
{
    if (! RegularFile::isRegularFile (file) || file.getSize() > maxFileSize)
        return {};

    juce::MemoryBlock data;

    if (! RegularFile::loadData (file, data))
        return {};

    return ValueTreeFile::readFromData (data.getData(), data.getSize(), true);
}

juce::String toClipboardText (const juce::ValueTree& collection)
{
    return juce::String (startMarker) + ValueTreeText::encode (collection, true) + endMarker;
}

juce::ValueTree fromClipboardText (const juce::String& clipboardText)
{
    if (! isReadableText (clipboardText))
        return {};

    const auto start = clipboardText.indexOf (startMarker);

    if (start < 0)
        return {};

    const auto payloadStart = start + (int) strlen (startMarker);
    const auto end = clipboardText.indexOf (payloadStart, endMarker);

    if (end < 0)
        return {};

    return ValueTreeText::decode (clipboardText.substring (payloadStart, end), true);
}

std::unique_ptr<juce::XmlElement> createPresetXml (const juce::ValueTree& entry)
{
    if (! entry.isValid() || ! hasOnlyXmlNames (entry))
        return {};

    auto xml = entry.createXml();

    if (xml == nullptr)
        return {};

    xml->removeAttribute (filePathProperty);
    return readsBack (*xml) ? std::move (xml) : nullptr;
}

bool writePresetFile (const juce::XmlElement& preset, const juce::File& target)
{
    return writePreset (preset, target);
}

void setFileChooserAnswer (FileChooserAnswer newAnswer)
{
    getFileChooserAnswer() = std::move (newAnswer);
}

} // namespace PresetCollection
} // namespace orvo
