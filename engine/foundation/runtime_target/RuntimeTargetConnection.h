#pragma once

#include <juce_core/juce_core.h>

namespace orvo::runtime_target
{

struct source_base;
struct target_base;

//==============================================================================
/** The record that a runtime source hands to the nodes of a network.

    A node (a runtime target) checks the record's type and hash against its own and, when they
    match, stores the record and calls its connect function; later it calls the disconnect
    function. The record is copied by value; the two payload words carry what a typed source
    offers (a modulation signal, a neural network) and are read through typed_connection.
*/
struct connection
{
    /** Called with the record's source and the target that takes or drops the record;
        returns whether the target may keep (or drop) it.
    */
    using ConnectFunction = bool (*) (source_base*, target_base*);

    connection() = default;
    connection (const connection&) = default;
    connection& operator= (const connection&) = default;
    virtual ~connection() = default;

    /** The source's kind, 0 without a source. */
    int getType() const;

    /** The source's hash among sources of its kind, -1 without a source. */
    int getRuntimeHash() const;

    /** Resets both functions and the source; the payload words stay. */
    void clear() noexcept
    {
        connectFunction = nullptr;
        disconnectFunction = nullptr;
        source = nullptr;
    }

    ConnectFunction connectFunction = nullptr;
    ConnectFunction disconnectFunction = nullptr;
    void* payload[2] = { nullptr, nullptr };
    source_base* source = nullptr;
};

//==============================================================================
/** The record typed by the kind of data its source offers: the first payload word points to
    that data.
*/
template <typename DataType>
struct typed_connection  : public connection
{
    typed_connection() = default;
    explicit typed_connection (const connection& c) : connection (c) {}

    DataType* getData() const noexcept              { return static_cast<DataType*> (payload[0]); }
    void setData (DataType* newData) noexcept       { payload[0] = newData; }
};

//==============================================================================
/** An engine object that node networks reach at run time (a modulator chain's output, a
    global modulator, a routing cable, a neural-network model).
*/
struct source_base
{
    virtual ~source_base() = default;

    /** The number that identifies this source among sources of its kind. */
    virtual int getRuntimeHash() const = 0;

    /** The kind of source. */
    virtual int getType() const = 0;

    /** A record bound to this source with no functions and no payload; sources that need
        callbacks fill the functions after creating it.
    */
    virtual connection createConnection()
    {
        connection c;
        c.source = this;
        return c;
    }
};

//==============================================================================
inline int connection::getType() const
{
    return source != nullptr ? source->getType() : 0;
}

inline int connection::getRuntimeHash() const
{
    return source != nullptr ? source->getRuntimeHash() : -1;
}

} // namespace orvo::runtime_target
