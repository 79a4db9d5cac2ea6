/*
 * Maps panel type ids to the functions that create their contents and to the numbers that select
 * their icons. The entries lie in parallel arrays, so one index reaches an entry's id, number and
 * creator. createContent() reads the type from stored data and leaves the choice to
 * createFromId(), which tries the list, then a map of external creators shared by all registries,
 * then the first creator in the list. External creators must therefore be set before the panels
 * that need them are created. The icon functions work from the number alone.
 */
#include "ui/floating_tiles/PanelTypeRegistry.h"

#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"
#include "ui/floating_tiles/panels/SpacerPanel.h"
#include "ui/floating_tiles/panels/AboutPagePanel.h"
#include "ui/floating_tiles/panels/AudioAnalyserComponent.h"
#include "ui/floating_tiles/panels/EnvelopeGraphPanels.h"
#include "ui/floating_tiles/panels/FilterDragOverlay.h"
#include "ui/floating_tiles/panels/FilterGraphPanel.h"
#include "ui/floating_tiles/panels/GlobalConnectorPanel.h"
#include "ui/floating_tiles/panels/WaveformComponentPanel.h"
#include "ui/floating_tiles/panels/WaterfallComponent.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "ui/floating_tiles/panels/ActivityLedPanel.h"
#include "ui/floating_tiles/panels/ComplexDataEditorPanel.h"
#include "ui/floating_tiles/panels/CustomSettingsWindowPanel.h"
#include "ui/floating_tiles/panels/ExpansionEditBar.h"
#include "ui/floating_tiles/panels/ExternalFileTableBase.h"
#include "ui/floating_tiles/panels/FrontendMacroPanel.h"
#include "ui/floating_tiles/panels/MarkdownPreviewPanel.h"
#include "ui/floating_tiles/panels/MatrixPeakMeter.h"
#include "ui/floating_tiles/panels/ModulationMatrixPanel.h"
#include "ui/floating_tiles/panels/MidiChannelPanel.h"
#include "ui/floating_tiles/panels/MPEPanel.h"
#include "ui/floating_tiles/panels/MidiKeyboardPanel.h"
#include "ui/floating_tiles/panels/MidiOverlayPanel.h"
#include "ui/floating_tiles/panels/MidiLearnPanel.h"
#include "ui/floating_tiles/panels/MidiSourcePanel.h"
#include "ui/floating_tiles/panels/Note.h"
#include "ui/floating_tiles/panels/PerformanceLabelPanel.h"
#include "ui/floating_tiles/panels/PlotterPanel.h"
#include "ui/floating_tiles/panels/PresetBrowserPanel.h"
#include "ui/floating_tiles/panels/SampleMapBrowser.h"
#include "ui/floating_tiles/panels/TooltipPanel.h"
#include "ui/floating_tiles/panels/VisibilityToggleBar.h"

#include <map>

