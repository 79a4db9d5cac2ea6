/*
 * Checks the way of presets from a folder into one collection and back. An export gathers the
 * files, asks, builds a value tree and stores it as a compressed file or a clipboard block; an
 * import asks, then writes one file for each accepted entry. Without a category the stored
 * relative paths are kept, with one the presets land flat in that folder. Scripted answers replace
 * the message windows and file dialogs, so a ScriptedWindows or another answer provider has to be
 * in place before a call that asks. Outcomes are read from the files on disk, the counts in the
 * result and the recorded messages.
 */
#include "engine/main_controller/presets/PresetCollection.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/project/ui/MessageWithIcon.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvo;

namespace
{
/** Answers the questions by their title (OK unless told otherwise) and the file dialogs with
    a given file, and records the message windows.
*/
struct ScriptedWindows
{
    ScriptedWindows()
    {
        MessageWithIcon::setAnswerProvider ([this] (MessageWithIcon::WindowKind kind, const juce::String& title, const juce::String& message)
        {
            // Recorded before the kinds part ways, so questions and messages share one list in the
            // order they appeared, such as "Export Presets=2" and then "Success=0".
            iconKinds.add (title + "=" + juce::String (MessageWithIcon::getTypeOfLastAnsweredWindow()));

            if (kind == MessageWithIcon::WindowKind::yesNo)
            {
                questions.add (title + ": " + message);
                auto it = answers.find (title);
                // A title without an entry counts as yes; the test for end() comes first so that
                // the iterator is not read then.
                return juce::var (it == answers.end() || it->second);
            }

            messages.add (title + ": " + message);
            return juce::var();
        });

        // Save and open dialogs get the same answer. The file is read when a dialog asks, so a
        // test can change chosenFile between an export and an import.
        PresetCollection::setFileChooserAnswer ([this] (bool, const juce::String&, const juce::String&) { return chosenFile; });
    }

    ~ScriptedWindows()
    {
        // Left installed, the lambdas would be called with a dead object by the next window.
        MessageWithIcon::setAnswerProvider ({});
        PresetCollection::setFileChooserAnswer ({});
    }

    juce::String lastMessage() const    { return messages.isEmpty() ? juce::String() : messages[messages.size() - 1]; }

    std::map<juce::String, bool> answers;
    juce::File chosenFile;
    juce::StringArray questions, messages;

    /** Each window's title with the icon kind it showed, in order. */
    juce::StringArray iconKinds;
};

/** A user-preset root in a temporary folder of its own. */
struct PresetFolders
{
    PresetFolders()
    {
        // A name of its own: the tests run in parallel processes, which would otherwise pick
        // the same free name at once.
        base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("PresetCollectionTests-" + juce::Uuid().toString());
        // One level below base, which leaves room beside the root for archives and lets a test
        // notice a preset that was written outside the root.
        root = base.getChildFile ("Root");
        root.createDirectory();
    }

    ~PresetFolders()    { base.deleteRecursively(); }

    /** Writes a preset the way the importer writes them, so that a round trip can be compared
        byte for byte.
    */
    juce::File writePreset (const juce::String& relativePath, const juce::String& value) const
    {
        juce::XmlElement preset ("Preset");
        preset.setAttribute ("Version", "1.0.0");
        auto* content = preset.createNewChildElement ("Content");
        auto* control = content->createNewChildElement ("Control");
        control->setAttribute ("id", "Knob1");
        control->setAttribute ("value", value);

        // Encoding and wrap width have to match what an import writes. Another width could break a
        // tag at a different place, and the byte comparison would fail although the data are
        // equal.
        juce::XmlElement::TextFormat format;
        format.customEncoding = "UTF-8";
        format.lineWrapLength = 60;

        auto file = root.getChildFile (relativePath);
        // The path may name folders that don't exist yet, such as "Pads/Deep", and writing the
        // file needs them.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (preset.writeTo (file, format));
        return file;
    }

    juce::File base, root;
};

// Lists files only, at any depth and hidden ones too, so an empty folder doesn't show. Sorting
// makes the result independent of the order in which the file system returns them.
juce::StringArray relativePaths (const juce::File& folder)
{
    juce::StringArray paths;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        paths.add (f.getRelativePathFrom (folder));

    paths.sort (false);
    return paths;
}
} // namespace

