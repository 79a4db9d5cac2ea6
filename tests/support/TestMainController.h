#pragma once

#include "engine/main_controller/MainController.h"

namespace orvo::testing
{
    /** A main controller without a module tree, for tests of modules and services that need
        a controller but no main synth chain.
    */
    class TestMainController  : public MainController
    {
    public:
        ModulatorSynthChain* getMainSynthChain() override              { return nullptr; }
        const ModulatorSynthChain* getMainSynthChain() const override  { return nullptr; }
    };
}
