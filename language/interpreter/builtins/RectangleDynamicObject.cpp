/*
 * Implements a rectangle of four doubles that scripts can read and write by property name, by
 * subscript or through methods. A method call looks its name up in one table shared by the live
 * rectangles and runs a function that takes the rectangle from the call's this-object, works on a
 * copy of its area, and then either stores that copy back or wraps a result in a new object. The
 * constructor and destructor count the live objects under a lock, so the table appears with the
 * first rectangle and goes with the last.
 */
#include "language/interpreter/builtins/RectangleDynamicObject.h"

#include <cmath>

namespace orvo
{

namespace RectangleHelpers
{
    using Args = juce::var::NativeFunctionArgs;
    using Area = RectangleDynamicObject::Area;

    // A missing argument counts as 0, so withX() without arguments moves the rectangle to x = 0
    // instead of failing.
    double number (const Args& a, int index)        { return index < a.numArguments ? (double) a.arguments[index] : 0.0; }

    RectangleDynamicObject& self (const Args& a)
    {
        // The table is only reached through a rectangle object's own call.
        return *static_cast<RectangleDynamicObject*> (a.thisObject.getDynamicObject());
    }

    Area areaOf (const Args& a)                     { return self (a).getArea(); }
    juce::var newRect (const Args& a, Area r)       { return RectangleDynamicObject::cloneWithRectangle (a, r); }

    // Reads a point from the first two arguments or from one array of exactly two elements. On
    // false, p is untouched. Further arguments are ignored, so three numbers still give a point
    // made of the first two.
    bool getPoint (const Args& a, juce::Point<double>& p)
    {
        if (a.numArguments >= 2)
        {
            p = { (double) a.arguments[0], (double) a.arguments[1] };
            return true;
        }

        if (a.numArguments == 1)
            if (auto* array = a.arguments[0].getArray(); array != nullptr && array->size() == 2)
            {
                p = { (double) array->getReference (0), (double) array->getReference (1) };
                return true;
            }

        return false;
    }

    // Rounds to the nearest float and widens again, so 0.1 becomes roughly 0.10000000149. Only
    // withAspectRatioLike uses it, and only for the position.
    double toFloatPrecision (double v)              { return (double) (float) v; }

    // Guards the counter and the table pointer below. Both must change under one lock: otherwise
    // one thread could delete the table while another is counting itself in.
    juce::SpinLock tableLock;
    int numLiveRectangles = 0;
    RectangleDynamicObject::MethodMap* sharedTable = nullptr;