//==============================================================================
TEST (PresetCollection, ThreePresetsExportedToAFileAndImportedIntoAnEmptyFolderAreTheSameFiles)
{
    PresetFolders source, destination;
    ScriptedWindows windows;

    // One preset in a folder, one two folders deep and one in the root itself, so that paths of
    // each depth make the round trip.
    const juce::File originals[] = { source.writePreset ("Leads/Bright.preset", "0.25"),
                                     source.writePreset ("Pads/Deep/Warm.preset", "0.5"),
                                     source.writePreset ("Init.preset", "1") };

    windows.chosenFile = source.base.getChildFile ("Bank");   // the extension is added
    PresetCollection::exportToFile (source.root, {});

    const auto archive = source.base.getChildFile ("Bank.vpa");
    ASSERT_TRUE (archive.existsAsFile());
    EXPECT_EQ (windows.lastMessage(), "Success: 3 presets were compressed and stored to " + archive.getFullPathName());

    // One zlib stream of the binary tree, nothing before or after it.
    juce::MemoryBlock bytes;
    archive.loadFileAsData (bytes);
    ASSERT_GE (bytes.getSize(), 2u);
    // The usual first byte of a zlib header; a gzip file would start with 0x1f.
    EXPECT_EQ ((uint8_t) bytes[0], 0x78);
    juce::MemoryInputStream compressed (bytes, false);
    juce::GZIPDecompressorInputStream unzipped (compressed);
    auto tree = juce::ValueTree::readFromStream (unzipped);
    // Nothing may follow the tree inside the stream either.
    EXPECT_TRUE (unzipped.isExhausted());
    ASSERT_EQ (tree.getType().toString(), "PresetCollection");
    ASSERT_EQ (tree.getNumChildren(), 3);

    juce::StringArray storedPaths;

    for (const auto& child : tree)
    {
        storedPaths.add (child["FilePath"].toString());
        // The path is added behind the preset's own attributes, so it has to be the last property.
        EXPECT_EQ (child.getPropertyName (child.getNumProperties() - 1).toString(), "FilePath");
    }

    storedPaths.sort (false);
    EXPECT_EQ (storedPaths.joinIntoString ("|"), "Init.preset|Leads/Bright.preset|Pads/Deep/Warm.preset");

    windows.chosenFile = archive;
    PresetCollection::importFromFile (destination.root, {});
    EXPECT_EQ (windows.lastMessage(), "Successful: 3 presets were imported from the collection");

    // The names are compared first; the loop below then compares contents, which alone would not
    // notice an extra file.
    EXPECT_EQ (relativePaths (destination.root), relativePaths (source.root));

    for (const auto& original : originals)
    {
        auto copy = destination.root.getChildFile (original.getRelativePathFrom (source.root));
        EXPECT_EQ (copy.loadFileAsString(), original.loadFileAsString()) << copy.getFullPathName();
    }
}

TEST (PresetCollection, AClipboardBlockImportsTheSamePresetsAsTheFile)
{
    PresetFolders source, destination;
    ScriptedWindows windows;

    auto original = source.writePreset ("Keys/EP.preset", "0.75");
    auto collection = PresetCollection::createCollection (source.root, {});
    ASSERT_TRUE (collection.isValid());

    const auto text = PresetCollection::toClipboardText (collection);
    EXPECT_TRUE (text.startsWith ("[START_PRESETS]"));
    EXPECT_TRUE (text.endsWith ("[END_PRESETS]"));
    // The block is a single run of characters without spaces or line breaks.
    EXPECT_FALSE (text.containsAnyOf (" \r\n"));

    // The payload is JUCE's memory-block text of the same bytes as a collection file.
    auto file = source.base.getChildFile ("Copy.vpa");
    ASSERT_TRUE (PresetCollection::writeCollectionFile (collection, file));
    juce::MemoryBlock fileBytes;
    file.loadFileAsData (fileBytes);
    EXPECT_EQ (text, "[START_PRESETS]" + fileBytes.toBase64Encoding() + "[END_PRESETS]");

    auto result = PresetCollection::importFromText (destination.root, {}, text);
    EXPECT_EQ (result.numImported, 1);
    EXPECT_EQ (destination.root.getChildFile ("Keys/EP.preset").loadFileAsString(), original.loadFileAsString());
}

