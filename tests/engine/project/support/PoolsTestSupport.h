/*
 * Gives tests a throwaway project folder with a project handler on it, small media files to put
 * there, and canned answers for alert windows. A test creates the project, asks getFile() for a
 * path and passes that to one of the writers. The writers report failure through ASSERT macros,
 * which leave the writer but not the test that called it.
 */
#pragma once

#include "engine/main_controller/services/CodeHandler.h"
#include "engine/project/files/ProjectHandler.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/support/TestMainController.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace orvo::testing
{
    /** A project folder in the temp directory with a project handler on it. */
    struct PoolsTestProject
    {
        PoolsTestProject()
        {
            root.createDirectory();
            handler.setWorkingProject (root);
        }

        ~PoolsTestProject()
        {
            /* The pools are emptied while their files still exist; the folder goes after that. */
            handler.getPoolCollection().clear();
            root.deleteRecursively();
        }

        /* Creates the parent folder but not the file itself, so the path can be handed straight to
           a writer. */
        juce::File getFile (FileHandlerBase::SubDirectories type, const juce::String& relativePath) const
        {
            auto f = root.getChildFile (FileHandlerBase::getIdentifier (type)).getChildFile (relativePath);
            f.getParentDirectory().createDirectory();
            return f;
        }

        /** Every console line posted since the last call. */
        juce::StringArray takeConsoleLines()
        {
            juce::StringArray lines;
            mc.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
            {
                lines.add (m.message);
                /* Continue keeps the queue going to its end; stopping early would leave lines for
                   the next call. */
                return MultithreadedQueueHelpers::ReturnStatus::Continue;
            });
            return lines;
        }

        juce::File root { juce::File::createTempFile ("pools_project") };
        /* The handler below takes this controller's address, so it must be built before the
           handler and destroyed after it. */
        TestMainController mc;
        ProjectHandler handler { &mc };
    };

    /* Notes rise from 60, one quarter apart and half a quarter long: with numNotes = 2, note 60
       sounds from tick 0 to 48 and note 61 from 96 to 144. MIDI notes end at 127, so numNotes may
       be at most 68. */
    inline void writeMidiFile (const juce::File& f, int numNotes)
    {
        juce::MidiMessageSequence seq;

        for (int i = 0; i < numNotes; ++i)
        {
            seq.addEvent (juce::MidiMessage::noteOn (1, 60 + i, 0.8f), i * 96.0);
            seq.addEvent (juce::MidiMessage::noteOff (1, 60 + i), i * 96.0 + 48.0);
        }

        juce::MidiFile file;
        file.setTicksPerQuarterNote (96);
        file.addTrack (seq);

        /* A FileOutputStream appends to an existing file, so old content has to go first. */
        f.deleteFile();
        juce::FileOutputStream fos (f);
        ASSERT_TRUE (fos.openedOk());
        ASSERT_TRUE (file.writeTo (fos));
    }

    inline void writeWavFile (const juce::File& f, int numChannels, int numSamples, double sampleRate)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        /* Each channel holds a constant of its own, 0.25 for the first and 0.5 for the second, so
           a test can tell them apart. */
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, 0.25f * (float) (c + 1));

        f.deleteFile();
        juce::WavAudioFormat format;
        /* The writer takes over the stream and completes the file when it is destroyed at the end
           of this function. */
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (f), sampleRate,
                                                                                 (unsigned int) numChannels, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, numSamples));
    }

    inline void writePngFile (const juce::File& f, int width, int height)
    {
        juce::Image img (juce::Image::ARGB, width, height, true);
        img.clear (img.getBounds(), juce::Colours::red);

        f.deleteFile();
        juce::FileOutputStream fos (f);
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (img, fos));
    }

    inline void writeSampleMapFile (const juce::File& f, const juce::String& id)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", id, nullptr);

        juce::ValueTree sample ("sample");
        /* Just a reference: no such WAV file is written here. */
        sample.setProperty ("FileName", "{PROJECT_FOLDER}piano/C3.wav", nullptr);
        map.appendChild (sample, nullptr);

        ASSERT_TRUE (f.replaceWithText (map.toXmlString()));
    }

    /** Answers every alert window while it lives; records what was asked. */
    struct ScopedAnswers
    {
        explicit ScopedAnswers (juce::var answerToGive)
        {
            /* The provider is shared by the whole process and points to this object. Use one at a
               time, as the destructor empties the provider and doesn't bring back an earlier one. */
            MessageWithIcon::setAnswerProvider ([this, answerToGive] (MessageWithIcon::WindowKind kind, const juce::String& title, const juce::String& message)
            {
                /* A window may be answered on another thread than the one that calls
                   getNumAsked(), so both take this lock. */
                const juce::SpinLock::ScopedLockType sl (lock);
                kinds.add ((int) kind);
                titles.add (title);
                messages.add (message);
                return answerToGive;
            });
        }

        ~ScopedAnswers()
        {
            MessageWithIcon::setAnswerProvider ({});
        }

        int getNumAsked() const
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            return titles.size();
        }

        mutable juce::SpinLock lock;
        juce::Array<int> kinds;
        juce::StringArray titles, messages;
    };
}