    // Function-local statics, so each identifier is created on first use and not during static
    // initialisation. Comparing juce identifiers compares pooled pointers, which keeps the name
    // tests in getProperty and setProperty cheap.
    const juce::Identifier& xId()       { static const juce::Identifier id ("x"); return id; }
    const juce::Identifier& yId()       { static const juce::Identifier id ("y"); return id; }
    const juce::Identifier& widthId()   { static const juce::Identifier id ("width"); return id; }
    const juce::Identifier& heightId()  { static const juce::Identifier id ("height"); return id; }
}

using namespace RectangleHelpers;

//==============================================================================
RectangleDynamicObject::RectangleDynamicObject (Area initialArea)  : area (initialArea)
{
    const juce::SpinLock::ScopedLockType lock (tableLock);

    // The old count is tested, so only the step from 0 to 1 builds the table. createMethodMap()
    // runs while the lock is held and must therefore neither create nor destroy a rectangle:
    // juce's SpinLock is not re-entrant and the thread would wait for itself.
    if (numLiveRectangles++ == 0)
    {
        delete sharedTable;
        sharedTable = new MethodMap (createMethodMap());
    }

    // Keeping the pointer lets method calls skip the lock. It stays valid for this object's whole
    // life, as the object itself holds the count above 0.
    methods = sharedTable;
}

RectangleDynamicObject::~RectangleDynamicObject()
{
    const juce::SpinLock::ScopedLockType lock (tableLock);

    // The new count is tested here, so the last rectangle to go deletes the table. Resetting the
    // pointer makes getSharedMethodTable() report none until another rectangle is built.
    if (--numLiveRectangles == 0)
    {
        delete sharedTable;
        sharedTable = nullptr;
    }
}

// The lock covers only the reading of the pointer. Whoever uses the result must keep at least one
// rectangle alive for as long as it is used.
const RectangleDynamicObject::MethodMap* RectangleDynamicObject::getSharedMethodTable()
{
    const juce::SpinLock::ScopedLockType lock (tableLock);
    return sharedTable;
}

// The functions work on args.thisObject and not on the object whose callMethod runs, so the caller
// has to pass this same rectangle as the this-object.
juce::var RectangleDynamicObject::callMethod (const juce::Identifier& name, const juce::var::NativeFunctionArgs& args)
{
    auto it = methods->find (name);
    return it != methods->end() ? it->second (args) : juce::var::undefined();
}

bool RectangleDynamicObject::hasMethod (const juce::Identifier& name) const
{
    return methods->find (name) != methods->end() || DynamicObject::hasMethod (name);
}

// Replaces juce's lookup of a function stored as a property, since a rectangle stores no
// properties of that kind; the shared table answers instead.
juce::var RectangleDynamicObject::invokeMethod (juce::Identifier name, const juce::var::NativeFunctionArgs& args)
{
    return callMethod (name, args);
}

// The function returns a reference, so each answer is first stored in propertyValue. The next read
// on the same rectangle overwrites it: copy the value before reading a second property.
const juce::var& RectangleDynamicObject::getProperty (const juce::Identifier& name) const
{
    // The engine reads a subscript of an object as the property named by the index's text.
    if (const auto i = toSubscript (name); i >= 0)
        return propertyValue = getAssignedValue (i);

    if (name == xId())          return propertyValue = area.getX();
    if (name == yId())          return propertyValue = area.getY();
    if (name == widthId())      return propertyValue = area.getWidth();
    if (name == heightId())     return propertyValue = area.getHeight();

    return propertyValue = juce::var::undefined();
}

// Subscripts are tried first and go through assign(), which comes back here with one of the four
// names. Writing x or y moves the rectangle and keeps its size; writing width or height keeps the
// position.
void RectangleDynamicObject::setProperty (const juce::Identifier& name, const juce::var& value)
{
    if (const auto i = toSubscript (name); i >= 0)
        assign (i, value);
    else if (name == xId())          area.setX ((double) value);
    else if (name == yId())     area.setY ((double) value);
    else if (name == widthId()) area.setWidth ((double) value);
    else if (name == heightId()) area.setHeight ((double) value);

    // No other property can be added: the object is the four numbers.
}

// Knows the four names only. A subscript such as "1" is not reported here, although getProperty
// and setProperty accept it.
bool RectangleDynamicObject::hasProperty (const juce::Identifier& name) const
{
    return name == xId() || name == yId() || name == widthId() || name == heightId();
}

// Goes through the constructor, so the copy is counted as a live rectangle and gets the shared
// table. Later changes to either object do not reach the other.
juce::DynamicObject::Ptr RectangleDynamicObject::clone()
{
    return new RectangleDynamicObject (area);
}

//==============================================================================
juce::Identifier RectangleDynamicObject::getStaticObjectName()
{
    static const juce::Identifier id ("Rectangle");
    return id;
}

juce::var RectangleDynamicObject::getAssignedValue (int index) const
{
    switch (index)
    {
        case 0:  return area.getX();
        case 1:  return area.getY();
        case 2:  return area.getWidth();
        case 3:  return area.getHeight();
        default: return juce::var::undefined();
    }
}

void RectangleDynamicObject::assign (int index, const juce::var& newValue)
{
    // The order fixes what the subscripts mean and must match getAssignedValue(): 0 is x, 1 is y,
    // 2 is width, 3 is height.
    const juce::Identifier* names[] = { &xId(), &yId(), &widthId(), &heightId() };

    // The call back into setProperty() cannot loop: none of the four names starts with a digit, so
    // toSubscript() gives -1 for them.
    if (juce::isPositiveAndBelow (index, 4))
        setProperty (*names[index], newValue);
}

bool RectangleDynamicObject::assign (const juce::Identifier& name, const juce::var& newValue)
{
    setProperty (name, newValue);
    return hasProperty (name);
}

juce::String RectangleDynamicObject::getDebugValue() const
{
    return area.toString();
}

int RectangleDynamicObject::toSubscript (const juce::Identifier& name)
{
    const auto text = name.toString();

    // A number's text starts with a digit (after its sign): "e", "+" or "." alone are names.
    const auto first = text.startsWithChar ('-') ? text[1] : text[0];

    if (! juce::CharacterFunctions::isDigit (first) || ! text.containsOnly ("0123456789.-+e"))
        return -1;

    // The range is tested on the double, before the cast, because casting a value that does not
    // fit an int is undefined. "2.9" gives 2 and "1e0" gives 1, while "4" and "-1" give -1 and are
    // then treated as ordinary names.
    const auto value = text.getDoubleValue();
    return value >= 0.0 && value < 4.0 ? (int) value : -1;
}

//==============================================================================
RectangleDynamicObject* RectangleDynamicObject::fromVar (const juce::var& v) noexcept
{
    // A value that holds no object gives a null pointer, which dynamic_cast passes on, so numbers,
    // texts and arrays all end as null here, as do objects of other classes.
    return dynamic_cast<RectangleDynamicObject*> (v.getObject());
}

juce::var RectangleDynamicObject::cloneWithRectangle (const juce::var::NativeFunctionArgs& args, Area newArea)
{
    if (auto* r = fromVar (args.thisObject))
    {
        auto copy = r->clone();
        static_cast<RectangleDynamicObject*> (copy.get())->setArea (newArea);
        // The var takes its own reference to the object, so the rectangle survives when the local
        // pointer goes out of scope.
        return juce::var (copy.get());
    }

    return juce::var (new RectangleDynamicObject (newArea));
}

// The number of arguments decides how they are read: four are taken as x, y, width, height, and
// one must be a rectangle or an array of four. Callers rely on result keeping its old value on
// false.
bool RectangleDynamicObject::getRectangleArgument (const juce::var::NativeFunctionArgs& args, Area& result)
{
    if (args.numArguments == 4)
    {
        result = { (double) args.arguments[0], (double) args.arguments[1], (double) args.arguments[2], (double) args.arguments[3] };
        return true;
    }

    if (args.numArguments == 1)
    {
        if (auto* r = fromVar (args.arguments[0]))
        {
            result = r->getArea();
            return true;
        }

        if (auto* array = args.arguments[0].getArray(); array != nullptr && array->size() == 4)
        {
            result = { (double) array->getReference (0), (double) array->getReference (1),
                       (double) array->getReference (2), (double) array->getReference (3) };
            return true;
        }
    }

    return false;
}

juce::var RectangleDynamicObject::create (const juce::var::NativeFunctionArgs& args)
{
    Area r;
    // The answer can be ignored: when the arguments fit no form, r keeps its default of four
    // zeros.
    getRectangleArgument (args, r);
    return juce::var (new RectangleDynamicObject (r));
}

//==============================================================================
RectangleDynamicObject::MethodMap RectangleDynamicObject::createMethodMap()
{
    MethodMap m;
    // Assigning through the map's subscript means that a later registration under the same name
    // replaces the earlier one.
    auto add = [&m] (const char* name, Method f) { m[juce::Identifier (name)] = std::move (f); };

    // Cuts a strip off and returns it, while the object keeps the rest. With (0, 0, 100, 100),
    // removeFromTop(30) returns (0, 0, 100, 30) and leaves (0, 30, 100, 70). areaOf() gives a
    // copy, so without setArea() the object would stay uncut. juce limits the strip to the size
    // that is there. The three functions below do the same for the other sides.
    add ("removeFromTop", [] (const Args& a)
    {
        auto r = areaOf (a);
        const auto removed = r.removeFromTop (number (a, 0));
        self (a).setArea (r);
        return newRect (a, removed);
    });

    add ("removeFromLeft", [] (const Args& a)
    {
        auto r = areaOf (a);
        const auto removed = r.removeFromLeft (number (a, 0));
        self (a).setArea (r);
        return newRect (a, removed);
    });

    add ("removeFromRight", [] (const Args& a)
    {
        auto r = areaOf (a);
        const auto removed = r.removeFromRight (number (a, 0));
        self (a).setArea (r);
        return newRect (a, removed);
    });

    add ("removeFromBottom", [] (const Args& a)
    {
        auto r = areaOf (a);
        const auto removed = r.removeFromBottom (number (a, 0));
        self (a).setArea (r);
        return newRect (a, removed);
    });

    add ("withX",           [] (const Args& a) { return newRect (a, areaOf (a).withX (number (a, 0))); });
    add ("withY",           [] (const Args& a) { return newRect (a, areaOf (a).withY (number (a, 0))); });
    // withLeft and withRight move one edge and keep the opposite one, unlike withX, which moves
    // the whole area: (10, 0, 100, 50) becomes (20, 0, 90, 50) with withLeft(20), but (20, 0, 100,
    // 50) with withX(20).
    add ("withLeft",        [] (const Args& a) { return newRect (a, areaOf (a).withLeft (number (a, 0))); });
    add ("withRight",       [] (const Args& a) { return newRect (a, areaOf (a).withRight (number (a, 0))); });
    add ("withBottom",      [] (const Args& a) { return newRect (a, areaOf (a).withBottom (number (a, 0))); });
    // Moves the area so that its bottom edge lands on the value and keeps the height, where
    // withBottom changes the height: (0, 0, 100, 50) with 80 gives (0, 30, 100, 50) here and (0,
    // 0, 100, 80) there.
    add ("withBottomY",     [] (const Args& a) { return newRect (a, areaOf (a).withBottomY (number (a, 0))); });
    add ("withWidth",       [] (const Args& a) { return newRect (a, areaOf (a).withWidth (number (a, 0))); });
    add ("withHeight",      [] (const Args& a) { return newRect (a, areaOf (a).withHeight (number (a, 0))); });
    add ("withCentre",      [] (const Args& a) { return newRect (a, areaOf (a).withCentre ({ number (a, 0), number (a, 1) })); });
    add ("withSize",        [] (const Args& a) { return newRect (a, areaOf (a).withSize (number (a, 0), number (a, 1))); });
    add ("withSizeKeepingCentre", [] (const Args& a) { return newRect (a, areaOf (a).withSizeKeepingCentre (number (a, 0), number (a, 1))); });
    add ("translated",      [] (const Args& a) { return newRect (a, areaOf (a).translated (number (a, 0), number (a, 1))); });
    // The trimming functions return what is left and do not change the object, whereas the
    // removeFrom functions return the strip and do change it.
    add ("withTrimmedBottom", [] (const Args& a) { return newRect (a, areaOf (a).withTrimmedBottom (number (a, 0))); });
    add ("withTrimmedLeft", [] (const Args& a) { return newRect (a, areaOf (a).withTrimmedLeft (number (a, 0))); });
    add ("withTrimmedRight", [] (const Args& a) { return newRect (a, areaOf (a).withTrimmedRight (number (a, 0))); });
    add ("withTrimmedTop",  [] (const Args& a) { return newRect (a, areaOf (a).withTrimmedTop (number (a, 0))); });

    add ("scaled", [] (const Args& a) -> juce::var
    {
        // With any other number of arguments the result is the same object and not a copy, so
        // changing the result changes this rectangle too. constrainedWithin, getUnion and
        // getIntersection do likewise when their argument is no rectangle.
        if (a.numArguments != 1 && a.numArguments != 2)
            return a.thisObject;

        const auto sx = (float) number (a, 0);
        const auto sy = a.numArguments == 2 ? (float) number (a, 1) : sx;
        // The scaling is about the origin, so the position is scaled with the size: (10, 20, 30,
        // 40) scaled by 2 gives (20, 40, 60, 80).
        return newRect (a, areaOf (a).transformedBy (juce::AffineTransform::scale (sx, sy)));
    });

    add ("setPosition", [] (const Args& a)
    {
        self (a).setArea (areaOf (a).withPosition (number (a, 0), number (a, 1)));
        return juce::var::undefined();
    });

    auto setSize = [] (const Args& a)
    {
        auto r = areaOf (a);
        r.setSize (number (a, 0), number (a, 1));
        self (a).setArea (r);
        return juce::var::undefined();
    };

    add ("setSize", setSize);

    add ("setCentre", [] (const Args& a)
    {
        auto r = areaOf (a);
        r.setCentre (number (a, 0), number (a, 1));
        self (a).setArea (r);
        return juce::var::undefined();
    });

    add ("constrainedWithin", [] (const Args& a) -> juce::var
    {
        Area other;

        if (! getRectangleArgument (a, other))
            return a.thisObject;

        return newRect (a, areaOf (a).constrainedWithin (other));
    });

    add ("contains", [] (const Args& a) -> juce::var
    {
        Area other;

        // The rectangle forms are tried before the point forms. Four numbers or an array of four
        // test a whole area; two numbers or an array of two fall through to the point test.
        if (getRectangleArgument (a, other))
            return areaOf (a).contains (other);

        juce::Point<double> p;

        if (getPoint (a, p))
            return areaOf (a).contains (p);

        return false;
    });

    add ("intersects", [] (const Args& a) -> juce::var
    {
        Area other;
        return getRectangleArgument (a, other) && areaOf (a).intersects (other);
    });

    add ("getUnion", [] (const Args& a) -> juce::var
    {
        Area other;

        if (! getRectangleArgument (a, other))
            return a.thisObject;

        return newRect (a, areaOf (a).getUnion (other));
    });

    add ("getIntersection", [] (const Args& a) -> juce::var
    {
        Area other;

        if (! getRectangleArgument (a, other))
            return a.thisObject;

        // The other rectangle clipped to this one; without overlap it keeps its position and
        // gets a width or height of 0 or less.
        const auto r = areaOf (a);
        const auto nx = juce::jmax (r.getX(), other.getX());
        const auto nw = juce::jmin (r.getRight(), other.getRight()) - nx;

        // Example: (0, 0, 10, 10) with the other at (20, 5, 5, 5) has nx = 20 and nw = 10 - 20 =
        // -10, which gives (20, 5, -10, 5). The height is still the other's own, as the vertical
        // part has not been computed yet.
        if (nw <= 0.0)
            return newRect (a, { other.getX(), other.getY(), nw, other.getHeight() });

        const auto ny = juce::jmax (r.getY(), other.getY());
        const auto nh = juce::jmin (r.getBottom(), other.getBottom()) - ny;

        // Here the width is already clipped: (0, 0, 10, 10) with the other at (5, 20, 10, 10) has
        // nw = 5 and nh = 10 - 20 = -10, which gives (5, 20, 5, -10).
        if (nh <= 0.0)
            return newRect (a, { other.getX(), other.getY(), nw, nh });

        return newRect (a, { nx, ny, nw, nh });
    });

    add ("toString", [] (const Args& a) -> juce::var { return areaOf (a).toString(); });
    add ("isEmpty", [] (const Args& a) -> juce::var { return areaOf (a).isEmpty(); });

    add ("toArray", [] (const Args& a) -> juce::var
    {
        const auto r = areaOf (a);
        return juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    });

    // One argument applies to both axes, two apply to x and y. The amount comes off each side, so
    // a width of 50 reduced by 10 becomes 30; juce stops at 0. Any other number of arguments gives
    // an unchanged copy, not the object itself.
    add ("reduced", [] (const Args& a)
    {
        const auto r = areaOf (a);

        if (a.numArguments == 1)    return newRect (a, r.reduced (number (a, 0)));
        if (a.numArguments == 2)    return newRect (a, r.reduced (number (a, 0), number (a, 1)));

        return newRect (a, r);
    });

    add ("expanded", [] (const Args& a)
    {
        const auto r = areaOf (a);

        if (a.numArguments == 1)    return newRect (a, r.expanded (number (a, 0)));
        if (a.numArguments == 2)    return newRect (a, r.expanded (number (a, 0), number (a, 1)));

        return newRect (a, r);
    });

    add ("withAspectRatioLike", [] (const Args& a)
    {
        const auto r = areaOf (a);
        Area other;

        if (! getRectangleArgument (a, other))
            return newRect (a, r);

        // Height over width, so a value above 1 means a tall shape. From a 100 x 200 argument the
        // ratio is 2, and (0, 0, 300, 100) becomes (125, 0, 50, 100): the height is kept and w =
        // 100 / 2.
        const auto ratio = other.getHeight() / other.getWidth();
        Area result;

        if (ratio > 1.0)
        {
            const auto w = r.getHeight() / ratio;
            result = { r.getX() + std::abs (w - r.getWidth()) * 0.5, r.getY(), w, r.getHeight() };
        }
        else
        {
            // Wide and square shapes keep the width: a 200 x 100 argument has the ratio 0.5 and
            // turns (0, 0, 100, 100) into (0, 25, 100, 50).
            const auto h = r.getWidth() * ratio;
            result = { r.getX(), r.getY() + std::abs (h - r.getHeight()) * 0.5, r.getWidth(), h };
        }

        result.setPosition (toFloatPrecision (result.getX()), toFloatPrecision (result.getY()));
        return newRect (a, result);
    });

    add ("setSize", setSize);   // registered twice; the map keeps one entry
    return m;
}

} // namespace orvo