TEST (PresetCollection, ClipboardTextThatIsNoCompleteBlockIsRefusedWithItsMessage)
{
    // A complete block around an empty collection, so the first four cases are wrong in their
    // framing and nothing else.
    const auto valid = [] {
        juce::ValueTree collection ("PresetCollection");
        return PresetCollection::toClipboardText (collection);
    }();

    struct Case { juce::String text; const char* title; };

    // Wrong framing and a wrong payload have different messages, and the markers are
    // case-sensitive. The payload starts with its size and a dot: 2000000000 is claimed for three
    // characters, and the twenty nines don't fit into 64 bits. In the last case the size is right,
    // since 16 characters of 6 bits make 12 bytes, but those bytes hold no collection.
    const Case cases[] = {
        { " " + valid, "No preset data found in clipboard" },
        { valid + "\n", "No preset data found in clipboard" },
        { valid.replace ("[END_PRESETS]", ""), "No preset data found in clipboard" },
        { "[start_presets]" + valid.fromFirstOccurrenceOf ("]", false, false), "No preset data found in clipboard" },
        { "[START_PRESETS][END_PRESETS]", "Preset Data is corrupt" },
        { "[START_PRESETS]no size prefix[END_PRESETS]", "Preset Data is corrupt" },
        { "[START_PRESETS]2000000000.abc[END_PRESETS]", "Preset Data is corrupt" },
        { "[START_PRESETS]99999999999999999999.abc[END_PRESETS]", "Preset Data is corrupt" },
        { "[START_PRESETS]12.ABCDEFGHIJKLMNOP[END_PRESETS]", "Preset Data is corrupt" },
    };

    PresetFolders folders;

    for (const auto& c : cases)
    {
        // New for each case, so that a message left from the case before can't satisfy the check.
        ScriptedWindows windows;
        auto result = PresetCollection::importFromText (folders.root, {}, c.text);

        EXPECT_FALSE (result.wasRun) << c.text;
        // The text is checked before the user is asked anything.
        EXPECT_TRUE (windows.questions.isEmpty()) << c.text;
        EXPECT_TRUE (windows.lastMessage().startsWith (c.title)) << c.text << " gave " << windows.lastMessage();
    }

    EXPECT_TRUE (relativePaths (folders.root).isEmpty());
}

TEST (PresetCollection, OnlyVisiblePresetFilesWithTheExactExtensionAreCollected)
{
    PresetFolders folders;
    folders.writePreset ("A.preset", "0");
    folders.writePreset ("Sub/B.preset", "0");
    // This file and the next two must be left out: a hidden name, an extension in another case and
    // a different type.
    folders.writePreset (".Hidden.preset", "0");
    folders.writePreset ("Upper.PRESET", "0");
    folders.root.getChildFile ("notes.txt").replaceWithText ("x");

    juce::StringArray names;

    for (const auto& f : PresetCollection::collectPresetFiles (folders.root))
        names.add (f.getRelativePathFrom (folders.root));

    names.sort (false);
    EXPECT_EQ (names.joinIntoString ("|"), "A.preset|Sub/B.preset");
}

TEST (PresetCollection, AnExportStopsWholeAtAPresetThatCannotBeRead)
{
    PresetFolders folders;
    ScriptedWindows windows;
    folders.writePreset ("Good.preset", "0");
    auto broken = folders.root.getChildFile ("Broken.preset");
    broken.replaceWithText ("this is no XML");

    windows.chosenFile = folders.base.getChildFile ("Out.vpa");
    PresetCollection::exportToFile (folders.root, {});

    EXPECT_EQ (windows.lastMessage(), "Error: The preset " + broken.getFullPathName() + " could not be found");
    // One unreadable preset is enough to leave no archive at all, although "Good.preset" could be
    // read.
    EXPECT_FALSE (windows.chosenFile.exists());
}

