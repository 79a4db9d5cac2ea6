#pragma once

#include "lattix/nodes/routing/SendReceive.h"

namespace lattix::cable
{

/** The audio cable of a compiled network: the library's cable block without a connection
    property, joined to its receive once by the network constructor.
*/
template <int NV, int NumCables>
struct block  : public block_base<NV>
{
    static_assert (NumCables == 1, "a compiled network's cable carries one block");
};

} // namespace lattix::cable

namespace lattix::routing
{

/** The compiled send: it writes blocks into its ring only; a frame passes and is not kept. */
template <int NV, int N>
struct send<NV, cable::block<NV, N>>  : public send<NV, cable::block_base<NV>>
{
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float&, float&) noexcept   {}
};

/** The compiled receive: it adds its cable to blocks only, so a network run frame by frame
    has no feedback through it.
*/
template <int NV, int N>
struct receive<NV, cable::block<NV, N>>  : public receive<NV, cable::block_base<NV>>
{
    void processMonoFrame (float&) noexcept             {}
    void processStereoFrame (float&, float&) noexcept   {}
};

/** Joins a send to a receive: from then on the receive reads what the send writes. */
template <int NV, int N>
void connectCable (send<NV, cable::block<NV, N>>& s, receive<NV, cable::block<NV, N>>& r) noexcept
{
    s.getCable().connect (r);
}

} // namespace lattix::routing
