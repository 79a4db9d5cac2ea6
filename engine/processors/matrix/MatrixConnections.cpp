/*
 * Edits and queries the list of matrix connections, a value tree with one child for each link
 * between a source index and a target id. The tree belongs to the matrix container found below the
 * main synth chain, and without a container the lookups give empty results. A source index of -1
 * marks a connection that has a target but no source yet. Edits go through an undo manager where
 * one is given. The last functions collect the names that can appear at either end of a
 * connection.
 */
#include "engine/processors/matrix/MatrixConnections.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/matrix/MatrixProperties.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/main_controller/presets/UserPresetInterfaceContent.h"
#include "engine/project/presets/UserPresetHelpers.h"

#include <functional>

namespace orvo
{
namespace MatrixIds
{
namespace Helpers
{

namespace
{
    juce::UndoManager* getUndoManager (MainController* mc)
    {
        // A null result is valid for value tree edits: they are then made without being undoable.
        return mc != nullptr ? mc->getControlUndoManager() : nullptr;
    }

    Processor* findProcessorWithId (MainController* mc, const juce::String& id)
    {
        ProcessorIterator<Processor> iter (Processor::getMainSynthChainAsProcessor (mc));

        while (auto* p = iter.next())
            if (p->getId() == id)
                return p;

        return nullptr;
    }

