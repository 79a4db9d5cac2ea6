#pragma once

namespace orvo
{

class Processor;

/** A module whose DSP objects take runtime sources from the controller (global cables, the
    global modulators, neural networks): it gives them all back and asks again when what the
    controller offers may have changed, as after every script was compiled. Message thread.
*/
class RuntimeTargetHolder
{
public:
    virtual ~RuntimeTargetHolder() = default;

    /** Connects every object the module runs to the runtime sources; the processor is the
        module itself.
    */
    virtual void connectAllRuntimeTargets (Processor* processor) = 0;

    /** Gives every runtime source back that the module's objects hold. */
    virtual void disconnectAllRuntimeTargets (Processor* processor) = 0;
};

} // namespace orvo
