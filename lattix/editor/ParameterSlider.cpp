/*
 * Connects a rotary knob to one parameter of a node. User moves go from the slider's own listener
 * callback into the parameter's tree, or into an external modulation chain while one drives the
 * knob. Tree changes come back through a property listener, which hands them to the message thread
 * and updates the slider without notifying, so the two directions do not loop. A timer polls the
 * live value or modulation record of driven knobs. The tree lock guards reading and joining the
 * tree at construction and leaving it at destruction.
 */
#include "lattix/editor/ParameterSlider.h"

#include "engine/main_controller/MainController.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/ParameterRange.h"
#include "lattix/core/containers/CloneNode.h"
#include "engine/processors/base/Processor.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/MacroPropertyEditor.h"
#include "lattix/editor/RangeComponent.h"
#include "script_editor/ZoomableViewport.h"

namespace lattix
{

juce::Path ParameterSlider::ParameterIcons::createPath (const juce::String& id)
{
    // Both icons are drawn in a 10 by 10 box and scaled by their users; an unknown id gives an
    // empty path.
    juce::Path p;
    ids.addIfNotAlreadyThere (id);

    if (id == "range")
    {
        // two brackets around a dot: the range of a value
        p.addRectangle (0.0f, 0.0f, 1.5f, 10.0f);
        p.addRectangle (0.0f, 0.0f, 3.0f, 1.5f);
        p.addRectangle (0.0f, 8.5f, 3.0f, 1.5f);
        p.addRectangle (8.5f, 0.0f, 1.5f, 10.0f);
        p.addRectangle (7.0f, 0.0f, 3.0f, 1.5f);
        p.addRectangle (7.0f, 8.5f, 3.0f, 1.5f);
        p.addEllipse (3.75f, 3.75f, 2.5f, 2.5f);
    }
    else if (id == "unscaled")
    {
        // an arrow out of the unit box: the value goes on as it is
        p.addRectangle (0.0f, 2.0f, 1.5f, 8.0f);
        p.addRectangle (0.0f, 8.5f, 8.0f, 1.5f);
        p.addTriangle (4.0f, 0.0f, 10.0f, 0.0f, 10.0f, 6.0f);
        p.addQuadrilateral (2.5f, 6.5f, 6.5f, 2.5f, 7.5f, 3.5f, 3.5f, 7.5f);
    }

    return p;
}

ParameterSlider::RangeButton::RangeButton()
{
    icon = ParameterIcons().createPath ("range");
    setRepaintsOnMouseActivity (true);
}

void ParameterSlider::RangeButton::paint (juce::Graphics& g)
{
    // Invisible until the mouse is over the knob (0.05), clearer over the button itself (0.4);
    // pressing adds 0.2, so a pressed button reaches 0.6.
    auto alpha = 0.0f;

    if (isMouseOver())
        alpha = 0.4f;
    else if (auto* knob = dynamic_cast<ParameterSlider*> (getParentComponent()); knob != nullptr && knob->isMouseOverOrDragging (true))
        alpha = 0.05f;

    if (isMouseButtonDown())
        alpha += 0.2f;

    // scaleToFit() changes the path, so a copy is scaled and the stored icon keeps its shape.
    auto p = icon;
    const auto area = getLocalBounds().toFloat().reduced (isMouseButtonDown() ? 2.0f : 1.0f);
    p.scaleToFit (area.getX(), area.getY(), area.getWidth(), area.getHeight(), true);
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.fillPath (p);
}

void ParameterSlider::RangeButton::mouseUp (const juce::MouseEvent&)
{
    // Opens the lasting editor; holding Alt over the knob opens the temporary one.
    if (auto* knob = findParentComponentOfClass<ParameterSlider>())
        knob->showRangeComponent (false);
}

//==============================================================================
namespace
{
/** The interface updater of the processor that runs the node's network, or null. */
orvo::PooledUIUpdater* findKnobUpdater (NodeBase* node)
{
    // If a link from the node to its main controller is missing, the knob gets no updater.
    if (auto* n = node->getRootNetwork())
        if (auto* owner = n->getScriptProcessor())
            if (auto* mc = owner->getMainControllerForScripts())
                return mc->getGlobalUIUpdater();

    return nullptr;
}
} // namespace

ParameterSlider::ParameterSlider (NodeBase* n, int parameterIndex)
    : SimpleTimer (findKnobUpdater (n), false),
      parameter (n->getParameterFromIndex (parameterIndex)),
      node (n)
{
    addAndMakeVisible (rangeButton);

    // Without a parameter the tree stays invalid: the name is empty, the text reads "Empty" and
    // moves are not stored.
    if (parameter != nullptr)
        parameterTree = parameter->getTreeData();

    setName (parameterTree["ID"].toString());

    if (auto* network = n->getRootNetwork())
        rootParameter = network->getRootNode() == n;

    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 100, 18);
    setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    setLookAndFeel (&knobLookAndFeel.get());
    // Keeps a wheel movement over the knob from changing its value.
    setScrollWheelEnabled (false);

