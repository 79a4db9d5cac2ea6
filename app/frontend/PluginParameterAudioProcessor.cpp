/*
 * Turns automation slots and script components into host parameters and delays the output by the
 * reported latency. The parameters are collected in one list, sorted, moved into a group tree and
 * handed to JUCE, which owns them from then on; the engine side is reached again by casting the
 * entries of getParameters(). Independently of that, a listener on the processor itself replaces
 * the set of delay lines when the latency changes, and delayOutput runs the audio through the
 * current set under the same lock.
 */
#include "app/frontend/PluginParameterAudioProcessor.h"

#include "app/frontend/CustomAutomationParameter.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/modules/ScriptedControlAudioParameter.h"

#include <vector>

namespace orvo
{

namespace
{
    /** A stable insertion sort that stays inside the list whatever the comparison answers (a
        script's function need not be consistent).
    */
    template <typename NewParameter>
    void sortParameters (std::vector<NewParameter>& list, const OrvoPluginParameterBase::SortFunction& compare)
    {
        // Only a result below 0 swaps two neighbours, so entries that compare as equal keep the
        // order in which they were collected. The bounds depend on i and j alone, never on the
        // answers; std::sort would need a consistent ordering to be well defined.
        for (size_t i = 1; i < list.size(); ++i)
        {
            for (auto j = i; j > 0 && compare (list[j].base, list[j - 1].base) < 0; --j)
                std::swap (list[j], list[j - 1]);
        }
    }
}

static const juce::Identifier isPluginParameterId ("isPluginParameter");

//==============================================================================
void PluginParameterAudioProcessor::LatencyWatcher::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.latencyChanged)
        processor.rebuildOutputDelays (processor.getLatencySamples());
}

//==============================================================================
PluginParameterAudioProcessor::PluginParameterAudioProcessor (const BusesProperties& ioLayouts)
    : juce::AudioProcessor (ioLayouts)
{
    addListener (&latencyWatcher);
}

PluginParameterAudioProcessor::~PluginParameterAudioProcessor()
{
    // The watcher is a member and goes before the juce::AudioProcessor base, so it has to leave
    // the listener list here. The parameters belong to that base and outlive this body, hence they
    // are detached from their engine sources first.
    removeListener (&latencyWatcher);
    deactivateHostParameters();
}

//==============================================================================
void PluginParameterAudioProcessor::createHostParameters (MainController& mc)
{
    deactivateHostParameters();

    auto& presets = mc.getUserPresetHandler();
    std::vector<NewParameter> list;

    for (int i = 0; i < presets.getNumCustomAutomationData(); ++i)
    {
        if (auto slot = presets.getCustomAutomationData (i))
        {
            if (slot->isHostAutomationAllowed())
            {
                // The index is the position in the list and not the slot number: if slots 0 and 2
                // of three are exposed, they get 0 and 1. It is provisional until the list is
                // sorted.
                auto p = std::make_unique<CustomAutomationParameter> (slot, (int) list.size());
                // Taken before the move: the raw pointer stays valid because only the ownership
                // changes hands, and sorting and grouping still need it.
                auto* base = p.get();
                list.push_back ({ std::move (p), base });
            }
        }
    }

    setScriptedPluginParameters (mc, list);

    sortParameters (list, presets.getPluginParameterSortFunction());

    for (size_t i = 0; i < list.size(); ++i)
        list[i].base->setPluginParameterIndex ((int) i);

    juce::AudioProcessorParameterGroup tree;

    for (auto& entry : list)
        addToGroup (tree, entry.base->getGroupName(), std::move (entry.parameter));

    // Example of the renumbering that follows: sorted as A (group X), B (no group), C (group X),
    // the tree reads A, C, B, so C goes from 2 to 1 and B from 1 to 2.
    setParameterTree (std::move (tree));

    // Groups gather their members, so the tree's order can differ from the sorted one.
    for (auto* p : getParameters())
        if (auto* base = dynamic_cast<OrvoPluginParameterBase*> (p))
            base->setPluginParameterIndex (p->getParameterIndex());
}

