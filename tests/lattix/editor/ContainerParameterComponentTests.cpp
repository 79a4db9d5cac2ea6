/*
 * Checks the parameter area of container nodes: its height and slider layout, the page and
 * sub-group views, the toolbar buttons and icons, and how edits and undo travel between the UI and
 * the value tree. Most tests build a container tree with containerWith(), host it in an AreaRig
 * and then drive either the toolbar or the tree, reading the result from the other side. Tests
 * that open name prompts keep an Answers object alive around the click. Undo tests compare the
 * network's XML before and after, so a leftover property or child makes them fail.
 */
#include "lattix/editor/ContainerParameterComponent.h"
#include "lattix/editor/FixBlockXComponent.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
/** A container of the path with macro parameters carrying the pages and sub-groups. */
juce::ValueTree containerWith (const juce::String& path, std::initializer_list<std::pair<const char*, const char*>> groups,
                               int pageIndex = -1)
{
    // The id "c" is fixed because AreaRig looks its container up by that name. Parameters get the
    // IDs P0, P1 and so on in list order, which tests rely on when they need a name that is
    // already taken.
    auto t = makeNode (path, "c");
    juce::ValueTree parameters ("Parameters");
    int i = 0;

    for (auto [page, sub] : groups)
    {
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", "P" + juce::String (i++), nullptr);
        p.setProperty ("MinValue", 0.0, nullptr);
        p.setProperty ("MaxValue", 1.0, nullptr);
        p.setProperty ("Value", 0.5, nullptr);

        // An empty name leaves the property off the tree altogether instead of storing an empty
        // string.
        if (juce::String (page).isNotEmpty())
            p.setProperty ("Page", page, nullptr);

        if (juce::String (sub).isNotEmpty())
            p.setProperty ("SubGroup", sub, nullptr);

        parameters.addChild (p, -1, nullptr);
    }

    t.addChild (parameters, -1, nullptr);

    // -1 leaves CurrentPageIndex unset, the state in which grouping has not started; 0 starts it
    // on the first page.
    if (pageIndex != -1)
        t.setProperty ("CurrentPageIndex", pageIndex, nullptr);

    return t;
}

/** A parameter area for the container "c" of a network, with undo on. */
struct AreaRig  : public GraphRig
{
    explicit AreaRig (juce::ValueTree container)
        : GraphRig (makeNode ("container.chain", "net", { container }))
    {
        network->setUndoEnabled (true);
        // The cast gives null if "c" is not shown by a ContainerComponent, and the next line
        // dereferences it, so the rig must only be given container nodes with that id.
        owner = dynamic_cast<ContainerComponent*> (component ("c"));
        area = std::make_unique<ContainerComponent::ParameterComponent> (*owner);
        // Only the width is imposed. The height stays what the area chose for itself, which is
        // what the height tests read.
        area->setSize (700, area->getHeight());
        // Drops everything recorded during setup, so that a single undo() in a test reverts the
        // test's own action.
        network->getUndoManager (true)->clearUndoHistory();
    }

    // Null when the area uses another kind of toolbar, as for the oversampling and selectable
    // block containers; use area->getToolbar() for those.
    ContainerComponent::MacroToolbar* toolbar() const   { return dynamic_cast<ContainerComponent::MacroToolbar*> (area->getToolbar()); }
    juce::ValueTree tree() const                        { return node ("c")->getValueTree(); }

    ContainerComponent* owner = nullptr;
    // Refers to the owner component, and as a member of the derived struct it is destroyed before
    // the GraphRig base.
    std::unique_ptr<ContainerComponent::ParameterComponent> area;
};

/** Answers the name prompts from a list and records the message windows. */
struct Answers
{
    explicit Answers (juce::StringArray names)
    {
        // The provider is shared by all message windows and captures this, so only one Answers
        // should be active at a time and it must not be moved.
        orvo::MessageWithIcon::setAnswerProvider ([this, names] (auto kind, const juce::String& title, const juce::String&)
        {
            if (kind == orvo::MessageWithIcon::WindowKind::message)
            {
                // Message windows are recorded without using up an answer, so numAsked counts name
                // prompts alone.
                titles.add (title);
                return juce::var();
            }

            return juce::var (names[numAsked++]);
        });
    }

