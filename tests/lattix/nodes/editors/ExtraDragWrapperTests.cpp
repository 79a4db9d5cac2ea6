/*
 * Checks how extra_drag_wrapper lays out an editor beside its modulation handle, passes layout
 * changes on, and tears both down. Most checks use a fixed-size editor, so the expected bounds are
 * plain sums; the real control editors come from the factory and are measured against their own
 * size. The handle creator and the destruction log are shared state, so the test that sets them
 * also resets them.
 */
#include "lattix/nodes/control/BlendEditor.h"
#include "lattix/nodes/control/ConverterEditor.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "lattix/nodes/editors/ExtraDragWrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace extra_drag_wrapper_tests
{
// Null turns logging off, which lets the tests that don't look at destruction use the same editor
// type.
std::vector<juce::String>* destructionLog = nullptr;

/** A 100 x 40 editor that records its destruction. */
struct FixedEditor  : public LattixExtraComponentBase
{
    explicit FixedEditor (orvo::PooledUIUpdater*)   { setSize (100, 40); }
    ~FixedEditor() override                         { if (destructionLog != nullptr) destructionLog->push_back ("editor"); }
    // The width depends on the flag, so a wrapper that fails to pass verticalLayout on before this
    // call keeps a width of 100.
    void updateSize() override                      { setSize (verticalLayout ? 50 : 100, 40); }
};

struct LoggedHandle  : public juce::Component
{
    ~LoggedHandle() override                        { if (destructionLog != nullptr) destructionLog->push_back ("handle"); }
};

juce::Component* createLoggedHandle (orvo::PooledUIUpdater*)     { return new LoggedHandle(); }
} // namespace extra_drag_wrapper_tests

using namespace extra_drag_wrapper_tests;

TEST (ExtraDragWrapper, PutsTheHandleBelowTheEditorAndFollowsItsSize)
{
    // With 16 the handle gets a 28-pixel row under the editor, so the height is 40 + 28 = 68.
    extra_drag_wrapper<FixedEditor, 16> w (nullptr);
    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (0, 0, 100, 68));
    EXPECT_EQ (w.getEditor().getBounds(), juce::Rectangle<int> (0, 0, 100, 40));
    EXPECT_EQ (w.getDragHandle().getBounds(), juce::Rectangle<int> (0, 40, 100, 28));
    EXPECT_EQ (w.getDragHandle().getName(), juce::String ("ModulationHandle")) << "no handle installed yet";

    w.verticalLayout = true;
    // The flag is set on the wrapper only; this call has to bring it to the editor and then take
    // over the new width of 50. The height stays 40 + 28.
    w.updateSize();
    EXPECT_TRUE (w.getEditor().verticalLayout) << "the layout reaches the editor";
    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (0, 0, 50, 68));
}

TEST (ExtraDragWrapper, PlacesTheHandleOnTheSideItsPositionNames)
{
    using R = juce::Rectangle<int>;
    extra_drag_wrapper<FixedEditor, 8> top (nullptr);
    EXPECT_EQ (top.getBounds(), R (0, 0, 100, 68));
    EXPECT_EQ (top.getDragHandle().getBounds(), R (0, 0, 100, 28));
    EXPECT_EQ (top.getEditor().getBounds(), R (0, 28, 100, 40));

    // With 1 the handle gets a 32-pixel column, so the width is 32 + 100 = 132. The 32-pixel
    // handle in a height of 40 leaves 8 pixels, 4 above and 4 below.
    extra_drag_wrapper<FixedEditor, 1> left (nullptr);
    EXPECT_EQ (left.getBounds(), R (0, 0, 132, 40));
    EXPECT_EQ (left.getDragHandle().getBounds(), R (0, 4, 32, 32)) << "centred in the left column";
    EXPECT_EQ (left.getEditor().getBounds(), R (32, 0, 100, 40));
}

TEST (ExtraDragWrapper, TheBlendEditorCarriesItsHandleAtTheSide)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::SharedResourcePointer<ExtraComponentFactory> factory;

    std::unique_ptr<juce::Component> blend (factory->getCreator ("control.blend") (nullptr, nullptr));
    auto* inner = findWrappedEditor<control::blend_editor> (blend.get());
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (blend->getWidth(), inner->getWidth() + 32);
    EXPECT_EQ (blend->getHeight(), inner->getHeight());
    EXPECT_EQ (inner->getX(), 32) << "the handle column is on the left";

    std::unique_ptr<juce::Component> converter (factory->getCreator ("control.converter") (nullptr, nullptr));
    auto* c = findWrappedEditor<control::converter_editor> (converter.get());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (converter->getBounds(), juce::Rectangle<int> (0, 0, c->getWidth(), c->getHeight() + 28));

    // every control editor of this kind comes wrapped
    for (auto path : { "control.bipolar", "control.compare", "control.intensity", "control.logic_op", "control.pma" })
    {
        std::unique_ptr<juce::Component> e (factory->getCreator (path) (nullptr, nullptr));
        ASSERT_NE (e, nullptr) << path;
        EXPECT_EQ (e->getNumChildComponents(), 2) << path << ": the editor and its handle";
    }
}

TEST (ExtraDragWrapper, UsesTheInstalledHandleAndDestroysItBeforeTheEditor)
{
    std::vector<juce::String> log;
    destructionLog = &log;
    // Has to be installed before the wrapper is built, since the wrapper creates its handle then.
    LattixExtraComponentBase::setModulationHandleCreator (createLoggedHandle);

    {
        extra_drag_wrapper<FixedEditor, 16> w (nullptr);
        EXPECT_NE (dynamic_cast<LoggedHandle*> (&w.getDragHandle()), nullptr);
    }

    // Both outlive this test: a creator left installed would change the handle name expected
    // elsewhere, and the log pointer would dangle once the local vector is gone. The check above
    // is an EXPECT, so a failure still gets here.
    LattixExtraComponentBase::setModulationHandleCreator (nullptr);
    destructionLog = nullptr;
    EXPECT_EQ (log, (std::vector<juce::String> { "handle", "editor" }));
}
