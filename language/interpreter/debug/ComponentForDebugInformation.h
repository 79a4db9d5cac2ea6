#pragma once

#include "language/interpreter/debug/ApiProviderBase.h"

namespace orvo
{

/** The base of views tied to one debug object: it keeps the code text under which the object
    was opened and finds the object again by that text after the script was recompiled. The
    rectangle, background-task, FFT, broadcaster and stack viewers build on it. Not a component
    itself. Message thread.

    Subclasses call searchAgain() at the start of painting and, while painting, hold the
    Holder's debug lock for reading (or their own lock without a Holder).
*/
class ComponentForDebugInformation
{
public:
    /** The object must not be null. */
    ComponentForDebugInformation (DebugableObjectBase* object, ApiProviderBase::Holder* holder);
    virtual ~ComponentForDebugInformation();

    /** Called after the object was found again; nothing here. */
    virtual void refresh() {}

    /** "debug name: expression" while the object exists, else the expression alone. */
    juce::String getTitle() const;

    /** Looks the object up again by its expression when it is gone. */
    void searchAgain();

    /** Whether the entry or one of its descendants is the expression's object (taking it), or
        a compilation is under way.
    */
    bool searchInEntry (DebugInformationBase::Ptr entry);

    DebugableObjectBase* getObject() const noexcept         { return object.get(); }
    const juce::String& getExpression() const noexcept      { return expression; }
    ApiProviderBase::Holder* getHolder() const noexcept     { return holder.get(); }

protected:
    juce::ReadWriteLock& getPaintLock();

    juce::ReadWriteLock ownLock;
    juce::String expression;
    juce::WeakReference<ApiProviderBase::Holder> holder;
    juce::WeakReference<DebugableObjectBase> object;

private:
    JUCE_DECLARE_NON_COPYABLE (ComponentForDebugInformation)
};

} // namespace orvo
