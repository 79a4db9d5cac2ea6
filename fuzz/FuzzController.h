#pragma once

#include "engine/main_controller/MainController.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <memory>

namespace orvo::fuzzing
{

/** The controller the fuzz targets restore modules into: an empty main chain that owns
    whatever the target adds to it, and goes before the controller's services.
*/
class FuzzController  : public MainController
{
public:
    FuzzController()
        : chain (std::make_unique<ModulatorSynthChain> (this, "Master Chain", 8))
    {
        getKillStateHandler().setVoiceHandler (chain.get());
    }

    ~FuzzController() override
    {
        getKillStateHandler().setVoiceHandler (nullptr);
        setBeingDeleted();
        chain = nullptr;
    }

    ModulatorSynthChain* getMainSynthChain() override              { return chain.get(); }
    const ModulatorSynthChain* getMainSynthChain() const override  { return chain.get(); }

private:
    std::unique_ptr<ModulatorSynthChain> chain;
};

} // namespace orvo::fuzzing
