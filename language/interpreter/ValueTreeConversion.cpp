/*
 * Turns script values (lists and objects held in juce::var) into ValueTrees and back, and packs
 * such trees into Base64 text. The general reading side recurses between toVar, treeToObject and
 * readArray, with isArrayTree deciding from a tree's shape whether it stands for a list. The
 * general writing side recurses between fillObject and addArrayChildren, which share one Path of
 * the containers currently open. Separate pairs of functions use fixed layouts for flat object
 * lists, interface components and nodes. The last two functions convert the stored data of a
 * component, choosing the format by the type property of its tree.
 */
#include "language/interpreter/ValueTreeConversion.h"

#include <cmath>

#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/variant/GlobalVariableObject.h"

namespace orvo
{

namespace
{
    // Holds a list element that is neither a list nor an object. addArrayChildren writes it and
    // readArray looks for it, so both must use the same name.
    const juce::Identifier valueId ("value");
}

// Counts characters instead of parsing: digits and minus signs on one side, the rest on the other.
// "12" becomes an int, "0.5" (two digits, one other, which is a dot) a double, while "1e5" stays
// text because its one other character is no dot. Empty text has no digits and comes back
// unchanged.
juce::var ValueTreeConversion::stringToNumber (const juce::var& value)
{
    if (! value.isString())
        return value;

    const auto text = value.toString();
    int numDigits = 0, numOthers = 0, numDots = 0;

    for (auto c : text)
    {
        if (juce::CharacterFunctions::isDigit (c) || c == '-')
        {
            ++numDigits;
            continue;
        }

        // A second character of this kind rules out both number forms below, so the rest of the
        // text need not be read.
        if (++numOthers > 1)
            break;

        if (c == '.')
            ++numDots;
    }

    if (numDigits > 0 && numOthers == 0)
    {
        const auto v = text.getLargeIntValue();

        // What an int cannot hold stays 64 bits wide: "3000000000" comes back as an int64. The
        // lower bound is -2147483647, so -2147483648 comes back as an int64 too.
        if (v > std::numeric_limits<int>::max() || v < -(juce::int64) std::numeric_limits<int>::max())
            return v;

        return (int) v;
    }

    if (numDigits > 0 && numOthers == 1 && numDots == 1)
        return text.getDoubleValue();

    return value;
}

// A list has no marker of its own in a tree; it is recognised by having no properties and children
// of one type. A tree without children does not count as a list and is read as an object.
bool ValueTreeConversion::isArrayTree (const juce::ValueTree& v)
{
    if (v.getNumProperties() != 0 || v.getNumChildren() == 0)
        return false;

    // With one child there are no siblings to compare, so the parent's type decides. fromVar
    // writes [7] with type a as an a holding one a, which is a list; an a holding one b is an
    // object with the property b.
    if (v.getNumChildren() == 1)
        return v.getChild (0).getType() == v.getType();

    const auto firstType = v.getChild (0).getType();

    for (const auto& c : v)
        if (c.getType() != firstType)
            return false;

    return true;
}

juce::var ValueTreeConversion::readArray (const juce::ValueTree& v)
{
    juce::Array<juce::var> elements;

    for (const auto& c : v)
    {
        // Tested first, since a plain element has a property and would otherwise be read as an
        // object. Its text goes through stringToNumber, as object properties do in toVar.
        if (c.getNumProperties() == 1 && c.getPropertyName (0) == valueId && c.getNumChildren() == 0)
            elements.add (stringToNumber (c.getProperty (valueId)));
        else if (isArrayTree (c))
            elements.add (readArray (c));
        else
            elements.add (treeToObject (c));
    }

    return elements;
}

// A list tree replaces data altogether, whereas any other tree is merged into the object that data
// already holds. If data holds no object then, it is left as it was, so callers pass in a new
// DynamicObject.
void ValueTreeConversion::toVar (const juce::ValueTree& v, juce::var& data)
{
    if (isArrayTree (v))
    {
        data = readArray (v);
        return;
    }

    auto* o = data.getDynamicObject();

    if (o == nullptr)
        return;

    for (int i = 0; i < v.getNumProperties(); ++i)
    {
        const auto id = v.getPropertyName (i);
        o->setProperty (id, stringToNumber (v.getProperty (id)));
    }

    for (const auto& c : v)
    {
        // Starts as an object so that toVar can fill it; for a list tree toVar swaps it for the
        // list. The child's type becomes the property name, so among children of one type the last
        // one stays.
        juce::var child (new juce::DynamicObject());
        toVar (c, child);
        o->setProperty (c.getType(), child);
    }
}

juce::var ValueTreeConversion::treeToObject (const juce::ValueTree& v)
{
    juce::var data (new juce::DynamicObject());
    toVar (v, data);
    return data;
}

void ValueTreeConversion::addArrayChildren (juce::ValueTree& wrapper, const juce::Array<juce::var>& elements, const juce::Identifier& type, Path& path)
{
    // Path holds the containers open between the root and this point. Meeting one again means the
    // value holds itself, so the wrapper is left without children and the recursion ends. For a =
    // [1, a], the first element is written and the second gets an empty inner tree.
    if (path.size() >= maximumDepth || path.contains (&elements))
        return;

    path.add (&elements);

    for (const auto& e : elements)
    {
        if (auto* o = e.getDynamicObject())
        {
            juce::ValueTree child (type);
            fillObject (child, o, path);
            wrapper.addChild (child, -1, nullptr);
        }
        else if (auto* a = e.getArray())
        {
            // A list inside a list takes two levels: one tree for the element and, inside it, one
            // for the inner list's own elements.
            juce::ValueTree child (type);
            juce::ValueTree nested (type);
            addArrayChildren (nested, *a, type, path);
            child.addChild (nested, -1, nullptr);
            wrapper.addChild (child, -1, nullptr);
        }
        else
        {
            juce::ValueTree child (type);
            child.setProperty (valueId, e, nullptr);
            wrapper.addChild (child, -1, nullptr);
        }
    }

    // Closing the list here lets a sibling that holds the same list write it in full; without
    // this, sharing would be taken for a cycle.
    path.removeLast();
}

void ValueTreeConversion::fillObject (juce::ValueTree& tree, juce::DynamicObject* o, Path& path)
{
    if (path.size() >= maximumDepth || path.contains (o))
        return;

    // The original object is recorded, not the copy that may be walked below, because a reference
    // back to it leads to the original.
    path.add (o);

    // May be a copy, as the globals can change on other threads. The local variable keeps it alive
    // while its properties are visited.
    const auto walked = GlobalVariableObject::getWalkableValue (juce::var (o));

    for (const auto& p : walked.getDynamicObject()->getProperties())
    {
        if (auto* a = p.value.getArray())
        {
            juce::ValueTree wrapper (p.name);
            addArrayChildren (wrapper, *a, p.name, path);
            tree.addChild (wrapper, -1, nullptr);
        }
        else if (auto* child = p.value.getDynamicObject())
        {
            juce::ValueTree c (p.name);
            fillObject (c, child, path);
            tree.addChild (c, -1, nullptr);
        }
        else
        {
            tree.setProperty (p.name, p.value, nullptr);
        }
    }

    path.removeLast();
}

// Elements of a top-level list get the type of the root as well, which is what lets isArrayTree
// recognise a list of one. A value that is neither list nor object gives an empty tree of the
// type.
juce::ValueTree ValueTreeConversion::fromVar (const juce::var& data, const juce::Identifier& type)
{
    juce::ValueTree tree (type);
    Path path;

    if (auto* a = data.getArray())
        addArrayChildren (tree, *a, type, path);
    else if (auto* o = data.getDynamicObject())
        fillObject (tree, o, path);

    return tree;
}

//==============================================================================
juce::String ValueTreeConversion::treeToBase64 (const juce::ValueTree& v, bool compress)
{
    juce::MemoryOutputStream stream;

    if (compress)
    {
        juce::GZIPCompressorOutputStream zipper (stream, 9);
        v.writeToStream (zipper);
        // The compressor holds data back until it is flushed, and the stream's bytes are read
        // right after this block.
        zipper.flush();
    }
    else
    {
        v.writeToStream (stream);
    }

    // This is JUCE's own text form, which starts with the byte count and a dot, not standard
    // Base64.
    return stream.getMemoryBlock().toBase64Encoding();
}

juce::String ValueTreeConversion::varToBase64 (const juce::var& data, const juce::Identifier& type, bool compress)
{
    return treeToBase64 (fromVar (data, type), compress);
}

// The compressed flag must match the one used for writing, as it is not looked up in the text.
// Text that cannot be decoded gives an invalid tree.
juce::ValueTree ValueTreeConversion::base64ToTree (const juce::String& text, bool compressed)
{
    juce::MemoryBlock mb;

    if (! Base64Helpers::decodeMemoryBlock (text, mb))
        return {};

    if (compressed)
    {
        // Neither stream owns what it reads: the input refers to mb without copying it, and the
        // unzipper leaves the input to the stack. Both must therefore stay in scope until the tree
        // is read.
        juce::MemoryInputStream input (mb, false);
        juce::GZIPDecompressorInputStream unzipper (&input, false);
        return juce::ValueTree::readFromStream (unzipper);
    }

    return juce::ValueTree::readFromData (mb.getData(), mb.getSize());
}

// Undecodable text gives an empty object here rather than a void value, because treeToObject
// starts from a new object and finds nothing to add.
juce::var ValueTreeConversion::base64ToVar (const juce::String& text, bool compressed)
{
    return treeToObject (base64ToTree (text, compressed));
}

//==============================================================================
juce::var ValueTreeConversion::childrenToObjectList (const juce::ValueTree& v)
{
    juce::Array<juce::var> list;

    for (const auto& c : v)
    {
        auto* o = new juce::DynamicObject();
        copyTreePropertiesToObject (c, o);
        list.add (o);
    }

    return list;
}

juce::ValueTree ValueTreeConversion::objectListToTree (const juce::var& list, const juce::Identifier& treeType, const juce::Identifier& childType)
{
    juce::ValueTree tree (treeType);

    if (auto* a = list.getArray())
    {
        for (const auto& e : *a)
        {
            juce::ValueTree child (childType);

            if (auto* o = e.getDynamicObject())
                copyObjectPropertiesToTree (child, o);

            // Added even when the entry is no object, so that child indexes match list indexes.
            tree.addChild (child, -1, nullptr);
        }
    }

    return tree;
}

void ValueTreeConversion::copyObjectPropertiesToTree (juce::ValueTree& v, juce::DynamicObject* o, bool skipArrays)
{
    for (const auto& p : o->getProperties())
        if (! (skipArrays && p.value.isArray()))
            v.setProperty (p.name, p.value, nullptr);
}

void ValueTreeConversion::copyTreePropertiesToObject (const juce::ValueTree& v, juce::DynamicObject* o)
{
    for (int i = 0; i < v.getNumProperties(); ++i)
    {
        const auto id = v.getPropertyName (i);
        o->setProperty (id, v.getProperty (id));
    }
}

//==============================================================================
juce::ValueTree ValueTreeConversion::varToComponentTree (const juce::var& data)
{
    static const juce::Identifier childComponents ("childComponents"), bounds ("bounds");

    if (auto* a = data.getArray())
    {
        juce::ValueTree tree ("ContentProperties");

        for (const auto& c : *a)
            tree.addChild (varToComponentTree (c), -1, nullptr);

        return tree;
    }

    auto* o = data.getDynamicObject();

    if (o == nullptr)
        return {};

    juce::ValueTree tree ("Component");

    for (const auto& p : o->getProperties())
    {
        // These become child trees after the loop instead of a property.
        if (p.name == childComponents)
            continue;

        // Bounds of [10, 20, 128, 48] are stored as x 10, y 20, width 128 and height 48. A list of
        // another length is kept as the bounds property.
        if (p.name == bounds && p.value.isArray() && p.value.size() == 4)
        {
            tree.setProperty ("x", p.value[0], nullptr);
            tree.setProperty ("y", p.value[1], nullptr);
            tree.setProperty ("width", p.value[2], nullptr);
            tree.setProperty ("height", p.value[3], nullptr);
            continue;
        }

        tree.setProperty (p.name, p.value, nullptr);
    }

    if (auto* children = o->getProperty (childComponents).getArray())
        for (const auto& c : *children)
            tree.addChild (varToComponentTree (c), -1, nullptr);

    return tree;
}

// Does not look at the tree's type, so a ContentProperties tree comes back as an object with
// childComponents, not as a list. Position and size stay four separate properties.
juce::var ValueTreeConversion::componentTreeToVar (const juce::ValueTree& v)
{
    auto* o = new juce::DynamicObject();
    // Takes a reference to the new object at once, so that it is released with the result.
    juce::var result (o);
    copyTreePropertiesToObject (v, o);

    if (v.getNumChildren() > 0)
    {
        juce::Array<juce::var> children;

        for (const auto& c : v)
            children.add (componentTreeToVar (c));

        o->setProperty ("childComponents", children);
    }

    return result;
}

//==============================================================================
juce::ValueTree ValueTreeConversion::varToNodeTree (const juce::var& data)
{
    juce::ValueTree tree ("Node");
    auto* o = data.getDynamicObject();

    if (o == nullptr)
        return tree;

    for (const auto& p : o->getProperties())
        if (! p.value.isObject())
            tree.setProperty (p.name, p.value, nullptr);

    if (auto* parameters = o->getProperty ("Parameters").getDynamicObject())
    {
        juce::ValueTree p ("Parameters");
        copyObjectPropertiesToTree (p, parameters);
        tree.addChild (p, -1, nullptr);
    }

    if (auto* nodes = o->getProperty ("Nodes").getDynamicObject())
    {
        juce::ValueTree n ("Nodes");

        // The entries' names are dropped and their order is kept.
        for (const auto& child : nodes->getProperties())
            n.addChild (varToNodeTree (child.value), -1, nullptr);

        tree.addChild (n, -1, nullptr);
    }

    return tree;
}

juce::var ValueTreeConversion::nodeTreeToVar (const juce::ValueTree& v)
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    copyTreePropertiesToObject (v, o);

