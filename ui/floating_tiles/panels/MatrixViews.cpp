/*
 * Shows modulation connections held in a value tree in two ways: as a list with one row per
 * connection, and as a grid with one row per target and one slider per source. A listener on the
 * tree drives both: the list adds or removes single rows, the grid looks up the connection of each
 * slider again. Text typed in the search bar reaches the enclosing matrix after a delay, and the
 * matrix has its rows show or hide themselves. A separate strip of draggable sources starts
 * modulation drags and reports clicks as selections. The listener has to be dropped before rows
 * are cleared or destroyed, since its callback works on them.
 */
#include "ui/floating_tiles/panels/MatrixViews.h"

#include "engine/foundation/notification/ComponentHelpers.h"
#include "engine/main_controller/MainController.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/matrix/MatrixConnections.h"
#include "engine/processors/matrix/ModulationDrag.h"
#include "engine/processors/modulators/Modulation.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Renderer.h"
#include "ui/css/Selector.h"

namespace orvo
{

//==============================================================================
MatrixBase::SearchBar::ClearButton::ClearButton()
    : juce::Button ("#clearsearch")
{
    // A cross: the icon's drawing is ours to choose.
    icon.startNewSubPath (0.0f, 0.0f);
    icon.lineTo (1.0f, 1.0f);
    icon.startNewSubPath (1.0f, 0.0f);
    icon.lineTo (0.0f, 1.0f);
}

void MatrixBase::SearchBar::ClearButton::paintButton (juce::Graphics& g, bool over, bool)
{
    g.setColour (juce::Colours::white.withAlpha (over ? 0.9f : 0.5f));
    g.strokePath (icon, juce::PathStrokeType (1.5f));
}

void MatrixBase::SearchBar::ClearButton::resized()
{
    // The path itself is rescaled, and each fit starts from its current bounds, so repeated
    // resizing works. Fitting into an empty area would collapse the path to a point from which it
    // could not be scaled up again, so that case is left out.
    const auto area = getLocalBounds().toFloat().reduced (4.0f);

    if (! area.isEmpty() && ! icon.getBounds().isEmpty())
        icon.applyTransform (icon.getTransformToScaleToFit (area, false));
}

void MatrixBase::SearchBar::ClearButton::clicked()
{
    if (auto* bar = findParentComponentOfClass<SearchBar>())
    {
        // Changing the text silently does not pass through the editor's change handler, so the
        // pending filter is emptied by hand and applied at once, without the typing delay.
        bar->setText ({}, juce::dontSendNotification);
        bar->pendingFilter = {};
        bar->applyPendingFilter();
    }

    setVisible (false);
}

//==============================================================================
MatrixBase::SearchBar::SearchBar()
    : juce::Label ("search")
{
    // A single click opens the editor, a double click is not needed, and losing the focus keeps
    // what was typed.
    setEditable (true, false, false);
    simple_css::ComponentStyleProperties::writeClassSelectors (*this, { simple_css::Selector (".search") }, false);
    simple_css::ComponentStyleProperties::setInlineStyle (*this, "color:white;padding:10px;text-align:left;");
    addListener (this);
    addAndMakeVisible (clearButton);
    clearButton.setVisible (false);
}

MatrixBase::SearchBar::~SearchBar()
{
    // No delayed filter may fire while the bar is being taken apart.
    stopTimer();

    // An open editor belongs to the Label base and outlives the members of this class, so it must
    // let go of editorListener here.
    if (currentEditor != nullptr)
        currentEditor->removeListener (&editorListener);

    removeListener (this);
}

void MatrixBase::SearchBar::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // The label makes a new editor for each edit, so the listener is attached each time and the
    // pointer is valid only until editorHidden.
    currentEditor = &editor;
    editor.addListener (&editorListener);
}

void MatrixBase::SearchBar::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    editor.removeListener (&editorListener);
    currentEditor = nullptr;
    clearButton.setVisible (getText().isNotEmpty());
}

