#pragma once

#include "scripting/components/ScriptComponent.h"
#include "language/interpreter/debug/DebugableObjectBase.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace orvo
{

class ScriptComponentEditBroadcaster;

/** The editing operations an interface designer runs on a Content's property tree: adding,
    removing, duplicating, renaming and reparenting component trees, replacing one from JSON
    and writing script text for a selection.

    They change the tree, not the components, which follow when the tree is rebuilt into
    components. Changes a designer can undo go through the undo manager of the controller's
    edit broadcaster, which also holds the selection. Message thread; every tree edit holds the
    script lock, under which the script thread reads the same tree.
*/
struct ContentDesignerOperations
{
    using Content = ScriptingApi::Content;
    using ScriptComponent = Content::ScriptComponent;

    /** The broadcaster of the Content's main controller, none without one. */
    static ScriptComponentEditBroadcaster* getBroadcaster (const Content& c);

    //==============================================================================
    /** Appends a new "Component" tree of that type and id at 0, 0 with size 100 x 100. */
    static void addNewComponentTree (Content& c, juce::ValueTree parent, const juce::var& type, const juce::var& id);

    /** Removes the tree of the id from its parent. */
    static void removeComponentTree (Content& c, const juce::var& id);

    /** Removes the trees of the selected components, empties the selection and tells the tools. */
    static void deleteSelection (Content& c, ScriptComponentEditBroadcaster* b);

    /** Renames the tree and names the new id in its direct children; an id in use is refused
        with a message window.
    */
    static bool renameComponent (Content& c, const juce::var& oldId, const juce::var& newId);

    /** The wanted id with the first free number at its end, counting up from the one it has. */
    static juce::Identifier makeUniqueId (const Content& c, const juce::String& wantedId);

    /** Appends moved copies of the selected trees with new unique ids; once the copies are
        built into components they become the selection with the values of the originals.
    */
    static void duplicateSelection (Content& c, const juce::ReferenceCountedArray<ScriptComponent>& selection,
                                    int deltaX, int deltaY, juce::UndoManager* um);

    /** Replaces the tree of the id, at the same index, by the tree the object describes. */
    static void setComponentTreeFromJson (Content& c, const juce::var& id, const juce::var& object, juce::UndoManager* um);

    /** Moves the components (an array of them) below the parent, keeping their place on the
        screen; a null parent moves them to the root.
    */
    static juce::Result setParentComponent (ScriptComponent* newParent, const juce::var& children);

    /** The same by ids; the id "root" names the root when no tree has it. */
    static juce::Result setParentComponent (Content& c, const juce::var& parentId, const juce::var& childIds);

    /** Moves the child below the parent (no undo); refused when the parent lies inside it. */
    static juce::Result moveTreeToParent (juce::ValueTree parent, juce::ValueTree child);

    static void removeTreeFromParent (juce::ValueTree tree);

    /** False when the tree or a component above it is not "visible". */
    static bool isVisibleInTree (const juce::ValueTree& tree);

    /** False as soon as the function answers false for the tree or a descendant. */
    static bool callRecursive (const juce::ValueTree& tree, const std::function<bool (juce::ValueTree&)>& f);

    //==============================================================================
    /** The position of a tree relative to its parent: (0, 0) for the root. */
    static juce::Point<int> getLocalPosition (const juce::ValueTree& tree);

    /** Adds the positions of the component trees above this one; true when it has any. */
    static bool addParentOffsets (const juce::ValueTree& tree, juce::Point<int>& point);

    /** Stores the absolute point relative to the parent's absolute point (no undo). */
    static void setLocalPosition (juce::ValueTree tree, juce::Point<int> absolutePoint, juce::Point<int> parentAbsolutePoint);

    //==============================================================================
    /** "const var" lines for the selection, or one array of them named by the user. */
    static juce::String createVariableDeclarations (const juce::ReferenceCountedArray<ScriptComponent>& selection);

    /** An empty control callback per component and its registration. */
    static juce::String createCallbackDefinitions (const juce::ReferenceCountedArray<ScriptComponent>& selection);

    static juce::String createEmptyDefinitions (const juce::ReferenceCountedArray<ScriptComponent>&)   { return {}; }

    //==============================================================================
    /** Compiles the script so that the first statement that sets the property on the
        component fails with "Here...": that compile's result (its error names the statement)
        goes to the function. Then the script is compiled again as it is.
    */
    static void locatePropertyDefinition (ScriptComponent* sc, const juce::Identifier& propertyId,
                                          std::function<void (const juce::Result&)> onLocated = {});

    /** Whether the script's debug list has an entry for the component (a variable that holds it). */
    static bool hasScriptVariable (const ScriptComponent* sc);

    /** The script location of the component's variable, for the designer to show; without an
        entry a message window says so and the location is empty.
    */
    static DebugableObjectBase::Location gotoComponentDefinition (const ScriptComponent* sc);
};

} // namespace orvo
