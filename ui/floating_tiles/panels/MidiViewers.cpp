/*
 * Implements four views of a MIDI player: a note display with a draggable playhead, editable lanes
 * for controller data, a drop and drag target for MIDI files, and a loop recorder display. All of
 * them reach the player through getPlayer(), test it for null and read its current sequence, which
 * may be null too. Notes are drawn as rectangles that the sequence scales to a given area, and the
 * playhead is the playback position times the width. The pop-up menu, the file chooser and the
 * external drag can outlast their view, so each guards its way back with a weak pointer.
 */
#include "ui/floating_tiles/panels/MidiViewers.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/pools/PooledFileReference.h"
#include "engine/processors/midi/sequence/OrvoMidiSequence.h"
#include "ui/controls/ScriptedLookAndFeelHooks.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/PopupLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvo
{

namespace
{
    // Folds a position that counts on over several loops into one: 2.75 becomes 0.75. NaN and
    // infinity become 0, because they have no pixel position to be rounded to.
    double wrappedPosition (double position)
    {
        if (! std::isfinite (position))
            return 0.0;

        return std::fmod (position, 1.0);
    }
}

//==============================================================================
SimpleMidiViewer::SimpleMidiViewer (MidiPlayer* player)
    : MidiPlayerBaseType (player)
{
    setColour (MidiOverlayColourIds::backgroundColour, juce::Colours::black.withAlpha (0.1f));
    setColour (MidiOverlayColourIds::itemColour1, juce::Colours::black.withAlpha (0.6f));
    setColour (MidiOverlayColourIds::itemColour3, juce::Colours::black.withAlpha (0.5f));
    setColour (MidiOverlayColourIds::itemColour2, juce::Colours::white);
    startTimer (50);
}

SimpleMidiViewer::~SimpleMidiViewer() = default;

void SimpleMidiViewer::rebuildNotes()
{
    // The rectangles are scaled to the bounds of this moment, so they are valid only for the
    // current size and sequence. Without a player or sequence the list stays empty and old notes
    // disappear.
    noteRectangles.clearQuick();

    if (auto* p = getPlayer())
        if (auto seq = p->getCurrentSequence())
            for (const auto& r : seq->getRectangleList (getLocalBounds().toFloat()))
                noteRectangles.add (r);

    repaint();
}

int SimpleMidiViewer::getPlayheadX() const
{
    double position = dragPosition;

    // Exactly -1.0 means that no drag is going on. mouseUp() assigns that literal, so the
    // comparison needs no tolerance. During a drag the line follows the mouse instead of the
    // player.
    if (position == -1.0)
    {
        auto* p = getPlayer();
        position = p != nullptr ? wrappedPosition (p->getPlaybackPosition()) : 0.0;
    }

    // A position of 0.25 in a view 400 pixels wide gives x = 100.
    return juce::roundToInt (position * getWidth());
}

void SimpleMidiViewer::paint (juce::Graphics& g)
{
    g.fillAll (findColour (MidiOverlayColourIds::backgroundColour));

    for (const auto& r : noteRectangles)
    {
        g.setColour (findColour (MidiOverlayColourIds::itemColour1));
        g.fillRect (r);
        g.setColour (findColour (MidiOverlayColourIds::itemColour3));
        g.drawRect (r, 1.0f);
    }

    g.setColour (findColour (MidiOverlayColourIds::itemColour2));
    g.drawVerticalLine (getPlayheadX(), 0.0f, (float) getHeight());
}

double SimpleMidiViewer::getNormalisedX (const juce::MouseEvent& e) const
{
    // The test avoids a division by zero in a view that has no width yet.
    return getWidth() > 0 ? (double) e.position.x / (double) getWidth() : 0.0;
}

void SimpleMidiViewer::mouseDown (const juce::MouseEvent& e)
{
    if (auto* p = getPlayer())
    {
        // Read before the stop below, which may change the state. A recording player counts as not
        // playing, so mouseUp() does not start it again.
        wasPlaying = p->getPlayState() == MidiPlayer::Play;

        // A player that follows the master clock is stopped by the clock: only its pending
        // start is cleared here.
        p->scriptedStop (0);
    }

    dragPosition = getNormalisedX (e);
    repaint();
}

void SimpleMidiViewer::mouseDrag (const juce::MouseEvent& e)
{
    dragPosition = getNormalisedX (e);
    repaint();
}

void SimpleMidiViewer::mouseUp (const juce::MouseEvent& e)
{
    dragPosition = getNormalisedX (e);
    repaint();

    if (auto* p = getPlayer(); p != nullptr && wasPlaying)
    {
        // A player without clock sync is started here, and a synced one only while it records. In
        // the remaining case just the position is written.
        if (! (p->isSyncedToMasterClock() && p->getPlayState() != MidiPlayer::Record))
            p->play (0);

        p->setAttribute (MidiPlayer::CurrentPosition, (float) dragPosition, dispatch::DispatchType::sync);
    }

    wasPlaying = false;
    // Cleared last, as the position was still needed above; from here on the playhead follows the
    // player again.
    dragPosition = -1.0;
}

//==============================================================================
SimpleCCViewer::SimpleCCViewer (MidiPlayer* player, PooledUIUpdater* updater)
    : MidiPlayerBaseType (player),
      PooledUIUpdater::SimpleTimer (updater, true),
      viewer (player)
{
    // The lane editors receive this undo manager. It is left as it is when there is no player or
    // no controller.
    if (player != nullptr)
        if (auto* mc = player->getMainController())
            undoManager = mc->getControlUndoManager();

    addAndMakeVisible (viewer);
    rebuildCCs();
}

SimpleCCViewer::~SimpleCCViewer()
{
    // The editors hold pointers to tables inside ccTables, so they have to go while those tables
    // still exist.
    editors.clear();
}

// Finds the table of a controller or makes one. New tables are added at the end, so the indices of
// the existing ones, which the menu and rebuildCCs() use, stay valid.
SimpleCCViewer::CCTable::Ptr SimpleCCViewer::getCCTable (int ccNumber)
{
    for (auto* t : ccTables)
        if (t->ccNumber == ccNumber)
            return t;

    CCTable::Ptr t (new CCTable());
    t->ccNumber = ccNumber;
    // Lowers the end of the new table's ramp, which makes it the same flat line at 0 that
    // rebuildCCs() starts from.
    t->table.setTablePoint (1, 1.0f, 0.0f, 0.5f);
    ccTables.add (t);
    return t;
}

void SimpleCCViewer::rebuildCCs()
{
    auto* p = getPlayer();
    auto seq = p != nullptr ? p->getCurrentSequence() : nullptr;

    // Without a sequence the tables and any open lanes keep their last curves.
    if (seq == nullptr)
        return;

    const auto events = seq->getEventList (44100.0, 120.0, OrvoMidiSequence::Ticks);
    const auto lengthInQuarters = seq->getLengthInQuarters();

    // The points of each table are collected first and set at once: adding them one by one
    // computes the whole lookup again per event, which takes seconds for a dense file.
    // A reset table is the ramp (0, 0) to (1, 1); its end point is then lowered to 0.
    juce::Array<Table::GraphPoint> flatLine;
    flatLine.add (Table::GraphPoint { 0.0f, 0.0f, 0.5f });
    flatLine.add (Table::GraphPoint { 1.0f, 0.0f, 0.5f });

    // One list of points per table, in the same order as ccTables. Each begins with the flat line,
    // so a table whose controller does not occur in this sequence falls back to 0.
    std::vector<juce::Array<Table::GraphPoint>> points ((size_t) ccTables.size(), flatLine);

    for (const auto& e : events)
    {
        if (! e.isController())
            continue;

        const auto t = getCCTable (e.getControllerNumber());
        const auto index = (size_t) ccTables.indexOf (t.get());

        // getCCTable() may just have added a table. Growing the list here keeps it as long as
        // ccTables, which the loop that writes the tables relies on.
        if (index >= points.size())
            points.resize (index + 1, flatLine);

        // Ticks become quarters and then a fraction of the sequence: tick 1920 is quarter 2, which
        // in a sequence of 4 quarters gives x = 0.5. An empty sequence puts its events at 0
        // instead of dividing by zero.
        const auto x = lengthInQuarters > 0.0 ? (double) e.getTimeStamp() / 960.0 / lengthInQuarters : 0.0;
        // Scales the range 0 to 127 to 0 to 1, so a value of 64 becomes about 0.504.
        const auto y = (float) e.getControllerValue() / 127.0f;

        // The test comes before the clamp, since a NaN would not be brought into range by it.
        if (std::isfinite (x))
            points[index].add ({ juce::jlimit (0.0f, 1.0f, (float) x), juce::jlimit (0.0f, 1.0f, y), 0.5f });
    }

    for (int i = 0; i < ccTables.size(); ++i)
    {
        auto& p = points[(size_t) i];

        // Stable, as the one-by-one adding sorted them: equal times keep the events' order.
        std::stable_sort (p.begin(), p.end(), [] (const Table::GraphPoint& a, const Table::GraphPoint& b) { return a.x < b.x; });
        ccTables[i]->table.setGraphPoints (p.begin(), p.size(), true);
    }

    repaint();
}

TableEditor* SimpleCCViewer::findEditorFor (const CCTable* t) const
{
    // editorNumbers and editors run in parallel: entry i of one belongs to entry i of the other.
    // Both have to be changed together.
    const auto index = editorNumbers.indexOf (t->ccNumber);
    return index >= 0 ? editors[index] : nullptr;
}

juce::PopupMenu SimpleCCViewer::createLaneMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Add MIDI CC lane");
    menu.addSeparator();

    // Item ids start at 1, because 0 is the menu's result when nothing was chosen. A tick marks
    // the lanes that are open.
    for (int i = 0; i < ccTables.size(); ++i)
        menu.addItem (i + 1, "CC #" + juce::String (ccTables[i]->ccNumber), true, findEditorFor (ccTables[i].get()) != nullptr);

    return menu;
}

