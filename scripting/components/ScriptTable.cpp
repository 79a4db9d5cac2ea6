/*
 * Implements the scriptable curve editor: the constructor sets up its properties and the script
 * methods, each a small lambda that casts the generic object back and forwards to a member. Curve
 * edits go straight to the table the base class holds at that moment, and do nothing when there is
 * none. Values meant for the on-screen editor are kept here instead: the snap values and the popup
 * function are swapped in under scriptValueLock, and a property message then tells the editor to
 * read them again. The mouse settings are not stored here but broadcast asynchronously.
 */
#include "scripting/components/ScriptTable.h"

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;

    namespace TableIds
    {
        const juce::Identifier tableIndex ("tableIndex");
        const juce::Identifier customColours ("customColours");
    }

    // The casts are unchecked, so c must be a ScriptTable; that holds for the lambdas below, as
    // the constructor registers them on its own object.
    Content::ScriptTable& table (ApiClass* c)
    {
        return *static_cast<Content::ScriptTable*> (static_cast<Content::ScriptComponent*> (c));
    }
}

void registerComplexDataTableAddMethod (Content& content)
{
    content.setMethod ("addTable", Content::createAddMethod<Content::ScriptTable>());
}

//==============================================================================
Content::ScriptTable::ScriptTable (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& componentName,
                                   int x, int y, int width, int height)
    : ComplexDataScriptComponent (contentOwner, componentName, DataType::Table)
{
    // The size from the script call is ignored: a new table starts at 100 by 50, while x and y are
    // taken over as defaults.
    juce::ignoreUnused (parentContent, width, height);

    // Added in the order of the TableProperties enum, whose values stand for these ids as indexes
    // from here on.
    addPropertyId (TableIds::tableIndex);
    addPropertyId (TableIds::customColours);

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 100);
    setDefaultValue (Properties::height, 50);
    setDefaultValue (TableIndex, 0);
    setDefaultValue (CustomColours, 0);

    // The defaults are in place before the stored processorId and tableIndex are applied, and
    // refreshCurrentData comes last so that it runs with both known.
    handleDefaultDeactivatedProperties();
    applyStoredProperty (Properties::processorId);
    applyStoredProperty (TableIndex);
    refreshCurrentData();

    addFunction0 ("reset", [] (ApiClass* c) -> V { table (c).reset(); return V::undefined(); });
    addFunction2 ("addTablePoint", [] (ApiClass* c, V x, V y) -> V { table (c).addTablePoint ((float) x, (float) y); return V::undefined(); });
    addFunction4 ("setTablePoint", [] (ApiClass* c, V i, V x, V y, V curve) -> V
    {
        table (c).setTablePoint (toWholeNumber (i), (float) x, (float) y, (float) curve);
        return V::undefined();
    });
    addFunction1 ("getTableValue", [] (ApiClass* c, V in) -> V { return table (c).getTableValue ((float) in); });
    addFunction2 ("connectToOtherTable", [] (ApiClass* c, V id, V i) -> V
    {
        table (c).connectToOtherTable (id.toString(), toWholeNumber (i));
        return V::undefined();
    });
    addFunction1 ("setSnapValues", [] (ApiClass* c, V a) -> V { table (c).setSnapValues (a); return V::undefined(); });
    addFunction1 ("referToData", [] (ApiClass* c, V d) -> V { table (c).linkToData (d); return V::undefined(); });
    addFunction1 ("setTablePopupFunction", [] (ApiClass* c, V f) -> V { table (c).setTablePopupFunction (f); return V::undefined(); });
    addFunction1 ("registerAtParent", [] (ApiClass* c, V i) -> V { return table (c).registerDataAtProcessor (toWholeNumber (i)); });
    addFunction1 ("setMouseHandlingProperties", [] (ApiClass* c, V p) -> V { table (c).setMouseHandlingProperties (p); return V::undefined(); });
}

