/*
 * Tests script rectangles first through a table of script rows, then directly as ScriptRectangle
 * objects. The rows cover which methods change the rectangle they are called on, which make a new
 * one, and what odd sizes or missing arguments give. The direct tests cover assignment, cloning
 * and the method table that living rectangles share. That table is static state, so the tests that
 * watch its lifetime begin by asserting that no rectangle is left over from an earlier test.
 */
#include "BuiltinCase.h"

#include "language/interpreter/builtins/RectangleDynamicObject.h"

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

// Removing limits the amount to the size on the high side only: taking 30 from the top of a height
// of 20 gives a strip of 20 and leaves y 20 and height 0, while -5 from the left gives a strip of
// width -5 and leaves x -5 and width 15. withSize and withWidth raise negative sizes to 0, but
// setSize and withSizeKeepingCentre keep them. Rectangles that don't meet intersect with a
// negative size: left is max(0, 20) = 20, right is min(10, 24) = 10, so the width is -10. scaled()
// without an argument returns the same object, not a copy.
const BuiltinCase rectangleCases[] = {
    // removing changes the rectangle it is called on
    { "var r = Rectangle(0, 0, 100, 20); var t = r.removeFromTop(30);", "t.toArray().join(\",\") + \"|\" + r.toArray().join(\",\")", "0.0,0.0,100.0,20.0|0.0,20.0,100.0,0.0" },
    { "var r = Rectangle(0, 0, 10, 10); var t = r.removeFromLeft(-5);", "t.toArray().join(\",\") + \"|\" + r.toArray().join(\",\")", "0.0,0.0,-5.0,10.0|-5.0,0.0,15.0,10.0" },
    { "var r = Rectangle(0, 0, 10, 10); var t = r.removeFromRight(3);", "t.toArray().join(\",\") + \"|\" + r.toArray().join(\",\")", "7.0,0.0,3.0,10.0|0.0,0.0,7.0,10.0" },
    { "var r = Rectangle(0, 0, 10, 10); var t = r.removeFromBottom(4);", "t.toArray().join(\",\") + \"|\" + r.toArray().join(\",\")", "0.0,6.0,10.0,4.0|0.0,0.0,10.0,6.0" },

    // the with... family makes new rectangles
    { "var r = Rectangle(10, 20, 30, 40);", "r.withSizeKeepingCentre(-10, 5).toArray().join(\",\")", "30.0,37.5,-10.0,5.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.withSize(-10, 5).toArray().join(\",\")", "10.0,20.0,0.0,5.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.withLeft(20).toArray().join(\",\")", "20.0,20.0,20.0,40.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.withRight(5).toArray().join(\",\")", "5.0,20.0,0.0,40.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.withBottomY(100).toArray().join(\",\")", "10.0,60.0,30.0,40.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.withCentre(0, 0).toArray().join(\",\")", "-15.0,-20.0,30.0,40.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.translated(1, 2).toArray().join(\",\")", "11.0,22.0,30.0,40.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.withTrimmedLeft(5).toArray().join(\",\") + \"|\" + r.withTrimmedTop(50).toArray().join(\",\")", "15.0,20.0,25.0,40.0|10.0,70.0,30.0,0.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.withX().toArray()[0] + \"|\" + r.withX(\"12\").toArray()[0]", "0.0|12.0" },
    { "var r = Rectangle(10, 20, 30, 40); var w = r.withX(0); w.setPosition(5, 5);", "r.toArray().join(\",\")", "10.0,20.0,30.0,40.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.withY(5).toArray().join(\",\")", "10.0,5.0,30.0,40.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.withBottom(50).toArray().join(\",\") + \"|\" + r.withBottom(10).toArray().join(\",\")", "10.0,20.0,30.0,30.0|10.0,10.0,30.0,0.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.withLeft(50).toArray().join(\",\") + \"|\" + r.withRight(50).toArray().join(\",\")", "50.0,20.0,0.0,40.0|10.0,20.0,40.0,40.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.withWidth(-3).toArray().join(\",\") + \"|\" + r.withHeight(7).toArray().join(\",\")", "10.0,20.0,0.0,40.0|10.0,20.0,30.0,7.0" },
    { "var r = Rectangle(10, 20, 30, 40);", "r.withTrimmedBottom(50).toArray().join(\",\") + \"|\" + r.withTrimmedRight(5).toArray().join(\",\")", "10.0,20.0,30.0,0.0|10.0,20.0,25.0,40.0" },

    // setters
    { "var r = Rectangle(0, 0, 10, 10); r.setSize(-3, 4);", "r.toArray().join(\",\")", "0.0,0.0,-3.0,4.0" },
    { "var r = Rectangle(0, 0, 10, 10); r.setCentre(0, 0);", "r.toArray().join(\",\")", "-5.0,-5.0,10.0,10.0" },
    { "var r = Rectangle(0, 0, 10, 10); r.setPosition(3, 4);", "r.toArray().join(\",\")", "3.0,4.0,10.0,10.0" },
    { "var r = Rectangle(1, 2, 3, 4); r.x = 7;", "r.x + \",\" + r.y + \",\" + r.width + \",\" + r.height", "7.0,2.0,3.0,4.0" },

    // scaled
    { "var r = Rectangle(1, 2, 3, 4);", "r.scaled(2).toArray().join(\",\")", "2.0,4.0,6.0,8.0" },
    { "var r = Rectangle(1, 2, 3, 4);", "r.scaled(-1).toArray().join(\",\")", "-4.0,-6.0,3.0,4.0" },
    { "var r = Rectangle(1, 2, 3, 4); var s = r.scaled(); s.setPosition(9, 9);", "r.toArray().join(\",\")", "9.0,9.0,3.0,4.0" },
    { "var r = Rectangle(10, 0, 10, 10);", "r.scaled(0.1).toArray()[0] == 1.0", "0" },

    // combining
    { "var r = Rectangle(0, 0, 10, 10);", "r.getIntersection(20, 5, 4, 4).toArray().join(\",\")", "20.0,5.0,-10.0,4.0" },
    { "var r = Rectangle(0, 0, 10, 10);", "r.getIntersection([5, 20, 10, 4]).toArray().join(\",\")", "5.0,20.0,5.0,-10.0" },
    { "var r = Rectangle(0, 0, 10, 10);", "r.getIntersection(Rectangle(5, 5, 10, 10)).toArray().join(\",\")", "5.0,5.0,5.0,5.0" },
    { "var r = Rectangle(0, 0, 10, 10);", "r.getUnion(20, 20, 0, 5).toArray().join(\",\")", "0.0,0.0,10.0,10.0" },
    { "var r = Rectangle(0, 0, 10, 10);", "r.getUnion([1, 2, 3]) == r", "1" },
    { "var r = Rectangle(0, 0, 10, 10);", "r.getUnion(5, 5, 10, 10).toArray().join(\",\")", "0.0,0.0,15.0,15.0" },
    { "var r = Rectangle(0, 0, 10, 10);", "r.constrainedWithin(5, 5, 4, 20).toArray().join(\",\")", "5.0,5.0,4.0,10.0" },
    { "var r = Rectangle(10, 10, 5, 5);", "r.constrainedWithin(0, 0, 12, 12).toArray().join(\",\")", "7.0,7.0,5.0,5.0" },
    { "var r = Rectangle(0, 0, 10, 10);", "(r.constrainedWithin(1) == r) + \",\" + (r.getIntersection(1, 2) == r)", "1,1" },
    { "var r = Rectangle(0, 0, 0, 0);", "r.getUnion(1, 2, 3, 4).toArray().join(\",\")", "1.0,2.0,3.0,4.0" },
    { "var r = Rectangle(0, 0, 10, 10);", "r.intersects(1, 1, 0, 5) + \",\" + r.contains(Rectangle(1, 1, 2, 2)) + \",\" + r.contains([1, 1, 20, 2])", "0,1,0" },
    { "var r = Rectangle(0, 0, 10, 10); var u = r.getUnion(5, 5, 1, 1); u.setPosition(3, 3);", "r.toArray().join(\",\")", "0.0,0.0,10.0,10.0" },

    // tests
    { "var r = Rectangle(0, 0, 10, 10);", "r.contains(5, 5) + \",\" + r.contains(10, 5) + \",\" + r.contains(0, 0, 10, 10) + \",\" + r.contains([2, 3]) + \",\" + r.contains(5, 5, 99)", "1,0,1,1,1" },
    { "var r = Rectangle(0, 0, 10, 10);", "r.contains()", "0" },
    { "var r = Rectangle(0, 0, 10, 10);", "r.intersects(10, 0, 5, 5) + \",\" + r.intersects(5, 5, 5, 5) + \",\" + r.intersects(1)", "0,1,0" },
    { "var r = Rectangle(0, 0, 0, 10);", "r.isEmpty()", "1" },
    { "var r = Rectangle(0, 0, 10, 10); r[2] = -3;", "r.isEmpty() + \",\" + Rectangle(0, 0, 10, -0.5).isEmpty() + \",\" + Rectangle(0, 0, 0.5, 0.5).isEmpty()", "1,1,0" },
    { "var r = Rectangle(-1.5, 0.25, 1e-3, 100000);", "r.toString()", "-1.5 0.25 0.001 100000" },

    // reduced, expanded, aspect ratio
    { "var r = Rectangle(0, 0, 10, 10);", "r.reduced(2).toArray().join(\",\") + \"|\" + r.reduced(1, 6).toArray().join(\",\") + \"|\" + r.reduced().toArray().join(\",\")", "2.0,2.0,6.0,6.0|1.0,6.0,8.0,0.0|0.0,0.0,10.0,10.0" },
    { "var r = Rectangle(0, 0, 10, 10);", "r.expanded(2).toArray().join(\",\") + \"|\" + r.expanded(1, 2).toArray().join(\",\")", "-2.0,-2.0,14.0,14.0|-1.0,-2.0,12.0,14.0" },
    { "var r = Rectangle(0, 0, 200, 200);", "r.withAspectRatioLike(0, 0, 100, 50).toArray().join(\",\")", "0.0,50.0,200.0,100.0" },
    { "var r = Rectangle(0, 0, 200, 200);", "r.withAspectRatioLike([0, 0, 50, 100]).toArray().join(\",\")", "50.0,0.0,100.0,200.0" },
    { "var r = Rectangle(0.1, 0, 200, 200);", "r.withAspectRatioLike(0, 0, 100, 50).toArray()[0] == 0.1", "0" },
    { "var r = Rectangle(0, 0, 200, 200);", "r.withAspectRatioLike(1, 2).toArray().join(\",\")", "0.0,0.0,200.0,200.0" },

    // construction and unknown names
    { "var r = Rectangle([1, 2, 3, 4]);", "r.toArray().join(\",\")", "1.0,2.0,3.0,4.0" },
    { "var r = Rectangle();", "r.toArray().join(\",\")", "0.0,0.0,0.0,0.0" },
    { "var r = Rectangle(1, 2, 3, 4);", "typeof r.noSuchMethod()", "undefined" },

    // subscripts 0 to 3 stand for x, y, width and height
    { "var r = Rectangle(1, 2, 3, 4);", "r[0] + r[1] * 10 + r[2] * 100 + r[3] * 1000", "4321.0" },
    { "var r = Rectangle(1, 2, 3, 4); r[1] = 7; r[3] = \"9\";", "r.toString()", "1 7 3 9" },
    { "var r = Rectangle(1, 2, 3, 4); var i = 2.7;", "r[i]", "3.0" },
    { "var r = Rectangle(1, 2, 3, 4); r[4] = 5; r[-1] = 5;", "r.toString() + \"|\" + typeof r[4]", "1 2 3 4|undefined" },
    { "var r = Rectangle(0, 0, 10, 10).removeFromTop(4);", "r[3]", "4.0" },
    { "var r = Rectangle(0, 0, 10, 10).withX(3);", "r[0]", "3.0" },

    // the object is its four numbers: other names are neither stored nor read
    { "var r = Rectangle(1, 2, 3, 4); r.colour = 5;", "typeof r.colour", "undefined" },
    { "var r = Rectangle(1, 2, 3, 4); r.x = \"8\";", "r.x", "8.0" },
    { "var r = Rectangle(1, 2, 3, 4); r.e = 9; r[\"+\"] = 9; r[\".\"] = 9;", "r.toString() + \"|\" + typeof r.e + typeof r[\"-\"]",
      "1 2 3 4|undefinedundefined" },
};

