/*
 * Checks the overlay panel that shows one of four views of a MIDI player, and the views
 * themselves: a drop area, a note viewer, a looper and controller lanes. The fixture adds a player
 * to the main chain; panel tests load the overlay into the tile from JSON, while view tests build
 * a view directly on the player. Views learn of a new or cleared sequence through the message
 * loop, so the tests wait for that, whereas buttons called directly act at once. One test runs a
 * second thread in the place of the audio callback, and another closes a view while its modal menu
 * is open.
 */
#include "ui/floating_tiles/panels/MidiOverlayPanel.h"
#include "ui/floating_tiles/panels/MidiViewers.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/midi/sequence/OrvoMidiSequence.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/floating_tiles/panels/MenuTestSupport.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

namespace orvo::testing
{
namespace
{
/** A sequence of 4 quarters at 960 ticks: two notes and the controller events asked for. */
OrvoMidiSequence::Ptr makeSequence (std::initializer_list<std::pair<int, int>> controllers)
{
    // Builds a JUCE track, wraps it in a MidiFile and loads that, so the sequence goes through the
    // same loadFrom as an imported file. The notes are 60 over ticks 0-960 and 64 over 1920-2880.
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 960.0);
    track.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 1920.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 64), 2880.0);

    int tick = 0;

    for (auto [number, value] : controllers)
    {
        // Controllers lie 480 ticks apart in the order given: { 1, 127 }, { 7, 64 } puts CC 1 at
        // tick 0 and CC 7 at tick 480.
        track.addEvent (juce::MidiMessage::controllerEvent (1, number, value), (double) tick);
        tick += 480;
    }

    // Sets the length to 3840 / 960 = 4 quarters. The last note ends at tick 2880, which leaves
    // the fourth quarter empty; several tests probe it.
    track.addEvent (juce::MidiMessage::endOfTrack(), 3840.0);
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);

    OrvoMidiSequence::Ptr s (new OrvoMidiSequence());
    s->loadFrom (file);
    return s;
}

// Holds a player named "Player" in the main chain and can load the overlay for it. Tests that need
// several players add more with addPlayer.
struct MidiOverlayTest  : public PanelFixture
{
    MidiOverlayTest()
    {
        auto* chain = processor.getMainSynthChain();
        player = addPlayer ("Player");
        tile.setSize (400, 300);
        juce::ignoreUnused (chain);
    }

    MidiPlayer* addPlayer (const juce::String& id)
    {
        auto* chain = processor.getMainSynthChain();
        auto* p = new MidiPlayer (&processor, id);
        p->setOwnerSynth (chain);
        // The handler has the player from here on; the tests don't delete it themselves. The owner
        // synth is set before the player joins the chain.
        chain->getMidiProcessorChain()->getHandler()->add (p, nullptr);
        return p;
    }

    MidiOverlayPanel* overlayAt (int index, const juce::String& moduleId = "Player")
    {
        // Each call sets new content on the tile, so a panel from an earlier call must not be used
        // afterwards. The cast gives null if the tile made some other content, which is why
        // callers check the result.
        tile.setContent (objectWith ("{\"Type\": \"MidiOverlayPanel\", \"ProcessorId\": \"" + moduleId + "\", \"Index\": " + juce::String (index) + "}"));
        return dynamic_cast<MidiOverlayPanel*> (tile.getContent());
    }

    // Not owned here. It dangles once a test has removed the player from the handler.
    MidiPlayer* player = nullptr;
};

/** The overlay's views in a desktop window, for their modal menus. */
struct MidiOverlayOnScreen  : public MidiOverlayTest {};
} // namespace

TEST_F (MidiOverlayTest, TheLayoutTypeGivesTheOverlayWithItsColoursAndTheFactorysViews)
{
    // Index -1 chooses no view, yet the panel itself, its colours and its list of views must be
    // there.
    auto* panel = overlayAt (-1);
    ASSERT_NE (panel, nullptr);

    struct Slot { int index; juce::Colour colour; };
    const Slot slots[] = {
        { FloatingTileContent::bgColour, juce::Colour (0x25000000) },
        { FloatingTileContent::textColour, juce::Colours::white },
        { FloatingTileContent::itemColour1, juce::Colour (0xff888888) },
        { FloatingTileContent::itemColour2, juce::Colour (0xff444444) },
        { FloatingTileContent::itemColour3, juce::Colours::white },
    };

    for (const auto& s : slots)
    {
        // The JSON sets no colours, so the current and the default colour have to agree.
        EXPECT_EQ (panel->getPanelColour (s.index), s.colour) << s.index;
        EXPECT_EQ (panel->getDefaultPanelColour (s.index), s.colour) << s.index;
    }

    EXPECT_EQ (panel->getProcessorTypeId().toString(), "MidiPlayer");

    juce::StringArray indexes;
    panel->fillIndexList (indexes);
    // The position in this list is the index stored in the JSON: overlayAt (3), for example, shows
    // the controller lanes.
    EXPECT_EQ (indexes, juce::StringArray ({ "Drag 'n Drop", "Midi Viewer", "Looper", "CC Viewer" }));
}