TEST (PresetCollection, AnEmptyCategoryStillAsksAndWritesACollectionWithoutPresets)
{
    PresetFolders folders;
    ScriptedWindows windows;
    auto category = folders.root.getChildFile ("Empty");
    category.createDirectory();

    windows.chosenFile = folders.base.getChildFile ("Empty.vpa");
    PresetCollection::exportToFile (folders.root, category);

    // With a category the question shows its folder name, and it is asked although there is
    // nothing to export.
    EXPECT_EQ (windows.questions.joinIntoString ("|"), "Export Presets: Export all presets from the Category Empty?");
    EXPECT_EQ (windows.lastMessage(), "Success: 0 presets were compressed and stored to " + windows.chosenFile.getFullPathName());
    EXPECT_EQ (PresetCollection::readCollectionFile (windows.chosenFile).getNumChildren(), 0);
}

TEST (PresetCollection, AnExportThatCannotWriteItsFileReportsTheFailure)
{
    PresetFolders folders;
    ScriptedWindows windows;
    folders.writePreset ("A.preset", "0");

    // A folder where the file should go: the write can't replace it.
    windows.chosenFile = folders.base.getChildFile ("Taken.vpa");
    windows.chosenFile.createDirectory();

    PresetCollection::exportToFile (folders.root, {});

    EXPECT_TRUE (windows.lastMessage().startsWith ("Error: ")) << windows.lastMessage();
    // The failed write must not remove what stood in its way.
    EXPECT_TRUE (windows.chosenFile.isDirectory());
}

TEST (PresetCollection, CancellingAQuestionWritesNothing)
{
    PresetFolders source, destination;
    source.writePreset ("A.preset", "0");

    {
        // The inner scope matters: this object's destructor clears the provider, which has to
        // happen before the next one installs its own.
        ScriptedWindows windows;
        windows.answers["Export Presets"] = false;
        // A refusal comes back as an invalid tree, not as a valid collection without presets, and
        // shows no message.
        EXPECT_FALSE (PresetCollection::createCollection (source.root, {}).isValid());
        EXPECT_TRUE (windows.messages.isEmpty());
    }

    ScriptedWindows windows;
    // Made while every question is still answered with yes; only the import is refused afterwards.
    auto collection = PresetCollection::createCollection (source.root, {});
    windows.answers["Import Presets"] = false;

    auto result = PresetCollection::importCollection (destination.root, {}, collection);
    // wasRun tells a cancelled import from one that ran and imported nothing.
    EXPECT_FALSE (result.wasRun);
    EXPECT_TRUE (relativePaths (destination.root).isEmpty());

    // An invalid collection asks the first question and then does nothing.
    windows.answers.clear();
    windows.messages.clear();
    result = PresetCollection::importCollection (destination.root, {}, {});
    EXPECT_FALSE (result.wasRun);
    EXPECT_TRUE (windows.messages.isEmpty());
}

TEST (PresetCollection, KeepingExistingPresetsCountsThemAsNotUpdated)
{
    PresetFolders source, destination;
    ScriptedWindows windows;
    source.writePreset ("A.preset", "new");
    source.writePreset ("B.preset", "new");
    auto old = destination.writePreset ("A.preset", "old");
    const auto oldText = old.loadFileAsString();

    auto collection = PresetCollection::createCollection (source.root, {});
    // A no here does not cancel the import. "B" is new and is written, "A" exists and is kept,
    // which gives one imported and one not updated.
    windows.answers["Replace existing presets"] = false;
    auto result = PresetCollection::importCollection (destination.root, {}, collection);

    EXPECT_EQ (result.numImported, 1);
    EXPECT_EQ (result.numNotUpdated, 1);
    EXPECT_EQ (old.loadFileAsString(), oldText);
    EXPECT_EQ (windows.lastMessage(), "Successful: 1 presets were imported from the collection\n1 presets were not updated.");

    windows.answers["Replace existing presets"] = true;
    result = PresetCollection::importCollection (destination.root, {}, collection);
    // Two this time: the first run already wrote "B", so both presets exist now and both are
    // replaced. Replaced and new presets share this count.
    EXPECT_EQ (result.numImported, 2);
    EXPECT_TRUE (old.loadFileAsString().contains ("new"));
}

