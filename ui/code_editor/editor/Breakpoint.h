#pragma once

#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

/** A breakpoint the user set in the gutter. It stops nothing itself: before a script is
    compiled its owner asks the gutter to rewrite the source, and each breakpoint's line then
    carries the statements that stop, print, flash or profile. Its settings are values, so the
    gutter hears every change; its position follows edits.
*/
class Breakpoint  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Breakpoint>;

    /** A profiling breakpoint moves up to the nearest row with a '{' and is named after it. */
    Breakpoint (juce::Value::Listener* listener, int row, bool isProfiling, const juce::CodeDocument& doc);
    ~Breakpoint() override;

    int getLineNumber() const { return position.getLineNumber(); }

    /** The condition when it is used, else "true". */
    juce::String getCondition() const;

    /** The condition text is not "true", used or not. */
    bool hasCondition() const;

    /** A diamond with a condition, a circle without, in the unit square. */
    void createMarkerPath (juce::Path& p) const;

    /** The line with the statements of this breakpoint. */
    juce::String getInjectedCode (const juce::String& lineCode) const;

    juce::Value condition { juce::var ("true") };
    juce::Value useCondition { juce::var (true) };
    juce::Value enabled { juce::var (true) };
    juce::Value logExpression;
    juce::Value breakWhenHit { juce::var (true) };
    juce::Value blinkWhenHit { juce::var (false) };
    const bool isProfiling;
    juce::CodeDocument::Position position;

private:
    juce::Value::Listener* listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Breakpoint)
};

} // namespace mcl
