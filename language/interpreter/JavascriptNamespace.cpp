/*
 * Implements the storage that script names are resolved against: registers, constants and inline
 * functions in each namespace, plus the root's callbacks, API objects and globals. An optimisation
 * run starts at the root, which walks its own function bodies and then those of its namespaces and
 * callbacks. Views read values through debug entries that hold weak references. Callback values
 * reach them by a hand-over under a spin lock, where the publishing side only tries the lock. The
 * root's clear() takes everything down in a fixed order, and its destructor calls it.
 */
#include "language/interpreter/tree/ScopedStatementNodes.h"
#include "language/interpreter/ValueNesting.h"
#include "language/interpreter/debug/DebugableObjectInformation.h"
#include "language/interpreter/debug/DynamicObjectDebugInformation.h"
#include "language/interpreter/debug/LambdaValueInformation.h"
#include "language/interpreter/debug/ManualEventObject.h"
#include "language/interpreter/debug/ManualGraphicsObject.h"

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

// Weak references are cut first, while the members still exist: a debug entry that outlives the
// namespace then gets null and returns a void value.
RootObject::JavascriptNamespace::~JavascriptNamespace()
{
    masterReference.clear();
}

RootObject::InlineFunction::Object* RootObject::JavascriptNamespace::getInlineFunction (const juce::Identifier& name) const
{
    for (auto* o : inlineFunctions)
        if (auto* f = dynamic_cast<InlineFunction::Object*> (o))
            if (f->name == name)
                return f;

    return nullptr;
}

// The result is the constant's position in constObjects, which also selects its entry in
// constLocations, or -1 when the name is absent.
int RootObject::JavascriptNamespace::getConstIndex (const juce::Identifier& name) const
{
    for (int i = 0; i < constObjects.size(); ++i)
        if (constObjects.getName (i) == name)
            return i;

    return -1;
}

// Depth-first walk, parent before children, with the result's counter handed to the pass at each
// statement. True means that the pass ended the walk at some statement: it travels up through the
// recursion, so the remaining siblings are skipped as well. A null body gives false.
bool RootObject::JavascriptNamespace::optimiseBody (OptimizationPass& pass, Statement* body,
                                                   OptimizationPass::OptimizationResult& result)
{
    if (body == nullptr)
        return false;

    if (pass.visit (body, result.numOptimizedStatements))
        return true;

    // Children are numbered without gaps: the first null ends the list, so a node that returned
    // null in the middle would hide the children after it.
    for (int i = 0;; ++i)
    {
        auto* child = body->getChildStatement (i);

        if (child == nullptr)
            return false;

        if (optimiseBody (pass, child, result))
            return true;
    }
}

// Functions are found through the references that the API object reports for debugging, so one it
// does not report is not reached here. The stop signal of one body is dropped, and the next body
// is still walked.
void RootObject::JavascriptNamespace::optimiseFunctionsHeldBy (OptimizationPass& pass, const ApiClass& apiObject,
                                                               OptimizationPass::OptimizationResult& result)
{
    for (const auto& reference : apiObject.getDebugReferences())
    {
        auto* held = reference.get();

        if (auto* fo = dynamic_cast<FunctionObject*> (held))
            optimiseBody (pass, fo->body.get(), result);
        else if (auto* f = dynamic_cast<InlineFunction::Object*> (held))
            optimiseBody (pass, f->body.get(), result);
    }
}

RootObject::JavascriptNamespace::OptimizationPass::OptimizationResult RootObject::JavascriptNamespace::runOptimisation (OptimizationPass& pass)
{
    OptimizationPass::OptimizationResult result { pass.getPassName(), 0 };

    for (auto* o : inlineFunctions)
        if (auto* f = dynamic_cast<InlineFunction::Object*> (o))
            optimiseBody (pass, f->body.get(), result);

    for (int i = 0; i < constObjects.size(); ++i)
        if (auto* api = dynamic_cast<ApiClass*> (constObjects.getValueAt (i).getObject()))
            optimiseFunctionsHeldBy (pass, *api, result);

    return result;
}

