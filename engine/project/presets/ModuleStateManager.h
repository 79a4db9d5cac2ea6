#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/presets/UserPresetStateManager.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

class Processor;

//==============================================================================
/** The "Modules" part of a user preset: the states of the modules that the project chose to
    store with every preset.

    Scripts add modules to its list (one entry per module; adding a module again replaces its
    entry) or clear it. A saved preset carries each listed module's state; loading one puts the
    states of the listed modules back and leaves every other module alone. The main controller
    owns one and registers it with its user-preset handler.
*/
class ModuleStateManager  : public UserPresetStateManager,
                            public ControlledObject
{
public:
    explicit ModuleStateManager (MainController* mc);
    ~ModuleStateManager() override;

    //==============================================================================
    /** Adds the module to the list, replacing an earlier entry for the same module or id. */
    void addModule (Processor* p);

    /** Empties the list. */
    void clearModules();

    int getNumModuleStates() const;

    /** True when the module (or a module with its id) is in the list. */
    bool containsModule (const juce::String& processorId) const;

    //==============================================================================
    juce::Identifier getStateId() const override                  { return UserPresetIds::Modules; }

    /** A "Modules" tree with the state of every listed module that still exists. */
    juce::ValueTree exportState() const override;

    /** Restores every listed module from the child whose "ID" names it; children that name no
        listed module are ignored. The restore takes values only (Processor::ScopedValuesOnlyRestore):
        a preset never brings script code. Loading thread, after the voices are killed.
    */
    void restoreState (const juce::ValueTree& modulesTree) override;

    /** A preset without module states leaves the modules as they are. */
    void resetState() override {}

private:
    struct Entry
    {
        juce::WeakReference<Processor> processor;
        juce::String id;
    };

    /** The listed module: the one held, or the module of the main chain with that id. */
    Processor* resolve (const Entry& e) const;

    juce::CriticalSection entryLock;
    juce::Array<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleStateManager)
};

} // namespace orvo