// Each row runs in its own engine, so the r of one row cannot leak into the next.
TEST (RectangleDynamicObject, MethodsAnswerAsTheirTableSays)
{
    expectBuiltinCases (rectangleCases);
}

// Index and name are two ways to the same four numbers, so the debug text after both kinds of
// assignment shows them together.
TEST (ScriptRectangle, AssignsByIndexAndNameAndClonesAsItself)
{
    // This rectangle lives on the stack although the class is reference counted. Don't wrap it in
    // a var or a counted pointer here: releasing the last reference would delete a stack object.
    ScriptingObjects::ScriptRectangle r ({ 1.0, 2.0, 3.0, 4.0 });

    r.assign (2, 30);
    // An index outside 0 to 3 is ignored, which the debug text below confirms: 99 doesn't appear
    // in it.
    r.assign (7, 99);
    // Assigning by name answers whether the name was one of the rectangle's own; an unknown name
    // is refused and leaves no property behind.
    EXPECT_TRUE (r.assign ("height", 40));
    EXPECT_FALSE (r.assign ("depth", 5));
    EXPECT_FALSE (r.hasProperty ("depth"));
    // Whole numbers print without a decimal part here, unlike the elements of toArray() in the
    // table, which print as 1.0.
    EXPECT_EQ (r.getDebugValue(), "1 2 30 40");
    // 4 is the first index past height and reads as undefined, not as 0.
    EXPECT_TRUE (r.getAssignedValue (4).isUndefined());
    EXPECT_EQ (ScriptingObjects::ScriptRectangle::getStaticObjectName().toString(), "Rectangle");

    // The copy has to stay in scope, because the raw pointer taken from it below does not keep the
    // clone alive.
    const auto copy = r.clone();
    // The cast fails if clone() gives back a plain object with the same values, which would have
    // lost the rectangle's methods.
    auto* copied = dynamic_cast<ScriptingObjects::ScriptRectangle*> (copy.get());
    ASSERT_NE (copied, nullptr);
    // Changing x of the original to 100 must not show in the clone, so the numbers are copied and
    // not shared.
    r.assign (0, 100);
    EXPECT_EQ (copied->getDebugValue(), "1 2 30 40");
}

