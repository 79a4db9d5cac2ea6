#pragma once

#include "lattix/nodes/dll/StaticLibraryHostFactory.h"

#include <memory>

namespace project
{

/** The registry of the node types compiled into the instrument: the filter node, the RNBO
    patch, the Faust effects and the compiled networks, in their fixed order (the position is
    the node index every operation takes).

    Networks reach it through the "project" factory, hardcoded network hosts through the
    compiled-network factory creator (see registerAsCompiledNetworkFactory). An entry whose
    node class is not part of this build keeps its id and data-slot counts but no creators:
    it is listed, and creating it answers false and leaves the opaque node untouched.
*/
class Factory  : public lattix::dll::StaticLibraryHostFactory
{
public:
    /** What an entry compiles to, and what it gives a polyphonic context. */
    enum class Kind
    {
        Faust,          ///< a Faust effect; a polyphonic context gets the 256-voice form
        FaustMonoOnly,  ///< a Faust effect without a polyphonic form
        FilterNode,
        RnboPatch,
        Network
    };

    /** One row of the fixed registration table. */
    struct Entry
    {
        const char* id;
        Kind kind;
        int numAudioFiles;
    };

    static constexpr int numCompiledNodes = 42;

    /** The fixed registration order: every registry lists these ids at these indices. */
    static const std::array<Entry, numCompiledNodes>& getEntries() noexcept;

    /** True when the entry's kind has a real polyphonic form (the 256-voice Faust wrapper);
        the others hand a polyphonic context the form that refuses to be prepared.
    */
    static bool hasPolyphonicForm (Kind k) noexcept     { return k == Kind::Faust; }

    Factory();
    ~Factory() override = default;

    /** The ids of a short-lived registry, deleted before this returns: what the front-end
        handler's network lookup compares a requested id with.
    */
    static juce::StringArray getCompiledNodeIds();

    /** Makes every hardcoded network host build its registry from this class. */
    static void registerAsCompiledNetworkFactory() noexcept;

private:
    void registerPendingEntry (const Entry& e);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Factory)
};

/** A new registry on the heap; the caller owns it. */
std::unique_ptr<lattix::dll::FactoryBase> createProjectFactory();

} // namespace project