TEST_F (MidiOverlayTest, TheModuleListHoldsEveryMidiPlayerInTreeOrder)
{
    addPlayer ("Second");

    auto* panel = overlayAt (1);
    juce::StringArray modules;
    panel->fillModuleList (modules);
    EXPECT_EQ (modules, juce::StringArray ({ "Player", "Second" }));
}

TEST_F (MidiOverlayTest, EachIndexShowsItsViewWithThePanelsColoursAndHeight)
{
    struct Case { int index; bool shows; int height; };
    // 4 is one past the last view and -1 stands for none; both give no content and a height of 0.
    // The others take the height of their view, such as 40 for the drop area at index 0. The order
    // mixes valid and invalid indexes, so a view also follows an empty panel.
    const Case cases[] = {
        { 1, true, 80 },
        { 3, true, 200 },
        { 4, false, 0 },
        { -1, false, 0 },
        { 0, true, 40 },
        { 2, true, 92 },
    };

    for (const auto& c : cases)
    {
        auto* panel = overlayAt (c.index);
        ASSERT_NE (panel, nullptr);
        // The panel stays connected to the player even for an index that shows no view.
        EXPECT_EQ (panel->getConnectedProcessor(), player) << c.index;
        EXPECT_EQ (panel->getContent() != nullptr, c.shows) << c.index;
        EXPECT_EQ (panel->getFixedHeight(), c.height) << c.index;

        if (auto* view = panel->getContent())
        {
            EXPECT_EQ (view->findColour (MidiOverlayColourIds::backgroundColour), juce::Colour (0x25000000));
            EXPECT_EQ (view->findColour (MidiOverlayColourIds::itemColour1), juce::Colour (0xff888888));
            EXPECT_EQ (view->findColour (MidiOverlayColourIds::itemColour2), juce::Colour (0xff444444));
            EXPECT_EQ (view->findColour (MidiOverlayColourIds::textColour), juce::Colours::white);
        }
    }

    // A module that is not a MIDI player shows nothing.
    auto* other = overlayAt (1, processor.getMainSynthChain()->getId());
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getContent(), nullptr);
}

TEST_F (MidiOverlayTest, TheNoteViewerDrawsTheNotesAndThePlayheadAtTheWrappedPosition)
{
    player->addSequence (makeSequence ({}), true);

    SimpleMidiViewer viewer (player);
    viewer.setSize (400, 80);
    ASSERT_EQ (viewer.getNoteRectangles().size(), 2);
    // The notes start at ticks 0 and 1920, so the first must lie further left.
    EXPECT_LT (viewer.getNoteRectangles()[0].getX(), viewer.getNoteRectangles()[1].getX());

    // Stopped at 0: the playhead sits at the left edge.
    EXPECT_EQ (viewer.getPlayheadX(), 0);

    const auto image = paintToImage (viewer);
    const auto note = viewer.getNoteRectangles()[0].getCentre().toInt();
    // Pixel (399, 1) lies in the last quarter, where no note sounds, so it stands for the
    // background. Comparing alpha makes the check independent of the note colour.
    EXPECT_GT (image.getPixelAt (note.x, note.y).getAlpha(), image.getPixelAt (399, 1).getAlpha());

    // A sequence cleared from the player clears the view.
    player->clearSequences (true);
    // The clearing reaches the viewer through the message loop, so the rectangles are not read
    // straight after the call.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return viewer.getNoteRectangles().isEmpty(); }));
}

TEST_F (MidiOverlayTest, ScrubbingAStoppedPlayerMovesOnlyTheDrawnPlayhead)
{
    player->addSequence (makeSequence ({}), true);

    SimpleMidiViewer viewer (player);
    viewer.setSize (400, 80);

    auto event = [&] (float x)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 10.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &viewer, &viewer, juce::Time::getCurrentTime(), { x, 10.0f }, juce::Time::getCurrentTime(), 1, false);
    };

    // Kept so that the player's position can be compared after the whole gesture, whatever it
    // starts at.
    const auto before = player->getAttribute (MidiPlayer::CurrentPosition);
    viewer.mouseDown (event (100.0f));
    viewer.mouseDrag (event (200.0f));
    // The playhead follows the drag in pixels: at x 200 of 400 it is drawn at 200, although the
    // player hasn't moved.
    EXPECT_EQ (viewer.getPlayheadX(), 200);

    viewer.mouseUp (event (300.0f));
    // -1 means that no drag is running. Had the release been written to the player, its position
    // would now be 300 / 400 = 0.75, as happens in the test of a synchronised player, where a
    // release at 200 gives 0.5.
    EXPECT_EQ (viewer.getDragPosition(), -1.0);
    EXPECT_EQ (player->getAttribute (MidiPlayer::CurrentPosition), before);
    EXPECT_EQ (player->getPlayState(), (int) MidiPlayer::Stop);
}

