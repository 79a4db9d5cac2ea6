/*
 * Lays draggable band handles over a filter's response curve and spectrum, and turns mouse
 * gestures into attribute changes on the module behind them. The module holds the real state:
 * gestures write to it through setBandParameter or add and remove bands through the statistics
 * object, and a timer reads the bands back to redraw the curve. Handle, graph band and module band
 * with the same index must mean the same band, so a changed band count leads rebuildHandles to
 * make handles and graph bands anew. With an undo manager set, those gestures run as undoable
 * actions, otherwise directly. The panel class at the end builds an overlay for its connected
 * module and saves and restores the settings.
 */
#include "ui/floating_tiles/panels/FilterDragOverlay.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/main_controller/MainController.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/markdown/MarkdownLink.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/floating_tiles/panels/FilterGraphPanel.h"

namespace orvo
{

namespace
{
    using Band = ProcessorFilterStatistics;

    /** The Q range a vertical position shows when the module's vertical drag is no gain. */
    const juce::NormalisableRange<double> qRange (0.3, 9.0, 0.0, std::log (0.5) / std::log (0.7 / 8.7));

    namespace OverlayPanelIds
    {
        // These names identify the panel's saved settings and are handed out by
        // getDefaultPropertyId. Renaming one would stop it from matching objects stored under the
        // old name.
        static const juce::Identifier AllowFilterResizing ("AllowFilterResizing");
        static const juce::Identifier AllowDynamicSpectrumAnalyser ("AllowDynamicSpectrumAnalyser");
        static const juce::Identifier UseUndoManager ("UseUndoManager");
        static const juce::Identifier ResetOnDoubleClick ("ResetOnDoubleClick");
        static const juce::Identifier AllowContextMenu ("AllowContextMenu");
        static const juce::Identifier ShowLines ("ShowLines");
        static const juce::Identifier GainRange ("GainRange");
        static const juce::Identifier PathType ("PathType");
        static const juce::Identifier PathMargin ("PathMargin");
    }

    // Bounds in dB for the overlay's own gain range when settings are restored: a stored 48
    // becomes 36 and a stored 0 becomes 1.
    constexpr double minGainRange = 1.0, maxGainRange = 36.0;

    /** The factor that adding a band takes for a gain in dB: nothing at or below -100 dB. */
    double decibelsToGainFactor (double dB)
    {
        // Band gains are shown and edited in dB, but addFilterBand takes a linear factor. 0 dB
        // gives 1.0, 6 dB about 2.0 and -20 dB gives 0.1.
        return dB <= -100.0 ? 0.0 : std::pow (10.0, dB / 20.0);
    }

    // Item ids shared by fillPopupMenu and popupMenuAction. They start at 1 because JUCE reports 0
    // for a dismissed menu. Filter types take firstType plus their position in the type list, so
    // the fourth type is 8003, and the list has to stay below 1000 entries to keep clear of
    // deleteBand.
    enum MenuIds
    {
        deleteAllBands = 1,
        enableSpectrum = 2,
        cancelMenu = 3,
        firstType = 8000,
        deleteBand = 9000,
        enableBand = 10000
    };
}

//==============================================================================
void FilterDragOverlay::LookAndFeelMethods::drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& overlay, int index,
                                                                  juce::Rectangle<float> handleBounds, const DragHandleState& d)
{
    // Default look of a handle: a numbered, rounded box. The colour's alpha shows whether the band
    // is enabled and the outline's thickness whether it is selected.
    const auto c = overlay.findColour (textColour);
    // The box is inset by 6 pixels, so a 24 pixel handle shows a 12 pixel box while the whole 24
    // pixels still react to the mouse. Limiting the inset to half the size keeps very small bounds
    // from turning negative.
    auto area = handleBounds.reduced (juce::jmin (6.0f, handleBounds.getWidth() * 0.5f, handleBounds.getHeight() * 0.5f));

    g.setColour (c.contrasting().withAlpha (0.3f));
    g.fillRoundedRectangle (area, 3.0f);

    g.setColour (c.withAlpha (d.enabled ? 1.0f : 0.3f));
    g.drawRoundedRectangle (area, 3.0f, d.selected ? 2.0f : 1.0f);

    g.setFont (overlay.font);
    // The number is the band's index counted from 0, drawn into the full bounds rather than the
    // inset box to leave more room for the digits.
    g.drawText (juce::String (index), handleBounds, juce::Justification::centred, false);
}

//==============================================================================
FilterDragOverlay::FilterDragOverlay (Processor* p, ProcessorFilterStatistics::Ptr stats, bool isEmbedded)
    : Processor::OtherListener (p, 4),
      processor (p),
      statistics (std::move (stats)),
      embedded (isEmbedded),
      graph (0),
      font (LatoFonts::getBold (11.0f))
{
    // An embedded overlay gets its colours from the panel that creates it; a free-standing one
    // needs a text colour of its own here.
    if (! embedded)
        setColour (textColour, juce::Colours::white);

    // The spectrum is added first and so lies behind the graph, whose transparent background lets
    // it show through. Neither child takes mouse clicks, which leaves clicks beside the handles to
    // the overlay itself.
    addAndMakeVisible (spectrum);
    addAndMakeVisible (graph);
    graph.setOpaque (false);
    graph.setColour (FilterGraph::bgColour, juce::Colours::transparentBlack);
    spectrum.setInterceptsMouseClicks (false, false);
    graph.setInterceptsMouseClicks (false, false);

    if (statistics != nullptr)
        spectrum.setComplexDataUIBase (statistics->getFFTBuffer().get());

    // A handle is 24 pixels wide and high, so demanding 24 visible pixels on each side keeps the
    // whole handle inside the overlay while it is dragged.
    constrainer.setMinimumOnscreenAmounts (24, 24, 24, 24);

    if (p != nullptr)
        p->getViewBroadcaster().addChangeListener (this);

    // Handles and graph bands have to exist before coefficients can be assigned to them by index.
    // The timer then repeats the coefficient update about 20 times a second.
    rebuildHandles();
    updateCoefficients();
    startTimer (50);
}

