#pragma once

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/processors/midi/player/MidiPlayerBaseType.h"
#include "ui/data_editors/BlackTextButtonLookAndFeel.h"
#include "ui/data_editors/TableEditor.h"

namespace orvo
{

/** The colour ids the MIDI overlay views read; the overlay panel sets them from its own colours. */
namespace MidiOverlayColourIds
{
    enum
    {
        backgroundColour = 0xff123532,
        itemColour1 = 0xff123533,
        itemColour2 = 0xff123534,
        itemColour3 = 0xff123535,
        textColour = 0xff123536
    };
}

//==============================================================================
/** The notes of a MIDI player's current track with a moving playhead; dragging the mouse
    scrubs the playback position (a playing player resumes at the point of release).
*/
class SimpleMidiViewer  : public juce::Component,
                          public MidiPlayerBaseType,
                          public juce::Timer
{
public:
    explicit SimpleMidiViewer (MidiPlayer* player);
    ~SimpleMidiViewer() override;

    void newSequenceLoaded (OrvoMidiSequence::Ptr) override    { rebuildNotes(); }
    void sequencesCleared() override                            { rebuildNotes(); }
    int getPreferredHeight() const override                     { return 80; }

    void rebuildNotes();

    void timerCallback() override                               { repaint(); }
    void paint (juce::Graphics& g) override;
    void resized() override                                     { rebuildNotes(); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Where the playhead is drawn, in pixels from the left. */
    int getPlayheadX() const;

    double getDragPosition() const noexcept                     { return dragPosition; }
    const juce::Array<juce::Rectangle<float>>& getNoteRectangles() const noexcept { return noteRectangles; }

private:
    double getNormalisedX (const juce::MouseEvent& e) const;

    double dragPosition = -1.0;
    bool wasPlaying = false;
    juce::Array<juce::Rectangle<float>> noteRectangles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleMidiViewer)
};

//==============================================================================
/** The notes of a MIDI player's current track with a lane per MIDI controller that occurs in
    its sequences: a click offers the lanes, each shown as a table editor over the notes.
    Lanes outlive sequence changes and are only refilled.
*/
class SimpleCCViewer  : public juce::Component,
                        public MidiPlayerBaseType,
                        public PooledUIUpdater::SimpleTimer
{
public:
    /** One controller's curve over the sequence, from 0 to 1. */
    struct CCTable  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<CCTable>;

        SampleLookupTable table;
        int ccNumber = 0;
    };

    SimpleCCViewer (MidiPlayer* player, PooledUIUpdater* updater);
    ~SimpleCCViewer() override;

    void newSequenceLoaded (OrvoMidiSequence::Ptr) override    { rebuildCCs(); }
    void sequencesCleared() override                            { rebuildCCs(); }
    int getPreferredHeight() const override                     { return 200; }

    void timerCallback() override {}

    /** The table of the controller, made (flat at 0) when there is none yet. */
    CCTable::Ptr getCCTable (int ccNumber);

    /** Refills the tables from the controller events of the current sequence. */
    void rebuildCCs();

    /** The lane menu: a header, then one item per table, ticked while its lane shows. */
    juce::PopupMenu createLaneMenu() const;

    /** Shows the lane of the table at the index, or hides it when it shows. */
    void toggleLane (int tableIndex);

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    int getNumCCTables() const noexcept                         { return ccTables.size(); }
    CCTable* getCCTableAt (int index) const                     { return ccTables[index].get(); }
    int getNumEditors() const noexcept                          { return editors.size(); }
    TableEditor* getEditor (int index) const noexcept           { return editors[index]; }
    SimpleMidiViewer& getNoteViewer() noexcept                  { return viewer; }

private:
    TableEditor* findEditorFor (const CCTable* t) const;

    SimpleMidiViewer viewer;
    juce::ReferenceCountedArray<CCTable> ccTables;
    juce::OwnedArray<TableEditor> editors;
    juce::Array<int> editorNumbers;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleCCViewer)
};

