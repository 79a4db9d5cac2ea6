#include "language/interpreter/debug/DebugHelpers.h"
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/ValueNesting.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/foundation/variant/GlobalVariableObject.h"

#include <unordered_set>

namespace orvo
{

juce::String DebugHelpers::getVarType (const juce::var& v)
{
    if (v.isVoid() || v.isUndefined())    return "undefined";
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

// A list that holds itself (a script's a.push(a)) would be written out for ever: lists below
// the search depth are shown as "[...]". One that holds itself, or the same list, several
// times (a = [a, a, a, a]) has four times as many lists at each level: past a number of lists
// written, the rest are "[...]" as well.
static juce::String getShortText (const juce::var& v, int depth, int& listsLeft);

static constexpr int maxListsInShortText = 1000;

static juce::String getArrayShortText (const juce::var& v, int depth, int& listsLeft)
{
    auto* a = v.getArray();

    if (a == nullptr)
        return v.toString();

    if (depth > DebugHelpers::maxSearchDepth || --listsLeft < 0)
        return "[...]";

    constexpr int maxShown = 4;
    juce::StringArray items;

    for (int i = 0; i < juce::jmin (maxShown, a->size()); ++i)
        items.add (getShortText (a->getReference (i), depth + 1, listsLeft));

    if (a->size() > maxShown)
        items.add ("...");

    return "[" + items.joinIntoString (", ") + "]";
}

static juce::String getShortText (const juce::var& v, int depth, int& listsLeft)
{
    if (auto* d = DebugHelpers::getDebugableObject (v))
        return d->getDebugValue();

    if (v.isArray())
        return getArrayShortText (v, depth, listsLeft);

    if (auto* b = juce::VariantBuffer::getBuffer (v))
        return b->getDescription();

    return v.toString();
}

juce::String DebugHelpers::getArrayShortText (const juce::var& v)
{
    int listsLeft = maxListsInShortText;
    return orvo::getArrayShortText (v, 0, listsLeft);
}

juce::String DebugHelpers::getValueText (const juce::var& v)
{
    int listsLeft = maxListsInShortText;
    return getShortText (v, 0, listsLeft);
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

        if (i != parameterNames.size() - 1)
            s.append (", ", bold);
    }

    return s;
}

//==============================================================================
namespace
{
    /** The objects from the start of a walk down to where it is, so that a walk never goes
        round a cycle: an object met again below itself is not entered a second time.
    */
    struct WalkPath
    {
        bool contains (const void* object) const noexcept  { return object != nullptr && objects.contains (object); }

        juce::Array<const void*> objects;
        int numVisited = 0;
    };

    /** One address per object, whichever base class pointer a value or an entry holds. */
    const void* getIdentity (const juce::ReferenceCountedObject* o) noexcept     { return dynamic_cast<const void*> (o); }
    const void* getIdentity (const DebugableObjectBase* o) noexcept              { return dynamic_cast<const void*> (o); }

