/*
 * Tests how a prototype object becomes a memory layout and how objects, arrays and stacks use that
 * layout. A factory reads the prototype's default values, derives type, offset and element count
 * for each member, and then creates objects whose records start with those defaults. The tests
 * write and read through ObjectReference and its member handles, and in places look at the raw
 * words to pin down the storage format. Further tests cover copying between records, lifetime
 * after the owner is gone, JSON text and the entries shown in the debugger. Each test builds its
 * own factory, so layouts are not shared between them.
 */
#include "scripting/objects/fixobj/Factory.h"
#include "scripting/objects/fixobj/FixObjectStack.h"
#include "language/interpreter/debug/DebugInformationBase.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace fixobj_layout_tests
{

using fixobj::Factory;
using fixobj::LayoutBase;
using fixobj::ObjectReference;

/** A prototype object with the properties in the given order. */
juce::var makePrototype (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // DynamicObject keeps its properties in the order they were set, and the expected offsets
    // depend on that order. The var returned below takes over the reference to the object.
    auto* o = new juce::DynamicObject();

    for (const auto& p : properties)
        o->setProperty (p.first, p.second);

    return juce::var (o);
}

juce::var makeArray (std::initializer_list<juce::var> values)
{
    return juce::var (juce::Array<juce::var> (values));
}

/** A factory without script processor: layouts, objects and arrays work without one. */
Factory::Ptr makeFactory (const juce::var& prototype)
{
    return new Factory (nullptr, nullptr, prototype);
}

ObjectReference& objectOf (const juce::var& v)
{
    auto* o = ObjectReference::fromVar (v);
    EXPECT_NE (o, nullptr);
    return *o;
}

//==============================================================================
TEST (FixObjectLayout, MembersArePackedInPrototypeOrderWithoutPadding)
{
    auto f = makeFactory (makePrototype ({ { "a", 1 }, { "b", makeArray ({ 0.0, 0.0 }) }, { "c", false } }));

    ASSERT_TRUE (f->getInitResult().wasOk()) << f->getInitResult().getErrorMessage();
    const auto& layout = f->getLayout();
    // This must be an ASSERT, since the loop below indexes three items.
    ASSERT_EQ (layout.size(), 3);

    struct Expected { const char* id; int type; int offset; int numElements; };
    // Every element takes one 4-byte word, the bool included. So a sits at 0, the two floats of b
    // fill 4 to 11, c starts at 12 and the record ends at 16.
    const Expected expected[] = { { "a", LayoutBase::intType, 0, 1 },
                                  { "b", LayoutBase::floatType, 4, 2 },
                                  { "c", LayoutBase::boolType, 12, 1 } };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (layout[i]->id.toString(), juce::String (expected[i].id));
        EXPECT_EQ (layout[i]->type, expected[i].type) << expected[i].id;
        EXPECT_EQ (layout[i]->offset, expected[i].offset) << expected[i].id;
        EXPECT_EQ (layout[i]->numElements, expected[i].numElements) << expected[i].id;
    }

    EXPECT_EQ (LayoutBase::getRecordSize (layout), 16);
    // The hashed text joins each id with one digit, in member order, so renaming or reordering
    // members gives a different text.
    EXPECT_EQ (f->getLayoutHash(), juce::String ("a0b2c1").hashCode());

    auto& o = objectOf (f->create());
    EXPECT_EQ (o.getElementSize(), 16);
    EXPECT_TRUE (o.getDotProperty ("a").isInt());
    EXPECT_EQ ((int) o.getDotProperty ("a"), 1);
    EXPECT_EQ ((double) o.getMember ("b")->getAssignedValue (1), 0.0);
    EXPECT_TRUE (o.getDotProperty ("c").isBool());
    EXPECT_FALSE ((bool) o.getDotProperty ("c"));
}