// The timer stops first so that no callback meets a half-destroyed overlay. The handles go next,
// while the members they reach through their parent reference still exist. The processor may have
// gone before the overlay, hence the check before deregistering.
FilterDragOverlay::~FilterDragOverlay()
{
    stopTimer();
    handles.clear();

    if (auto* p = processor.get())
        p->getViewBroadcaster().removeChangeListener (this);
}

//==============================================================================
juce::Array<FilterDragOverlay::BandInfo> FilterDragOverlay::getBandInfoList (bool withDetails) const
{
    // Collects one entry per band, in band order, which is the order used for handles and graph
    // bands. Without details only the coefficients and the enabled flag are filled in, which is
    // all the regular curve update needs. Without a processor the list is empty.
    juce::Array<BandInfo> list;
    auto* p = processor.get();

    if (p == nullptr)
        return list;

    // An equaliser is read straight from its band objects. The read lock is held over the whole
    // loop, so the band count and the band pointers belong to one state of the module.
    if (auto* eq = dynamic_cast<CurveEq*> (p))
    {
        const auto typeNames = statistics != nullptr ? statistics->getTypeList() : juce::StringArray();
        SpinReadWriteLock::ScopedReadLock sl (eq->getBandLock());

        for (int i = 0; i < eq->getNumFilterBands(); ++i)
        {
            auto* b = eq->getFilterBand (i);
            BandInfo info;
            info.coefficients = b->getCoefficients();
            info.enabled = b->enabled.load();

            if (withDetails)
            {
                const auto linearGain = b->getGain();
                info.frequency = (float) b->getFrequency();
                // The equaliser keeps gain as a linear factor, while BandInfo carries dB like the
                // attributes of other modules. A factor of 2.0 becomes about 6 dB. Zero or less
                // has no logarithm and becomes -100 dB, which is also the floor for tiny factors.
                info.gain = linearGain > 0.0 ? juce::jmax (-100.0f, (float) (20.0 * std::log10 (linearGain))) : -100.0f;
                info.q = (float) b->getQ();
                info.type = typeNames[b->getType()];
            }

            list.add (info);
        }

        return list;
    }

    if (statistics == nullptr)
        return list;

    // Other modules are read through the statistics object and their attributes. A value the
    // module has no parameter for comes back as the fallback of getBandValue.
    for (int i = 0; i < statistics->getNumFilterBands(); ++i)
    {
        BandInfo info;
        info.coefficients = statistics->getCoefficients (i);
        info.enabled = isBandEnabled (i);

        if (withDetails)
        {
            info.frequency = (float) getBandValue (i, Band::Freq);
            info.gain = (float) getBandValue (i, Band::Gain);
            info.q = (float) getBandValue (i, Band::Q);
            info.type = statistics->getTypeName (i);
        }

        list.add (info);
    }

    return list;
}

// Looks up the attribute that holds this value for the band and reads it from the module. When
// there is no such attribute, Q and Enabled give 1 and other values 0, so a filter without those
// parameters counts as switched on, with a neutral Q and no gain.
double FilterDragOverlay::getBandValue (int band, int valueType) const
{
    auto* p = processor.get();
    const auto index = statistics != nullptr ? statistics->getParameterIndex (band, valueType) : -1;

    if (index == -1 || p == nullptr)
        return (valueType == Band::Q || valueType == Band::Enabled) ? 1.0 : 0.0;

    return (double) p->getAttribute (index);
}

// An index past the last band counts as disabled. A band without an on/off parameter cannot be
// switched off and counts as enabled; otherwise values above 0.5 mean on.
bool FilterDragOverlay::isBandEnabled (int band) const
{
    if (statistics == nullptr || band >= statistics->getNumFilterBands())
        return false;

    if (! hasBandParameter (band, Band::Enabled))
        return true;

    return getBandValue (band, Band::Enabled) > 0.5;
}

// Tells a real parameter from a fallback value: getBandValue returns a number in both cases, so
// callers ask here before they offer or change something the module may lack.
bool FilterDragOverlay::hasBandParameter (int band, int valueType) const
{
    return statistics != nullptr && band < statistics->getNumFilterBands()
        && statistics->getParameterIndex (band, valueType) != -1;
}

// Writes the attribute directly with the caller's choice of notification and leaves no undo step,
// unlike setBandParameter. The argument order differs too: the band comes first here, the value
// type comes first there.
void FilterDragOverlay::setBandValue (int band, int valueType, double value, dispatch::DispatchType n)
{
    auto* p = processor.get();
    const auto index = statistics != nullptr ? statistics->getParameterIndex (band, valueType) : -1;

    // A module that suppresses its attribute notifications publishes nothing itself.
    if (index != -1 && p != nullptr)
        p->setAttribute (index, (float) value, n);
}

// Flips the activity of the FFT buffer, so the state lives in the buffer and not in the overlay.
// Listeners of the broadcaster get the new state before this returns. Without statistics or a
// buffer nothing happens.
void FilterDragOverlay::toggleSpectrumAnalyser()
{
    if (statistics == nullptr)
        return;

    if (auto buffer = statistics->getFFTBuffer())
    {
        const auto enabled = ! buffer->isActive();
        buffer->setActive (enabled);
        eventBroadcaster.sendMessage (juce::sendNotificationSync, juce::String ("FFTEnabled"), juce::var (enabled));
    }
}

// Mode 2 hides the analyser. The other modes show it, but only mode 0 puts the on/off item into
// the background's context menu.
void FilterDragOverlay::setSpectrumAnalyserMode (int newMode)
{
    spectrumAnalyserMode = newMode;
    spectrum.setVisible (newMode != 2);
}

void FilterDragOverlay::updateFilters()
{
    rebuildHandles();
    updateCoefficients();
    graph.repaint();
    repaint();
}

