/*
 * Hands the engine functions that create looks and fonts, so the engine makes each one when it
 * needs it. The lambdas here capture nothing and stay callable after install() returns.
 */
#include "ui/controls/InterfaceLookAndFeels.h"

#include "engine/foundation/spectrogram/Spectrum2D.h"
#include "engine/main_controller/dialogs/DialogLookAndFeel.h"
#include "engine/modules/modulators/FlexAhdsrGraph.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/LatoFonts.h"
#include "ui/data_editors/RingBufferDisplayLookAndFeel.h"

namespace orvo
{

void InterfaceLookAndFeels::install()
{
    DialogLookAndFeel::setFactory ([] (MainController*) -> std::unique_ptr<juce::LookAndFeel>
    {
        return std::make_unique<AlertWindowLookAndFeel>();
    });

    // Both functions are filled in before the style is moved into the editor class, since the
    // local style must not be used after the move.
    Spectrum2D::Parameters::Editor::Style style;
    style.createLookAndFeel = [] () -> std::unique_ptr<juce::LookAndFeel> { return std::make_unique<GlobalOrvoLookAndFeel>(); };
    style.getFont = [] (float height) { return LatoFonts::getRegular (height); };
    Spectrum2D::Parameters::Editor::setStyle (std::move (style));

    RingBufferDisplayLookAndFeel::install();

    flex_ahdsr_base::FlexAhdsrGraph::setTextFontFactory ([] (float height) { return LatoFonts::getBold (height); });
}

} // namespace orvo
