/*
 * Turns a JSON description into a component tree plus a "Values" tree and adjusts the values as
 * nodes come and go. The constructor checks the nesting, converts the JSON, normalises the nodes
 * and only then attaches the synchronous child listener, whose callback creates and deletes
 * handlers and value entries. User input comes back through setValue, and the static helpers
 * supply defaults and convert loosely typed script values. Drawing objects sit in a list of their
 * own behind a spin lock, because different threads look them up.
 */
#include "scripting/components/dyncomp/Data.h"

#include "engine/foundation/valuetree/TreeFunctions.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/api/Console.h"
#include "scripting/components/GraphicsObject.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/dyncomp/Base.h"
#include "scripting/components/dyncomp/ComplexDataHandler.h"
#include "scripting/components/dyncomp/DragContainerHandler.h"
#include "scripting/components/dyncomp/Factory.h"
#include "language/interpreter/ValueTreeConversion.h"

#include <limits>
#include <map>

namespace orvo::dyncomp
{

namespace
{

struct DefaultProperty
{
    const char* id;
    juce::var value;
};

// Colours are ARGB values zero-extended to 64 bits, so that a script reads them as positive.
const std::vector<DefaultProperty>& getDefaultTable()
{
    // Has to name the same ids as getAllProperties(): that list decides whether an id is valid,
    // this table what it defaults to. "animationSpeed" and "dragMargin" default to void, which is
    // also the answer for an unknown id, so only isValidProperty() can tell the two cases apart.
    static const std::vector<DefaultProperty> table
    {
        { "id", juce::String() },               { "type", juce::String() },
        { "text", juce::String() },             { "enabled", true },
        { "visible", true },                    { "tooltip", juce::String() },
        { "class", juce::String() },            { "defaultValue", 0.0 },
        { "useUndoManager", false },            { "elementStyle", juce::String() },
        { "parentComponent", juce::String() },  { "x", 0 },
        { "y", 0 },                             { "width", 128 },
        { "height", 50 },                       { "isMomentary", false },
        { "radioGroupId", 0 },                  { "setValueOnClick", false },
        { "useCustomPopup", false },            { "items", juce::String() },
        { "editable", true },                   { "multiline", false },
        { "updateEachKey", false },             { "min", 0.0 },
        { "max", 1.0 },                         { "middlePosition", -10 },
        { "stepSize", 0.01 },                   { "mode", juce::String() },
        { "suffix", juce::String() },           { "style", "Knob" },
        { "showValuePopup", false },            { "processorId", juce::String() },
        { "parameterId", juce::String() },      { "filmstripImage", juce::String() },
        { "numStrips", 64 },                    { "isVertical", true },
        { "scaleFactor", 1.0 },                 { "animationSpeed", juce::var() },
        { "popupMenuAlign", false },            { "dragMargin", juce::var() },
        { "index", 0 },
        { "bgColour", (juce::int64) 0x80000000LL },
        { "itemColour", (juce::int64) 0x33FFFFFFLL },
        { "itemColour2", (juce::int64) 0x33FFFFFFLL },
        { "textColour", (juce::int64) 0xCCFFFFFFLL }
    };

    return table;
}

juce::Array<juce::Identifier> makeIdList (std::initializer_list<const char*> names)
{
    juce::Array<juce::Identifier> list;

    for (auto* n : names)
        list.add (juce::Identifier (n));

    return list;
}

const juce::Identifier idId ("id"), typeId ("type"), widthId ("width"), heightId ("height"),
                       xId ("x"), yId ("y"), parentComponentId ("parentComponent"),
                       defaultValueId ("defaultValue"), useUndoManagerId ("useUndoManager"),
                       contentPropertiesId ("ContentProperties"), floatingTileDataId ("FloatingTileData"),
                       componentId ("Component"), valuesId ("Values"), processorIdId ("processorId"),
                       indexId ("index"), minId ("min"), dragContainerType ("DragContainer");

/** Scripts hand over objects that may nest without end (an object among its own
    "childComponents"); the conversion recurses once per level.
*/
constexpr int maxTreeDepth = 512;

// Walks arrays and "childComponents" and stops at the first path that uses up its levels, so an
// object that contains itself ends the walk too. An array takes one level and so does an object,
// but the "childComponents" array itself takes none. With 2 levels, an object with one childless
// child passes (2, then 1), while a grandchild would be reached with 0 and fails.
bool nestsWithin (const juce::var& v, int levelsLeft)
{
    if (levelsLeft <= 0)
        return false;

    if (auto* a = v.getArray())
    {
        for (const auto& c : *a)
            if (! nestsWithin (c, levelsLeft - 1))
                return false;

        return true;
    }

    if (auto* o = v.getDynamicObject())
        if (auto* children = o->getProperty ("childComponents").getArray())
            for (const auto& c : *children)
                if (! nestsWithin (c, levelsLeft - 1))
                    return false;

    return true;
}

juce::String getNodeId (const juce::ValueTree& node)
{
    return Data::toText (node.getProperty (idId));
}

} // namespace

//==============================================================================
Data::Data (MainController* mc, const juce::var& json, juce::Rectangle<int> bounds)
    : ControlledObject (mc)
{
    // Without a main controller there is no undo manager, and setValue() then writes without undo.
    undoManager = mc != nullptr ? mc->getControlUndoManager() : nullptr;

    if (auto* store = json.getProperty (floatingTileDataId, {}).getDynamicObject())
        floatingTileStore = store;

    // A wrapper object holds the description under "ContentProperties"; any other JSON is taken as
    // the description itself.
    const auto description = json.hasProperty (contentPropertiesId) ? json[contentPropertiesId] : json;

    // When the nesting is too deep the tree stays invalid: no bounds are set and nothing is
    // watched, but "Values" and the factory are still made, so the object can be used as an empty
    // model.
    if (nestsWithin (description, maxTreeDepth))
        tree = ValueTreeConversion::varToComponentTree (description);

    if (tree.isValid())
    {
        // The bounds replace whatever position and size the JSON gave the root. They are set
        // before convertTree(), which fills in 128 x 50 only where a size is missing.
        tree.setProperty (xId, bounds.getX(), nullptr);
        tree.setProperty (yId, bounds.getY(), nullptr);
        tree.setProperty (widthId, bounds.getWidth(), nullptr);
        tree.setProperty (heightId, bounds.getHeight(), nullptr);
        convertTree (tree);
    }

    // Has to exist before the listener below is attached, since onComponentChange() writes into
    // it.
    values = juce::ValueTree (valuesId);
    factory = new Factory();

    refreshBroadcaster.setEnableQueue();

    if (tree.isValid())
    {
        componentListener.setTypesToWatch ({ componentId });
        componentListener.setCallback (tree, valuetree::AsyncMode::Synchronously,
                                       [this] (juce::ValueTree& node, bool wasAdded) { onComponentChange (node, wasAdded); });
    }
}

Data::~Data()
{
    // The listener's callback uses this object, the handlers and the values, so it goes first.
    // Left to the members' own destruction, in reverse order of declaration, it would outlive
    // nearly all of them.
    componentListener.reset();
    refreshBroadcaster.cancelPendingMessages();
    graphicsObjects.clear();
    handlers.clear();
    factory = nullptr;
    tree = {};
    values = {};
    floatingTileStore = nullptr;
}

// Can run again over nodes it has already converted: the new type names are not keys of the map,
// and sizes that are present are kept. Nothing here is undoable.
void Data::convertTree (juce::ValueTree& root)
{
    static const std::map<juce::String, juce::String> renamedTypes
    {
        { "ScriptButton", "Button" },   { "ScriptSlider", "Slider" },
        { "ScriptComboBox", "ComboBox" }, { "ScriptLabel", "Label" },
        { "ScriptPanel", "Panel" },     { "ScriptViewport", "Viewport" }
    };

    valuetree::forEach (root, [] (juce::ValueTree& node)
    {
        const auto t = Data::toText (node.getProperty (typeId));

        if (auto it = renamedTypes.find (t); it != renamedTypes.end())
            node.setProperty (typeId, it->second, nullptr);

        if (! node.hasProperty (widthId))
            node.setProperty (widthId, 128, nullptr);

        if (! node.hasProperty (heightId))
            node.setProperty (heightId, 50, nullptr);

        // The parent id is a copy, so it does not follow a later change of the parent's "id". A
        // node without a parent gets void.
        const auto parent = node.getParent();
        node.setProperty (parentComponentId, parent.isValid() ? parent.getProperty (idId) : juce::var(), nullptr);
        return false;
    });
}

// Runs synchronously within the tree edit. A node may need a handler, a value entry, both or
// neither: the handler depends on its type, the entry on its id.
void Data::onComponentChange (juce::ValueTree& node, bool wasAdded)
{
    const auto type = Data::toText (node.getProperty (typeId));

    auto removeHandlerOf = [this] (const juce::ValueTree& n)
    {
        for (auto* h : handlers)
        {
            // Trees compare by identity, so a second node with equal properties does not match.
            if (h->getNode() == n)
            {
                // Deletes the handler and changes the array being iterated, which is why the loop
                // is left right away.
                handlers.removeObject (h);
                return;
            }
        }
    };

    bool isHandledType = type == dragContainerType.toString();

    kurn::ExternalData::forEachType ([&] (kurn::ExternalData::DataType t)
    {
        if (type == kurn::ExternalData::getDataTypeName (t, false))
        {
            isHandledType = true;

            if (wasAdded)
                handlers.add (new ComplexDataHandler (*this, node, t));
        }
    });

    if (type == dragContainerType.toString() && wasAdded)
        handlers.add (new DragContainerHandler (*this, node));

    // The handler goes before the value entry is removed below, so it is no longer there to react
    // to that removal.
    if (isHandledType && ! wasAdded)
        removeHandlerOf (node);

    const auto id = getNodeId (node);

    // An empty string cannot be made into an Identifier, so a node without an id gets no entry.
    // Its handler, if its type calls for one, has been dealt with above.
    if (id.isEmpty())
        return;

    if (wasAdded)
    {
        const auto dv = node.getProperty (defaultValueId);

        // Unlike createComponent(), this overwrites a value already stored under the id. A node
        // without "defaultValue" reads void here and leaves the entry untouched.
        if (! dv.isVoid() && ! dv.isUndefined())
            values.setProperty (juce::Identifier (id), dv, nullptr);
    }
    else
    {
        values.removeProperty (juce::Identifier (id), nullptr);
    }
}

//==============================================================================
juce::var Data::getFloatingTileData (const juce::String& id) const
{
    if (floatingTileStore == nullptr || id.isEmpty())
        return {};

    return floatingTileStore->getProperty (juce::Identifier (id));
}

Base* Data::createComponent (const juce::ValueTree& node)
{
    const auto id = getNodeId (node);

    // Seeds only a missing entry, so a component that is built again for the same node shows its
    // current value and not the default. The entry is in place before the factory runs, ready for
    // the new component to read.
    if (id.isNotEmpty() && node.hasProperty (defaultValueId) && ! values.hasProperty (juce::Identifier (id)))
        values.setProperty (juce::Identifier (id), node.getProperty (defaultValueId), nullptr);

    return factory->create (this, node);
}

void Data::setValue (const juce::ValueTree& node, const juce::var& newValue, bool mayUseUndo)
{
    const auto id = getNodeId (node);

    if (id.isEmpty())
        return;

    // Both sides have to agree: with "useUndoManager" true and mayUseUndo false, the value is
    // still written but cannot be undone.
    const bool useUndo = mayUseUndo && (bool) node.getProperty (useUndoManagerId, false);
    values.setProperty (juce::Identifier (id), newValue, useUndo ? undoManager : nullptr);
}

void Data::sendRefresh (const juce::ValueTree& node, RefreshType type, bool recursive)
{
    refreshBroadcaster.sendMessage (juce::sendNotificationAsync, node, type, recursive);
}

//==============================================================================
ScriptingObjects::GraphicsObject* Data::findGraphicsObject (const juce::ValueTree& node) const noexcept
{
    // A linear scan that compares nodes by identity, so a copy made with createCopy() finds
    // nothing.
    for (const auto& e : graphicsObjects)
        if (e.node == node)
            return e.object.get();

    return nullptr;
}

ScriptingObjects::GraphicsObject* Data::getGraphicsObject (const juce::ValueTree& node, ConstScriptingObject* owner)
{
    {
        // The inner scope releases the lock before the object is constructed. The lock spins, so
        // allocating under it would keep another thread busy waiting.
        const juce::SpinLock::ScopedLockType sl (graphicsLock);

        if (auto* existing = findGraphicsObject (node))
            return existing;
    }

    // Made outside the lock; a thread that registered one for the node meanwhile wins, and
    // this one goes once the lock is let go of.
    auto* sp = owner != nullptr ? owner->getScriptProcessor() : nullptr;
    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> created (new ScriptingObjects::GraphicsObject (sp, owner));

    // Declared after created and therefore destroyed before it: on the early return below, the
    // lock is released first and the surplus object is freed afterwards.
    const juce::SpinLock::ScopedLockType sl (graphicsLock);

    // The second look is needed because the list may have changed between the two locks. Without
    // it, two threads could register two objects for one node, and the later one would never be
    // found.
    if (auto* existing = findGraphicsObject (node))
        return existing;

    graphicsObjects.add ({ node, created });
    // The list now holds a reference of its own, so the raw pointer outlives the local one.
    return created.get();
}

DrawActions::Handler* Data::getDrawActionHandler (const juce::ValueTree& node)
{
    const juce::SpinLock::ScopedLockType sl (graphicsLock);

    // The handler belongs to the graphics object and not to the array's storage, so the pointer
    // survives both the release of the lock and later growth of the list.
    if (auto* object = findGraphicsObject (node))
        return &object->getDrawHandler();

    return nullptr;
}

ComplexDataUIBase* Data::getComplexDataBase (const juce::ValueTree& node, kurn::ExternalData::DataType type)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return nullptr;