TEST (FixObjectLayout, RejectedPrototypesKeepTheirItemsAndTheLastError)
{
    struct Case { juce::var prototype; int numItems; int firstType; const char* error; };

    // An empty prototype and a plain number give no items at all. A member of an unusable type
    // still gets an item, and the valid i after the nested object does not clear the error. The -1
    // is a filler that is not compared, as those cases have no first item.
    const Case cases[] = {
        { makePrototype ({}), 0, -1, "No data" },
        { juce::var (5), 0, -1, "No data" },
        { makePrototype ({ { "s", "abc" } }), 1, LayoutBase::illegalType, "illegal type" },
        { makePrototype ({ { "u", juce::var() } }), 1, LayoutBase::illegalType, "illegal data type: \"\"" },
        { makePrototype ({ { "o", makePrototype ({ { "x", 1 } }) }, { "i", 3 } }), 2, LayoutBase::illegalType, "illegal type" },
        { makePrototype ({ { "e", makeArray ({}) } }), 1, LayoutBase::illegalType, "illegal data type: \"\"" },
    };

    for (const auto& c : cases)
    {
        auto f = makeFactory (c.prototype);
        EXPECT_EQ (f->getInitResult().getErrorMessage(), juce::String (c.error));
        ASSERT_EQ (f->getLayout().size(), c.numItems);

        if (c.numItems > 0)
        {
            EXPECT_EQ (f->getLayout()[0]->type, c.firstType);
            // An illegal member takes no room in the record.
            EXPECT_EQ (f->getLayout()[0]->getByteSize(), 0);
        }

        // A factory whose layout failed makes nothing.
        EXPECT_TRUE (f->create().isUndefined());
        EXPECT_TRUE (f->createArray (3).isUndefined());
        EXPECT_TRUE (f->createStack (3).isUndefined());
    }
}

TEST (FixObjectLayout, ElementTypesAndCountsFollowTheDefaultValues)
{
    // For array members the type comes from the elements and the count from the outer list. The
    // nested member has one outer element, a list holding 1, so it becomes a single int. A 64-bit
    // integer is stored as an int too.
    auto f = makeFactory (makePrototype ({ { "i", 4 }, { "big", (juce::int64) 7 }, { "ints", makeArray ({ 1, 2 }) },
                                           { "floats", makeArray ({ 0.5, 1.5, 2.5 }) }, { "nested", makeArray ({ makeArray ({ 1 }) }) } }));
    ASSERT_TRUE (f->getInitResult().wasOk());

    struct Expected { const char* id; int type; int numElements; };
    const Expected expected[] = { { "i", LayoutBase::intType, 1 }, { "big", LayoutBase::intType, 1 },
                                  { "ints", LayoutBase::intType, 2 }, { "floats", LayoutBase::floatType, 3 },
                                  { "nested", LayoutBase::intType, 1 } };

    for (const auto& e : expected)
    {
        auto* item = f->findItem (e.id);
        ASSERT_NE (item, nullptr) << e.id;
        EXPECT_EQ (item->type, e.type) << e.id;
        EXPECT_EQ (item->numElements, e.numElements) << e.id;
    }

    // A single member whose default is an array writes nothing: the record keeps its zero.
    auto& o = objectOf (f->create());
    EXPECT_EQ ((int) o.getDotProperty ("nested"), 0);
    EXPECT_EQ ((int) o.getDotProperty ("big"), 7);
    EXPECT_EQ ((double) o.getMember ("floats")->getAssignedValue (2), 2.5);
}