// Brings graph bands and handles in line with the module's bands. Without a processor or
// statistics it leaves everything as it was.
void FilterDragOverlay::rebuildHandles()
{
    auto* p = processor.get();

    if (p == nullptr || statistics == nullptr)
        return;

    const auto bands = getBandInfoList (true);
    numFilterBands = bands.size();

    // With an unchanged band count the existing handles are kept and only refreshed. Making them
    // anew would destroy a handle in the middle of a drag and lose the selection.
    if (numFilterBands == handles.size() && graph.getNumBands() == numFilterBands)
    {
        for (int i = 0; i < numFilterBands; ++i)
        {
            graph.getBand (i)->enabled = bands[i].enabled;
            graph.setCoefficients (i, p->getSampleRate(), bands[i].coefficients);
        }
    }
    else
    {
        // Both lists are emptied together so that their indices cannot drift apart. Each addHandle
        // call selects the handle it adds, so after a full rebuild the last band is the selected
        // one.
        graph.clearBands();
        handles.clear();

        for (int i = 0; i < numFilterBands; ++i)
        {
            graph.addEqBand (2);
            graph.getBand (i)->enabled = bands[i].enabled;
            graph.setCoefficients (i, p->getSampleRate(), bands[i].coefficients);
            addHandle (i);
        }
    }

    updateHandlePositions();
}

// Relies on numFilterBands having been set by rebuildHandles and on calls in rising index order,
// because a handle's place in the list must equal its band index. Every handle shares the one
// constrainer.
void FilterDragOverlay::addHandle (int index)
{
    if (processor.get() == nullptr || index >= numFilterBands)
        return;

    auto* h = new FilterDragComponent (*this, index);
    addAndMakeVisible (h);
    h->setConstrainer (&constrainer);
    handles.add (h);
    setSelectedIndex (handles.size() - 1, juce::dontSendNotification);
}

// Timer path, kept cheap: it fetches only coefficients and passes them to the graph. It also
// notices when bands were added or removed elsewhere, since a differing count triggers a full
// rebuild.
void FilterDragOverlay::updateCoefficients()
{
    auto* p = processor.get();

    if (p == nullptr || statistics == nullptr)
        return;

    const auto bands = getBandInfoList (false);

    if (bands.size() != graph.getNumBands())
    {
        rebuildHandles();
        return;
    }

    for (int i = 0; i < bands.size(); ++i)
        graph.setCoefficients (i, p->getSampleRate(), bands[i].coefficients);
}

// Moves each handle to where its band's values put it, so that changes made outside the overlay
// show up as well.
void FilterDragOverlay::updateHandlePositions()
{
    const auto bands = getBandInfoList (true);

    for (int i = 0; i < handles.size(); ++i)
    {
        auto* h = handles[i];

        // A handle in the user's hand is left alone, or the value read back from the module would
        // pull it away from the mouse. A handle whose menu is open is not being moved and may
        // follow its band.
        if (! h->isMenuActive() && (h->isDragging() || h->isDown()))
            continue;

        // The position is the handle's centre, so half the size is taken off: a centre at (100,
        // 60) gives bounds of (88, 48, 24, 24).
        const auto c = getHandlePosition (bands[i]).roundToInt();
        h->setBounds (c.x - 12, c.y - 12, 24, 24);
    }
}

// Copies only the on/off state into the graph, for the moment after a click that may have changed
// it; the timer does not refresh these flags.
void FilterDragOverlay::updateBandEnablement()
{
    for (int i = 0; i < graph.getNumBands(); ++i)
        graph.getBand (i)->enabled = isBandEnabled (i);

    graph.updateFilterPath();
    graph.repaint();
}

// Sets the band that gestures on the overlay are passed to. An index of -1 ends the gesture only:
// the handles keep their selected mark and nobody is notified, so the band used last stays
// highlighted.
void FilterDragOverlay::setSelectedIndex (int index, juce::NotificationType n)
{
    selectedIndex = index;

    if (index != -1)
    {
        for (auto* h : handles)
            h->setSelected (h->getIndex() == index);

        // Listeners are held weakly and may have gone, hence the null check. They are called
        // whatever the notification type is; the type applies only to the broadcaster message
        // below.
        for (auto& l : listeners)
            if (auto* lis = l.get())
                lis->filterBandSelected (index);

        if (statistics != nullptr)
            statistics->eventBroadcaster.sendMessage (n, juce::String ("BandSelected"), juce::var (index));
    }

    repaint();
}

// The route by which mouse gestures and menu items change a band's value. With an undo manager the
// old value is recorded beside the new one so that the step can be reversed; otherwise the
// attribute is set directly. Parameters the module lacks are ignored, so callers need not check
// first.
void FilterDragOverlay::setBandParameter (int valueType, int bandIndex, float value)
{
    auto* p = processor.get();
    const auto index = statistics != nullptr ? statistics->getParameterIndex (bandIndex, valueType) : -1;

    if (p == nullptr || index == -1)
        return;

    if (undoManager != nullptr)
        undoManager->perform (new MacroControlledObject::UndoableControlEvent (p, index, p->getAttribute (index), value));
    else
        p->setAttribute (index, value, dispatch::DispatchType::async);
}

// Removes the band without an undo step and tells the listeners. Handles are not touched here: the
// next coefficient update sees the changed count and rebuilds them.
void FilterDragOverlay::removeFilterBand (int index)
{
    if (statistics == nullptr)
        return;

    statistics->removeFilterBand (index);

    for (auto& l : listeners)
        if (auto* lis = l.get())
            lis->filterBandRemoved (index);
}

// Adding the same listener twice has no effect, so each is called once per event.
void FilterDragOverlay::addListener (Listener* l)
{
    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

// Runs backwards because removing an entry shifts the later ones down. Entries whose listener no
// longer exists are dropped along the way.
void FilterDragOverlay::removeListener (Listener* l)
{
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l || listeners.getReference (i).get() == nullptr)
            listeners.remove (i);
}

// Expects y relative to the graph, not the overlay, so callers subtract the margin first.
float FilterDragOverlay::getGainForY (int y) const
{
    return FilterGraph::yToGain ((float) y, (float) graph.getHeight(), (float) gainRange);
}