    const auto processorId = Data::toText (node.getProperty (processorIdId));

    if (processorId.isEmpty())
        return nullptr;

    // The cast gives null both for a missing processor and for one that holds no external data, so
    // a single check covers the two.
    auto* module = dynamic_cast<ProcessorWithExternalData*> (findProcessorWithId (mc->getMainSynthChain(), processorId));

    if (module == nullptr)
        return nullptr;

    const int index = toInt (node.getProperty (indexId, 0));

    // Valid slots run from 0 to the count minus one: with two tables, index 1 is accepted, while 2
    // and -1 give null.
    if (! juce::isPositiveAndBelow (index, module->getNumDataObjects (type)))
        return nullptr;

    return module->getComplexDataObject (type, index);
}

//==============================================================================
juce::var Data::getDefaultProperty (const juce::Identifier& id)
{
    for (const auto& p : getDefaultTable())
        if (id.toString() == p.id)
            return p.value;

    return {};
}

bool Data::isValidProperty (const juce::Identifier& id)
{
    return getAllProperties().contains (id);
}

juce::var Data::getPropertyOrDefault (const juce::ValueTree& node, const juce::Identifier& id)
{
    // A property that is present wins even when its value is void; the default stands in only for
    // a missing one.
    if (node.hasProperty (id))
        return node.getProperty (id);

    return getDefaultProperty (id);
}