TEST_F (MidiOverlayTest, ControllerLanesFollowTheSequenceAndKeepTheirEditors)
{
    player->addSequence (makeSequence ({ { 1, 127 }, { 7, 64 } }), true);

    SimpleCCViewer viewer (player, processor.getGlobalUIUpdater());
    viewer.setSize (400, 200);
    // One lane for each controller number found, so an index names a lane and not a controller:
    // lane 1 is CC 7.
    ASSERT_EQ (viewer.getNumCCTables(), 2);
    EXPECT_EQ (viewer.getCCTableAt (0)->ccNumber, 1);
    EXPECT_EQ (viewer.getCCTableAt (1)->ccNumber, 7);

    // CC 1 = 127 at the start: the curve starts at the top.
    EXPECT_NEAR (viewer.getCCTableAt (0)->table.getInterpolatedValue (0.0, false), 1.0, 0.02);

    // The menu: the header, then a ticked item for a shown lane.
    viewer.toggleLane (1);
    // toggleLane took the lane index 1, so it is CC 7 that has an editor and carries the tick in
    // the menu below.
    ASSERT_EQ (viewer.getNumEditors(), 1);

    juce::StringArray texts;
    juce::Array<bool> ticks;

    const auto menu = viewer.createLaneMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        // A section header has the item id 0, so this keeps just the lanes.
        if (it.getItem().itemID > 0)
        {
            texts.add (it.getItem().text);
            ticks.add (it.getItem().isTicked);
        }
    }

    EXPECT_EQ (texts, juce::StringArray ({ "CC #1", "CC #7" }));
    EXPECT_EQ (ticks, juce::Array<bool> ({ false, true }));
    // The left 30 pixels stay free and the rest is 400 - 30 = 370 wide. The editor and the notes
    // share these bounds, so the curve lies over the notes it belongs to.
    EXPECT_EQ (viewer.getEditor (0)->getBounds(), juce::Rectangle<int> (30, 0, 370, 200));
    EXPECT_EQ (viewer.getNoteViewer().getBounds(), juce::Rectangle<int> (30, 0, 370, 200));

    // A sequence without CC 7 keeps its lane, reset to a flat line at 0.
    player->addSequence (makeSequence ({ { 1, 0 } }), true);
    // Waits for lane 0 to fall from 1.0 to about 0, which shows the refill has run. The counts
    // checked below don't change with the new sequence, so waiting for them would end at once and
    // prove nothing.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return viewer.getCCTableAt (0)->table.getInterpolatedValue (0.0, false) < 0.02; }));
    EXPECT_EQ (viewer.getNumCCTables(), 2);
    EXPECT_EQ (viewer.getNumEditors(), 1);
    // The lane held 64 / 127, about 0.5, before; a value of 0 in the middle shows that the old
    // points are gone.
    EXPECT_NEAR (viewer.getCCTableAt (1)->table.getInterpolatedValue (0.5, false), 0.0, 0.001);

    viewer.toggleLane (1);
    EXPECT_EQ (viewer.getNumEditors(), 0);
    // Paints once more after the last editor has been closed.
    paintToImage (viewer);
}

TEST_F (MidiOverlayTest, ASequenceWithoutControllersLeavesTheLaneMenuWithItsHeaderOnly)
{
    player->addSequence (makeSequence ({}), true);

    SimpleCCViewer viewer (player, processor.getGlobalUIUpdater());
    EXPECT_EQ (viewer.getNumCCTables(), 0);

    int items = 0;
    juce::StringArray headers;
    const auto menu = viewer.createLaneMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        // Separators have the id 0 too, so the header flag is needed to collect header texts
        // alone.
        if (it.getItem().itemID > 0)
            ++items;
        else if (it.getItem().isSectionHeader)
            headers.add (it.getItem().text);
    }

    EXPECT_EQ (items, 0);
    EXPECT_EQ (headers, juce::StringArray ({ "Add MIDI CC lane" }));
}

TEST_F (MidiOverlayTest, APlayerDeletedUnderItsViewsLeavesThemEmpty)
{
    player->addSequence (makeSequence ({ { 1, 64 } }), true);
    auto* panel = overlayAt (3);
    ASSERT_NE (panel->getContent(), nullptr);

    // Takes the player away while the panel's view still refers to it. The fixture's player
    // pointer is invalid from here on, so nothing below may use it.
    processor.getMainSynthChain()->getMidiProcessorChain()->getHandler()->remove (player);
    // Lets queued updates and timers of the views run against the missing player before the tile
    // is painted.
    runMessageLoopFor (50);

    // Getting through the loop and this paint without a crash is what the test checks.
    paintToImage (tile);
    SUCCEED();
}

