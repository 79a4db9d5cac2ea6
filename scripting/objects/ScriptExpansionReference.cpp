#include "scripting/objects/ScriptExpansionReference.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "engine/main_controller/MainController.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/expansions/ScriptEncryptedExpansion.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "engine/project/pools/PoolCollection.h"
#include "language/interpreter/ValueNesting.h"
#include "scripting/objects/ScriptExpansionHandler.h"
#include "scripting/objects/ScriptFile.h"

namespace orvo
{

namespace
{
    using V = juce::var;

    ScriptExpansionReference& referenceOf (ApiClass* a)     { return *static_cast<ScriptExpansionReference*> (a); }

    constexpr const char* sampleMapExtension = ".xml";
    constexpr const char* presetExtension = ".preset";
}

ScriptExpansionReference::ScriptExpansionReference (ScriptEngineOwner* owner, Expansion* e)
    : ConstScriptingObject (owner, 0),
      expansion (e)
{
    addFunction0 ("getAudioFileList", [] (ApiClass* a) -> V { return referenceOf (a).getReferenceList (FileHandlerBase::AudioFiles); });
    addFunction0 ("getImageList", [] (ApiClass* a) -> V { return referenceOf (a).getReferenceList (FileHandlerBase::Images); });
    addFunction0 ("getMidiFileList", [] (ApiClass* a) -> V { return referenceOf (a).getReferenceList (FileHandlerBase::MidiFiles); });
    addFunction0 ("getDataFileList", [] (ApiClass* a) -> V { return referenceOf (a).getReferenceList (FileHandlerBase::AdditionalSourceCode); });
    addFunction0 ("getSampleMapList", [] (ApiClass* a) -> V { return referenceOf (a).getSampleMapList(); });
    addFunction0 ("getExpansionType", [] (ApiClass* a) -> V { return referenceOf (a).getExpansionType(); });
    addFunction0 ("getProperties", [] (ApiClass* a) -> V { return referenceOf (a).getProperties(); });
    addFunction0 ("getUserPresetList", [] (ApiClass* a) -> V { return referenceOf (a).getUserPresetList(); });
    addFunction1 ("getWildcardReference", [] (ApiClass* a, V path) -> V { return referenceOf (a).getWildcardReference (path); });
    addFunction1 ("loadDataFile", [] (ApiClass* a, V path) -> V { return referenceOf (a).loadDataFile (path); });
    addFunction2 ("writeDataFile", [] (ApiClass* a, V path, V data) -> V { return referenceOf (a).writeDataFile (path, data); });
    addFunction0 ("rebuildUserPresets", [] (ApiClass* a) -> V { return referenceOf (a).rebuildUserPresets(); });
    addFunction1 ("setAllowDuplicateSamples", [] (ApiClass* a, V allow) -> V { referenceOf (a).setAllowDuplicateSamples ((bool) allow); return V::undefined(); });
    addFunction0 ("unloadExpansion", [] (ApiClass* a) -> V { referenceOf (a).unloadExpansion(); return V::undefined(); });

    addFunction1 ("setSampleFolder", [] (ApiClass* a, V folder) -> V
    {
        juce::File f;
        return ScriptExpansionHandler::readFileObject (folder, f) && referenceOf (a).setSampleFolder (f);
    });

    addFunction0 ("getRootFolder", [] (ApiClass* a) -> V { return referenceOf (a).getRootFolder(); });
    addFunction0 ("getSampleFolder", [] (ApiClass* a) -> V { return referenceOf (a).getSampleFolder(); });
}

juce::var ScriptExpansionReference::getRootFolder()
{
    auto* e = expansion.get();

    if (e == nullptr)
    {
        reportSilently (deletedText);
        return V::undefined();
    }

    return V (new ScriptingObjects::ScriptFile (getScriptProcessor(), e->getRootFolder()));
}

juce::var ScriptExpansionReference::getSampleFolder()
{
    // Without the expansion there is no folder to give, as its siblings give none.
    auto* e = expansion.get();

    if (e == nullptr)
        return V::undefined();

    return V (new ScriptingObjects::ScriptFile (getScriptProcessor(), e->getSubDirectory (FileHandlerBase::Samples)));
}

ScriptExpansionReference::~ScriptExpansionReference() = default;

juce::Identifier ScriptExpansionReference::getObjectName() const
{
    static const juce::Identifier id ("Expansion");
    return id;
}

//==============================================================================
juce::var ScriptExpansionReference::getReferenceList (FileHandlerBase::SubDirectories type)
{
    auto* e = expansion.get();

    if (e == nullptr)
    {
        reportSilently (deletedText);
        return V::undefined();
    }

    juce::Array<V> list;

    if (auto* pool = e->getPoolCollection().getPoolBase (type))
        for (const auto& r : pool->getListOfAllReferences (true))
            list.add (r.getReferenceString());

    return list;
}

juce::var ScriptExpansionReference::getSampleMapList()
{
    auto list = getReferenceList (FileHandlerBase::SampleMaps);

    if (auto* a = list.getArray())
        for (auto& r : *a)
            if (r.toString().endsWith (sampleMapExtension))
                r = r.toString().dropLastCharacters ((int) strlen (sampleMapExtension));

    return list;
}

int ScriptExpansionReference::getExpansionType() const
{
    auto* e = expansion.get();
    return e != nullptr ? (int) e->getExpansionType() : -1;
}

juce::var ScriptExpansionReference::getProperties() const
{
    auto* e = expansion.get();

    if (e == nullptr)
        return V::undefined();

    auto* object = new juce::DynamicObject();
    const V result (object);
    const auto data = e->getData();

    for (int i = 0; i < data.getNumProperties(); ++i)
    {
        const auto id = data.getPropertyName (i);
        object->setProperty (id, data.getProperty (id));
    }

    return result;
}

juce::var ScriptExpansionReference::getUserPresetList() const
{
    auto* e = expansion.get();

    if (e == nullptr)
        return V::undefined();

    const auto folder = e->getSubDirectory (FileHandlerBase::UserPresets);
    juce::StringArray names;

    if (folder.isDirectory())
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, juce::String ("*") + presetExtension))
            names.add (f.getRelativePathFrom (folder).upToLastOccurrenceOf (presetExtension, false, false).replaceCharacter ('\\', '/'));

    names.sortNatural();

    juce::Array<V> list;

    for (const auto& n : names)
        list.add (n);

    return list;
}