Content::ScriptTable::~ScriptTable()
{
    popupFunction = juce::var();
    snapValues = juce::var();
}

juce::Identifier Content::ScriptTable::getStaticObjectName()
{
    static const juce::Identifier id ("ScriptTable");
    return id;
}

//==============================================================================
ScriptCreatedComponentWrapper* Content::ScriptTable::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createTableWrapper (*this, index);
}

void Content::ScriptTable::resetValueToDefault()
{
    // There is no separate value to restore: the default is whatever the current table's own reset
    // gives.
    reset();
}

void Content::ScriptTable::handleDefaultDeactivatedProperties()
{
    ComplexDataScriptComponent::handleDefaultDeactivatedProperties();

    for (auto index : { Properties::max, Properties::min, Properties::defaultValue, Properties::textColour })
        deactivatedProperties.addIfNotAlreadyThere (getIdFor (index));
}

//==============================================================================
Table* Content::ScriptTable::getCurrentTable() const
{
    // Null both without data and when the data is not a Table, so callers have to test the result.
    return dynamic_cast<Table*> (getCurrentData());
}

void Content::ScriptTable::reset()
{
    if (auto* t = getCurrentTable())
        t->reset();
}

void Content::ScriptTable::addTablePoint (float x, float y)
{
    // New points get 0.5 as their curve; a script gives another one through setTablePoint.
    if (auto* t = getCurrentTable())
        t->addTablePoint (x, y, 0.5f);
}

void Content::ScriptTable::setTablePoint (int pointIndex, float x, float y, float curve)
{
    if (auto* t = getCurrentTable())
        t->setTablePoint (pointIndex, x, y, curve);
}

double Content::ScriptTable::getTableValue (float input)
{
    // Only a SampleLookupTable can be read this way; another kind of table gives 0.0, the same as
    // no table.
    if (auto* lookup = dynamic_cast<SampleLookupTable*> (getCurrentData()))
        return (double) lookup->getInterpolatedValue ((double) input, true);

    return 0.0;
}

void Content::ScriptTable::connectToOtherTable (const juce::String& otherTableId, int index)
{
    // The id goes in with false and the index with true, so the flag is raised only once both are
    // stored.
    setScriptObjectPropertyByIndex (Properties::processorId, otherTableId, false);
    setScriptObjectPropertyByIndex (TableIndex, index, true);
}

void Content::ScriptTable::sendParameterIdNudge()
{
    // The value of parameterId stays the same, the message alone matters. ValueTree calls its
    // listeners synchronously, so they run while propertyLock is held for writing.
    const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);
    propertyTree.sendPropertyChangeMessage (getIdFor (Properties::parameterId));
}

juce::var Content::ScriptTable::getSnapValues() const
{
    const juce::ScopedLock sl (scriptValueLock);
    return snapValues;
}

juce::var Content::ScriptTable::getTablePopupFunction() const
{
    const juce::ScopedLock sl (scriptValueLock);
    return popupFunction;
}

void Content::ScriptTable::setSnapValues (const juce::var& snapValueArray)
{
    if (! snapValueArray.isArray())
        reportSoftError ("You must call setSnapValues with an array");

    // The previous value is released outside the lock.
    juce::var previous (snapValueArray);

    {
        const juce::ScopedLock sl (scriptValueLock);
        snapValues.swapWith (previous);
    }

    // Sent once the new array is stored, so a listener that calls getSnapValues gets the new list.
    sendParameterIdNudge();
}

void Content::ScriptTable::setTablePopupFunction (const juce::var& newFunction)
{
    juce::var previous (newFunction);

    {
        const juce::ScopedLock sl (scriptValueLock);
        popupFunction.swapWith (previous);
    }

    sendParameterIdNudge();
}

void Content::ScriptTable::setMouseHandlingProperties (const juce::var& properties)
{
    mouseHandlingBroadcaster.sendMessage (juce::sendNotificationAsync, properties);
}

} // namespace ScriptingApi
} // namespace orvo