void SimpleCCViewer::toggleLane (int tableIndex)
{
    auto* t = ccTables[tableIndex].get();

    // An index outside the array gives a null table.
    if (t == nullptr)
        return;

    if (auto* existing = findEditorFor (t))
    {
        // The index is taken before the removal, which deletes the editor. Only the lane closes;
        // its table stays in ccTables and can be opened again with its curve.
        const auto index = editors.indexOf (existing);
        editorNumbers.remove (index);
        editors.removeObject (existing);
    }
    else
    {
        // The editor works directly on the table and does not own it.
        auto* editor = editors.add (new TableEditor (undoManager, &t->table));
        editorNumbers.add (t->ccNumber);
        addAndMakeVisible (editor);
    }

    resized();
}

void SimpleCCViewer::mouseDown (const juce::MouseEvent&)
{
    auto menu = createLaneMenu();
    juce::Component::SafePointer<SimpleCCViewer> safeThis (this);
    const auto result = PopupLookAndFeel::showAtComponent (menu, this, false);

    // The menu's loop runs other messages: the viewer may have been closed meanwhile.
    if (safeThis != nullptr && result > 0)
        toggleLane (result - 1);
}

void SimpleCCViewer::resized()
{
    auto area = getLocalBounds();
    // The left strip, 30 pixels or the whole width if that is less, stays free for the lane labels
    // and for clicks that open the menu.
    area.removeFromLeft (juce::jmin (getWidth(), 30));
    viewer.setBounds (area);

    if (! editors.isEmpty())
    {
        // Open lanes share the height and cover the note view, which has the same area. The
        // division is whole: 200 pixels for three lanes give 66 each, with 2 left over at the
        // bottom.
        const auto sliceHeight = area.getHeight() / editors.size();

        for (auto* editor : editors)
            editor->setBounds (area.removeFromTop (juce::jmin (sliceHeight, area.getHeight())));
    }

    repaint();
}

