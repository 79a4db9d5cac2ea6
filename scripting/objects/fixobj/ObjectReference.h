#pragma once

#include "engine/foundation/variant/ObjectWithJSONConverter.h"
#include "language/interpreter/AssignableDotObject.h"
#include "language/interpreter/AssignableObject.h"
#include "language/interpreter/debug/DebugableObjectBase.h"
#include "scripting/objects/fixobj/LayoutBase.h"

namespace orvo
{
namespace fixobj
{

/** The fixed object: a script's view of one record of a fixed layout. Reading obj.member reads
    the record's bytes and writing it writes them; there is no per-object table of values.

    Single objects are made by the factory, element objects by arrays and stacks, which own the
    blocks the records lie in. An object is bound once to its record and keeps it; assigning
    another object copies that record's bytes. Member reads and writes, copies and equality
    tests allocate nothing and may run on the audio thread.
*/
class ObjectReference  : public LayoutBase,
                         public juce::ReferenceCountedObject,
                         public juce::ObjectWithJSONConverter,
                         public DebugableObjectBase,
                         public AssignableDotObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ObjectReference>;

    //==============================================================================
    /** The handle of one member of one record, or of one element of an array member. Scripts
        get it for an array member (obj.member) and index it (obj.member[i]).
    */
    class MemberReference  : public juce::ReferenceCountedObject,
                             public AssignableObject,
                             public DebugableObjectBase
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<MemberReference>;

        /** index -1 stands for the whole member; a whole member of several elements gets one
            child handle per element.
        */
        MemberReference (MemoryLayoutItem::Ptr item, std::uint8_t* data, int index);
        ~MemberReference() override;

        /** The element's value (element 0 for a whole array member). Audio-thread safe. */
        juce::var getValue() const noexcept;

        /** What obj.member gives: this handle for an array member, else its value. */
        juce::var toVar();

        /** What obj.member = value does: converts and stores it; ignored for a whole array
            member. Audio-thread safe.
        */
        void assign (const juce::var& value) noexcept;

        //==============================================================================
        // Subscripts: obj.member[i] reads or writes child i; indexes outside do nothing.
        juce::var getAssignedValue (int index) const override;
        void assign (int index, const juce::var& newValue) override;
        int getCachedIndex (const juce::var& key) const override      { return (int) key; }

        /** obj.member.name = value: the member is assigned (see assign (value)). */
        bool assignWhole (const juce::var& value) override            { assign (value); return true; }

        //==============================================================================
        juce::Identifier getObjectName() const override;
        juce::String getDebugValue() const override;
        juce::String getDebugName() const override;
        juce::String getDebugTypeName() const override;
        int getNumChildElements() const override                       { return children.size(); }
        juce::ReferenceCountedObjectPtr<DebugInformationBase> getChildElement (int index) override;

        const MemoryLayoutItem& getItem() const noexcept               { return *item; }
        int getNumChildren() const noexcept                            { return children.size(); }

        /** Points this handle and its children at another record (or none). Audio-thread safe. */
        void setRecord (std::uint8_t* newData) noexcept;

    private:
        std::uint8_t* getElementAddress() const noexcept;

        MemoryLayoutItem::Ptr item;
        juce::ReferenceCountedArray<MemberReference> children;
        std::uint8_t* data = nullptr;
        int index = -1;