//==============================================================================
void FilterDragOverlay::fillPopupMenu (juce::PopupMenu& m, int handleIndex)
{
    // Builds the menu for one band, or for the background when the index is -1. The settings and
    // the module's parameters decide which items appear; popupMenuAction handles the same ids.
    if (processor.get() == nullptr || statistics == nullptr)
        return;

    if (handleIndex == -1)
    {
        if (allowFilterResizing)
            m.addItem (deleteAllBands, "Delete all bands");

        if (auto buffer = statistics->getFFTBuffer())
            if (spectrumAnalyserMode == 0)
                m.addItem (enableSpectrum, "Enable Spectrum Analyser", true, buffer->isActive());

        m.addItem (cancelMenu, "Cancel");
        return;
    }

    if (! juce::isPositiveAndBelow (handleIndex, statistics->getNumFilterBands()))
        return;

    if (allowFilterResizing)
        m.addItem (deleteBand, "Delete Band");

    if (hasBandParameter (handleIndex, Band::Enabled))
        m.addItem (enableBand, "Enable Band", true, isBandEnabled (handleIndex));

    if (m.getNumItems() > 0)
        m.addSeparator();

    m.addSectionHeader ("Select Type");

    const auto types = statistics->getTypeList();
    const auto currentType = statistics->getTypeName (handleIndex);
    Factory factory;

    for (int i = 0; i < types.size(); ++i)
    {
        juce::PopupMenu::Item item (types[i]);
        // The position in the type list doubles as the value of the Type parameter:
        // popupMenuAction subtracts firstType and writes the result, so the list must keep the
        // module's order.
        item.itemID = firstType + i;
        item.isTicked = types[i] == currentType;

        const auto icon = factory.createPath (types[i]);

        // Factory returns an empty path for a type it has no shape for; that type is listed
        // without an icon.
        if (! icon.isEmpty())
        {
            auto drawable = std::make_unique<juce::DrawablePath>();
            drawable->setPath (icon);
            drawable->setFill (juce::Colours::white.withAlpha (0.8f));
            item.image = std::move (drawable);
        }

        m.addItem (std::move (item));
    }

    m.addSeparator();
    m.addItem (cancelMenu, "Cancel");
}

void FilterDragOverlay::popupMenuAction (int result, int handleIndex)
{
    if (processor.get() == nullptr || statistics == nullptr)
        return;

    // Both menu commands that remove bands go through this helper, so deletion is undoable
    // whenever an undo manager is set.
    auto removeBand = [this] (int index)
    {
        if (undoManager != nullptr)
            undoManager->perform (new FilterResizeAction (statistics, index, false));
        else
            removeFilterBand (index);
    };

    if (handleIndex == -1)
    {
        if (result == deleteAllBands)
        {
            // Removing the first band until none is left keeps the index valid at every step,
            // whatever the count. With an undo manager each band becomes an action of its own.
            while (statistics->getNumFilterBands() > 0)
                removeBand (0);
        }
        else if (result == enableSpectrum)
        {
            toggleSpectrumAnalyser();
        }

        return;
    }

    // The menu is asynchronous, so the band it was opened for may have gone by the time an item is
    // chosen.
    if (! juce::isPositiveAndBelow (handleIndex, statistics->getNumFilterBands()))
        return;

    if (result == 0 || result == cancelMenu)
        return;

    // The two fixed ids have to be tested before the last branch, which takes any remaining result
    // as a filter type: 8002 sets type 2.
    if (result == deleteBand)
        removeBand (handleIndex);
    else if (result == enableBand)
        setBandParameter (Band::Enabled, handleIndex, isBandEnabled (handleIndex) ? 0.0f : 1.0f);
    else
        setBandParameter (Band::Type, handleIndex, (float) (result - firstType));
}

// Shows the menu without blocking and runs the chosen action later. The callback is passed on so
// that a handle can leave its menu state.
void FilterDragOverlay::showPopupMenu (int handleIndex, std::function<void()> afterwards)
{
    juce::PopupMenu m;
    m.setLookAndFeel (&popupLaf);
    fillPopupMenu (m, handleIndex);

    juce::Component::SafePointer<FilterDragOverlay> safeThis (this);

    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                     [safeThis, handleIndex, afterwards] (int result)
    {
        // The overlay can be deleted while the menu is open. In that case neither the action nor
        // the callback runs.
        if (safeThis == nullptr)
            return;

        if (result != 0)
            safeThis->popupMenuAction (result, handleIndex);

        // Called after a dismissed menu too, since the caller has to reset its state either way,
        // and after the action, which may have changed the bands.
        if (afterwards)
            afterwards();
    });
}

// Gives a handle's centre in overlay coordinates. The graph is inset by the margin, so the margin
// is added to both axes at the end; mouse code subtracts it again.
juce::Point<float> FilterDragOverlay::getHandlePosition (const BandInfo& band) const
{
    if (processor.get() == nullptr || statistics == nullptr)
        return {};

    const auto x = graph.frequencyToX (band.frequency);
    float y;

    // The vertical axis stands for gain if that is what a vertical drag edits, otherwise for Q.
    // The Q scale is skewed so that 1.0 lies in the middle: in a graph 200 pixels high, Q 1.0 sits
    // at 100, Q 9 at the top and Q 0.3 at the bottom. Values outside the range are clamped to its
    // ends.
    if (statistics->getDragParameter (Band::DragY) == Band::Gain)
        y = FilterGraph::gainToY (band.gain, (float) graph.getHeight(), (float) gainRange);
    else
        y = (float) graph.getHeight() * (1.0f - (float) qRange.convertTo0to1 (juce::jlimit (0.3, 9.0, (double) band.q)));

    return { x + (float) margin, y + (float) margin };
}

//==============================================================================
FilterDragOverlay::LookAndFeelMethods& FilterDragOverlay::getMethods()
{
    // A look and feel that implements the drawing interface takes over the handles; any other
    // falls back to the built-in drawing.
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        return *m;

    return defaultMethods;
}

void FilterDragOverlay::paint (juce::Graphics& g)
{
    // Only an embedded overlay paints a background. A free-standing one leaves what lies beneath
    // it visible.
    if (embedded)
        g.fillAll (findColour (bgColour));
}

