#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The content of a MIDI-file or text pool entry: a small value whose copies share one
    reference-counted content object, so that what a client took from the pool stays as it
    was while the pool moves on to newer content.

    The shared object holds the content and a second text that the pools may use.
*/
template <typename ContentType>
class SharedFileReference
{
public:
    struct SharedObject  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<SharedObject>;

        ~SharedObject() override = default;

        ContentType content;
        juce::String secondText;
    };

    /** A new shared object with empty content. */
    SharedFileReference()  : object (new SharedObject()) {}

    // A pool reloads an entry by assigning a new reference while clients on other threads
    // copy the old one: the pointer is taken and swapped under a lock, and the object it
    // replaced is released outside it, so a copy always holds a live object.
    SharedFileReference (const SharedFileReference& other)  : object (other.getObjectPtr()) {}
    SharedFileReference (SharedFileReference&& other)       : object (other.getObjectPtr()) {}

    SharedFileReference& operator= (const SharedFileReference& other)
    {
        if (this != &other)
            setObjectPtr (other.getObjectPtr());

        return *this;
    }

    SharedFileReference& operator= (SharedFileReference&& other)
    {
        return operator= (static_cast<const SharedFileReference&> (other));
    }

    /** The content, or null for a reference without an object. Stays valid while a copy of
        this reference holds the object.
    */
    ContentType* get() const noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return object != nullptr ? &object->content : nullptr;
    }

    /** The shared object itself, which copies of this reference share. */
    SharedObject* getObject() const noexcept
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return object.get();
    }

private:
    typename SharedObject::Ptr getObjectPtr() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return object;
    }

    void setObjectPtr (typename SharedObject::Ptr newObject)
    {
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            std::swap (object, newObject);
        }
    }

    typename SharedObject::Ptr object;
    mutable juce::SpinLock lock;
};

} // namespace orvo
