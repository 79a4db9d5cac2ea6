#pragma once

#include "language/interpreter/RootObject.h"

#include <functional>
#include <set>

namespace orvo
{

/** Finds the first value that a script keeps which refers back to itself through objects and
    arrays (reference-counted values that are never freed). The walk covers the root's variables,
    the root namespace and every namespace, and what the objects met on the way report of their
    own (OrvoJavascriptEngine::CyclicReferenceCheckBase), and stops at the first cycle, naming
    its two ends.
    It runs on a background thread while the engine is otherwise idle.
*/
struct CyclicReferenceCheck
{
    /** One "reaches" relation between two values and their paths. */
    struct Reference
    {
        juce::var source, target;
        juce::String sourcePath, targetPath;

        bool isEmpty() const        { return source.isUndefined() && target.isUndefined() && sourcePath.isEmpty() && targetPath.isEmpty(); }
        bool isCyclic() const       { return ! isEmpty() && sameValue (source, target); }

        /** "Reference: a -> a.b.b", or empty. */
        juce::String getDescription() const
        {
            return isEmpty() ? juce::String() : "Reference: " + sourcePath + " -> " + targetPath;
        }

        bool operator== (const Reference& other) const
        {
            return sameValue (source, other.source) && sameValue (target, other.target);
        }

        static bool sameValue (const juce::var& a, const juce::var& b)
        {
            // getObject() is null for every list, which made any two lists the same: a list
            // is named by its element storage, shared by its copies.
            if (a.isArray() || b.isArray())
                return a.getArray() == b.getArray();

            if (a.isObject() && b.isObject())
                return a.getObject() == b.getObject();

            return a == b;
        }
    };

    /** The state of one run. */
    struct ThreadData
    {
        double progress = 0.0;
        std::function<bool()> shouldExit;
        std::function<void (const juce::String&)> setStatus;
        juce::Array<Reference> references;
        juce::String cyclicReferenceString;
        int numChecked = 0;
        int depth = 0;
        int referenceNestingLevel = 0;
        bool overflowHit = false;

        /** The lists and objects walked to the end without a cycle: one held many times over
            is walked once, or data built by repeated sharing (x = [x, x]) takes exponentially
            long. A cycle through one of them would have been found in that first walk.
        */
        std::set<const void*> finished;

        bool threadShouldExit() const       { return shouldExit != nullptr && shouldExit(); }
        void status (const juce::String& s) { if (setStatus != nullptr) setStatus (s); }
    };

    static constexpr int maxDepth = 200;

    /** Walks everything the engine's root keeps; false when a cycle was found, the walk went too
        deep or the thread was asked to stop. The description of a cycle is in the thread data.
    */
    static bool check (OrvoJavascriptEngine& engine, ThreadData& data);

    static bool checkVar (ThreadData& data, const juce::var& value, const juce::String& path);
    static bool addReference (const juce::var& parent, const juce::String& parentPath, const juce::var& child,
                              const juce::String& childPath, ThreadData& data);
    static bool containsObjectReferences (const juce::var& value);

    /** Reports a value that the parent keeps under the child path, and walks it: what a
        participating object (OrvoJavascriptEngine::CyclicReferenceCheckBase) calls for each
        value it keeps. A value that holds no object references is skipped.
    */
    static bool reportChild (ThreadData& data, const juce::var& parent, const juce::String& parentPath,
                             const juce::var& child, const juce::String& childPath);

    /** Walks a function object's captured values, under the path ".scope." and their names. */
    static bool checkFunctionObject (ThreadData& data, const juce::var& value, const juce::String& path);

    /** Walks the locals that the calling thread left in an inline function, then resets them. */
    static bool checkInlineFunction (ThreadData& data, OrvoJavascriptEngine::RootObject::InlineFunction::Object& f);
};

} // namespace orvo
