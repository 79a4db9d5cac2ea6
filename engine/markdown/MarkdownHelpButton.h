#pragma once

#include "engine/markdown/MarkdownRenderer.h"

namespace orvo
{

/** A small "?" button that a host places next to a component to show a markdown help text.

    A click opens the text in a call-out box (scrolling when it is taller than 700 pixels); a
    second click or a click into the text closes it. Attached to a component, the button
    follows it: it moves, resizes, hides and shows with it, and deletes itself when the
    component is deleted. Message thread only.
*/
class MarkdownHelpButton  : public juce::ShapeButton,
                            private juce::Button::Listener,
                            private juce::ComponentListener
{
public:
    enum AttachmentType
    {
        Overlay = 0,
        Left,
        Right,
        TopRight,
        LeftOutside,
        FromProperties
    };

    /** The call-out's content: the help text on a dark ground; a click closes the box. */
    class MarkdownHelp  : public juce::Component
    {
    public:
        explicit MarkdownHelp (MarkdownRenderer* r) : renderer (r) {}

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        juce::WeakReference<MarkdownRenderer> renderer;
    };

    static constexpr int buttonSize = 16;
    static constexpr int maximumPopupHeight = 700;

    MarkdownHelpButton();
    ~MarkdownHelpButton() override;

    /** A new button attached above the component's top-right corner, with the text; it
        belongs to the component's parent and goes with the component.
    */
    static MarkdownHelpButton* createAndAttachToComponent (juce::Component* c, const juce::String& markdownText, int popupWidth = 400);

    /** Follows the component from now on (none stops following). */
    void attachTo (juce::Component* c, int attachmentType);

    /** Replaces the renderer by a new one with the style and no text. */
    void createRenderer();

    /** Creates the renderer when there is none, gives it the text, the placeholder image
        provider bound to it and a copy of the style, and parses.
    */
    void setHelpText (const juce::String& markdownText);

    /** Hands the provider to the renderer; without a renderer the provider is deleted. */
    void addImageProvider (MarkdownParser::ImageProvider* provider);

    /** Copies the style; an existing renderer gets it too and parses again. */
    void setStyleData (const MarkdownStyleData& newStyleData);
    const MarkdownStyleData& getStyleData() const noexcept  { return styleData; }

    void setPopupWidth (int newPopupWidth) noexcept         { popupWidth = newPopupWidth; }
    int getPopupWidth() const noexcept                      { return popupWidth; }
    void setFontSize (float newFontSize) noexcept           { fontSize = newFontSize; }

    /** The renderer of the help text; null until a text is set. */
    MarkdownParser* getParser() const noexcept              { return renderer.get(); }
    MarkdownRenderer* getRenderer() const noexcept          { return renderer.get(); }

    /** The open call-out box, or null. */
    juce::Component* getCurrentPopup() const noexcept       { return currentPopup.getComponent(); }

private:
    static MarkdownStyleData createDefaultStyle();

    void buttonClicked (juce::Button*) override;
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& c) override;
    void componentBeingDeleted (juce::Component& c) override;

    MarkdownStyleData styleData { createDefaultStyle() };
    float fontSize = 17.0f;
    juce::Component::SafePointer<juce::Component> currentPopup;
    std::unique_ptr<MarkdownRenderer> renderer;
    int popupWidth = 400;
    juce::Component::SafePointer<juce::Component> attachedComponent;
    int attachmentType = TopRight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownHelpButton)
};

} // namespace orvo
