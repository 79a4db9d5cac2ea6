#include "engine/main_controller/MainController.h"

namespace orvo
{

MainController::MainController()
    : eventIdHandler (std::make_unique<EventIdHandler> (masterEventBuffer))
{
}

MainController::~MainController()
{
    // The id handler refers to the master buffer, so it goes first.
    eventIdHandler.reset();
}

} // namespace orvo
