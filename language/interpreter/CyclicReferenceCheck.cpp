/*
 * Walks the values reachable from a script engine's root in search of a chain of references that
 * returns to its start. check() goes through the root variables, the root namespace and the other
 * namespaces, checkVar() descends depth first according to the kind of value, and addReference()
 * records each step from parent to child. One ThreadData serves the whole walk, so a cycle that
 * crosses namespaces is found too. A false result ends the walk, be it for a cycle, the depth
 * limit or a request to exit; the description and the overflow flag in ThreadData tell these
 * apart.
 */
#include "language/interpreter/CyclicReferenceCheck.h"
#include "language/interpreter/CyclicReferenceCheckBase.h"
#include "language/interpreter/tree/FunctionNodes.h"
#include "engine/foundation/variant/GlobalVariableObject.h"

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

namespace
{
    bool checkNamespace (CyclicReferenceCheck::ThreadData& data, RootObject::JavascriptNamespace& ns, const juce::String& name)
    {
        // Every path reported from this namespace's constants and registers starts with its id, so
        // a cycle's description shows where the value lives.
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

        for (auto* o : ns.inlineFunctions)
            if (auto* f = dynamic_cast<RootObject::InlineFunction::Object*> (o))
                if (! CyclicReferenceCheck::checkInlineFunction (data, *f) || data.threadShouldExit())
                    return false;

        return true;
    }

    OrvoJavascriptEngine::CyclicReferenceCheckBase* asParticipant (const juce::var& value)
    {
        return dynamic_cast<OrvoJavascriptEngine::CyclicReferenceCheckBase*> (value.getObject());
    }
}

bool CyclicReferenceCheck::reportChild (ThreadData& data, const juce::var& parent, const juce::String& parentPath,
                                        const juce::var& child, const juce::String& childPath)
{
    if (! containsObjectReferences (child))
        return true;

    // The reference is recorded before the descent. In the other order a cycle would be followed
    // round until the depth limit, as it is addReference() that detects it.
    data.referenceNestingLevel = 0;
    return addReference (parent, parentPath, child, childPath, data) && checkVar (data, child, childPath);
}

bool CyclicReferenceCheck::checkFunctionObject (ThreadData& data, const juce::var& value, const juce::String& path)
{
    auto* f = dynamic_cast<RootObject::FunctionObject*> (value.getObject());

    if (f == nullptr)
        return true;

    // The captured values are the scope the function keeps alive between its calls.
    const auto captured = f->capturedLocals;

    // For a function at path "cb" that captured x, the child path is "cb.scope.x".
    for (const auto& p : captured)
        if (! reportChild (data, value, path, p.value, path + ".scope." + p.name.toString()))
            return false;

    return ! data.threadShouldExit();
}

bool CyclicReferenceCheck::checkInlineFunction (ThreadData& data, RootObject::InlineFunction::Object& f)
{
    bool ok = true;

    {
        // Wraps the function as a value so that it can be the parent in the recorded references.
        const juce::var self (&f);

        for (int i = 0; i < f.localNames.size() && f.getLocalValue (i) != nullptr; ++i)
        {
            if (! reportChild (data, self, f.name.toString(), *f.getLocalValue (i),
                              f.name.toString() + "." + f.localNames[i].toString())
                || data.threadShouldExit())
            {
                // Leaves the loop and not the method, so that the locals are cleared after a
                // failed check too.
                ok = false;
                break;
            }
        }
    }

    // The locals are of no use after the call that set them, and would keep their objects alive.
    f.cleanLocalProperties();
    return ok;
}

// Looks one level deep only, to spare the walk values that can't be part of a cycle: [1, 2] gives
// false, while [1, [2]] gives true although the inner list leads nowhere. Functions and
// participants count as holding references without a look inside.
bool CyclicReferenceCheck::containsObjectReferences (const juce::var& value)
{
    if (! value.isObject())
        return false;

    if (dynamic_cast<RootObject::FunctionObject*> (value.getObject()) != nullptr || asParticipant (value) != nullptr)
        return true;

    if (auto* a = value.getArray())
    {
        for (const auto& e : *a)
            if (e.isObject())
                return true;

        return false;
    }

    const auto walked = GlobalVariableObject::getWalkableValue (value);

    if (auto* o = walked.getDynamicObject())
        for (const auto& p : o->getProperties())
            if (p.value.isObject())
                return true;

    return false;
}

