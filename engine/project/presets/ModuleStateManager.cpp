/*
 * Keeps a locked list of modules and turns it into the module part of a user preset and back.
 * addModule and clearModules change the list; exportState and restoreState copy it under the lock
 * and then work on the copy, so the lock is not held while module states are written or read. Both
 * find the module of an entry through resolve.
 */
#include "engine/project/presets/ModuleStateManager.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/helpers/ProcessorHelpers.h"

namespace orvo
{

namespace
{
    /** The "other change" kind that tells a module's listeners it was restored from a preset. */
    constexpr int restoredFromPresetChange = 2;
}

ModuleStateManager::ModuleStateManager (MainController* mc)
    : ControlledObject (mc)
{
}

ModuleStateManager::~ModuleStateManager() = default;

//==============================================================================
void ModuleStateManager::addModule (Processor* p)
{
    if (p == nullptr)
        return;

    const juce::ScopedLock sl (entryLock);

    // Either match drops an entry. With entries "A" and "B", adding the module held under "A"
    // after its id became "B" removes both and leaves one.
    entries.removeIf ([p] (const Entry& e) { return e.processor.get() == p || e.id == p->getId(); });
    entries.add ({ p, p->getId() });
}

void ModuleStateManager::clearModules()
{
    const juce::ScopedLock sl (entryLock);
    entries.clear();
}

int ModuleStateManager::getNumModuleStates() const
{
    const juce::ScopedLock sl (entryLock);
    return entries.size();
}

bool ModuleStateManager::containsModule (const juce::String& processorId) const
{
    const juce::ScopedLock sl (entryLock);

    for (const auto& e : entries)
        if (e.id == processorId)
            return true;

    return false;
}

Processor* ModuleStateManager::resolve (const Entry& e) const
{
    // The weak reference turns null once its module is deleted; a module in the main chain that
    // has the same id then takes its place.
    if (auto* p = e.processor.get())
        return p;

    auto* mc = const_cast<ModuleStateManager*> (this)->getMainController();
    return findProcessorWithId (Processor::getMainSynthChainAsProcessor (mc), e.id);
}

//==============================================================================
juce::ValueTree ModuleStateManager::exportState() const
{
    juce::ValueTree modules (getStateId());

    juce::Array<Entry> copy;

    {
        const juce::ScopedLock sl (entryLock);
        copy = entries;
    }

    // An entry that resolves to nothing is skipped, so the tree can have fewer children than the
    // list has entries.
    for (const auto& e : copy)
        if (auto* p = resolve (e))
            modules.addChild (p->exportState(), -1, nullptr);

    return modules;
}

void ModuleStateManager::restoreState (const juce::ValueTree& modulesTree)
{
    juce::Array<Entry> copy;

    {
        const juce::ScopedLock sl (entryLock);
        copy = entries;
    }

    for (const auto& e : copy)
    {
        const auto state = modulesTree.getChildWithProperty (ProcessorIds::ID, e.id);

        // A listed module without a child in the preset keeps its current state.
        if (! state.isValid())
            continue;

        if (auto* p = resolve (e))
        {
            // Presets are shared data: they give the modules values, never code.
            const Processor::ScopedValuesOnlyRestore valuesOnly;
            p->restoreState (state);
            p->notifyOtherChange (restoredFromPresetChange, dispatch::DispatchType::async);
        }
    }
}

} // namespace orvo
