#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <limits>
#include <new>

namespace orvo
{

/** Type tests and number reads of juce::var without calls into the JUCE library.

    A juce::var is a pointer to one static type description per kind followed by the value. The
    kind tests and conversions of juce::var are out-of-line calls through that description; the
    interpreter's operators and loops make several per node, which made them the top of every
    profile. These read the type pointer and compare it with that of a value of each kind taken
    once at start-up, and read numbers straight from the value. Anything not matched here falls
    back to juce::var's own conversions.
*/
namespace VarTypeTags
{
    static_assert (sizeof (juce::var) == 2 * sizeof (void*), "juce::var is a type pointer and a value");

    inline const void* of (const juce::var& v) noexcept
    {
        const void* t;
        std::memcpy (&t, &v, sizeof (t));
        return t;
    }

    template <typename T>
    inline T valueOf (const juce::var& v) noexcept
    {
        T value;
        std::memcpy (&value, reinterpret_cast<const char*> (&v) + sizeof (void*), sizeof (T));
        return value;
    }

    inline const void* const int64Tag  = of (juce::var ((juce::int64) 0));
    inline const void* const intTag    = of (juce::var (0));
    inline const void* const doubleTag = of (juce::var (0.0));
    inline const void* const boolTag   = of (juce::var (false));

    inline const void* const objectTag = of (juce::var ((juce::ReferenceCountedObject*) nullptr));

    namespace detail
    {
        struct ArrayLayout
        {
            const void* tag;
            std::ptrdiff_t offset;     // of the element list inside the shared array object
        };

        inline ArrayLayout measureArrayLayout()
        {
            const juce::var a (juce::Array<juce::var> {});
            auto* object = valueOf<const char*> (a);
            return { of (a), reinterpret_cast<const char*> (a.getArray()) - object };
        }
    }

    inline const detail::ArrayLayout arrayLayout = detail::measureArrayLayout();

    /** The element list of an array value, or none. juce::var::getArray() pays for a
        dynamic_cast on every call; an array value holds one shared object of one class, so the
        list lies at the same offset in every one of them.
    */
    inline juce::Array<juce::var>* getArray (const juce::var& v) noexcept
    {
        if (of (v) != arrayLayout.tag)
            return nullptr;

        return reinterpret_cast<juce::Array<juce::var>*> (valueOf<char*> (v) + arrayLayout.offset);
    }

    inline bool isInt64 (const juce::var& v) noexcept       { return of (v) == int64Tag; }

    /** The dynamic object of a value. Object literals are plain juce::DynamicObjects: those are
        recognised by one type comparison, where juce::var::getDynamicObject() always pays for a
        dynamic_cast.
    */
    inline juce::DynamicObject* getDynamicObject (const juce::var& v) noexcept
    {
        if (of (v) != objectTag)
            return v.getDynamicObject();

        auto* o = valueOf<juce::ReferenceCountedObject*> (v);

        if (o != nullptr && typeid (*o) == typeid (juce::DynamicObject))
            return static_cast<juce::DynamicObject*> (o);

        return dynamic_cast<juce::DynamicObject*> (o);
    }

    /** The element index that a value means, numbers read directly: too large gives the largest
        int and too small or NaN gives -1, so that neither reaches an element (a 64-bit index cut
        to its low 32 bits would). Other kinds through juce::var.
    */
    inline int toIndex (const juce::var& v) noexcept
    {
        constexpr auto maxIndex = std::numeric_limits<int>::max();
        const auto t = of (v);

        if (t == intTag)
            return valueOf<int> (v);

        if (t == int64Tag)
        {
            const auto i = valueOf<juce::int64> (v);
            return i < 0 ? -1 : (int) juce::jmin (i, (juce::int64) maxIndex);
        }

        if (t == doubleTag)
        {
            const auto d = valueOf<double> (v);

            if (! (d > -1.0))
                return -1;

            return d >= (double) maxIndex ? maxIndex : (int) d;
        }

        return (int) v;
    }
    inline bool isDouble (const juce::var& v) noexcept      { return of (v) == doubleTag; }

    inline bool isInteger (const juce::var& v) noexcept
    {
        const auto t = of (v);
        return t == int64Tag || t == intTag;
    }

    /** The integer of an int or int64 value; only call it when isInteger() holds. */
    inline juce::int64 integerOf (const juce::var& v) noexcept
    {
        return of (v) == int64Tag ? valueOf<juce::int64> (v) : (juce::int64) valueOf<int> (v);
    }

    /** The truth value: numbers and bools read directly, the rest through juce::var. */
    inline bool isTrue (const juce::var& v) noexcept
    {
        const auto t = of (v);

        if (t == boolTag)       return valueOf<bool> (v);
        if (t == int64Tag)      return valueOf<juce::int64> (v) != 0;
        if (t == intTag)        return valueOf<int> (v) != 0;
        if (t == doubleTag)     return valueOf<double> (v) != 0.0;

        return (bool) v;
    }

    /** Whether destroying the value does nothing: numbers and bools own nothing. */
    inline bool ownsNothing (const juce::var& v) noexcept
    {
        const auto t = of (v);
        return t == int64Tag || t == doubleTag || t == intTag || t == boolTag;
    }

    /** A temporary value whose destructor is only called when it owns something. The operators
        hold their operands in these: for numbers the out-of-line destructor of juce::var would
        be a call that does nothing.
    */
    class ScratchValue
    {
    public:
        template <typename MakeValue>
        explicit ScratchValue (MakeValue&& make)    { new (storage) juce::var (make()); }

        ~ScratchValue()
        {
            if (! ownsNothing (get()))
                std::launder (reinterpret_cast<juce::var*> (storage))->~var();
        }

        const juce::var& get() const noexcept       { return *std::launder (reinterpret_cast<const juce::var*> (storage)); }

    private:
        alignas (juce::var) unsigned char storage[sizeof (juce::var)];

        JUCE_DECLARE_NON_COPYABLE (ScratchValue)
    };

    /** The double of a number; the rest through juce::var. */
    inline double toDouble (const juce::var& v) noexcept
    {
        const auto t = of (v);

        if (t == doubleTag)     return valueOf<double> (v);
        if (t == int64Tag)      return (double) valueOf<juce::int64> (v);
        if (t == intTag)        return (double) valueOf<int> (v);

        return (double) v;
    }
}

} // namespace orvo