TEST_F (MidiOverlayTest, TheDropAreaTakesOneMidiFileOrAPoolsMidiReference)
{
    MidiFileDragAndDropper dropper (player);
    dropper.setSize (300, 40);
    EXPECT_EQ (dropper.getText(), "Drop MIDI file here");
    EXPECT_EQ (dropper.getPreferredHeight(), 40);

    // createTempFile only picks an unused name, so the folder has to be created before files can
    // go into it.
    auto folder = juce::File::createTempFile ("dropper");
    folder.createDirectory();
    const auto mid = folder.getChildFile ("song.mid");
    const auto wav = folder.getChildFile ("tone.wav");

    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        // The stream lives in its own block, so it is flushed and closed before the dropper reads
        // the file.
        juce::FileOutputStream out (mid);
        file.writeTo (out);
    }

    wav.replaceWithText ("not audio");

    struct Case { juce::StringArray files; bool accepted; };
    // The third case names a valid file twice: it is refused for the count, not for the type.
    const Case cases[] = {
        { { mid.getFullPathName() }, true },
        { { wav.getFullPathName() }, false },
        { { mid.getFullPathName(), mid.getFullPathName() }, false },
        { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (dropper.isInterestedInFileDrag (c.files), c.accepted) << c.files.joinIntoString (",");

    // Pool table drags: a MIDI file reference is taken, an audio file's is not.
    auto description = [&] (const juce::File& f, FileHandlerBase::SubDirectories type)
    {
        juce::DragAndDropTarget::SourceDetails details (PooledFileReference (&processor, f.getFullPathName(), type).createDragDescription(), nullptr, {});
        return details;
    };

    EXPECT_TRUE (dropper.isInterestedInDragSource (description (mid, FileHandlerBase::MidiFiles)));
    EXPECT_FALSE (dropper.isInterestedInDragSource (description (wav, FileHandlerBase::AudioFiles)));
    EXPECT_FALSE (dropper.isInterestedInDragSource (juce::DragAndDropTarget::SourceDetails ("text", nullptr, {})));

    // Hovering draws the outline; a drop loads the file and ends the hover.
    dropper.itemDragEnter (description (mid, FileHandlerBase::MidiFiles));
    EXPECT_TRUE (dropper.isHovering());
    // Pixel (1, 20) is at the left edge, halfway down the 40 pixel height, so it lies on the
    // outline.
    EXPECT_EQ (paintToImage (dropper).getPixelAt (1, 20), juce::Colours::white);

    dropper.itemDropped (description (mid, FileHandlerBase::MidiFiles));
    EXPECT_FALSE (dropper.isHovering());
    // Two waits, because the player gets its sequence first and the dropper changes its text when
    // it hears of it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return player->getCurrentSequence() != nullptr; }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return dropper.getText() == "Drop MIDI file or Drag to external target"; }));

    // What drags out is the current track alone, as a MIDI file.
    const auto out = dropper.writeCurrentTrackToTempFile();
    ASSERT_TRUE (out.existsAsFile());
    juce::FileInputStream in (out);
    juce::MidiFile read;
    ASSERT_TRUE (read.readFrom (in));
    // A single track is written, so a reader of the dragged file finds just the one that was
    // current.
    EXPECT_EQ (read.getNumTracks(), 1);
    out.deleteFile();

    player->clearSequences (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return dropper.getText() == "Drop MIDI file here"; }));
    // With no sequence there is nothing to write, and callers get an empty File rather than a path
    // to an empty one.
    EXPECT_EQ (dropper.writeCurrentTrackToTempFile(), juce::File());

    folder.deleteRecursively();
}

TEST_F (MidiOverlayTest, ADragThatCannotStartLeavesNoTemporaryFileAndNoDragState)
{
    // Off screen (or while another drag runs) the system refuses the external drag and never
    // calls its completion, so the drop area must end the drag and remove the file itself.
    MidiFileDragAndDropper dropper (player);
    dropper.setSize (300, 40);

    // The temporary file's name begins with the sequence id, and the temp directory is shared with
    // other programs. A random id keeps files from another run from matching the search below.
    const auto id = "DragNowhere" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    auto sequence = makeSequence ({});
    sequence->setId (id);
    player->addSequence (sequence);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return dropper.getText() == "Drop MIDI file or Drag to external target"; }));

    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto now = juce::Time::getCurrentTime();
    // The press alone starts the external drag, so no mouseDrag follows; the refusal has been
    // dealt with by the time mouseDown returns.
    dropper.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                         juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                         juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                         &dropper, &dropper, now, { 5.0f, 5.0f }, now, 1, false });

    EXPECT_FALSE (dropper.isDragging());
    EXPECT_TRUE (temp.findChildFiles (juce::File::findFiles, false, id + "*").isEmpty());

    // Finds nothing when the check above holds. An EXPECT doesn't end the test, so files left by a
    // failure are still removed here.
    for (const auto& f : temp.findChildFiles (juce::File::findFiles, false, id + "*"))
        f.deleteFile();
}