void MatrixBase::SearchBar::onEditorTextChanged (juce::TextEditor& editor)
{
    // Each change restarts the timer, so the filter runs once typing pauses and not for every
    // letter.
    pendingFilter = editor.getText().toLowerCase();
    startTimer (filterDelayMs);
}

void MatrixBase::SearchBar::applyPendingFilter()
{
    // Timers repeat until stopped; this makes the delay fire once, and also cancels a pending run
    // when the filter is applied directly.
    stopTimer();

    if (auto* matrix = findParentComponentOfClass<MatrixBase>())
        matrix->applySearchFilter (pendingFilter);
}

void MatrixBase::SearchBar::resized()
{
    juce::Label::resized();
    // The button is a square at the right end: a bar of 300 by 32 puts it at x = 268.
    const auto side = juce::jmin (getHeight(), getWidth());
    clearButton.setBounds (getWidth() - side, 0, side, getHeight());
}

//==============================================================================
MatrixBase::RowBase::RowBase (MainController* mc)
    : simple_css::FlexboxComponent (simple_css::Selector (simple_css::ElementType::TableRow)),
      ControlledObject (mc)
{
}

void MatrixBase::RowBase::setCSS (simple_css::StyleSheet::Collection& collection)
{
    simple_css::FlexboxComponent::setCSS (collection);
    // Rows read this to choose between the flexbox layout and their own plain one.
    stylesApplied = true;
}

//==============================================================================
MatrixBase::HeaderBase::HeaderBase()
    : simple_css::FlexboxComponent (simple_css::Selector (simple_css::ElementType::TableHeader))
{
}

juce::Label& MatrixBase::HeaderBase::addTextElement (const juce::String& columnId, const juce::String& label)
{
    auto* l = columns.add (new juce::Label (columnId, label));
    // The lower-case column id becomes the CSS id, so a style sheet reaches the column "Plotter"
    // as "#plotter".
    simple_css::ComponentStyleProperties::writeSelectorsToProperties (*l, { "#" + columnId.toLowerCase() });
    simple_css::ComponentStyleProperties::setInlineStyle (*l, "content: '" + label + "';" + "height: 24px;" + "font-weight: bold;"
                                                               + "font-family: 'Lato';" + "font-size: 14px;"
                                                               + "color:rgba(255,255,255,0.4);");
    addFlexItem (*l);
    return *l;
}

//==============================================================================
MatrixBase::MatrixBase (MainController* mc)
    : ControlledObject (mc)
{
    addAndMakeVisible (searchBar);
}

MatrixBase::~MatrixBase()
{
    // Weak references to this component turn null now, before its members are destroyed.
    masterReference.clear();
}

// Each row gets two things: whether it must be shown in any case, and the lower-case filter for
// its own check. An empty filter forces every row visible; "gai" forces a row whose target is
// "Gain1".
void MatrixBase::applySearchFilter (const juce::String& filter)
{
    const auto f = filter.toLowerCase();

    orvo::ComponentHelpers::callRecursive<RowBase> (this, [&f] (RowBase* row)
    {
        const auto target = row->getTargetId().toLowerCase();
        const auto force = f.isEmpty() || (target.isNotEmpty() && target.contains (f));
        row->applySearchFilter (force, f);
        return false;
    });
}

//==============================================================================
MatrixContent::Header::Header()
{
    const std::pair<juce::Identifier, const char*> columns[] = {
        { MatrixIds::SourceIndex, "Source" }, { MatrixIds::TargetId, "Target" }, { MatrixIds::Mode, nullptr },
        { MatrixIds::Inverted, nullptr }, { MatrixIds::Intensity, nullptr }, { MatrixIds::AuxIndex, "Aux" },
        { MatrixIds::AuxIntensity, "Aux Intensity" },
    };

    // Columns without a label of their own show their identifier.
    for (const auto& [id, label] : columns)
        addTextElement (id.toString(), label != nullptr ? juce::String (label) : id.toString());

    addTextElement ("Plotter", "Plotter");
}