//==============================================================================
/** A drop area for a MIDI player: a MIDI file dropped on it, dragged onto it from a pool table
    or chosen with a right click is loaded into the player, and the player's current track can
    be dragged out of it as a ".mid" file into another program.
*/
class MidiFileDragAndDropper  : public juce::Component,
                                public MidiPlayerBaseType,
                                public juce::FileDragAndDropTarget,
                                public juce::DragAndDropContainer,
                                public juce::DragAndDropTarget
{
public:
    /** What a look-and-feel may draw instead of the default. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;
        virtual void drawMidiDropper (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                                      MidiFileDragAndDropper& dropper);
    };

    explicit MidiFileDragAndDropper (MidiPlayer* player);
    ~MidiFileDragAndDropper() override;

    void newSequenceLoaded (OrvoMidiSequence::Ptr newSequence) override;
    void sequencesCleared() override;
    int getPreferredHeight() const override                     { return 40; }

    /** The text the area shows: whether there is something to drag out. */
    juce::String getText() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray&, int, int) override   { setHover (true); }
    void fileDragExit (const juce::StringArray&) override              { setHover (false); }
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails&) override                 { setHover (true); }
    void itemDragExit (const SourceDetails&) override                  { setHover (false); }
    void itemDropped (const SourceDetails& details) override;

    bool shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails&, juce::StringArray&, bool&) override
    {
        return false;
    }

    /** Loads the MIDI file into the player. */
    void loadFile (const juce::File& f);

    /** The current track alone (the player's current-track choice), written to a temporary
        MIDI file for an outgoing drag; an empty file object without a sequence.
    */
    juce::File writeCurrentTrackToTempFile() const;

    bool isHovering() const noexcept                            { return hover; }
    bool isDragging() const noexcept                            { return dragging; }
    bool hasSequence() const noexcept                           { return currentSequence != nullptr; }
    const juce::Identifier& getCurrentSequenceId() const noexcept { return currentSequenceId; }

private:
    void setHover (bool shouldHover);

    bool hover = false;
    bool dragging = false;
    OrvoMidiSequence::Ptr currentSequence;
    juce::Identifier currentSequenceId;
    std::unique_ptr<juce::FileChooser> chooser;
    LookAndFeelMethods defaultMethods;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiFileDragAndDropper)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFileDragAndDropper)
};

//==============================================================================
/** A loop recorder view of a MIDI player: a loop length, "Add" for a new empty loop of that
    length, "Clear" for an undoable wipe of the current loop's notes, "Undo", and the current
    loop's notes with the playhead.
*/
class MidiLooper  : public juce::Component,
                    public MidiPlayerBaseType,
                    public juce::Timer,
                    public juce::ComboBox::Listener,
                    public juce::Button::Listener
{
public:
    explicit MidiLooper (MidiPlayer* player);
    ~MidiLooper() override;

    void newSequenceLoaded (OrvoMidiSequence::Ptr) override    { repaint(); }
    void sequencesCleared() override                            { repaint(); }
    int getPreferredHeight() const override                     { return 92; }

    void timerCallback() override;
    void comboBoxChanged (juce::ComboBox* b) override;
    void buttonClicked (juce::Button* b) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::ComboBox& getLoopLengthSelector() noexcept            { return loopLength; }
    juce::TextButton& getAddButton() noexcept                   { return addButton; }
    juce::TextButton& getClearButton() noexcept                 { return clearButton; }
    juce::TextButton& getUndoButton() noexcept                  { return undoButton; }

    /** The height of the strip of controls above the notes. */
    int getTopStripHeight() const                               { return juce::jmin (getHeight(), 32); }

private:
    BlackTextButtonLookAndFeel buttonLookAndFeel;
    juce::ComboBox loopLength { "Loop Length" };
    juce::TextButton clearButton { "Clear" };
    juce::TextButton addButton { "Add" };
    juce::TextButton undoButton { "Undo" };
    int loopCounter = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLooper)
};

} // namespace orvo
