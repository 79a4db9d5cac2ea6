#include "language/interpreter/debug/ApiProviderBase.h"

#include "engine/foundation/graphics/LatoFonts.h"

namespace orvo
{

//==============================================================================
void ApiProviderBase::getColourAndLetterForType (int type, juce::Colour& colour, char& letter)
{
    juce::ignoreUnused (type);
    colour = juce::Colours::white;
    letter = 'U';
}

juce::String ApiProviderBase::getHoverText (const juce::String& token)
{
    if (auto* obj = ApiProviderBase::getDebugObject (token))
        return obj->getDebugTypeName() + " " + obj->getDebugName() + ": " + obj->getDebugValue();

    return {};
}

DebugableObjectBase* ApiProviderBase::getDebugObject (const juce::String& token)
{
    if (token.isEmpty())
        return nullptr;

    const juce::Identifier id (token);

    for (int i = 0; i < getNumDebugObjects(); ++i)
    {
        auto entry = getDebugInformation (i);

        if (entry == nullptr)
            continue;

        if (auto* obj = entry->getObject())
            if ((obj->getObjectName() == id || obj->getInstanceName() == id) && ! obj->isHiddenFromAutocomplete())
                return obj;
    }

    return nullptr;
}

//==============================================================================
juce::AttributedString ApiProviderBase::createDocumentationText (const juce::ValueTree& methodTree,
                                                                 const juce::String& className,
                                                                 bool multiLine,
                                                                 juce::Colour textColour)
{
    juce::ignoreUnused (className);

    const auto name = methodTree["name"].toString();
    const auto arguments = methodTree["arguments"].toString();
    const auto description = methodTree["description"].toString();
    const auto code = juce::Font ("Consolas", 14.0f, juce::Font::plain);
    const auto bold = LatoFonts::getBold (14.0f);

    juce::AttributedString s;
    s.setWordWrap (juce::AttributedString::byWord);

    if (multiLine)
    {
        s.setJustification (juce::Justification::topLeft);
        s.setLineSpacing (1.5f);

        const auto returnType = methodTree.hasProperty ("returnType") ? methodTree["returnType"].toString()
                                                                      : juce::String ("void");

        s.append ("Name:\n  ", bold, textColour);
        s.append (name, code, textColour.withAlpha (0.8f));
        s.append (arguments + "\n\n", code, textColour.withAlpha (0.6f));
        s.append ("Description:\n  ", bold, textColour);
        s.append (description + "\n\n", LatoFonts::getRegular (13.0f), textColour.withAlpha (0.8f));
        s.append ("Return Type:\n  ", bold, textColour);
        s.append (returnType, code, textColour.withAlpha (0.8f));
        return s;
    }

    s.setJustification (juce::Justification::centredLeft);
    s.append (description, bold, textColour.withAlpha (0.8f));

    const auto returnType = methodTree["returnType"].toString();

    if (methodTree.hasProperty ("returnType") && returnType.isNotEmpty())
    {
        s.append ("\nReturn Type: ", bold, textColour);
        s.append (returnType, code, textColour.withAlpha (0.8f));
    }

    return s;
}

juce::String ApiProviderBase::createCodeToInsert (const juce::ValueTree& methodTree, const juce::String& className)
{
    struct CallbackSetter
    {
        const char* method;
        const char* parameter;
    };

    static const CallbackSetter setters[] =
    {
        { "setMouseCallback",   "event" },
        { "setLoadingCallback", "isPreloading" },
        { "setTimerCallback",   "" },
        { "setPaintRoutine",    "g" }
    };

    const auto name = methodTree["name"].toString();

    for (auto& setter : setters)
        if (name == setter.method)
            return className + "." + name + "(function(" + setter.parameter + ")\n{\n\t\n});\n";

    return className + "." + name + methodTree["arguments"].toString();
}

//==============================================================================
ApiProviderBase::Holder::~Holder()
{
    repaintUpdater.cancelPendingUpdate();
    masterReference.clear();
}

void ApiProviderBase::Holder::notifyComponentsRebuilt()
{
    // A copy: a view may deregister (and so change the list) from inside its callback.
    auto list = registeredComponents;

    for (auto* ref : list)
        if (auto* c = ref->get())
            c->providerWasRebuilt();
}

void ApiProviderBase::Holder::notifyComponentsCleared()
{
    auto list = registeredComponents;

    for (auto* ref : list)
        if (auto* c = ref->get())
            c->providerCleared();
}

ApiProviderBase::Holder::ScopedDebugWriteLock::ScopedDebugWriteLock (Holder& h)
    : holder (h), wasActive (h.writeLockActive.load())
{
    holder.writeLockActive = true;
    holder.debugLock.enterWrite();
}

ApiProviderBase::Holder::ScopedDebugWriteLock::~ScopedDebugWriteLock()
{
    holder.debugLock.exitWrite();
    holder.writeLockActive = wasActive;
}

void ApiProviderBase::Holder::addRepaintListener (juce::Component* c)
{
    repaintUpdater.components.add (c);
}

void ApiProviderBase::Holder::removeRepaintListener (juce::Component* c)
{
    for (int i = repaintUpdater.components.size(); --i >= 0;)
        if (repaintUpdater.components.getReference (i).get() == c)
            repaintUpdater.components.remove (i);
}

void ApiProviderBase::Holder::RepaintUpdater::update (int newValue)
{
    if (newValue != value)
    {
        value = newValue;
        triggerAsyncUpdate();
    }
}

void ApiProviderBase::Holder::RepaintUpdater::handleAsyncUpdate()
{
    for (auto& c : components)
        if (auto* comp = c.get())
            comp->repaint();
}

//==============================================================================
ApiProviderBase::ApiComponentBase::ApiComponentBase (Holder* h)
    : holder (h)
{
    registerAt (h);
}

ApiProviderBase::ApiComponentBase::~ApiComponentBase()
{
    deregisterFrom (holder.get());
    masterReference.clear();
}

ApiProviderBase* ApiProviderBase::ApiComponentBase::getProvider() const
{
    if (auto* h = holder.get())
        return h->getProviderBase();

    return nullptr;
}

void ApiProviderBase::ApiComponentBase::setHolderOfComponent (Holder* newHolder)
{
    deregisterFrom (holder.get());
    holder = newHolder;
    registerAt (newHolder);
}

void ApiProviderBase::ApiComponentBase::registerAt (Holder* h)
{
    if (h == nullptr)
        return;

    for (auto* ref : h->registeredComponents)
        if (ref->get() == this)
            return;

    h->registeredComponents.add (masterReference.getSharedPointer (this));
}

void ApiProviderBase::ApiComponentBase::deregisterFrom (Holder* h)
{
    if (h == nullptr)
        return;

    for (int i = h->registeredComponents.size(); --i >= 0;)
        if (h->registeredComponents[i]->get() == this)
            h->registeredComponents.remove (i);
}

} // namespace orvo