// The kind picks the table to search: 0 registers, 1 constants, 2 inline functions; another value
// finds nothing. The current namespace is asked before the root, so a register x held by both
// resolves to the current one. Either pointer may be null.
RootObject::JavascriptNamespace* RootObject::JavascriptNamespace::findNamespaceForName (int kind, JavascriptNamespace* current,
                                                                                      JavascriptNamespace* rootNamespace,
                                                                                      const juce::Identifier& name)
{
    for (auto* ns : { current, rootNamespace })
    {
        if (ns == nullptr)
            continue;

        if ((kind == 0 && ns->varRegister.getRegisterIndex (name) != -1)
             || (kind == 1 && ns->constObjects.contains (name))
             || (kind == 2 && ns->getInlineFunction (name) != nullptr))
            return ns;
    }

    return nullptr;
}

//==============================================================================
RootObject::Callback::Callback (const juce::Identifier& name, int numParameters, double bufferTime_)
    : callbackName (name), numArgs (juce::jlimit (0, maxParameters, numParameters)), bufferTime (bufferTime_)
{
    for (auto& v : parameterValues)
        v = juce::var::undefined();

    // The debug entries take weak references on whichever thread shows them: the shared part
    // of those exists from the start, so that two views never make it at once.
    masterReference.getSharedPointer (this);
}

RootObject::Callback::~Callback()
{
    masterReference.clear();
}

void RootObject::Callback::perform (RootObject* root, juce::var& returnValue)
{
    if (statements != nullptr)
        statements->perform (Scope (nullptr, root, root), &returnValue);
}

// Replacing the body frees the previous tree. An empty block is kept but counts as not defined, so
// it gets no debug entry. The debug slots are rebuilt here because their number depends on the
// locals; a local added afterwards has no slot until the next call.
bool RootObject::Callback::setStatements (std::unique_ptr<BlockStatement> newBody) noexcept
{
    statements = std::move (newBody);
    defined = statements != nullptr && statements->getNumStatements() > 0;
    prepareDebugValues();
    return defined;
}

// Makes one slot for each parameter, then one for each local: 2 parameters and 3 locals give 5
// slots. publishDebugValues() and getChildElement() rely on this order.
void RootObject::Callback::prepareDebugValues()
{
    juce::Array<juce::var> oldPublished, oldShown, fresh;
    fresh.insertMultiple (0, juce::var::undefined(), numArgs + localProperties.size());

    {
        // Only swaps happen under the lock. The new slots are allocated before it and the old
        // values released after it, so that a run trying the lock is rarely turned away.
        const juce::SpinLock::ScopedLockType sl (debugValueLock);
        oldPublished.swapWith (publishedValues);
        oldShown.swapWith (shownValues);
        publishedValues.swapWith (fresh);
        hasPublishedValues = false;
    }

    for (auto* list : { &oldPublished, &oldShown })
        for (auto& v : *list)
            ValueNesting::release (v);
}

// Hands the values of one run to the view. If the previous set has not been collected yet, the new
// one is dropped, so the view gets the first run after its last read and not the latest.
void RootObject::Callback::publishDebugValues() noexcept
{
    if (! debugValuesWanted.load (std::memory_order_relaxed))
        return;

    const juce::SpinLock::ScopedTryLockType sl (debugValueLock);

    if (! sl.isLocked() || hasPublishedValues)
        return;

    // The locals may have changed in number since the slots were made; the smaller count keeps
    // both reads in range.
    const auto numValues = juce::jmin (publishedValues.size(), numArgs + localProperties.size());

    // The slots are empty here (the view moved their values out), so assigning copies only
    // counts references up.
    for (int i = 0; i < numValues; ++i)
        publishedValues.getReference (i) = i < numArgs ? parameterValues[i]
                                                       : *localProperties.getVarPointerAt (i - numArgs);

    hasPublishedValues = true;
}

