/*
 * Tests the item tree built from a document's text and the view that shows it. A small builder
 * turns "def " lines into items, so an edit to the code document leads to a new root, which the
 * view then displays. Walking, paths and value tree export are checked on a tree made by hand,
 * without any document.
 */
#include "ui/code_editor/full/DocTreeView.h"

#include <gtest/gtest.h>

using mcl::DocTreeBuilder;
using mcl::DocTreeView;
using Item = DocTreeBuilder::Item;

namespace
{
    /** Lines starting with "def " become top-level items, indented "def " lines their children. */
    struct DefBuilder  : public DocTreeBuilder
    {
        using DocTreeBuilder::DocTreeBuilder;

        // Nests one level deep: an indented "def " line goes under the latest top-level item,
        // however far it is indented. With no such item yet, it becomes top-level itself. "def a",
        // "  def b", "def c" gives a holding b, then c.
        Item::Ptr createRootItem() override
        {
            ++numBuilds;
            Item::Ptr root (new Item (0, "root"));
            Item::Ptr current;
            auto& code = document->getCodeDocument();

            for (int i = 0; i < code.getNumLines(); ++i)
            {
                auto line = code.getLine (i);
                auto name = line.trim().fromFirstOccurrenceOf ("def ", false, false).trim();

                if (! line.trim().startsWith ("def "))
                    continue;

                Item::Ptr item (new Item (i, name));

                // Uses the untrimmed line, as trimming would remove the leading space that marks a
                // child.
                if (line.startsWithChar (' ') && current != nullptr)
                    current->addChild (item);
                else
                {
                    root->addChild (item);
                    current = item;
                }
            }

            return root;
        }

        int numBuilds = 0;
    };

    struct Fixture
    {
        // Relies on code being declared before doc: members are constructed in that order and
        // destroyed in reverse, so the document never outlives the code it was given.
        Fixture() : doc (code) {}
        juce::CodeDocument code;
        mcl::TextDocument doc;
    };

    // Gives alpha the children beta and delta, and beta the child gamma. The line numbers 0 to 3
    // follow the depth-first order.
    Item::Ptr makeTree()
    {
        Item::Ptr root (new Item (0, "alpha"));
        Item::Ptr beta (new Item (1, "beta"));
        Item::Ptr gamma (new Item (2, "gamma"));
        root->addChild (beta);
        beta->addChild (gamma);
        root->addChild (new Item (3, "delta"));
        return root;
    }
}

TEST (DocTreeBuilder, EveryChangeBuildsANewTreeEvenWithoutListeners)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Fixture f;
    DefBuilder b (f.doc);
    // Constructing the builder does not build a tree; the first change does.
    EXPECT_EQ (b.getRoot(), nullptr);

    f.code.replaceAllContent ("def a\n  def b\ndef c\n");
    // Leaves open how many builds one replacement sets off.
    EXPECT_GE (b.numBuilds, 1);
    auto first = b.getRoot();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->children.size(), 2);
    EXPECT_EQ (first->children[0]->children[0]->name, "b");

    f.code.insertText (0, "x");
    // Compares the roots by identity. The text now starts with "xdef a", which is no longer a
    // match, so b has no item to go under and moves to the top level beside c.
    EXPECT_NE (b.getRoot(), first);
}

TEST (DocTreeBuilder, ItemsWalkPrintAndNameTheirPath)
{
    auto root = makeTree();
    juce::StringArray visited;

    // The walk is depth-first and ends with true once the callback returns true, so delta is not
    // visited.
    EXPECT_TRUE (root->callRecursive ([&] (Item& i) { visited.add (i.name); return i.name == "gamma"; }));
    EXPECT_EQ (visited, juce::StringArray ({ "alpha", "beta", "gamma" }));
    EXPECT_FALSE (root->callRecursive ([] (Item&) { return false; }));

    EXPECT_EQ (root->children[0]->getFullPath(), "alpha::beta");
    EXPECT_EQ (root->children[0]->children[0]->getFullPath(), "alpha::beta::gamma");
    EXPECT_EQ (root->getParent(), nullptr);

    auto v = root->toValueTree();
    EXPECT_EQ (v.getType(), juce::Identifier ("Item"));
    ASSERT_EQ (v.getNumChildren(), 2);
    EXPECT_EQ (v.getChild (1).getProperty ("ID").toString(), "delta");
    EXPECT_EQ ((int) v.getChild (1).getProperty ("Line"), 3);
    EXPECT_EQ (v.getChild (0).getChild (0).getProperty ("ID").toString(), "gamma");

    root->clearChildren();
    EXPECT_TRUE (root->children.isEmpty());
}

TEST (DocTreeView, ShowsTheNewestTreeOpenAndRebuildsSubItemsOnReopening)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Fixture f;
    DocTreeView view;
    view.setSize (300, 400);
    auto* builder = new DefBuilder (f.doc);
    view.setBuilder (builder);
    // Setting the same builder again has to leave it usable, since the edit below depends on it.
    view.setBuilder (builder);
    EXPECT_EQ (view.getBuilder(), builder);

    f.code.replaceAllContent ("def a\n  def b\n  def c\ndef d\n");
    auto* root = view.tree.getRootItem();
    ASSERT_NE (root, nullptr);
    EXPECT_FALSE (view.tree.isRootItemVisible());
    ASSERT_EQ (root->getNumSubItems(), 2);

    auto* a = root->getSubItem (0);
    EXPECT_EQ (a->getUniqueName(), "root::a");
    EXPECT_EQ (a->getNumSubItems(), 2);
    // Counts a, b, c and d: items start open, and the hidden root takes no row.
    EXPECT_EQ (view.tree.getNumRowsInTree(), 4);

    a->setOpen (false);
    // Closing drops the sub-items and opening makes them anew, so pointers to the children must
    // not be kept across it. The pointer to a itself stays valid.
    EXPECT_EQ (a->getNumSubItems(), 0);
    a->setOpen (true);
    EXPECT_EQ (a->getNumSubItems(), 2);

    // Painting an item draws its name.
    juce::Image image (juce::Image::ARGB, 300, 20, true);
    {
        // The inner scope ends the Graphics before the pixels are read.
        juce::Graphics g (image);
        a->paintItem (g, 300, 20);
    }

    // The image starts out transparent, so pixels with an alpha above 100 come from the painting.
    // Just the left 40 columns are counted.
    int lit = 0;

    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 20; ++y)
            lit += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;

    EXPECT_GT (lit, 5);
}
