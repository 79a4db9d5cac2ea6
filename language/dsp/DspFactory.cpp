/*
 * Gives scripts DSP modules by name and keeps the factories that make them in one shared registry.
 * A script's load() asks the Handler for a factory, which is found among the static ones, then the
 * loaded dynamic ones, or else built, and comes back with the loader's processor set;
 * createModule() on that factory then makes the instances. handlerLock guards the pointer to the
 * registry, while the Handler's own lock guards its lists and folder. The registry lives only
 * while a loader holds it, which is why the controller is given a loader too.
 */
#include "language/dsp/DspFactory.h"

#include "engine/main_controller/MainController.h"
#include "engine/project/files/FrontendHandler.h"
#include "language/dsp/DspInstance.h"
#include "language/dsp/DynamicDspFactory.h"
#include "language/dsp/OrvoCoreDspFactory.h"

namespace orvo
{

DspFactory::DspFactory()
{
    // Each lambda looks its object up from the call, so a method called on some other object finds
    // no factory and answers undefined.
    setMethod ("createModule", [] (const juce::var::NativeFunctionArgs& args) -> juce::var
    {
        if (auto* f = dynamic_cast<DspFactory*> (args.thisObject.getDynamicObject()))
            return f->createModule (args.numArguments > 0 ? args.arguments[0].toString() : juce::String());

        return juce::var::undefined();
    });

    setMethod ("getModuleList", [] (const juce::var::NativeFunctionArgs& args) -> juce::var
    {
        if (auto* f = dynamic_cast<DspFactory*> (args.thisObject.getDynamicObject()))
            return f->getModuleList();

        return juce::var::undefined();
    });

    setMethod ("getErrorCode", [] (const juce::var::NativeFunctionArgs& args) -> juce::var
    {
        if (auto* f = dynamic_cast<DspFactory*> (args.thisObject.getDynamicObject()))
            return f->getErrorCode();

        return juce::var::undefined();
    });
}

juce::var DspFactory::createModule (const juce::String& name)
{
    // The counted pointer owns the instance from the start, so a failing initialise() frees it on
    // the way out.
    juce::ReferenceCountedObjectPtr<DspInstance> instance (new DspInstance (getProcessor(), this, name));
    instance->setName (name);

    try
    {
        instance->initialise();
    }
    catch (const juce::String&)
    {
        // initialise() reports a library error or an unknown module by throwing a text. It ends
        // here: the script gets undefined and has to test for it.
        return juce::var::undefined();
    }

    return juce::var (instance.get());
}

//==============================================================================
namespace
{
    juce::SpinLock handlerLock;
    DspFactory::Handler* currentHandler = nullptr;
}

DspFactory::Handler::Ptr DspFactory::Handler::getInstance()
{
    const juce::SpinLock::ScopedLockType sl (handlerLock);

    // A registry whose last loader is going answers as gone: its destructor waits for this lock.
    if (currentHandler == nullptr || currentHandler->getReferenceCount() == 0)
        currentHandler = new Handler();

    // The pointer is counted up before the lock is released, so no other thread can see the new
    // registry with a count of 0.
    return Ptr (currentHandler);
}

DspFactory::Handler::Handler()
{
    staticFactories.add (new OrvoCoreDspFactory());
}

DspFactory::Handler::~Handler()
{
    const juce::SpinLock::ScopedLockType sl (handlerLock);

    // getInstance() may have put a new registry in place while this one waited for the lock;
    // clearing the pointer then would orphan the new one.
    if (currentHandler == this)
        currentHandler = nullptr;
}

// Static ids win over library names. The initialisation text counts only when a library is first
// loaded: a second call with the same name and another text returns the existing factory
// unchanged.
DspFactory* DspFactory::Handler::getFactory (const juce::String& name, const juce::String& initialisationText)
{
    const juce::ScopedLock sl (lock);

    for (auto* f : staticFactories)
        if (f->getId().toString() == name)
            return f;

    // By the name it was loaded with: the id of the empty name is "unnamed", which would
    // neither find that factory again nor let a library called "unnamed" load.
    for (auto* f : dynamicFactories)
        if (auto* d = dynamic_cast<DynamicDspFactory*> (f); d != nullptr ? d->getLibraryName() == name
                                                                          : f->getId().toString() == name)
            return f;

    // getLibraryFolder() takes the same lock again, which works because juce::CriticalSection is
    // re-entrant. If the constructor throws, add() is not reached and the name can be tried again.
    auto* f = new DynamicDspFactory (name, initialisationText, getLibraryFolder());
    dynamicFactories.add (f);
    return f;
}

juce::StringArray DspFactory::Handler::getStaticIds() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray ids;