void FilterDragOverlay::paintOverChildren (juce::Graphics& g)
{
    // Without its source the overlay draws no handles.
    if (processor.get() == nullptr || statistics == nullptr)
        return;

    // One read of all bands, so that the marks show one state of the module.
    const auto bands = getBandInfoList (true);

    // Handles are drawn here, after the child components, and not by themselves, so that they
    // cover the curve and their stacking can be chosen. A handle without a matching band, as after
    // a removal that has not been followed by a rebuild yet, is skipped.
    auto drawHandle = [&] (int i)
    {
        auto* h = handles[i];

        if (! juce::isPositiveAndBelow (i, bands.size()))
            return;

        const auto& band = bands.getReference (i);
        DragHandleState d;
        d.selected = h->isSelected();
        d.enabled = band.enabled;
        d.down = (h->isDragging() || h->isDown()) && ! h->isMenuActive();
        d.hover = h->isOver() && ! h->isMenuActive();
        d.frequency = band.frequency;
        d.q = band.q;
        d.gain = band.gain;
        d.type = band.type;

        getMethods().drawFilterDragHandle (g, *this, i, h->getBounds().toFloat(), d);
    };

    // The selected or touched handle lies on top of the others.
    int onTop = -1;

    for (int i = 0; i < handles.size(); ++i)
    {
        auto* h = handles[i];

        if (h->isSelected() || ((h->isOver() || h->isDragging() || h->isDown()) && ! h->isMenuActive()))
        {
            onTop = i;
            break;
        }
    }

    for (int i = 0; i < handles.size(); ++i)
        if (i != onTop)
            drawHandle (i);

    if (onTop != -1)
        drawHandle (onTop);
}

void FilterDragOverlay::resized()
{
    constrainer.setMinimumOnscreenAmounts (24, 24, 24, 24);

    // Graph and spectrum share the same bounds so that their frequency axes coincide. Handle
    // positions depend on the graph's size and therefore come last.
    const auto area = getLocalBounds().reduced (margin);
    graph.setBounds (area);
    spectrum.setBounds (area);
    updateHandlePositions();
}

void FilterDragOverlay::timerCallback()
{
    updateCoefficients();
    spectrum.repaint();
}

//==============================================================================
void FilterDragOverlay::mouseMove (const juce::MouseEvent& e)
{
    // Mouse positions are relative to the overlay and the graph starts at the margin, so the
    // margin comes off before the conversion.
    const auto gain = getGainForY (e.getPosition().y - margin);
    const auto freq = graph.xToFrequency ((float) (e.getPosition().x - margin));
    setTooltip (juce::String (gain, 1) + " dB / " + juce::String ((int) freq) + " Hz");
}

void FilterDragOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Handles a press beside the handles: a right click may open the background menu, and a left
    // click adds a band when resizing is allowed or else takes hold of the nearest handle.
    if (processor.get() == nullptr || statistics == nullptr)
        return;

    if (e.mods.isPopupMenu())
    {
        if (allowContextMenu)
            showPopupMenu (-1);

        return;
    }

    if (allowFilterResizing)
    {
        const auto freq = (double) graph.xToFrequency ((float) (e.getPosition().x - margin));
        const auto gain = decibelsToGainFactor ((double) getGainForY (e.getPosition().y - margin));

        // The index -1 asks for a band at the end. The undoable action replaces it with the actual
        // index when it runs, because undo has to know which band to remove.
        if (undoManager != nullptr)
            undoManager->perform (new FilterResizeAction (statistics, -1, true, freq, gain));
        else
            statistics->addFilterBand (-1, freq, gain);

        // The new band's handle is selected by the rebuild and takes the rest of the gesture,
        // grabbed where the click is so that the first drag does not shift the band.
        rebuildHandles();

        if (auto* h = handles[selectedIndex])
            h->mouseDown (e.getEventRelativeTo (h));

        return;
    }

    // Only the horizontal distance counts, so a click far above or below a handle still reaches
    // the one closest in frequency. The press is then passed on, which lets the same gesture drag
    // it.
    int nearest = std::numeric_limits<int>::max();

    for (auto* h : handles)
        nearest = juce::jmin (nearest, std::abs (h->getX() - e.getPosition().x));

    for (auto* h : handles)
    {
        if (std::abs (h->getX() - e.getPosition().x) == nearest)
        {
            setSelectedIndex (h->getIndex(), juce::sendNotificationSync);
            h->mouseDown (e.getEventRelativeTo (h));
        }
    }
}

// The press went to the overlay, so JUCE sends the drag here as well and it is forwarded to the
// selected handle. Without a selection there is no handle and the drag is ignored.
void FilterDragOverlay::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* h = handles[selectedIndex])
        h->mouseDrag (e.getEventRelativeTo (h));
}

void FilterDragOverlay::mouseUp (const juce::MouseEvent&)
{
    setSelectedIndex (-1, juce::sendNotificationSync);
}

//==============================================================================
FilterDragOverlay::FilterDragComponent::FilterDragComponent (FilterDragOverlay& overlay, int bandIndex)
    : index (bandIndex),
      parent (overlay)
{
}

// Besides the mark, the hover and press flags are refreshed from the live mouse state, which
// clears leftovers from an earlier gesture.
void FilterDragOverlay::FilterDragComponent::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    over = isMouseOver (true);
    down = isMouseButtonDown (true);
    repaint();
}

void FilterDragOverlay::FilterDragComponent::mouseEnter (const juce::MouseEvent&)
{
    over = true;
    parent.repaint();
}

void FilterDragOverlay::FilterDragComponent::mouseExit (const juce::MouseEvent&)
{
    over = false;
    parent.repaint();
}

void FilterDragOverlay::FilterDragComponent::mouseDown (const juce::MouseEvent& e)
{
    if (! hasProcessor())
        return;

    // A Q drag measures its distance from the start of the gesture, so it needs the Q from that
    // moment as its base.
    cachedQ = (float) bandValue (Band::Q);

    if (e.mods.isPopupMenu())
    {
        if (parent.allowContextMenu)
        {
            // The flags are set before the menu opens: while menuActive is true the handle is
            // drawn neither hovered nor pressed, and position updates may move it.
            down = false;
            over = false;
            menuActive = true;
            parent.repaint();

            // The callback runs after the chosen action, and deleting a band can lead to new
            // handles being made, so this handle may no longer exist.
            juce::WeakReference<FilterDragComponent> safeThis (this);

            parent.showPopupMenu (index, [safeThis]
            {
                if (auto* h = safeThis.get())
                {
                    h->menuActive = false;
                    h->over = h->isMouseOver (true);
                    h->parent.repaint();
                }
            });

            return;
        }

        // With the context menu switched off, a right click toggles the band instead: 1 becomes 0
        // and 0 becomes 1.
        if (parent.hasBandParameter (index, Band::Enabled))
            parent.setBandParameter (Band::Enabled, index, 1.0f - (float) bandValue (Band::Enabled));
    }
    else
    {
        // A left press selects the band, prepares the drag and switches the band on, so that
        // grabbing a disabled band makes it audible at once.
        down = true;
        parent.setSelectedIndex (index, juce::sendNotificationSync);
        dragger.startDraggingComponent (this, e);
        parent.setBandParameter (Band::Enabled, index, 1.0f);
    }

    parent.repaint();
    parent.updateBandEnablement();
}