TEST (PresetCollection, AFlatImportIntoACategoryKeepsPresetsOfOneNameFromDifferentFolders)
{
    PresetFolders source, destination;
    ScriptedWindows windows;
    // Both files are called "Lead.preset" and clash only once their folders are dropped;
    // "Pad.preset" clashes with nothing.
    source.writePreset ("Bank1/Lead.preset", "first");
    source.writePreset ("Bank2/Lead.preset", "second");
    source.writePreset ("Bank2/Pad.preset", "pad");

    auto collection = PresetCollection::createCollection (source.root, {});
    auto category = destination.root.getChildFile ("Imported");
    category.createDirectory();

    auto result = PresetCollection::importCollection (destination.root, category, collection);

    EXPECT_EQ (result.numImported, 3);
    // The renamed preset is counted among the three imported ones as well.
    EXPECT_EQ (result.numRenamed, 1);
    // "(" sorts before ".", so the numbered name comes first.
    EXPECT_EQ (relativePaths (category).joinIntoString ("|"), "Lead(2).preset|Lead.preset|Pad.preset");

    // Which of the two gets the number depends on their order in the collection, so the texts are
    // searched together.
    const auto both = category.getChildFile ("Lead.preset").loadFileAsString()
                    + category.getChildFile ("Lead(2).preset").loadFileAsString();
    EXPECT_TRUE (both.contains ("first") && both.contains ("second"));
    EXPECT_TRUE (result.message.contains ("1 presets had the same name as another preset of the collection")) << result.message;
    // Index 0 is the export question that createCollection asked.
    EXPECT_EQ (windows.questions[1], "Import Presets: Import all presets from the collection into Imported?");
}

TEST (PresetCollection, ImportingACollectionFlatAgainReplacesTheRenamedPresetsInsteadOfAddingCopies)
{
    PresetFolders source, destination;
    ScriptedWindows windows;
    source.writePreset ("Bank1/Lead.preset", "first");
    source.writePreset ("Bank2/Lead.preset", "second");
    source.writePreset ("Bank3/Lead.preset", "third");

    auto collection = PresetCollection::createCollection (source.root, {});
    auto category = destination.root.getChildFile ("Imported");
    category.createDirectory();

    PresetCollection::importCollection (destination.root, category, collection);
    const auto afterFirst = relativePaths (category);

    // Reads the files in the order of the first listing, so two results can be compared entry by
    // entry.
    auto contents = [&]
    {
        juce::StringArray texts;

        for (const auto& path : afterFirst)
            texts.add (category.getChildFile (path).loadFileAsString());

        return texts;
    };

    const auto firstContents = contents();
    EXPECT_EQ (afterFirst.joinIntoString ("|"), "Lead(2).preset|Lead(3).preset|Lead.preset");

    for (const auto* value : { "first", "second", "third" })
    {
        const auto all = firstContents.joinIntoString ("|");
        EXPECT_NE (all.indexOf (value), -1) << value;
        // Equal first and last positions mean that the value occurs once: no preset was lost and
        // none was written twice.
        EXPECT_EQ (all.indexOf (value), all.lastIndexOf (value)) << value;
    }

    // Replacing, then keeping: the same three files, each preset in the file it had.
    for (const auto replace : { true, false })
    {
        windows.answers["Replace existing presets"] = replace;
        // Numbers are given for clashes within the collection, not for files already on disk.
        // Otherwise the "Lead.preset" of the first run would count as a clash, and further copies
        // would pile up next to the three.
        const auto result = PresetCollection::importCollection (destination.root, category, collection);

        EXPECT_EQ (relativePaths (category), afterFirst) << (int) replace;
        EXPECT_EQ (contents(), firstContents) << (int) replace;
        EXPECT_EQ (result.numImported + result.numNotUpdated, 3);
        EXPECT_EQ (result.numNotUpdated, replace ? 0 : 3);
    }
}

