#include "app/frontend/FrontendProcessorEditor.h"

#include "app/frontend/FrontendProcessor.h"
#include "engine/foundation/helpers/DeviceType.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FrontendHandler.h"
#include "scripting/components/Content.h"
#include "scripting/processors/InterfaceContentPanel.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "ui/floating_tiles/FloatingTileContainer.h"
#include "ui/floating_tiles/ResizableFloatingTileContainer.h"

namespace orvo
{

FrontendProcessorEditor::FrontendProcessorEditor (FrontendProcessor& processorToEdit)
    : juce::AudioProcessorEditor (&processorToEdit),
      frontendProcessor (processorToEdit),
      statusStrip (&processorToEdit),
      keyboard (&processorToEdit),
      debugLoggerComponent (processorToEdit.getDebugLogger())
{
    frontendProcessor.incActiveEditors();

    addAndMakeVisible (statusStrip);

    // The keyboard moves into the root tile as soon as its panel type is registered.
    rootTile = std::make_unique<FloatingTile> (&frontendProcessor, nullptr);
    keyboardInRootTile = rootTile->getPanelTypeRegistry().hasCreator (PanelTypeIds::Keyboard);
    auto* interfaceProcessor = JavascriptMidiProcessor::findFirstInterfaceProcessor (&frontendProcessor);
    interfaceInRootTile = interfaceProcessor != nullptr
                              && rootTile->getPanelTypeRegistry().hasCreator (PanelTypeIds::InterfacePanel);

    const auto* content = interfaceProcessor != nullptr ? interfaceProcessor->getScriptingContent() : nullptr;
    const auto defaultLayout = createRootLayout (keyboardInRootTile, interfaceInRootTile,
                                                 content != nullptr ? content->getContentWidth() : 0,
                                                 getBrowserColumnsFor (FrontendHandler::getPresetFolder()));
    rootTile->setContent (chooseRootLayout (frontendProcessor.getStoredEditorLayout(), defaultLayout));
    addAndMakeVisible (*rootTile);

    addChildComponent (keyboard);
    keyboard.setVisible (! keyboardInRootTile);

    // The logger's bar shows and hides itself with the logging state.
    addChildComponent (debugLoggerComponent);
    debugLoggerComponent.setVisible (frontendProcessor.getDebugLogger().isLogging());
    debugLoggerComponent.addComponentListener (this);

    if (frontendProcessor.isUsingDefaultOverlay())
    {
        overlay = std::make_unique<DeactiveOverlay> (&frontendProcessor);
        addChildComponent (*overlay);
        overlay->setVisible (overlay->getShownState() >= 0);
    }

    if (frontendProcessor.useOpenGLRenderer())
        setEnableOpenGL (this);

    // The interface keeps the height its script gave it: a taller editor would leave an empty
    // band below it (and beside it, below the browser).
    auto area = DeviceType::getDefaultArea();

    if (const auto interfaceHeight = getInterfaceHeight(); interfaceHeight > 0)
        area.setHeight (statusStripHeight + interfaceHeight + keyboardHeight
                        + (keyboardInRootTile ? ResizableFloatingTileContainer::resizerThickness : 0));

    setSize (area.getWidth(), area.getHeight());

    frontendProcessor.getLockFreeDispatcher().addPresetLoadListener (this);

    checkSamples();
}

FrontendProcessorEditor::~FrontendProcessorEditor()
{
    debugLoggerComponent.removeComponentListener (this);
    frontendProcessor.getLockFreeDispatcher().removePresetLoadListener (this);

    // Written as text: the tile shares its layout objects with the data it restored from.
    if (auto* rootContent = rootTile->getContent())
        frontendProcessor.setStoredEditorLayout (juce::JSON::toString (rootContent->storeToObject()));

    // The context must let go of this component before it is destroyed.
    detachOpenGl();
    clearModalComponent();

    frontendProcessor.decActiveEditors();
}

//==============================================================================
int FrontendProcessorEditor::getInterfaceHeight() const
{
    if (! interfaceInRootTile)
        return 0;

    const FloatingTile::Iterator<InterfaceContentPanel> panels (rootTile.get());
    auto* ui = panels.getNumPanels() == 1 ? panels.getPanel (0)->getContentComponent() : nullptr;
    const auto* content = ui != nullptr ? ui->getScriptingContent() : nullptr;

    if (content == nullptr)
        return 0;

    // A script that placed controls below the height it gave (or never gave one) still
    // shows them all.
    auto height = content->getContentHeight();

    for (auto* c : ui->getChildren())
        height = juce::jmax (height, c->getBottom());

    return juce::jmax (minInterfaceRowHeight, height);
}

int FrontendProcessorEditor::getBrowserColumnsFor (const juce::File& presetFolder)
{
    const auto folders = presetFolder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no);

    for (const auto& f : folders)
        if (! f.isHidden() && ! f.getFileName().startsWithChar ('.'))
            return defaultBrowserColumns;

    return 1;
}

