#pragma once

#include "language/dsp/DspFactory.h"

namespace orvo
{

/** A factory backed by a shared library in the "dll" folder, opened by name. The library
    exports "initialise", "createDspObject", "destroyDspObject" and "getModuleList" (see
    DspBaseObject.h). "unloadToRecompile" frees it so it can be rebuilt; the modules of live
    instances are destroyed first and made again by "reloadAfterRecompile".
*/
class DynamicDspFactory  : public DspFactory
{
public:
    enum ErrorCodes { LoadingSuccessful = 0, Uninitialised, MissingLibrary, NoValidLibrary, NoVersionMatch, KeyInvalid };

    /** Opens folder/name.so. A name that is not a plain file name (empty, holding "/", "\\"
        or "..") opens nothing and gives MissingLibrary.
    */
    DynamicDspFactory (const juce::String& libraryName, const juce::String& initialisationText, const juce::File& folder);
    ~DynamicDspFactory() override;

    static bool isPlainLibraryName (const juce::String& name);

    /** The file for a plain name inside the folder, or none. */
    static juce::File getLibraryFile (const juce::File& folder, const juce::String& name);

    /** The library name; "unnamed" for an empty name, which no identifier can hold. */
    juce::Identifier getId() const override                 { return id; }

    /** The name the factory was loaded with: what the registry finds it by. */
    const juce::String& getLibraryName() const noexcept     { return libraryName; }
    juce::var createModule (const juce::String& name) override;
    DspBaseObject* createDspBaseObject (const juce::String& name) override;
    void destroyDspBaseObject (DspBaseObject* module) override;
    juce::var getModuleList() override;
    juce::var getErrorCode() override                       { return errorCode; }
    void unload() override;
    bool isUsable() const noexcept override                 { return unloadedForRecompile.load() == 0; }

    void unloadToRecompile();
    void reloadAfterRecompile();

    /** Instances register so that their modules can go before the library's code does. */
    void addInstance (DspInstance* instance);
    void removeInstance (DspInstance* instance);

private:
    void openLibrary();
    void* getFunction (const char* name) const;

    std::atomic<int> unloadedForRecompile { 0 };
    int errorCode = Uninitialised;
    juce::String libraryName, initText;
    std::unique_ptr<juce::DynamicLibrary> library;
    juce::Identifier id;
    juce::File libraryFolder;
    bool libraryOpen = false;

    juce::Array<DspInstance*> instances;
    juce::CriticalSection instanceLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicDspFactory)
};

} // namespace orvo