        JUCE_DECLARE_WEAK_REFERENCEABLE (MemberReference)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemberReference)
    };

    //==============================================================================
    /** Compares one numeric member of two records (element by element in array form): -1, 0
        or 1. Floats use ordered comparison, so a NaN counts as equal.
    */
    template <typename T, bool isArray>
    struct NumberComparator
    {
        static int compare (const std::uint8_t* a, const std::uint8_t* b, int offset, int numElements) noexcept
        {
            const auto n = isArray ? numElements : 1;

            for (int i = 0; i < n; ++i)
            {
                const auto va = read (a + offset + bytesPerElement * i);
                const auto vb = read (b + offset + bytesPerElement * i);

                if (va < vb) return -1;
                if (va > vb) return 1;
            }

            return 0;
        }

        static T read (const std::uint8_t* address) noexcept
        {
            if constexpr (std::is_same_v<T, float>)
                return readFloat (address);
            else
                return (T) readWord (address);
        }
    };

    /** Compares up to four members in order; the first that differs decides. Each descriptor
        packs the member's offset (bits 0-15), type (16-23) and element count (24-31).
    */
    template <int N>
    struct MultiComparator
    {
        static int compare (const std::uint8_t* a, const std::uint8_t* b, const std::uint32_t* descriptors) noexcept
        {
            for (int i = 0; i < N; ++i)
                if (auto r = compareDescriptor (a, b, descriptors[i]))
                    return r;

            return 0;
        }
    };

    /** One member of a multi-member comparison; a type-3 member counts as equal. */
    static int compareDescriptor (const std::uint8_t* a, const std::uint8_t* b, std::uint32_t descriptor) noexcept;

    /** One member at any offset and of any element count (array form from 2 elements). */
    static int compareMember (const std::uint8_t* a, const std::uint8_t* b, int type, int offset, int count) noexcept;

    /** The packed descriptor of a member; false when its offset or count does not fit. */
    static bool makeDescriptor (const MemoryLayoutItem& item, std::uint32_t& descriptor) noexcept;

    //==============================================================================
    /** A new object is unbound and failed with "uninitialised". */
    ObjectReference();
    ~ObjectReference() override;

    // Objects are shared by counted reference; assignment copies record contents.
    ObjectReference (const ObjectReference&) = delete;

    /** Binds the object to a record of the owner's block, writing the default values when
        asked, and builds the member handles.
    */
    void init (LayoutBase* owner, std::uint8_t* data, bool useDefaultValues);

    /** Copies the source's record into this one (same layout only); an unbound object takes
        the source's record instead (only one of its own factory), and a bound one given an
        invalid source becomes unbound. The member handles follow the record the object views.
        Audio-thread safe when both are bound.
    */
    ObjectReference& operator= (const ObjectReference& source) noexcept;

    /** The same record, or the same layout and equal bytes. Audio-thread safe. */
    bool equals (const ObjectReference& other) const noexcept;

    /** Writes every member's default value. Audio-thread safe. */
    void resetToDefault() noexcept;

    /** The owner still exists and the record is set. */
    bool isValid() const noexcept;

    /** The member handle for an id, or none. */
    MemberReference* getMember (const juce::Identifier& id) const noexcept;

    std::uint8_t* getData() const noexcept                   { return data; }
    juce::int64 getElementSize() const noexcept              { return elementSize; }

    /** The fixed object held by a value, or none. */
    static ObjectReference* fromVar (const juce::var& v) noexcept;

    //==============================================================================
    /** obj.name: the member's value (or handle); a missing member throws "can't find property ". */
    juce::var getDotProperty (const juce::Identifier& id) const override;

    /** obj.name = value; a missing member throws "Can't find property ". */
    bool assign (const juce::Identifier& id, const juce::var& newValue) override;

    //==============================================================================
    /** "{", each member as its quoted id, ": " and its value, "}"; array members show as 0. */
    void writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    /** Fixed objects have no binary form of their own: written as a void value. */
    void writeToStream (juce::OutputStream& output) override;

    /** The text of a member value in JSON: floats as "1." or the shortest double text,
        ints and bools as decimal integers.
    */
    static juce::String getLiteralText (const juce::var& value, bool asDouble);

    //==============================================================================
    juce::Identifier getObjectName() const override;
    juce::String getDebugValue() const override                 { return {}; }
    int getNumChildElements() const override                    { return members.size(); }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChildElement (int index) override;

private:
    /** Points every member handle at the record this object views now. */
    void retargetMembers() noexcept;

    juce::int64 elementSize = 0;
    std::uint8_t* data = nullptr;
    juce::WeakReference<LayoutBase> owner;
    juce::NamedValueSet members;

    JUCE_LEAK_DETECTOR (ObjectReference)
};

} // namespace fixobj
} // namespace orvo