// Takes over a newly published set if there is one, otherwise answers from the set shown last. Two
// indices read in a row can therefore come from different runs if a set is published in between.
// An index out of range gives undefined.
juce::var RootObject::Callback::getPublishedDebugValue (int index)
{
    juce::Array<juce::var> replaced;
    auto result = juce::var::undefined();

    {
        const juce::SpinLock::ScopedLockType sl (debugValueLock);

        if (hasPublishedValues)
        {
            // The slots are left void for the next run, which then lets go of nothing.
            replaced.swapWith (shownValues);
            // The swap left shownValues empty, so resizing fills it with void values, which the
            // loop trades for the published ones.
            shownValues.resize (publishedValues.size());

            for (int i = 0; i < publishedValues.size(); ++i)
                std::swap (shownValues.getReference (i), publishedValues.getReference (i));

            hasPublishedValues = false;
        }

        if (juce::isPositiveAndBelow (index, shownValues.size()))
            result = shownValues[index];
    }

    // Values of earlier runs are let go of here, on the view's thread, outside the lock.
    for (auto& v : replaced)
        ValueNesting::release (v);

    return result;
}

juce::var* RootObject::Callback::getArgumentPointer (const juce::Identifier& name) noexcept
{
    for (int i = 0; i < maxParameters; ++i)
        if (parameters[i] == name)
            return &parameterValues[i];

    return nullptr;
}

// Values are let go of level by level before they are overwritten, so the assignment does not have
// to destroy a deeply nested one recursively. Locals keep their names and places; only their
// values become undefined.
void RootObject::Callback::cleanLocalProperties()
{
    // Through the pointers: size() and getVarPointerAt() are calls into JUCE, made after
    // every event. (The set is ours to change; NamedValueSet only has a const begin().)
    auto* end = const_cast<juce::NamedValueSet::NamedValue*> (localProperties.end());

    for (auto* nv = const_cast<juce::NamedValueSet::NamedValue*> (localProperties.begin()); nv != end; ++nv)
    {
        ValueNesting::release (nv->value);
        nv->value = juce::var::undefined();
    }

    for (int i = 0; i < numArgs; ++i)
    {
        ValueNesting::release (parameterValues[i]);
        parameterValues[i] = juce::var::undefined();
    }
}

// Gives the last run's share of bufferTime in percent: 0.5 out of 10.0 is shown as 5.00%. Asking
// also sets loadWatched, so the call has a side effect although the method is const.
juce::String RootObject::Callback::getDebugValue() const
{
    loadWatched.store (true, std::memory_order_relaxed);

    // A callback without an audio block (onInit, a timer) has no load to show.
    const auto share = bufferTime > 0.0 ? lastExecutionTime.load() / bufferTime * 100.0 : 0.0;
    return juce::String (share, 2) + "%";
}

// Indices below numArgs are parameters, the rest locals: with 2 parameters, index 3 is the second
// local. The lambdas keep the unshifted index, since the published set is numbered the same way.
// An index out of range gives null.
juce::ReferenceCountedObjectPtr<DebugInformationBase> RootObject::Callback::getChildElement (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumChildElements()))
        return nullptr;

    debugValuesWanted = true;
    juce::WeakReference<Callback> weak (this);

    if (index < numArgs)
    {
        return new LambdaValueInformation ([weak, index]() -> juce::var
        {
            if (auto* c = weak.get())
                return c->getPublishedDebugValue (index);

            return {};
        }, juce::Identifier ("%PARENT%." + parameters[index].toString()), {}, DebugInformation::Callback, getLocation());
    }

    // The audio thread may be assigning the locals while the view reads: it reads the copy
    // that the last run handed over instead.
    const auto localName = localProperties.getName (index - numArgs);

    return new LambdaValueInformation ([weak, index]() -> juce::var
    {
        if (auto* c = weak.get())
            return c->getPublishedDebugValue (index);

        return {};
    }, juce::Identifier ("%PARENT%." + localName.toString()), {}, DebugInformation::Callback, getLocation());
}