// Follows one table through three rectangles: built with the first, reused by the second, freed
// when the second goes, and built again for the third.
TEST (ScriptRectangle, TheMethodTableIsSharedWhileOneRectangleLivesAndBuiltAgainAfterTheLastGoes)
{
    using Rect = ScriptingObjects::ScriptRectangle;
    using RectPtr = juce::ReferenceCountedObjectPtr<Rect>;

    // Calls the method by name with no arguments. The var takes a reference to the rectangle and
    // releases it on return, so r must already be held by a RectPtr; otherwise the release would
    // delete it.
    auto isEmpty = [] (Rect& r)
    {
        const juce::var self (&r);
        return r.callMethod ("isEmpty", juce::var::NativeFunctionArgs (self, nullptr, 0));
    };

    // The sharing can only be checked from a count of zero. A rectangle leaked by another test
    // would keep its table alive and make the later checks meaningless.
    ASSERT_EQ (Rect::getSharedMethodTable(), nullptr) << "a rectangle of another test is still alive";

    // Building the first rectangle builds the table. The raw table pointer kept below is used for
    // comparison only, as it dangles once the last rectangle is gone.
    RectPtr first = new Rect ({ 0.0, 0.0, 0.0, 10.0 });
    const auto* table = Rect::getSharedMethodTable();
    ASSERT_NE (table, nullptr);

    RectPtr second = new Rect ({ 0.0, 0.0, 5.0, 5.0 });
    EXPECT_EQ (Rect::getSharedMethodTable(), table) << "the second rectangle uses the first one's table";

    // The table outlives the rectangle that built it while another one uses it.
    first = nullptr;
    EXPECT_EQ (Rect::getSharedMethodTable(), table);
    // Comparing pointers would not notice a table that was emptied, so a method is run through it
    // as well: 5 by 5 is not empty.
    EXPECT_EQ (isEmpty (*second), juce::var (false));

    // No var or other pointer refers to the second rectangle any more, so this drops the last
    // reference and the table must go with it.
    second = nullptr;
    EXPECT_EQ (Rect::getSharedMethodTable(), nullptr) << "freed with the last rectangle";

    // Only null is tested here, not the address, since a new table may be placed where the old one
    // was. A default rectangle is 0 by 0 and therefore empty. It is released at the end of the
    // test, which leaves no table for the next one.
    RectPtr third = new Rect();
    EXPECT_NE (Rect::getSharedMethodTable(), nullptr) << "built again";
    EXPECT_EQ (isEmpty (*third), juce::var (true));
}

