/*
 * Shows text in a JUCE code editor above a status strip and, once a callback is set, turns that
 * text back into a value for it. Both constructors fill the document first, then build the child
 * components in setupEditor() and lock the editor. F5 and the Apply button meet in applyChanges(),
 * which runs the compile function, then either reports a failure or calls the callback and, if
 * asked to, closes the surrounding popup after a delay. Edits of the document come back through
 * the listener methods and turn the strip into a reminder.
 */
#include "ui/floating_tiles/JSONEditor.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "engine/main_controller/DelayedFunctionCaller.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "ui/data_editors/LatoFonts.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

namespace orvo
{

namespace
{
juce::Result parseJson (const juce::String& text, juce::var& result)
{
    // Edited text may be pasted from anywhere: JUCE's recursive parser would overflow the
    // stack on brackets nested deep enough.
    return JsonReader::parse (text, result);
}

juce::String toJsonText (const juce::var& v)
{
    // Multi-line output with at most eight decimal places: a third reads 0.33333333, and applying
    // the untouched text hands on that shortened number.
    return juce::JSON::toString (v, false, 8);
}

constexpr int changeHintDelayMs = 1000;
} // namespace

//==============================================================================
JSONEditor::JSONEditor (const juce::var& valueToShow)
    : compileFunction (parseJson),
      document (std::make_unique<juce::CodeDocument>()),
      creationTime (juce::Time::getMillisecondCounter()),
      tokeniser (getTokeniserFactory() ? std::unique_ptr<juce::CodeTokeniser> (getTokeniserFactory()())
                                       : std::make_unique<juce::CPlusPlusCodeTokeniser>())
{
    // Filled before setupEditor() clears the undo history and adds the listener, so this text
    // can't be undone and isn't reported as an edit.
    document->replaceAllContent (toJsonText (valueToShow));
    setupEditor();
    // Uses the editor component, so it has to follow setupEditor().
    setEditable (false);
}

JSONEditor::JSONEditor (const juce::String& text, std::unique_ptr<juce::CodeTokeniser> tokeniserToUse)
    : compileFunction (parseJson),
      document (std::make_unique<juce::CodeDocument>()),
      creationTime (juce::Time::getMillisecondCounter()),
      tokeniser (std::move (tokeniserToUse))
{
    setName ("External Script Preview");
    document->replaceAllContent (text);
    setupEditor();
    setEditable (false);
}

// The function object is shared by the whole program. Setting it affects editors constructed
// later, while existing ones keep their tokeniser. The constructor takes ownership of the returned
// pointer, so the factory must make a new object on each call.
std::function<juce::CodeTokeniser*()>& JSONEditor::getTokeniserFactory()
{
    static std::function<juce::CodeTokeniser*()> factory;
    return factory;
}

JSONEditor::~JSONEditor()
{
    document->removeListener (this);
    // The code editor refers to the document and the tokeniser, so it goes while both still exist.
    editor.reset();
}

void JSONEditor::setupEditor()
{
    document->setSavePoint();
    document->clearUndoHistory();
    document->addListener (this);

    editor = std::make_unique<juce::CodeEditorComponent> (*document, tokeniser.get());

    using CE = juce::CodeEditorComponent;
    editor->setColour (CE::backgroundColourId, juce::Colour (0xff262626));
    editor->setColour (CE::defaultTextColourId, juce::Colour (0xffcccccc));
    editor->setColour (CE::lineNumberTextId, juce::Colour (0xffcccccc));
    editor->setColour (CE::lineNumberBackgroundId, juce::Colour (0xff363636));
    editor->setColour (CE::highlightColourId, juce::Colour (0xff666666));
    editor->setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffdddddd));
    editor->setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x3dffffff));
    editor->setFont (juce::Font ("Consolas", 17.0f, juce::Font::plain));
    addAndMakeVisible (*editor);

    statusLabel = std::make_unique<juce::Label>();
    statusLabel->setEditable (false);
    statusLabel->setColour (juce::Label::backgroundColourId, juce::Colour (0xff363636));
    statusLabel->setColour (juce::Label::textColourId, juce::Colours::white);
    statusLabel->setFont (LatoFonts::getBold (14.0f));
    addAndMakeVisible (*statusLabel);

    applyButton = std::make_unique<juce::TextButton> ("Apply");
    applyButton->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    applyButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xa2616161));
    applyButton->addListener (this);
    addAndMakeVisible (*applyButton);

    // Limits drags of the corner resizer. A parent can still set smaller bounds, which resized()
    // has to cope with.
    constrainer.setMinimumSize (200, 300);
    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    // Added last so that it lies above the Apply button, whose corner it overlaps.
    addAndMakeVisible (*resizer);
}