TEST_F (MidiOverlayTest, TheLooperAddsNamedLoopsOfTheChosenLengthAndClearsUndoably)
{
    MidiLooper looper (player);
    looper.setSize (400, 92);

    EXPECT_EQ (looper.getLoopLengthSelector().getSelectedId(), 1);
    EXPECT_EQ (looper.getLoopLengthSelector().getBounds(), juce::Rectangle<int> (0, 0, 128, 32));
    // The controls sit side by side without gaps: the selector takes 128, then each button 70,
    // giving x 128, 198 and 268.
    EXPECT_EQ (looper.getAddButton().getBounds(), juce::Rectangle<int> (128, 0, 70, 32));
    EXPECT_EQ (looper.getClearButton().getBounds(), juce::Rectangle<int> (198, 0, 70, 32));
    EXPECT_EQ (looper.getUndoButton().getBounds(), juce::Rectangle<int> (268, 0, 70, 32));

    // No sequence yet: a length change does nothing.
    looper.getLoopLengthSelector().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (player->getCurrentSequence(), nullptr);

    // Calling buttonClicked directly acts at once, unlike triggerClick, so the player can be read
    // on the next line.
    looper.buttonClicked (&looper.getAddButton());
    auto first = player->getCurrentSequence();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getId().toString(), "Loop 1");
    // The length chosen while there was no sequence is remembered and used for the new loop. The
    // selected id is the number of bars: 4 bars of 4 quarters make 16, and id 2 further down makes
    // 8.
    EXPECT_DOUBLE_EQ (first->getLengthInQuarters(), 16.0);
    EXPECT_DOUBLE_EQ (first->getTimeSignature().numBars, 4.0);

    looper.buttonClicked (&looper.getAddButton());
    EXPECT_EQ (player->getCurrentSequence()->getId().toString(), "Loop 2");

    looper.getLoopLengthSelector().setSelectedId (2, juce::sendNotificationSync);
    // With a sequence loaded, a change of the selector resizes the current loop at once.
    EXPECT_DOUBLE_EQ (player->getCurrentSequence()->getLengthInQuarters(), 8.0);

    // Clear empties the current track through the player's undo history; Undo brings it back.
    player->prepareToPlay (44100.0, 512);
    player->addSequence (makeSequence ({}), true);
    // Asks the player for its current sequence at each call, so a sequence swapped by Clear or
    // Undo can't leave a stale pointer here.
    auto notes = [&] { return player->getCurrentSequence()->getRectangleList ({ 0.0f, 0.0f, 100.0f, 100.0f }).getNumRectangles(); };
    ASSERT_EQ (notes(), 2);

    looper.buttonClicked (&looper.getClearButton());
    EXPECT_EQ (notes(), 0);
    looper.buttonClicked (&looper.getUndoButton());
    EXPECT_EQ (notes(), 2);

    paintToImage (looper);
}
} // namespace orvo::testing

namespace orvo::testing
{
namespace
{
// Press, drag and release are told apart by the method the event is passed to, so one kind of
// event serves for all of them.
juce::MouseEvent mouseAt (juce::Component& c, float x)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, 10.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, juce::Time::getCurrentTime(), { x, 10.0f }, juce::Time::getCurrentTime(), 1, false);
}
} // namespace

TEST_F (MidiOverlayTest, TheLooperDrawsRecordedNotesInRedWhereTheLoopsNotesSpan)
{
    // The loop: note 60 over ticks 0-960 and note 64 over 1920-2880 of 3840. In a 400 x 160
    // looper the notes are fitted into 400 x 128: a quarter is 100 pixels, a key 1 pixel from
    // the top (key k at row 127 - k), so the notes span x 0-300 and rows 63-67.
    struct Case { const char* what; int number; int onTick; int offTick; int probeX; bool red; };
    // Probe x 150 is tick 1440, the middle of a note over 960-1920. Note 62 is at row 65, inside
    // rows 63-67, while note 72 is at row 55, above them. Ticks 3000-3600 cover x 312 to 375, past
    // the span's end at 300, so x 340 must stay free of red. An offTick of -1 sends no note-off.
    const Case cases[] = {
        { "inside the span, at its place in the loop", 62, 960, 1920, 150, true },
        { "above the loop's highest note", 72, 960, 1920, 150, false },
        { "after the loop's last note", 62, 3000, 3600, 340, false },
        { "still held", 62, 960, -1, 150, false },
    };

    player->prepareToPlay (48000.0, 512);
    player->addSequence (makeSequence ({}), true);
    MidiLooper looper (player);
    looper.setSize (400, 160);

    // White has full red as well, so the limits on green and blue are what tell a recorded note
    // from one of the loop's own.
    auto isRed = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 50 && c.getBlue() < 50; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Recording, without a message loop: the notes stay in the overdub tables unmerged.
        player->record (0);
        OrvoEventBuffer block;
        // Opens a block, so that the player is running and takes the events passed to it below.
        player->prepareEventBuffer (block, 512);

        // 24000 samples per quarter at 48 kHz and 120 BPM: 25 samples a tick.
        OrvoEvent on (OrvoEvent::Type::NoteOn, c.number, 90, 1);
        on.setEventId (11);
        // Tick 960 becomes sample 24000, far past the 512 of the block. The event goes straight to
        // processEvent, and the note lands in the loop by its time stamp.
        on.setTimeStamp (c.onTick * 25);
        player->processEvent (on);

        if (c.offTick >= 0)
        {
            OrvoEvent off (OrvoEvent::Type::NoteOff, c.number, 0, 1);
            // The same id as the note-on, by which the two are joined into one note.
            off.setEventId (11);
            off.setTimeStamp (c.offTick * 25);
            player->processEvent (off);
        }

        const auto row = 127 - c.number;
        const auto image = paintToImage (looper);
        EXPECT_EQ (isRed (image.getPixelAt (c.probeX, row)), c.red);

        // The loop's own notes stay white.
        EXPECT_EQ (image.getPixelAt (50, 127 - 60), juce::Colours::white);
        // x 250 is tick 2400, inside note 64, just as x 50 lies inside note 60.
        EXPECT_EQ (image.getPixelAt (250, 127 - 64), juce::Colours::white);

        player->stop (0);
        // Empties the overdub tables, so the next case starts with none of this one's notes. The
        // check that follows shows that the red came from those tables and not from the loop.
        player->discardPendingOverdub();
        EXPECT_FALSE (isRed (paintToImage (looper).getPixelAt (c.probeX, row)));
    }

    // Two note-ons and two note-offs, as loaded: none of the four recordings got into the
    // sequence.
    EXPECT_EQ (player->getCurrentSequence()->getNumEvents(), 4);
}

