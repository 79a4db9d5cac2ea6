#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** Stateless conversions between script values and value trees, and to and from base-64 text:
    user presets and custom state, component lists, node descriptions and stored tables.
*/
struct ValueTreeConversion
{
    /** Reads a tree into a value: an array when its children all share a type, else the object
        of its properties and children. Text properties pass through stringToNumber().
    */
    static void toVar (const juce::ValueTree& v, juce::var& data);

    /** A new object filled by toVar(). */
    static juce::var treeToObject (const juce::ValueTree& v);

    /** An array becomes the wrapper tree of the type, an object a tree of the type. */
    static juce::ValueTree fromVar (const juce::var& data, const juce::Identifier& type);

    static juce::String varToBase64 (const juce::var& data, const juce::Identifier& type, bool compress);
    static juce::String treeToBase64 (const juce::ValueTree& v, bool compress);
    static juce::ValueTree base64ToTree (const juce::String& text, bool compressed);
    static juce::var base64ToVar (const juce::String& text, bool compressed);

    static juce::var childrenToObjectList (const juce::ValueTree& v);
    static juce::ValueTree objectListToTree (const juce::var& list, const juce::Identifier& treeType, const juce::Identifier& childType);

    static void copyObjectPropertiesToTree (juce::ValueTree& v, juce::DynamicObject* o, bool skipArrays = false);
    static void copyTreePropertiesToObject (const juce::ValueTree& v, juce::DynamicObject* o);

    /** Component lists: "ContentProperties" with one "Component" per component; "bounds" is
        stored as x, y, width and height.
    */
    static juce::ValueTree varToComponentTree (const juce::var& data);
    static juce::var componentTreeToVar (const juce::ValueTree& v);

    /** Node descriptions: "Node" trees with "Parameters" and "Nodes" children. */
    static juce::ValueTree varToNodeTree (const juce::var& data);
    static juce::var nodeTreeToVar (const juce::ValueTree& v);

    /** Text made of digits and "-" becomes an integer (64-bit beyond 32 bits), with one dot a
        double; anything else stays as it is.
    */
    static juce::var stringToNumber (const juce::var& value);

    /** Exactly one child of the tree's own type, or two or more children of one type. */
    static bool isArrayTree (const juce::ValueTree& v);

    /** A complex-data component's stored text as a script value, by the component tree's
        "type": a table's points, a slider pack's values, an audio waveform's text. Other types
        and an empty text give an empty value.
    */
    static juce::var componentDataToVar (const juce::String& data, const juce::ValueTree& componentTree);

    /** The reverse of componentDataToVar: tables and slider packs from arrays, an audio
        waveform from its text; anything else gives an empty text.
    */
    static juce::String componentDataToString (const juce::var& value, const juce::ValueTree& componentTree);

private:
    /** The lists and objects being converted on the way down, so that a value that holds
        itself is cut where it comes round again instead of being followed for ever.
    */
    using Path = juce::Array<const void*>;

    /** Far deeper than any stored state nests; a deeper value is cut there, before the
        stack of a script thread runs out.
    */
    static constexpr int maximumDepth = 512;

    static void addArrayChildren (juce::ValueTree& wrapper, const juce::Array<juce::var>& elements, const juce::Identifier& type, Path& path);
    static void fillObject (juce::ValueTree& tree, juce::DynamicObject* o, Path& path);
    static juce::var readArray (const juce::ValueTree& v);
};

} // namespace orvo