    // Removes the lambda before the members it points to go away.
    ~Answers()  { orvo::MessageWithIcon::setAnswerProvider ({}); }

    juce::StringArray titles;
    int numAsked = 0;
};

// Counts the pixels whose red value is above 40, a rough way to tell drawn text from a dark
// background without comparing whole images.
int countBrightPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getRed() > 40)
                ++n;

    return n;
}
} // namespace

TEST (ContainerParameterComponent, AContainerWithoutParametersSaysSo)
{
    AreaRig rig (containerWith ("container.chain", {}));

    EXPECT_EQ (rig.area->getNumSliders(), 0);
    EXPECT_EQ (rig.area->getHeight(), 106);

    const auto image = paint (*rig.area);
    // A 120 by 20 box in the middle of the area, where the text is expected.
    const auto centre = rig.area->getLocalBounds().withSizeKeepingCentre (120, 20);
    EXPECT_GT (countBrightPixels (image, centre), 20);

    // the same area with a parameter shows its knob instead of the text
    AreaRig withOne (containerWith ("container.chain", { { "", "" } }));
    EXPECT_EQ (withOne.area->getNumSliders(), 1);
}

TEST (ContainerParameterComponent, SlidersLineUpRightOfTheToolbarBelowTheGap)
{
    AreaRig rig (containerWith ("container.chain", { { "", "" }, { "", "" }, { "", "" } }));

    ASSERT_NE (rig.toolbar(), nullptr);
    // The top 15 pixels are the gap: 15 + 91 gives the full height of 106. The toolbar's width of
    // 32 is where the sliders start, so slider 2 begins at 32 + 200 = 232.
    EXPECT_EQ (rig.toolbar()->getBounds(), juce::Rectangle<int> (0, 15, 32, 91));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (rig.area->getSlider (i)->getBounds(), juce::Rectangle<int> (32 + 100 * i, 15, 100, 91)) << i;
}

TEST (ContainerParameterComponent, HeightAndViewFollowPagesAndSubGroups)
{
    struct Case { std::initializer_list<std::pair<const char*, const char*>> groups; int pageIndex; int height; bool pages; size_t numGroups; };

    // The base height is 106, and a row of tabs or of group titles adds 20 each. Two pages with
    // sub-groups need both, hence 146. The groups list is filled only in the single-page view, so
    // the last case expects 0 although its parameters name sub-groups.
    const Case cases[] = {
        { { { "", "" }, { "", "" } }, -1, 106, false, 0 },
        { { { "A", "x" }, { "A", "y" } }, 0, 126, false, 2 },   // one page: boxed sub-groups
        { { { "A", "x" }, { "A", "y" } }, -1, 106, false, 0 },  // grouping not started
        { { { "A", "" }, { "B", "" } }, 0, 126, true, 0 },
        { { { "A", "x" }, { "B", "y" } }, 0, 146, true, 0 },
    };

    for (auto& c : cases)
    {
        AreaRig rig (containerWith ("container.chain", c.groups, c.pageIndex));
        EXPECT_EQ (rig.area->getHeight(), c.height);
        EXPECT_EQ (rig.area->getPageTabs() != nullptr, c.pages);
        EXPECT_EQ (rig.area->getGroups().size(), c.numGroups);
    }
}

TEST (ContainerParameterComponent, OneGroupedPagePaintsBoxesAboveItsSliders)
{
    AreaRig rig (containerWith ("container.chain", { { "A", "x" }, { "A", "x" }, { "A", "y" } }, 0));

    ASSERT_EQ (rig.area->getGroups().size(), 2u);
    // The two "x" parameters share one box, so three parameters give two groups.
    EXPECT_EQ (rig.area->getGroups()[0].components.size(), 2);
    // the sliders leave room for the titles
    EXPECT_EQ (rig.area->getSlider (0)->getY(), 35);
    // The box starts after the 32 pixel toolbar, spans two sliders of 100 and runs from the gap to
    // the bottom: 126 - 15 = 111. The sliders sit 20 lower than the box top, at 35.
    EXPECT_EQ (rig.area->getGroups()[0].area, juce::Rectangle<int> (32, 15, 200, 111));
}