//==============================================================================
void MatrixContent::Controller::ModulationDragger::paint (juce::Graphics& g)
{
    // All of the look comes from the style sheet: without a CSS root among the parents, or without
    // a matching sheet, nothing is drawn.
    auto* root = simple_css::CSSRootComponent::findInParents (this);

    if (root == nullptr)
        return;

    auto sheet = root->css.getForComponent (this);

    if (sheet == nullptr)
        return;

    simple_css::Renderer r (this, root->stateWatcher);
    auto state = simple_css::Renderer::getPseudoClassFromComponent (this);

    // The active flag is set by the controller's listener, so a style sheet can mark the selected
    // source with the checked state.
    if (active)
        state |= 256;   // ":checked"

    r.setPseudoClassState (state);

    const auto area = getLocalBounds().toFloat();
    r.drawBackground (g, area, sheet);
    r.renderText (g, area.reduced (2.0f, 0.0f), getName(), sheet);
}

void MatrixContent::Controller::ModulationDragger::mouseDrag (const juce::MouseEvent& e)
{
    // Drag events keep arriving while the mouse moves; the flag lets just the first real movement
    // of a gesture start the modulation drag. A negative index stands for no source.
    if (dragging || sourceIndex < 0 || ! e.mouseWasDraggedSinceMouseDown())
        return;

    dragging = true;
    MatrixIds::Helpers::startModulationDrag (this, sourceIndex);
}

void MatrixContent::Controller::ModulationDragger::mouseUp (const juce::MouseEvent&)
{
    // The flag is copied before it is reset, because the check further down still has to tell a
    // drag from a click.
    const bool wasDragging = dragging;
    dragging = false;
    MatrixIds::Helpers::endModulationDrag (this, controller.get());

    // A click without a drag selects the source, as far as the matrix lets sources be selected.
    if (wasDragging || sourceIndex < 0)
        return;

    // The selection is sent synchronously through the container's broadcaster, and only if the
    // connected matrix has a global modulator container and its properties allow it.
    if (auto* c = dynamic_cast<GlobalModulatorContainer*> (MatrixIds::Helpers::getMatrixContainer (controller.get())))
        if (c->getMatrixProperties().selectableSources)
            c->selectionBroadcaster.sendMessage (juce::sendNotificationSync, sourceIndex, getName());
}

MatrixContent::Controller::Controller (LambdaBroadcaster<int>& currentSource, const juce::StringArray& sourceNames,
                                       MainController* mc)
    : simple_css::FlexboxComponent (simple_css::Selector (".matrix-controller")),
      broadcaster (currentSource)
{
    // The position in sourceNames is the source index that drags and clicks report, so the order
    // of the names matters.
    for (int i = 0; i < sourceNames.size(); ++i)
        addFlexItem (*draggers.add (new ModulationDragger (sourceNames[i], i, mc)));

    // Exactly the dragger with the current index becomes active; an index that matches none, such
    // as -1, clears the mark from all of them.
    broadcaster.addListener (*this, [] (Controller& c, int currentIndex)
    {
        for (int i = 0; i < c.draggers.size(); ++i)
        {
            c.draggers[i]->active = i == currentIndex;
            c.draggers[i]->repaint();
        }
    });
}

MatrixContent::Controller::~Controller()
{
    // Comes first, so that no message reaches the draggers during destruction.
    broadcaster.removeListener (this);
    masterReference.clear();
}

