/*
 * Answers the debug list's questions about an entry by asking the object behind it, with a fixed
 * fallback when there is none. The const queries reach that object through getObject(), the others
 * through getDebugableObject(), and each looks it up again and tests it for null. The first
 * functions are the defaults of the object itself: no children and a void constant.
 */
#include "scripting/engine/debug/DebugInformationBase.h"

namespace orvo
{

//==============================================================================
DebugInformationBase::Ptr DebugableObjectBase::getChildElement (int index)
{
    juce::ignoreUnused (index);
    return nullptr;
}

DebugInformationBase::Ptr DebugableObjectBase::getChildElementForName (const juce::Identifier& id)
{
    juce::ignoreUnused (id);
    return nullptr;
}

const juce::var& DebugableObjectBase::getConstantValue (int index) const
{
    juce::ignoreUnused (index);
    // The function returns a reference, so the void value must outlive the call; a plain local
    // would leave the caller with a dangling one.
    static const juce::var empty;
    return empty;
}

juce::AttributedString DebugableObjectBase::createEmptyDescription()
{
    // Carries layout settings but no text. getDescription() falls back on it too.
    juce::AttributedString s;
    s.setJustification (juce::Justification::left);
    s.setWordWrap (juce::AttributedString::byWord);
    return s;
}

//==============================================================================
void DebugInformationBase::doubleClickCallback (const juce::MouseEvent& e, juce::Component* c)
{
    if (auto* obj = getDebugableObject())
        obj->doubleClickCallback (e, c);
}

juce::Component* DebugInformationBase::createPopupComponent (const juce::MouseEvent& e, juce::Component* c)
{
    if (auto* obj = getDebugableObject())
    {
        // Set before the call below, so the object already has this entry's insert text when it
        // builds the popup.
        obj->debugNameText = getCodeToInsert();
        return obj->createPopupComponent (e, c);
    }

    return nullptr;
}

int DebugInformationBase::getType() const
{
    auto* obj = getObject();
    // Without an object the result is 0, the same number as DebugInformation::RegisterVariables.
    // DebugInformation overrides this with its own category.
    return obj != nullptr ? obj->getTypeNumber() : 0;
}

int DebugInformationBase::getNumChildElements() const
{
    // An object may answer with a negative count: ManualDebugObject gives -1 when it has no
    // properties to list. The clamp turns that into 0.
    if (auto* obj = getObject())
        return juce::jmax (0, obj->getNumChildElements());

    return 0;
}

DebugInformationBase::Ptr DebugInformationBase::getChildElement (int index)
{
    // The index is passed on unchecked, so the range test is up to the object's own
    // getChildElement().
    if (auto* obj = getDebugableObject())
        return obj->getChildElement (index);

    return nullptr;
}

juce::String DebugInformationBase::getTextForName() const
{
    auto* obj = getObject();
    return obj != nullptr ? obj->getDebugName() : juce::String ("undefined");
}

juce::String DebugInformationBase::getDebugText() const
{
    auto* obj = getObject();
    return obj != nullptr ? obj->getDebugText() : juce::String();
}

DebugableObjectBase::Location DebugInformationBase::getLocation() const
{
    auto* obj = getObject();
    return obj != nullptr ? obj->getLocation() : DebugableObjectBase::Location();
}

juce::String DebugInformationBase::getTextForDataType() const
{
    auto* obj = getObject();
    return obj != nullptr ? obj->getDebugTypeName() : juce::String ("undefined");
}

juce::String DebugInformationBase::getTextForValue() const
{
    auto* obj = getObject();
    return obj != nullptr ? obj->getDebugValue() : juce::String ("empty");
}

bool DebugInformationBase::isWatchable() const
{
    auto* obj = getObject();
    // A missing object counts as watchable; only an existing one can refuse, as ManualDebugObject
    // does.
    return obj == nullptr || obj->isWatchable();
}

bool DebugInformationBase::isAutocompleteable() const
{
    auto* obj = getObject();
    // As with isWatchable(), a missing object means yes.
    return obj == nullptr || obj->isAutocompleteable();
}

juce::AttributedString DebugInformationBase::getDescription() const
{
    auto* obj = getObject();
    return obj != nullptr ? obj->getDescription() : DebugableObjectBase::createEmptyDescription();
}

} // namespace orvo
