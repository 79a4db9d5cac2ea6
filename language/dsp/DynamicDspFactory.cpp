#include "language/dsp/DynamicDspFactory.h"

#include "language/dsp/DspInstance.h"

namespace orvo
{

DynamicDspFactory::DynamicDspFactory (const juce::String& name, const juce::String& initialisationText, const juce::File& folder)
    : libraryName (name), initText (initialisationText), id (name.isNotEmpty() ? juce::Identifier (name) : juce::Identifier ("unnamed")),
      libraryFolder (folder)
{
    setProperty ("LoadingSuccessful", (int) LoadingSuccessful);
    setProperty ("Uninitialised", (int) Uninitialised);
    setProperty ("MissingLibrary", (int) MissingLibrary);
    setProperty ("NoValidLibrary", (int) NoValidLibrary);
    setProperty ("NoVersionMatch", (int) NoVersionMatch);
    setProperty ("KeyInvalid", (int) KeyInvalid);

    setMethod ("unloadToRecompile", [] (const juce::var::NativeFunctionArgs& args) -> juce::var
    {
        if (auto* f = dynamic_cast<DynamicDspFactory*> (args.thisObject.getDynamicObject()))
            f->unloadToRecompile();

        return juce::var::undefined();
    });

    setMethod ("reloadAfterRecompile", [] (const juce::var::NativeFunctionArgs& args) -> juce::var
    {
        if (auto* f = dynamic_cast<DynamicDspFactory*> (args.thisObject.getDynamicObject()))
            f->reloadAfterRecompile();

        return juce::var::undefined();
    });

    openLibrary();
}

DynamicDspFactory::~DynamicDspFactory()
{
    unload();
}

bool DynamicDspFactory::isPlainLibraryName (const juce::String& name)
{
    // The name comes from a script: anything but a plain file name could reach native code
    // outside the library folder.
    return name.isNotEmpty() && ! name.containsAnyOf ("/\\") && ! name.contains ("..")
        && ! name.containsChar (0) && name != ".";
}

juce::File DynamicDspFactory::getLibraryFile (const juce::File& folder, const juce::String& name)
{
    if (! isPlainLibraryName (name))
        return {};

    auto file = folder.getChildFile (name + ".so");

    if (file.getParentDirectory() != folder)
        return {};

    return file;
}

void DynamicDspFactory::openLibrary()
{
    errorCode = MissingLibrary;

    if (! libraryFolder.isDirectory())
        return;

    const auto file = getLibraryFile (libraryFolder, libraryName);

    if (file == juce::File() || ! file.existsAsFile())
        return;

    library = std::make_unique<juce::DynamicLibrary>();
    unloadedForRecompile = 0;

    libraryOpen = library->open (file.getFullPathName());

    if (! libraryOpen)
        return;

    using Initialise = int (*) (const char*);

    if (auto* init = reinterpret_cast<Initialise> (getFunction ("initialise")))
        errorCode = init (initText.toRawUTF8());
    else
        errorCode = NoValidLibrary;
}

void* DynamicDspFactory::getFunction (const char* name) const
{
    return library != nullptr && libraryOpen ? library->getFunction (name) : nullptr;
}

juce::var DynamicDspFactory::createModule (const juce::String& name)
{
    if (unloadedForRecompile != 0)
        throw juce::String ("Can't load modules for \"unloaded for recompile\" Libraries");

    return DspFactory::createModule (name);
}

DspBaseObject* DynamicDspFactory::createDspBaseObject (const juce::String& name)
{
    using Create = DspBaseObject* (*) (const char*);

    if (auto* create = reinterpret_cast<Create> (getFunction ("createDspObject")))
        return create (name.toRawUTF8());

    return nullptr;
}

void DynamicDspFactory::destroyDspBaseObject (DspBaseObject* module)
{
    using Destroy = void (*) (DspBaseObject*);

    if (module == nullptr)
        return;

    if (auto* destroy = reinterpret_cast<Destroy> (getFunction ("destroyDspObject")))
        destroy (module);
}

juce::var DynamicDspFactory::getModuleList()
{
    if (library == nullptr || ! libraryOpen)
        return juce::var::undefined();

    using GetList = const char* const* (*)();
    auto* getList = reinterpret_cast<GetList> (getFunction ("getModuleList"));

    if (getList == nullptr)
        throw juce::String ("getModuleList not implemented in Dynamic Library ") + libraryName;

    juce::Array<juce::var> names;

    if (auto* list = getList())
        for (int i = 0; list[i] != nullptr && i < 4096; ++i)
            names.add (juce::String::fromUTF8 (list[i]));

    return names;
}

void DynamicDspFactory::unload()
{
    {
        const juce::ScopedLock sl (instanceLock);

        for (auto* i : instances)
            i->releaseModuleForRecompile();
    }

    if (library != nullptr)
        library->close();

    libraryOpen = false;
    library.reset();
}

void DynamicDspFactory::unloadToRecompile()
{
    // Also when nothing is open: a reload that found no library (the rebuild not written yet)
    // can then be tried again.
    if (unloadedForRecompile != 0)
        return;

    {
        // The modules' code goes with the library: they are destroyed while it is still there.
        const juce::ScopedLock sl (instanceLock);

        for (auto* i : instances)
            i->releaseModuleForRecompile();
    }

    if (library != nullptr)
        library->close();

    libraryOpen = false;
    unloadedForRecompile = 1;
}

void DynamicDspFactory::reloadAfterRecompile()
{
    if (unloadedForRecompile == 0)
        return;

    unloadedForRecompile = 0;
    openLibrary();

    const juce::ScopedLock sl (instanceLock);

    for (auto* i : instances)
        i->restoreModuleAfterRecompile();
}

void DynamicDspFactory::addInstance (DspInstance* instance)
{
    const juce::ScopedLock sl (instanceLock);
    instances.addIfNotAlreadyThere (instance);
}

void DynamicDspFactory::removeInstance (DspInstance* instance)
{
    const juce::ScopedLock sl (instanceLock);
    instances.removeFirstMatchingValue (instance);
}

} // namespace orvo
