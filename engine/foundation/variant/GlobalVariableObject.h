#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <typeinfo>

#include "engine/foundation/threading/SpinReadWriteLock.h"

namespace orvo
{

/** The object that holds the script globals shared by every script processor of a controller.

    Scripts on different threads (the audio thread among them) read and change it at once: a new
    name may move the property storage and a replaced value may free the old one. Every access
    goes through a spin read-write lock; writers hold it only for the change of the set itself and
    let go of a replaced value after leaving the lock, and readers copy the value under the lock.
*/
class GlobalVariableObject  : public juce::DynamicObject
{
public:
    GlobalVariableObject() = default;

    //==============================================================================
    /** Copies the value of the name into result; false when the name isn't there.
        Audio-thread safe for numbers: no allocation and only a bounded wait for a writer.
    */
    bool readProperty (const juce::Identifier& name, juce::var& result) const noexcept;

    /** Stores the value under the name, always replacing the stored one (arrays compare by
        their elements, so an equal new array must still take the place of the old one).
        The old value is given back, so that the caller lets it go outside the lock.
    */
    juce::var exchangeProperty (const juce::Identifier& name, const juce::var& newValue);

    /** Adds the name with the given value only if it is missing. */
    void addPropertyIfMissing (const juce::Identifier& name, const juce::var& initialValue);

    /** A copy of every name and value, for lists that walk the globals. */
    juce::NamedValueSet getPropertiesCopy() const;

    /** Sets every value to void, keeping the names. */
    void clearValues();

    /** The globals object the value holds, or nullptr for any other value (an exact type test,
        cheaper than a cast on the paths every object access takes).
    */
    static GlobalVariableObject* getFrom (const juce::var& v) noexcept
    {
        if (auto* o = v.getObject(); o != nullptr && typeid (*o) == typeid (GlobalVariableObject))
            return static_cast<GlobalVariableObject*> (o);

        return nullptr;
    }

    //==============================================================================
    /** The number of names, for a loop that walks them by index. */
    int getNumProperties() const noexcept;

    /** Copies the name at the index into result; false when the index is outside. */
    bool readNameAt (int index, juce::Identifier& result) const noexcept;

    /** Swaps value with the one stored at the index, so that the caller lets the old one go
        outside the lock; false (and value untouched) when the index is outside.
    */
    bool exchangeValueAt (int index, juce::var& value) noexcept;

    //==============================================================================
    bool hasProperty (const juce::Identifier& name) const override;
    const juce::var& getProperty (const juce::Identifier& name) const override;
    void setProperty (const juce::Identifier& name, const juce::var& newValue) override;
    void removeProperty (const juce::Identifier& name) override;
    bool hasMethod (const juce::Identifier& name) const override;
    juce::var invokeMethod (juce::Identifier name, const juce::var::NativeFunctionArgs& args) override;
    juce::DynamicObject::Ptr clone() override;
    void writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    /** Empties the set under the lock; the values go after it is released. */
    void clearAll();

private:
    /** A read count taken so that a reader a write turned away reads before the next write:
        a script writing in a loop would otherwise keep a reader spinning for the whole loop.
    */
    struct ReadScope
    {
        explicit ReadScope (const GlobalVariableObject& o) noexcept;
        ~ReadScope() noexcept;

        const GlobalVariableObject& owner;
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (ReadScope)
    };

    /** The write side, taken once the readers turned away by the previous write have read. */
    struct WriteScope
    {
        explicit WriteScope (GlobalVariableObject& o) noexcept;

        SpinReadWriteLock::ScopedWriteLock lock;

        JUCE_DECLARE_NON_COPYABLE (WriteScope)
    };

    mutable SpinReadWriteLock lock;
    mutable std::atomic<int> numReadersTurnedAway { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalVariableObject)
};

} // namespace orvo