TEST (FixObjectLayout, ADefaultThatHoldsItselfIsAnIllegalTypeNotAnEndlessSearch)
{
    // The element type is looked for down the first elements: a list that is its own first
    // element, or two that hold each other, have none.
    juce::var self (juce::Array<juce::var> {});
    // Appending a var shares its array instead of cloning it, so the list now really is its own
    // first element.
    self.append (self);

    juce::var a (juce::Array<juce::var> {});
    juce::var b (juce::Array<juce::var> { a });
    // Closes the second ring: a holds b, and b already holds a. A check that compares a list only
    // with its direct child would miss this one.
    a.append (b);

    for (auto* v : { &self, &a })
    {
        // The valid x comes first, to show that one illegal member is enough to fail the whole
        // layout.
        auto f = makeFactory (makePrototype ({ { "x", 1 }, { "loop", *v } }));
        EXPECT_EQ (f->getInitResult().getErrorMessage(), "illegal data type: \"\"");
        ASSERT_NE (f->findItem ("loop"), nullptr);
        EXPECT_EQ (f->findItem ("loop")->type, LayoutBase::illegalType);
        EXPECT_EQ (f->findItem ("loop")->getByteSize(), 0);
    }

    // Deep lists that end in a value still take its type.
    juce::var deep (1.5);

    // Wraps the value in 1000 lists, so a search that guards against rings by giving up at a small
    // depth would fail here.
    for (int i = 0; i < 1000; ++i)
        deep = juce::var (juce::Array<juce::var> { deep });

    juce::Result r = juce::Result::ok();
    EXPECT_EQ (LayoutBase::getTypeForValue (deep, r), LayoutBase::floatType);
    EXPECT_TRUE (r.wasOk());

    // The lists hold each other: break the rings so that they go.
    self.getArray()->clear();
    // Reference counting can't free a ring. Emptying a is enough for the pair, because b is then
    // no longer held by a.
    a.getArray()->clear();
}

TEST (FixObjectLayout, WritesConvertToTheMemberType)
{
    auto f = makeFactory (makePrototype ({ { "i", 0 }, { "b", false }, { "x", 0.0 } }));
    auto& o = objectOf (f->create());

    struct Case { const char* member; juce::var written; juce::var read; };
    // Conversion to int cuts toward zero, so 2.7 gives 2 and -2.7 gives -2. A value beyond the
    // range is held at the limit, 1.0e20 at the largest int, and NaN becomes 0. For a bool,
    // anything but zero counts as true.
    const Case cases[] = {
        { "i", 2.7, 2 }, { "i", -2.7, -2 }, { "i", 1.0e20, std::numeric_limits<int>::max() }, { "i", std::nan (""), 0 },
        { "b", 5, true }, { "b", 0, false }, { "x", true, 1.0 }, { "x", 7, 7.0 },
    };

    for (const auto& c : cases)
    {
        o.assign (juce::Identifier (c.member), c.written);
        EXPECT_TRUE (o.getDotProperty (c.member) == c.read) << c.member << " " << c.written.toString();
    }

    // A bool is stored as the word 1.
    o.assign ("b", 5);
    // Read back as a bool, a stored 5 would look the same as a 1, so the raw word is checked. The
    // int i takes the first four bytes, which puts b at byte 4.
    EXPECT_EQ (LayoutBase::readWord (o.getData() + 4), 1);
}

TEST (FixObjectLayout, ArrayMembersTakeWritesOnlyThroughTheirElements)
{
    auto f = makeFactory (makePrototype ({ { "b", makeArray ({ 0.0, 0.0 }) } }));
    auto& o = objectOf (f->create());
    auto* b = o.getMember ("b");
    ASSERT_NE (b, nullptr);
    ASSERT_EQ (b->getNumChildren(), 2);

    // obj.b gives the handle, which the script indexes.
    EXPECT_EQ (o.getDotProperty ("b").getObject(), b);

    // Writing a number to the whole array member is ignored: it neither throws nor fills the
    // elements.
    o.assign ("b", 3);
    EXPECT_EQ ((double) b->getAssignedValue (0), 0.0);
    EXPECT_EQ ((double) b->getAssignedValue (1), 0.0);

    b->assign (1, 0.25);
    // Indexes 2 and -1 lie outside the two elements. Such writes are dropped silently, and a read
    // at 2 gives undefined.
    b->assign (2, 9.0);
    b->assign (-1, 9.0);
    EXPECT_EQ ((double) b->getAssignedValue (0), 0.0);
    EXPECT_EQ ((double) b->getAssignedValue (1), 0.25);
    EXPECT_TRUE (b->getAssignedValue (2).isUndefined());
    // Element 1 of a member at offset 0 lies one word in, at byte 4. The value 0.25 is exact as a
    // float, so it can be compared directly.
    EXPECT_EQ (LayoutBase::readFloat (o.getData() + 4), 0.25f);
}