void FilterDragOverlay::FilterDragComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! hasProcessor() || parent.statistics == nullptr)
        return;

    auto& stats = *parent.statistics;
    juce::ignoreUnused (stats.getDragParameter (Band::DragX));

    const auto shift = e.mods.isShiftDown();
    // Shift selects a second meaning for vertical movement, defined by the module. Horizontal
    // movement is always frequency.
    const auto mode = stats.getDragParameter (shift ? Band::ShiftDrag : Band::DragY);

    if (mode == Band::Q)
    {
        // The drag distance is taken as a share of the overlay's height; the minimum of 1 avoids a
        // division by zero.
        const auto height = juce::jmax (1, parent.getHeight());
        auto delta = (double) e.getDistanceFromDragStartY() / (double) height;

        // Y grows downwards, so dragging down raises Q at first. The direction is turned round for
        // a cut band and for one without gain, where dragging up raises Q.
        if (bandValue (Band::Gain) < 0.0 || ! parent.hasBandParameter (index, Band::Gain))
            delta = -delta;

        // Distance is added on the skewed 0 to 1 scale, not to Q itself, so the movement feels
        // even over the range. A band with Q 1.0 starts at 0.5; a delta of 0.25 leads to 0.75,
        // which is a Q of about 3.4. The clamps hold the result between 0.3 and 9.
        const auto start = juce::jlimit (0.0, 1.0, qRange.convertTo0to1 (juce::jlimit (0.3, 9.0, (double) cachedQ)));
        const auto newQ = qRange.convertFrom0to1 (juce::jlimit (0.0, 1.0, start + delta));
        parent.setBandParameter (Band::Q, index, (float) newQ);
    }
    else
    {
        // Keeps the base up to date while Q is not being dragged, so that pressing shift in
        // mid-gesture uses the present Q.
        cachedQ = (float) bandValue (Band::Q);
    }

    // With shift held the handle stays where it is and frequency and gain are not written.
    if (! shift)
    {
        // Set by hand because a gesture forwarded by the overlay is not a press on this component,
        // so the live mouse state read in setSelected does not report one.
        down = true;
        over = true;

        if (! dragging)
        {
            if (! parent.allowFilterResizing)
                parent.setBandParameter (Band::Enabled, index, 1.0f);

            dragging = true;
        }

        // The handle is moved first, within the constrainer's limits, and the values are then read
        // from its new centre. Handle and band thus agree even at the edges, where the mouse may
        // be further out.
        dragger.dragComponent (this, e, constrainer);

        const auto centre = getBounds().toFloat().getCentre() - juce::Point<float> ((float) margin, (float) margin);
        // The margin lets a centre lie outside the graph, so the frequency is held between 20 Hz
        // and 20 kHz.
        const auto freq = juce::jlimit (20.0f, 20000.0f, parent.graph.xToFrequency (centre.x));
        parent.setBandParameter (Band::Freq, index, freq);

        if (mode == Band::Gain)
            parent.setBandParameter (Band::Gain, index, FilterGraph::yToGain (centre.y, (float) parent.graph.getHeight(),
                                                                              (float) parent.gainRange));
    }

    parent.repaint();
}

// Ends the gesture. With both flags cleared, updateHandlePositions may place the handle from the
// band's values again.
void FilterDragOverlay::FilterDragComponent::mouseUp (const juce::MouseEvent&)
{
    down = false;
    dragging = false;
    parent.setSelectedIndex (-1, juce::sendNotificationSync);
}

void FilterDragOverlay::FilterDragComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! hasProcessor() || parent.statistics == nullptr)
        return;

    // The reset setting comes first and sets the gain to 0 dB and switches the band off. Next, an
    // overlay that may add and remove bands ignores double clicks. Only then does the module's own
    // double-click setting count. The enabled flags are refreshed only if something was changed.
    if (parent.resetOnDoubleClick)
    {
        parent.setBandParameter (Band::Gain, index, 0.0f);
        parent.setBandParameter (Band::Enabled, index, 0.0f);
    }
    else if (parent.allowFilterResizing)
    {
        return;
    }
    else if (parent.statistics->getDragParameter (Band::DoubleClick) == Band::Enabled)
    {
        parent.setBandParameter (Band::Enabled, index, 1.0f - (float) bandValue (Band::Enabled));
    }
    else
    {
        return;
    }

    parent.updateBandEnablement();
}

void FilterDragOverlay::FilterDragComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! hasProcessor())
        return;

    // Outside a panel the wheel belongs to whatever contains the overlay, for instance a scrolling
    // view, so the event is passed up unless ctrl is held.
    if (! parent.embedded && ! e.mods.isCtrlDown())
    {
        if (auto* p = getParentComponent())
            p->mouseWheelMove (e.getEventRelativeTo (p), wheel);

        return;
    }

    // The wheel multiplies Q, so steps are finer at low values. Scrolling by 0.05 gives a factor
    // of 1.2, or 0.8 for a boosted band, where the direction is reversed. One event changes Q by
    // 30 percent at most: 0.1 would give 1.4 and is cut to 1.3, taking Q 2.0 to 2.6.
    const auto q = parent.hasBandParameter (index, Band::Q) ? bandValue (Band::Q) : 1.0;
    auto delta = (double) wheel.deltaY * 4.0;

    if (bandValue (Band::Gain) > 0.0)
        delta = -delta;

    const auto factor = juce::jlimit (0.7, 1.3, 1.0 + delta);
    parent.setBandParameter (Band::Q, index, (float) juce::jlimit (0.1, 8.0, q * factor));
}

//==============================================================================
FilterDragOverlay::FilterResizeAction::FilterResizeAction (ProcessorFilterStatistics::Ptr stats, int bandIndex,
                                                           bool isAddition, double f, double g)
    : statistics (std::move (stats)),
      index (bandIndex),
      isAdd (isAddition),
      frequency (f),
      gain (g)
{
}

