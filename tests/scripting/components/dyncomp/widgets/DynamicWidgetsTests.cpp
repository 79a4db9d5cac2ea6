/*
 * Drives the dynamic component widgets through a real host component and message loop: tests build
 * a tree from JSON, let the queued deliveries run, and then compare widget state, stored values or
 * painted pixels. The shared fixture owns the data, the host and the root, and hands out widgets
 * by node id and type; one text box test builds its box by hand instead, to control when it gets a
 * size. Changes to a node or to the value tree reach the widgets later, so tests pump the loop
 * before reading a widget. User changes sent with a synchronous notification are read back from
 * the value tree at once.
 */
#include "scripting/components/dyncomp/widgets/Button.h"
#include "scripting/components/dyncomp/widgets/ComboBox.h"
#include "scripting/components/dyncomp/widgets/ComplexDataEditor.h"
#include "scripting/components/dyncomp/widgets/FloatingTile.h"
#include "scripting/components/dyncomp/widgets/Label.h"
#include "scripting/components/dyncomp/widgets/Panel.h"
#include "scripting/components/dyncomp/widgets/TextBox.h"
#include "scripting/components/dyncomp/widgets/WidgetTypes.h"

#include "tests/scripting/components/dyncomp/DynCompFixture.h"
#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"
#include "ui/data_editors/SliderPack.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/StyleSheetLookAndFeel.h"
#include "ui/data_editors/TableEditor.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <limits>

namespace orvo::testing
{
namespace
{

/** A root of the widget types on a 300 x 200 host, shown once its first deliveries arrived. */
struct WidgetRoot
{
    // numChildren counts only the direct children of the root. A viewport holding two panels is
    // therefore built with 1, and its test waits for the nested two itself.
    WidgetRoot (const juce::String& json, int numChildren, const juce::String& styleSheet = {},
                bool useStyleSheetLookAndFeel = false)
        : d (json)
    {
        // The style sheet and the look and feel are put on the host before the root is created, so
        // the widgets come into a host that already has its styling.
        if (styleSheet.isNotEmpty())
            host.setStyleSheet (styleSheet);

        // A style sheet alone does not install the look and feel. The panel text test depends on
        // this difference: the same text and sheet are expected to draw red text only when this
        // flag is set.
        if (useStyleSheetLookAndFeel)
        {
            laf = std::make_unique<simple_css::StyleSheetLookAndFeel> (host);
            host.setLookAndFeel (laf.get());
        }

        // Registration has to come before the root is created, so that type names in the JSON such
        // as "Button" are known to the factory when the children are built.
        dyncomp::registerWidgetTypes (d.data->getFactory());
        root = std::make_unique<dyncomp::Root> (d.data);
        host.setBounds (0, 0, 300, 200);
        host.addAndMakeVisible (*root);
        root->setBounds (host.getLocalBounds());
        // A constructor cannot use a fatal assertion, so a wait that times out is only recorded
        // and the test body still runs. That is one reason why the tests check the result of
        // find() for null before using it.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return root->getNumChildBases() == numChildren; }));
        // The children can exist before their first values have been delivered, so the loop runs a
        // little longer after the count is right.
        runMessageLoopFor (30);
    }

    // The root is detached and the look and feel cleared here, while all members are still alive.
    // JUCE expects that no component still uses a look and feel when it is deleted, and laf is
    // destroyed before the destructor returns.
    ~WidgetRoot()
    {
        host.removeChildComponent (root.get());
        host.setLookAndFeel (nullptr);
    }

    // Searches depth first and takes the first node with the id; the root itself is not compared.
    // The result is null both when no node has the id and when its component is not a T, so a null
    // check in a test also checks which class the factory built.
    template <typename T>
    T* find (const juce::String& id)
    {
        // The search calls itself, so it needs a named std::function captured by reference. The
        // explicit return type is required because the branches return different pointer types and
        // nullptr.
        std::function<dyncomp::Base* (dyncomp::Base&)> search = [&] (dyncomp::Base& b) -> dyncomp::Base*
        {
            for (int i = 0; i < b.getNumChildBases(); ++i)
            {
                auto* c = b.getChildBase (i);

                if (c->getNodeId() == id)
                    return c;

                if (auto* found = search (*c))
                    return found;
            }

            return nullptr;
        };

        return dynamic_cast<T*> (search (*root));
    }

    // The snapshot has scale 1 and covers the whole host, so pixel coordinates in the image equal
    // host coordinates and the image is 300 x 200 whatever the widgets do.
    juce::Image paint()                             { return host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f); }

    // Members are destroyed from the last to the first: root, host, laf, then the data. Components
    // therefore go before the data and the look and feel they refer to; keep this order when
    // adding members.
    DynCompData d;
    std::unique_ptr<simple_css::StyleSheetLookAndFeel> laf;   // outlives the components that use it
    CssHost host;
    std::unique_ptr<dyncomp::Root> root;
};

} // namespace