TEST (PresetCollection, APresetThatCannotBeWrittenIsReportedAsFailedNotImported)
{
    PresetFolders source, destination;
    ScriptedWindows windows;
    source.writePreset ("A.preset", "a");
    source.writePreset ("B.preset", "b");

    // A folder of the preset's name stands where its file should be written.
    destination.root.getChildFile ("A.preset").createDirectory();

    auto result = PresetCollection::importCollection (destination.root, {}, PresetCollection::createCollection (source.root, {}));

    // A failed entry doesn't stop the others: "A" is blocked, "B" is still written. Failures have
    // their own count, apart from presets that were kept.
    EXPECT_EQ (result.numImported, 1);
    EXPECT_EQ (result.numFailed, 1);
    EXPECT_TRUE (windows.lastMessage().contains ("1 presets could not be written.")) << windows.lastMessage();
}

TEST (PresetCollection, EntriesWhosePathLeavesThePresetFolderAreNotWritten)
{
    PresetFolders folders;
    ScriptedWindows windows;

    juce::ValueTree collection ("PresetCollection");

    // The last is 25,000 folders deep, which juce::File walked once per folder, recursively.
    for (auto path : { juce::String ("../Outside.preset"), juce::String ("Sub/../../Outside2.preset"),
                       juce::String ("/tmp/PresetCollectionAbsolute.preset"), juce::String(), juce::String (".."),
                       juce::String::repeatedString ("a/", 25000) + "Deep.preset" })
    {
        juce::ValueTree preset ("Preset");
        // The entries are ordinary apart from their paths, so the path is the only reason to
        // refuse them.
        preset.setProperty ("Version", "1.0.0", nullptr);
        preset.setProperty ("FilePath", path, nullptr);
        collection.appendChild (preset, nullptr);
    }

    auto result = PresetCollection::importCollection (folders.root, {}, collection);
    EXPECT_EQ (result.numImported, 0);
    // All six entries are counted as not updated, the empty path and the very deep one included.
    EXPECT_EQ (result.numNotUpdated, 6);
    // The base folder is the root's parent, which is where both "../Outside.preset" and
    // "Sub/../../Outside2.preset" would end up.
    EXPECT_FALSE (folders.base.getChildFile ("Outside.preset").exists());
    EXPECT_FALSE (folders.base.getChildFile ("Outside2.preset").exists());
    EXPECT_FALSE (juce::File ("/tmp/PresetCollectionAbsolute.preset").exists());

    // In a category only the file name counts; a name that climbs out is refused too.
    auto category = folders.root.getChildFile ("Cat");
    category.createDirectory();
    result = PresetCollection::importCollection (folders.root, category, collection);
    // Still 0, although "Outside.preset" alone would be a fine name in the category: the whole
    // path is judged, not just its last part.
    EXPECT_EQ (result.numImported, 0);
    // Lists the base instead of the root, so a file written beside the root would be found too.
    EXPECT_TRUE (relativePaths (folders.base).isEmpty());
}

