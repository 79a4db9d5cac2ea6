/*
 * Supplies the default answers of debug entries and of the objects behind them. Texts, location,
 * child count and flags are read from getObject(), while clicks, popups and children go to
 * getDebugableObject(). Both are null unless a class overrides them, and each query then has its
 * own fallback. Nothing is cached, so an answer follows the object's present state.
 */
#include "language/interpreter/debug/DebugInformationBase.h"

#include "language/interpreter/debug/DebugHelpers.h"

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
    // Static because the caller receives a reference, which must outlive this call.
    static const juce::var empty;
    return empty;
}

juce::AttributedString DebugableObjectBase::createEmptyDescription()
{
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
        // Set before the popup is made, so the object can read the expression it was reached by.
        // With several entries on one object, the latest request overwrites the earlier text.
        obj->lastExpression = getCodeToInsert();
        return obj->createPopupComponent (e, c);
    }

    return nullptr;
}

int DebugInformationBase::getType() const
{
    // In a const method this picks the const overload, which calls the virtual one, so a class
    // needs to override only the non-const getObject().
    auto* obj = getObject();
    return obj != nullptr ? obj->getTypeNumber() : 0;
}

int DebugInformationBase::getNumChildElements() const
{
    if (auto* obj = getObject())
        return juce::jmax (0, obj->getNumChildElements());

    return 0;
}

DebugInformationBase::Ptr DebugInformationBase::getChildElement (int index)
{
    // Asks a different object than the count does, so an index below the count can still give
    // null; callers must check the result.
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
    // An entry without an object counts as watchable; only an object can opt out.
    return obj == nullptr || obj->isWatchable();
}

bool DebugInformationBase::isAutocompleteable() const
{
    auto* obj = getObject();
    return obj == nullptr || obj->isAutocompleteable();
}

juce::AttributedString DebugInformationBase::getDescription() const
{
    auto* obj = getObject();
    return obj != nullptr ? obj->getDescription() : DebugableObjectBase::createEmptyDescription();
}

//==============================================================================
juce::String DebugInformationBase::replaceParentWildcard (const juce::String& text, const juce::String& parentText)
{
    static const juce::String wildcard ("%PARENT%");

    if (! text.contains (wildcard))
        return text;

    // Whatever stands before the last wildcard is dropped, not kept: "%PARENT%.b" with parent "a"
    // gives "a.b", and "x%PARENT%.y%PARENT%.z" gives "a.z".
    return parentText + text.fromLastOccurrenceOf (wildcard, false, false);
}

juce::String DebugInformationBase::getVarType (const juce::var& v)
{
    return DebugHelpers::getVarType (v);
}

juce::StringArray DebugInformationBase::getColumnTexts() const
{
    // The position in the array equals the column number that DebugHelpers::getTextForColumn()
    // takes.
    return { getTextForType(), getTextForDataType(), getTextForName(), getTextForValue() };
}

void DebugInformationBase::readLocationFromValue (DebugableObjectBase::Location& location, const juce::var& v)
{
    if (auto* obj = DebugHelpers::getDebugableObject (v))
    {
        const auto l = obj->getLocation();

        // Position 0 stands for an unknown place. A caller that already holds position 120 keeps
        // it when the object reports 0, and takes 45 when it reports 45.
        if (l.charNumber != 0)
            location = l;
    }
}

bool DebugInformationBase::searchRecursive (const std::function<bool (DebugInformationBase&)>& predicate)
{
    if (predicate (*this))
        return true;

    // The count is read again on every turn, so it may change while the predicate runs. The
    // counted reference keeps a child that was made on demand alive until its whole subtree has
    // been searched, and the first match ends the walk at every level.
    for (int i = 0; i < getNumChildElements(); ++i)
        if (auto child = getChildElement (i))
            if (child->searchRecursive (predicate))
                return true;

    return false;
}

} // namespace orvo
