#pragma once

#include "lattix/nodes/project/networks/VFSlot.h"

namespace VFSlotRadio_impl
{

struct Settings
{
    static constexpr const char* id = "VFSlotRadio";
    static constexpr double highpass = 280.0, defaultDrive = 22.0, defaultTone = 4500.0;
    static constexpr double toneStart = 2200.0, toneEnd = 6500.0;
};

/** The radio slot: the band filter's high-pass at 280 Hz, drive 22 and tone 4500 Hz. */
template <int NV>
class instance  : public VFSlot_impl::network<Settings>
{
    static_assert (NV == 1, "the radio slot has no polyphonic form");
};

} // namespace VFSlotRadio_impl