void PluginParameterAudioProcessor::setScriptedPluginParameters (MainController& mc, std::vector<NewParameter>& list)
{
    auto* script = JavascriptMidiProcessor::findFirstInterfaceProcessor (&mc);
    auto* content = script != nullptr ? script->getScriptingContent() : nullptr;

    if (content == nullptr)
        return;

    for (int i = 0; i < content->getNumComponents(); ++i)
    {
        auto* component = content->getComponentByIndex (i);

        if (component == nullptr || ! component->hasAutomatableValue()
            || ! (bool) component->getScriptObjectProperty (isPluginParameterId))
            continue;

        // Two different indices are passed: the position among the host parameters, which
        // continues after the slots, and the component's index i in the content, which also counts
        // the skipped components.
        auto p = std::make_unique<ScriptedControlAudioParameter> (ScriptedControlAudioParameter::createControl (*component),
                                                                  &mc, script, (int) list.size(), i);

        // The control keeps its host parameter (a slider's connector), for a later reconnection.
        if (auto* connector = dynamic_cast<ScriptingApi::Content::PluginParameterConnector*> (component))
            connector->connectToHostParameter (p.get());

        auto* base = p.get();
        list.push_back ({ std::move (p), base });
    }
}

void PluginParameterAudioProcessor::deactivateHostParameters()
{
    for (auto* p : getParameters())
        if (auto* base = dynamic_cast<OrvoPluginParameterBase*> (p))
            base->deactivate();
}

void PluginParameterAudioProcessor::addToGroup (juce::AudioProcessorParameterGroup& tree,
                                                const juce::String& groupName,
                                                std::unique_ptr<juce::AudioProcessorParameter> parameter)
{
    if (groupName.isEmpty())
    {
        tree.addChild (std::move (parameter));
        return;
    }

    // Only the top level is searched, and the first group of that name takes the parameter, so
    // members keep their sorted order within the group.
    for (auto* node : tree)
    {
        if (auto* group = node->getGroup(); group != nullptr && group->getName() == groupName)
        {
            group->addChild (std::move (parameter));
            return;
        }
    }

    auto group = std::make_unique<juce::AudioProcessorParameterGroup> (groupName, groupName, juce::String());
    group->addChild (std::move (parameter));
    tree.addChild (std::move (group));
}

//==============================================================================
void PluginParameterAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // This class does not derive from MainController, so the cast looks across to a class that
    // derives from both. Where there is none, only JUCE's own flag is set.
    if (auto* mc = dynamic_cast<MainController*> (this))
        mc->getSampleManager().setNonRealtime (isNonRealtime);

    juce::AudioProcessor::setNonRealtime (isNonRealtime);
}

void PluginParameterAudioProcessor::rebuildOutputDelays (int latency)
{
    // The new lines are fully set up before the lock is taken, so the audio thread waits only for
    // the swap and not for allocations.
    juce::OwnedArray<OutputDelayLine> newLines;

    if (latency != 0)
    {
        for (int i = 0; i < getTotalNumOutputChannels(); ++i)
        {
            auto* line = newLines.add (new OutputDelayLine());
            line->setSampleRate (getSampleRate());
            line->setFadeTimeMs (0.0);
            // With a fade time of 0 the delay applies at once. A latency of 40000 is held to
            // 32767, the longest delay a line can give.
            line->setDelay (juce::jmin (latency, OutputDelayLine::maxDelay));
        }
    }

    {
        const juce::SpinLock::ScopedLockType sl (delayLineLock);
        outputDelayLines.swapWith (newLines);
    }

    // The old lines go here, outside the lock the audio thread waits for.
}

void PluginParameterAudioProcessor::delayOutput (juce::AudioBuffer<float>& buffer) noexcept
{
    if (getLatencySamples() <= 0)
        return;

    const juce::SpinLock::ScopedLockType sl (delayLineLock);
    // The buffer may have more or fewer channels than there are lines; channels without a line
    // pass through undelayed.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), outputDelayLines.size());

    for (int i = 0; i < numChannels; ++i)
        outputDelayLines.getUnchecked (i)->processBlock (buffer.getWritePointer (i), buffer.getNumSamples());
}

} // namespace orvo