    const void* getIdentity (const DebugInformationBase& entry)
    {
        if (auto* o = entry.getVariantCopy().getObject())
            return getIdentity (o);

        if (auto* d = entry.getObject())
            return getIdentity (d);

        return nullptr;
    }
}

static juce::var convertForDisplay (const juce::var& v, int depth, WalkPath& path)
{
    // An object that holds itself ends at the path check below; these bound the stack and
    // data shared many times over.
    if (depth > ValueNesting::maxDepth || ++path.numVisited > DebugHelpers::maxDisplayEntries)
        return "...";

    if (auto* b = juce::VariantBuffer::getBuffer (v))
        return b->getDescription();

    if (auto* d = DebugHelpers::getDebugableObject (v))
        return d->getDebugName() + ": " + d->getDebugValue();

    // A list holds no object of its own (getObject() is null for it): its element storage,
    // shared by every copy, names it.
    const void* identity = v.isArray() ? static_cast<const void*> (v.getArray()) : getIdentity (v.getObject());

    if (path.contains (identity))
        return "...";

    if (auto* a = v.getArray())
    {
        juce::Array<juce::var> converted;
        path.objects.add (identity);

        for (auto& e : *a)
            converted.add (convertForDisplay (e, depth + 1, path));

        path.objects.removeLast();
        return converted;
    }

    const auto walked = GlobalVariableObject::getWalkableValue (v);

    if (auto* o = walked.getDynamicObject())
    {
        auto* converted = new juce::DynamicObject();
        path.objects.add (identity);

        for (auto& p : o->getProperties())
            converted->setProperty (p.name, convertForDisplay (p.value, depth + 1, path));

        path.objects.removeLast();
        return juce::var (converted);
    }

    return v;
}

juce::var DebugHelpers::convertForDisplay (const juce::var& v)
{
    WalkPath path;
    return orvo::convertForDisplay (v, 0, path);
}

// A list or object held many times over (a value built by repeated nesting) is checked once:
// walked as a tree it would take exponentially long. Every one checked passed, since the
// first failure ends the walk.
static bool onlyBufferData (const juce::var& v, bool& foundBuffer, int depth, juce::SortedSet<const void*>& passed)
{
    if (depth > DebugHelpers::maxSearchDepth)
        return false;

    if (juce::VariantBuffer::isBuffer (v))
    {
        foundBuffer = true;
        return true;
    }

    // A list is no object of its own: its element storage, shared by every copy, names it.
    const void* identity = v.isArray() ? static_cast<const void*> (v.getArray()) : getIdentity (v.getObject());

    if (identity != nullptr && passed.contains (identity))
        return true;

    if (auto* a = v.getArray())
    {
        for (auto& e : *a)
            if (! onlyBufferData (e, foundBuffer, depth + 1, passed))
                return false;

        passed.add (identity);
        return true;
    }

    const auto walked = GlobalVariableObject::getWalkableValue (v);

    if (auto* o = walked.getDynamicObject())
    {
        for (auto& p : o->getProperties())
            if (! onlyBufferData (p.value, foundBuffer, depth + 1, passed))
                return false;

        passed.add (identity);
        return true;
    }

    return v.isInt() || v.isInt64() || v.isDouble();
}

bool DebugHelpers::canBeShownAsBuffers (const juce::var& v)
{
    bool foundBuffer = false;
    juce::SortedSet<const void*> passed;
    return onlyBufferData (v, foundBuffer, 0, passed) && foundBuffer;
}

//==============================================================================
static DebugInformationBase::Ptr findByObject (DebugInformationBase::Ptr parent, const DebugableObjectBase* obj, int depth,
                                               WalkPath& path)
{
    if (parent == nullptr || obj == nullptr || depth > DebugHelpers::maxSearchDepth
         || ++path.numVisited > DebugHelpers::maxSearchEntries)
        return nullptr;

    if (parent->getDebugableObject() == obj)
        return parent;

    const auto* identity = getIdentity (*parent);

    if (path.contains (identity))
        return nullptr;

    path.objects.add (identity);
    DebugInformationBase::Ptr found;

    for (int i = 0; i < parent->getNumChildElements() && found == nullptr; ++i)
        found = findByObject (parent->getChildElement (i), obj, depth + 1, path);

    path.objects.removeLast();
    return found;
}

DebugInformationBase::Ptr DebugHelpers::getDebugInformation (DebugInformationBase::Ptr parent, const DebugableObjectBase* obj)
{
    WalkPath path;
    return findByObject (parent, obj, 0, path);
}

DebugInformationBase::Ptr DebugHelpers::getDebugInformation (const DebugInformationBase::List& list, const DebugableObjectBase* obj)
{
    for (auto* entry : list)
    {
        WalkPath path;

        if (auto found = findByObject (DebugInformationBase::Ptr (entry), obj, 0, path))
            return found;
    }

    return nullptr;
}

DebugInformationBase::Ptr DebugHelpers::getDebugInformation (const OrvoJavascriptEngine& engine, const DebugableObjectBase* obj)
{
    DebugInformationBase::List list;

    for (int i = 0; i < engine.getNumDebugObjects(); ++i)
        if (auto entry = engine.getDebugInformationAt (i))
            list.add (entry);

    return getDebugInformation (list, obj);
}

DebugableObjectBase::Location DebugHelpers::getLocationOfScriptingObject (const OrvoJavascriptEngine* engine,
                                                                          const DebugableObjectBase* obj)
{
    if (obj == nullptr)
        return {};

    auto own = obj->getLocation();

    if (own.charNumber != 0)
        return own;

    if (engine != nullptr)
        if (auto entry = getDebugInformation (*engine, obj))
            return entry->getLocation();

    return {};
}

DebugInformationBase::Ptr DebugHelpers::getDebugInformation (const DebugInformationBase::List& list, const juce::var& v)
{
    if (auto* obj = getDebugableObject (v))
        return getDebugInformation (list, obj);

    for (auto* entry : list)
        if (ValueNesting::equals (entry->getVariantCopy(), v))
            return entry;

    return nullptr;
}

static void collectMatching (DebugInformationBase::Ptr entry, const juce::String& searchText,
                             DebugInformationBase::List& result, int depth, WalkPath& path)
{
    if (entry == nullptr || depth > DebugHelpers::maxSearchDepth || ++path.numVisited > DebugHelpers::maxSearchEntries)
        return;

    const auto name = entry->getTextForName();

    if (name.startsWith (searchText))
        result.add (entry);
    else if (! searchText.containsChar ('.') && name.containsChar ('.')
              && name.fromLastOccurrenceOf (".", false, false).startsWith (searchText))
        result.add (entry);

    const auto* identity = getIdentity (*entry);

    if (path.contains (identity))
        return;

    path.objects.add (identity);

    for (int i = 0; i < entry->getNumChildElements(); ++i)
        collectMatching (entry->getChildElement (i), searchText, result, depth + 1, path);

    path.objects.removeLast();
}

DebugInformationBase::List DebugHelpers::getDebugInformationForText (const DebugInformationBase::List& list,
                                                                    const juce::String& searchText)
{
    DebugInformationBase::List matches;
    for (auto* entry : list)
    {
        WalkPath path;
        collectMatching (entry, searchText, matches, 0, path);
    }

    DebugInformationBase::List result;
    std::unordered_set<juce::String> names;

    for (auto* entry : matches)
    {
        const auto name = entry->getTextForName();

        if (name.contains (".locals") || name.contains (".args") || name.containsChar ('['))
            continue;

        // A set: a list searched for every match made this quadratic in the matches.
        if (! names.insert (name).second)
            continue;

        result.add (entry);
    }

    return result;
}

} // namespace orvo