// Two threads share the table and its count without a lock of their own, so building, using and
// freeing it have to be synchronised inside ScriptRectangle.
TEST (ScriptRectangle, ConcurrencyRectanglesMadeAndFreedOnTwoThreadsKeepAWholeTable)
{
    using Rect = ScriptingObjects::ScriptRectangle;
    using RectPtr = juce::ReferenceCountedObjectPtr<Rect>;

    ASSERT_EQ (Rect::getSharedMethodTable(), nullptr) << "a rectangle of another test is still alive";

    // Each thread makes a rectangle, runs one of its methods and frees it, so the count keeps
    // crossing zero while the other thread builds or frees the table.
    std::atomic<int> wrongResults { 0 };

    // The width fixes the expected answer: 0.0 makes an empty rectangle, 5.0 one that isn't. The
    // counter is atomic because both threads add to it.
    auto work = [&wrongResults] (double width)
    {
        for (int i = 0; i < 2000; ++i)
        {
            // The rectangle belongs to this pass alone. Both r and self let go of it at the end of
            // the pass, so a thread holds at most one rectangle and the total count moves between
            // 0 and 2.
            RectPtr r = new Rect ({ 0.0, 0.0, width, 1.0 });
            const juce::var self (r.get());
            const auto empty = r->callMethod ("isEmpty", juce::var::NativeFunctionArgs (self, nullptr, 0));

            // A call that found a missing or half-built table would give something other than the
            // expected bool and be counted here.
            if (empty != juce::var (width == 0.0))
                ++wrongResults;
        }
    };

    // One thread works on empty rectangles and this one on filled ones, so an answer that came
    // from the other thread's object would show up as wrong.
    std::thread scriptThread (work, 0.0);
    work (5.0);
    // The join comes before the checks: until then the other thread may still own a rectangle, and
    // the table could rightly exist.
    scriptThread.join();

    EXPECT_EQ (wrongResults.load(), 0);
    EXPECT_EQ (Rect::getSharedMethodTable(), nullptr) << "freed with the last rectangle of either thread";
}

} // namespace
} // namespace orvo
