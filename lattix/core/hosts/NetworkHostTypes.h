#pragma once

namespace orvo
{

/** Registers the network host modules with the module factories, so that their "Hardcoded*"
    type ids create them. The hosts sit above the module area, which cannot name them; the
    instrument calls this once at start-up, before any module tree is built. Idempotent.
*/
void registerNetworkHostTypes();

} // namespace orvo
