/*
 * Builds the views that can be laid over a MIDI player and puts the chosen one into a panel. The
 * factory keeps a list of names with their creation functions; the panel offers those names as its
 * index list and later turns the chosen index back into a name through the same list. The new view
 * then gets the panel's font and colours before it is handed to the caller. An index outside the
 * list or a connected module that is no MIDI player gives no view.
 */
#include "ui/floating_tiles/panels/MidiOverlayPanel.h"

#include "engine/main_controller/MainController.h"
#include "ui/floating_tiles/panels/MidiViewers.h"

namespace orvo
{

JUCE_IMPLEMENT_SINGLETON (MidiOverlayFactory)

MidiOverlayFactory::MidiOverlayFactory()
{
    // The order of these entries is the order of the panel's index: 0 is the dropper and 3 the CC
    // viewer. Moving an entry makes the same index show another view.
    entries.add ({ [] (MidiPlayer* p) -> juce::Component*
                   {
                       auto* dropper = new MidiFileDragAndDropper (p);
                       dropper->setColour (MidiOverlayColourIds::backgroundColour, juce::Colour (0x11000000));
                       dropper->setColour (MidiOverlayColourIds::textColour, juce::Colours::white);
                       dropper->setColour (MidiOverlayColourIds::itemColour3, juce::Colours::white);
                       return dropper;
                   }, "Drag 'n Drop" });
    entries.add ({ [] (MidiPlayer* p) -> juce::Component* { return new SimpleMidiViewer (p); }, "Midi Viewer" });
    entries.add ({ [] (MidiPlayer* p) -> juce::Component* { return new MidiLooper (p); }, "Looper" });
    entries.add ({ [] (MidiPlayer* p) -> juce::Component*
                   {
                       auto* mc = p->getMainController();
                       return new SimpleCCViewer (p, mc != nullptr ? mc->getGlobalUIUpdater() : nullptr);
                   }, "CC Viewer" });
}

MidiOverlayFactory::~MidiOverlayFactory()
{
    // Resets the singleton pointer, so that getInstance() cannot hand out the deleted object.
    clearSingletonInstance();
}

juce::Array<juce::Identifier> MidiOverlayFactory::getIdList() const
{
    juce::Array<juce::Identifier> ids;

    for (const auto& e : entries)
        ids.add (e.id);

    return ids;
}

juce::Component* MidiOverlayFactory::create (const juce::Identifier& id, MidiPlayer* player) const
{
    // The creation functions are not all able to take a null player: the one for the CC viewer
    // dereferences it.
    if (player == nullptr || id.isNull())
        return nullptr;

    for (const auto& e : entries)
        if (e.id == id)
            return e.create (player);

    // The caller owns a view returned above; an unknown id ends here with null.
    return nullptr;
}

//==============================================================================
MidiOverlayPanel::MidiOverlayPanel (FloatingTile* parentTile)
    : PanelWithProcessorConnection (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colour (0x25000000));
    setDefaultPanelColour (textColour, juce::Colours::white);
    setDefaultPanelColour (itemColour1, juce::Colour (0xff888888));
    setDefaultPanelColour (itemColour2, juce::Colour (0xff444444));
    setDefaultPanelColour (itemColour3, juce::Colours::white);
}

void MidiOverlayPanel::fillModuleList (juce::StringArray& moduleList)
{
    listModulesOfType<MidiPlayer> (moduleList);
}

void MidiOverlayPanel::fillIndexList (juce::StringArray& indexList)
{
    for (const auto& id : MidiOverlayFactory::getInstance()->getIdList())
        indexList.add (id.toString());
}

juce::Component* MidiOverlayPanel::createContentComponent (int index)
{
    auto* player = dynamic_cast<MidiPlayer*> (getConnectedProcessor());

    if (player == nullptr)
        return nullptr;

    const auto ids = MidiOverlayFactory::getInstance()->getIdList();
    // An index of -1, or of 4 with four entries, becomes a null identifier, for which create()
    // returns null.
    const auto id = juce::isPositiveAndBelow (index, ids.size()) ? ids[index] : juce::Identifier();
    auto* view = MidiOverlayFactory::getInstance()->create (id, player);

    if (view == nullptr)
        return nullptr;

    if (auto* base = dynamic_cast<MidiPlayerBaseType*> (view))
        base->setFont (getFont());

    // Set after construction, so the panel's colours replace the defaults that the view's own
    // constructor chose.
    view->setColour (MidiOverlayColourIds::backgroundColour, getPanelColour (bgColour));
    view->setColour (MidiOverlayColourIds::itemColour1, getPanelColour (itemColour1));
    view->setColour (MidiOverlayColourIds::itemColour2, getPanelColour (itemColour2));
    view->setColour (MidiOverlayColourIds::itemColour3, getPanelColour (itemColour3));
    view->setColour (MidiOverlayColourIds::textColour, getPanelColour (textColour));
    return view;
}

int MidiOverlayPanel::getFixedHeight() const
{
    // The cast gives null both for missing content and for content that is no player view.
    auto* view = dynamic_cast<const MidiPlayerBaseType*> (getContent());
    return view != nullptr ? view->getPreferredHeight() : 0;
}

} // namespace orvo
