/*
 * Checks that a debug view whose object was destroyed finds a new one through the expression it
 * remembers. Each test fills a provider's entry list by hand, lets the first object go and then
 * has the view search the entries, whose insert texts are compared with the expression. The object
 * behind a matching entry becomes the view's object and the view refreshes once.
 */
#include "language/interpreter/debug/ComponentForDebugInformation.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace component_for_debug_information_tests
{

/** An entry with a text to insert, an object and children. */
struct Entry  : public DebugInformationBase
{
    Entry (const juce::String& code, DebugableObjectBase* o = nullptr)
        : codeToInsert (code), object (o) {}

    juce::String getCodeToInsert() const override               { return codeToInsert; }
    int getNumChildElements() const override                    { return children.size(); }
    Ptr getChildElement (int index) override                    { return children[index]; }
    DebugableObjectBase* getObject() override                   { return object; }

    juce::String codeToInsert;
    // Not owned: the test's object has to live as long as the entry is asked for it.
    DebugableObjectBase* object = nullptr;
    List children;
};

/** A variable's entry: its value is the object of popups only, not of the texts. */
struct VariableEntry  : public Entry
{
    using Entry::Entry;
    DebugableObjectBase* getObject() override                   { return nullptr; }
    DebugableObjectBase* getDebugableObject() override          { return object; }
};

struct Provider  : public ApiProviderBase
{
    int getNumDebugObjects() const override                     { return entries.size(); }
    DebugInformationBase::Ptr getDebugInformation (int index) override { return entries[index]; }
    DebugInformationBase::List entries;
};

struct TestHolder  : public ApiProviderBase::Holder
{
    ApiProviderBase* getProviderBase() override                  { return &provider; }
    // Handed out by address, so the holder is declared before the view and outlives it.
    Provider provider;
};

struct NamedObject  : public DebugableObjectBase
{
    juce::Identifier getObjectName() const override             { return "Thing"; }
    juce::String getDebugName() const override                  { return "Thing"; }
};

struct CountingDebugComponent  : public ComponentForDebugInformation
{
    using ComponentForDebugInformation::ComponentForDebugInformation;
    void refresh() override                                     { ++refreshed; }
    int refreshed = 0;
};

TEST (ComponentForDebugInformation, FindsItsObjectAgainByExpression)
{
    TestHolder holder;
    auto gone = std::make_unique<NamedObject>();
    gone->lastExpression = "a.b";

    CountingDebugComponent view (gone.get(), &holder);
    EXPECT_EQ (view.getTitle(), "Thing: a.b");

    gone.reset();
    // The title still shows the expression after its object is gone, so the view keeps its own
    // copy of the text.
    EXPECT_EQ (view.getTitle(), "a.b");

    NamedObject again;
    Entry::Ptr top = new Entry ("a");
    static_cast<Entry*> (top.get())->children.add (new Entry ("a.b", &again));
    // An entry that does not match comes first and the match is a child of the second, so the
    // search has to pass a sibling and go down a level.
    holder.provider.entries.add (new Entry ("x"));
    holder.provider.entries.add (top);

    // A compilation under way: the search gives up at once.
    {
        ApiProviderBase::Holder::ScopedDebugWriteLock writing (holder);
        // Here true means stop and not found: the view still has no object afterwards.
        EXPECT_TRUE (view.searchInEntry (top));
        EXPECT_EQ (view.getObject(), nullptr);
    }

    view.searchAgain();
    EXPECT_EQ (view.getObject(), &again);
    // The search given up under the write lock did not count as a refresh.
    EXPECT_EQ (view.refreshed, 1);

    // Found: later searches do nothing.
    view.searchAgain();
    EXPECT_EQ (view.refreshed, 1);
}

TEST (ComponentForDebugInformation, FindsAVariablesValueAgain)
{
    TestHolder holder;
    auto gone = std::make_unique<NamedObject>();
    gone->lastExpression = "v";
    CountingDebugComponent view (gone.get(), &holder);
    gone.reset();

    NamedObject again;
    // This entry answers null from getObject, so the view gets its object through
    // getDebugableObject; a search that asked getObject alone would leave it empty.
    holder.provider.entries.add (new VariableEntry ("v", &again));

    view.searchAgain();
    EXPECT_EQ (view.getObject(), &again);
    EXPECT_EQ (view.refreshed, 1);
}

} // namespace component_for_debug_information_tests
} // namespace orvo