void SimpleCCViewer::paint (juce::Graphics& g)
{
    const auto w = juce::jmin (getWidth(), 30);
    g.setColour (juce::Colours::black.withAlpha (0.4f));

    if (editors.isEmpty())
    {
        // A plain block in the strip stands for the menu button as long as no lane is open.
        g.fillRect (2, 2, juce::jmax (0, w - 4), juce::jmax (0, getHeight() - 4));
        return;
    }

    g.setFont (juce::Font (14.0f));
    int y = 0;

    for (int i = 0; i < editors.size(); ++i)
    {
        // Each label takes its height from the editor beside it, so this relies on resized()
        // having laid out the lanes. The limit keeps the last label inside the view.
        const auto h = juce::jmin (editors[i]->getHeight(), getHeight() - y);
        const juce::Rectangle<int> r (1, y + 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2));
        g.drawRect (r, 1);
        g.drawText ("#" + juce::String (editorNumbers[i]), r, juce::Justification::centred);
        y += h;
    }
}

//==============================================================================
void MidiFileDragAndDropper::LookAndFeelMethods::drawMidiDropper (juce::Graphics& g, juce::Rectangle<float> area,
                                                                  const juce::String& text, MidiFileDragAndDropper& dropper)
{
    g.setColour (dropper.findColour (MidiOverlayColourIds::backgroundColour));
    g.fillRect (area);

    if (dropper.isHovering())
    {
        g.setColour (dropper.findColour (MidiOverlayColourIds::itemColour3));
        g.drawRect (area, 3.0f);
    }

    g.setColour (dropper.findColour (MidiOverlayColourIds::textColour));
    g.setFont (dropper.getFont());
    g.drawText (text, area, juce::Justification::centred, true);
}