    {
        // A script stores the value and range into the parameter's tree on its own thread: they
        // are read, and the listener joins, in one step beside its stores.
        treeLock = n->getTreeLock();
        const orvo::SpinReadWriteLock::ScopedOptionalWriteLock sl (treeLock.get());

        updateConverter();
        // The range must be set before the value, as the slider clamps to the range it has: under
        // JUCE's default of 0 to 10, a stored 50 would turn into 10.
        updateRange();

        // A parameter without a stored default takes its current value as the default.
        if (parameterTree.isValid() && ! parameterTree.hasProperty ("DefaultValue"))
            parameterTree.setProperty ("DefaultValue", parameterTree["Value"], n->getUndoManager());

        setValue ((double) parameterTree.getProperty ("Value", 0.0), juce::dontSendNotification);
        // Joined after the default is stored, so that write does not come back as a change.
        parameterTree.addListener (this);
    }

    // The slider listens to itself, which is how the sliderValueChanged() and drag callbacks below
    // are reached.
    addListener (this);
    updateTextBox();
    updateConnectionState();

    // "Automated" changes before the connection that names the source exists, and a source
    // can be renamed or removed later: the tooltip follows the network's connection lists
    if (auto* network = n->getRootNetwork())
    {
        connectionWatcher.setTypesToWatch ({ "Connections", "ModulationTargets", "Nodes", "Connection" });
        connectionWatcher.setTreeLock (treeLock);
        connectionWatcher.setCallback (network->getValueTree(), orvo::valuetree::AsyncMode::Coalesced,
                                       [this] (juce::ValueTree&, bool)
        {
            // Checks the stored flag as well as the cached one, since this callback can run before
            // the cached one has caught up.
            if (automated || (bool) parameterTree.getProperty ("Automated", false))
                updateConnectionState();
        });
    }
}

ParameterSlider::~ParameterSlider()
{
    // Ends the timer callbacks before the members they use go away.
    detachFromUpdater();
    // The range editor was given a pointer to this slider, so it goes while the slider is still
    // whole.
    rangeComponent = nullptr;

    {
        // Both listeners leave under the lock, so a script thread storing values under it cannot
        // be in the middle of notifying them.
        const orvo::SpinReadWriteLock::ScopedOptionalWriteLock sl (treeLock.get());
        connectionWatcher.reset();
        parameterTree.removeListener (this);
        parameterTree = {};
    }

    removeListener (this);
    // JUCE requires a component to let go of its look-and-feel before that object is deleted.
    setLookAndFeel (nullptr);
}

double ParameterSlider::getValueToDisplay() const
{
    // The live value can differ from the slider's, because modulation moves the parameter without
    // changing the tree.
    return parameter != nullptr ? parameter->getValue() : getValue();
}

void ParameterSlider::updateTextBox()
{
    // The text box is looked up on each call because the slider owns it and creates a new one when
    // its style or look changes.
    for (auto* c : getChildren())
        if (auto* l = dynamic_cast<ParameterKnobLookAndFeel::SliderLabel*> (c))
            l->updateText();
}