// Joins the new reference with each stored one that ends at its parent, so the list holds indirect
// references as well. With a to b stored, adding b to c also stores a to c; adding c to a then
// joins with that one into a to a, which is the cycle.
bool CyclicReferenceCheck::addReference (const juce::var& parent, const juce::String& parentPath, const juce::var& child,
                                         const juce::String& childPath, ThreadData& data)
{
    ++data.referenceNestingLevel;

    // The joined references are appended to the list being read, so the loop keeps to the size
    // from before.
    const auto numExisting = data.references.size();

    for (int i = 0; i < numExisting; ++i)
    {
        // A copy, because appending below may move the list's storage.
        const auto r = data.references.getReference (i);

        if (Reference::sameValue (r.target, parent))
        {
            Reference n { r.source, child, r.sourcePath, childPath };

            if (n.isCyclic())
            {
                data.references.clear();
                // The text comes from the joined reference, which has its own copies, so it can be
                // built after the list is cleared.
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
    // A list is named by its element storage, which its copies share.
    const void* const container = value.isArray() ? static_cast<const void*> (value.getArray())
                                                  : static_cast<const void*> (value.getObject());

    // A value reached by several paths is walked once; the caller has already recorded the
    // reference to it.
    if (container != nullptr && data.finished.count (container) != 0)
        return true;

    ++data.numChecked;

    // Counts the values now being walked, one inside the other. Only a successful return lowers it
    // again, since a failure ends the whole walk.
    if (++data.depth > maxDepth)
    {
        data.overflowHit = true;
        return false;
    }

    if (dynamic_cast<RootObject::FunctionObject*> (value.getObject()) != nullptr)
    {
        if (! checkFunctionObject (data, value, path))
            return false;
    }
    else if (auto* participant = asParticipant (value))
    {
        // What it keeps is its own business: its properties are no plain script data.
        if (! participant->updateCyclicReferenceList (data, path))
            return false;
    }
    else if (auto* a = value.getArray())
    {
        // Walks a copy, which keeps the elements in place if the list changes during the descent.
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
    else if (value.getDynamicObject() != nullptr)
    {
        const auto walked = GlobalVariableObject::getWalkableValue (value);
        const auto properties = walked.getDynamicObject()->getProperties();

        for (const auto& p : properties)
        {
            if (! containsObjectReferences (p.value))
                continue;

            const auto childPath = path + "." + p.name.toString();
            data.referenceNestingLevel = 0;

            // The parent is the value itself and not its walkable form, so that it matches the
            // target of the reference that led here.
            if (! addReference (value, path, p.value, childPath, data) || ! checkVar (data, p.value, childPath))
                return false;
        }
    }

    --data.depth;

    // Entered only after everything below was walked. A list that holds itself is therefore
    // visited a second time, and that visit finds the cycle: the first only stored the reference
    // from the list to itself.
    if (container != nullptr)
        data.finished.insert (container);

    return true;
}

bool CyclicReferenceCheck::check (OrvoJavascriptEngine& engine, ThreadData& data)
{
    auto* root = engine.getRootObject();

    if (root == nullptr)
        return true;

    data.status ("Checking root variables");
    const auto properties = root->getProperties();

    // Root variables have no parent, so no reference is recorded for them; the first ones start at
    // their children.
    for (const auto& p : properties)
        if (! checkVar (data, p.value, p.name.toString()) || data.threadShouldExit())
            return false;

    auto& special = root->getSpecialData();
    data.status ("Checking root namespace");

    if (! checkNamespace (data, special, "rootNamespace"))
        return false;

    for (int i = 0; i < special.namespaces.size(); ++i)
    {
        // The share done before this namespace: with four of them it reads 0, 0.25, 0.5 and 0.75.
        data.progress = (double) i / (double) special.namespaces.size();
        auto* ns = special.namespaces[i].get();

        if (! checkNamespace (data, *ns, ns->id.toString()) || data.threadShouldExit())
            return false;
    }

    return true;
}

} // namespace orvo