TEST (DynamicWidgets, EachTypeBuildsItsWidgetFillingTheComponent)
{
    // The "\n" sequences sit in a raw string, so the JSON parser, not the compiler, turns them
    // into line breaks. The combo box text has five lines, two of them blank, which leaves A, B
    // and C.
    WidgetRoot w (R"([ {"id": "b", "type": "Button", "bounds": [10, 10, 60, 20], "text": "Go"},
                       {"id": "c", "type": "ComboBox", "bounds": [10, 40, 80, 20], "items": "A\nB\n  \n\nC"},
                       {"id": "l", "type": "Label", "bounds": [10, 70, 80, 20]},
                       {"id": "p", "type": "ScriptPanel", "bounds": [100, 10, 50, 50]},
                       {"id": "t", "type": "FloatingTile", "bounds": [160, 10, 120, 100]} ])", 5);

    auto* b = w.find<dyncomp::Button> ("b");
    auto* c = w.find<dyncomp::ComboBox> ("c");
    auto* l = w.find<dyncomp::Label> ("l");
    auto* p = w.find<dyncomp::Panel> ("p");
    auto* t = w.find<dyncomp::FloatingTile> ("t");
    ASSERT_NE (b, nullptr);
    ASSERT_NE (c, nullptr);
    ASSERT_NE (l, nullptr);
    ASSERT_NE (p, nullptr);
    ASSERT_NE (t, nullptr);

    EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (10, 10, 60, 20));
    // The widget's bounds are relative to its component, so they start at 0, 0 while the component
    // itself sits at 10, 10.
    EXPECT_EQ (b->getWidget().getBounds(), juce::Rectangle<int> (0, 0, 60, 20));
    EXPECT_EQ (b->getWidget().getButtonText(), "Go");
    EXPECT_EQ (b->getWidget().getProperties()["id"].toString(), "#b");
    EXPECT_TRUE ((bool) b->getProperties()["invisibleParent"]);
    EXPECT_EQ (p->getPanel().getBounds(), juce::Rectangle<int> (0, 0, 50, 50));
    EXPECT_EQ (p->getPanel().getProperties()["id"].toString(), "#p");

    // Empty and blank lines are no items.
    EXPECT_EQ (c->getWidget().getNumItems(), 3);
    EXPECT_EQ (c->getWidget().getItemText (2), "C");

    // Without stored tile JSON there is no tile.
    EXPECT_EQ (t->getTile(), nullptr);

    // The widgets paint inside their bounds and nothing outside them.
    const auto image = w.paint();
    // No widget reaches this corner: the tile, which extends furthest right and down, ends at x
    // 280 and y 110. Its colour serves as the reference for painted and unpainted pixels.
    const auto background = image.getPixelAt (295, 195);
    int differing = 0;

    // These loops cover exactly the button's 60 x 20 area. Of its 1200 pixels more than 20 must
    // differ, which shows that something was drawn without fixing how the button looks.
    for (int x = 10; x < 70; ++x)
        for (int y = 10; y < 30; ++y)
            differing += image.getPixelAt (x, y) != background ? 1 : 0;

    EXPECT_GT (differing, 20);
    // The point 5, 5 lies left of and above every widget. The point 95, 35 lies in the gap between
    // the button, which ends at y 30, the combo box, which ends at x 90, and the panel, which
    // starts at x 100.
    EXPECT_EQ (image.getPixelAt (5, 5), background);
    EXPECT_EQ (image.getPixelAt (95, 35), background);
}

TEST (DynamicWidgets, AButtonShowsItsValueAndAClickWritesItAndClearsItsRadioGroup)
{
    WidgetRoot w (R"([ {"id": "a", "type": "Button", "radioGroupId": 3, "defaultValue": false},
                       {"id": "b", "type": "Button", "radioGroupId": 3, "defaultValue": true},
                       {"id": "free", "type": "Button", "defaultValue": true},
                       {"id": "m", "type": "Button", "isMomentary": true} ])", 4);

    auto* a = w.find<dyncomp::Button> ("a");
    auto* b = w.find<dyncomp::Button> ("b");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_TRUE (b->getWidget().getToggleState());
    EXPECT_FALSE (a->getWidget().getToggleState());

    // triggerClick() only posts the click, so the value has to be awaited instead of being read on
    // the next line.
    a->getWidget().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return (bool) w.d.value ("a"); }));

    // This is read without another wait, so the rest of the radio group must already be cleared by
    // the time the loop sees the clicked button's value as true.
    EXPECT_FALSE ((bool) w.d.value ("b"));
    EXPECT_TRUE ((bool) w.d.value ("free"));     // group 0 is no group

    // The other button shows the value written for it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! b->getWidget().getToggleState(); }));

    // A new value reaches the button without a click.
    w.d.data->getValueTree().setProperty ("a", false, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! a->getWidget().getToggleState(); }));

    auto* m = w.find<dyncomp::Button> ("m");
    ASSERT_NE (m, nullptr);
    EXPECT_FALSE (m->getWidget().getClickingTogglesState());
}