TEST (FixObjectLayout, AMissingMemberIsAnErrorOnReadAndWrite)
{
    auto f = makeFactory (makePrototype ({ { "a", 1 } }));
    auto& o = objectOf (f->create());

    // The inner catch checks the text and then throws again, because EXPECT_THROW must still see
    // the exception leave the block.
    EXPECT_THROW (
        {
            try { o.getDotProperty ("nope"); }
            catch (const juce::String& s) { EXPECT_EQ (s, "can't find property nope"); throw; }
        }, juce::String);

    // The write error starts with a capital C and the read error with a small one, so the two
    // texts are compared separately.
    EXPECT_THROW (
        {
            try { o.assign (juce::Identifier ("nope"), 1); }
            catch (const juce::String& s) { EXPECT_EQ (s, "Can't find property nope"); throw; }
        }, juce::String);
}

//==============================================================================
TEST (FixObjectReference, CopyingCopiesTheBytesAndKeepsEachRecord)
{
    auto f = makeFactory (makePrototype ({ { "a", 1 }, { "x", 0.5 } }));
    auto& source = objectOf (f->create());
    auto& target = objectOf (f->create());

    // Each create() gives an object its own record. The assignment below must copy bytes between
    // the records and not redirect the target to the source's memory.
    EXPECT_NE (source.getData(), target.getData());
    source.assign ("a", 9);
    EXPECT_FALSE (source.equals (target));

    target = source;
    EXPECT_TRUE (target.equals (source));
    EXPECT_NE (source.getData(), target.getData());
    EXPECT_EQ ((int) target.getDotProperty ("a"), 9);

    // Later writes to the source do not show in the target.
    source.assign ("a", 3);
    EXPECT_EQ ((int) target.getDotProperty ("a"), 9);
    EXPECT_FALSE (target.equals (source));

    // Brings back the prototype's values, not zeros: a returns from 9 to 1 and x is 0.5 again.
    target.resetToDefault();
    EXPECT_EQ ((int) target.getDotProperty ("a"), 1);
    EXPECT_EQ ((double) target.getDotProperty ("x"), 0.5);
}

TEST (FixObjectReference, UnboundObjectsTakeTheSourceRecordAndInvalidSourcesUnbind)
{
    auto f = makeFactory (makePrototype ({ { "a", 1 } }));
    auto& bound = objectOf (f->create());

    ObjectReference::Ptr unbound (new ObjectReference());
    EXPECT_FALSE (unbound->isValid());
    EXPECT_EQ (unbound->getInitResult().getErrorMessage(), "uninitialised");

    *unbound = bound;
    EXPECT_TRUE (unbound->isValid());
    // An object without a record has nowhere to copy to, so it takes on the source's own record.
    // Both now point to the same memory, unlike an assignment between two bound objects.
    EXPECT_EQ (unbound->getData(), bound.getData());

    ObjectReference::Ptr other (new ObjectReference());
    // The other direction: an invalid source takes the binding away from a valid target, which
    // then reports size 0 and the same error as a new object.
    bound = *other;
    EXPECT_FALSE (bound.isValid());
    EXPECT_EQ (bound.getElementSize(), 0);
    EXPECT_EQ (bound.getInitResult().getErrorMessage(), "uninitialised");
}

TEST (FixObjectReference, ARecordOfAnotherLayoutIsNeverCopiedIn)
{
    auto small = makeFactory (makePrototype ({ { "a", 5 } }));
    auto large = makeFactory (makePrototype ({ { "a", 1 }, { "b", makeArray ({ 1, 2, 3, 4 }) } }));
    auto& s = objectOf (small->create());
    auto& l = objectOf (large->create());

    // The records are 4 and 20 bytes long. Although both layouts start with an int named a,
    // nothing is copied, not even that member, so it stays 1 instead of becoming 5.
    l = s;
    EXPECT_EQ ((int) l.getDotProperty ("a"), 1);
    EXPECT_EQ ((int) l.getMember ("b")->getAssignedValue (3), 4);
    EXPECT_FALSE (l.equals (s));
}