TEST_F (MidiOverlayTest, ScrubbingAPlayerThatFollowsTheMasterClockLeavesItPlaying)
{
    player->addSequence (makeSequence ({}), true);
    player->setSyncToMasterClock (true);
    ASSERT_TRUE (player->play (0));

    SimpleMidiViewer viewer (player);
    viewer.setSize (400, 80);

    // Only a pending start is cleared: the clock, not the view, stops a synchronised player.
    viewer.mouseDown (mouseAt (viewer, 100.0f));
    EXPECT_EQ (player->getPlayState(), (int) MidiPlayer::Play);

    viewer.mouseUp (mouseAt (viewer, 200.0f));
    EXPECT_EQ (player->getPlayState(), (int) MidiPlayer::Play);
    // Unlike with a stopped player, the release is written to the player: 200 / 400 = 0.5.
    EXPECT_NEAR (player->getAttribute (MidiPlayer::CurrentPosition), 0.5, 0.001);

    player->setSyncToMasterClock (false);
}

TEST_F (MidiOverlayTest, ClearingTheLoopAlsoDropsWhatIsBeingRecorded)
{
    player->prepareToPlay (48000.0, 512);
    player->addSequence (makeSequence ({}), true);
    MidiLooper looper (player);

    player->record (0);
    OrvoEventBuffer block;
    player->prepareEventBuffer (block, 512);

    // A held note and a controller wait in the player's overdub tables.
    OrvoEvent on (OrvoEvent::Type::NoteOn, 62, 90, 1);
    on.setEventId (7);
    player->processEvent (on);
    OrvoEvent cc (OrvoEvent::Type::Controller, 1, 64, 1);
    player->processEvent (cc);
    // A note counts as pending from its note-on, before any note-off has come.
    ASSERT_EQ (player->getNumPendingOverdubNotes(), 1);
    ASSERT_EQ (player->getNumPendingOverdubEvents(), 1);

    looper.buttonClicked (&looper.getClearButton());
    EXPECT_EQ (player->getNumPendingOverdubNotes(), 0);
    EXPECT_EQ (player->getNumPendingOverdubEvents(), 0);

    // Releasing the note afterwards brings nothing back into the cleared loop.
    OrvoEvent off (OrvoEvent::Type::NoteOff, 62, 0, 1);
    // Matches the id of the held note, so only the clearing can keep this release from completing
    // it.
    off.setEventId (7);
    player->processEvent (off);
    // Gives a merge queued for the message thread the chance to run; without this the count below
    // could be 0 just because nothing had been merged yet.
    runMessageLoopFor (100);
    EXPECT_EQ (player->getCurrentSequence()->getNumEvents(), 0);

    player->stop (0);
}
} // namespace orvo::testing