void ParameterSlider::updateRange()
{
    if (! parameterTree.isValid())
        return;

    auto r = ParameterRange::fromValueTree (parameterTree);
    // An end below the start is raised to it: start 5 and end 2 give the empty range 5 to 5.
    setNormalisableRange ({ r.start, juce::jmax (r.end, r.start), r.interval, r.skew });

    auto d = (double) parameterTree.getProperty ("DefaultValue", r.start);
    // A default outside the range turns the reset off, for example 2 in a range of 0 to 1. The
    // modifier also lets an Alt-click reset the value.
    setDoubleClickReturnValue (d >= r.start && d <= r.end, d, juce::ModifierKeys::altModifier);
}

ParameterRange ParameterSlider::getRange() const
{
    ParameterRange r (getMinimum(), getMaximum(), getInterval(), getSkewFactor());
    // The slider's range has no notion of inversion, so the flag is read from the tree. The
    // identity check comes last because it needs the finished range.
    r.inverted = ParameterRange::isInverted (parameterTree);
    r.checkIfIdentity();
    return r;
}

void ParameterSlider::showRangeComponent (bool temporary)
{
    // The editor is added beside the slider, not inside it, so a parent is required and the
    // slider's own bounds can be used as they are.
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    if (temporary)
    {
        if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        {
            // A std::function, because the lambda has to call itself. Hidden branches are skipped,
            // and lasting editors or those already fading are left as they are.
            std::function<void (juce::Component&)> closeTemporary = [&] (juce::Component& c)
            {
                if (! c.isVisible())
                    return;

                if (auto* rc = dynamic_cast<RangeComponent*> (&c))
                    if (rc->isTemporary() && ! rc->isFadingOut())
                        rc->close (1);

                for (auto* child : c.getChildren())
                    closeTemporary (*child);
            };

            closeTemporary (*graph);
        }
    }

    // Replaces an editor this knob may already have, destroying the old one.
    rangeComponent = std::make_unique<RangeComponent> (temporary, this);
    parent->addAndMakeVisible (*rangeComponent);
    rangeComponent->setBounds (getBounds());
}

void ParameterSlider::closeRangeComponent()
{
    // Destroys the editor, so code that got here through it must not use it afterwards.
    rangeComponent = nullptr;
    setAlpha (1.0f);
    resized();
}

void ParameterSlider::resized()
{
    const auto b = getLocalBounds();
    // Gives a 14 by 14 button inset by 2 pixels; on a component narrower than 4 pixels the width
    // stops at 0 instead of going negative.
    rangeButton.setBounds (b.getX() + 2, b.getY() + 2, juce::jmax (0, juce::jmin (b.getWidth(), 18) - 4),
                           juce::jmax (0, juce::jmin (b.getHeight(), 18) - 4));
    juce::Slider::resized();
}

void ParameterSlider::mouseMove (const juce::MouseEvent& e)
{
    // An open editor is kept, so moving the mouse with Alt held does not recreate it each time.
    if (e.mods.isAltDown() && rangeComponent == nullptr)
        showRangeComponent (true);
    else
        juce::Slider::mouseMove (e);

    // The button's faint look depends on the mouse being over the knob, which gives the button no
    // event of its own.
    rangeButton.repaint();
}

void ParameterSlider::mouseEnter (const juce::MouseEvent& e)
{
    updateTextBox();

    if (! isEnabled())
        if (auto* g = findParentComponentOfClass<DspNetworkGraph>())
            g->repaint();

    if (e.mods.isAltDown())
        showRangeComponent (true);
    else
        juce::Slider::mouseEnter (e);
}

void ParameterSlider::mouseExit (const juce::MouseEvent& e)
{
    // While a Shift-click is opening the text box, an exit event must not change its text.
    if (! textBoxShowing)
        updateTextBox();

    if (! isEnabled())
        if (auto* g = findParentComponentOfClass<DspNetworkGraph>())
            g->repaint();

    juce::Slider::mouseExit (e);
}

void ParameterSlider::updateConverter()
{
    converter = parameterTree.isValid() ? parameter::ParameterInfo (parameter::ParameterData (parameterTree)).getConverter()
                                        : orvo::ValueToTextConverter();
}

void ParameterSlider::repaintParentGraph()
{
    if (auto* g = findParentComponentOfClass<DspNetworkGraph>())
        g->repaint();
}