TEST (ContainerParameterComponent, FixedParameterContainersHideAddAndDragAndIgnoreNewTrees)
{
    // (a clone container shows its clone options instead, see CloneOptionComponentTests)
    for (auto path : { "container.repitch", "container.dynamic_blocksize", "container.branch" })
    {
        AreaRig rig (containerWith (path, {}));
        auto* tb = rig.toolbar();
        ASSERT_NE (tb, nullptr) << path;
        EXPECT_TRUE (tb->locked) << path;
        EXPECT_FALSE (tb->addButton.isVisible()) << path;
        EXPECT_FALSE (tb->dragButton.isVisible()) << path;

        // Some of these containers may have no sliders at all, so the count is compared with its
        // earlier value rather than a fixed number.
        const auto before = rig.area->getNumSliders();
        auto* firstBefore = before > 0 ? rig.area->getSlider (0) : nullptr;
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", "Extra", nullptr);
        // Adds the child straight to the tree, past the hidden add button, to exercise the
        // reaction to the tree change itself.
        rig.tree().getChildWithName ("Parameters").addChild (p, -1, nullptr);
        rig.settle();
        EXPECT_EQ (rig.area->getNumSliders(), before) << path;

        if (before > 0)
        {
            EXPECT_EQ (rig.area->getSlider (0), firstBefore) << path;
        }
    }

    // Here a toolbar exists but is not a MacroToolbar and takes no width, so the typed accessor
    // gives null while the plain one does not.
    AreaRig oversampler (containerWith ("container.oversample4x", {}));
    ASSERT_NE (oversampler.area->getToolbar(), nullptr);
    EXPECT_EQ (oversampler.toolbar(), nullptr);
    EXPECT_EQ (oversampler.area->getToolbar()->getWidth(), 0);

    AreaRig chain (containerWith ("container.chain", {}));
    EXPECT_TRUE (chain.toolbar()->addButton.isVisible());
    EXPECT_TRUE (chain.toolbar()->dragButton.isVisible());
}

TEST (ContainerParameterComponent, AddingAParameterRefusesTakenNamesAndUndoesToTheSameTree)
{
    AreaRig rig (containerWith ("container.chain", { { "", "" } }));
    const auto first = rig.network->getValueTree().toXmlString();

    {
        // "P0" is the ID containerWith() gave the first parameter, so it brings up one message and
        // a second prompt.
        Answers answers ({ "P0", "" });   // taken, then Cancel
        rig.toolbar()->buttonClicked (&rig.toolbar()->addButton);
        EXPECT_EQ (answers.titles, juce::StringArray ("Already there"));
        EXPECT_EQ (answers.numAsked, 2);
    }

    EXPECT_EQ (rig.network->getValueTree().toXmlString(), first);

    {
        Answers answers ({ "p0", "" });   // exact comparison: another case is another name
        rig.toolbar()->buttonClicked (&rig.toolbar()->addButton);
        EXPECT_TRUE (answers.titles.isEmpty());
    }

    rig.settle();
    EXPECT_EQ (rig.node ("c")->getNumParameters(), 2);
    EXPECT_EQ (rig.area->getNumSliders(), 2);
    EXPECT_EQ (rig.tree().getChildWithName ("Parameters").getChild (1)["ID"].toString(), "p0");

    rig.network->getUndoManager (true)->undo();
    rig.settle();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), first);
    EXPECT_EQ (rig.area->getNumSliders(), 1);
}

TEST (ContainerParameterComponent, IdentityAndGroupChangesRebuildAtOnceOtherPropertiesDoNot)
{
    AreaRig rig (containerWith ("container.chain", { { "", "" } }));
    auto parameter = rig.tree().getChildWithName ("Parameters").getChild (0);

    // A SafePointer turns null when its component is deleted, which reveals a rebuild even if the
    // slider count stays 1. No settle() comes before the checks, so the rebuild has to happen
    // inside setProperty().
    juce::Component::SafePointer<juce::Component> before (rig.area->getSlider (0));
    parameter.setProperty ("Value", 0.25, nullptr);
    EXPECT_NE (before.getComponent(), nullptr);

    parameter.setProperty ("SubGroup", "x", nullptr);
    EXPECT_EQ (before.getComponent(), nullptr);
    EXPECT_EQ (rig.area->getNumSliders(), 1);
}

