/*
 * Turns pasted animation text into editable JSON and feeds it to a player. Text from the clipboard
 * or the document passes through the manager's expansion and then parseJson(), which decides
 * whether the player gets the text or an empty string. Buttons, timeline and timer are tied
 * together by the play button's toggle state: playStateChanged() starts or stops timer, player and
 * editing together, and moving the timeline switches that state off first.
 */
#include "script_editor/RLottieDevComponent.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/JsonReader.h"

namespace orvo
{

namespace
{
    constexpr int maxDecimalPlaces = 15;

    /** The text's value through the reader that guards against texts nesting too deep to
        parse; void, with a failure, for texts longer than the view takes and anything else.
    */
    juce::Result parseJson (const juce::String& text, juce::var& value)
    {
        // Cleared first, so that the early return below leaves no older value with the caller.
        value = juce::var();

        // Counted in bytes, not characters, and before parsing, so an oversized text costs no more
        // than the count. A text of exactly 16777216 bytes still passes.
        if (text.getNumBytesAsUTF8() > RLottieDevComponent::maxTextBytes)
            return juce::Result::fail ("The text is too long");

        return JsonReader::parse (text, value);
    }

    /** The JSON laid out over lines, or empty when it is not JSON. */
    juce::String formatJson (const juce::String& json)
    {
        juce::var value;

        // A parse that succeeds but leaves the value void counts as no JSON too.
        if (parseJson (json, value).failed() || value.isVoid())
            return {};

        return juce::JSON::toString (value, false, maxDecimalPlaces);
    }
}

//==============================================================================
RLottieDevComponent::RLottieDevComponent (juce::WeakReference<RLottieManager> m)
    : manager (m),
      player (m.get()),
      editor (document, nullptr),
      loadButton ("Load"),
      applyButton ("Apply changes"),
      timeline ("Timeline"),
      playButton ("Play"),
      compressButton ("Compress")
{
    setLookAndFeel (&laf);

    playButton.setClickingTogglesState (true);

    addAndMakeVisible (player);
    addAndMakeVisible (editor);
    addAndMakeVisible (loadButton);
    addAndMakeVisible (applyButton);
    addAndMakeVisible (playButton);
    addAndMakeVisible (timeline);
    addAndMakeVisible (compressButton);

    // Has to follow the addAndMakeVisible() calls, which would show the children again.
    if (! hasWorkingManager())
        for (auto* c : getChildren())
            c->setVisible (false);

    timeline.setColour (juce::Slider::thumbColourId, juce::Colour (0xff888888));
    editor.setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xff333333));

    // Without a tokeniser the editor draws in its default text colour, black in this look:
    // unreadable on the dark background.
    editor.setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colour (0xffdddddd));
    editor.setColour (juce::CodeEditorComponent::lineNumberTextId, juce::Colour (0xff999999));

    loadButton.onClick = [this] { loadFromText (juce::SystemClipboard::getTextFromClipboard()); };
    applyButton.onClick = [this] { applyDocument(); };
    compressButton.onClick = [this] { compressDocument(); };

    // Also called when the state is set from code with a notification.
    playButton.onClick = [this] { playStateChanged(); };
    timeline.onValueChange = [this] { timelineMoved(); };

    timeline.setSliderStyle (juce::Slider::LinearBar);
    // The normalised range matches setFrameNormalised(); values snap to thousandths, so 0.1234
    // becomes 0.123.
    timeline.setRange (0.0, 1.0, 0.001);
    timeline.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    setSize (defaultWidth, defaultHeight);
}

