#pragma once

#include "scripting/broadcasters/BroadcasterItems.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "ui/controls/ComponentWithPreferredSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{
class MainController;

namespace ScriptingObjects
{

/** The bodies that show an item's data in the broadcaster map. Each has a creator that looks
    at an item's data value and makes the body when it recognises it (none otherwise), and a
    preferred size for the map's layout. The ones that follow a live value poll it on the
    controller's interface updater and flash while it changes. Message thread.
*/
struct BroadcasterMapBody
{
    /** A flash that a change lights fully and every tick dims by 0.05. */
    struct Blink
    {
        static constexpr float decayPerTick = 0.05f;

        void trigger() noexcept                 { alpha = 1.0f; }

        /** Dims the flash; true while it changed (the body repaints). */
        bool decay() noexcept;

        float alpha = 0.0f;
    };

    /** The font of the bodies' texts. */
    static juce::Font getFont();

    /** The left square of the area: its side is the smaller of width and height. */
    static juce::Rectangle<float> leftSquare (juce::Rectangle<float> area);

    /** The "goto" button of the bodies that stand for a script place: an arrow icon that does
        nothing when clicked.
    */
    static std::unique_ptr<juce::ShapeButton> createGotoButton();
};

//==============================================================================
/** One parameter of a module a module-parameter source watches: its name and value, flashing
    when the value changes.
*/
class ParameterConnection  : public juce::Component,
                             public ComponentWithPreferredSize,
                             public PooledUIUpdater::SimpleTimer
{
public:
    ParameterConnection (PooledUIUpdater* updater, Processor* processor, int parameterIndex);

    /** "id.parameter: value" with the value to one decimal; empty once the module is gone. */
    juce::String getText() const;

    int getPreferredWidth() const override;
    int getPreferredHeight() const override                     { return 24; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    const BroadcasterMapBody::Blink& getBlink() const noexcept  { return blink; }

private:
    juce::WeakReference<Processor> processor;
    int parameterIndex;
    float lastValue = 0.0f;
    BroadcasterMapBody::Blink blink;
};

/** The watched parameters of one module, one row each, in a vertical list. */
class ModuleConnectionViewer  : public juce::Component,
                                public ComponentWithPreferredSize
{
public:
    static constexpr int topMargin = 10;

    /** From { processorId, parameterIds }: none when no module has the id or the ids are no
        array; ids the module does not know are left out.
    */
    static std::unique_ptr<ModuleConnectionViewer> create (MainController* mc, const juce::var& value);

    ModuleConnectionViewer (PooledUIUpdater* updater, Processor* processor, const juce::Array<int>& parameterIndexes);

    int getPreferredWidth() const override;
    int getPreferredHeight() const override;
    int getNumRows() const noexcept                             { return rows.size(); }
    ParameterConnection* getRow (int index) const noexcept      { return rows[index]; }

    void resized() override;

private:
    juce::OwnedArray<ParameterConnection> rows;
};

/** The processing specs: the value only, nothing drawn. */
class SpecViewer  : public juce::Component,
                    public ComponentWithPreferredSize
{
public:
    explicit SpecViewer (const juce::var& v) : value (v) {}

    static std::unique_ptr<SpecViewer> create (const juce::var& v)  { return std::make_unique<SpecViewer> (v); }

    int getPreferredWidth() const override                      { return 128; }
    int getPreferredHeight() const override                     { return 50; }

    const juce::var value;
};

/** A button of a radio-group source: a circle, filled while the button is on, and its text. */
class RadioButtonItem  : public juce::Component,
                         public ComponentWithPreferredSize,
                         public PooledUIUpdater::SimpleTimer
{
public:
    /** From a script component; none for another value. */
    static std::unique_ptr<RadioButtonItem> create (PooledUIUpdater* updater, const juce::var& value);

    RadioButtonItem (PooledUIUpdater* updater, ScriptingApi::Content::ScriptComponent* component);

    int getPreferredWidth() const override                      { return 100; }
    int getPreferredHeight() const override                     { return 28; }

    bool isOn() const noexcept                                  { return on; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

private:
    juce::WeakReference<ConstScriptingObject> component;
    juce::String text;
    bool on = false;
};

/** An engine object that calls the broadcaster back: its name as the script's debug list
    gives it (empty when the list has no entry for it) beside a "goto" button.
*/
class DebugableObjectItem  : public juce::Component,
                             public ComponentWithPreferredSize
{
public:
    /** From a script object that is a debuggable object; none for another value. */
    static std::unique_ptr<DebugableObjectItem> create (OrvoJavascriptEngine* engine, const juce::var& value);

    DebugableObjectItem (OrvoJavascriptEngine* engine, DebugableObjectBase* object);

    const juce::String& getText() const noexcept                { return text; }
    int getPreferredWidth() const override;
    int getPreferredHeight() const override                     { return 28; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String text;
    std::unique_ptr<juce::ShapeButton> gotoButton;
};

/** A script place that calls the broadcaster: a circle that flashes with every call and is
    filled while the call is active, and the method's name.
*/
class CallItem  : public juce::Component,
                  public ComponentWithPreferredSize,
                  public PooledUIUpdater::SimpleTimer
{
public:
    using Item = ScriptBroadcaster::ScriptCallListener::ScriptCallItem;

    /** From a script-call item of the call-place source; none for another value. */
    static std::unique_ptr<CallItem> create (PooledUIUpdater* updater, const juce::var& value);

    CallItem (PooledUIUpdater* updater, Item* item);

    int getPreferredWidth() const override;
    int getPreferredHeight() const override                     { return 24; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ShapeButton& getGotoButton() noexcept                 { return *gotoButton; }
    const BroadcasterMapBody::Blink& getBlink() const noexcept  { return blink; }

private:
    Item::Ptr item;
    std::unique_ptr<juce::ShapeButton> gotoButton;
    bool active = false;
    int callCounter = 0;
    BroadcasterMapBody::Blink blink;
};

/** A component a refresh target acts on: the refresh mode's name and a dot that flashes at
    every refresh.
*/
class RefreshBlinkComponent  : public juce::Component,
                               public ComponentWithPreferredSize,
                               public PooledUIUpdater::SimpleTimer
{
public:
    using RefCountedTime = ScriptBroadcaster::ComponentRefreshItem::RefCountedTime;

    /** From [script component, refresh-time object, mode text]; none for another value. */
    static std::unique_ptr<RefreshBlinkComponent> create (PooledUIUpdater* updater, const juce::var& value);

    RefreshBlinkComponent (PooledUIUpdater* updater, ScriptingApi::Content::ScriptComponent* component,
                           RefCountedTime* time, const juce::String& modeText);

    int getPreferredWidth() const override;
    int getPreferredHeight() const override                     { return 32; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    const BroadcasterMapBody::Blink& getBlink() const noexcept  { return blink; }

private:
    juce::WeakReference<ConstScriptingObject> component;
    juce::ReferenceCountedObjectPtr<RefCountedTime> time;
    juce::int64 lastTime = 0;
    juce::String modeText;
    BroadcasterMapBody::Blink blink;
};

} // namespace ScriptingObjects
} // namespace orvo