namespace orvo
{

juce::Identifier PanelTypeIds::getGlobalConnectorSamplerId()
{
    // The sampler's module type id; the connector panel shows samplers.
    return juce::Identifier ("GlobalConnector" + juce::String ("StreamingSampler"));
}

//==============================================================================
void PanelTypeRegistry::registerAllPanelTypes()
{
    // The numbers are neither positions nor in order. getIconPath() switches on the same ones, so
    // a number changed here must change there too, or the panel loses its icon or takes another's.
    registerType<SpacerPanel> (2);
    registerType<VisibilityToggleBar> (3);
    registerType<HorizontalTile> (5);
    registerType<VerticalTile> (6);
    registerType<FloatingTabComponent> (7);
    registerType<Note> (8);
    // Listed without a creator: the id has a number, but hasCreator() stays false for it until an
    // external creator is set.
    addType (PanelTypeIds::RLottieDevPanel, 34, nullptr);
    registerType<ExpansionEditBar> (48);
    registerType<ImagePoolTable> (52);
    registerType<MidiFilePoolTable> (56);
    registerType<AudioFilePoolTable> (53);
    registerType<SampleMapPoolTable> (55);

    // Includes the whole frontend set, so calling both methods on one registry would enter those
    // types twice.
    registerFrontendPanelTypes();

    addType (PanelTypeIds::InterfacePanel, 27, nullptr);
    registerType<SampleMapBrowser> (67);
    registerType<GlobalConnectorPanel<ModulatorSampler>> (16);
    registerType<TableEditorPanel> (28);
    registerType<SliderPackPanel> (29);
}

// The empty component comes first, and the first creator is what createFromId() falls back to. In
// a registry filled by this method alone, an unknown id therefore gives an empty panel.
void PanelTypeRegistry::registerFrontendPanelTypes()
{
    registerType<EmptyComponent> (1);
    registerType<PresetBrowserPanel> (15);
    registerType<AboutPagePanel> (66);
    registerType<MidiKeyboardPanel> (12);
    registerType<PerformanceLabelPanel> (57);
    registerType<MidiOverlayPanel> (13);
    registerType<ActivityLedPanel> (58);
    registerType<CustomSettingsWindowPanel> (62);
    registerType<MidiSourcePanel> (64);
    registerType<MidiChannelPanel> (65);
    registerType<TooltipPanel> (63);
    registerType<MidiLearnPanel> (11);
    registerType<FrontendMacroPanel> (14);
    registerType<PlotterPanel> (30);
    registerType<AudioAnalyserComponent::Panel> (31);
    registerType<WaveformComponent::Panel> (68);
    registerType<FilterGraph::Panel> (74);
    registerType<FilterDragOverlay::Panel> (75);
    registerType<WaterfallComponent::Panel> (76);
    registerType<MPEPanel> (77);
    registerType<ModulationMatrixPanel> (78);
    registerType<ModulationMatrixControlPanel> (79);
    registerType<AhdsrEnvelope::Panel> (69);
    registerType<FlexAhdsrEnvelope::Panel> (70);
    registerType<MarkdownPreviewPanel> (73);
    registerType<MatrixPeakMeter> (59);
}

void PanelTypeRegistry::registerLayoutTypes()
{
    registerType<SpacerPanel> (2);
    registerType<VisibilityToggleBar> (3);
    registerType<HorizontalTile> (5);
    registerType<VerticalTile> (6);
    registerType<FloatingTabComponent> (7);
}

// All three arrays must grow together, as the lookups use one index for them. Duplicates are not
// checked: indexOf() finds the earlier entry, so a second one with the same id has no effect on
// lookups.
void PanelTypeRegistry::addType (const juce::Identifier& id, int menuValue, CreatorFunction creator)
{
    ids.add (id);
    menuValues.add (menuValue);
    creators.add (creator);
}

//==============================================================================
std::unique_ptr<FloatingTileContent> PanelTypeRegistry::createContent (const juce::var& data, FloatingTile* parentTile) const
{
    // A JUCE var that holds an array also answers true to isObject(), so arrays are ruled out
    // separately. This path makes the empty panel directly and works even with nothing registered.
    if (! data.isObject() || data.isArray())
        return std::make_unique<EmptyComponent> (parentTile);

    auto typeText = data.getProperty (PanelPropertyIds::Type, {}).toString();

    // An Identifier must not be made from an empty string, so a missing or blank type becomes the
    // empty panel's id before the conversion.
    if (typeText.isEmpty())
        typeText = PanelTypeIds::Empty.toString();

    return createFromId (juce::Identifier (typeText), parentTile);
}

// The caller must expect null, which comes back when the list is empty, whatever external creators
// exist, or when the chosen creator is null. An id listed with a null creator goes on to the
// external map and, if that has none, to the first creator.
std::unique_ptr<FloatingTileContent> PanelTypeRegistry::createFromId (const juce::Identifier& id, FloatingTile* parentTile) const
{
    if (creators.isEmpty())
        return {};

    auto creator = creators.getFirst();
    const auto index = ids.indexOf (id);

    if (index >= 0 && creators[index] != nullptr)
        creator = creators[index];
    else if (getExternalCreator (id) != nullptr)
        creator = getExternalCreator (id);   // also the panels of areas above that the list does not name

    if (creator == nullptr)
        return {};

    // The creator returns a raw pointer, and ownership passes to the caller here.
    return std::unique_ptr<FloatingTileContent> (creator (parentTile));
}

// No type above is registered with 0, so it can stand for an unknown id; getIconPath() draws
// nothing for it.
int PanelTypeRegistry::getMenuValueForId (const juce::Identifier& id) const
{
    const auto index = ids.indexOf (id);
    return index >= 0 ? menuValues[index] : 0;
}

// The fallback to the first creator does not count here. An id outside the list gives false even
// if it has an external creator, although createFromId() would use that creator.
bool PanelTypeRegistry::hasCreator (const juce::Identifier& id) const
{
    const auto index = ids.indexOf (id);
    return index >= 0 && (creators[index] != nullptr || getExternalCreator (id) != nullptr);
}

namespace
{
    std::map<juce::String, PanelTypeRegistry::CreatorFunction>& getExternalCreators()
    {
        // Built on the first call, so creators can be set from static initialisers in other source
        // files without depending on their order.
        static std::map<juce::String, PanelTypeRegistry::CreatorFunction> externalCreators;
        return externalCreators;
    }
}

void PanelTypeRegistry::setExternalCreator (const juce::Identifier& id, CreatorFunction creator)
{
    // A later call for the same id replaces the earlier creator. Setting null has the same effect
    // on lookups as having no entry.
    getExternalCreators()[id.toString()] = creator;
}

PanelTypeRegistry::CreatorFunction PanelTypeRegistry::getExternalCreator (const juce::Identifier& id)
{
    const auto& creators = getExternalCreators();
    // Searching with find() leaves the map unchanged, whereas the index operator would add an
    // empty entry for each unknown id.
    const auto it = creators.find (id.toString());
    return it != creators.end() ? it->second : nullptr;
}

//==============================================================================
juce::Path PanelTypeRegistry::getIconPath (int menuValue)
{
    // Every shape stays inside a 10 x 10 square with y pointing down, so the icons share one
    // scale.
    juce::Path p;

    switch (menuValue)
    {
        case 2:   // spacer: an empty frame
            // The four bars overlap at the corners, which stay filled under the path's default
            // non-zero winding.
            p.addRectangle (0.0f, 0.0f, 10.0f, 1.0f);
            p.addRectangle (0.0f, 9.0f, 10.0f, 1.0f);
            p.addRectangle (0.0f, 0.0f, 1.0f, 10.0f);
            p.addRectangle (9.0f, 0.0f, 1.0f, 10.0f);
            break;
        case 3:   // visibility toggle bar: an eye
            p.addEllipse (0.0f, 2.0f, 10.0f, 6.0f);
            // With even-odd filling the inner ellipse becomes a hole; under non-zero winding the
            // pupil would vanish into the filled eye.
            p.setUsingNonZeroWinding (false);
            p.addEllipse (3.5f, 3.5f, 3.0f, 3.0f);
            break;
        case 5:   // rows
            p.addRectangle (0.0f, 0.0f, 10.0f, 4.5f);
            p.addRectangle (0.0f, 5.5f, 10.0f, 4.5f);
            break;
        case 6:   // columns
            p.addRectangle (0.0f, 0.0f, 4.5f, 10.0f);
            p.addRectangle (5.5f, 0.0f, 4.5f, 10.0f);
            break;
        case 7:   // tabs
            p.addRectangle (0.0f, 0.0f, 4.0f, 2.0f);
            p.addRectangle (5.0f, 0.0f, 4.0f, 2.0f);
            p.addRectangle (0.0f, 2.5f, 10.0f, 7.5f);
            break;
        case 8:   // note: lines of text
            // The lines start at 0, 2.5, 5 and 7.5, and the last is only 6 wide, like the end of a
            // paragraph.
            for (int i = 0; i < 4; ++i)
                p.addRectangle (0.0f, (float) i * 2.5f, i == 3 ? 6.0f : 10.0f, 1.2f);
            break;
        case 15:  // preset browser: a list with a column
            p.addRectangle (0.0f, 0.0f, 3.0f, 10.0f);
            for (int i = 0; i < 4; ++i)
                p.addRectangle (4.0f, (float) i * 2.6f, 6.0f, 1.6f);
            break;
        case 16:  // global connector: a plug
            p.addEllipse (0.0f, 3.0f, 4.0f, 4.0f);
            p.addRectangle (4.0f, 4.5f, 6.0f, 1.0f);
            break;
        case 28:  // table editor: a curve
            p.startNewSubPath (0.0f, 10.0f);
            p.quadraticTo (2.0f, 0.0f, 10.0f, 0.0f);
            // Going through the bottom right corner closes the area under the curve, so that the
            // icon can be filled.
            p.lineTo (10.0f, 10.0f);
            p.closeSubPath();
            break;
        case 29:  // slider pack: bars
            // The bars grow from the bottom edge: the first is 2 high and starts at y = 8, the
            // fifth is 10 high and starts at y = 0.
            for (int i = 0; i < 5; ++i)
                p.addRectangle ((float) i * 2.0f, 10.0f - (float) (i + 1) * 2.0f, 1.5f, (float) (i + 1) * 2.0f);
            break;
        case 30:  // plotter: a wave
            p.startNewSubPath (0.0f, 5.0f);
            p.cubicTo (2.5f, 0.0f, 2.5f, 0.0f, 5.0f, 5.0f);
            p.cubicTo (7.5f, 10.0f, 7.5f, 10.0f, 10.0f, 5.0f);
            // The wave is an open line, which a fill would turn into two lobes, so it is replaced
            // by the outline of a stroke 1 unit thick. The curve peaks at 1.25 and 8.75, which
            // leaves room for half the stroke on either side. The outline is built in a second
            // path because p is still being read.
            p = [&p] { juce::Path stroked; juce::PathStrokeType (1.0f).createStrokedPath (stroked, p); return stroked; }();
            break;
        case 73:  // markdown: a page with a fold
            p.startNewSubPath (0.0f, 0.0f);
            p.lineTo (7.0f, 0.0f);
            p.lineTo (10.0f, 3.0f);
            p.lineTo (10.0f, 10.0f);
            p.lineTo (0.0f, 10.0f);
            p.closeSubPath();
            break;
        // Numbers without a drawing leave the path empty, which getIcon() reports as null.
        default:
            break;
    }

    return p;
}

// Callers must check for null, since many registered types have no drawing: 12, the MIDI keyboard,
// is one. Each call builds a new drawable that belongs to the caller.
std::unique_ptr<juce::DrawablePath> PanelTypeRegistry::getIcon (int menuValue)
{
    auto path = getIconPath (menuValue);

    if (path.isEmpty())
        return {};

    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (path);
    drawable->setFill (juce::Colours::white);
    return drawable;
}

} // namespace orvo
