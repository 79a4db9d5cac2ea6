#pragma once

#include "app/frontend/DeactiveOverlay.h"
#include "app/frontend/VoiceCpuBpmComponent.h"
#include "ui/controls/keyboard/CustomKeyboard.h"
#include "engine/foundation/ui/TopLevelWindowWithOptionalOpenGL.h"
#include "engine/main_controller/debug/DebugLoggerComponent.h"
#include "engine/main_controller/dialogs/ModalBaseWindow.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace orvo
{

class FrontendProcessor;

/** The instrument's window, created by the host or the standalone window.

    It only observes the engine: while it lives it counts as an open editor of its processor
    (so the interface updates run), it is the window in which quasi-modal dialogs appear, and
    it draws through OpenGL when the global setting asks for it. The root tile's layout (sizes,
    folds) is kept by the processor when the editor closes and restored by the next one. Its
    width is that of the device type's default area; its height fits the script interface
    (the status strip, the interface's height and the keyboard), or is the default area's
    height without an interface. It shows the status strip on top and the instrument's content in a
    root floating tile below it: the script interface of the instrument's interface script
    with the preset browser beside it (the preset browser alone when it has none) above the
    on-screen keyboard. While the keyboard
    panel type is not part of the program, the editor shows its own keyboard at the bottom
    instead and the root tile holds the upper panel alone. The debug logger's bar
    sits above the keyboard while logging is on, and the overlay covers everything while the
    engine reports a problem (unless a script handles those). When it opens it checks that
    the project's samples are installed and found.
*/
class FrontendProcessorEditor  : public juce::AudioProcessorEditor,
                                 public ModalBaseWindow,
                                 private juce::ComponentListener,
                                 public TopLevelWindowWithOptionalOpenGL,
                                 public MainController::LockFreeDispatcher::PresetLoadListener
{
public:
    static constexpr int statusStripHeight = VoiceCpuBpmComponent::preferredHeight;
    static constexpr int keyboardHeight = 72;
    static constexpr int debugLoggerHeight = 90;

    /** The least height of the interface row: the preset browser beside a small interface
        still needs room for its search bar, a few presets and its buttons.
    */
    static constexpr int minInterfaceRowHeight = 300;

    explicit FrontendProcessorEditor (FrontendProcessor& processorToEdit);
    ~FrontendProcessorEditor() override;

    /** The layout of the root tile: the instrument's script interface, the interface's width
        wide (filling the tile when not positive), with the preset browser beside it, or,
        without an interface, the preset browser alone; below them a keyboard tile of the
        keyboard's height when the keyboard panel is to be shown in the tile.
    */
    static juce::var createRootLayout (bool withKeyboardPanel, bool withInterfacePanel = false, int interfaceWidth = 0,
                                       int browserColumns = defaultBrowserColumns);

    /** The preset browser's columns in the default layout: banks, categories and presets. */
    static constexpr int defaultBrowserColumns = 3;

    /** The columns the browser needs for a preset folder: the preset column alone when the
        folder holds no sub-folders (no banks to show), else all three.
    */
    static int getBrowserColumnsFor (const juce::File& presetFolder);

    /** The layout the root tile restores: the stored layout JSON when it parses and holds the
        same panel types in the same tree as the default layout, with the same interface
        width (so a layout of an instrument that since gained or lost its interface or
        keyboard, or whose interface changed its width, is not shown), else the default.
    */
    static juce::var chooseRootLayout (const juce::String& storedLayout, const juce::var& defaultLayout);

    /** The keyboards show the lowest key that the loaded preset left in the keyboard state. */
    void newPresetLoaded() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    /** The overlay, or null when a script shows the overlay states itself. */
    DeactiveOverlay* getOverlay() noexcept                  { return overlay.get(); }
    VoiceCpuBpmComponent& getStatusStrip() noexcept         { return statusStrip; }
    CustomKeyboard& getKeyboard() noexcept                  { return keyboard; }
    DebugLoggerComponent& getDebugLoggerComponent() noexcept { return debugLoggerComponent; }
    FloatingTile& getRootTile() noexcept                    { return *rootTile; }

    /** Whether the keyboard is a panel of the root tile (else the editor shows its own). */
    bool showsKeyboardInRootTile() const noexcept           { return keyboardInRootTile; }

    /** Whether the root tile shows the script interface (the instrument has one). */
    bool showsInterfaceInRootTile() const noexcept          { return interfaceInRootTile; }

private:
    /** The height the script interface needs (its own height, or more when controls lie
        below it, and at least minInterfaceRowHeight); 0 without an interface in the root tile.
    */
    int getInterfaceHeight() const;

    /** The logger's bar takes its height only while it shows. */
    void componentVisibilityChanged (juce::Component& c) override;

    /** When the last check of the sample maps missed samples: sets the overlay state
        "samples not installed" while the sample folder does not exist, else "samples not
        found".
    */
    void checkSamples();

    FrontendProcessor& frontendProcessor;

    VoiceCpuBpmComponent statusStrip;
    CustomKeyboard keyboard;
    DebugLoggerComponent debugLoggerComponent;
    std::unique_ptr<FloatingTile> rootTile;
    bool keyboardInRootTile = false;
    bool interfaceInRootTile = false;
    std::unique_ptr<DeactiveOverlay> overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendProcessorEditor)
};

} // namespace orvo