// Locals are set after the parameters, so a local that shares a parameter's name replaces it in
// the scope. Assigning a property of the scope later does not change the callback's own slot.
juce::DynamicObject::Ptr RootObject::Callback::createScope()
{
    juce::DynamicObject::Ptr scope (new juce::DynamicObject());

    for (int i = 0; i < numArgs; ++i)
        scope->setProperty (parameters[i], parameterValues[i]);

    for (const auto& l : localProperties)
        scope->setProperty (l.name, l.value);

    return scope;
}

// Holds the same values as createScope(), but in two nested objects, so a parameter and a local of
// the same name both stay visible.
juce::DynamicObject::Ptr RootObject::Callback::createDebugScope()
{
    juce::DynamicObject::Ptr args (new juce::DynamicObject()), locals (new juce::DynamicObject()),
                             scope (new juce::DynamicObject());

    for (int i = 0; i < numArgs; ++i)
        args->setProperty (parameters[i], parameterValues[i]);

    for (const auto& l : localProperties)
        locals->setProperty (l.name, l.value);

    scope->setProperty ("args", args.get());
    scope->setProperty ("locals", locals.get());
    return scope;
}

//==============================================================================
RootObject::OrvoSpecialData::OrvoSpecialData (RootObject* r)
    : JavascriptNamespace ("root"), root (r)
{
    getHiddenNames();
}

// Clearing happens before the base class destroys the constants, registers and inline functions,
// whose values and bodies need the order that clear() keeps.
RootObject::OrvoSpecialData::~OrvoSpecialData()
{
    clear();
}

// Built once, on first use, and shared by all instances. createDebugInformation() leaves these
// root properties out of its list; Globals is among them, its properties being listed one by one
// instead.
const juce::Array<juce::Identifier>& RootObject::OrvoSpecialData::getHiddenNames()
{
    static const juce::Array<juce::Identifier> names = []
    {
        juce::Array<juce::Identifier> n;

        for (auto* s : { "exec", "eval", "trace", "charToInt", "parseInt", "Rectangle", "parseFloat", "typeof",
                         "Object", "Math", "Threads", "JSON", "Integer", "Content", "SynthParameters", "Engine",
                         "Synth", "Sampler", "Globals", "include" })
            n.add (juce::Identifier (s));

        return n;
    }();

    return names;
}

juce::String RootObject::OrvoSpecialData::getStorageTypeName (StorageType t)
{
    switch (t)
    {
        case StorageType::Undeclared:           return "undeclared";
        case StorageType::LocalVariable:        return "local variable";
        case StorageType::RootLevelVariable:    return "variable";
        case StorageType::Register:             return "register variable";
        case StorageType::ConstVariables:       return "const variable";
        case StorageType::Globals:              return "global variable";
    }

    return {};
}

RootObject::Callback* RootObject::OrvoSpecialData::getCallback (const juce::Identifier& name) const
{
    for (auto* c : callbacks)
        if (c->callbackName == name)
            return c;

    return nullptr;
}

// The root's own id gives this object, so a path that names the root resolves like one that names
// a namespace.
RootObject::JavascriptNamespace* RootObject::OrvoSpecialData::getNamespace (const juce::Identifier& namespaceId)
{
    if (namespaceId == id)
        return this;

    for (auto* n : namespaces)
        if (n->id == namespaceId)
            return n;

    return nullptr;
}

// Splits at the first dot: Foo.bar looks up bar in namespace Foo, and Foo.a.b looks up a.b there.
// An unknown namespace gives null without trying the root, and a name without a dot is searched in
// the root only.
RootObject::InlineFunction::Object* RootObject::OrvoSpecialData::getInlineFunctionByPath (const juce::Identifier& name)
{
    const auto text = name.toString();

    if (text.contains ("."))
    {
        if (auto* ns = getNamespace (juce::Identifier (text.upToFirstOccurrenceOf (".", false, false))))
            return ns->getInlineFunction (juce::Identifier (text.fromFirstOccurrenceOf (".", false, false)));

        return nullptr;
    }

    return getInlineFunction (name);
}