juce::String ScriptExpansionReference::getWildcardReference (const juce::var& relativePath) const
{
    auto* e = expansion.get();
    return e != nullptr ? e->getWildcard() + relativePath.toString() : juce::String();
}

//==============================================================================
juce::File ScriptExpansionReference::getDataFile (const juce::var& relativePath) const
{
    auto* e = expansion.get();
    const auto path = relativePath.toString();

    if (e == nullptr || path.isEmpty() || juce::File::isAbsolutePath (path))
        return {};

    // The path comes from a script: it names a file of the data folder, never one beside it.
    const auto folder = e->getSubDirectory (FileHandlerBase::AdditionalSourceCode);
    const auto file = folder.getChildFile (path);

    return file.isAChildOf (folder) ? file : juce::File();
}

juce::var ScriptExpansionReference::loadDataFile (const juce::var& relativePath) const
{
    const auto file = getDataFile (relativePath);

    if (! file.existsAsFile())
        return V::undefined();

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return V::undefined();

    return parseDataFile (bytes.getData(), bytes.getSize());
}

juce::var ScriptExpansionReference::parseDataFile (const void* data, size_t numBytes)
{
    // An installed expansion's files come from outside: only the guarded reader parses them.
    V result;
    const auto r = JsonReader::parse (JsonReader::textFromBytes (data, numBytes), result);

    if (r.failed())
        throw juce::String (jsonErrorText) + r.getErrorMessage();

    return result;
}

bool ScriptExpansionReference::writeDataFile (const juce::var& relativePath, const juce::var& dataToWrite) const
{
    const auto file = getDataFile (relativePath);

    if (file == juce::File())
        return false;

    // A value that holds itself would never end as text.
    ValueNesting::throwUnlessTree (dataToWrite);

    const auto text = juce::JSON::toString (dataToWrite, false, 15);

    if (! file.getParentDirectory().createDirectory())
        return false;

    return file.replaceWithText (text, false, false, "\n");
}

//==============================================================================
bool ScriptExpansionReference::rebuildUserPresets() const
{
    // Only an expansion of the encrypted kind has an archive to rebuild from; a file-based
    // one's presets are its files.
    auto* e = dynamic_cast<ScriptEncryptedExpansion*> (expansion.get());
    juce::ValueTree archive;

    if (e == nullptr || e->readDataArchive (archive).failed())
        return false;

    return e->extractUserPresets (archive, true).wasOk();
}

void ScriptExpansionReference::setAllowDuplicateSamples (bool shouldAllowDuplicates)
{
    if (auto* e = expansion.get())
        if (auto* pool = e->getPoolCollection().getSamplePool())
            pool->setAllowDuplicateSamples (shouldAllowDuplicates);
}

bool ScriptExpansionReference::setSampleFolder (const juce::File& newSampleFolder)
{
    auto* e = expansion.get();

    if (e == nullptr || ! newSampleFolder.isDirectory())
        return false;

    if (newSampleFolder == e->getSubDirectory (FileHandlerBase::Samples))
        return false;

    // The redirect lives in the expansion's own "Samples" folder; the folder is read through
    // it on every lookup, so nothing else needs refreshing.
    const auto ownFolder = e->getRootFolder().getChildFile (FileHandlerBase::getIdentifier (FileHandlerBase::Samples));
    return FileHandlerBase::createLinkFile (ownFolder, newSampleFolder);
}

void ScriptExpansionReference::unloadExpansion()
{
    if (auto* e = expansion.get())
        if (auto* mc = e->getMainController())
            mc->getExpansionHandler().unloadExpansion (e);
}

} // namespace orvo