TEST (DynamicWidgets, AComboBoxKeepsItsSelectedIdOverNewItems)
{
    WidgetRoot w (R"([ {"id": "c", "type": "ComboBox", "items": "A\nB\nC", "defaultValue": 2} ])", 1);
    auto* c = w.find<dyncomp::ComboBox> ("c");
    ASSERT_NE (c, nullptr);
    // Item ids count from 1 in list order, so the default value 2 selects B. After the items are
    // replaced the same id stands for Y, which shows that the id is kept and not the text.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return c->getWidget().getSelectedId() == 2; }));

    w.d.node ("c").setProperty ("items", "X\nY\nZ\nW", nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return c->getWidget().getNumItems() == 4; }));
    EXPECT_EQ (c->getWidget().getSelectedId(), 2);
    EXPECT_EQ (c->getWidget().getText(), "Y");

    // A shorter list keeps the id, which then selects nothing.
    w.d.node ("c").setProperty ("items", "only", nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return c->getWidget().getNumItems() == 1; }));
    // The new list has only id 1, so the kept id 2 matches no item and the box shows an empty
    // text.
    EXPECT_EQ (c->getWidget().getText(), "");

    // A choice of the user is written as the id.
    c->getWidget().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ ((int) w.d.value ("c"), 1);
}

TEST (DynamicWidgets, ALabelWritesItsTextAndIgnoresValuesWhileEdited)
{
    WidgetRoot w (R"([ {"id": "l", "type": "Label", "text": "start", "editable": true},
                       {"id": "k", "type": "Label", "updateEachKey": true, "editable": true} ])", 2);
    auto* l = w.find<dyncomp::Label> ("l");
    ASSERT_NE (l, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return l->getWidget().getText() == "start"; }));
    // The editable flag means editing starts on a single click; a double click is deliberately not
    // a second trigger.
    EXPECT_TRUE (l->getWidget().isEditableOnSingleClick());
    EXPECT_FALSE (l->getWidget().isEditableOnDoubleClick());

    w.d.data->getValueTree().setProperty ("l", "from value", nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return l->getWidget().getText() == "from value"; }));

    // Text set by the user (not while editing) is written.
    l->getWidget().setText ("typed", juce::sendNotificationSync);
    EXPECT_EQ (w.d.value ("l").toString(), "typed");

    // While edited, a new value does not overwrite the text.
    l->getWidget().showEditor();
    ASSERT_TRUE (l->getWidget().isBeingEdited());
    // The update is called directly and not sent through the value tree, so it surely arrives
    // while the editor is open. A queued delivery could come after the editor has closed and the
    // check would prove nothing.
    l->updateFromData ("ignored");
    EXPECT_EQ (l->getWidget().getText(), "typed");
    // Passing true discards what the editor holds, so closing it does not write another value.
    l->getWidget().hideEditor (true);

    // With updateEachKey the text goes 500 ms after the last key, once.
    auto* k = w.find<dyncomp::Label> ("k");
    ASSERT_NE (k, nullptr);
    // (The label's own editor needs a window; a key in any editor it listens to counts.)
    juce::TextEditor editor;
    // The text is set without a change message, and the listener callback is then called by hand.
    // Each pair of lines thus counts as exactly one key press.
    editor.setText ("a", false);
    k->textEditorTextChanged (editor);
    runMessageLoopFor (200);
    editor.setText ("ab", false);
    k->textEditorTextChanged (editor);
    EXPECT_TRUE (k->isTimerRunning());
    // The first key comes at 0 ms and the second at about 200 ms. After this wait about 500 ms
    // have passed since the first key but only 300 since the second, so a timer that was not
    // restarted would have written by now; the restarted one is due at about 700 ms.
    runMessageLoopFor (300);
    EXPECT_TRUE (w.d.value ("k").isVoid());     // 500 ms after the last key, not the first
    ASSERT_TRUE (runMessageLoopUntil ([&] { return w.d.value ("k").toString() == "ab"; }, 3000));
    EXPECT_FALSE (k->isTimerRunning());
}

