#pragma once

#include "lattix/nodes/project/networks/VFSlot.h"

namespace VFSlotTelephone_impl
{

struct Settings
{
    static constexpr const char* id = "VFSlotTelephone";
    static constexpr double highpass = 450.0, defaultDrive = 12.0, defaultTone = 2800.0;
    static constexpr double toneStart = 1800.0, toneEnd = 4200.0;
};

/** The telephone slot: the band filter's high-pass at 450 Hz, drive 12 and tone 2800 Hz. */
template <int NV>
class instance  : public VFSlot_impl::network<Settings>
{
    static_assert (NV == 1, "the telephone slot has no polyphonic form");
};

} // namespace VFSlotTelephone_impl
