#pragma once

#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "language/interpreter/debug/ComponentForDebugInformation.h"
#include "engine/foundation/notification/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{
namespace ScriptingObjects
{

/** The broadcaster in the script debugger: one row per target, the current values in a
    label that a developer can edit to send new ones (the text between the brackets of a
    JSON array), a reset and a breakpoint button. It follows the broadcaster on the
    interface updater's ticks and holds it only weakly; after a recompile it finds the new
    broadcaster under the expression it was opened with. Message thread.
*/
class ScriptBroadcaster::Display  : public juce::Component,
                                    public ComponentForDebugInformation,
                                    public PooledUIUpdater::SimpleTimer,
                                    private juce::Label::Listener
{
public:
    /** One target of the broadcaster: its icon and what it calls (its "this" object). */
    class Row  : public juce::Component
    {
    public:
        explicit Row (TargetBase* item);

        /** A text unchanged, an object as one-line JSON, a debuggable object by its debug
            name, "Dangling" once the target is gone.
        */
        juce::String getText() const;

        /** Takes getText() as the text that the row paints; the display calls it holding the
            script lock, as the target object is the script's.
        */
        void refreshShownText()                                 { shownText = getText(); }

        /** Whether the icon shows a delayed call that waits. */
        bool showsPendingCall() const;

        void paint (juce::Graphics& g) override;
        void resized() override;

        static constexpr juce::uint32 pendingColour = 0xff90ffb1;

    private:
        juce::WeakReference<TargetBase> item;
        juce::String shownText;
        juce::TextButton enableButton { "enable" }, workspaceButton { "workspace" };
    };

    /** The bodies that show the items' debug children, stacked under the value line. */
    class Bodies  : public juce::Component,
                    public ComponentWithPreferredSize
    {
    public:
        Bodies()                            { setMargins (0, 0, 5, 5); setGap (2); setStretchChildren (false); }
        void resized() override             { layoutChildren(); }
    };

    static constexpr int rowHeight = 28;
    static constexpr int captionWidth = 95;

    Display (PooledUIUpdater* updater, ScriptBroadcaster* broadcaster);
    ~Display() override;

    /** Finds the broadcaster again when it went, rebuilds the rows when the targets changed,
        shows the values unless they are being edited, and lets the flash fade.
    */
    void timerCallback() override;

    /** Takes the broadcaster that the search found again and shows it from scratch. */
    void refresh() override;

    /** The display's icons: "workspace", "reset", "breakpoint", "enable", "delay"; an empty
        path for other names.
    */
    juce::Path createPath (const juce::String& name);
    const juce::StringArray& getIconIds() const noexcept        { return iconIds; }

    /** The values as the label shows them: one-line JSON without the outer brackets. */
    static juce::String getValueText (const juce::Array<juce::var>& values);

    /** Evaluates "[" + text + "]" and sends the result asynchronously; an error goes to
        onInputError.
    */
    void sendInput (const juce::String& text);

    /** Told the error of an input that does not evaluate; shows it in a message box. */
    std::function<void (const juce::String&)> onInputError;

    int getNumRows() const noexcept                             { return rows.size(); }
    Row* getRow (int index) const noexcept                      { return rows[index]; }
    juce::Label& getValueLabel() noexcept                       { return valueLabel; }
    juce::ShapeButton& getResetButton() noexcept                { return resetButton; }
    juce::ShapeButton& getBreakpointButton() noexcept           { return breakpointButton; }
    float getFlashLevel() const noexcept                        { return flash; }
    Bodies& getBodies() noexcept                                { return bodies; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void labelTextChanged (juce::Label* l) override;
    void rebuildRows();

    /** Asks every item for the bodies of its debug children. The caller holds the script lock,
        as the children are the script's values.
    */
    void rebuildBodies();
    void updateSize();

    juce::WeakReference<ScriptBroadcaster> broadcaster;
    juce::OwnedArray<Row> rows;
    Bodies bodies;
    PooledUIUpdater* uiUpdater = nullptr;
    int numItemsInBodies = -1;
    bool rowsOutdated = false;
    juce::StringArray iconIds;
    juce::Label valueLabel;
    juce::ShapeButton resetButton, breakpointButton;
    float flash = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Display)
};

} // namespace ScriptingObjects
} // namespace orvo
