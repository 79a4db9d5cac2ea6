/*
 * Turns script values and debug entries into text for display and finds the debug entry that
 * belongs to an object, a value or a typed name. Values that implement DebugableObjectBase
 * describe themselves; arrays, buffers and plain objects are formatted here. The conversions and
 * searches that descend through nested values or child entries count their depth and give up
 * beyond maxSearchDepth, which ends them on structures that contain themselves. The helpers keep
 * no state, and the searches return the existing entries.
 */
#include "scripting/engine/debug/DebugHelpers.h"
#include "engine/foundation/variant/VariantBuffer.h"

namespace orvo
{

juce::String DebugHelpers::getVarType (const juce::var& v)
{
    if (v.isVoid() || v.isUndefined())    return "undefined";
    // Has to come before the isObject() test, because an array also reports itself as an object.
    if (v.isArray())                      return "Array";
    if (v.isBool())                       return "bool";
    if (v.isInt() || v.isInt64())         return "int";
    if (juce::VariantBuffer::isBuffer (v)) return "Buffer";

    if (v.isObject())
    {
        if (auto* d = getDebugableObject (v))
            return d->getDebugTypeName();

        return "Object";
    }

    if (v.isDouble())                     return "double";
    if (v.isString())                     return "String";
    if (v.isMethod())                     return "function";

    return "undefined";
}

juce::String DebugHelpers::getArrayShortText (const juce::var& v)
{
    auto* a = v.getArray();

    if (a == nullptr)
        return v.toString();

    // Five numbers show as "[1, 2, 3, 4, ...]". Nested arrays come back here through
    // getValueText(), so each level is cut to four elements of its own.
    constexpr int maxShown = 4;
    juce::StringArray items;

    for (int i = 0; i < juce::jmin (maxShown, a->size()); ++i)
        items.add (getValueText (a->getReference (i)));

    if (a->size() > maxShown)
        items.add ("...");

    return "[" + items.joinIntoString (", ") + "]";
}

juce::String DebugHelpers::getValueText (const juce::var& v)
{
    // Comes first so that an object with its own debug text is shown by that text and not by a
    // generic one.
    if (auto* d = getDebugableObject (v))
        return d->getDebugValue();

    if (v.isArray())
        return getArrayShortText (v);

    if (auto* b = juce::VariantBuffer::getBuffer (v))
        return b->getDescription();

    return v.toString();
}

juce::String DebugHelpers::getTextForColumn (const DebugInformationBase& info, int column)
{
    switch (column)
    {
        case 0:  return info.getTextForType();
        case 1:  return info.getTextForDataType();
        case 2:  return info.getTextForName();
        case 3:  return info.getTextForValue();
        default: return {};
    }
}

juce::String DebugHelpers::getSummaryText (const DebugInformationBase& info)
{
    return "Name: " + info.getTextForName() + ", "
         + "Type: " + info.getTextForType() + ", "
         + "DataType:" + info.getTextForDataType() + ", "
         + "Value: " + info.getTextForValue();
}

DebugableObjectBase* DebugHelpers::getDebugableObject (const juce::var& v)
{
    // Null when the value holds no object or one of another kind, so callers use it as a type test
    // as well. The pointer owns nothing and is valid only while something else keeps the object
    // alive.
    return dynamic_cast<DebugableObjectBase*> (v.getObject());
}

juce::AttributedString DebugHelpers::createMethodDescription (const juce::String& description,
                                                             const juce::StringArray& parameterNames)
{
    auto s = DebugableObjectBase::createEmptyDescription();
    const juce::Font bold (14.0f, juce::Font::bold);
    const juce::Font normal (13.0f);
    const juce::Font code ("Consolas", 14.0f, juce::Font::plain);

    s.append ("Description: ", bold);
    s.append (description, normal);
    s.append ("\nParameters: ", bold);

    for (int i = 0; i < parameterNames.size(); ++i)
    {
        s.append (parameterNames[i], code);

        // Puts the separator between names only, not after the last one.
        if (i != parameterNames.size() - 1)
            s.append (", ", bold);
    }

    return s;
}

//==============================================================================
static juce::var convertForDisplay (const juce::var& v, int depth)
{
    // An object that holds itself would be converted for ever.
    if (depth > DebugHelpers::maxSearchDepth)
        return "...";

    if (auto* b = juce::VariantBuffer::getBuffer (v))
        return b->getDescription();

    // Tested before the containers, so an object that describes itself becomes one line of text
    // and is not unfolded into its properties.
    if (auto* d = DebugHelpers::getDebugableObject (v))
        return d->getDebugName() + ": " + d->getDebugValue();

    if (auto* a = v.getArray())
    {
        juce::Array<juce::var> converted;

        for (auto& e : *a)
            converted.add (convertForDisplay (e, depth + 1));

        return converted;
    }

    if (auto* o = v.getDynamicObject())
    {
        // The tree is rebuilt in new containers, which leaves the script's own values unchanged.
        // The var returned below takes over this reference-counted object.
        auto* converted = new juce::DynamicObject();

        for (auto& p : o->getProperties())
            converted->setProperty (p.name, convertForDisplay (p.value, depth + 1));

        return juce::var (converted);
    }

    return v;
}

juce::var DebugHelpers::convertForDisplay (const juce::var& v)
{
    // The qualifier is needed: inside this member the plain name would find the member itself,
    // which takes one argument, and not the recursive function above.
    return orvo::convertForDisplay (v, 0);
}

// True if the value consists of buffers and numbers alone, however nested. foundBuffer is only
// ever set, not cleared, so one buffer anywhere in the tree is enough. Empty containers pass,
// while texts, bools and nesting beyond the limit fail.
static bool onlyBufferData (const juce::var& v, bool& foundBuffer, int depth)
{
    if (depth > DebugHelpers::maxSearchDepth)
        return false;

    if (juce::VariantBuffer::isBuffer (v))
    {
        foundBuffer = true;
        return true;
    }

    if (auto* a = v.getArray())
    {
        for (auto& e : *a)
            if (! onlyBufferData (e, foundBuffer, depth + 1))
                return false;

        return true;
    }

    if (auto* o = v.getDynamicObject())
    {
        for (auto& p : o->getProperties())
            if (! onlyBufferData (p.value, foundBuffer, depth + 1))
                return false;

        return true;
    }

    return v.isInt() || v.isInt64() || v.isDouble();
}

bool DebugHelpers::canBeShownAsBuffers (const juce::var& v)
{
    bool foundBuffer = false;
    // The order matters, as the first call sets the flag that the second operand reads. [buffer,
    // 0.5] passes, [1, 2] fails for lack of a buffer and [buffer, "a"] fails because of the text.
    return onlyBufferData (v, foundBuffer, 0) && foundBuffer;
}

//==============================================================================
static DebugInformationBase::Ptr findByObject (DebugInformationBase::Ptr parent, DebugableObjectBase* obj, int depth)
{
    if (parent == nullptr || obj == nullptr || depth > DebugHelpers::maxSearchDepth)
        return nullptr;

    // Compares identity, not content, and tests an entry before its children, so the outermost
    // match along a branch wins.
    if (parent->getDebugableObject() == obj)
        return parent;

    for (int i = 0; i < parent->getNumChildElements(); ++i)
        if (auto found = findByObject (parent->getChildElement (i), obj, depth + 1))
            return found;

    return nullptr;
}

DebugInformationBase::Ptr DebugHelpers::getDebugInformation (DebugInformationBase::Ptr parent, DebugableObjectBase* obj)
{
    return findByObject (parent, obj, 0);
}

DebugInformationBase::Ptr DebugHelpers::getDebugInformation (const DebugInformationBase::List& list, DebugableObjectBase* obj)
{
    for (auto* entry : list)
        if (auto found = getDebugInformation (DebugInformationBase::Ptr (entry), obj))
            return found;

    return nullptr;
}

DebugInformationBase::Ptr DebugHelpers::getDebugInformation (const DebugInformationBase::List& list, const juce::var& v)
{
    if (auto* obj = getDebugableObject (v))
        return getDebugInformation (list, obj);

    // A value without a debug object is compared by content and with the top-level entries only;
    // their children are not searched. The first equal entry wins.
    for (auto* entry : list)
        if (entry->getVariantCopy() == v)
            return entry;

    return nullptr;
}

static void collectMatching (DebugInformationBase::Ptr entry, const juce::String& searchText,
                             DebugInformationBase::List& result, int depth)
{
    if (entry == nullptr || depth > DebugHelpers::maxSearchDepth)
        return;

    const auto name = entry->getTextForName();

    // Matches the start of the full name or, if the search text has no dot, the start of the last
    // name part: "vol" finds "synth.volume", but "b.c" does not find "a.b.c".
    if (name.startsWith (searchText))
        result.add (entry);
    else if (! searchText.containsChar ('.') && name.containsChar ('.')
              && name.fromLastOccurrenceOf (".", false, false).startsWith (searchText))
        result.add (entry);

    // Children are searched even if their parent did not match, and are added after it.
    for (int i = 0; i < entry->getNumChildElements(); ++i)
        collectMatching (entry->getChildElement (i), searchText, result, depth + 1);
}

DebugInformationBase::List DebugHelpers::getDebugInformationForText (const DebugInformationBase::List& list,
                                                                    const juce::String& searchText)
{
    DebugInformationBase::List matches;

    for (auto* entry : list)
        collectMatching (entry, searchText, matches, 0);

    DebugInformationBase::List result;
    juce::StringArray names;

    for (auto* entry : matches)
    {
        const auto name = entry->getTextForName();

        // Leaves out function locals, arguments and single array elements, recognised by their
        // names alone.
        if (name.contains (".locals") || name.contains (".args") || name.containsChar ('['))
            continue;

        // Of several entries with the same name, the first one found stays.
        if (names.contains (name))
            continue;

        names.add (name);
        result.add (entry);
    }

    return result;
}

} // namespace orvo
