#pragma once

#include "engine/processors/matrix/MatrixIds.h"

namespace orvo
{

class MainController;

namespace MatrixIds
{
namespace Helpers
{

/** The first global modulator container below the controller's main chain, or null. */
MatrixContainer* getMatrixContainer (MainController* mc);

/** The matrix connection tree of the first global modulator container; invalid without one. */
juce::ValueTree getConnectionTree (MainController* mc);

/** The connection of the source to the target, reusing an empty connection of the target or
    appending a new one (through the controller's undo manager) with the target's defaults.
    A source index of -1 always appends a new, empty connection.
*/
juce::ValueTree getOrCreateConnection (juce::ValueTree connectionTree, MainController* mc,
                                       const juce::String& targetId, int sourceIndex);

/** The first connection of the source to the target (any target for an empty id). */
juce::ValueTree getConnection (const juce::ValueTree& connectionTree, int sourceIndex, const juce::String& targetId);

/** True when the id is empty or the connection's "TargetId". */
bool matchesTarget (const juce::ValueTree& connection, const juce::String& targetId);

/** Removes the first connection of the source to the target; true when one was removed. */
bool removeConnection (juce::ValueTree connectionTree, juce::UndoManager* um, const juce::String& targetId, int sourceIndex);

/** Removes the last connection to the target; true when one was removed. */
bool removeLastConnection (juce::ValueTree connectionTree, juce::UndoManager* um, const juce::String& targetId);

/** Removes every connection to the target (every connection for an empty id). */
bool removeAllConnections (juce::ValueTree connectionTree, juce::UndoManager* um, const juce::String& targetId);

//==============================================================================
/** Appends the id of every source modulator of the first global modulator container. */
void getSourceNames (MainController* mc, juce::StringArray& sourceNames);

enum TargetListType
{
    AllTargets = 0,
    MatrixModulatorTargets = 1,
    ScriptComponentTargets = 2
};

/** Appends the matrix target ids (sorted, "No connection" first); which is a TargetListType. */
void getTargetIds (MainController* mc, juce::StringArray& targetIds, int which);

/** 0 for an empty id, 1 for a matrix modulator target, 2 for a script component target. */
int getTargetType (MainController* mc, const juce::String& targetId);

} // namespace Helpers
} // namespace MatrixIds
} // namespace orvo