// The order decides the answer when several places hold the name: constants, then registers,
// globals and root properties. LocalVariable is never returned, because the locals of callbacks
// are not searched here.
RootObject::OrvoSpecialData::StorageType RootObject::OrvoSpecialData::getStorageType (const juce::Identifier& name) const
{
    if (constObjects.contains (name))
        return StorageType::ConstVariables;

    if (varRegister.getRegisterIndex (name) != -1)
        return StorageType::Register;

    if (globals != nullptr && globals->hasProperty (name))
        return StorageType::Globals;

    if (root->hasProperty (name))
        return StorageType::RootLevelVariable;

    return StorageType::Undeclared;
}

// Throws when the name already lives in a different storage, such as a register x after a constant
// x. A second declaration in the same storage passes here, and so does a local, which may share
// its name with a root-level value.
void RootObject::OrvoSpecialData::checkIfExistsInOtherStorage (StorageType declared, const juce::Identifier& name,
                                                               const CodeLocation& l) const
{
    const auto existing = getStorageType (name);

    if (existing == StorageType::Undeclared || existing == declared)
        return;

    switch (declared)
    {
        case StorageType::RootLevelVariable:
        case StorageType::Register:
        case StorageType::ConstVariables:
        case StorageType::Globals:
            break;
        case StorageType::Undeclared:
        case StorageType::LocalVariable:
            return;
    }

    l.throwError ("Identifier " + name.toString() + " is already defined as " + getStorageTypeName (existing));
}

// apiIds and apiClasses are parallel lists: one index serves both, so they must be extended and
// cleared together. The returned pointer does not keep the object alive.
ApiClass* RootObject::OrvoSpecialData::getApiClass (const juce::Identifier& name) const
{
    const auto i = apiIds.indexOf (name);
    return i != -1 ? apiClasses.getUnchecked (i).get() : nullptr;
}

// Adds to the base walk the registered API classes, the function objects stored as root
// properties, the namespaces and the callbacks. A namespace returns a result of its own, of which
// only the count is added.
RootObject::JavascriptNamespace::OptimizationPass::OptimizationResult RootObject::OrvoSpecialData::runOptimisation (OptimizationPass& pass)
{
    auto result = JavascriptNamespace::runOptimisation (pass);

    for (auto* api : apiClasses)
        if (api != nullptr)
            optimiseFunctionsHeldBy (pass, *api, result);

    for (const auto& p : root->getProperties())
        if (auto* fo = dynamic_cast<FunctionObject*> (p.value.getObject()))
            optimiseBody (pass, fo->body.get(), result);

    for (auto* ns : namespaces)
        result.numOptimizedStatements += ns->runOptimisation (pass).numOptimizedStatements;

    for (auto* c : callbacks)
        optimiseBody (pass, c->statements.get(), result);

    return result;
}

// Debug entries let go of script objects first, bodies are dropped before the function objects
// that own them, and values are released before their containers are emptied. The namespaces
// themselves stay in their list.
void RootObject::OrvoSpecialData::clear()
{
    clearDebugInformation();
    apiClasses.clear();
    apiIds.clear();

    // Inline functions and callbacks own trees that may hold references back into them.
    for (auto* o : inlineFunctions)
        if (auto* f = dynamic_cast<InlineFunction::Object*> (o))
            f->body.reset();

    // The namespaces' bodies go before the first function object is let go of, so references
    // between namespaces are gone by then as well.
    for (auto* n : namespaces)
        for (auto* o : n->inlineFunctions)
            if (auto* f = dynamic_cast<InlineFunction::Object*> (o))
                f->body.reset();

    inlineFunctions.clear();

    // Constants and registers may hold deeply nested values: they go level by level.
    auto releaseValues = [] (JavascriptNamespace& n)
    {
        for (int i = 0; i < n.constObjects.size(); ++i)
            ValueNesting::release (*n.constObjects.getVarPointerAt (i));

        // Goes over every slot, not just the count that getNumUsedRegisters() gives.
        for (int i = 0; i < RegisterTable::numSlots; ++i)
            ValueNesting::release (*n.varRegister.getVarPointer (i));
    };

    releaseValues (*this);

    for (auto* n : namespaces)
        releaseValues (*n);

    constObjects.clear();

    // Dropping the body also releases the published and shown debug values, through
    // prepareDebugValues().
    for (auto* c : callbacks)
        c->setStatements ({});

    callbacks.clear();
    globals = nullptr;
}

