#include "engine/main_controller/lottie/OrvoRLottieManager.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{

OrvoRLottieManager::OrvoRLottieManager (MainController* mc)
    : ControlledObject (mc)
{
}

OrvoRLottieManager::~OrvoRLottieManager() = default;

//==============================================================================
juce::WeakReference<RLottieManager> MainController::getLottieManager()
{
    if (lottieManager == nullptr)
    {
        lottieManager = std::make_shared<OrvoRLottieManager> (this);
        const auto result = lottieManager->init();

        // A library that cannot be used is the user's business: it goes to the overlay,
        // unless a critical message is shown there already.
        if (result.failed() && getCurrentOverlayState() != CriticalCustomErrorMessage)
            setOverlayMessage (CustomErrorMessage, result.getErrorMessage());
    }

    return lottieManager.get();
}

} // namespace orvo