    juce::Array<juce::var> parameters, nodes;

    // A missing child comes back as an invalid tree, over which the loop runs zero times; the
    // property is then left out below.
    for (const auto& p : v.getChildWithName ("Parameters"))
        parameters.add (treeToObject (p));

    for (const auto& n : v.getChildWithName ("Nodes"))
        nodes.add (nodeTreeToVar (n));

    if (! parameters.isEmpty())
        o->setProperty ("Parameters", parameters);

    if (! nodes.isEmpty())
        o->setProperty ("Nodes", nodes);

    return result;
}

//==============================================================================
namespace
{
    /** Stored bytes may hold floats that are no number or infinite; a script would carry them
        into its arithmetic and into JSON, which has no form for them. They read as 0.
    */
    juce::var withFiniteNumbers (juce::var v)
    {
        if (auto* a = v.getArray())
        {
            // Copies of a var share their list, so the elements are replaced inside the caller's
            // list as well, not in a separate one.
            for (auto& e : *a)
                e = withFiniteNumbers (e);
        }
        else if ((v.isDouble() || v.isInt() || v.isInt64()) && ! std::isfinite ((double) v))
        {
            return 0.0;
        }

        return v;
    }
}

// The type property of the component's tree selects the decoder. Empty data and other types give a
// void value, and a waveform's text is passed through unchanged.
juce::var ValueTreeConversion::componentDataToVar (const juce::String& data, const juce::ValueTree& componentTree)
{
    if (data.isEmpty())
        return {};

    const auto type = componentTree.getProperty ("type").toString();

    if (type == "ScriptTable")
        return withFiniteNumbers (Table::convertBase64ToArray (data));

    if (type == "ScriptSliderPack")
        return withFiniteNumbers (SliderPackData::base64ToArray (data));

    if (type == "ScriptAudioWaveform")
        return data;

    return {};
}

juce::String ValueTreeConversion::componentDataToString (const juce::var& value, const juce::ValueTree& componentTree)
{
    const auto type = componentTree.getProperty ("type").toString();

    // A waveform's data is the text of its file reference, never an array: it is taken as text.
    if (type == "ScriptAudioWaveform")
        return value.isString() ? value.toString() : juce::String();

    // Both converters below expect a list; any other value is stored as empty text.
    if (! value.isArray())
        return {};

    if (type == "ScriptTable")
        return Table::convertArrayToBase64 (value);

    if (type == "ScriptSliderPack")
        return SliderPackData::arrayToBase64 (value);

    return {};
}

} // namespace orvo
