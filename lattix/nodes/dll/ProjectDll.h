#pragma once

#include "lattix/core/Error.h"
#include "lattix/core/OpaqueNode.h"

#include <array>
#include <memory>

namespace lattix::dll
{

/** A compiled node library loaded at run time: a shared object that exports eleven functions
    by name (getFunctionNames()) and fills opaque nodes with its node objects.

    The library is opened and bound once, in the constructor; a library that is missing, lacks
    a function or reports an API version other than apiVersion is refused, and its result says
    why. Every operation checks the result first and answers its default for a refused library,
    so no function of it is ever called.
*/
class ProjectDll  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ProjectDll>;

    /** The only library API version that is accepted. */
    static constexpr int apiVersion = 6;

    /** The size of the buffer a library writes a node id into. */
    static constexpr int nodeIdBufferSize = 256;

    /** The exported functions in binding order. */
    enum class ExportedFunction
    {
        GetHash = 0,
        GetWrapperType,
        GetNumNodes,
        GetNodeId,
        InitOpaqueNode,
        DeInitOpaqueNode,
        GetNumDataObjects,
        GetError,
        ClearError,
        IsThirdPartyNode,
        GetDllVersionCounter,
        numFunctions
    };

    static constexpr int numFunctions = (int) ExportedFunction::numFunctions;

    /** "getHash", "getWrapperType" ... "getDllVersionCounter", in binding order. */
    static const juce::StringArray& getFunctionNames();

    /** Opens and binds the library; see getResult() for the outcome. */
    explicit ProjectDll (const juce::File& libraryFile);
    ~ProjectDll() override;

    /** Ok when the library was opened, every function bound and the version matched. */
    const juce::Result& getResult() const noexcept     { return r; }
    bool isOk() const noexcept                          { return r.wasOk(); }
    const juce::File& getFile() const noexcept          { return dllFile; }

    //==============================================================================
    // The library's functions behind the result check; a refused library gives the defaults.

    int getNumNodes() const;
    juce::String getNodeId (int index) const;
    int getWrapperType (int index) const;
    int getHash (int index) const;
    int getNumDataObjects (int index, int dataType) const;
    Error getError() const;
    void clearError() const;
    bool isThirdPartyNode (int index) const;
    void initOpaqueNode (OpaqueNode* node, int index, bool polyphonic) const;
    void deInitOpaqueNode (OpaqueNode* node) const;

private:
    template <typename FunctionType>
    FunctionType get (ExportedFunction f) const noexcept
    {
        return reinterpret_cast<FunctionType> (functions[(size_t) f]);
    }

    void clearFunctions() noexcept;

    juce::File dllFile;
    juce::Result r;
    std::array<void*, (size_t) numFunctions> functions {};
    std::unique_ptr<juce::DynamicLibrary> projectDll;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectDll)
};

} // namespace lattix::dll
