#pragma once

#include "engine/main_controller/ControlledObject.h"

namespace orvo
{

/** While it lives, bypass changes of effects take effect at once, without their fade ramp.

    The front end holds one while it builds the instrument's module tree.
*/
class ScopedSoftBypassDisabler  : public ControlledObject
{
public:
    explicit ScopedSoftBypassDisabler (MainController* mc);
    ~ScopedSoftBypassDisabler() override;

private:
    const bool valueToRestore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopedSoftBypassDisabler)
};

} // namespace orvo