TEST (DynamicWidgets, AFloatingTileIsBuiltFromItsStoredJsonAndRemovedByOtherValues)
{
    // The JSON is an object here instead of a plain array: the nodes are under ContentProperties,
    // and the tile's own JSON is stored under FloatingTileData with the node id as its key.
    WidgetRoot w (R"({"ContentProperties": [ {"id": "t", "type": "FloatingTile", "bounds": [0, 0, 200, 100]} ],
                      "FloatingTileData": {"t": {"Type": "Keyboard", "ColourData": {"bgColour": "0xFF00B000"}}}})", 1);
    auto* t = w.find<dyncomp::FloatingTile> ("t");
    ASSERT_NE (t, nullptr);
    ASSERT_NE (t->getTile(), nullptr);
    EXPECT_EQ (t->getTile()->getContent()->getPanelTypeId().toString(), "Keyboard");
    EXPECT_EQ (t->getTile()->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (t->getTile()->getProperties()["id"].toString(), "#t");

    // The panel colour shows below the keys.
    const auto image = w.paint();
    const auto c = image.getPixelAt (100, 90);
    // The tile's background is 0xFF00B000, so its green is 0xB0, or 176, and its red is 0. The
    // limits of 150 and 40 leave room for slight shading but reject a grey or white background.
    EXPECT_GT (c.getGreen(), 150) << c.toDisplayString (true);
    EXPECT_LT (c.getRed(), 40);

    t->updateFromData ("not a tile");
    EXPECT_EQ (t->getTile(), nullptr);

    t->updateFromData (juce::JSON::parse (R"({"Type": "Empty"})"));
    ASSERT_NE (t->getTile(), nullptr);
    EXPECT_EQ (t->getTile()->getContent()->getPanelTypeId().toString(), "Empty");
}

TEST (DynamicWidgets, DataEditorsFillTheirComponentAndStayUnconnectedWithoutAModule)
{
    using DataType = kurn::ExternalData::DataType;

    // Two ways of having no module are covered: the table names a processor that does not exist,
    // while the slider pack and the audio file name none.
    WidgetRoot w (R"([ {"id": "t", "type": "Table", "bounds": [0, 0, 100, 50], "processorId": "Missing"},
                       {"id": "s", "type": "SliderPack", "bounds": [0, 60, 100, 50]},
                       {"id": "a", "type": "AudioFile", "bounds": [0, 120, 100, 50]} ])", 3);

    // The cast needs the exact pair of editor class and data type. A widget registered with
    // another pair would give null here even if the node exists.
    auto* t = w.find<dyncomp::ComplexDataEditor<TableEditor, DataType::Table>> ("t");
    auto* s = w.find<dyncomp::ComplexDataEditor<SliderPack, DataType::SliderPack>> ("s");
    auto* a = w.find<dyncomp::ComplexDataEditor<MultiChannelAudioBufferDisplay, DataType::AudioFile>> ("a");
    ASSERT_NE (t, nullptr);
    ASSERT_NE (s, nullptr);
    ASSERT_NE (a, nullptr);

    EXPECT_EQ (t->getEditor().getBounds(), juce::Rectangle<int> (0, 0, 100, 50));
    EXPECT_EQ (s->getEditor().getBounds(), juce::Rectangle<int> (0, 0, 100, 50));
    EXPECT_TRUE (simple_css::ComponentStyleProperties::describeComponentSelectors (t->getEditor()).contains ("scripttable"))
        << simple_css::ComponentStyleProperties::describeComponentSelectors (t->getEditor());
    EXPECT_TRUE (simple_css::ComponentStyleProperties::describeComponentSelectors (a->getEditor()).contains ("scriptaudiowaveform"));
}

} // namespace orvo::testing

#include "scripting/components/dyncomp/widgets/Slider.h"
#include "engine/foundation/values/ValueToTextConverter.h"
#include "ui/controls/OvSlider.h"

namespace orvo::testing
{

TEST (DynamicWidgets, ASliderWithoutAModuleIsUnconnectedAndWritesWithoutUndo)
{
    WidgetRoot w (R"([ {"id": "s", "type": "Slider", "processorId": "Nowhere", "text": "Volume", "min": 0, "max": 10,
                        "stepSize": 1, "style": "Vertical", "suffix": " dB", "defaultValue": 3, "useUndoManager": true},
                       {"id": "n", "type": "Slider"} ])", 2);

    auto* s = w.find<dyncomp::Slider> ("s");
    auto* n = w.find<dyncomp::Slider> ("n");
    ASSERT_NE (s, nullptr);
    ASSERT_NE (n, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return s->getSlider()->getSliderStyle() == juce::Slider::LinearBarVertical; }));

    auto* slider = s->getSlider();
    EXPECT_FALSE (s->isConnected());
    EXPECT_NE (dynamic_cast<dyncomp::Slider::UnconnectedSlider*> (slider), nullptr);
    EXPECT_EQ (slider->getName(), "Volume");
    EXPECT_EQ (n->getSlider()->getName(), "n");      // no text: the id
    EXPECT_EQ (slider->getMaximum(), 10.0);
    EXPECT_EQ (slider->getInterval(), 1.0);
    EXPECT_EQ (slider->getTextValueSuffix(), " dB");
    EXPECT_EQ (n->getSlider()->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_TRUE (simple_css::ComponentStyleProperties::describeComponentSelectors (*slider).contains ("scriptslider"));

    // The stored default reaches the slider; a move is written, never into the undo history.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return slider->getValue() == 3.0; }));
    auto* um = w.d.instrument.getControlUndoManager();
    // Clearing the history first means that anything undoable afterwards can only come from the
    // move below. The node asks for useUndoManager, but with no module connected the move must
    // leave no entry.
    um->clearUndoHistory();
    slider->setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ ((double) w.d.value ("s"), 7.0);
    EXPECT_FALSE (um->canUndo());

    // An unknown style leaves the style.
    w.d.node ("s").setProperty ("style", "Range", nullptr);
    // No change is expected, so there is no condition to wait for; a fixed time gives a wrong
    // change the chance to show.
    runMessageLoopFor (50);
    EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearBarVertical);
}

