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

    /** The content, or null for a reference without an object. */
    ContentType* get() const noexcept               { return object != nullptr ? &object->content : nullptr; }

    /** The shared object itself, which copies of this reference share. */
    SharedObject* getObject() const noexcept        { return object.get(); }

private:
    typename SharedObject::Ptr object;
};

} // namespace orvo