void ParameterSlider::setModulationQuery (orvo::ModulationDisplayValue::QueryFunction::Ptr query, orvo::Processor* processor)
{
    modulationQuery = std::move (query);
    modulationProcessor = modulationQuery != nullptr ? processor : nullptr;
    // A blank record makes the next tick treat any other record as a change and draw it.
    lastDisplayValue = {};
}

void ParameterSlider::updateConnectionState()
{
    automated = parameter != nullptr && (bool) parameterTree.getProperty ("Automated", false);
    // An automated knob is disabled, which blocks dragging and gives a double click its other
    // meaning, handled in mouseDoubleClick().
    setEnabled (! automated);

    auto tip = (node != nullptr ? node->getValueTree()["ID"].toString() : juce::String()) + "." + getName();

    if (automated)
    {
        juce::StringArray names;

        // Climbs from the source to the root, putting each name in front: parameter Gain in node
        // osc in node main reads "main.osc.Gain". The name is preferred over the ID.
        for (auto t = parameter->getConnectionSourceTree (true); t.isValid() && t != parameterTree; t = t.getParent())
            if (t.hasType ("Parameter") || t.hasType ("Node"))
                names.insert (0, t["Name"].toString().isNotEmpty() ? t["Name"].toString() : t["ID"].toString());

        if (! names.isEmpty())
            tip << " - connected to: " << names.joinIntoString (".");
    }

    setTooltip (tip);
    // Polling is needed only for knobs moved by something other than their tree; the rest follow
    // the property listener.
    startOrStop (automated || modulationIndex != -1);

    if (auto* g = findParentComponentOfClass<DspNetworkGraph>())
        g->repaint();
}

void ParameterSlider::timerCallback()
{
    // an externally modulated knob shows its modulation record instead; without a query it
    // flashes on value moves like any other knob
    if (modulationIndex != -1 && modulationQuery != nullptr)
    {
        const auto r = modulationQuery->getDisplayValue (modulationProcessor.get(), getValue(),
                                                          juce::NormalisableRange<double> (getMinimum(), getMaximum(), getInterval(), getSkewFactor()));
        const auto& l = lastDisplayValue;

        // Compares the record field by field, so a steady modulator causes no repaints.
        if (r.valueNormalized == l.valueNormalized && r.scaledValue == l.scaledValue && r.addValue == l.addValue
            && r.modulationActive == l.modulationActive && r.modMinValue == l.modMinValue && r.modMaxValue == l.modMaxValue)
            return;

        lastDisplayValue = r;

        // The component properties carry the record to drawRotarySlider(), which reads it back
        // when it paints.
        r.writeToObject (getProperties());
        repaint();
        return;
    }

    const auto v = getValueToDisplay();

    // Idle once the value is steady and the flash has fully faded.
    if (v == lastValue && flash == 0.0f)
        return;

    const auto length = getMaximum() - getMinimum();
    // The jump is measured against the range: from 2 to 4 in 0 to 10 is 0.2. An empty range counts
    // as no jump, which avoids dividing by zero.
    const auto d = length > 0.0 ? std::abs (v - lastValue) / length : 0.0;

    if (d > flashThreshold)
    {
        flash = 1.0f;
        lastValue = v;
        updateTextBox();
    }
    else
    {
        // lastValue is left alone here, so slow drift adds up until it passes the threshold and
        // flashes. The floor at exactly 0 lets the idle test above succeed.
        flash = juce::jmax (0.0f, flash - flashDecay);
    }

    repaint();
}

juce::String ParameterSlider::getTextFromValue (double value)
{
    if (parameter == nullptr)
        return "Empty";

    // An active converter wins over the value names, and those win over plain numbers.
    // getValueFromText() keeps the same order so that text and value match both ways.
    if (converter.active)
        return converter.getTextForValue (value);

    const auto index = juce::roundToInt (value);

    // The value is rounded to an index, so 1.6 picks the third name; an index outside the list
    // falls through to the number.
    if (! parameter->valueNames.isEmpty() && juce::isPositiveAndBelow (index, parameter->valueNames.size()))
        return parameter->valueNames[index];

    // A range wider than 4 shows one decimal, a narrower one two: 2.5 in 0 to 10, but 0.25 in 0 to
    // 1.
    return juce::String (value, getMaximum() - getMinimum() > 4.0 ? 1 : 2);
}