// Runs for the first execution and for a redo. Returning false without a processor tells the JUCE
// undo manager that the action failed, so it is not recorded.
bool FilterDragOverlay::FilterResizeAction::perform()
{
    auto* p = statistics != nullptr ? statistics->getProcessor() : nullptr;

    if (p == nullptr)
        return false;

    auto attribute = [&] (int bandParameter, double fallback)
    {
        const auto i = statistics->getParameterIndex (index, bandParameter);
        return i == -1 ? fallback : (double) p->getAttribute (i);
    };

    if (isAdd)
    {
        // The index is taken anew on every run, because the band count may differ at a redo, and
        // undo removes exactly this band.
        index = statistics->getNumFilterBands();
        statistics->addFilterBand (index, frequency, gain);
    }
    else if (juce::isPositiveAndBelow (index, statistics->getNumFilterBands()))
    {
        // The band's values are saved before it is removed, as its parameters cannot be read
        // afterwards. Gain is stored as a factor because undo hands it to addFilterBand: an
        // attribute of 6 dB is kept as about 2.0.
        gain = decibelsToGainFactor (attribute (Band::Gain, 0.0));
        frequency = attribute (Band::Freq, 0.0);
        q = attribute (Band::Q, 1.0);
        type = (int) attribute (Band::Type, 0.0);
        enabled = attribute (Band::Enabled, 1.0) > 0.5;
        statistics->removeFilterBand (index);
    }

    return true;
}

bool FilterDragOverlay::FilterResizeAction::undo()
{
    auto* p = statistics != nullptr ? statistics->getProcessor() : nullptr;

    if (p == nullptr)
        return false;

    if (isAdd)
    {
        statistics->removeFilterBand (index);
        return true;
    }

    // The removed band comes back at the end of the list, not at its former place. The index is
    // updated to match, so a redo removes the band that was restored here.
    index = statistics->getNumFilterBands();
    statistics->addFilterBand (index, frequency, gain);

    // Type, Q and the on/off state are not part of addFilterBand and are set afterwards. The check
    // makes sure that the band was really added before its parameters are written.
    if (juce::isPositiveAndBelow (index, statistics->getNumFilterBands()))
    {
        auto set = [&] (int bandParameter, double value)
        {
            const auto i = statistics->getParameterIndex (index, bandParameter);

            if (i != -1)
                p->setAttribute (i, (float) value, dispatch::DispatchType::async);
        };

        set (Band::Type, (double) type);
        set (Band::Q, q);
        set (Band::Enabled, enabled ? 1.0 : 0.0);
    }

    return true;
}

//==============================================================================
juce::Path FilterDragOverlay::Factory::createPath (const juce::String& name)
{
    // Names are compared in their sanitised form, such as "low-pass". An unknown name leaves the
    // path empty, which callers take as "no icon".
    const auto id = MarkdownLink::getSanitizedFilename (name);
    juce::Path p;

    // Response shapes in a 0..10 box: the curve's line, closed along the bottom.
    auto shape = [&p] (std::initializer_list<juce::Point<float>> points)
    {
        // The first point is read without a check, so a shape needs at least one point. Y grows
        // downwards: the peak's middle point at 1 is near the top of the box.
        auto it = points.begin();
        p.startNewSubPath (*it);

        for (++it; it != points.end(); ++it)
            p.lineTo (*it);

        p.lineTo (10.0f, 10.0f);
        p.lineTo (0.0f, 10.0f);
        p.closeSubPath();
    };

    if (id == "low-pass")
        shape ({ { 0.0f, 4.0f }, { 5.0f, 4.0f }, { 6.5f, 3.0f }, { 10.0f, 10.0f } });
    else if (id == "high-pass")
        shape ({ { 0.0f, 10.0f }, { 3.5f, 3.0f }, { 5.0f, 4.0f }, { 10.0f, 4.0f } });
    else if (id == "low-shelf")
        shape ({ { 0.0f, 2.0f }, { 3.5f, 2.0f }, { 6.5f, 6.0f }, { 10.0f, 6.0f } });
    else if (id == "high-shelf")
        shape ({ { 0.0f, 6.0f }, { 3.5f, 6.0f }, { 6.5f, 2.0f }, { 10.0f, 2.0f } });
    else if (id == "peak")
        shape ({ { 0.0f, 7.0f }, { 3.5f, 6.5f }, { 5.0f, 1.0f }, { 6.5f, 6.5f }, { 10.0f, 7.0f } });

    return p;
}

//==============================================================================
FilterDragOverlay::Panel::Panel (FloatingTile* parentTile)
    : PanelWithProcessorConnection (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colours::transparentBlack);
    setDefaultPanelColour (textColour, juce::Colours::white);
    setDefaultPanelColour (itemColour1, juce::Colours::white.withAlpha (0.5f));
    setDefaultPanelColour (itemColour2, juce::Colours::black.withAlpha (0.2f));
}

FilterDragOverlay* FilterDragOverlay::Panel::getOverlay() const
{
    return dynamic_cast<FilterDragOverlay*> (getContent());
}

void FilterDragOverlay::Panel::fillModuleList (juce::StringArray& moduleList)
{
    listModulesOfType<ProcessorFilterStatistics::Holder> (moduleList);
}