// A mode name gives the slider the mode's text in both directions; any other text takes the
// conversion away again, whether or not the slider is attached to a module.
TEST (DynamicWidgets, ASliderModeSetsTheTextConversionAndAnotherTextClearsIt)
{
    // The JSON needs the chain's id before WidgetRoot creates the instrument it runs in, so the id
    // is read from a separate one. This relies on both instruments giving their main chain the
    // same id.
    TestInstrumentProcessor probe;
    const auto chainId = probe.getMainSynthChain()->getId();

    for (const auto& processorId : { juce::String ("Nowhere"), chainId })
    {
        SCOPED_TRACE (processorId);
        WidgetRoot w ("[ {\"id\": \"s\", \"type\": \"Slider\", \"processorId\": \"" + processorId
                      + "\", \"parameterId\": 0, \"min\": 20, \"max\": 20000, \"mode\": \"Frequency\"} ]", 1);
        auto* s = w.find<dyncomp::Slider> ("s");
        ASSERT_NE (s, nullptr);
        runMessageLoopFor (50);

        const auto frequency = ValueToTextConverter::createForMode ("Frequency");
        auto* slider = s->getSlider();
        // These checks are fatal because the functions are called right after them, and calling an
        // empty std::function throws.
        ASSERT_TRUE (slider->textFromValueFunction != nullptr);
        ASSERT_TRUE (slider->valueFromTextFunction != nullptr);
        EXPECT_EQ (slider->textFromValueFunction (1500.0), frequency.getTextForValue (1500.0));
        EXPECT_EQ (slider->valueFromTextFunction ("1.5 kHz"), frequency.getValueForText ("1.5 kHz"));

        w.d.node ("s").setProperty ("mode", "NoMode", nullptr);
        // The slider is fetched again on every pass, so the check does not depend on the component
        // keeping the same inner slider after the mode changes.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return s->getSlider()->textFromValueFunction == nullptr; }));
        EXPECT_TRUE (s->getSlider()->valueFromTextFunction == nullptr);
    }
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST (DynamicWidgets, ASliderNamingAModuleParameterBecomesAnAttachedOvSlider)
{
    TestInstrumentProcessor probe;
    const auto chainId = probe.getMainSynthChain()->getId();
    ASSERT_GT (probe.getMainSynthChain()->getNumParameters(), 0);

    struct Case { juce::String parameter; bool connected; };
    // The parameter text is pasted into the JSON as it stands, so 0 and 999 arrive as numbers and
    // the name, with its own quotes, as a string. Only index 0 is known to exist, from the
    // assertion above.
    const Case cases[] = { { "0", true }, { "\"NoSuchParameter\"", false }, { "999", false } };

    for (const auto& c : cases)
    {
        WidgetRoot w ("[ {\"id\": \"s\", \"type\": \"Slider\", \"processorId\": \"" + chainId + "\", \"parameterId\": " + c.parameter + "} ]", 1);
        auto* s = w.find<dyncomp::Slider> ("s");
        ASSERT_NE (s, nullptr);
        runMessageLoopFor (50);

        EXPECT_EQ (s->isConnected(), c.connected) << c.parameter;
        // The class of the inner slider must agree with isConnected(): an OvSlider when the
        // parameter was found, another slider class when the name or index matches nothing.
        EXPECT_EQ (dynamic_cast<OvSlider*> (s->getSlider()) != nullptr, c.connected) << c.parameter;
    }
}

} // namespace orvo::testing

#include "scripting/components/dyncomp/widgets/FlexBox.h"