namespace orvo::testing
{
TEST_F (MidiOverlayTest, ASequenceDenseWithControllersFillsItsLanesPromptly)
{
    // A recorded or imported file with controller curves carries thousands of events; the
    // lanes are refilled at each new sequence and at each merge while recording.
    juce::MidiMessageSequence track;
    // i % 4 spreads the events over controllers 1 to 4, which gives 5000 events to each lane.
    constexpr int numEvents = 20000;

    for (int i = 0; i < numEvents; ++i)
        track.addEvent (juce::MidiMessage::controllerEvent (1, 1 + i % 4, i % 128), (double) i);

    track.addEvent (juce::MidiMessage::endOfTrack(), 24000.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    OrvoMidiSequence::Ptr s (new OrvoMidiSequence());
    s->loadFrom (file);
    player->addSequence (s, true);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The constructor fills the lanes, so timing it alone measures the fill without the loading of
    // the file.
    SimpleCCViewer viewer (player, processor.getGlobalUIUpdater());
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    ASSERT_EQ (viewer.getNumCCTables(), 4);
    // The 5000 events come on top of the two end points of the flat line: 5002 in all.
    EXPECT_EQ (viewer.getCCTableAt (0)->table.getNumGraphPoints(), 2 + numEvents / 4);
    // In milliseconds, and wide, so that the speed of the machine hardly matters.
    EXPECT_LT (elapsed, 5000.0);

    // The points follow the events in time order between the flat line's two ends: event k
    // of controller 1 is at tick 4 k of 24000, with the value 4 k modulo 128.
    auto& table = viewer.getCCTableAt (0)->table;
    const auto last = table.getNumGraphPoints() - 1;

    struct Point { int index; float x, y; };
    // Event k has index k + 1, since index 0 is the start of the flat line. Index 32 is event 31
    // at tick 124 with the value 124; index 33 is event 32, whose value 128 wraps to 0. Index 1
    // shares x 0 with the start point, so the order has to hold for equal positions too.
    const Point points[] = {
        { 0, 0.0f, 0.0f },
        { 1, 0.0f, 0.0f },
        { 2, 1.0f / 6000.0f, 4.0f / 127.0f },
        { 32, 31.0f / 6000.0f, 124.0f / 127.0f },
        { 33, 32.0f / 6000.0f, 0.0f },
        { last, 1.0f, 0.0f },
    };

    for (const auto& p : points)
    {
        EXPECT_NEAR (table.getGraphPoint (p.index).x, p.x, 1.0e-5f) << p.index;
        EXPECT_NEAR (table.getGraphPoint (p.index).y, p.y, 1.0e-5f) << p.index;
        EXPECT_FLOAT_EQ (table.getGraphPoint (p.index).curve, 0.5f) << p.index;
    }
}
} // namespace orvo::testing

#include <atomic>
#include <thread>

namespace orvo::testing
{
using MidiOverlayConcurrency = MidiOverlayTest;

TEST_F (MidiOverlayConcurrency, TheViewsReadAndEditThePlayerWhileTheAudioThreadRecords)
{
    player->prepareToPlay (48000.0, 256);
    player->addSequence (makeSequence ({ { 1, 20 }, { 7, 90 } }), true);
    player->record (0);

    SimpleMidiViewer viewer (player);
    viewer.setSize (300, 80);
    SimpleCCViewer ccViewer (player, processor.getGlobalUIUpdater());
    ccViewer.setSize (300, 200);
    // Opens an editor, so that the lane refills below also run with one attached to a table.
    ccViewer.toggleLane (0);
    MidiLooper looper (player);
    looper.setSize (300, 92);
    MidiFileDragAndDropper dropper (player);
    dropper.setSize (300, 40);

    // Both are shared between the two threads, hence atomic: the test clears running to end the
    // audio loop and reads numBlocks to see how far it has come.
    std::atomic<bool> running { true };
    std::atomic<int> numBlocks { 0 };

    // This thread runs far faster than a real audio callback, so it plays notes only for a
    // bounded number of blocks: an ever-growing recording would make each view rebuild slower
    // than the last on a loaded machine. The later blocks still play and merge the loop.
    constexpr int numBlocksWithNotes = 2000;

    std::thread audio ([&]
    {
        // Grows only in blocks with notes, so it ends near 2000 and never wraps to an id that is
        // still in use.
        juce::uint16 id = 1;

        while (running)
        {
            OrvoEventBuffer buffer;
            player->prepareEventBuffer (buffer, 256);

            if (numBlocks >= numBlocksWithNotes)
            {
                ++numBlocks;
                std::this_thread::sleep_for (std::chrono::microseconds (50));
                continue;
            }

            OrvoEvent on (OrvoEvent::Type::NoteOn, 60 + id % 12, 90, 1);
            on.setEventId (id);
            player->processEvent (on);
            OrvoEvent cc (OrvoEvent::Type::Controller, 1, id % 128, 1);
            player->processEvent (cc);
            OrvoEvent off (OrvoEvent::Type::NoteOff, 60 + id % 12, 0, 1);
            // The id is advanced after its last use in the block. Moving the increment up would
            // give the note-off a different id and note number from its note-on.
            off.setEventId (id++);
            player->processEvent (off);

            ++numBlocks;
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    // Runs at least 60 passes and goes on until 200 blocks have been processed, so a thread that
    // starts late still overlaps with the edits.
    for (int i = 0; i < 60 || numBlocks < 200; ++i)
    {
        looper.buttonClicked (&looper.getClearButton());
        looper.buttonClicked (&looper.getUndoButton());
        // Alternates between the ids because a ComboBox sends no change when the selected id stays
        // the same.
        looper.getLoopLengthSelector().setSelectedId (i % 2 == 0 ? 2 : 1, juce::sendNotificationSync);

        if (i % 20 == 0)
            looper.buttonClicked (&looper.getAddButton());

        viewer.mouseDown (mouseAt (viewer, 40.0f));
        viewer.mouseUp (mouseAt (viewer, 150.0f));
        // Asks for recording again after the clearing, resizing and scrubbing, so that the next
        // blocks have something to record into.
        player->record (0);

        // Called directly in addition to the updates from the message loop, so every pass reads
        // the player's data while the other thread may be changing it.
        viewer.rebuildNotes();
        ccViewer.rebuildCCs();
        dropper.newSequenceLoaded (player->getCurrentSequence());

        paintToImage (viewer);
        paintToImage (ccViewer);
        paintToImage (looper);
        paintToImage (dropper);
        runMessageLoopFor (2);
    }

    // Must come before join, which would otherwise wait forever. The thread uses locals by
    // reference, and destroying a joinable std::thread ends the program, so use no ASSERT between
    // its start and the join: it would return early.
    running = false;
    audio.join();
    player->stop (0);

    EXPECT_GT (numBlocks.load(), 0);
}
} // namespace orvo::testing

namespace orvo::testing
{
TEST_F (MidiOverlayTest, AMalformedMidiFileDroppedOnTheAreaLoadsNothing)
{
    MidiFileDragAndDropper dropper (player);
    dropper.setSize (300, 40);

    auto folder = juce::File::createTempFile ("bad_drops");
    folder.createDirectory();

    juce::MemoryBlock hugeTrack;
    {
        // Writes straight into hugeTrack. The stream trims the block to the bytes written when it
        // is destroyed, so it has to go out of scope before the block is copied into the cases.
        juce::MemoryOutputStream out (hugeTrack, false);
        out.write ("MThd", 4);
        out.writeIntBigEndian (6);
        out.writeShortBigEndian (0);
        out.writeShortBigEndian (1);
        out.writeShortBigEndian (960);
        out.write ("MTrk", 4);
        out.writeIntBigEndian (0x7fffffff);   // a track far longer than the file
        out.writeByte (0);
    }

    struct Case { const char* name; juce::MemoryBlock bytes; };
    // Lengths are given explicitly because the data may hold zero bytes, where a length taken from
    // the string would stop.
    const Case cases[] = {
        { "empty.mid", {} },
        { "text.mid", juce::MemoryBlock ("not a midi file", 15) },
        { "header_only.mid", juce::MemoryBlock ("MThd\0\0\0\6\0\0\0\1\3\xc0", 14) },
        { "huge_track.mid", hugeTrack },
    };

    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        f.replaceWithData (c.bytes.getData(), c.bytes.getSize());

        // A broken file is still accepted while hovering, since its name is all that is right
        // about it; the contents are refused at the drop.
        EXPECT_TRUE (dropper.isInterestedInFileDrag ({ f.getFullPathName() })) << c.name;
        dropper.fileDragEnter ({ f.getFullPathName() }, 0, 0);
        dropper.filesDropped ({ f.getFullPathName() }, 10, 10);
        // The hover has to end even when nothing could be loaded, or the outline would stay.
        EXPECT_FALSE (dropper.isHovering()) << c.name;

        runMessageLoopFor (20);
        // The player is shared by all cases, so 0 here also means that no earlier file left a
        // sequence behind.
        EXPECT_EQ (player->getNumSequences(), 0) << c.name;
        EXPECT_EQ (dropper.getText(), "Drop MIDI file here") << c.name;
    }

    paintToImage (dropper);
    folder.deleteRecursively();
}

TEST_F (MidiOverlayOnScreen, ClosingTheControllerViewWhileItsLaneMenuIsOpenLeavesTheMenuHarmless)
{
    player->addSequence (makeSequence ({ { 1, 127 }, { 7, 64 } }), true);

    // A lane picked and the view closed in the same message: the menu returns its pick to a
    // view that is gone.
    auto viewer = std::make_unique<SimpleCCViewer> (player, processor.getGlobalUIUpdater());
    ASSERT_EQ (viewer->getNumCCTables(), 2);
    viewer->setBounds (60, 60, 400, 200);
    // Gives the view a window of its own, which the menu needs to open on screen.
    viewer->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    viewer->setVisible (true);
    runMessageLoopFor (50);

    // Has to exist before the press: mouseDown runs the menu's modal loop and returns only after
    // it, so the closer's timer is what acts while the menu is open. The lambda holds viewer by
    // reference to destroy the view from there.
    CloseWhileMenuIsOpen closer (true, [&viewer] { viewer.reset(); });
    // The unique_ptr is reset during the call below, so the view is reached through a plain
    // reference, which must not be used once mouseDown has returned.
    auto& v = *viewer;
    v.mouseDown (rightClickOn (v));

    // Shows that a menu really opened: without a modal component the closer would never have run
    // its close, and the test would have checked nothing.
    EXPECT_TRUE (closer.closed);
    EXPECT_EQ (viewer, nullptr);
}
} // namespace orvo::testing
