#pragma once

#include "engine/foundation/runtime_target/RuntimeTargetConnection.h"

namespace orvo::runtime_target
{

/** The interface of every node that consumes a runtime connection. */
struct target_base
{
    virtual ~target_base() = default;

    /** True while the target holds a connection to a source; false unless a target says so. */
    virtual bool isConnected() const    { return false; }
};

//==============================================================================
/** A target that accepts records of one source kind and of the hash it reports.

    Sources rely on this contract: a record of another kind or hash is ignored; adding the stored
    hash again changes nothing, adding another first disconnects the stored record, then keeps
    the new one when its connect function agrees; removing drops the stored record when its own
    disconnect function agrees (another source of the same hash is never counted out for it);
    after either the target is told through onConnectionChanged().
*/
template <int SourceType>
struct typed_target  : public target_base
{
    static constexpr int sourceType = SourceType;

    /** The hash of the source this target accepts. */
    virtual int getRuntimeHash() const = 0;

    /** Called after a record was added or removed. */
    virtual void onConnectionChanged() {}

    /** Adds or removes a record; see the class description for the rules. */
    void connectToRuntimeTarget (bool add, const connection& c)
    {
        if (c.getType() != SourceType || c.getRuntimeHash() != getRuntimeHash())
            return;

        if (add)
        {
            if (currentConnection.source != nullptr && currentConnection.getRuntimeHash() == c.getRuntimeHash())
                return;

            if (currentConnection.source != nullptr && currentConnection.disconnectFunction != nullptr)
                currentConnection.disconnectFunction (currentConnection.source, this);

            // Whatever follows, the old source has been told that it is gone.
            currentConnection.clear();

            if (c.connectFunction == nullptr || c.connectFunction (c.source, this))
                currentConnection = c;
        }
        else
        {
            // the stored source is counted out, not the one that offers the removal: only the
            // source that counted this target in may count it out
            const auto& stored = currentConnection.source != nullptr ? currentConnection : c;

            if (stored.disconnectFunction == nullptr || stored.disconnectFunction (stored.source, this))
                currentConnection.clear();
        }

        onConnectionChanged();
    }

    bool isConnected() const override               { return currentConnection.source != nullptr; }

    const connection& getCurrentConnection() const noexcept    { return currentConnection; }

protected:
    connection currentConnection;
};

//==============================================================================
namespace indexers
{
/** An indexer that always answers the same hash: a target over it binds only to sources of
    that hash (1 global modulators, 5000 extra modulators, 90001 pitch modulation).
*/
template <int Hash>
struct fix_hash
{
    static constexpr int hash = Hash;
    constexpr int getIndex() const noexcept     { return Hash; }
};
} // namespace indexers

/** A typed target whose accepted hash comes from an indexer object (a fixed hash, or one that
    a node parameter changes).
*/
template <typename Indexer, int SourceType>
struct indexable_target  : public typed_target<SourceType>
{
    int getRuntimeHash() const override     { return indexer.getIndex(); }

    Indexer indexer;
};

} // namespace orvo::runtime_target
