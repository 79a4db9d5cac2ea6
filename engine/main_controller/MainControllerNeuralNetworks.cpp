/*
 * Creates the ONNX loader, a new object per call, on the application data directory.
 */
#include "engine/main_controller/MainController.h"

#include "engine/project/files/FrontendHandler.h"

namespace orvo
{

ONNXLoader::Ptr MainController::createONNXLoader()
{
    return new ONNXLoader (FrontendHandler::getAppDataDirectory());
}

} // namespace orvo
