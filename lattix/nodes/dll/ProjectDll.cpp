/*
 * Binds a shared library's exported functions to a table of untyped pointers and calls them
 * through typed casts. The constructor opens the file, looks up the names in order and compares
 * the version; the result it leaves in r gates each later call, so a null slot is never called.
 * Nodes cross the boundary as the plain record inside the OpaqueNode, and errors are copied field
 * by field into the host's type.
 */
#include "lattix/nodes/dll/ProjectDll.h"

namespace lattix::dll
{

namespace
{
    using GetHashFunction = int (*) (int);
    using GetWrapperTypeFunction = int (*) (int);
    using GetNumNodesFunction = int (*)();
    using GetNodeIdFunction = size_t (*) (int, char*);
    // The library sees the node's plain record only, never the node and its JUCE members.
    using InitOpaqueNodeFunction = void (*) (LibraryNodeRecord*, int, bool);
    using DeInitOpaqueNodeFunction = void (*) (LibraryNodeRecord*);
    using GetNumDataObjectsFunction = int (*) (int, int);
    using GetErrorFunction = LibraryError (*)();
    using ClearErrorFunction = void (*)();
    using IsThirdPartyNodeFunction = bool (*) (int);
    using GetDllVersionCounterFunction = int (*)();
}

const juce::StringArray& ProjectDll::getFunctionNames()
{
    // The position of a name is its slot in functions, so this order must match ExportedFunction:
    // "getNodeId" is at 3, as is GetNodeId. Swapping two entries could call a function through the
    // wrong signature.
    static const juce::StringArray names { "getHash", "getWrapperType", "getNumNodes", "getNodeId",
                                           "initOpaqueNode", "deInitOpaqueNode", "getNumDataObjects",
                                           "getError", "clearError", "isThirdPartyNode",
                                           "getDllVersionCounter" };
    return names;
}

// r starts as a failure, so the early return below keeps that message for a file that is absent or
// can't be opened.
ProjectDll::ProjectDll (const juce::File& libraryFile)
    : dllFile (libraryFile),
      r (juce::Result::fail ("Can't find DLL file " + libraryFile.getFullPathName()))
{
    // An empty path would open the program itself, so only an existing file is opened.
    projectDll = std::make_unique<juce::DynamicLibrary>();

    if (! dllFile.existsAsFile() || ! projectDll->open (dllFile.getFullPathName()))
    {
        clearFunctions();
        projectDll->close();
        projectDll.reset();
        return;
    }

    r = juce::Result::ok();

    // The loop ends at the first missing name, so the message names that one, and the table is
    // emptied rather than left partly filled.
    for (int i = 0; i < numFunctions && r.wasOk(); ++i)
    {
        const auto& name = getFunctionNames()[i];
        functions[(size_t) i] = projectDll->getFunction (name);

        if (functions[(size_t) i] == nullptr)
        {
            r = juce::Result::fail ("Can't find function " + name + "() in " + dllFile.getFileName());
            clearFunctions();
        }
    }

    // wasOk() must come first: after a failed binding the slot is null and must not be called. On
    // a mismatch the library stays open, but isOk() blocks its functions.
    if (r.wasOk() && get<GetDllVersionCounterFunction> (ExportedFunction::GetDllVersionCounter)() != apiVersion)
        r = juce::Result::fail ("DLL Version mismatch. The DLL API has changed Reexport your nodes in order to use the dll.");
}

ProjectDll::~ProjectDll()
{
    // The pointers lead into the library's code, so they are dropped before it is unloaded.
    clearFunctions();

    if (projectDll != nullptr)
    {
        projectDll->close();
        projectDll.reset();
    }
}

void ProjectDll::clearFunctions() noexcept
{
    functions.fill (nullptr);
}

//==============================================================================
int ProjectDll::getNumNodes() const
{
    return isOk() ? get<GetNumNodesFunction> (ExportedFunction::GetNumNodes)() : 0;
}

juce::String ProjectDll::getNodeId (int index) const
{
    if (! isOk())
        return {};

    char buffer[nodeIdBufferSize] {};
    const auto numWritten = get<GetNodeIdFunction> (ExportedFunction::GetNodeId) (index, buffer);

    // The library says how many characters it wrote; a count past the buffer is not trusted.
    size_t length = 0;
    const auto limit = juce::jmin (numWritten, (size_t) nodeIdBufferSize);

    // The scan also stops at a terminator: a count of 5 for "gain" and its zero gives a length of
    // 4, while a count of 300 with no zero stops at 256.
    while (length < limit && buffer[length] != 0)
        ++length;

    return juce::String::fromUTF8 (buffer, (int) length);
}

int ProjectDll::getWrapperType (int index) const
{
    return isOk() ? get<GetWrapperTypeFunction> (ExportedFunction::GetWrapperType) (index) : 0;
}

int ProjectDll::getHash (int index) const
{
    return isOk() ? get<GetHashFunction> (ExportedFunction::GetHash) (index) : 0;
}

int ProjectDll::getNumDataObjects (int index, int dataType) const
{
    return isOk() ? get<GetNumDataObjectsFunction> (ExportedFunction::GetNumDataObjects) (index, dataType) : 0;
}

Error ProjectDll::getError() const
{
    if (! isOk())
        return {};

    // Called through the plain record's type: the library's own error type is not the host's.
    const auto e = get<GetErrorFunction> (ExportedFunction::GetError)();
    Error result;
    result.code = e.code;
    result.expected = e.expected;
    result.actual = e.actual;
    return result;
}

void ProjectDll::clearError() const
{
    if (isOk())
        get<ClearErrorFunction> (ExportedFunction::ClearError)();
}

bool ProjectDll::isThirdPartyNode (int index) const
{
    return isOk() && get<IsThirdPartyNodeFunction> (ExportedFunction::IsThirdPartyNode) (index);
}

void ProjectDll::initOpaqueNode (OpaqueNode* node, int index, bool polyphonic) const
{
    // The node must not be null here; DynamicLibraryHostFactory checks that before calling.
    if (isOk())
        get<InitOpaqueNodeFunction> (ExportedFunction::InitOpaqueNode) (&node->libraryRecord, index, polyphonic);
}

void ProjectDll::deInitOpaqueNode (OpaqueNode* node) const
{
    if (isOk())
        get<DeInitOpaqueNodeFunction> (ExportedFunction::DeInitOpaqueNode) (&node->libraryRecord);
}

} // namespace lattix::dll