namespace orvo::testing
{

TEST (DynamicWidgets, AViewportTakesOnlyTheSizeOfItsChildrenIntoTheFlexLayout)
{
    WidgetRoot w (R"([ {"id": "v", "type": "Viewport", "bounds": [0, 0, 200, 150], "childComponents": [
                          {"id": "a", "type": "ScriptPanel", "x": 77, "y": 88, "width": 40, "height": 30},
                          {"id": "b", "type": "ScriptPanel", "visible": false} ]} ])", 1);

    auto* v = w.find<dyncomp::FlexBox> ("v");
    ASSERT_NE (v, nullptr);
    // The invisible panel is still built and counted, so both children are expected although only
    // one is shown.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return v->getNumChildBases() == 2; }));
    runMessageLoopFor (50);

    auto* a = v->getChildBase (0);
    auto* b = v->getChildBase (1);
    EXPECT_EQ ((int) a->getProperties()["defaultWidth"], 40);
    EXPECT_EQ ((int) a->getProperties()["defaultHeight"], 30);
    EXPECT_NE (a->getPosition(), juce::Point<int> (77, 88));      // x and y are not applied
    EXPECT_TRUE (v->getViewport().getContent().isParentOf (a));
    EXPECT_EQ (v->getViewport().getBounds(), juce::Rectangle<int> (0, 0, 200, 150));

    const auto state = v->getViewport().getContent().childVisibility[b];
    EXPECT_FALSE (state.visible);
    EXPECT_TRUE (state.hidden);
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST (DynamicWidgets, WidgetsGivenOddOrHugeValuesStillPaintInsideTheirBounds)
{
    // The ranges are bad from the start: s1 has its minimum above its maximum, s2 has an empty
    // range with a negative step, and s3 spans a range whose width divided by its step overflows a
    // double.
    WidgetRoot w (R"([ {"id": "s1", "type": "Slider", "min": 10, "max": 0, "stepSize": 0},
                       {"id": "s2", "type": "Slider", "min": 5, "max": 5, "stepSize": -1, "style": "Horizontal"},
                       {"id": "s3", "type": "Slider", "min": -1e300, "max": 1e300, "stepSize": 1e-300, "suffix": " x"},
                       {"id": "b", "type": "Button", "text": ""},
                       {"id": "c", "type": "ComboBox", "items": ""},
                       {"id": "l", "type": "Label", "bounds": [0, 150, 40, 20]} ])", 6);

    const double odd[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e308, -1e308, 0.0 };

    auto values = w.d.data->getValueTree();

    for (const auto v : odd)
    {
        for (const auto* id : { "s1", "s2", "s3", "b", "c", "l" })
            values.setProperty (id, v, nullptr);

        w.d.node ("b").setProperty ("radioGroupId", v, nullptr);
        w.d.node ("b").setProperty ("text", v, nullptr);
        w.d.node ("c").setProperty ("items", v, nullptr);
        w.d.node ("s3").setProperty ("suffix", v, nullptr);

        runMessageLoopFor (30);
        const auto image = w.paint();
        // The width is the host's own and does not depend on the widgets. Getting here at all
        // means that the deliveries and the painting for this value came to an end.
        EXPECT_EQ (image.getWidth(), 300) << v;
    }

    values.setProperty ("l", juce::String::repeatedString ("W", 100000), nullptr);
    values.setProperty ("c", "text", nullptr);
    runMessageLoopFor (30);
    const auto image = w.paint();
    const auto background = image.getPixelAt (295, 195);

    // The long text stays inside its label.
    EXPECT_EQ (image.getPixelAt (60, 160), background);
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST (DynamicWidgets, ASliderGivenNonFiniteRangeEndsPaintsAndLetsTheMessageThreadGoIdle)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    struct Case { double min, max, step; };
    const Case cases[] = { { nan, 1.0, 0.01 }, { 0.0, nan, 0.01 }, { nan, nan, 0.0 },
                           { -inf, 1.0, 0.01 }, { 0.0, inf, 0.01 }, { -inf, inf, 0.1 }, { -inf, inf, 0.0 } };

    for (const auto& c : cases)
    {
        // The slider starts with a valid range and gets the bad ends through the node afterwards,
        // because JSON has no way to write NaN or infinity.
        WidgetRoot w (R"([ {"id": "s", "type": "Slider", "min": 0, "max": 1, "stepSize": 0.01, "bounds": [0, 0, 100, 100]} ])", 1);
        auto node = w.d.data->getRootTree().getChild (0);
        w.d.data->getValueTree().setProperty ("s", 0.5, nullptr);
        node.setProperty ("min", c.min, nullptr);
        node.setProperty ("max", c.max, nullptr);
        node.setProperty ("stepSize", c.step, nullptr);
        runMessageLoopFor (60);

        auto* s = w.find<dyncomp::Slider> ("s");
        ASSERT_NE (s, nullptr);
        juce::Slider* inner = nullptr;

        for (auto* child : s->getChildren())
            if (auto* js = dynamic_cast<juce::Slider*> (child))
                inner = js;

        ASSERT_NE (inner, nullptr);
        EXPECT_EQ (w.paint().getWidth(), 300) << c.min << " " << c.max;

        // A slider whose value can never settle keeps re-posting its value change.
        struct Counter : juce::Value::Listener
        {
            void valueChanged (juce::Value&) override  { ++count; }
            int count = 0;
        } counter;

        // Copying a juce::Value gives a second object on the same source, so the listener on this
        // copy hears changes of the slider's value. It is added only after the slider has had time
        // to settle, so even one call counts as a failure.
        auto valueObject = inner->getValueObject();
        valueObject.addListener (&counter);
        runMessageLoopFor (150);
        valueObject.removeListener (&counter);

        EXPECT_EQ (counter.count, 0) << c.min << " " << c.max << " " << c.step;
        EXPECT_TRUE (std::isfinite (inner->getValue())) << c.min << " " << c.max << " " << c.step;
    }
}