//==============================================================================
MatrixContent::Row::Row (MainController* mc, const juce::ValueTree& c)
    : RowBase (mc),
      connection (c)
{
    invertedButton.setComponentID (MatrixIds::Inverted.toString());
    // The name doubles as the property id that buttonClicked writes to, so renaming the button
    // would change which property it sets.
    invertedButton.setName (MatrixIds::Inverted.toString());
    invertedButton.setClickingTogglesState (true);
    // The state is loaded silently and before the listener is added, so building a row does not
    // write back to the tree.
    invertedButton.setToggleState ((bool) connection[MatrixIds::Inverted], juce::dontSendNotification);
    invertedButton.addListener (this);

    for (auto* child : std::initializer_list<juce::Component*> { &sourceSelector, &auxSelector, &intensitySlider, &invertedButton })
        addAndMakeVisible (child);
}

juce::String MatrixContent::Row::getTargetId() const
{
    return connection[MatrixIds::TargetId].toString();
}

void MatrixContent::Row::applySearchFilter (bool forceVisible, const juce::String& filter)
{
    // The filter arrives in lower case from the matrix, so only the selector text is converted. A
    // row stays visible if its target, source or auxiliary source matches.
    const auto matches = [&filter] (const juce::ComboBox& b) { return b.getText().toLowerCase().contains (filter); };
    setVisible (forceVisible || matches (sourceSelector) || matches (auxSelector));
}

int MatrixContent::Row::getSourceIndex (int) const
{
    // A list row stands for a single connection, so the index argument plays no part.
    return (int) connection[MatrixIds::SourceIndex];
}

int MatrixContent::Row::getModulationMode (int) const
{
    return (int) connection[MatrixIds::Mode];
}

void MatrixContent::Row::resized()
{
    // With styles applied the flexbox places the children; otherwise four equal columns are used.
    // A width of 404 leaves 400 inside the border, so 100 per column and 96 per control after the
    // inner margin.
    if (wereStylesApplied())
    {
        RowBase::resized();
        return;
    }

    auto area = getLocalBounds().reduced (2);
    const auto columnWidth = area.getWidth() / 4;

    for (auto* c : std::initializer_list<juce::Component*> { &sourceSelector, &auxSelector, &intensitySlider, &invertedButton })
        c->setBounds (area.removeFromLeft (columnWidth).reduced (2));
}

void MatrixContent::Row::buttonClicked (juce::Button* b)
{
    if (b == nullptr || b->getName().isEmpty())
        return;

    auto* mc = getMainController();
    // Writes the new state to the shared tree, as an undoable step if there is a main controller
    // to supply the undo manager.
    connection.setProperty (juce::Identifier (b->getName()), b->getToggleState(),
                            mc != nullptr ? mc->getControlUndoManager() : nullptr);
}

//==============================================================================
void MatrixBase::IntensitySlider::mouseDown (const juce::MouseEvent& e)
{
    // A press handled as a modifier action is kept from the slider, so it neither starts a drag
    // nor moves the value. The last argument is true only for the press; drag and release pass
    // false.
    if (onModifierMouseDown (e, false, true))
        return;

    dragging = true;
    juce::Slider::mouseDown (e);
}

void MatrixBase::IntensitySlider::mouseDrag (const juce::MouseEvent& e)
{
    if (onModifierMouseDown (e, false, false))
        return;

    juce::Slider::mouseDrag (e);
}

void MatrixBase::IntensitySlider::mouseUp (const juce::MouseEvent& e)
{
    if (onModifierMouseDown (e, false, false))
        return;

    dragging = false;
    juce::Slider::mouseUp (e);
}

//==============================================================================
SliderMatrix::Row::Row (MainController* mc, const juce::String& id, int numSources)
    : RowBase (mc),
      targetId (id)
{
    // Sliders, modes and connections grow together, so one source index is valid for all three. A
    // negative source count gives an empty row.
    for (int i = 0; i < juce::jmax (0, numSources); ++i)
    {
        auto* s = sliders.add (new IntensitySlider());
        addAndMakeVisible (s);
        modes.add (Scale);
        connections.add ({});
    }
}