    for (auto* f : staticFactories)
        ids.add (f->getId().toString());

    return ids;
}

juce::StringArray DspFactory::Handler::getDynamicIds() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray ids;

    for (auto* f : dynamicFactories)
        ids.add (f->getId().toString());

    return ids;
}

juce::File DspFactory::Handler::getLibraryFolder() const
{
    const juce::ScopedLock sl (lock);

    if (libraryFolder != juce::File())
        return libraryFolder;

    return FrontendHandler::getAppDataDirectory().getChildFile ("dll");
}

void DspFactory::Handler::setLibraryFolder (const juce::File& folder)
{
    const juce::ScopedLock sl (lock);
    libraryFolder = folder;
}

//==============================================================================
DspFactory::LibraryLoader::LibraryLoader (ScriptEngineOwner* processor)
    : handler (Handler::getInstance()), owner (processor)
{
    // A loader without a processor only holds the registry. Returning here also ends the
    // recursion, since keepRegistryWithController() builds such a loader while it holds its
    // non-re-entrant lock.
    if (processor == nullptr)
        return;

    keepRegistryWithController (processor->getMainControllerForScripts());

    setMethod ("load", [] (const juce::var::NativeFunctionArgs& args) -> juce::var
    {
        if (auto* l = dynamic_cast<LibraryLoader*> (args.thisObject.getDynamicObject()))
            return l->load (args.numArguments > 0 ? args.arguments[0].toString() : juce::String(),
                            args.numArguments > 1 ? args.arguments[1].toString() : juce::String());

        return juce::var::undefined();
    });

    setMethod ("list", [] (const juce::var::NativeFunctionArgs& args) -> juce::var
    {
        if (auto* l = dynamic_cast<LibraryLoader*> (args.thisObject.getDynamicObject()))
            return l->list();

        return juce::var::undefined();
    });
}

void DspFactory::LibraryLoader::keepRegistryWithController (MainController* mc)
{
    if (mc == nullptr)
        return;

    // Each compile makes new loaders and drops the old ones; the controller's loader keeps the
    // registry, and with it the dynamic libraries, from one compile to the next.
    static juce::SpinLock creationLock;
    // Checking and setting under one lock keeps two loaders built at the same time from both
    // giving the controller a loader.
    const juce::SpinLock::ScopedLockType sl (creationLock);

    auto& broadcaster = static_cast<GlobalScriptCompileBroadcaster&> (*mc);

    if (broadcaster.getLibraryLoader() == nullptr)
        broadcaster.setLibraryLoader (new LibraryLoader (nullptr));
}

juce::var DspFactory::LibraryLoader::load (const juce::String& name, const juce::String& initialisationText)
{
    auto* f = handler->getFactory (name, initialisationText);
    // The factory is shared by all loaders, so its processor is the one of the latest load(), and
    // createModule() gives that one to new instances.
    f->setProcessor (owner.get());
    return juce::var (f);
}

juce::String DspFactory::LibraryLoader::list() const
{
    return "Available static libraries: \n" + handler->getStaticIds().joinIntoString ("\n")
         + "\nAvailable dynamic libraries: " + "\n" + handler->getDynamicIds().joinIntoString ("\n");
}

} // namespace orvo