    /** The defaults of a new connection: the container's properties, else the target
        modulation's own mode.
    */
    DefaultInitValue getDefaultsForNewConnection (MainController* mc, const juce::String& targetId)
    {
        DefaultInitValue dv;

        if (auto* container = getMatrixContainer (mc))
            dv = container->getMatrixProperties().getDefaultInitValue (targetId);

        // The container's properties take precedence. The target is searched in the tree only when
        // they leave the mode open.
        if (dv.mode == DefaultInitValue::None)
        {
            // The search may return null and the target may be no modulation. The cast turns both
            // cases into null, and the defaults stay as they are.
            if (auto* m = dynamic_cast<Modulation*> (findProcessorWithId (mc, targetId)))
            {
                // Scaling targets start at full intensity, 1.0. The others start at 0.0 in bipolar
                // mode, so a new connection adds no change until its intensity is moved.
                switch (m->getMode())
                {
                    case Modulation::GainMode:
                    case Modulation::CopyMode:
                        dv.mode = DefaultInitValue::Scale;
                        dv.intensity = 1.0f;
                        break;

                    case Modulation::PitchMode:
                    case Modulation::PanMode:
                    case Modulation::OffsetMode:
                    case Modulation::CombinedMode:
                        dv.mode = DefaultInitValue::Bipolar;
                        dv.intensity = 0.0f;
                        break;

                    default:
                        break;
                }
            }
        }

        return dv;
    }
}

//==============================================================================
MatrixContainer* getMatrixContainer (MainController* mc)
{
    if (mc == nullptr)
        return nullptr;

    return findFirstGlobalModulatorContainer<MatrixContainer> (Processor::getMainSynthChainAsProcessor (mc));
}

juce::ValueTree getConnectionTree (MainController* mc)
{
    if (auto* container = getMatrixContainer (mc))
        return container->getMatrixModulatorConnectionTree();

    return {};
}

// Works in three steps: return the connection that already exists, else fill one for the target
// that has no source, else append a new one. For source 2, a child with source -1 and the same
// target is turned into the connection for source 2. With sourceIndex -1 the first two steps are
// skipped, so each such call appends another child.
juce::ValueTree getOrCreateConnection (juce::ValueTree connectionTree, MainController* mc,
                                       const juce::String& targetId, int sourceIndex)
{
    if (sourceIndex != -1)
    {
        auto existing = getConnection (connectionTree, sourceIndex, targetId);

        if (existing.isValid())
            return existing;
    }

    const auto dv = getDefaultsForNewConnection (mc, targetId);
    auto* um = getUndoManager (mc);

    if (sourceIndex != -1)
    {
        auto empty = getConnection (connectionTree, -1, targetId);

        if (empty.isValid())
        {
            // All properties except the target id are reset, so nothing set earlier on the
            // sourceless connection carries over. The child is already in the tree, so these
            // changes use the undo manager.
            empty.setProperty (Mode, dv.mode, um);
            empty.setProperty (SourceIndex, sourceIndex, um);
            empty.setProperty (Intensity, dv.intensity, um);
            empty.setProperty (AuxIndex, -1, um);
            empty.setProperty (AuxIntensity, 0, um);
            empty.setProperty (Inverted, false, um);
            return empty;
        }
    }

    juce::ValueTree c (Connection);
    // The new child is not in the tree yet, so its properties are set without undo. Adding it
    // below is the only undoable step, and listeners of the tree see it complete.
    c.setProperty (TargetId, targetId, nullptr);
    c.setProperty (Mode, dv.mode, nullptr);
    c.setProperty (SourceIndex, sourceIndex, nullptr);
    c.setProperty (Intensity, dv.intensity, nullptr);
    c.setProperty (AuxIndex, -1, nullptr);
    c.setProperty (AuxIntensity, 0, nullptr);
    c.setProperty (Inverted, false, nullptr);

    connectionTree.addChild (c, -1, um);
    return c;
}

juce::ValueTree getConnection (const juce::ValueTree& connectionTree, int sourceIndex, const juce::String& targetId)
{
    for (const auto& c : connectionTree)
        if ((int) c[SourceIndex] == sourceIndex && matchesTarget (c, targetId))
            return c;

    return {};
}

// An empty target id matches each connection, so getConnection can search by source alone. The
// functions that remove a single connection compare the id directly and do not have this wildcard.
bool matchesTarget (const juce::ValueTree& connection, const juce::String& targetId)
{
    return targetId.isEmpty() || connection[TargetId].toString() == targetId;
}

bool removeConnection (juce::ValueTree connectionTree, juce::UndoManager* um, const juce::String& targetId, int sourceIndex)
{
    for (const auto& c : connectionTree)
    {
        if (c[TargetId].toString() == targetId && (int) c[SourceIndex] == sourceIndex)
        {
            // The loop must end right after the removal, since it walks the list of children that
            // has just changed.
            connectionTree.removeChild (c, um);
            return true;
        }
    }

    return false;
}

bool removeLastConnection (juce::ValueTree connectionTree, juce::UndoManager* um, const juce::String& targetId)
{
    // Walks backwards to find the child nearest the end. New connections are appended, so this is
    // normally the latest one for the target.
    for (int i = connectionTree.getNumChildren(); --i >= 0;)
    {
        if (connectionTree.getChild (i)[TargetId].toString() == targetId)
        {
            connectionTree.removeChild (i, um);
            return true;
        }
    }

    return false;
}

bool removeAllConnections (juce::ValueTree connectionTree, juce::UndoManager* um, const juce::String& targetId)
{
    bool removed = false;

    // Walking backwards keeps the indexes still to be visited valid, as a removal shifts only the
    // children behind it. An empty target id clears the whole list.
    for (int i = connectionTree.getNumChildren(); --i >= 0;)
    {
        if (targetId.isEmpty() || connectionTree.getChild (i)[TargetId].toString() == targetId)
        {
            connectionTree.removeChild (i, um);
            removed = true;
        }
    }

    return removed;
}

//==============================================================================
void getSourceNames (MainController* mc, juce::StringArray& sourceNames)
{
    // The container's gain chain holds the source modulators.
    constexpr int gainChainIndex = 1;

    // The cast goes across from the container interface to the processor that implements it, and a
    // missing container simply passes through as null. Names are appended to what the array
    // already holds.
    if (auto* container = dynamic_cast<Processor*> (getMatrixContainer (mc)))
        if (auto* gainChain = container->getChildProcessor (gainChainIndex))
            for (int i = 0; i < gainChain->getNumChildProcessors(); ++i)
                if (auto* source = gainChain->getChildProcessor (i))
                    sourceNames.add (source->getId());
}

void getTargetIds (MainController* mc, juce::StringArray& targetIds, int which)
{
    if (mc == nullptr)
        return;

    if (which == AllTargets || which == MatrixModulatorTargets)
    {
        ProcessorIterator<MatrixTarget> iter (Processor::getMainSynthChainAsProcessor (mc));

        while (auto* t = iter.next())
        {
            auto id = t->getMatrixTargetId();

            // A target without an id of its own is listed under the id of its processor.
            if (id.isEmpty())
                if (auto* p = dynamic_cast<Processor*> (t))
                    id = p->getId();

            targetIds.addIfNotAlreadyThere (id);
        }
    }

    if (which == AllTargets || which == ScriptComponentTargets)
    {
        const auto interfaces = UserPresetHelpers::findInterfaceProcessors (mc->getMainSynthChain());

        if (auto* content = UserPresetHelpers::getInterfaceContent (interfaces.getFirst()))
        {
            // Held in a std::function because the lambda calls itself for nested components, which
            // may carry target ids at any depth.
            std::function<void (const juce::ValueTree&)> collect = [&] (const juce::ValueTree& v)
            {
                for (const auto& child : v)
                {
                    const auto id = child.getProperty (matrixTargetId).toString();

                    if (id.isNotEmpty())
                        targetIds.addIfNotAlreadyThere (id);

                    collect (child);
                }
            };

            collect (content->getInterfacePropertyTree());
        }
    }

    // Sorting is case-sensitive and covers the whole array, including entries the caller had put
    // in before. The entry for no connection is moved to the front afterwards, as sorting would
    // otherwise misplace it.
    targetIds.sort (false);

    if (targetIds.contains (noConnection))
        targetIds.move (targetIds.indexOf (noConnection), 0);
}

// Returns 0 for an empty id, 1 for a matrix modulator target and 2 for anything else. An id that
// exists nowhere therefore also gives 2. Each call walks the module tree anew, so avoid it in
// tight loops.
int getTargetType (MainController* mc, const juce::String& targetId)
{
    if (targetId.isEmpty())
        return 0;

    juce::StringArray matrixTargets;
    getTargetIds (mc, matrixTargets, MatrixModulatorTargets);

    return matrixTargets.contains (targetId) ? 1 : 2;
}

} // namespace Helpers
} // namespace MatrixIds
} // namespace orvo
