#include "scripting/components/ScriptComponent.h"

#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/LocalLookAndFeelSource.h"
#include "scripting/components/PathObject.h"
#include "ui/css/KeywordDatabase.h"

namespace orvo::ScriptingApi
{

namespace ScriptComponentLookAndFeelHelpers
{
    const juce::Identifier styleSheetPropertiesType { "ComponentStyleSheetProperties" };
    const juce::Identifier classId { "class" };
    const juce::Identifier typeId { "type" };

    const juce::Identifier colourIds[] = { "bgColour", "itemColour", "itemColour2", "textColour" };
}

using namespace ScriptComponentLookAndFeelHelpers;

//==============================================================================
void Content::ScriptComponent::setColour (int colourId, int colourAs32bitHex)
{
    if (! juce::isPositiveAndBelow (colourId, 4))
        return;

    // A MIDI callback's colour goes to the message thread as set() does: the tree allocates
    // and tells its listeners (a broadcaster's) where it is written. Elsewhere an older one
    // of the audio thread is dropped.
    if (handOverOnAudioThread (Properties::bgColour + colourId, (juce::int64) colourAs32bitHex, false, true))
        return;

    // Stored even when it equals the default: the style sheets read every colour that was set.
    const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);
    propertyTree.setProperty (colourIds[colourId], (juce::int64) colourAs32bitHex, nullptr);
}

void Content::ScriptComponent::setLocalLookAndFeel (const juce::var& lookAndFeelObject)
{
    auto* source = LocalLookAndFeelSource::fromVar (lookAndFeelObject);

    // The views read the look on the message thread when they are built.
    if (source == nullptr)
    {
        const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);
        localLookAndFeel = juce::var();
        return;
    }

    if (source->hasStyleSheetCode())
        setStyleSheetClass ({});

    const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);
    localLookAndFeel = lookAndFeelObject;

    for (auto* c : getChildScriptComponents())
        c->localLookAndFeel = lookAndFeelObject;
}

std::unique_ptr<juce::LookAndFeel> Content::ScriptComponent::createLocalLookAndFeel (juce::Component* contentComponent,
                                                                                     juce::Component* onScreenComponent)
{
    // Message thread: the look, the trees and the storing rule are the script thread's too.
    juce::var look;

    {
        const SpinReadWriteLock::ScopedReadLock sl (*propertyLock);
        look = localLookAndFeel;
    }

    auto* source = LocalLookAndFeelSource::fromVar (look);

    if (source == nullptr)
        return {};

    if (! source->hasStyleSheetCode())
        return source->createScriptedLookAndFeel();

    juce::ValueTree properties, sheetProperties;

    {
        const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);

        if (! styleSheetProperties.isValid())
            styleSheetProperties = juce::ValueTree (styleSheetPropertiesType);

        for (const auto& id : colourIds)
            if (! propertyTree.hasProperty (id))
                propertyTree.setProperty (id, getDefaultProperties()[id], nullptr);

        // From now on a style sheet may read any property, so defaults stay stored.
        removePropertyIfDefault = false;

        if (! styleSheetProperties.hasProperty (classId))
            styleSheetProperties.setProperty (classId, getTypeClass(), nullptr);

        properties = propertyTree;
        sheetProperties = styleSheetProperties;
    }

    return source->createStyleSheetLookAndFeel (contentComponent, onScreenComponent, properties, sheetProperties);
}

//==============================================================================
juce::String Content::ScriptComponent::getTypeClass() const
{
    const SpinReadWriteLock::ScopedReadLock sl (*propertyLock);
    auto typeName = propertyTree[typeId].toString().toLowerCase();

    if (typeName.startsWithChar ('.'))
        return typeName;

    return "." + typeName;
}

void Content::ScriptComponent::setStyleSheetClass (const juce::String& classes)
{
    const auto typeClass = getTypeClass();
    const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);

    if (! styleSheetProperties.isValid())
        styleSheetProperties = juce::ValueTree (styleSheetPropertiesType);

    styleSheetProperties.setProperty (classId, typeClass + " " + classes, nullptr);
}

void Content::ScriptComponent::setStyleSheetProperty (const juce::String& variableId, const juce::var& newValue, const juce::String& type)
{
    auto converted = ScriptValueConversion::convertForProperty (newValue, type);

    // A path goes to the sheet as its stream form in base 64, as the sheet's path values read.
    if (type == "path")
    {
        if (auto* pathObject = dynamic_cast<ScriptingObjects::PathObject*> (newValue.getObject()))
        {
            juce::MemoryOutputStream out;
            pathObject->getPath().writePathToStream (out);
            converted = out.getMemoryBlock().toBase64Encoding();
        }
    }

    const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);

    if (! styleSheetProperties.isValid())
        styleSheetProperties = juce::ValueTree (styleSheetPropertiesType);

    if (variableId.isNotEmpty())
        styleSheetProperties.setProperty (juce::Identifier (variableId), converted, nullptr);
}

void Content::ScriptComponent::setStyleSheetPseudoState (const juce::String& state)
{
    pseudoState.store (simple_css::pseudoClassStateFromString (state));
    sendRepaintMessage();
}

} // namespace orvo::ScriptingApi