MidiFileDragAndDropper::MidiFileDragAndDropper (MidiPlayer* player)
    : MidiPlayerBaseType (player)
{
    setColour (MidiOverlayColourIds::backgroundColour, juce::Colour (0x11000000));
    setColour (MidiOverlayColourIds::textColour, juce::Colours::white);
    setColour (MidiOverlayColourIds::itemColour3, juce::Colours::white);

    newSequenceLoaded (player != nullptr ? player->getCurrentSequence() : nullptr);
}

MidiFileDragAndDropper::~MidiFileDragAndDropper() = default;

void MidiFileDragAndDropper::newSequenceLoaded (OrvoMidiSequence::Ptr newSequence)
{
    currentSequence = newSequence;
    // The id is kept beside the sequence and is a null identifier when nothing is loaded.
    currentSequenceId = newSequence != nullptr ? newSequence->getId() : juce::Identifier();
    // The hand shows that there is something to drag out.
    setMouseCursor (newSequence != nullptr ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void MidiFileDragAndDropper::sequencesCleared()
{
    newSequenceLoaded (nullptr);
}

juce::String MidiFileDragAndDropper::getText() const
{
    return currentSequence != nullptr ? "Drop MIDI file or Drag to external target" : "Drop MIDI file here";
}

void MidiFileDragAndDropper::paint (juce::Graphics& g)
{
    auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    // Without a look of its own the controller's scripted look decides, whenever a script made
    // one: it is asked anew for each paint, so it follows the global look being replaced.
    std::unique_ptr<juce::LookAndFeel> controllerLook;

    if (methods == nullptr && getPlayer() != nullptr)
    {
        // The look made here belongs to controllerLook, which has to live until the draw call at
        // the end, as methods may point into it.
        controllerLook = ScriptedLookAndFeelHooks::createForOverlay (getPlayer()->getMainController());
        methods = dynamic_cast<LookAndFeelMethods*> (controllerLook.get());
    }

    // The built-in drawing is the last choice, after the component's look and the scripted one.
    if (methods == nullptr)
        methods = &defaultMethods;

    methods->drawMidiDropper (g, getLocalBounds().toFloat(), getText(), *this);
}

void MidiFileDragAndDropper::setHover (bool shouldHover)
{
    hover = shouldHover;
    repaint();
}

void MidiFileDragAndDropper::loadFile (const juce::File& f)
{
    auto* p = getPlayer();

    if (p == nullptr || p->getMainController() == nullptr)
        return;

    p->loadMidiFile (PooledFileReference (p->getMainController(), f.getFullPathName(), FileHandlerBase::MidiFiles));
}

juce::File MidiFileDragAndDropper::writeCurrentTrackToTempFile() const
{
    auto* p = getPlayer();

    if (p == nullptr || currentSequence == nullptr)
        return {};

    // Works on a clone, because the trimming below would otherwise remove tracks from the sequence
    // that the player is using.
    auto copy = currentSequence->clone();
    // The player's track attribute counts from 1 and the sequence's index from 0, so track 1
    // becomes index 0. The track has to be selected before the trim, which keeps the active one.
    copy->setCurrentTrackIndex ((int) p->getAttribute (MidiPlayer::CurrentTrack) - 1);
    copy->trimInactiveTracks();
    return copy->writeToTempFile();
}

void MidiFileDragAndDropper::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        auto* p = getPlayer();
        auto* mc = p != nullptr ? p->getMainController() : nullptr;

        if (mc == nullptr)
            return;

        // Held as a member because launchAsync() returns at once, and the chooser must stay alive
        // until its callback.
        chooser = std::make_unique<juce::FileChooser> ("Open MIDI File", mc->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::MidiFiles),
                                                       "*.mid", true);
        juce::WeakReference<MidiFileDragAndDropper> safeThis (this);

        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis] (const juce::FileChooser& fc)
        {
            // Cancelling gives an empty file, which does not exist and so loads nothing.
            if (safeThis != nullptr && fc.getResult().existsAsFile())
                safeThis->loadFile (fc.getResult());
        });

        return;
    }

    const auto file = writeCurrentTrackToTempFile();

    // An empty file means that there is no player or no sequence, so there is nothing to drag.
    if (file == juce::File())
        return;

    // Set before the drag starts. If it were set afterwards, a completion that had already run
    // would be overwritten and the flag would stay on.
    dragging = true;
    repaint();

    juce::WeakReference<MidiFileDragAndDropper> safeThis (this);

    const auto started = juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this, [safeThis, file]
    {
        if (safeThis != nullptr)
        {
            safeThis->dragging = false;
            safeThis->repaint();
        }

        // The other program has read the file by now; it is left for a while in case it reads late.
        juce::Timer::callAfterDelay (2000, [file] { file.deleteFile(); });
    });

    // A drag the system refuses (another one running, no window) never calls its completion.
    if (! started)
    {
        // Does the work of the completion, which will not come. The file can go at once, as no
        // other program was given it.
        dragging = false;
        repaint();
        file.deleteFile();
    }
}