double ParameterSlider::getValueFromText (const juce::String& text)
{
    if (converter.active)
        return converter.getValueForText (text);

    // The text must match a name exactly, and its position becomes the value: with "Off" and "On",
    // "On" gives 1.
    if (parameter != nullptr && parameter->valueNames.contains (text))
        return (double) parameter->valueNames.indexOf (text);

    return juce::Slider::getValueFromText (text);
}

void ParameterSlider::sliderDragStarted (juce::Slider*)
{
    for (auto* c : getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            l->setText (getTextFromValue (getValue()), juce::dontSendNotification);
}

void ParameterSlider::sliderDragEnded (juce::Slider*)
{
    // Puts the name back even if the mouse is still over the knob; the next updateTextBox()
    // decides again.
    for (auto* c : getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            l->setText (getName(), juce::dontSendNotification);
}

void ParameterSlider::sliderValueChanged (juce::Slider*)
{
    if (modulationIndex != -1)
    {
        // Driven from outside: the knob sets the chain's constant, never the parameter.
        if (auto* n = node.get())
            if (auto* network = n->getRootNetwork())
                if (auto* h = network->getParentHolder())
                    if (auto* chain = h->getExternalModulationChain (modulationIndex))
                        chain->setConstantModulationValue ((float) valueToProportionOfLength (getValue()));

        updateTextBox();
        return;
    }

    if (parameterTree.isValid() && node != nullptr)
        parameterTree.setProperty ("Value", getValue(), node->getUndoManager());

    updateTextBox();
}

void ParameterSlider::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    // A tree listener also hears changes in the subtrees, such as the parameter's connections;
    // those are ignored here.
    if (t != parameterTree)
        return;

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        {
            const juce::ScopedLock sl (pendingLock);
            // Only the property's name is queued, once; its value is read when applied, so many
            // quick stores lead to one update with the latest value.
            pendingPropertyChanges.addIfNotAlreadyThere (id);
        }

        triggerAsyncUpdate();
        return;
    }

    applyPropertyChange (id);
}

void ParameterSlider::handleAsyncUpdate()
{
    juce::Array<juce::Identifier> changes;

    {
        const juce::ScopedLock sl (pendingLock);
        // Swapping empties the queue under the lock and lets the changes be applied without it, so
        // a storing thread is not kept waiting by interface work.
        changes.swapWith (pendingPropertyChanges);
    }

    for (const auto& id : changes)
        applyPropertyChange (id);
}

void ParameterSlider::applyPropertyChange (const juce::Identifier& id)
{
    const auto& t = parameterTree;
    auto name = id.toString();

    if (name == "Value")
    {
        // an externally modulated knob shows the chain's constant, not the parameter
        if (modulationIndex == -1)
        {
            setValue ((double) t["Value"], juce::dontSendNotification);
            updateTextBox();
            repaint();
        }
    }
    else if (name == "Automated")
    {
        updateConnectionState();
    }
    else if (name == "TextToValueConverter")
    {
        updateConverter();
        updateTextBox();
    }
    else if (name == "MinValue" || name == "MaxValue" || name == "StepSize" || name == "SkewFactor" || name == "DefaultValue")
    {
        updateRange();
        repaint();
    }
}

