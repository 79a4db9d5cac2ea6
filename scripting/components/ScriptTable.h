#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "scripting/components/ComplexDataScriptComponent.h"

namespace orvo
{
class Table;

namespace ScriptingApi
{

/** The curve editor that an interface script creates with "addTable": it shows its own table,
    a module's table ("processorId" and "tableIndex") or a linked holder's, and lets the script
    edit and read the curve.

    The snap values and the popup function reach the on-screen editor through a property-change
    message of "parameterId"; the mouse-handling settings through mouseHandlingBroadcaster.
    Script calls run on the scripting thread; "getTableValue" may run in a MIDI callback and
    neither allocates nor blocks there.
*/
class Content::ScriptTable  : public Content::ComplexDataScriptComponent
{
public:
    /** The type's own properties, after the common ones. */
    enum TableProperties
    {
        TableIndex = numCommonProperties,
        CustomColours,
        numProperties
    };

    ScriptTable (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptTable() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName();

    //==============================================================================
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    void resetValueToDefault() override;
    void handleDefaultDeactivatedProperties() override;
    int getDataIndexProperty() const override                   { return TableIndex; }

    //==============================================================================
    // The script methods.
    void reset();
    void addTablePoint (float x, float y);
    void setTablePoint (int pointIndex, float x, float y, float curve);

    /** The current table's value at the normalised input, 0 without a lookup table. Audio
        thread safe.
    */
    double getTableValue (float input);

    /** Stores "processorId" and "tableIndex" without their side effects. */
    void connectToOtherTable (const juce::String& otherTableId, int index);
    void setSnapValues (const juce::var& snapValueArray);
    void setTablePopupFunction (const juce::var& newFunction);
    void setMouseHandlingProperties (const juce::var& properties);

    //==============================================================================
    /** The table the component shows now, or none. */
    Table* getCurrentTable() const;

    /** Copies of the last values the script gave: the script sets them on its thread while the
        wrapper reads them on the message thread.
    */
    juce::var getSnapValues() const;
    juce::var getTablePopupFunction() const;

    /** The last "setMouseHandlingProperties" object, for the on-screen table editor. */
    LambdaBroadcaster<juce::var> mouseHandlingBroadcaster;

private:
    /** The "parameterId" change message that makes the wrapper re-read snap values. */
    void sendParameterIdNudge();

    mutable juce::CriticalSection scriptValueLock;
    juce::var snapValues;
    juce::var popupFunction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptTable)
};

} // namespace ScriptingApi
} // namespace orvo