bool MidiFileDragAndDropper::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Takes exactly one file. The comparison ignores case, so "song.MID" is accepted, while
    // "song.midi" is not.
    return files.size() == 1 && juce::File (files[0]).hasFileExtension ("mid");
}

void MidiFileDragAndDropper::filesDropped (const juce::StringArray& files, int, int)
{
    if (! files.isEmpty())
        loadFile (juce::File (files[0]));

    // Ends the highlight whether or not a file was loaded.
    setHover (false);
}

bool MidiFileDragAndDropper::isInterestedInDragSource (const SourceDetails& details)
{
    auto* p = getPlayer();

    // Drags inside the application qualify only if their description is an object, from which a
    // file reference can be built.
    if (p == nullptr || ! details.description.isObject())
        return false;

    const PooledFileReference reference (p->getMainController(), details.description);
    // References to other kinds of pool files are refused here, so itemDropped() builds the same
    // reference without checking its type again.
    return reference.isValid() && reference.getFileType() == FileHandlerBase::MidiFiles;
}

void MidiFileDragAndDropper::itemDropped (const SourceDetails& details)
{
    if (auto* p = getPlayer())
        p->loadMidiFile (PooledFileReference (p->getMainController(), details.description));

    setHover (false);
}

//==============================================================================
MidiLooper::MidiLooper (MidiPlayer* player)
    : MidiPlayerBaseType (player)
{
    setColour (MidiOverlayColourIds::backgroundColour, juce::Colours::black.withAlpha (0.3f));
    setColour (MidiOverlayColourIds::textColour, juce::Colours::white);
    setColour (MidiOverlayColourIds::itemColour1, juce::Colours::white);
    setColour (MidiOverlayColourIds::itemColour2, juce::Colour (0xffff0000));

    // The item ids are the numbers of bars themselves, and the length calculations below multiply
    // them by 4.
    loopLength.addItem ("1 Bar", 1);
    loopLength.addItem ("2 Bars", 2);
    loopLength.addItem ("4 Bars", 4);
    // No listener should hear of this first choice, which would otherwise change the length of the
    // sequence already loaded.
    loopLength.setSelectedId (1, juce::dontSendNotification);

    if (player != nullptr)
        if (auto* mc = player->getMainController())
            loopLength.setLookAndFeel (mc->getGlobalLookAndFeel());

    GlobalOrvoLookAndFeel::setDefaultColours (loopLength);

    for (auto* b : { &clearButton, &addButton, &undoButton })
    {
        b->setLookAndFeel (&buttonLookAndFeel);
        b->addListener (this);
        addAndMakeVisible (b);
    }

    loopLength.addListener (this);
    addAndMakeVisible (loopLength);
    startTimer (30);
}

MidiLooper::~MidiLooper()
{
    // Detaches the children from looks they do not own. buttonLookAndFeel is a member of this
    // view, and no button may still refer to it when it is destroyed.
    loopLength.setLookAndFeel (nullptr);

    for (auto* b : { &clearButton, &addButton, &undoButton })
        b->setLookAndFeel (nullptr);
}

void MidiLooper::timerCallback()
{
    // A stopped player has a still playhead, so the repaint every 30 ms is spared.
    if (auto* p = getPlayer())
        if (p->getPlayState() != MidiPlayer::Stop)
            repaint();
}