//==============================================================================
static DebugableObjectBase::Location toDebugLocation (const juce::Array<RootObject::JavascriptNamespace::Location>& locations,
                                                      int index)
{
    // A location list shorter than the table it describes gives a default location for the rest.
    if (! juce::isPositiveAndBelow (index, locations.size()))
        return {};

    auto& l = locations.getReference (index);
    return { l.fileName, l.charNumber };
}

// Entries read their value through a weak reference and an index, never the value itself, so
// an entry that outlives its engine reads nothing.
static DebugInformationBase::Ptr createRegisterEntry (RootObject::JavascriptNamespace& ns, int index,
                                                      const juce::Identifier& namespaceId)
{
    juce::WeakReference<RootObject::JavascriptNamespace> weakNs (&ns);
    // The name, location and comment are fixed when the entry is made; only the value is looked up
    // at each read.
    const auto name = ns.varRegister.getRegisterId (index);

    auto f = [weakNs, index]() -> juce::var
    {
        auto* n = weakNs.get();
        return n != nullptr ? n->varRegister.getValue (index) : juce::var();
    };

    return new LambdaValueInformation (f, name, namespaceId, DebugInformation::RegisterVariables,
                                       toDebugLocation (ns.registerLocations, index),
                                       ns.comments.getWithDefault (name, {}).toString());
}

static DebugInformationBase::Ptr createConstantEntry (RootObject::JavascriptNamespace& ns, int index,
                                                      const juce::Identifier& namespaceId)
{
    juce::WeakReference<RootObject::JavascriptNamespace> weakNs (&ns);
    const auto name = ns.constObjects.getName (index);

    // The index is checked at each read because clear() empties constObjects while the namespace
    // still exists.
    auto f = [weakNs, index]() -> juce::var
    {
        auto* n = weakNs.get();
        return n != nullptr && juce::isPositiveAndBelow (index, n->constObjects.size())
                   ? n->constObjects.getValueAt (index) : juce::var();
    };

    return new LambdaValueInformation (f, name, namespaceId, DebugInformation::Constants,
                                       toDebugLocation (ns.constLocations, index),
                                       ns.comments.getWithDefault (name, {}).toString());
}

static DebugInformationBase::Ptr createInlineFunctionEntry (juce::ReferenceCountedObject* o, const juce::Identifier& namespaceId)
{
    auto* f = dynamic_cast<RootObject::InlineFunction::Object*> (o);

    if (f == nullptr)
        return nullptr;

    return new DebugableObjectInformation (f, f->name, DebugInformation::InlineFunction, namespaceId);
}

int RootObject::JavascriptNamespace::getNumChildElements() const
{
    return varRegister.getNumUsedRegisters() + inlineFunctions.size() + constObjects.size();
}