RLottieDevComponent::~RLottieDevComponent()
{
    stopTimer();
    // The look-and-feel is a member and is destroyed before the Component base that refers to it,
    // so it is detached here.
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::String RLottieDevComponent::formatAnimationText (const juce::String& pastedText)
{
    return formatJson (RLottieManager::decompressIfNeeded (pastedText));
}

juce::String RLottieDevComponent::compressAnimationJson (const juce::String& jsonText)
{
    juce::var value;

    if (parseJson (jsonText, value).failed() || value.isVoid())
        return {};

    // Writing on one line drops the editor's line breaks and indentation before compression.
    const auto oneLine = juce::JSON::toString (value, true, maxDecimalPlaces);

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (RLottieManager::compressorMode,
                                                                RLottieManager::compressionLevel);
    juce::MemoryBlock compressed;

    // A failed compression gives the same empty result as a text that is not JSON, and
    // compressDocument() then keeps the document.
    if (compressor.compress (oneLine, compressed).failed())
        return {};

    return compressed.toBase64Encoding();
}

void RLottieDevComponent::loadFromText (const juce::String& pastedText)
{
    // The player later gets this text rather than the formatted one, so rounding to
    // maxDecimalPlaces affects only what the editor shows.
    const auto json = RLottieManager::decompressIfNeeded (pastedText);
    const auto formatted = formatJson (json);

    document.replaceAllContent (formatted);

    // The library gets only texts the guarded reader accepted: its own parser is not made
    // for hostile nesting, and anything the reader refuses is no animation anyway.
    player.loadAnimation (formatted.isEmpty() ? juce::String() : json, true);
}

void RLottieDevComponent::compressDocument()
{
    const auto compressed = compressAnimationJson (document.getAllContent());

    if (compressed.isNotEmpty())
        document.replaceAllContent (compressed);
}

void RLottieDevComponent::applyDocument()
{
    // The document may hold the compressed form after compressDocument(), so it is expanded before
    // the check.
    const auto json = RLottieManager::decompressIfNeeded (document.getAllContent());
    juce::var value;

    // A refused text clears the player but stays in the editor, unlike in loadFromText(), so it
    // can be corrected and applied again.
    const auto isJson = parseJson (json, value).wasOk() && ! value.isVoid();
    player.loadAnimation (isJson ? json : juce::String(), true);
}

//==============================================================================
bool RLottieDevComponent::hasWorkingManager() const
{
    return manager != nullptr && manager->getInitResult().wasOk();
}

// Reads the state the button already has after toggling. The editor is locked for as long as the
// animation plays.
void RLottieDevComponent::playStateChanged()
{
    if (playButton.getToggleState())
    {
        editor.setEnabled (false);
        startTimer (timerIntervalMs);
        player.play();
        playButton.setButtonText ("Stop");
    }
    else
    {
        stopTimer();
        player.stop();
        playButton.setButtonText ("Play");
        editor.setEnabled (true);
    }
}

void RLottieDevComponent::timelineMoved()
{
    // The synchronous notification runs playStateChanged() to its end, so timer and player have
    // stopped before the frame is set. When the button is already off, nothing is notified and
    // only the frame changes.
    playButton.setToggleState (false, juce::sendNotificationSync);
    player.setFrameNormalised (timeline.getValue());
}

void RLottieDevComponent::timerCallback()
{
    // A notification here would reach timelineMoved() and end playback on the first tick.
    if (playButton.getToggleState())
        timeline.setValue (player.getCurrentFrameNormalised(), juce::dontSendNotification);
}

//==============================================================================
void RLottieDevComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff555555));

    if (manager != nullptr && manager->getInitResult().failed())
    {
        g.setColour (juce::Colours::white);
        g.drawText (manager->getInitResult().getErrorMessage(), getLocalBounds(), juce::Justification::centred);
    }
}

void RLottieDevComponent::resized()
{
    auto area = getLocalBounds();

    // At 800 by 600 the editor takes the lower 200 pixels and the row 28, which leaves 372 for the
    // player. The buttons use 360 of the row's width, so the timeline gets 440, reduced to 430 by
    // 24.
    editor.setBounds (area.removeFromBottom (getHeight() / 3));

    auto row = area.removeFromBottom (rowHeight);

    loadButton.setBounds (row.removeFromLeft (100));
    applyButton.setBounds (row.removeFromLeft (100));
    compressButton.setBounds (row.removeFromRight (80));
    playButton.setBounds (row.removeFromRight (80));
    timeline.setBounds (row.reduced (5, 2));

    player.setBounds (area.withTrimmedLeft (5));
}

} // namespace orvo
