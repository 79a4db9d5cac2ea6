/*
 * Checks that an editor placed inside a node component can read the node's parameters through its
 * parent. The same expectations run against the node and the component, so both have to answer
 * alike, for valid indexes and for those out of range.
 */
#include "lattix/editor/NodeComponent.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
// The range that stands for "no such parameter"; the text names the failing index.
void expectDefaultRange (const ParameterRange& r, const char* what)
{
    EXPECT_EQ (r.start, 0.0) << what;
    EXPECT_EQ (r.end, 1.0) << what;
    EXPECT_EQ (r.interval, 0.0) << what;
    EXPECT_EQ (r.skew, 1.0) << what;
    EXPECT_FALSE (r.symmetricSkew) << what;
    EXPECT_FALSE (r.inverted) << what;
}
} // namespace

TEST (NodeComponentParameterSource, AnEditorInsideANodeReadsTheNodesValuesAndRanges)
{
    GraphRig rig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }));
    rig.network->setChannelCount (2);
    rig.network->prepareToPlay (44100.0, 256);

    auto* gain = rig.node ("g");
    auto* component = rig.component ("g");
    ASSERT_NE (component, nullptr);

    gain->getParameterFromName ("Gain")->setValueSync (-12.0);

    // a node editor looks for its source among its parents
    juce::Component editor;
    component->addAndMakeVisible (editor);
    const auto* source = editor.findParentComponentOfClass<ParameterSourceObject>();
    // Both sides are compared as the same base type, since a base class can lie at another address
    // than the whole object.
    ASSERT_EQ (source, static_cast<const ParameterSourceObject*> (component));

    // Parameters are addressed by position, so the index is taken from the parameter's place among
    // its siblings.
    const auto gainIndex = gain->getParameterFromName ("Gain")->getTreeData().getParent().indexOf (gain->getParameterFromName ("Gain")->getTreeData());

    for (const ParameterSourceObject* s : { static_cast<const ParameterSourceObject*> (gain), source })
    {
        EXPECT_EQ (s->getValueTree(), gain->getValueTree());
        EXPECT_EQ (s->getUndoManager(), gain->getUndoManager());
        EXPECT_EQ (s->getCurrentSpecs().blockSize, 256);
        EXPECT_DOUBLE_EQ (s->getParameterValue (gainIndex), -12.0);
        EXPECT_DOUBLE_EQ (s->getParameterRange (gainIndex).start, -100.0);
        EXPECT_DOUBLE_EQ (s->getParameterRange (gainIndex).interval, 0.1);

        // An index below or beyond the list has to give 0 and the default range.
        EXPECT_EQ (s->getParameterValue (-1), 0.0);
        EXPECT_EQ (s->getParameterValue (99), 0.0);
        expectDefaultRange (s->getParameterRange (-1), "index -1");
        expectDefaultRange (s->getParameterRange (99), "index 99");
    }

    // The editor is a local that the component does not own, so it is taken out before it ends.
    component->removeChildComponent (&editor);
}
