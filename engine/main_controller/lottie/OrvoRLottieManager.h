#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/lottie/RLottieManager.h"

namespace orvo
{

/** The main controller's Lottie manager: MainController::getLottieManager() creates and
    initialises it on first use and owns it; script panels and the Lottie views create their
    animations with it.
*/
class OrvoRLottieManager  : public RLottieManager,
                            public ControlledObject
{
public:
    explicit OrvoRLottieManager (MainController* mc);
    ~OrvoRLottieManager() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoRLottieManager)
};

} // namespace orvo
