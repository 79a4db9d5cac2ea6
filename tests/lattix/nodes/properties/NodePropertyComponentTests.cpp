/*
 * Builds property rows on values of a bare ValueTree and checks when an edit is stored. Text is
 * written on return or when the row is destroyed, a choice or colour as soon as its handler runs.
 * The handlers are called directly, so no window, focus or popup is needed, but JUCE has to be
 * initialised before the first component exists.
 */
#include "lattix/nodes/properties/ColourSelectorPropertyComponent.h"
#include "lattix/nodes/properties/NodePropertyComponent.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

TEST (NodePropertyComponent, TypedTextIsStoredWhenThePanelClosesWithoutReturn)
{
    // Declared first so that it is destroyed last, after the row and its editor.
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::ValueTree property ("Property");
    property.setProperty ("Value", "old", nullptr);

    auto row = std::make_unique<NodePropertyComponent> ("Name", property.getPropertyAsValue ("Value", nullptr));
    auto* te = row->getComp().getTextEditor();
    ASSERT_NE (te, nullptr);
    EXPECT_EQ (te->getText(), juce::String ("old"));

    te->setText ("typed", juce::dontSendNotification);
    EXPECT_EQ (property["Value"].toString(), juce::String ("old")) << "nothing stored while typing";

    // Destroying the row stores the pending text, as happens when a panel closes while the editor
    // still holds an unconfirmed entry.
    row.reset();
    EXPECT_EQ (property["Value"].toString(), juce::String ("typed"));
}

TEST (NodePropertyComponent, EscapeRestoresTheStoredTextAndReturnStoresTheTyped)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::ValueTree property ("Property");
    property.setProperty ("Value", "kept", nullptr);

    {
        NodePropertyComponent row ("Name", property.getPropertyAsValue ("Value", nullptr));
        auto& comp = row.getComp();
        auto* te = comp.getTextEditor();

        te->setText ("discarded", juce::dontSendNotification);
        // Escape has to put the stored text back into the editor as well; otherwise the discarded
        // text would be stored when the row closes.
        comp.textEditorEscapeKeyPressed (*te);
        EXPECT_EQ (te->getText(), juce::String ("kept"));
        EXPECT_EQ (property["Value"].toString(), juce::String ("kept"));

        te->setText ("entered", juce::dontSendNotification);
        comp.textEditorReturnKeyPressed (*te);
        EXPECT_EQ (property["Value"].toString(), juce::String ("entered"));

        // a change of the stored value shows in the editor
        property.setProperty ("Value", "from outside", nullptr);
        // A juce::Value tells its listeners asynchronously, so the editor catches up only once the
        // message loop has run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (te->getText(), juce::String ("from outside"));
    }

    // Closing the row must not bring back an earlier text: the editor had taken over the outside
    // change before it was destroyed.
    EXPECT_EQ (property["Value"].toString(), juce::String ("from outside"));
}

TEST (NodePropertyComponent, AChoiceWritesItsText)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::ValueTree property ("Property");
    property.setProperty ("Value", "Spread", nullptr);

    // Passing a list of choices gives the row a combo box in place of a text editor.
    NodePropertyComponent row ("Mode", property.getPropertyAsValue ("Value", nullptr), { "Spread", "Scale", "Toggle" });
    auto* cb = row.getComp().getComboBox();
    ASSERT_NE (cb, nullptr);
    EXPECT_EQ (cb->getText(), juce::String ("Spread"));

    // The index counts from 0, so 2 is "Toggle". The stored value is the item's text, not its
    // index or id.
    cb->setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (property["Value"].toString(), juce::String ("Toggle"));
}

TEST (NodePropertyComponent, TheParameterDragDescriptionHoldsItsThreePropertiesInOrder)
{
    auto d = createParameterDragDescription (false, "net", "Volume");
    auto* o = d.getDynamicObject();
    ASSERT_NE (o, nullptr);

    // The properties are read by position because their order is part of what is checked; a lookup
    // by name would not notice a change.
    const auto& props = o->getProperties();
    ASSERT_EQ (props.size(), 3);
    EXPECT_EQ (props.getName (0).toString(), juce::String ("Automated"));
    EXPECT_EQ (props.getName (1).toString(), juce::String ("ID"));
    EXPECT_EQ (props.getName (2).toString(), juce::String ("ParameterId"));
    EXPECT_FALSE ((bool) d["Automated"]);
    EXPECT_EQ (d["ID"].toString(), juce::String ("net"));
    EXPECT_EQ (d["ParameterId"].toString(), juce::String ("Volume"));
}

TEST (ColourSelectorPropertyComponent, OpaqueRedIsStoredAsItsNonNegativeArgbNumber)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::ValueTree node ("Node");

    ColourSelectorPropertyComponent row ("NodeColour", node.getPropertyAsValue ("NodeColour", nullptr));
    juce::ColourSelector selector;
    selector.setCurrentColour (juce::Colour (0xffff0000), juce::dontSendNotification);

    row.comp.changeListenerCallback (&selector);
    // 0xffff0000 read as an unsigned number is 4294901760. As a signed 32 bit integer it would be
    // -65536, which is why the comparison is made in 64 bits.
    EXPECT_EQ ((juce::int64) node["NodeColour"], (juce::int64) 4294901760LL);
    EXPECT_EQ (row.comp.getColour(), juce::Colour (0xffff0000));

    // a swatch outside a colour row writes nothing
    ColourSelectorPropertyComponent::ColourComp loose;
    selector.setCurrentColour (juce::Colours::blue, juce::dontSendNotification);
    loose.changeListenerCallback (&selector);
    EXPECT_EQ ((juce::int64) node["NodeColour"], (juce::int64) 4294901760LL);

    // the swatch paints the stored colour
    row.setSize (200, 24);
    // The bounds are set after the row's size, so a layout done on resizing cannot override them,
    // and they match the 100 by 24 image.
    row.comp.setBounds (100, 0, 100, 24);
    juce::Image img (juce::Image::ARGB, 100, 24, true);
    juce::Graphics g (img);
    row.comp.paintEntireComponent (g, false);
    EXPECT_EQ (img.getPixelAt (50, 12), juce::Colour (0xffff0000));
}