void SliderMatrix::Row::setConnection (int sourceIndex, const juce::ValueTree& connection)
{
    // Indexes outside the row are ignored.
    if (juce::isPositiveAndBelow (sourceIndex, connections.size()))
        connections.set (sourceIndex, connection);
}

void SliderMatrix::Row::rebuildForProcessor (Processor* target)
{
    if (auto* modulation = dynamic_cast<Modulation*> (target))
    {
        // The target decides the mode of cells without a connection: gain modulation gives Scale,
        // any other Bipolar or Unipolar. Cells with a connection are left alone.
        const auto mode = modulation->getMode() == Modulation::GainMode ? (int) Scale
                                                                         : (modulation->isBipolar() ? (int) Bipolar : (int) Unipolar);

        for (int i = 0; i < sliders.size(); ++i)
            if (! connections[i].isValid())
                modes.set (i, mode);
    }

    RowBase::rebuildForProcessor (target);
}

int SliderMatrix::Row::getModulationMode (int index) const
{
    if (! juce::isPositiveAndBelow (index, sliders.size()))
        return 0;

    const auto& c = connections.getReference (index);

    // A mode stored in the connection wins over the default kept per slider; an index outside the
    // row gives 0.
    if (c.isValid() && c.hasProperty (MatrixIds::Mode))
        return (int) c[MatrixIds::Mode];

    return modes[index];
}

//==============================================================================
namespace
{
/** Fills a source selector with the source names (item id = index + 1) and selects one. */
void fillSourceSelector (juce::ComboBox& box, const juce::StringArray& sourceNames, int selectedIndex)
{
    box.clear (juce::dontSendNotification);

    // Item ids start at 1 because a ComboBox uses id 0 for "nothing selected": index 2 selects id
    // 3, while -1 or an index past the end selects nothing.
    for (int i = 0; i < sourceNames.size(); ++i)
        box.addItem (sourceNames[i], i + 1);

    box.setSelectedId (juce::isPositiveAndBelow (selectedIndex, sourceNames.size()) ? selectedIndex + 1 : 0,
                       juce::dontSendNotification);
}
} // namespace

MatrixContent::~MatrixContent()
{
    // The callback holds a plain pointer to this object, so it has to end before the rows go.
    connectionListener.reset();
}

void MatrixContent::setConnectionTree (const juce::ValueTree& connections, const juce::StringArray& sourceNames,
                                       const juce::String& targetId)
{
    // The old tree must not report changes while the rows are replaced. The sources and the target
    // have to be set before the new callback, because connectionChanged reads both during
    // setCallback.
    connectionListener.reset();
    rows.clear();
    sources = sourceNames;
    target = targetId;

    if (header == nullptr)
    {
        header = std::make_unique<Header>();
        addAndMakeVisible (*header);
    }

    // Synchronous: the existing connections arrive at once, later ones as they are added.
    connectionListener.setCallback (connections, valuetree::AsyncMode::Synchronously,
                                    [this] (juce::ValueTree& child, bool wasAdded) { connectionChanged (child, wasAdded); });
    // Needed for the search bar and header when the tree has no connection and so no row triggers
    // a layout.
    resized();
}

void MatrixContent::connectionChanged (const juce::ValueTree& connection, bool wasAdded)
{
    if (! wasAdded)
    {
        // Runs backwards because removing a row shifts those after it. Comparing trees tests for
        // the same underlying node, so two connections with equal values are kept apart.
        for (int i = rows.size(); --i >= 0;)
            if (rows[i]->getConnectionTree() == connection)
                rows.remove (i);

        resized();
        return;
    }

    // An empty target lists every connection; otherwise those of other targets get no row.
    if (target.isNotEmpty() && connection[MatrixIds::TargetId].toString() != target)
        return;

    auto* row = rows.add (new Row (getMainController(), connection));
    fillSourceSelector (row->sourceSelector, sources, (int) connection[MatrixIds::SourceIndex]);
    // A connection without an auxiliary source reads -1, which leaves the selector empty.
    fillSourceSelector (row->auxSelector, sources, connection.getProperty (MatrixIds::AuxIndex, -1));
    // The range must precede the value: the slider limits values to its range, and its default
    // range starts at 0, so -0.5 would be lost.
    row->intensitySlider.setRange (-1.0, 1.0, 0.0);
    row->intensitySlider.setValue ((double) connection.getProperty (MatrixIds::Intensity, 1.0), juce::dontSendNotification);
    addAndMakeVisible (row);
    resized();
}