const juce::Array<juce::Identifier>& Data::getAllProperties()
{
    // Built on the first call and shared afterwards. An id added here needs a row in
    // getDefaultTable() as well, or its default reads void.
    static const auto list = makeIdList ({ "id", "index", "type", "text", "enabled", "visible", "tooltip", "class",
                                           "defaultValue", "useUndoManager", "elementStyle", "parentComponent",
                                           "x", "y", "width", "height", "isMomentary", "radioGroupId",
                                           "setValueOnClick", "useCustomPopup", "items", "editable", "multiline",
                                           "updateEachKey", "popupMenuAlign", "min", "max", "middlePosition",
                                           "stepSize", "mode", "suffix", "style", "showValuePopup", "processorId",
                                           "parameterId", "filmstripImage", "numStrips", "isVertical",
                                           "scaleFactor", "animationSpeed", "dragMargin", "bgColour",
                                           "itemColour", "itemColour2", "textColour" });
    return list;
}

const juce::Array<juce::Identifier>& Data::getBasicProperties()
{
    static const auto list = makeIdList ({ "enabled", "visible", "class", "elementStyle",
                                           "bgColour", "itemColour", "itemColour2", "textColour" });
    return list;
}

const juce::Array<juce::Identifier>& Data::getStyleSheetProperties()
{
    static const auto list = makeIdList ({ "id", "type", "text", "bgColour", "itemColour", "itemColour2",
                                           "textColour", "x", "y", "width", "height" });
    return list;
}