// Each group is tried after subtracting the size of the one before it. With 2 registers, 3 inline
// functions and 1 constant, index 4 becomes 2, the third inline function, while index 5 becomes 3
// and then 0, the constant. getNumChildElements() must count the same groups.
DebugInformationBase::Ptr RootObject::JavascriptNamespace::getChildElement (int index)
{
    const int numRegisters = varRegister.getNumUsedRegisters();

    if (juce::isPositiveAndBelow (index, numRegisters))
        return createRegisterEntry (*this, index, id);

    index -= numRegisters;

    if (juce::isPositiveAndBelow (index, inlineFunctions.size()))
        return createInlineFunctionEntry (inlineFunctions.getUnchecked (index).get(), id);

    index -= inlineFunctions.size();

    if (juce::isPositiveAndBelow (index, constObjects.size()))
        return createConstantEntry (*this, index, id);

    return nullptr;
}

//==============================================================================
void RootObject::OrvoSpecialData::createDebugInformation (juce::DynamicObject* rootObject)
{
    // Held for the whole rebuild, so a view gets either the old list or the complete new one.
    const juce::ScopedLock sl (debugLock);

    releaseDebugInformation();

    for (int i = 0; i < constObjects.size(); ++i)
        debugInformation.add (createConstantEntry (*this, i, {}));

    for (int i = 0; i < varRegister.getNumUsedRegisters(); ++i)
        debugInformation.add (createRegisterEntry (*this, i, {}));

    for (auto* api : apiClasses)
        debugInformation.add (new DebugableObjectInformation (api, api->getObjectName(), DebugInformation::ApiObject));

    if (rootObject != nullptr)
    {
        // The loop runs over a copy of the properties, so a change to the globals meanwhile does
        // not disturb it.
        if (auto* g = dynamic_cast<GlobalVariableObject*> (rootObject->getProperty ("Globals").getDynamicObject()))
            for (auto& p : g->getPropertiesCopy())
                debugInformation.add (new DynamicObjectDebugInformation (g, p.name, DebugInformation::Globals));

        auto& hidden = getHiddenNames();

        for (auto& p : rootObject->getProperties())
        {
            if (hidden.contains (p.name))
                continue;

            const int category = p.value.isMethod() ? DebugInformation::Variables : DebugInformation::ExternalFunction;
            debugInformation.add (new DynamicObjectDebugInformation (rootObject, p.name, category));
        }
    }

    for (auto* n : namespaces)
        debugInformation.add (new DebugableObjectInformation (n, n->id, DebugInformation::Namespace));

    for (auto* o : inlineFunctions)
        if (auto entry = createInlineFunctionEntry (o, {}))
            debugInformation.add (entry);

    for (auto* c : callbacks)
        if (c->isDefined())
            debugInformation.add (new DebugableObjectInformation (c, c->callbackName, DebugInformation::Callback));

    debugInformation.add (ManualGraphicsObject::createHolder());
    debugInformation.add (ManualEventObject::createHolder());
}

// Takes no lock itself: the caller must hold debugLock, as createDebugInformation() and
// clearDebugInformation() do.
void RootObject::OrvoSpecialData::releaseDebugInformation()
{
    // Views may keep entries after the list is rebuilt or the engine is gone: entries on
    // script objects let go of them, so that no view keeps the engine's values alive.
    for (auto* entry : debugInformation)
        if (auto* d = dynamic_cast<DynamicObjectDebugInformation*> (entry))
            d->releaseObject();

    debugInformation.clear();
}

void RootObject::OrvoSpecialData::clearDebugInformation()
{
    const juce::ScopedLock sl (debugLock);
    releaseDebugInformation();
}

int RootObject::OrvoSpecialData::getNumDebugObjects() const
{
    const juce::ScopedLock sl (debugLock);
    return debugInformation.size();
}

DebugInformationBase::Ptr RootObject::OrvoSpecialData::getDebugInformation (int index) const
{
    const juce::ScopedLock sl (debugLock);
    return debugInformation[index];
}

// The list is copied under the lock, so the caller can go through it during a rebuild, whereas
// counting first and then asking by index can straddle one. Entries on script objects may still
// lose their object meanwhile.
DebugInformationBase::List RootObject::OrvoSpecialData::getDebugInformationList() const
{
    const juce::ScopedLock sl (debugLock);
    return debugInformation;
}

} // namespace orvo
