#pragma once

#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/modulators/Modulator.h"

namespace orvo
{

class GlobalModulatorContainer;

/** True when the target is the start processor or one of its ancestors (walking the
    parent links); false for a null start.
*/
bool isSelfOrAncestor (const Processor* start, const Processor* target);

//==============================================================================
/** The part that the four global modulators share: the connection to one modulator of a
    global modulator container, named by the container's id, ":" and the modulator's id.

    A connection restored before its container exists stays pending and is tried again at
    every preparation until it succeeds. Each global modulator holds a table of its own
    (table 0), which another module's table may replace.
*/
class GlobalModulator  : public LookupTableProcessor
{
public:
    /** The stored connection text. */
    static inline const juce::Identifier connectionId { "Connection" };

    /** The kind of container modulator a global modulator reads. */
    enum class SourceKind { VoiceStart, TimeVariant, Envelope };

    GlobalModulator (Modulator& owner, SourceKind kind);
    ~GlobalModulator() override;

    /** Table 0 as last read: replacing the table (a link to another module's table) reads
        it again.
    */
    Table* getCachedTable() const noexcept                  { return cachedTable; }

    void onDataObjectChanged (DataType t, int index) override;

    /** Connects to the source that the text names; an empty text gives true and connects
        nothing. True when both the container and its modulator were found. Message thread.
    */
    bool connectToGlobalModulator (const juce::String& connection);

    /** The connected container and source, null when not connected (or gone). */
    GlobalModulatorContainer* getConnectedContainer() const noexcept;
    Processor* getOriginalModulator() const noexcept        { return sourceModulator.get(); }

    /** The source as the audio thread names it in the container's stores: only compared,
        never followed, so a source that is deleted meanwhile is simply not found.
    */
    const Processor* getSourceForAudio() const noexcept     { return sourceForAudio; }

    /** The container's id, ":" and the source's id; empty when either is missing. */
    juce::String getConnectionText() const;

    /** "container id:modulator id" of every container modulator of this reader's kind that
        renders before it: the containers met in the tree before this modulator, and those
        after it too when it sits in the main chain's gain or effect chain (which render last).
    */
    juce::StringArray getListOfConnectableModulators() const;

    /** The connection text that waits for its container (empty when none waits). */
    const juce::String& getPendingConnection() const noexcept     { return pendingConnection; }

    /** How long after a global modulator goes its source's tables drop its value texts. */
    static constexpr int tableRefreshDelayMs = 300;

    /** Lets a source with lookup tables drop the value texts of readers that are gone: with
        one reader left its tables show that reader's texts, else their own. Nothing when the
        source is gone or has no tables. Message thread.
    */
    static void refreshSourceTables (const juce::WeakReference<Processor>& source);

protected:
    /** Tries the pending connection; it is cleared once it succeeds. */
    void connectPendingSource();

    /** Writes the connection text. */
    void exportConnection (juce::ValueTree& v) const;

    /** Reads the connection text and connects, or keeps it pending. */
    void restoreConnection (const juce::ValueTree& v);

private:
    Modulator& owner;
    const SourceKind sourceKind;
    juce::WeakReference<Processor> container;
    juce::WeakReference<Processor> sourceModulator;
    const Processor* sourceForAudio = nullptr;
    Table* cachedTable = nullptr;
    juce::String pendingConnection;

    // The text last asked for, kept while the source it names is gone.
    juce::String requestedConnection;

    JUCE_DECLARE_NON_COPYABLE (GlobalModulator)
};

} // namespace orvo
