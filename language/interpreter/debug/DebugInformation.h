#pragma once

#include "language/interpreter/debug/DebugInformationBase.h"

namespace orvo
{

/** The common base of the engine's debug entries: an entry with a fixed category (register,
    constant, inline function...) whose data-type column shows the category's name.
*/
class DebugInformation  : public DebugInformationBase
{
public:
    /** The categories of the engine's debug list. */
    enum Type
    {
        RegisterVariables = 0,
        Variables,
        Constants,
        InlineFunction,
        Globals,
        Callback,
        ApiObject,
        ExternalFunction,
        Namespace,
        numTypes
    };

    explicit DebugInformation (int category) : type (category) {}

    /** "Register", "Variables", ... ; empty for the API category and unknown numbers. */
    static juce::String getTextForCategory (int category);

    int getType() const override                                 { return type; }
    juce::String getTextForType() const override;
    juce::String getTextForDataType() const override             { return getTextForCategory (type); }
    juce::String getCodeToInsert() const override                { return getTextForName(); }
    juce::AttributedString getDescription() const override       { return DebugableObjectBase::createEmptyDescription(); }

    /** The object's own popup first; else, for an array or a plain object, the read-only JSON
        view of the value (buffers and objects inside shown as texts) titled "Show Array: " or
        "Show Object: " and the name. The caller owns it. Values that are buffers, or hold
        them, get the buffer plot when one is installed.
    */
    juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* c) override;

    /** Makes the read-only JSON view of a value with a title, as a 500 x 500 component. The
        engine has no views: the interface side installs it once; without it no view is made.
    */
    using ValueViewerFactory = juce::Component* (*) (const juce::var& valueToShow, const juce::String& title);
    static void setValueViewerFactory (ValueViewerFactory f) noexcept;

    /** Makes the plot of a value that is or holds buffers, for the entry clicked in a
        component; installed by the script editor's side like the value viewer.
    */
    using BufferViewerFactory = juce::Component* (*) (DebugInformation& entry, juce::Component* clicked);
    static void setBufferViewerFactory (BufferViewerFactory f) noexcept;

    static constexpr int valueViewerSize = 500;

private:
    const int type;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugInformation)
};

} // namespace orvo
