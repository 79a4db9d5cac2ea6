/*
 * Checks what a module inherits when it overrides just the required operations, and that the
 * virtual table keeps the order a separately built library relies on. The first two tests call the
 * inherited answers on a small module; the last one inspects member pointers alone and needs no
 * object. As it reads the raw bytes of those pointers, it is compiled for GCC-compatible compilers
 * only.
 */
#include "language/dsp/DspBaseObject.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace
{
/** A module that overrides only what it must: three parameters, nothing else. */
struct PlainModule  : public orvo::DspBaseObject
{
    int getNumParameters() const override                   { return 3; }
    float getParameter (int) const override                 { return 0.0f; }
    void setParameter (int, float) override                 {}
    void prepareToPlay (double, int) override               {}
    void processBlock (float**, int, int) override          {}
};
}

TEST (DspBaseObject, EveryParameterIndexIsAnIntegerConstantByDefault)
{
    PlainModule m;
    const orvo::DspBaseObject& base = m;

    for (int i = 0; i < 3; ++i)
    {
        // Starts at a value that is no index, so a call that returned true without writing would
        // fail at index 0 as well.
        int value = -1;
        EXPECT_TRUE (base.getConstant (i, value)) << i;
        EXPECT_EQ (value, i);
    }

    // Neither call could write -7 for its index, so finding it afterwards shows that a refused
    // call leaves the output alone.
    int value = -7;
    EXPECT_FALSE (base.getConstant (3, value)) << "the parameter count itself is no index";
    EXPECT_FALSE (base.getConstant (-1, value));
    EXPECT_EQ (value, -7);

    // yet the module lists no constants: the count decides what callers ask for
    EXPECT_EQ (base.getNumConstants(), 0);
}

TEST (DspBaseObject, TheOtherDefaultsAnswerNothing)
{
    PlainModule m;
    size_t length = 42;
    EXPECT_EQ (m.getStringParameter (0, length), nullptr);
    EXPECT_EQ (length, 42u) << "a module without text parameters leaves the caller's length alone";

    float f = 0.0f;
    const char* text = nullptr;
    float* data = nullptr;
    int size = 0;
    EXPECT_FALSE (m.getConstant (0, f));
    EXPECT_FALSE (m.getConstant (0, text));
    EXPECT_FALSE (m.getConstant (0, data, size));
    EXPECT_EQ (m.getConstantName (0), nullptr);
}

#if defined (__GNUC__) && ! defined (_MSC_VER)
namespace
{
/** Under the Itanium C++ ABI a pointer to a virtual member holds one plus the byte offset of
    its entry in the table; the destructor takes the first two entries.
*/
template <typename MemberPointer>
int vtableSlotOf (MemberPointer member)
{
    // Mirrors the two words of a member pointer. With another size the memcpy below would read too
    // much or too little, so the build stops instead.
    struct Representation { std::ptrdiff_t ptr; std::ptrdiff_t adjustment; };
    static_assert (sizeof (MemberPointer) == sizeof (Representation));

    Representation r;
    std::memcpy (&r, &member, sizeof (r));
    // With 8-byte pointers prepareToPlay holds 17: (17 - 1) / 8 = 2, less 1 gives slot 1. Just one
    // of the destructor's two entries is taken off, so the first operation counts as 1 and not as
    // 0.
    return (int) ((r.ptr - 1) / (std::ptrdiff_t) sizeof (void*)) - 1;
}
}

TEST (DspBaseObject, OperationsSitInTheSlotsASeparatelyBuiltLibraryExpects)
{
    using B = orvo::DspBaseObject;

    EXPECT_EQ (vtableSlotOf (&B::prepareToPlay), 1);
    EXPECT_EQ (vtableSlotOf (&B::processBlock), 2);
    EXPECT_EQ (vtableSlotOf (&B::getNumParameters), 3);
    EXPECT_EQ (vtableSlotOf (&B::getParameter), 4);
    EXPECT_EQ (vtableSlotOf (&B::setParameter), 5);
    EXPECT_EQ (vtableSlotOf (&B::getStringParameter), 6);
    EXPECT_EQ (vtableSlotOf (&B::setStringParameter), 7);
    EXPECT_EQ (vtableSlotOf (&B::getNumConstants), 8);
    EXPECT_EQ (vtableSlotOf (&B::getConstantName), 9);
    // The name is overloaded, so each cast spells out one signature. The buffer version is the one
    // that is not const; leaving const off the others would not compile.
    EXPECT_EQ (vtableSlotOf (static_cast<bool (B::*) (int, float*&, int&)> (&B::getConstant)), 10);
    EXPECT_EQ (vtableSlotOf (static_cast<bool (B::*) (int, const char*&) const> (&B::getConstant)), 11);
    EXPECT_EQ (vtableSlotOf (static_cast<bool (B::*) (int, int&) const> (&B::getConstant)), 12);
    EXPECT_EQ (vtableSlotOf (static_cast<bool (B::*) (int, float&) const> (&B::getConstant)), 13);
}
#endif