void MatrixContent::resized()
{
    auto area = getLocalBounds();
    const auto searchHeight = 32;
    searchBar.setBounds (area.removeFromTop (searchHeight));

    // The header exists only after the first setConnectionTree, while a resize can come earlier.
    if (header != nullptr)
        header->setBounds (area.removeFromTop (24));

    for (auto* r : rows)
        r->setBounds (area.removeFromTop (r->getRowHeight()));
}

//==============================================================================
SliderMatrix::~SliderMatrix()
{
    // Stops refreshConnections from being called on rows that are being destroyed.
    connectionListener.reset();
}

void SliderMatrix::setConnectionTree (const juce::ValueTree& connections, const juce::StringArray& sourceNames,
                                      const juce::StringArray& targetIds)
{
    connectionListener.reset();
    rows.clear();
    tree = connections;

    // One row per target, with a slider for each source. All rows exist whether or not a
    // connection does, so later changes only swap what the sliders refer to.
    for (const auto& id : targetIds)
        addAndMakeVisible (rows.add (new Row (getMainController(), id, sourceNames.size())));

    // Any change of the children moves sliders to other connections: all are looked up again.
    connectionListener.setCallback (tree, valuetree::AsyncMode::Synchronously,
                                    [this] (juce::ValueTree&, bool) { refreshConnections(); });
    // An empty tree triggers no callback, and the sliders would then be left without their range
    // and value.
    refreshConnections();
    resized();
}

void SliderMatrix::refreshConnections()
{
    for (auto* r : rows)
    {
        for (int i = 0; i < r->getNumSliders(); ++i)
        {
            juce::ValueTree found;

            // A slider belongs to the pair of its position, which is the source index, and its
            // row's target. If several connections share a pair, the last one in the tree is
            // taken.
            for (const auto& c : tree)
                if (c.getParent().isValid() && (int) c[MatrixIds::SourceIndex] == i && c[MatrixIds::TargetId].toString() == r->getTargetId())
                    found = c;

            // An invalid tree is stored on purpose where nothing matches: it clears an earlier
            // connection and makes the row fall back to its default mode.
            r->setConnection (i, found);

            if (auto* slider = r->getSlider (i))
            {
                slider->setRange (-1.0, 1.0, 0.0);
                // Set silently, since this shows the tree's state and is no edit by the user. An
                // unconnected slider rests at 0.
                slider->setValue (found.isValid() ? (double) found[MatrixIds::Intensity] : 0.0, juce::dontSendNotification);
            }
        }
    }
}

void SliderMatrix::resized()
{
    auto area = getLocalBounds();
    searchBar.setBounds (area.removeFromTop (32));

    for (auto* r : rows)
    {
        auto rowArea = area.removeFromTop (r->getRowHeight());
        r->setBounds (rowArea);

        const auto n = r->getNumSliders();

        // Positions are relative to the row. Multiplying before dividing keeps rounding from
        // adding up: a width of 101 and three sliders give x = 0, 33 and 67, each 33 wide. With no
        // sliders the loop does not run, so there is no division by 0.
        for (int i = 0; i < n; ++i)
            if (auto* slider = r->getSlider (i))
                slider->setBounds (i * rowArea.getWidth() / n, 0, rowArea.getWidth() / n, rowArea.getHeight());
    }
}

} // namespace orvo