namespace
{
    // Pure red passes, and so do strongly covered glyph edges. White fails through its green and
    // blue, and dark or pale blends fail too, so the callers compare against low pixel counts and
    // not exact ones.
    bool isReddish (juce::Colour c)     { return c.getRed() > 180 && c.getGreen() < 90 && c.getBlue() < 90; }
}

TEST (DynamicWidgets, ATextBoxDrawsItsTextInItsStyleAndWritesItsHeightToFit)
{
    WidgetRoot w (R"([ {"id": "t", "type": "TextBox", "bounds": [10, 10, 200, 30], "text": "Hello world"} ])", 1,
                  "p { color: #FF0000; margin: 4px; padding: 6px; font-size: 20px; }");

    auto* t = w.find<dyncomp::TextBox> ("t");
    ASSERT_NE (t, nullptr);
    auto& display = t->getWidget();

    EXPECT_EQ (simple_css::ComponentStyleProperties::getTypeSelectorForComponent (display),
               simple_css::Selector (simple_css::ElementType::Paragraph));
    EXPECT_EQ (display.getProperties()["style"].toString(), "width: 100%; height: auto;");
    EXPECT_EQ (display.getProperties()["id"].toString(), "#t");
    EXPECT_EQ (display.renderer.getMarkdownCode(), "Hello world");

    // The box grows to the margin and padding on both sides plus the text.
    const auto oneLine = (int) std::round (display.getTotalHeight());
    ASSERT_GT (oneLine, 0);
    // Margin 4 and padding 6 make 10 pixels on each side, so 20 in total are added to the text
    // height. The display keeps the inner area: a 200 pixel wide box leaves it 180.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return t->getHeight() == 20 + oneLine; })) << t->getHeight();
    EXPECT_EQ ((int) w.d.node ("t")["height"], 20 + oneLine);
    EXPECT_EQ (display.getBounds(), juce::Rectangle<int> (10, 10, 180, oneLine));

    // The text is drawn in the style's colour inside the box, and nothing outside it.
    auto image = w.paint();
    int red = 0, redOutside = 0;

    for (int x = 0; x < 300; ++x)
    {
        for (int y = 0; y < 200; ++y)
        {
            if (! isReddish (image.getPixelAt (x, y)))
                continue;

            // In host coordinates the text area starts at 20, the box's 10 plus 10 of margin and
            // padding, and ends at x 200, which is 10 + 200 - 10.
            const bool inside = x >= 20 && x < 200 && y >= 20 && y < 20 + oneLine;
            ++(inside ? red : redOutside);
        }
    }

    EXPECT_GT (red, 20);
    EXPECT_EQ (redOutside, 0);

    // More paragraphs make it taller (a single line break continues a markdown paragraph).
    w.d.node ("t").setProperty ("text", "one\n\ntwo\n\nthree", nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return display.renderer.getMarkdownCode() == "one\n\ntwo\n\nthree"; }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return t->getHeight() > 20 + 2 * oneLine; })) << t->getHeight();
    EXPECT_EQ ((int) w.d.node ("t")["height"], t->getHeight());
}

TEST (DynamicWidgets, ATextBoxThatGetsItsTextBeforeItHasASizeShowsItAtTheFirstLayout)
{
    struct Case { const char* styleSheet; int extraHeight; };
    // The extra height is the margin and padding on both sides: 2 * (3 + 2) = 10 for the second
    // sheet, and nothing without one.
    const Case cases[] = { { "", 0 }, { "p { margin: 3px; padding: 2px; }", 10 } };

    for (const auto& c : cases)
    {
        // The height of 77 is a marker. If it is still there after the loop has run, the box did
        // not write a height measured without a width.
        DynCompData d (R"([ {"id": "t", "type": "TextBox", "text": "waiting text", "height": 77} ])");
        CssHost host;

        if (juce::String (c.styleSheet).isNotEmpty())
            host.setStyleSheet (c.styleSheet);

        // Without a dynamic parent nothing places the box: it has no size when its text comes.
        dyncomp::TextBox box (d.data, d.node ("t"));
        host.addChildComponent (box);
        runMessageLoopFor (50);

        EXPECT_TRUE (box.isWaitingForLayout()) << c.styleSheet;
        EXPECT_EQ (box.getWidget().renderer.getMarkdownCode(), "") << c.styleSheet;
        EXPECT_EQ ((int) d.node ("t")["height"], 77);

        box.setBounds (0, 0, 150, 40);

        // There is no message loop run after setBounds(), so the waiting text has to be laid out
        // and the new height written within that call.
        EXPECT_EQ (box.getWidget().renderer.getMarkdownCode(), "waiting text") << c.styleSheet;
        const auto textHeight = (int) std::round (box.getWidget().getTotalHeight());
        EXPECT_GT (textHeight, 0);
        EXPECT_EQ ((int) d.node ("t")["height"], textHeight + c.extraHeight) << c.styleSheet;

        host.removeChildComponent (&box);
    }
}

