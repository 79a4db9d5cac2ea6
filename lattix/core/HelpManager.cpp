/*
 * Turns a node's comment and colour properties into a markdown note that is drawn beside or below
 * the node, or collapsed to a button. A property change arrives in commentChanged, which measures
 * the text and has rebuild parse it and work out the height; the listeners then hear of the new
 * extent. initialise takes the collapsed state from the network when a component is built, and a
 * click on the button expands the note. getHelpBounds and render work from the stored width,
 * height and hidden flag, so they show what the last delivered change left behind.
 */
#include "lattix/core/HelpManager.h"

#include "engine/main_controller/MainController.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/SerialNode.h"
#include "lattix/core/containers/ContainerLayout.h"
#include "engine/markdown/MarkdownRenderer.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix
{

namespace
{
// Read from the network's tree in initialise; a network without the property counts as false, so
// its notes start collapsed.
const juce::Identifier showCommentsId ("ShowComments");

// Null as soon as the network or its processor is missing; rebuild then renders the note without a
// documentation holder.
orvo::MainController* findMainController (NodeBase& n)
{
    if (auto* network = n.getRootNetwork())
        if (auto* owner = network->getScriptProcessor())
            return owner->getMainControllerForScripts();

    return nullptr;
}

/** The button's speech bubble, in a 100 x 100 box. */
juce::Path createCommentIcon()
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 100.0f, 70.0f, 14.0f);
    p.startNewSubPath (22.0f, 68.0f);
    p.lineTo (18.0f, 100.0f);
    p.lineTo (50.0f, 68.0f);
    p.closeSubPath();

    // three text lines cut out of the bubble
    for (int i = 0; i < 3; ++i)
        p.addRectangle (18.0f, 16.0f + (float) i * 14.0f, i == 2 ? 40.0f : 64.0f, 6.0f);

    // With even-odd filling, a point inside both the bubble and a text line counts as outside. The
    // lines, at heights 16, 30 and 44, therefore stay empty.
    p.setUsingNonZeroWinding (false);
    return p;
}

} // namespace

//==============================================================================
HelpManager::HelpManager (NodeBase& owner, juce::ValueTree nodeTree)
    : node (owner),
      mainController (findMainController (owner))
{
    // A script stores the colour and comment on its own thread: the values reach the message
    // thread read under the network's tree lock.
    commentListener->setTreeLock (owner.getTreeLock());
    // The lambda holds a plain this, so the destructor has to reset the listener before the
    // members go.
    commentListener->setCallback (nodeTree, { PropertyIds::Comment, PropertyIds::NodeColour },
                                 orvo::valuetree::AsyncMode::Asynchronously,
                                 [this] (const juce::Identifier& id, const juce::var& v) { commentChanged (id, v); });
}

HelpManager::~HelpManager()
{
    // Once reset, the listener calls nothing here, but the message thread may be about to
    // enter its delivery: off that thread it is handed over rather than destroyed.
    commentListener->reset();
    // Null when no message manager exists; the listener and the button are then destroyed right
    // here with the members.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // The queued function must be copyable, which a unique_ptr capture would prevent, so ownership
    // moves into a shared_ptr. The listener dies with the function on the message thread.
    if (mm != nullptr && ! mm->isThisTheMessageThread())
        juce::MessageManager::callAsync ([l = std::shared_ptr<orvo::valuetree::PropertyListener> (commentListener.release())] {});

    if (commentButton == nullptr)
        return;

    // Networks may be released on a loading thread; a component only goes on the message thread.
    if (mm != nullptr && ! mm->isThisTheMessageThread())
    {
        // Captures the button alone, since the manager may be gone by the time this runs.
        juce::MessageManager::callAsync ([b = std::shared_ptr<orvo::OrvoShapeButton> (commentButton.release())]
        {
            if (auto* p = b->getParentComponent())
                p->removeChildComponent (b.get());
        });

        return;
    }

    if (auto* p = commentButton->getParentComponent())
        p->removeChildComponent (commentButton.get());
}