TEST (ContainerParameterComponent, TheTabsButtonStartsPagesUndoablyAndHidesOnceStarted)
{
    AreaRig rig (containerWith ("container.chain", { { "", "" } }));
    const auto first = rig.network->getValueTree().toXmlString();

    ASSERT_TRUE (rig.toolbar()->tabsButton.isVisible());
    rig.toolbar()->buttonClicked (&rig.toolbar()->tabsButton);
    EXPECT_EQ ((int) rig.tree()["CurrentPageIndex"], 0);
    rig.settle();

    AreaRig started (containerWith ("container.chain", { { "", "" } }, 0));
    EXPECT_FALSE (started.toolbar()->tabsButton.isVisible());

    rig.network->getUndoManager (true)->undo();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), first);
}

TEST (ContainerParameterComponent, TheToolbarStacksAddDragAndTabs)
{
    AreaRig rig (containerWith ("container.chain", {}));
    auto* tb = rig.toolbar();
    // Three buttons share a height of 96, 32 each. An inset of 5 on every side leaves 22 by 22, at
    // y = 5, 37 and 69.
    tb->setSize (32, 96);

    EXPECT_EQ (tb->addButton.getBounds(), juce::Rectangle<int> (5, 5, 22, 22));
    EXPECT_EQ (tb->dragButton.getBounds(), juce::Rectangle<int> (5, 37, 22, 22));
    EXPECT_EQ (tb->tabsButton.getBounds(), juce::Rectangle<int> (5, 69, 22, 22));
    EXPECT_EQ (tb->addButton.getTooltip(), "Create a new parameter");
}

TEST (ContainerParameterComponent, TheSelectableBlockContainerPicksItsSizeUndoably)
{
    AreaRig rig (makeNode ("container.fix_blockx", "c"));
    auto* selector = dynamic_cast<FixBlockXComponent*> (rig.area->getToolbar());
    ASSERT_NE (selector, nullptr);
    auto* n = rig.node ("c");

    EXPECT_EQ (selector->getBounds(), juce::Rectangle<int> (0, 15, 148, rig.area->getHeight() - 15));
    EXPECT_EQ (selector->getComboBox().getBounds().getWidth(), 128);
    EXPECT_EQ (selector->getComboBox().getNumItems(), 6);
    // The box shows 64 when the node has no BlockSize value yet.
    EXPECT_EQ (selector->getComboBox().getText(), n->getNodePropertyValue ("BlockSize").toString().isEmpty()
                                                       ? juce::String ("64") : n->getNodePropertyValue ("BlockSize").toString());

    const auto before = rig.network->getValueTree().toXmlString();
    // The synchronous notification runs the change callback before setText() returns, so the
    // property can be read on the next line.
    selector->getComboBox().setText ("128", juce::sendNotificationSync);
    EXPECT_EQ (n->getNodePropertyValue ("BlockSize").toString(), "128");

    // the box follows the property, also when it is undone
    rig.network->getUndoManager (true)->undo();
    EXPECT_EQ (rig.network->getValueTree().toXmlString(), before);
    EXPECT_NE (selector->getComboBox().getText(), "128");
}

TEST (ContainerParameterComponent, TheToolbarIconsAreFoundByTheirSanitisedNames)
{
    ContainerComponent::MacroToolbar::Factory f;
    EXPECT_EQ (f.getId(), "ParameterEditIcons");

    for (auto id : { "add", "drag", "tabs" })
        EXPECT_FALSE (f.createPath (id).isEmpty()) << id;

    struct Case { const char* asked; const char* icon; };

    // Digits, spaces and brackets are dropped and capitals lowered before the lookup, so "12 add"
    // finds "add". Equal bounds stand in for equal paths.
    for (auto c : { Case { "12 add", "add" }, Case { "[drag]", "drag" }, Case { "(Tabs)", "tabs" } })
        EXPECT_EQ (f.createPath (c.asked).getBounds(), f.createPath (c.icon).getBounds()) << c.asked;

    // An unknown name yields an empty path.
    EXPECT_TRUE (f.createPath ("remove").isEmpty());
    EXPECT_EQ (f.getIds(), juce::StringArray ({ "add", "drag", "tabs" }));
}