TEST (PresetCollection, EntriesThatNameNoVisiblePresetFileAreNotWrittenOverOtherFiles)
{
    // A collection file or clipboard block comes from outside; an entry that names the
    // favourites list or another file of the folder must not replace it with a preset.
    PresetFolders folders;
    ScriptedWindows windows;

    const auto favourites = folders.root.getChildFile (".favorites");
    const auto notes = folders.root.getChildFile ("Bank/notes.txt");
    ASSERT_TRUE (favourites.replaceWithText ("Lead"));
    ASSERT_TRUE (notes.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (notes.replaceWithText ("my notes"));

    juce::ValueTree collection ("PresetCollection");
    // Some break the name rule in a folder of their own, others right beside existing files: a
    // hidden name, a bare extension, an extension in capitals and other file types.
    const char* refused[] = { ".favorites", "Bank/notes.txt", "Bank/Cat/Upper.PRESET", "Bank/Cat/.hidden.preset",
                              "Bank/Cat/.preset", "run.sh" };

    for (auto path : refused)
    {
        juce::ValueTree preset ("Preset");
        preset.setProperty ("Version", "1.0.0", nullptr);
        preset.setProperty ("FilePath", juce::String (path), nullptr);
        collection.appendChild (preset, nullptr);
    }

    juce::ValueTree good ("Preset");
    // This entry has a path and no other property, which is enough for a preset to be written.
    good.setProperty ("FilePath", "Bank/Cat/Good.preset", nullptr);
    collection.appendChild (good, nullptr);

    // Replacing is what would overwrite; into a category only the file names count.
    auto category = folders.root.getChildFile ("Bank/Cat");
    category.createDirectory();

    for (const auto& scope : { juce::File(), category })
    {
        SCOPED_TRACE (scope.getFullPathName());
        const auto result = PresetCollection::importCollection (folders.root, scope, collection);
        // One in both rounds. The stored path and the category lead to the same
        // "Bank/Cat/Good.preset", so the second round replaces the file of the first, as questions
        // are answered with yes by default.
        EXPECT_EQ (result.numImported, 1);
        EXPECT_EQ (result.numNotUpdated, (int) std::size (refused));

        EXPECT_EQ (favourites.loadFileAsString(), "Lead");
        EXPECT_EQ (notes.loadFileAsString(), "my notes");
        EXPECT_EQ (relativePaths (folders.root), juce::StringArray ({ ".favorites", "Bank/Cat/Good.preset", "Bank/notes.txt" }));
    }
}

TEST (PresetCollection, AnEntryWhoseNamesAreNoXmlNamesIsRefusedInsteadOfWrittenUnreadable)
{
    PresetFolders folders;
    ScriptedWindows windows;

    struct Case { const char* filePath; const char* type; const char* property; const char* childType; };

    // Apart from the first, each entry has one name that spoils the file: a type starting with a
    // digit, a property with a space, a child type with angle brackets and a property with letters
    // beyond ASCII. The last literal is split because "e" is a hex digit and would otherwise be
    // taken into the escape before it.
    const Case cases[] = {
        { "Good.preset",         "Preset",   "Version",  "Content" },
        { "BadType.preset",      "1Preset",  "Version",  "Content" },
        { "BadProperty.preset",  "Preset",   "my value", "Content" },
        { "BadChild.preset",     "Preset",   "Version",  "<Content>" },
        { "Unreadable.preset",   "Preset",   "Gr\xc3\xb6\xc3\x9f" "e", "Content" },
    };

    juce::ValueTree collection ("PresetCollection");

    for (const auto& c : cases)
    {
        juce::ValueTree preset (c.type);
        // fromUTF8 is needed because a juce::String built from a plain char pointer expects ASCII.
        preset.setProperty (juce::String::fromUTF8 (c.property), "1.0.0", nullptr);
        preset.setProperty ("FilePath", juce::String (c.filePath), nullptr);
        preset.appendChild (juce::ValueTree (c.childType), nullptr);
        collection.appendChild (preset, nullptr);
    }

    const auto archive = folders.base.getChildFile ("Crafted.vpa");
    // The binary tree format stores names as they are, so names that XML can't hold do reach the
    // import through a real file.
    ASSERT_TRUE (PresetCollection::writeCollectionFile (collection, archive));
    windows.chosenFile = archive;

    const auto destination = folders.base.getChildFile ("Destination");
    destination.createDirectory();
    PresetCollection::importFromFile (destination, {});

    EXPECT_EQ (relativePaths (destination), juce::StringArray ("Good.preset"));
    // Being there is not enough: the one file that was written must also parse.
    EXPECT_NE (juce::XmlDocument::parse (destination.getChildFile ("Good.preset")), nullptr);
    EXPECT_TRUE (windows.lastMessage().contains ("1 presets were imported from the collection")) << windows.lastMessage();
    EXPECT_TRUE (windows.lastMessage().contains ("4 presets could not be written.")) << windows.lastMessage();
}

// A preset load reads an attribute named as a block of bytes only in the form a value tree
// writes there: an entry with a text under such a name would be written as a file that no
// preset load reads.
TEST (PresetCollection, AnEntryThatNoPresetLoadWouldReadIsRefusedInsteadOfWritten)
{
    PresetFolders folders;
    ScriptedWindows windows;

    juce::ValueTree collection ("PresetCollection");

    for (auto* name : { "Good", "Text" })
    {
        juce::ValueTree preset ("Preset");
        preset.setProperty ("FilePath", juce::String (name) + ".preset", nullptr);
        // Both entries hold the same text. Under "Data" it is an ordinary attribute, but JUCE
        // takes an attribute whose name starts with "base64:" as an encoded memory block, which
        // "not a block" is not.
        preset.setProperty (juce::String (name) == "Good" ? "Data" : "base64:Data", "not a block", nullptr);
        collection.appendChild (preset, nullptr);
    }

    const auto result = PresetCollection::importCollection (folders.root, {}, collection);

    EXPECT_EQ (relativePaths (folders.root), juce::StringArray ("Good.preset"));
    EXPECT_NE (XmlReader::parse (folders.root.getChildFile ("Good.preset")), nullptr);
    EXPECT_EQ (result.numImported, 1);
    EXPECT_EQ (result.numFailed, 1);
    // The refusal already happens when the XML is made: the second entry gives none, so there is
    // nothing to write.
    EXPECT_EQ (PresetCollection::createPresetXml (collection.getChild (1)), nullptr);
}

TEST (PresetCollection, EveryWindowShowsTheIconKindOfItsStep)
{
    // Questions show kind 2, results and the unreadable-preset error kind 0, the two clipboard
    // errors kind 3.
    PresetFolders folders;
    folders.writePreset ("A.preset", "0");

    {
        ScriptedWindows windows;
        windows.chosenFile = folders.base.getChildFile ("Out.vpa");
        PresetCollection::exportToFile (folders.root, {});
        // Imports into the folder the collection came from, so "A.preset" exists and the question
        // about replacing appears as well.
        PresetCollection::importFromFile (folders.root, {});
        EXPECT_EQ (windows.iconKinds.joinIntoString ("|"),
                   "Export Presets=2|Success=0|Import Presets=2|Replace existing presets=2|Successful=0");
    }

    {
        ScriptedWindows windows;
        // The first text has no markers and fails as no block; the second has them around an "x"
        // without a size and fails as corrupt.
        PresetCollection::importFromText (folders.root, {}, "no block");
        PresetCollection::importFromText (folders.root, {}, "[START_PRESETS]x[END_PRESETS]");
        EXPECT_EQ (windows.iconKinds.joinIntoString ("|"), "No preset data found in clipboard=3|Preset Data is corrupt=3");
    }

    {
        ScriptedWindows windows;
        // Added only now, since the folder is shared with the export above, which a broken preset
        // would have stopped.
        folders.root.getChildFile ("Broken.preset").replaceWithText ("no XML");
        PresetCollection::createCollection (folders.root, {});
        EXPECT_EQ (windows.iconKinds.joinIntoString ("|"), "Export Presets=2|Error=0");
    }
}

TEST (PresetCollection, ACategoryRemovedWhileTheImportQuestionWaitsIsMadeAgainAndNoPresetOutsideItIsReplaced)
{
    PresetFolders source, destination;
    source.writePreset ("Bank/Keys/Piano.preset", "imported");
    const auto outside = destination.writePreset ("Bank/Keys/Piano.preset", "kept");
    const auto before = outside.loadFileAsString();

    auto category = destination.root.getChildFile ("Pads");
    category.createDirectory();

    // Declared outside the block so that it survives the export windows, whose destructor must run
    // before the provider below is installed.
    juce::ValueTree collection;

    {
        ScriptedWindows exportWindows;
        collection = PresetCollection::createCollection (source.root, {});
    }

    // The user agrees to replacing presets in the category; meanwhile another program
    // removes it.
    MessageWithIcon::setAnswerProvider ([&] (MessageWithIcon::WindowKind kind, const juce::String&, const juce::String&)
    {
        // Removes the category on any question, so it is gone by the time the presets are written.
        if (kind == MessageWithIcon::WindowKind::yesNo)
            category.deleteRecursively();

        return juce::var (true);
    });

    const auto result = PresetCollection::importCollection (destination.root, category, collection);
    // No ScriptedWindows cleans up here, and the lambda refers to a local, so it is taken out by
    // hand.
    MessageWithIcon::setAnswerProvider ({});

    // If a missing category were treated like no category, the stored path would lead to this file
    // and replace "kept".
    EXPECT_EQ (outside.loadFileAsString(), before);
    EXPECT_EQ (result.numImported, 1);
    // The preset lands flat in the folder made anew, without its "Bank/Keys" part.
    EXPECT_TRUE (category.getChildFile ("Piano.preset").loadFileAsString().contains ("imported"));
}