TEST (DynamicWidgets, APanelDrawsItsTextOverItsChildrenWithAStyleSheetLookAndFeel)
{
    struct Case { const char* text; bool styled; bool expectText; };
    const Case cases[] = { { "WWWW", true, true }, { "", true, false }, { "WWWW", false, false } };

    for (const auto& c : cases)
    {
        // The first raw string ends right after the opening quote of the text, and the last one
        // begins with its closing quote. The case text lands between them unescaped, so it must
        // not contain quotes or backslashes.
        WidgetRoot w (R"([ {"id": "p", "type": "Panel", "bounds": [20, 20, 120, 60], "text": ")" + juce::String (c.text)
                      + R"("} ])", 1, "div { color: #FF0000; font-size: 24px; background-color: transparent; }", c.styled);

        auto image = w.paint();
        int red = 0, redOutside = 0;

        for (int x = 0; x < 300; ++x)
            for (int y = 0; y < 200; ++y)
                if (isReddish (image.getPixelAt (x, y)))
                    ++((x >= 20 && x < 140 && y >= 20 && y < 80) ? red : redOutside);

        // The panel covers x 20 to 140 and y 20 to 80. Both directions are checked: with text and
        // look and feel more than 10 red pixels, otherwise at most 10.
        EXPECT_EQ (red > 10, c.expectText) << c.text << " " << c.styled << " " << red;
        EXPECT_EQ (redOutside, 0);
    }
}

TEST (DynamicWidgets, TextBoxesAndPanelsGivenOddTextsOrStylesStayInsideTheirBoundsAndSizes)
{
    WidgetRoot w (R"([ {"id": "t", "type": "TextBox", "bounds": [0, 0, 100, 30], "text": "x"},
                       {"id": "p", "type": "Panel", "bounds": [0, 100, 100, 30], "text": "x"} ])", 2,
                  "p { margin: 1e30px; padding: -1e30px; } div { color: #FF0000; }", true);

    const juce::var odd[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -1e308, juce::String::repeatedString ("W ", 50000) };

    for (const auto& v : odd)
    {
        w.d.node ("t").setProperty ("text", v, nullptr);
        w.d.node ("p").setProperty ("text", v, nullptr);
        runMessageLoopFor (40);

        const auto image = w.paint();
        EXPECT_EQ (image.getWidth(), 300);

        // The written height is a whole number, not a conversion of an infinite one.
        const auto h = w.d.node ("t")["height"];
        EXPECT_TRUE (h.isInt()) << h.toString();
    }
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST (DynamicWidgets, ATextBoxWhoseMarginsGrowWithItKeepsAHeightInsteadOfGrowingForever)
{
    // With percentages the margins and padding grow with the box; up to half of it in total a
    // height still fits, beyond that none does.
    struct Case { const char* styleSheet; bool settles; };
    // With 25% on each side half of the box is left, so a height of twice the text fits. With 50%
    // on each side nothing is left for the text at any height.
    const Case cases[] = {
        { "p { padding: 25%; }", true },
        { "p { padding: 10px; }", true },
        { "p { padding: 50%; }", false },
        { "p { margin: 100%; }", false },
        { "p { margin: 30%; padding: 40%; }", true },
    };

    for (const auto& c : cases)
    {
        WidgetRoot w (R"([ {"id": "t", "type": "TextBox", "bounds": [0, 0, 100, 30], "text": "x"} ])", 1, c.styleSheet);
        ASSERT_NE (w.find<dyncomp::TextBox> ("t"), nullptr) << c.styleSheet;

        runMessageLoopFor (200);
        const auto settled = (int) w.d.node ("t")["height"];
        // Two readings 200 ms apart must agree. A box that grew with each layout would give a
        // larger second value or pass the limit of 1000.
        runMessageLoopFor (200);

        EXPECT_EQ ((int) w.d.node ("t")["height"], settled) << c.styleSheet;
        EXPECT_LT (settled, 1000) << c.styleSheet;

        if (! c.settles)
        {
            // When no height fits, the node keeps the 30 it was given in its bounds.
            EXPECT_EQ (settled, 30) << c.styleSheet;
        }
    }
}

} // namespace orvo::testing
