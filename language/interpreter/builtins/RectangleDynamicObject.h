#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "language/interpreter/debug/DebugableObjectBase.h"

#include <functional>
#include <map>

namespace orvo
{

/** The script's rectangle value: four doubles (x, y, width, height) and the methods that cut,
    move, resize and combine areas. Scripts make one with the global Rectangle function. The
    methods come from one table that every rectangle object shares; it exists while at least one
    rectangle object does. The properties x, y, width and height read and write the rectangle,
    and no other property can be added. The subscripts 0 to 3 stand for the same four (r[1] is y;
    the subscript is read as an integer), so that a rectangle can stand where an array
    [x, y, w, h] does; a subscript outside 0 .. 3 reads undefined and writes nothing.

    Scripts get exactly this class (ScriptingObjects::ScriptRectangle names it): the interpreter
    calls its methods from the shared table after one exact type test.
*/
class RectangleDynamicObject  : public juce::DynamicObject,
                                public DebugableObjectBase
{
public:
    using Area = juce::Rectangle<double>;
    using Method = std::function<juce::var (const juce::var::NativeFunctionArgs&)>;
    using MethodMap = std::map<juce::Identifier, Method>;

    explicit RectangleDynamicObject (Area initialArea = {});
    ~RectangleDynamicObject() override;

    Area getArea() const noexcept                   { return area; }
    void setArea (Area newArea) noexcept            { area = newArea; }

    //==============================================================================
    /** Calls the method of that name with the call's arguments; undefined for a name that is
        not in the table.
    */
    juce::var callMethod (const juce::Identifier& name, const juce::var::NativeFunctionArgs& args);

    bool hasMethod (const juce::Identifier& name) const override;
    juce::var invokeMethod (juce::Identifier name, const juce::var::NativeFunctionArgs& args) override;

    const juce::var& getProperty (const juce::Identifier& name) const override;
    void setProperty (const juce::Identifier& name, const juce::var& value) override;
    bool hasProperty (const juce::Identifier& name) const override;

    juce::DynamicObject::Ptr clone() override;

    //==============================================================================
    /** "Rectangle", the type the debug views show. */
    static juce::Identifier getStaticObjectName();
    juce::Identifier getObjectName() const override     { return getStaticObjectName(); }

    /** x, y, width or height for 0 to 3; undefined otherwise. */
    juce::var getAssignedValue (int index) const;

    /** Sets x, y, width or height for 0 to 3; ignores other indices. */
    void assign (int index, const juce::var& newValue);

    /** Sets the property; true when the name is one of the four. */
    bool assign (const juce::Identifier& name, const juce::var& newValue);

    /** The four numbers separated by single blanks, as the debug views show them. */
    juce::String getDebugValue() const override;

    //==============================================================================
    /** The table of the thirty-six registrations, in their order. */
    static MethodMap createMethodMap();

    /** The table the live rectangle objects share, or none while no rectangle object exists. */
    static const MethodMap* getSharedMethodTable();

    /** A new rectangle object like the call's this-object, with the given rectangle. */
    static juce::var cloneWithRectangle (const juce::var::NativeFunctionArgs& args, Area newArea);

    /** Four numbers, one rectangle object or one array of four numbers; false otherwise, and
        the rectangle untouched.
    */
    static bool getRectangleArgument (const juce::var::NativeFunctionArgs& args, Area& result);

    /** The rectangle object of a value, or none. */
    static RectangleDynamicObject* fromVar (const juce::var& v) noexcept;

    /** The global Rectangle function: a new rectangle from the arguments (the empty rectangle
        when they give none).
    */
    static juce::var create (const juce::var::NativeFunctionArgs& args);

private:
    /** The subscript a name stands for (a number's text, read as an integer), or -1. */
    static int toSubscript (const juce::Identifier& name);

    Area area;
    MethodMap* methods = nullptr;
    mutable juce::var propertyValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RectangleDynamicObject)
};

namespace ScriptingObjects
{
    /** The rectangle value that scripts get. */
    using ScriptRectangle = RectangleDynamicObject;
}

} // namespace orvo