//==============================================================================
void JSONEditor::setEditable (bool shouldBeEditable)
{
    editor->setReadOnly (! shouldBeEditable);
}

void JSONEditor::setDataToEdit (const juce::var& newData)
{
    document->clearUndoHistory();
    document->replaceAllContent (toJsonText (newData));
}

// The close flag is shared with setCompileFunction(), so whichever of the two is called last
// decides it.
void JSONEditor::setCallback (Callback newCallback, bool shouldCloseAfterApply)
{
    callback = std::move (newCallback);
    closeAfterApply = shouldCloseAfterApply;
}

void JSONEditor::setCompileFunction (CompileFunction newCompileFunction, bool shouldCloseAfterApply)
{
    compileFunction = std::move (newCompileFunction);
    closeAfterApply = shouldCloseAfterApply;
}

bool JSONEditor::applyChanges()
{
    // False makes keyPressed() decline F5, which then travels on to the parent components.
    if (! callback)
        return false;

    juce::var result;
    // An empty compile function falls back to plain JSON parsing.
    const auto r = compileFunction ? compileFunction (document->getAllContent(), result) : parseJson (document->getAllContent(), result);

    if (r.failed())
    {
        MessageWithIcon::showMessageWindow ("JSON Parser Error", r.getErrorMessage(), 3);
        // The failure has been dealt with, so F5 counts as used although the callback was not
        // called.
        return true;
    }

    callback (result);

    if (closeAfterApply)
    {
        // The popup owns its content, so closing it can destroy this editor; the delay lets the
        // current click or key handler return first. If the editor goes during those 200 ms, this
        // pointer becomes null and the function does nothing.
        juce::Component::SafePointer<JSONEditor> safeThis (this);

        new DelayedFunctionCaller ([safeThis]
        {
            if (safeThis == nullptr)
                return;

            // An editor that is not inside a popup stays open.
            if (auto* popup = safeThis->findParentComponentOfClass<FloatingTilePopup>())
                popup->deleteAndClose();
        }, 200);
    }

    return true;
}

//==============================================================================
void JSONEditor::resized()
{
    auto area = getLocalBounds();
    // The limits keep the strip inside a tiny component. At 300 x 200 the strip is 24 high, with
    // 50 for the button and 250 for the label, and the editor gets 176; at a height of 10 the
    // strip takes it all and the editor gets 0.
    auto bottom = area.removeFromBottom (juce::jmin (24, area.getHeight()));

    applyButton->setBounds (bottom.removeFromRight (juce::jmin (50, bottom.getWidth())));
    statusLabel->setBounds (bottom);
    editor->setBounds (area);
    resizer->setBounds (getWidth() - 12, getHeight() - 12, 12, 12);
}

bool JSONEditor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::F5Key)
        return applyChanges();

    return false;
}

void JSONEditor::buttonClicked (juce::Button* b)
{
    if (b == applyButton.get())
        applyChanges();
}

// The unsigned subtraction stays correct when the millisecond counter wraps: created at 4294967000
// and edited at 704, the difference is 1000, so the hint appears.
void JSONEditor::showChangeHint()
{
    // The document is filled in the first second; only later edits are the user's.
    if (juce::Time::getMillisecondCounter() - creationTime < (juce::uint32) changeHintDelayMs)
        return;

    statusLabel->setColour (juce::Label::backgroundColourId, juce::Colour (0x22ff0000));
    statusLabel->setText ("Press F5 or Apply to apply the changes", juce::dontSendNotification);
}

void JSONEditor::codeDocumentTextInserted (const juce::String&, int)
{
    showChangeHint();
}

void JSONEditor::codeDocumentTextDeleted (int, int)
{
    showChangeHint();
}

} // namespace orvo
