#include "scripting/components/Content.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"

#include <memory>

namespace orvo
{
namespace
{

using testing::CommonTestComponent;

/** What a component saw of its content while it went. */
struct TeardownRecord
{
    bool destroyed = false;
    ScriptingApi::Content* parentSeen = nullptr;
};

/** A component that looks at its content from its destructor, as the on-screen side's
    listeners do when they are told of its disconnection.
*/
struct ContentWatchingComponent  : public CommonTestComponent
{
    ContentWatchingComponent (ContentOwner* owner, ScriptingApi::Content* c, const juce::Identifier& name,
                              int x, int y, int w, int h)
        : CommonTestComponent (owner, c, name, x, y, w, h)
    {
    }

    ~ContentWatchingComponent() override
    {
        if (auto r = record.lock())
        {
            r->destroyed = true;
            r->parentSeen = getParentContent();
        }
    }

    std::weak_ptr<TeardownRecord> record;
};

/** An owner outside any processor, whose content is let go of by its last holder. */
struct StandaloneContentOwner  : public ContentOwner
{
    ScriptingApi::Content* getScriptingContent() const override     { return content; }
    void controlCallback (ScriptingApi::Content::ScriptComponent*, const juce::var&) override {}

    ScriptingApi::Content* content = nullptr;
};

} // namespace

// A content let go of by its last holder takes its components with it: by then a weak reference
// to the content must read empty, or they would reach an object whose destruction has begun.
TEST (ScriptObjectTeardown, ComponentsGoingWithTheirContentFindItGone)
{
    StandaloneContentOwner owner;
    auto record = std::make_shared<TeardownRecord>();

    ScriptingApi::Content::Ptr content (new ScriptingApi::Content (&owner));
    owner.content = content.get();

    auto* watcher = new ContentWatchingComponent (&owner, content.get(), "Watcher", 0, 0, 0, 0);
    watcher->record = record;
    ASSERT_EQ (content->addComponent (watcher), watcher);
    ASSERT_EQ (watcher->getParentContent(), content.get());

    juce::WeakReference<ScriptingApi::Content> weakContent (content.get());
    ASSERT_EQ (weakContent.get(), content.get());

    content = nullptr;

    EXPECT_TRUE (record->destroyed);
    EXPECT_EQ (record->parentSeen, nullptr);
    EXPECT_EQ (weakContent.get(), nullptr);
}

} // namespace orvo

#include "tests/support/MessageLoop.h"

namespace orvo
{

// Components that hold each other (a child panel its parent, a linked knob its source) may go
// in any order: one kept alive by an outside reference past its instrument finds the others
// gone, and a weak reference to it reads empty once it goes.
TEST (ScriptObjectTeardown, ComponentsHoldingEachOtherGoInAnyOrder)
{
    const char* kept[] = { "parent", "child", "grandChild", "source", "linked" };

    for (const auto* name : kept)
    {
        juce::var held;
        juce::WeakReference<ScriptingApi::Content::ScriptComponent> weak;

        {
            testing::InterfaceScript s;
            ASSERT_TRUE (s.compileInterface (R"(
const var parent = Content.addPanel("Parent", 0, 0);
const var child = Content.addPanel("Child", 0, 0);
child.set("parentComponent", "Parent");
const var grandChild = Content.addPanel("GrandChild", 0, 0);
grandChild.set("parentComponent", "Child");
const var source = Content.addKnob("Source", 0, 100);
const var linked = Content.addKnob("Linked", 0, 150);
linked.set("linkedTo", "Source");
)")) << name;

            held = s.evaluate (name);
            weak = dynamic_cast<ScriptingApi::Content::ScriptComponent*> (held.getObject());
            ASSERT_NE (weak.get(), nullptr) << name;
            testing::runMessageLoopFor (20);
        }

        testing::runMessageLoopFor (20);
        ASSERT_NE (weak.get(), nullptr) << name;
        EXPECT_EQ (weak->getParentContent(), nullptr) << name;

        held = juce::var();
        testing::runMessageLoopFor (20);
        EXPECT_EQ (weak.get(), nullptr) << name;
    }
}

} // namespace orvo