juce::var FrontendProcessorEditor::createRootLayout (bool withKeyboardPanel, bool withInterfacePanel, int interfaceWidth,
                                                    int browserColumns)
{
    // Fixed tiles without title bars: the user cannot fold, close or add tiles here.
    const auto fixedTile = [] (const juce::Identifier& type, double size)
    {
        auto* layout = new juce::DynamicObject();
        layout->setProperty (LayoutDataIds::Size, size);
        layout->setProperty (LayoutDataIds::Folded, -1);
        layout->setProperty (LayoutDataIds::ForceShowTitle, 1);

        auto* tile = new juce::DynamicObject();
        tile->setProperty (PanelPropertyIds::Type, type.toString());
        tile->setProperty (PanelPropertyIds::LayoutData, juce::var (layout));
        return juce::var (tile);
    };

    const auto fixedContainer = [&fixedTile] (const juce::Identifier& type, double size, const juce::Array<juce::var>& children)
    {
        auto container = fixedTile (type, size);
        container.getDynamicObject()->setProperty (ContainerPropertyIds::Dynamic, false);
        container.getDynamicObject()->setProperty (ContainerPropertyIds::Content, children);
        return container;
    };

    juce::Array<juce::var> content;

    // Empty bank and category columns beside the presets only look unfinished.
    auto browser = fixedTile (PanelTypeIds::PresetBrowser, -1.0);
    browser.getDynamicObject()->setProperty ("NumColumns", juce::jlimit (1, defaultBrowserColumns, browserColumns));

    if (withInterfacePanel)
    {
        // The interface keeps the width its script gave it; the browser takes the rest.
        const juce::Array<juce::var> row { fixedTile (PanelTypeIds::InterfacePanel, interfaceWidth > 0 ? (double) interfaceWidth : -1.0),
                                           browser };
        content.add (fixedContainer (PanelTypeIds::VerticalTile, -1.0, row));
    }
    else
    {
        content.add (browser);
    }

    if (withKeyboardPanel)
        content.add (fixedTile (PanelTypeIds::Keyboard, (double) keyboardHeight));

    return fixedContainer (PanelTypeIds::HorizontalTile, -1.0, content);
}

namespace
{
/** The panel types of a layout tree, depth first, with a marker around each container's
    children and the size of the interface tile (the script's width, which the user cannot
    change); empty for data that is no tile object or nests deeper than any layout here.
*/
juce::String describeTileTree (const juce::var& tile, int depth = 0)
{
    static constexpr int maxDepth = 16;

    if (depth > maxDepth || ! tile.isObject())
        return {};

    const auto type = tile.getProperty (PanelPropertyIds::Type, {});

    if (! type.isString() || type.toString().isEmpty())
        return {};

    auto description = type.toString();

    if (type.toString() == PanelTypeIds::InterfacePanel.toString())
        description << "@" << tile[PanelPropertyIds::LayoutData][LayoutDataIds::Size].toString();

    const auto children = tile.getProperty (ContainerPropertyIds::Content, {});

    if (children.isArray())
    {
        description << "(";

        for (const auto& child : *children.getArray())
        {
            const auto childDescription = describeTileTree (child, depth + 1);

            if (childDescription.isEmpty())
                return {};

            description << childDescription << ",";
        }

        description << ")";
    }

    return description;
}
} // namespace

juce::var FrontendProcessorEditor::chooseRootLayout (const juce::String& storedLayout, const juce::var& defaultLayout)
{
    if (storedLayout.isEmpty())
        return defaultLayout;

    juce::var restored;

    if (JsonReader::parse (storedLayout, restored).failed())
        return defaultLayout;

    const auto wanted = describeTileTree (defaultLayout);

    if (wanted.isEmpty() || describeTileTree (restored) != wanted)
        return defaultLayout;

    return restored;
}

void FrontendProcessorEditor::checkSamples()
{
    auto* handler = dynamic_cast<FrontendHandler*> (&frontendProcessor.getSampleManager().getFileHandler());

    // The file handler checked the sample maps when the instrument was built; samples that
    // were installed or found since count as found.
    if (handler == nullptr || handler->areSamplesFound() || frontendProcessor.areAllSamplesFound())
        return;

    if (! FrontendHandler::getSampleLocation().isDirectory())
        frontendProcessor.setOverlayMessage (OverlayMessageBroadcaster::SamplesNotInstalled);
    else
        frontendProcessor.setOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound);
}

void FrontendProcessorEditor::newPresetLoaded()
{
    keyboard.setLowestVisibleKey (frontendProcessor.getKeyboardState().getLowestKeyToDisplay());
    keyboard.repaint();
}

//==============================================================================
void FrontendProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void FrontendProcessorEditor::resized()
{
    auto area = getLocalBounds();

    statusStrip.setBounds (area.removeFromTop (statusStripHeight));

    if (! keyboardInRootTile)
        keyboard.setBounds (area.removeFromBottom (keyboardHeight));

    debugLoggerComponent.setBounds (area.removeFromBottom (debugLoggerComponent.isVisible() ? debugLoggerHeight : 0));

    rootTile->setBounds (area);

    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds());
}

void FrontendProcessorEditor::componentVisibilityChanged (juce::Component& c)
{
    if (&c == &debugLoggerComponent)
        resized();
}

} // namespace orvo