int Data::toInt (const juce::var& v)
{
    return ScriptingApi::toWholeNumber (v);
}

juce::String Data::toText (const juce::var& v)
{
    return ScriptingApi::Console::getValueText (v);
}

int Data::addClamped (int a, int b) noexcept
{
    // The sum is formed in 64 bits, where two ints cannot overflow, and limited before it is
    // narrowed: 2147483647 + 1 gives 2147483648, which is returned as 2147483647.
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(),
                               (juce::int64) a + (juce::int64) b);
}

juce::String Data::getRefreshTypeName (RefreshType t)
{
    // Also the source for getRefreshTypeFromName(), so a type without a case here could not be
    // found by its name.
    switch (t)
    {
        case RefreshType::repaint:                              return "repaint";
        case RefreshType::changed:                              return "changed";
        case RefreshType::updateValueFromProcessorConnection:   return "updateValueFromProcessorConnection";
        case RefreshType::loseFocus:                            return "loseFocus";
        case RefreshType::resetValueToDefault:                  return "resetValueToDefault";
        case RefreshType::numRefreshTypes:
        default:                                                return {};
    }
}

Data::RefreshType Data::getRefreshTypeFromName (const juce::String& name)
{
    // Relies on the enum counting up from 0 without gaps. The loop stops before numRefreshTypes,
    // whose name is empty, so an empty text matches no type.
    for (int i = 0; i < (int) RefreshType::numRefreshTypes; ++i)
        if (getRefreshTypeName ((RefreshType) i) == name)
            return (RefreshType) i;

    return RefreshType::numRefreshTypes;
}

