/*
 * Checks how a property row carries values between its editor and the "Value" of a "Property"
 * tree, and which script functions a callback row offers. Where no script is involved, the row
 * gets a null node and a hand-made tree, so its writes can be read straight from that tree. The
 * callback listings need a network whose holder owns a script engine. The JUCE initialiser comes
 * first in each test, so components are gone before the GUI shuts down.
 */
#include "lattix/editor/ColourSelectorPropertyComponent.h"
#include "lattix/editor/NodePropertyComponent.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

namespace
{
    // A ValueTree is a shared handle: the row receives its own copy of it, yet what the row writes
    // shows up in the test's property.
    juce::ValueTree makeProperty (const juce::String& id, const juce::var& value)
    {
        juce::ValueTree p ("Property");
        p.setProperty ("ID", id, nullptr);
        p.setProperty ("Value", value, nullptr);
        return p;
    }
}

TEST (NodePropertyComponent, TypedTextIsStoredWhenThePanelClosesWithoutReturn)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto property = makeProperty ("Expression", "old");

    // Held by pointer so that the test can destroy the row midway, which is the event under test.
    auto row = std::make_unique<NodePropertyComponent> (nullptr, property);
    auto* te = dynamic_cast<juce::TextEditor*> (row->getComp().getEditor());
    ASSERT_NE (te, nullptr);

    te->setText ("typed", juce::dontSendNotification);
    EXPECT_EQ (property["Value"].toString(), "old") << "nothing stored while typing";

    // The text was set without a notification, so it is the row's destruction that has to bring it
    // into the tree. The property handle lives on and can still be read.
    row.reset();
    EXPECT_EQ (property["Value"].toString(), "typed");
}

TEST (NodePropertyComponent, AnUntouchedEditorStoresNothingWhenItCloses)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto property = makeProperty ("Expression", "kept");
    int changes = 0;
    struct Counter  : juce::ValueTree::Listener
    {
        explicit Counter (int& n) : count (n) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
        int& count;
    } counter (changes);

    // Listening starts before the row exists and stops after the inner block has destroyed it, so
    // a change made by either the constructor or the destructor would be counted. The tree stores
    // a bare pointer to the listener, hence the removal before counter goes out of scope.
    property.addListener (&counter);
    { NodePropertyComponent row (nullptr, property); }
    property.removeListener (&counter);

    EXPECT_EQ (property["Value"].toString(), "kept");
    EXPECT_EQ (changes, 0);
}

TEST (NodePropertyComponent, ACallbackChoiceWritesItsText)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto property = makeProperty ("script.Callback", "first");

    NodePropertyComponent row (nullptr, property);
    auto* cb = dynamic_cast<juce::ComboBox*> (row.getComp().getEditor());
    ASSERT_NE (cb, nullptr);
    EXPECT_EQ (cb->getText(), "first");

    // Without a node the row lists no functions, so id 1 is free. "first" was shown as plain text
    // without being an item. The synchronous notification makes the row write before the next line
    // reads.
    cb->addItem ("second", 1);
    cb->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (property["Value"].toString(), "second");
}

TEST (ColourSelectorPropertyComponent, OpaqueRedFromTheSelectorIsStoredAsItsNonNegativeArgbNumber)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::ValueTree node ("Node");

    ColourSelectorPropertyComponent row (node, "NodeColour", nullptr);
    juce::ColourSelector selector;
    selector.setCurrentColour (juce::Colour (0xffff0000), juce::dontSendNotification);

    // Called directly, since a ColourSelector reports its changes asynchronously and no message
    // loop runs here.
    row.getColourComp().changeListenerCallback (&selector);
    // 0xffff0000 is 4294901760 as an unsigned number but -65536 in a signed 32 bit integer, so the
    // comparison is made in 64 bits.
    EXPECT_EQ ((juce::int64) node["NodeColour"], (juce::int64) 4294901760LL);
}

namespace
{
/** A script processor as far as the property editor sees it: its engine holds a script. */
class ScriptHolder  : public nettest::TestNetworkHolder,
                      public orvo::ApiProviderBase::Holder
{
public:
    orvo::ApiProviderBase* getProviderBase() override    { return &engine; }

    orvo::OrvoJavascriptEngine engine { this };
};
} // namespace

TEST (NodePropertyComponent, ACallbackListsThePlainFunctionsOfOneArgumentToo)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    struct Case { const char* script; const char* listed; };

    // Only functions with exactly one argument count, however they are declared: two(x, y) and
    // none() leave an empty list. The names are joined as returned, so the last case fixes their
    // order too.
    for (auto c : { Case { "function plain(x) {}", "plain" },
                    Case { "function two(x, y) {}; function none() {}", "" },
                    Case { "var stored = function(a) {};", "stored" },
                    Case { "inline function one(a) {}; function plain(x) {}", "one,plain" } })
    {
        SCOPED_TRACE (c.script);
        // A new holder for each case keeps the functions of one script out of the next one's list.
        // The script must have run before the names are asked for.
        ScriptHolder holder;
        ASSERT_TRUE (holder.engine.execute (c.script).wasOk());
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));

        EXPECT_EQ (NodePropertyComponent::getCallbackNames (network->getRootNode()).joinIntoString (","), juce::String (c.listed));
    }
}

TEST (NodePropertyComponent, ACallbackListsTheScriptsFunctionsOfOneArgument)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ScriptHolder holder;
    ASSERT_TRUE (holder.engine.execute ("inline function one(a) {}; inline function two(a, b) {}; inline function none() {};"
                                        "namespace N { inline function inner(x) {} }").wasOk());

    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
    auto property = makeProperty ("script.Callback", "one");

    NodePropertyComponent row (network->getRootNode(), property);
    auto* cb = dynamic_cast<juce::ComboBox*> (row.getComp().getEditor());
    ASSERT_NE (cb, nullptr);

    juce::StringArray items;

    for (int i = 0; i < cb->getNumItems(); ++i)
        items.add (cb->getItemText (i));

    // two and none drop out for their argument counts, and inner is listed with its namespace in
    // front.
    EXPECT_EQ (items.joinIntoString (","), "one,N.inner");
    // Ids start at 1 because a ComboBox uses 0 for "nothing selected".
    EXPECT_EQ (cb->getItemId (0), 1);
    EXPECT_EQ (cb->getText(), "one");

    // without a script processor the list is empty
    NodePropertyComponent orphan (nullptr, makeProperty ("script.Callback", "one"));
    EXPECT_EQ (dynamic_cast<juce::ComboBox*> (orphan.getComp().getEditor())->getNumItems(), 0);
}
