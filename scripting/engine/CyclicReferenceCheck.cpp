/*
 * Walks the values reachable from a script engine's root object and its namespaces and stops at
 * the first chain of references that leads back to its own start. check() passes them to
 * checkVar(), which descends depth first and hands each parent-child link to addReference() before
 * entering the child. The links and the depth count gather in one ThreadData. A cycle, too deep a
 * nesting and a request to stop all return false, so the result has to be read together with that
 * object's fields.
 */
#include "scripting/engine/CyclicReferenceCheck.h"
#include "scripting/engine/tree/FunctionNodes.h"

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

namespace
{
    bool checkNamespace (CyclicReferenceCheck::ThreadData& data, RootObject::JavascriptNamespace& ns, const juce::String& name)
    {
        // Paths are built from the namespace's own id; the name passed in goes into the status
        // text alone.
        const auto prefix = ns.id.toString() + ".";
        data.status ("Checking namespace " + name);

        for (int i = 0; i < ns.constObjects.size(); ++i)
            if (! CyclicReferenceCheck::checkVar (data, ns.constObjects.getValueAt (i), prefix + ns.constObjects.getName (i).toString())
                 || data.threadShouldExit())
                return false;

        for (int i = 0; i < ns.varRegister.getNumUsedRegisters(); ++i)
            if (! CyclicReferenceCheck::checkVar (data, ns.varRegister.getValue (i), prefix + ns.varRegister.getRegisterId (i).toString())
                 || data.threadShouldExit())
                return false;

        return true;
    }
}

// Looks one level down only, as the walk asks again for each child it meets. [1, 2] holds no
// object and can't lead back to anything, so it is skipped, while [[1]] is followed.
bool CyclicReferenceCheck::containsObjectReferences (const juce::var& value)
{
    if (! value.isObject())
        return false;

    if (auto* a = value.getArray())
    {
        for (const auto& e : *a)
            if (e.isObject())
                return true;

        return false;
    }

    if (auto* o = value.getDynamicObject())
        for (const auto& p : o->getProperties())
            if (p.value.isObject())
                return true;

    return false;
}

// Keeps the recorded links transitively closed, so a cycle of any length shows up as a single
// link. With a -> b recorded, adding b -> c also adds a -> c; a later c -> a then meets a -> c and
// gives a -> a, the cycle.
bool CyclicReferenceCheck::addReference (const juce::var& parent, const juce::String& parentPath, const juce::var& child,
                                         const juce::String& childPath, ThreadData& data)
{
    ++data.referenceNestingLevel;

    // Read before the loop because the loop appends: links derived in this call are not extended
    // again.
    const auto numExisting = data.references.size();

    for (int i = 0; i < numExisting; ++i)
    {
        const auto r = data.references.getReference (i);

        if (Reference::sameValue (r.target, parent))
        {
            Reference n { r.source, child, r.sourcePath, childPath };

            if (n.isCyclic())
            {
                data.references.clear();
                data.cyclicReferenceString = n.getDescription();
                return false;
            }

            data.references.addIfNotAlreadyThere (n);
        }
    }

    data.references.addIfNotAlreadyThere ({ parent, child, parentPath, childPath });
    --data.referenceNestingLevel;
    return true;
}

bool CyclicReferenceCheck::checkVar (ThreadData& data, const juce::var& value, const juce::String& path)
{
    ++data.numChecked;

    if (++data.depth > maxDepth)
    {
        // Marks this failure as a depth overflow rather than a cycle. The depth stays raised on
        // failure, since the callers pass false straight up and end the walk.
        data.overflowHit = true;
        return false;
    }

    if (auto* a = value.getArray())
    {
        // The loop runs over its own copy of the elements, so child stays a valid reference
        // throughout the recursion even if the array itself changes.
        const auto elements = *a;

        for (int i = 0; i < elements.size(); ++i)
        {
            const auto& child = elements.getReference (i);

            if (! containsObjectReferences (child))
                continue;

            const auto childPath = path + "[" + juce::String (i) + "]";
            data.referenceNestingLevel = 0;

            if (! addReference (value, path, child, childPath, data) || ! checkVar (data, child, childPath))
                return false;
        }
    }
    else if (auto* o = value.getDynamicObject())
    {
        const auto properties = o->getProperties();

        for (const auto& p : properties)
        {
            if (! containsObjectReferences (p.value))
                continue;

            const auto childPath = path + "." + p.name.toString();
            data.referenceNestingLevel = 0;

            if (! addReference (value, path, p.value, childPath, data) || ! checkVar (data, p.value, childPath))
                return false;
        }
    }

    --data.depth;
    return true;
}

bool CyclicReferenceCheck::check (OrvoJavascriptEngine& engine, ThreadData& data)
{
    auto* root = engine.getRootObject();

    if (root == nullptr)
        return true;

    data.status ("Checking root variables");
    const auto properties = root->getProperties();

    for (const auto& p : properties)
        if (! checkVar (data, p.value, p.name.toString()) || data.threadShouldExit())
            return false;

    auto& special = root->getSpecialData();
    data.status ("Checking root namespace");

    if (! checkNamespace (data, special, "rootNamespace"))
        return false;

    for (int i = 0; i < special.namespaces.size(); ++i)
    {
        // Counts the namespaces already finished: four of them give 0, 0.25, 0.5 and 0.75.
        data.progress = (double) i / (double) special.namespaces.size();
        auto* ns = special.namespaces[i].get();

        if (! checkNamespace (data, *ns, ns->id.toString()) || data.threadShouldExit())
            return false;
    }

    return true;
}

} // namespace orvo