juce::Array<int> Data::getSortedChildIndexes (const juce::ValueTree& node, bool vertical)
{
    const auto& axis = vertical ? yId : xId;
    juce::Array<int> indexes;

    for (int i = 0; i < node.getNumChildren(); ++i)
        indexes.add (i);

    // The sort is stable, so children at the same position keep their tree order: x values 40, 10,
    // 10 give the indexes 1, 2, 0. Comparing through toInt() keeps the order consistent even when
    // a position is NaN, which would break a direct comparison.
    std::stable_sort (indexes.begin(), indexes.end(), [&] (int a, int b)
    {
        return toInt (node.getChild (a).getProperty (axis)) < toInt (node.getChild (b).getProperty (axis));
    });

    return indexes;
}

juce::var Data::createSlotIndexArray (const juce::ValueTree& node, const juce::Array<int>& childIndexes)
{
    const int start = toInt (node.getProperty (minId, 0));
    juce::Array<juce::var> slots;

    // The result follows the order of childIndexes, not that of the tree. With "min" 8, children
    // whose "index" is 0, 3 and 1, and childIndexes 2, 0, 1, the slots are 9, 8, 11. The sum is
    // clamped because both numbers come from script data.
    for (auto i : childIndexes)
        slots.add (addClamped (start, toInt (node.getChild (i).getProperty (indexId, 0))));

    return slots;
}

} // namespace orvo::dyncomp
