#pragma once

#include "language/interpreter/debug/DebugInformationBase.h"

namespace orvo
{

class OrvoJavascriptEngine;

/** The texts, look-ups and searches that the debug views share: value kinds and value texts,
    the watch table's columns, and finding entries by object, value or typed text.
*/
struct DebugHelpers
{
    /** "undefined", "Array", "bool", "int", "Buffer", the object's type text or "Object",
        "double", "String" or "function".
    */
    static juce::String getVarType (const juce::var& v);

    /** A debuggable object's debug value, an array's short text, a buffer's own text, or the
        value's string conversion.
    */
    static juce::String getValueText (const juce::var& v);

    /** An array's first four elements (recursively) between brackets, "..." for the rest. */
    static juce::String getArrayShortText (const juce::var& v);

    /** 0 type, 1 data type, 2 name, 3 value; empty for any other column. */
    static juce::String getTextForColumn (const DebugInformationBase& info, int column);

    /** "Name: n, Type: t, DataType:d, Value: v". */
    static juce::String getSummaryText (const DebugInformationBase& info);

    static DebugableObjectBase* getDebugableObject (const juce::var& v);

    /** The description of a function: its text and its parameter names. */
    static juce::AttributedString createMethodDescription (const juce::String& description,
                                                           const juce::StringArray& parameterNames);

    //==============================================================================
    /** What the value popup's JSON view shows: buffers and debuggable objects become texts
        ("name: value"), objects and arrays are copied with their contents converted.
    */
    static juce::var convertForDisplay (const juce::var& v);

    /** Whether the buffer view can show the value: a buffer, or an array or object whose
        members are buffers, numbers or such arrays and objects (at least one buffer).
    */
    static bool canBeShownAsBuffers (const juce::var& v);

    //==============================================================================
    /** Depth first over the entry and its children: the first whose debuggable object is obj. */
    static DebugInformationBase::Ptr getDebugInformation (DebugInformationBase::Ptr parent, const DebugableObjectBase* obj);

    /** The same over a list of top-level entries, in order. */
    static DebugInformationBase::Ptr getDebugInformation (const DebugInformationBase::List& list, const DebugableObjectBase* obj);

    /** The same over the engine's debug list. */
    static DebugInformationBase::Ptr getDebugInformation (const OrvoJavascriptEngine& engine, const DebugableObjectBase* obj);

    /** Where the script made the object: its own location when it knows one (a non-zero
        position), else the location of its entry in the debug list of the engine that runs
        the processor owning it, else empty. Without an engine only the object's own counts.
    */
    static DebugableObjectBase::Location getLocationOfScriptingObject (const OrvoJavascriptEngine* engine,
                                                                       const DebugableObjectBase* obj);

    /** By object when the value holds a debuggable object, else the first entry whose value
        copy equals the value.
    */
    static DebugInformationBase::Ptr getDebugInformation (const DebugInformationBase::List& list, const juce::var& v);

    /** The entries (depth first) whose name starts with the text, or whose last part after a
        dot does when the text has no dot; no locals, arguments or array elements, no name twice.
    */
    static DebugInformationBase::List getDebugInformationForText (const DebugInformationBase::List& list,
                                                                  const juce::String& searchText);

    /** Children listed for an array at most, and the largest buffer whose samples are listed. */
    static constexpr int maxArrayChildren = 128;
    static constexpr int maxBufferChildren = 512;

    /** How deep the searches walk: an object that holds itself has endless children. */
    static constexpr int maxSearchDepth = 16;

    /** How many entries a search visits at most below one top-level entry: data shared many
        times over (no cycle) still has as many paths as the product of its children counts.
        Per top-level entry, so that one large value hides none of the entries after it.
    */
    static constexpr int maxSearchEntries = 10000;

    /** How many values the JSON view converts at most: it shows a value whole, so only data
        shared many times over (whose text grows as the product of its children counts) meets
        it. Lists and objects above one another are bounded by the nesting the script
        functions accept (ValueNesting::maxDepth), not by the search depth.
    */
    static constexpr int maxDisplayEntries = 100000;
};

} // namespace orvo
