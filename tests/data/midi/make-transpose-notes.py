# Writes transpose-notes.mid with mido: a type 1 file at 480 ticks per quarter, a tempo track
# (120 bpm, then 90 bpm from bar 2) and a track of notes on channels 1 and 2 with overlapping
# notes of one key, note-offs written both as note_off and as note_on of velocity 0, and a
# modulation-wheel controller between them.
import os

import mido

f = mido.MidiFile(type=1, ticks_per_beat=480)

tempo = mido.MidiTrack()
tempo.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(120), time=0))
tempo.append(mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(90), time=1920))
tempo.append(mido.MetaMessage('end_of_track', time=0))
f.tracks.append(tempo)

# (absolute tick, message)
events = []
def note(start, length, key, velocity, channel=0, offAsNoteOn=False):
    events.append((start, mido.Message('note_on', note=key, velocity=velocity, channel=channel)))
    off = mido.Message('note_on', note=key, velocity=0, channel=channel) if offAsNoteOn \
          else mido.Message('note_off', note=key, velocity=64, channel=channel)
    events.append((start + length, off))

note(0,    400, 48, 90)
note(240,  900, 60, 100)              # overlaps the next note of the same key
note(480,  240, 60, 70)
note(960,  480, 64, 80, offAsNoteOn=True)
note(1200, 600, 67, 110, channel=1)
note(1920, 480, 72, 60)
note(2400, 960, 55, 100, channel=1, offAsNoteOn=True)
events.append((1000, mido.Message('control_change', control=1, value=90, channel=0)))

events.sort(key=lambda e: e[0])
notes = mido.MidiTrack()
now = 0
for tick, message in events:
    notes.append(message.copy(time=tick - now))
    now = tick
notes.append(mido.MetaMessage('end_of_track', time=0))
f.tracks.append(notes)

# Next to this script, wherever it is started from.
f.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'transpose-notes.mid'))