juce::Component* FilterDragOverlay::Panel::createContentComponent (int)
{
    auto* p = getConnectedProcessor();
    // The cast also gives null when no processor is connected, so both cases leave the panel
    // without content.
    auto* holder = dynamic_cast<ProcessorFilterStatistics::Holder*> (p);

    if (holder == nullptr)
        return nullptr;

    // An equaliser keeps the statistics it hands out; other holders make new ones.
    ProcessorFilterStatistics::Ptr stats;

    if (auto* eq = dynamic_cast<CurveEq*> (p))
        stats = eq->getFilterStatistics();
    else
        stats = holder->createFilterStatistics();

    auto* overlay = new FilterDragOverlay (p, stats, true);
    overlay->setColour (FilterDragOverlay::bgColour, getPanelColour (bgColour));
    overlay->setColour (FilterDragOverlay::textColour, getPanelColour (textColour));
    overlay->setColour (FilterGraph::bgColour, getPanelColour (bgColour));
    overlay->setColour (FilterGraph::textColour, getPanelColour (textColour));
    overlay->setColour (FilterGraph::fillColour, getPanelColour (itemColour2));
    overlay->setColour (FilterGraph::lineColour, getPanelColour (itemColour1));
    overlay->setColour (FilterGraph::gridColour, getPanelColour (itemColour3));

    auto& graph = overlay->getFilterGraph();
    graph.setColour (FilterGraph::fillColour, getPanelColour (itemColour1));
    graph.setColour (FilterGraph::lineColour, getPanelColour (itemColour2));
    overlay->getSpectrum().setColour (RingBufferComponentBase::fillColour, getPanelColour (itemColour3));
    // An opaque component must cover its whole area. The overlay fills itself with the background
    // colour alone, so it may claim to be opaque only if that colour is.
    overlay->setOpaque (getPanelColour (bgColour).isOpaque());
    return overlay;
}

//==============================================================================
juce::var FilterDragOverlay::Panel::storeToObject() const
{
    auto object = PanelWithProcessorConnection::storeToObject();

    // Without an overlay there are no settings to read, and only the base class's properties are
    // stored.
    if (auto* overlay = getOverlay())
    {
        auto& graph = overlay->getFilterGraph();
        storeProperty (object, AllowFilterResizing, overlay->allowFilterResizing, getDefaultValue (AllowFilterResizing));
        storeProperty (object, AllowDynamicSpectrumAnalyser, overlay->spectrumAnalyserMode, getDefaultValue (AllowDynamicSpectrumAnalyser));
        // The undo manager itself cannot be saved, so only whether one is set goes into the
        // object.
        storeProperty (object, UseUndoManager, overlay->undoManager != nullptr, getDefaultValue (UseUndoManager));
        storeProperty (object, ResetOnDoubleClick, overlay->resetOnDoubleClick, getDefaultValue (ResetOnDoubleClick));
        storeProperty (object, ShowLines, graph.showGridLines, getDefaultValue (ShowLines));
        storeProperty (object, PathMargin, (double) graph.margin, getDefaultValue (PathMargin));
        storeProperty (object, PathType, FilterGraph::Panel::getPathType (graph), getDefaultValue (PathType));
        storeProperty (object, GainRange, overlay->gainRange, getDefaultValue (GainRange));
        storeProperty (object, AllowContextMenu, overlay->allowContextMenu, getDefaultValue (AllowContextMenu));
    }

    return object;
}

void FilterDragOverlay::Panel::restoreFromObject (const juce::var& object)
{
    PanelWithProcessorConnection::restoreFromObject (object);

    auto* overlay = getOverlay();

    if (overlay == nullptr)
        return;

    auto& graph = overlay->getFilterGraph();

    const auto resizing = (bool) getPropertyWithDefault (object, AllowFilterResizing);
    const auto spectrumMode = (int) getPropertyWithDefault (object, AllowDynamicSpectrumAnalyser);
    const auto doubleClickReset = (bool) getPropertyWithDefault (object, ResetOnDoubleClick);

    // Switching the undo manager off keeps the one the overlay has until it is made again.
    if ((bool) getPropertyWithDefault (object, UseUndoManager))
        if (auto* mc = getMainController())
            overlay->undoManager = mc->getControlUndoManager();

    const auto contextMenu = (bool) getPropertyWithDefault (object, AllowContextMenu);
    const auto pathType = getPropertyWithDefault (object, PathType).toString();
    graph.margin = (float) (double) getPropertyWithDefault (object, PathMargin);
    graph.updateFilterPath();
    graph.repaint();

    FilterGraph::Panel::applyPathType (graph, pathType);
    graph.updateFilterPath();
    graph.repaint();

    auto range = (double) getPropertyWithDefault (object, GainRange);

    // NaN would pass through jlimit unchanged and spoil every gain conversion, so a value that is
    // not finite is replaced by the default of 24 dB.
    if (! std::isfinite (range))
        range = (double) getDefaultValue (GainRange);

    overlay->gainRange = juce::jlimit (minGainRange, maxGainRange, range);
    graph.setGainRange ((float) range);
    graph.showGridLines = (bool) getPropertyWithDefault (object, ShowLines);

    overlay->allowFilterResizing = resizing;
    overlay->resetOnDoubleClick = doubleClickReset;
    overlay->allowContextMenu = contextMenu;
    overlay->setSpectrumAnalyserMode (spectrumMode);
}

// These values are passed along when settings are stored and stand in for properties missing on
// restore. Indices not listed belong to the base class, which has to answer for them.
juce::var FilterDragOverlay::Panel::getDefaultValue (int index) const
{
    switch (index)
    {
        case AllowFilterResizing:           return true;
        case AllowDynamicSpectrumAnalyser:  return 0;
        case UseUndoManager:                return false;
        case ResetOnDoubleClick:            return false;
        case AllowContextMenu:              return true;
        case ShowLines:                     return true;
        case GainRange:                     return 24.0;
        case PathType:                      return "StrokeFullWidth";
        case PathMargin:                    return 3.0;
        default:                            return PanelWithProcessorConnection::getDefaultValue (index);
    }
}

juce::Identifier FilterDragOverlay::Panel::getDefaultPropertyId (int index) const
{
    switch (index)
    {
        case AllowFilterResizing:           return OverlayPanelIds::AllowFilterResizing;
        case AllowDynamicSpectrumAnalyser:  return OverlayPanelIds::AllowDynamicSpectrumAnalyser;
        case UseUndoManager:                return OverlayPanelIds::UseUndoManager;
        case ResetOnDoubleClick:            return OverlayPanelIds::ResetOnDoubleClick;
        case AllowContextMenu:              return OverlayPanelIds::AllowContextMenu;
        case ShowLines:                     return OverlayPanelIds::ShowLines;
        case GainRange:                     return OverlayPanelIds::GainRange;
        case PathType:                      return OverlayPanelIds::PathType;
        case PathMargin:                    return OverlayPanelIds::PathMargin;
        default:                            return PanelWithProcessorConnection::getDefaultPropertyId (index);
    }
}

} // namespace orvo