void MidiLooper::comboBoxChanged (juce::ComboBox*)
{
    auto* p = getPlayer();
    auto seq = p != nullptr ? p->getCurrentSequence() : nullptr;

    // Changes the loaded sequence in place, counting four quarters to a bar: "2 Bars" gives 8
    // quarters.
    if (seq != nullptr)
        seq->setLengthInQuarters (loopLength.getSelectedId() * 4.0);
}

void MidiLooper::buttonClicked (juce::Button* b)
{
    auto* p = getPlayer();

    if (p == nullptr)
        return;

    if (b == &clearButton)
    {
        // What waits in the overdub tables goes too, or the next merge would bring it back.
        p->discardPendingOverdub();

        // Replaces the notes with an empty list and leaves the sequence itself loaded, so there is
        // still a loop to record into.
        if (p->getCurrentSequence() != nullptr)
            p->flushEdit ({});
    }
    else if (b == &addButton)
    {
        OrvoMidiSequence::Ptr seq (new OrvoMidiSequence());
        // The counter rises with each new loop, which gives every loop of this view its own id.
        seq->setId (juce::Identifier ("Loop " + juce::String (loopCounter++)));
        seq->createEmptyTrack();
        seq->setLengthInQuarters (loopLength.getSelectedId() * 4.0);
        p->addSequence (seq, true);
    }
    else if (b == &undoButton)
    {
        // The player may have no undo manager, and the button then does nothing.
        if (auto* um = p->getUndoManager())
            um->undo();
    }
}

void MidiLooper::resized()
{
    auto strip = getLocalBounds().removeFromTop (getTopStripHeight());

    // The controls take their widths from the left and the last ones give way: in a strip of 300
    // pixels the box gets 128, the next two buttons 70 each and the undo button the remaining 32.
    loopLength.setBounds (strip.removeFromLeft (juce::jmin (128, strip.getWidth())));
    addButton.setBounds (strip.removeFromLeft (juce::jmin (70, strip.getWidth())));
    clearButton.setBounds (strip.removeFromLeft (juce::jmin (70, strip.getWidth())));
    undoButton.setBounds (strip.removeFromLeft (juce::jmin (70, strip.getWidth())));
}

void MidiLooper::paint (juce::Graphics& g)
{
    g.fillAll (findColour (MidiOverlayColourIds::backgroundColour));

    auto area = getLocalBounds().toFloat();
    // Notes are scaled to the area below the controls, so that they do not run under the buttons.
    area.removeFromTop ((float) getTopStripHeight());

    auto* p = getPlayer();

    if (p == nullptr)
        return;

    if (auto seq = p->getCurrentSequence())
    {
        const auto notes = seq->getRectangleList (area);
        g.setColour (findColour (MidiOverlayColourIds::itemColour1));
        g.fillRectList (notes);

        const auto recorded = p->getRecordedEvents();

        if (! recorded.isEmpty())
        {
            // The recorded events go into a temporary sequence, because the same scaling to
            // rectangles can then be used for them. It is built anew in each paint and leaves the
            // player's sequence untouched.
            OrvoMidiSequence::Ptr pending (new OrvoMidiSequence());
            pending->createEmptyTrack();

            // The loop's own length, so that a recorded note sits where it was played in the
            // loop rather than stretched over the length of what was recorded.
            pending->setLengthInQuarters (seq->getLengthInQuarters());

            auto* mc = p->getMainController();
            const auto bpm = MidiPlayer::getPlaybackTempo (mc != nullptr ? mc->getBpm() : 0.0);
            // Converts the recorded events to ticks, which takes both the tempo and the sample
            // rate.
            MidiPlayer::EditAction::writeArrayToSequence (pending, recorded, bpm, p->getSampleRate(),
                                                          OrvoMidiSequence::Ticks);

            const auto covered = notes.getBounds();
            g.setColour (findColour (MidiOverlayColourIds::itemColour2));

            for (const auto& r : pending->getRectangleList (area))
                if (covered.contains (r))
                    g.fillRect (r);
        }
    }

    // Drawn even without a sequence. The position is wrapped, so the line starts again at the left
    // in each pass of the loop.
    const auto x = (float) (getWidth() * wrappedPosition (p->getPlaybackPosition()));
    g.setColour (findColour (MidiOverlayColourIds::itemColour1));
    g.drawLine (x, (float) getTopStripHeight(), x, (float) getHeight(), 2.0f);
}

} // namespace orvo
