#include "app/frontend/FrontendProcessorEditor.h"

#include "app/frontend/FrontendProcessor.h"
#include "engine/foundation/helpers/DeviceType.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FrontendHandler.h"
#include "scripting/components/Content.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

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
                                                 content != nullptr ? content->getContentWidth() : 0);
    rootTile->setContent (chooseRootLayout (frontendProcessor.getStoredEditorLayout(), defaultLayout));
    addAndMakeVisible (*rootTile);

    addChildComponent (keyboard);
    keyboard.setVisible (! keyboardInRootTile);

    // The logger's bar shows and hides itself with the logging state.
    addChildComponent (debugLoggerComponent);
    debugLoggerComponent.setVisible (frontendProcessor.getDebugLogger().isLogging());

    if (frontendProcessor.isUsingDefaultOverlay())
    {
        overlay = std::make_unique<DeactiveOverlay> (&frontendProcessor);
        addChildComponent (*overlay);
        overlay->setVisible (overlay->getShownState() >= 0);
    }

    if (frontendProcessor.useOpenGLRenderer())
        setEnableOpenGL (this);

    const auto area = DeviceType::getDefaultArea();
    setSize (area.getWidth(), area.getHeight());

    frontendProcessor.getLockFreeDispatcher().addPresetLoadListener (this);

    checkSamples();
}

FrontendProcessorEditor::~FrontendProcessorEditor()
{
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
juce::var FrontendProcessorEditor::createRootLayout (bool withKeyboardPanel, bool withInterfacePanel, int interfaceWidth)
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

    if (withInterfacePanel)
    {
        // The interface keeps the width its script gave it; the browser takes the rest.
        const juce::Array<juce::var> row { fixedTile (PanelTypeIds::InterfacePanel, interfaceWidth > 0 ? (double) interfaceWidth : -1.0),
                                           fixedTile (PanelTypeIds::PresetBrowser, -1.0) };
        content.add (fixedContainer (PanelTypeIds::VerticalTile, -1.0, row));
    }
    else
    {
        content.add (fixedTile (PanelTypeIds::PresetBrowser, -1.0));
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

    debugLoggerComponent.setBounds (area.removeFromBottom (debugLoggerHeight));

    rootTile->setBounds (area);

    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds());
}

} // namespace orvo