TEST (FixObjectReference, ElementsOutliveTheirArrayWithoutTheirOwner)
{
    auto f = makeFactory (makePrototype ({ { "a", 1 } }));
    auto arrayValue = f->createArray (2);
    auto element = dynamic_cast<fixobj::Array*> (arrayValue.getObject())->getAssignedValue (1);

    EXPECT_TRUE (objectOf (element).isValid());
    // The element's own var outlives both the array and the factory, which are released here one
    // after the other.
    arrayValue = juce::var();
    f = nullptr;

    // The record memory stays with the layout items the element holds.
    EXPECT_FALSE (objectOf (element).isValid());
    EXPECT_EQ ((int) objectOf (element).getDotProperty ("a"), 1);
}

//==============================================================================
TEST (FixObjectReference, JsonTextShowsEachMemberAndZeroForArrays)
{
    auto f = makeFactory (makePrototype ({ { "x", 3 }, { "y", 0.5 }, { "w", 2.0 }, { "fa", makeArray ({ 1.5, 2.5 }) },
                                           { "ia", makeArray ({ 1, 2 }) }, { "b", true } }));
    auto& o = objectOf (f->create());

    juce::MemoryOutputStream lines;
    // The arguments are the indentation, whether to write on one line, and the number of decimal
    // places. A whole float is written as 2. with a bare point, a bool as 0 or 1, and an array
    // member as one zero of its element type, whatever its elements hold.
    o.writeAsJSON (lines, 0, false, 3);
    const juce::String nl (juce::newLine.getDefault());
    EXPECT_EQ (lines.toString(), "{" + nl + "\"x\": 3," + nl + "\"y\": 0.5," + nl + "\"w\": 2.," + nl
                                   + "\"fa\": 0.," + nl + "\"ia\": 0," + nl + "\"b\": 1" + nl + "}" + nl);

    juce::MemoryOutputStream oneLine;
    // The indentation of 4 has no effect on one line. The text ends with a space here, where the
    // other form ends with a line break.
    o.writeAsJSON (oneLine, 4, true, 3);
    EXPECT_EQ (oneLine.toString(), "{ \"x\": 3, \"y\": 0.5, \"w\": 2., \"fa\": 0., \"ia\": 0, \"b\": 1 } ");

    juce::MemoryOutputStream indented;
    // Only the member lines are indented, by two spaces here. The opening brace comes without any,
    // since the caller has already placed it.
    o.writeAsJSON (indented, 2, false, 3);
    EXPECT_TRUE (indented.toString().startsWith ("{" + nl + "  \"x\": 3," + nl));
}

TEST (FixObjectReference, JsonTextOfMemberNamesWithQuotesReadsBack)
{
    auto f = makeFactory (makePrototype ({ { "plain", 1 }, { "say \"hi\"", 2 }, { "back\\slash", 0.5 } }));
    auto& o = objectOf (f->create());

    // Quotes and backslashes in names must be escaped in both forms. Parsing the text and looking
    // up the original names proves it without fixing the exact escapes.
    for (auto oneLine : { false, true })
    {
        juce::MemoryOutputStream text;
        o.writeAsJSON (text, 0, oneLine, 3);

        juce::var parsed;
        ASSERT_TRUE (juce::JSON::parse (text.toString(), parsed).wasOk()) << text.toString();
        EXPECT_EQ ((int) parsed["plain"], 1);
        EXPECT_EQ ((int) parsed["say \"hi\""], 2);
        EXPECT_EQ ((double) parsed["back\\slash"], 0.5);
    }
}