//==============================================================================
void ParameterSlider::mouseDown (const juce::MouseEvent& e)
{
    // The checks run in order and a match ends the handling, except the parameter learning step,
    // which goes on to the rest. Ctrl comes first, so with a query it starts an intensity drag
    // even where it would also open a menu.
    if (e.mods.isCtrlDown() && modulationQuery != nullptr)
    {
        modulationQuery->applyIntensityDrag (modulationProcessor.get(), true, 0.0);
        return;
    }

    if (rootParameter)
    {
        if (auto* n = node.get())
        {
            if (auto* network = n->getRootNetwork())
            {
                // Learning applies only to knobs of the network's root node, and only when its
                // script processor is also an engine processor.
                if (auto* p = dynamic_cast<orvo::Processor*> (network->getScriptProcessor()))
                {
                    if (auto* b = p->getMainController()->getScriptComponentEditBroadcaster<orvo::InterfaceEditBroadcasterBase>();
                        b != nullptr && b->isLearningParameter())
                    {
                        const auto r = ParameterRange::fromValueTree (parameterTree);
                        b->learnParameter (p->getId(), getName(), { r.start, r.end, r.interval, r.skew },
                                           (float) (double) parameterTree["Value"]);
                    }
                }
            }
        }
    }

    if (e.mods.isShiftDown())
    {
        // Set just while the box opens, so mouseExit() leaves its text alone; the old value
        // returns at the end of the scope.
        const juce::ScopedValueSetter<bool> svs (textBoxShowing, true);
        showTextBox();
        return;
    }

    if (e.mods.isPopupMenu())
    {
        auto* viewport = findParentComponentOfClass<orvo::ZoomableViewport>();

        if (viewport == nullptr || node == nullptr)
            return;

        auto* editor = new MacroPropertyEditor (node.get(), parameterTree, "Connections");
        editor->setName ("Edit Parameter");
        viewport->setCurrentModalWindow (editor, viewport->getLocalArea (this, getLocalBounds()));
        return;
    }

    // In probe mode a click toggles the parameter's mark instead of moving the knob.
    if (auto* g = findParentComponentOfClass<DspNetworkGraph>(); g != nullptr && g->probeMode && isEnabled())
    {
        if (parameter != nullptr)
            parameter->isMarked = ! parameter->isMarked;

        g->repaint();
        return;
    }

    juce::Slider::mouseDown (e);
}

void ParameterSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isCtrlDown() && modulationQuery != nullptr)
    {
        const auto width = juce::jmax (1, getWidth());
        modulationQuery->applyIntensityDrag (modulationProcessor.get(), false,
                                             (double) (e.getDistanceFromDragStartX() - e.getDistanceFromDragStartY()) / (double) width);
        return;
    }

    juce::Slider::mouseDrag (e);
}

void ParameterSlider::mouseUp (const juce::MouseEvent& e)
{
    // The slider never saw the matching press, so the release is kept from it too.
    if (e.mods.isCtrlDown() && modulationQuery != nullptr)
        return;

    juce::Slider::mouseUp (e);
}

void ParameterSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // On an enabled knob the slider resets to its default; on an automated one the double click
    // deals with the connection instead.
    if (isEnabled())
    {
        juce::Slider::mouseDoubleClick (e);
        return;
    }

    if (parameter == nullptr || node == nullptr)
        return;

    // only the first clone holds the connections; the others follow it
    for (auto* n = node.get(); n != nullptr; n = n->getParentNode())
    {
        if (auto* clone = dynamic_cast<CloneNode*> (n))
        {
            if (clone->followPath (clone->getIndexPath (parameterTree), 0) != parameterTree)
                orvo::MessageWithIcon::showMessageWindow ("Use the first clone", "Double click on the first clone parameter to remove the connection",
                                                          orvo::MessageWithIcon::Info);

            break;
        }
    }

    const auto source = parameter->getConnectionSourceTree (true);

    if (! source.isValid())
        return;

    auto sourceNode = source;

    // The source may be a parameter or another tree below a node, so the climb stops at the first
    // enclosing node.
    while (sourceNode.isValid() && ! sourceNode.hasType ("Node"))
        sourceNode = sourceNode.getParent();

    bool visible = true;

    // One folded node anywhere above the source is enough to hide it.
    for (auto t = source; t.isValid(); t = t.getParent())
        if (t.hasType ("Node") && (bool) t.getProperty ("Folded", false))
            visible = false;

    const bool insideSource = sourceNode.isValid() && parameterTree.isAChildOf (sourceNode);

    // When this knob sits inside the source node, folding says nothing about the source, so its
    // "ShowParameters" state decides instead.
    if (insideSource)
        visible = (bool) sourceNode.getProperty ("ShowParameters", false);

    if (visible)
    {
        // An empty description removes the connection. That happens only while the source is
        // visible; otherwise this double click reveals the source and the next one disconnects it.
        parameter->addConnectionFrom (juce::var());
        setValue (parameter->getValue(), juce::dontSendNotification);
        return;
    }

    auto* um = node->getUndoManager();

    if (insideSource)
    {
        sourceNode.setProperty ("ShowParameters", true, um);
        return;
    }

    // Unfolds each node from the source up to the root, since a single folded one would keep it
    // hidden.
    for (auto t = source; t.isValid(); t = t.getParent())
        if (t.hasType ("Node"))
            t.setProperty ("Folded", false, um);
}

void ParameterSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);

    // The overlays below go on top of the base painting and use the knob's area without the text
    // box.
    const auto area = getLookAndFeel().getSliderLayout (*this).sliderBounds.toFloat();

    if (Parameter::isUnnormalisedParameter (parameterTree))
    {
        auto icon = ParameterIcons().createPath ("unscaled");
        const auto size = juce::jmin (area.getWidth(), area.getHeight(), 10.0f);
        icon.scaleToFit (area.getRight() - juce::jmin (area.getWidth(), 10.0f), area.getY(), size, size, true);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.fillPath (icon);
    }

    if (flash > 0.0f && automated)
    {
        // the ring around the knob's square, where the look-and-feel draws it
        const auto knobX = area.getX() + (area.getWidth() - (float) knobSize) * 0.5f;
        // The 3 pixel offset and the height clamp repeat those in drawRotarySlider(); change both
        // together or the ring leaves the knob.
        const auto knobY = area.getY() + 3.0f + (juce::jmin (area.getHeight(), (float) knobSize) - (float) knobSize) * 0.5f;
        g.setColour (juce::Colours::white.withAlpha (flash * 0.7f));
        g.drawEllipse (knobX + 8.8f, knobY + 8.8f, 30.4f, 30.4f, 4.0f);
    }

    // -1 means nothing is being dragged over the knob.
    if (dragOverState != -1)
    {
        g.setColour (juce::Colour (0xff90ffb1));
        g.drawRect (getLocalBounds(), 1);
    }
}

bool ParameterSlider::acceptsConnection (const juce::var& description) const
{
    // An automated parameter refuses a further source, and the description must be an object with
    // a non-empty ID.
    return parameter != nullptr && ! automated && description.isObject()
           && description.getProperty ("ID", {}).toString().isNotEmpty();
}

void ParameterSlider::itemDragEnter (const SourceDetails&)
{
    dragOverState = 1;
    repaint();
}

void ParameterSlider::itemDragExit (const SourceDetails&)
{
    dragOverState = -1;
    repaint();
}

void ParameterSlider::itemDropped (const SourceDetails& details)
{
    dragOverState = -1;
    // Cleared first, so a refused drop does not leave the result of an earlier one.
    dropResult = juce::var();
    repaint();

    if (parameter == nullptr || node == nullptr)
        return;

    // A clone container copies the first clone's connections to the others.
    for (auto* n = node.get(); n != nullptr; n = n->getParentNode())
    {
        if (auto* clone = dynamic_cast<CloneNode*> (n))
        {
            // Finds the parameter at the same place in the first clone; if that is not this one,
            // the knob belongs to a later clone and the drop is refused. Only the nearest clone
            // container is checked.
            if (clone->followPath (clone->getIndexPath (parameterTree), 0) != parameterTree)
            {
                orvo::MessageWithIcon::showMessageWindow ("Must connect to first clone", "You need to connect the first clone",
                                                          orvo::MessageWithIcon::Error);
                return;
            }

            break;
        }
    }

    auto* ownComponent = findParentComponentOfClass<NodeComponent>();
    auto* sourceComponent = details.sourceComponent.get();

    // Source and target within the same node component mean the node would drive itself. The test
    // is skipped when either component is missing.
    if (ownComponent != nullptr && sourceComponent != nullptr
        && sourceComponent->findParentComponentOfClass<NodeComponent>() == ownComponent)
    {
        orvo::MessageWithIcon::showMessageWindow ("Can't assign to itself", "You cannot modulate the node with itself",
                                                  orvo::MessageWithIcon::Error);
        return;
    }

    // Keeps what the connection attempt returned, so the outcome of the last drop stays available.
    dropResult = parameter->addConnectionFrom (details.description);

    if (auto* g = findParentComponentOfClass<DspNetworkGraph>())
        g->repaint();
}

} // namespace lattix
