#pragma once

#include "tests/support/TestMainController.h"
#include "engine/main_controller/MainController.h"

namespace orvo::testing
{

/** A main controller without a module tree, for tests of the controller and its services.

    It gives tests access to the fields that the audio side of the derived processor fills.
*/
class SpineTestController  : public TestMainController
{
public:
    using MainController::processingBlockSize;
    using MainController::processingSampleRate;
    using MainController::hostBlockSize;
    using MainController::hostSampleRate;
    using MainController::midiInputFlag;
    using MainController::audioCallbackActive;
    using MainController::audioCallbackThread;
};

} // namespace orvo::testing
