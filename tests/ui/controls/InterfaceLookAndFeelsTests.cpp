/*
 * Checks which look and feel the engine's dialogs, the spectrogram editor, ring buffer displays
 * and the envelope graph receive once InterfaceLookAndFeels::install() has run. What install()
 * sets outlives a single test, so each test calls it first and does not depend on the order in
 * which the tests run.
 */
#include "engine/foundation/spectrogram/Spectrum2D.h"
#include "engine/foundation/ui/OscilloscopeBase.h"
#include "engine/main_controller/dialogs/DialogLookAndFeel.h"
#include "engine/modules/modulators/FlexAhdsrGraph.h"
#include "ui/controls/InterfaceLookAndFeels.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/LatoFonts.h"

#include <gtest/gtest.h>

using namespace orvo;

TEST (InterfaceLookAndFeels, TheEngineDialogsAndTheSpectrogramEditorTakeTheInterfaceLook)
{
    InterfaceLookAndFeels::install();

    auto dialogLaf = DialogLookAndFeel::createForController (nullptr);
    EXPECT_NE (dynamic_cast<AlertWindowLookAndFeel*> (dialogLaf.get()), nullptr);

    Spectrum2D::Parameters::Ptr parameters (new Spectrum2D::Parameters());
    Spectrum2D::Parameters::Editor editor (parameters);
    EXPECT_NE (dynamic_cast<GlobalOrvoLookAndFeel*> (&editor.getLookAndFeel()), nullptr);

    // Without an installed factory, JUCE's own look.
    DialogLookAndFeel::setFactory ({});
    EXPECT_EQ (dynamic_cast<AlertWindowLookAndFeel*> (DialogLookAndFeel::createForController (nullptr).get()), nullptr);
    // Puts the factory back, as the empty one would otherwise stay in place for the tests that run
    // later.
    InterfaceLookAndFeels::install();
}

TEST (InterfaceLookAndFeels, RingBufferDisplaysDrawWithTheGlobalLook)
{
    InterfaceLookAndFeels::install();

    struct Display  : public juce::Component,
                      public OscilloscopeBase
    {
        void refresh() override {}
    } display;

    auto* laf = display.getSpecialLookAndFeel();
    EXPECT_NE (dynamic_cast<GlobalOrvoLookAndFeel*> (laf), nullptr);
    // The cast gives the address of the LookAndFeelMethods part of the object, which can differ
    // from laf itself, so the two pointers are compared as that type.
    EXPECT_EQ (&display.getDrawingMethods(), dynamic_cast<RingBufferComponentBase::LookAndFeelMethods*> (laf));
}

TEST (InterfaceLookAndFeels, TheFlexibleEnvelopeGraphWritesInBoldLato)
{
    InterfaceLookAndFeels::install();

    const auto font = flex_ahdsr_base::FlexAhdsrGraph::getTextFont (14.0f);
    EXPECT_EQ (font.getTypefacePtr(), LatoFonts::getBold (14.0f).getTypefacePtr());
}