TEST (FixObjectReference, DebuggerShowsMembersWithTheirTypesAndElements)
{
    auto f = makeFactory (makePrototype ({ { "a", 4 }, { "b", makeArray ({ 0.5, 1.5 }) }, { "c", false } }));
    auto v = f->create();
    auto& o = objectOf (v);

    EXPECT_EQ (o.getObjectName().toString(), "FixObject");
    EXPECT_EQ (o.getDebugValue(), "");
    ASSERT_EQ (o.getNumChildElements(), 3);

    struct Expected { const char* name; const char* type; const char* value; int numChildren; };
    // Names are relative to the parent through the %PARENT% token. An array member shows its count
    // in the type and leaves its value empty, as its elements are listed as children.
    const Expected expected[] = { { "%PARENT%.a", "int", "4", 0 }, { "%PARENT%.b", "float[2]", "", 2 },
                                  { "%PARENT%.c", "bool", "0", 0 } };

    for (int i = 0; i < 3; ++i)
    {
        auto entry = o.getChildElement (i);
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->getTextForName(), juce::String (expected[i].name));
        EXPECT_EQ (entry->getTextForDataType(), juce::String (expected[i].type));
        EXPECT_EQ (entry->getTextForValue(), juce::String (expected[i].value));
        EXPECT_EQ (entry->getNumChildElements(), expected[i].numChildren);
    }

    auto* b = o.getMember ("b");
    EXPECT_EQ (b->getObjectName().toString(), "FixObjectMember");
    auto element = b->getChildElement (1);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTextForName(), "%PARENT%[1]");
    EXPECT_EQ (element->getTextForValue(), "1.5");
    // An index past the last element gives null instead of an entry.
    EXPECT_EQ (b->getChildElement (2), nullptr);
}

TEST (FixObjectFactory, TypeNamesOfFactoryArrayAndStack)
{
    auto f = makeFactory (makePrototype ({ { "a", 1 } }));
    EXPECT_EQ (f->getObjectName().toString(), "FixObjectFactory");
    EXPECT_EQ (dynamic_cast<DebugableObjectBase*> (f->createArray (2).getObject())->getObjectName().toString(), "FixObjectArray");
    EXPECT_EQ (dynamic_cast<DebugableObjectBase*> (f->createStack (2).getObject())->getObjectName().toString(), "FixObjectStack");
}

} // namespace fixobj_layout_tests
} // namespace orvo

namespace orvo
{
namespace fixobj_layout_tests
{

TEST (FixObjectArray, JsonTextListsTheElementsInUse)
{
    auto f = makeFactory (makePrototype ({ { "x", 3 } }));
    auto stackValue = f->createStack (3);
    auto* st = dynamic_cast<fixobj::Stack*> (stackValue.getObject());
    ASSERT_NE (st, nullptr);

    juce::MemoryOutputStream empty;
    // The stack has room for three objects but holds none, so the list is empty. Unused slots
    // never reach the text.
    st->writeAsJSON (empty, 0, true, 3);
    EXPECT_EQ (empty.toString(), "[ ] ");

    auto o = f->create();
    objectOf (o).assign ("x", 5);
    st->insert (o);

    juce::MemoryOutputStream one;
    st->writeAsJSON (one, 0, true, 3);
    EXPECT_EQ (one.toString(), "[ { \"x\": 5 } ] ");

    auto arrayValue = f->createArray (2);
    juce::MemoryOutputStream two;
    dynamic_cast<fixobj::Array*> (arrayValue.getObject())->writeAsJSON (two, 0, true, 3);
    // Unlike the stack, a plain array counts all its elements as used, so both appear with the
    // default 3. The space before the comma is the one that ends each object's one-line text.
    EXPECT_EQ (two.toString(), "[ { \"x\": 3 } ,{ \"x\": 3 } ] ");
}

TEST (FixObjectArray, DebuggerShowsEverySlotAlsoOfAStackAndNothingOnceGone)
{
    auto f = makeFactory (makePrototype ({ { "x", 3 } }));
    auto stackValue = f->createStack (3);
    auto* st = dynamic_cast<fixobj::Stack*> (stackValue.getObject());

    EXPECT_EQ (st->size(), 0);
    // The debugger lists by capacity, not by use: size() is 0, but all three slots have an entry.
    ASSERT_EQ (st->getNumChildElements(), 3);

    auto entry = st->getChildElement (2);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->getTextForName(), "%PARENT%[2]");
    EXPECT_EQ (st->getChildElement (3), nullptr);
    EXPECT_EQ (f->getNumChildElements(), 1);
}

} // namespace fixobj_layout_tests
} // namespace orvo