//==============================================================================
void HelpManager::addHelpListener (Listener* l)
{
    if (l == nullptr)
        return;

    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void HelpManager::removeHelpListener (Listener* l)
{
    // Runs backwards so that a removal doesn't shift entries still to be visited. It also drops
    // the references whose listener has been deleted.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l || listeners.getReference (i).get() == nullptr)
            listeners.remove (i);
}

//==============================================================================
juce::String HelpManager::getTooltipForComment (const juce::String& comment)
{
    const auto firstLine = comment.upToFirstOccurrenceOf ("\n", false, false);

    // "Gain\nstage" gives "Gain" plus the hint, while "Gain" alone stays as it is. A trailing line
    // break is enough to bring the hint, because it makes the comment longer than its first line.
    if (firstLine.length() < comment.length())
        return firstLine + " [...] (click to show full content)";

    return firstLine;
}

float HelpManager::getWidthForComment (const juce::String& comment)
{
    if (comment.isEmpty())
        return 0.0f;

    juce::Font f (14.0f);
    float widest = 0.0f;

    for (const auto& line : juce::StringArray::fromLines (comment))
        widest = juce::jmax (widest, f.getStringWidthFloat (line));

    // A widest line of 120 gives 130; one of 295 would give 305 and is held at 300.
    return juce::jmin (maxWidth, widest + 10.0f);
}

void HelpManager::commentChanged (const juce::Identifier& id, const juce::var& value)
{
    if (id == PropertyIds::NodeColour)
    {
        highlightColour = PropertyHelpers::getColourFromVar (value);

        // A fully transparent colour counts as no colour, so the default takes its place.
        if (highlightColour.isTransparent())
            highlightColour = juce::Colour (defaultHighlightColour);

        // Without a renderer the colour is only stored, and the next rebuild picks it up. With
        // one, the text is parsed again in the new style, but the stored size stays, so a repaint
        // is enough for the listeners.
        if (renderer != nullptr)
        {
            auto style = renderer->getStyleData();
            style.headlineColour = highlightColour;
            renderer->setStyleData (style);
            renderer->parse();

            for (auto& l : listeners)
                if (auto* listener = l.get())
                    listener->repaintHelp();
        }

        return;
    }

    if (id != PropertyIds::Comment)
        return;

    commentText = value.toString();

    if (commentButton != nullptr)
        commentButton->setTooltip (getTooltipForComment (commentText));

    // a node without a note that still has none changes nothing the listeners show
    const auto hadNote = height != 0.0f;
    // Must be set before rebuild, which measures the height for this width.
    width = getWidthForComment (commentText);
    // Clearing a comment still counts as a change: the listeners then get a width of 30 and a
    // height of 0 and can give the room back.
    rebuild (hadNote || commentText.isNotEmpty());
}

void HelpManager::rebuild (bool mayHaveChanged)
{
    if (commentButton != nullptr)
        commentButton->setToggleStateAndUpdateIcon (hidden);

    if (commentText.isNotEmpty())
    {
        renderer = std::make_unique<orvo::MarkdownRenderer> (commentText);

        if (auto* mc = getMainController())
            renderer->setDatabaseHolder (mc->getProjectDocHolder());

        // The style goes in before the parse and the height is taken after it, so the height
        // belongs to the font size and text that are drawn.
        auto style = renderer->getStyleData();
        style.headlineColour = highlightColour;
        style.fontSize = 15.0f;
        renderer->setStyleData (style);
        renderer->parse();
        height = renderer->getHeightForWidth (width, true);
    }
    else
    {
        renderer.reset();
        height = 0.0f;
    }

    // A collapsed note changes size silently; showNote sends the stored extent once it is
    // expanded.
    if (! hidden && mayHaveChanged)
        for (auto& l : listeners)
            if (auto* listener = l.get())
                listener->helpChanged (width + 30.0f, height);
}

//==============================================================================
void HelpManager::initialise (juce::Component* nodeComponent)
{
    // Comes before the early return, so a node whose comment has been emptied also loses the
    // button from its old component.
    if (commentButton != nullptr)
        if (auto* p = commentButton->getParentComponent())
            p->removeChildComponent (commentButton.get());

    if (commentText.isEmpty() || nodeComponent == nullptr)
        return;

    if (auto* network = node.getRootNetwork())
        hidden = ! (bool) network->getValueTree().getProperty (showCommentsId, false);

    if (commentButton == nullptr)
    {
        commentButton = std::make_unique<orvo::OrvoShapeButton> ("comment", nullptr, *this);
        // The button can outlive the manager when the destructor hands it to the message thread,
        // so the click goes through a weak reference.
        commentButton->onClick = [safe = juce::WeakReference<HelpManager> (this)]
        {
            if (auto* h = safe.get())
                h->showNote();
        };
    }

    commentButton->setTooltip (getTooltipForComment (commentText));
    nodeComponent->addAndMakeVisible (*commentButton);
    commentButton->setToggleStateAndUpdateIcon (hidden);
    // addAndMakeVisible has just shown the button; an expanded note has to hide it again.
    commentButton->setVisible (hidden);
}

void HelpManager::showNote()
{
    // Cleared before the listeners are called, so that a listener asking for the bounds during
    // helpChanged gets the expanded ones.
    hidden = false;

    if (commentButton != nullptr)
    {
        commentButton->setToggleStateAndUpdateIcon (false);
        commentButton->setVisible (false);
    }

    // The listeners are the views that show the node; they lay the graph out again.
    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->helpChanged (width + 30.0f, height);
}

// Tells no listener, unlike showNote, so a caller that needs a new layout has to request it.
void HelpManager::setCommentsHidden (bool shouldBeHidden)
{
    hidden = shouldBeHidden;

    if (commentButton != nullptr)
        commentButton->setToggleStateAndUpdateIcon (hidden);
}

juce::Rectangle<float> HelpManager::getHelpBounds() const
{
    if (hidden)
        return height != 0.0f || width != 0.0f ? juce::Rectangle<float> (30.0f, 30.0f) : juce::Rectangle<float>();

    // A note 130 wide and 40 high takes 160 x 60, whereas helpChanged reports 160 and 40, without
    // the extra 20.
    return height > 0.0f ? juce::Rectangle<float> (width + 30.0f, height + 20.0f) : juce::Rectangle<float>();
}

bool HelpManager::isBelowNode() const
{
    auto* parent = node.getParentNode();
    // The cast yields null for a node without a parent, so the parent is dereferenced only when it
    // exists.
    return dynamic_cast<SerialNode*> (parent) != nullptr && ! ContainerLayout::isVertical (*parent);
}

void HelpManager::render (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (renderer == nullptr || area.isEmpty())
        return;

    if (hidden)
    {
        if (commentButton != nullptr)
        {
            // Leaves 3 pixels free on each side: 30 becomes 24, and anything under 7 becomes 0
            // rather than negative.
            auto reduce = [] (float v) { return v < 7.0f ? 0.0f : v - 6.0f; };
            const auto target = juce::Rectangle<float> (area.getX() + 3.0f, area.getY() + 3.0f,
                                                        reduce (area.getWidth()), reduce (area.getHeight())).toNearestInt();

            // This runs during painting, so the button is moved only when its place differs.
            if (commentButton->getBounds() != target)
                commentButton->setBounds (target);
        }

        return;
    }

    // Keeps a gap of up to 10 pixels on the side that faces the node. The area is a copy, so the
    // caller's rectangle is unaffected.
    if (isBelowNode())
        area.removeFromTop (juce::jmin (10.0f, area.getHeight()));
    else
        area.removeFromLeft (juce::jmin (10.0f, area.getWidth()));

    // The default colour tints only the headlines; the background behind them is then a faint
    // black instead.
    const bool isDefault = highlightColour == juce::Colour (defaultHighlightColour);
    g.setColour ((isDefault ? juce::Colour (0xff000000) : highlightColour).withAlpha (0.1f));
    g.fillRect (area);

    // To the right of the node, an area 160 wide loses 10 to the gap and 20 to this inset, which
    // leaves the 130 the height was measured for.
    renderer->draw (g, { area.getX() + 10.0f, area.getY() + 10.0f,
                         juce::jmax (0.0f, area.getWidth() - 20.0f), juce::jmax (0.0f, area.getHeight() - 20.0f) });
}

// The name is ignored: whatever shape is asked for, the result is the speech bubble.
juce::Path HelpManager::createPath (const juce::String&)
{
    return createCommentIcon();
}

} // namespace lattix
