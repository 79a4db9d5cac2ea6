#pragma once

#include "language/dsp/DspBaseObject.h"
#include "language/interpreter/OrvoJavascriptEngine.h"

#include <functional>

namespace orvo
{

class DspInstance;
class MainController;

/** A library of DSP modules that scripts create by name: the modules built into the instrument
    (a static factory) or a dynamic library. Scripts call its methods as properties.
*/
class DspFactory  : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DspFactory>;

    DspFactory();

    virtual juce::Identifier getId() const = 0;

    /** A new instance as a value, or undefined when the module can't be made. */
    virtual juce::var createModule (const juce::String& name);

    virtual DspBaseObject* createDspBaseObject (const juce::String& name) = 0;
    virtual void destroyDspBaseObject (DspBaseObject* module) = 0;
    virtual juce::var getModuleList() = 0;
    virtual juce::var getErrorCode()                    { return 0; }

    /** Frees what the factory holds. */
    virtual void unload()                               {}

    /** False while the factory's code is away (a dynamic library unloaded to be rebuilt). */
    virtual bool isUsable() const noexcept              { return true; }

    void setProcessor (ScriptEngineOwner* p)            { processor = p; }
    ScriptEngineOwner* getProcessor() const             { return processor.get(); }

    //==============================================================================
    /** The registry of factories that every library loader of the process shares. */
    class Handler;

    /** The script face of the registry ("load", "list"). */
    class LibraryLoader;

private:
    juce::WeakReference<ScriptEngineOwner> processor;
};

//==============================================================================
class DspFactory::Handler  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Handler>;

    /** The registry while a loader holds it, made by the first one. */
    static Ptr getInstance();

    ~Handler() override;

    /** A static factory of that id, else a loaded dynamic one, else a new dynamic factory.
        A text thrown while building it passes on.
    */
    DspFactory* getFactory (const juce::String& name, const juce::String& initialisationText);

    juce::StringArray getStaticIds() const;
    juce::StringArray getDynamicIds() const;

    /** Where dynamic libraries live: "dll" in the application-data folder unless set. */
    juce::File getLibraryFolder() const;
    void setLibraryFolder (const juce::File& folder);

private:
    Handler();

    juce::ReferenceCountedArray<DspFactory> staticFactories, dynamicFactories;
    juce::File libraryFolder;
    mutable juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Handler)
};

//==============================================================================
class DspFactory::LibraryLoader  : public juce::DynamicObject
{
public:
    /** Joins the registry; only a loader with a processor offers "load" and "list". */
    explicit LibraryLoader (ScriptEngineOwner* processor);

    juce::var load (const juce::String& name, const juce::String& initialisationText);
    juce::String list() const;

    Handler& getHandler()                   { return *handler; }

private:
    /** Gives the controller a loader without processor when it has none yet. */
    static void keepRegistryWithController (MainController* mc);

    Handler::Ptr handler;
    juce::WeakReference<ScriptEngineOwner> owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryLoader)
};

} // namespace orvo
