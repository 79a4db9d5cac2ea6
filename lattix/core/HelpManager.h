#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "engine/foundation/valuetree/PropertyListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{
class MainController;
class MarkdownRenderer;
class OrvoShapeButton;
} // namespace orvo

namespace lattix
{

class NodeBase;

/** The comment of a node, as the network editor shows it: the node's "Comment" rendered as
    markdown beside the node, tinted with the node's colour, or collapsed to a small "comment"
    button. Every node owns one; the containers that show the node listen to it and make room
    for the note (`NodeBase::getBoundsToDisplay`). Message thread only: the comment and the
    colour arrive through an asynchronous listener.

    Nodes also live without a controller (networks built by tools and tests), so the manager
    keeps the controller it found as an optional pointer rather than as a controlled object.
*/
class HelpManager  : public orvo::PathFactory
{
public:
    /** A component that shows notes: told when a note's size changes and when it needs a repaint. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The note's new extent (width + 30 and height), or a request to lay out again. */
        virtual void helpChanged (float newWidth, float newHeight) = 0;
        virtual void repaintHelp() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    static constexpr juce::uint32 defaultHighlightColour = 0xff90ffb1;
    static constexpr float maxWidth = 300.0f;

    HelpManager (NodeBase& owner, juce::ValueTree nodeTree);
    ~HelpManager() override;

    //==============================================================================
    /** Weak references; a listener that is already there is not added again. */
    void addHelpListener (Listener* l);
    void removeHelpListener (Listener* l);
    int getNumHelpListeners() const noexcept            { return listeners.size(); }

    /** Called when the editor builds the component the button goes into: takes the button out
        of its old parent, and for a node with a comment collapses the note unless the network
        shows comments, then adds the button to the component.
    */
    void initialise (juce::Component* nodeComponent);

    /** Collapses the note to its button (or shows it again). */
    void setCommentsHidden (bool shouldBeHidden);
    bool isHidden() const noexcept                      { return hidden; }

    /** The note's area relative to the node: hidden, 30 x 30 when a note exists; shown, the
        note's width + 30 by its height + 20. Empty without a note.
    */
    juce::Rectangle<float> getHelpBounds() const;

    /** Draws the note (or places the collapsed button) into the area, in the coordinates of
        the component the button was added to.
    */
    void render (juce::Graphics& g, juce::Rectangle<float> area);

    /** Whether the note goes below the node (its parent is a serial container laid out
        horizontally) rather than to its right.
    */
    bool isBelowNode() const;

    //==============================================================================
    juce::String getCommentText() const                 { return commentText; }
    juce::Colour getHighlightColour() const noexcept    { return highlightColour; }
    float getWidth() const noexcept                     { return width; }
    float getHeight() const noexcept                    { return height; }
    orvo::OrvoShapeButton* getCommentButton() const noexcept    { return commentButton.get(); }
    orvo::MarkdownRenderer* getRenderer() const noexcept        { return renderer.get(); }

    /** The controller of the node's processor, whose documentation the notes link into; null
        for a node outside a processor.
    */
    orvo::MainController* getMainController() const noexcept    { return mainController; }

    /** The tooltip of the button: the comment's first line, with a hint when more follows. */
    static juce::String getTooltipForComment (const juce::String& comment);

    /** The note width of a comment: its widest line at height 14, plus 10, at most 300. */
    static float getWidthForComment (const juce::String& comment);

    juce::Path createPath (const juce::String& name) override;

private:
    void commentChanged (const juce::Identifier& id, const juce::var& value);
    void rebuild (bool mayHaveChanged);
    void showNote();

    NodeBase& node;
    orvo::MainController* mainController = nullptr;
    juce::String commentText;
    juce::Colour highlightColour { defaultHighlightColour };
    float width = maxWidth;
    float height = 0.0f;
    bool hidden = false;

    juce::Array<juce::WeakReference<Listener>> listeners;
    std::unique_ptr<orvo::MarkdownRenderer> renderer;
    // Goes on the message thread: a delivery of JUCE's may have begun there already.
    std::unique_ptr<orvo::valuetree::PropertyListener> commentListener { std::make_unique<orvo::valuetree::PropertyListener>() };
    std::unique_ptr<orvo::OrvoShapeButton> commentButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE (HelpManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpManager)
};

} // namespace lattix
