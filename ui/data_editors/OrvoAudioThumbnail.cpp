/*
 * Turns one or two channels of samples into waveform paths or point values, plus optional
 * spectrograms, and paints them. Samples arrive through setBuffer or setReader, which store them
 * under the lock and call rebuildPaths. Short material is generated at once on the calling thread;
 * long material goes through handleAsyncUpdate to the loading thread. Either way generate copies
 * its input under the lock, works without holding it and swaps the results in under it again.
 * Paint holds the same lock while it draws, so it sees one complete set of results.
 */
#include "ui/data_editors/OrvoAudioThumbnail.h"

#include "ui/data_editors/LatoFonts.h"

#include <cmath>

namespace orvo
{

namespace
{
    // Gives null and a count of 0 for anything but a buffer with samples in it. The pointer
    // belongs to the buffer inside the var, so a caller has to keep that var alive while it reads.
    const float* getSamples (const juce::var& v, int& numSamples)
    {
        if (auto* b = juce::VariantBuffer::getBuffer (v); b != nullptr && b->size > 0)
        {
            numSamples = b->size;
            return b->buffer.getReadPointer (0);
        }

        numSamples = 0;
        return nullptr;
    }

    float clampUnit (float v) noexcept      { return juce::jlimit (-1.0f, 1.0f, v); }

    // Multiplies the mean of the horizontal and vertical scale of the component and its parents. A
    // component scaled by 1.5 inside a parent scaled by 2 gives 3, so its waveform gets the detail
    // of the enlarged width.
    float getTransformScale (const juce::Component& c) noexcept
    {
        auto s = 1.0f;

        for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        {
            const auto t = p->getTransform();
            s *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
        }

        return s;
    }
}

//==============================================================================
void OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailBackground (juce::Graphics& g, OrvoAudioThumbnail& th, bool enabled,
                                                                      juce::Rectangle<int> area)
{
    const auto bg = th.findColour (backgroundColour).withMultipliedAlpha (enabled ? 1.0f : 0.3f);
    const auto fill = th.findColour (fillColour).withMultipliedAlpha (enabled ? 1.0f : 0.3f);

    if (! bg.isTransparent())
    {
        g.setColour (bg);
        g.fillRect (area);
    }

    if (th.getRenderOptions().drawHorizontalLines)
    {
        // The alpha is squared, so the lines fade faster than the setting: at 0.5 the factor is
        // 0.25, and with the 0.15 only 0.0375 of the fill's alpha remains.
        const auto a = th.getWaveformAlpha();
        g.setColour (fill.withMultipliedAlpha (a * a * 0.15f));
        g.drawHorizontalLine (area.getY() + area.getHeight() / 4, 0.0f, (float) th.getWidth());
        g.drawHorizontalLine (area.getY() + 3 * area.getHeight() / 4, 0.0f, (float) th.getWidth());
    }
}

void OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailPath (juce::Graphics& g, OrvoAudioThumbnail& th, bool enabled, const juce::Path& p)
{
    const auto a = th.getWaveformAlpha();
    const auto factor = a * a * (enabled ? 1.0f : 0.3f);
    const auto fill = th.findColour (fillColour).withMultipliedAlpha (factor);
    const auto outline = th.findColour (outlineColour).withMultipliedAlpha (factor);

    if (! fill.isTransparent())
    {
        g.setColour (fill);
        g.fillPath (p);
    }

    if (! outline.isTransparent())
    {
        g.setColour (outline);
        g.strokePath (p, juce::PathStrokeType (1.0f));
    }
}

void OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailRectList (juce::Graphics& g, OrvoAudioThumbnail& th, bool enabled,
                                                                    const juce::RectangleList<float>& rects)
{
    const auto a = th.getWaveformAlpha();
    // Display mode 1 draws its bars in the outline colour; rectangles of other modes take the fill
    // colour.
    const auto id = th.getRenderOptions().displayMode == 1 ? outlineColour : fillColour;
    g.setColour (th.findColour (id).withMultipliedAlpha (a * a * (enabled ? 1.0f : 0.3f)));
    g.fillRectList (rects);
}

void OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailText (juce::Graphics& g, OrvoAudioThumbnail&, const juce::String& text,
                                                                juce::Rectangle<float> area)
{
    g.setFont (LatoFonts::getRegular (14.0f));
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (area);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawRect (area, 1.0f);
    g.drawText (text, area, juce::Justification::centred, true);
}

void OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailRange (juce::Graphics& g, OrvoAudioThumbnail&, juce::Rectangle<float> area,
                                                                 int, juce::Colour c, bool areaEnabled)
{
    // Fills the whole clip region and not just the area, so the clip set by the caller decides how
    // far the tint reaches.
    g.setColour (c.withAlpha (areaEnabled ? 0.1f : 0.02f));
    g.fillRect (g.getClipBounds());

    // Dividing by the pixel scale keeps the outline one physical pixel wide: at a scale of 2 it is
    // 0.5 units. A scale below 1 counts as 1, so the line is at most one unit thick.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    g.setColour (c.withAlpha (0.3f));
    g.drawRect (area.toNearestInt().toFloat(), 1.0f / juce::jmax (1.0f, scale));
}

void OrvoAudioThumbnail::LookAndFeelMethods::drawThumbnailRuler (juce::Graphics& g, OrvoAudioThumbnail& th, int xPosition)
{
    g.setColour (juce::Colour (0xffd3d3d3).withAlpha (0.05f));
    // The faint band starts at the ruler position and extends to its right; at position 0 it is 5
    // pixels wide instead of 10.
    g.fillRect (xPosition, 0, xPosition == 0 ? 5 : 10, th.getHeight());
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.drawLine ((float) xPosition, 0.0f, (float) xPosition, (float) th.getHeight(), 0.5f);
}

OrvoAudioThumbnail::RenderOptions OrvoAudioThumbnail::LookAndFeelMethods::getThumbnailRenderOptions (OrvoAudioThumbnail&,
                                                                                                   const RenderOptions& defaultOptions)
{
    return defaultOptions;
}

//==============================================================================
OrvoAudioThumbnail::LoadingThread::LoadingThread (OrvoAudioThumbnail& owner)
    : juce::Thread ("Thumbnail Generator"),
      parent (owner)
{
}

void OrvoAudioThumbnail::LoadingThread::run()
{
    generate();
}

// Runs on the loading thread through run, or directly on the caller's thread. The exit checks make
// an abandoned run return before it publishes its waveforms.
void OrvoAudioThumbnail::LoadingThread::generate()
{
    auto* th = &parent;

    juce::Rectangle<int> bounds;
    std::unique_ptr<juce::AudioFormatReader> r;
    juce::var l, rv;
    GeneratorInput input;
    juce::Image oldLeftSpectrum, oldRightSpectrum;
    juce::Array<juce::Image> spectra;

    {
        const juce::ScopedLock sl (th->lock);
        bounds = th->getLocalBounds();
        // The reader is moved out, so this run owns it and reads the file without the lock. Later
        // runs find no reader and work from the buffers stored below.
        r = std::move (th->reader);
        l = th->lBuffer;
        rv = th->rBuffer;
        input = th->generatorInput;
        spectra = th->spectrumImages;
    }

    if (r != nullptr)
    {
        // The length is cut to the largest int, since buffers are sized and indexed with int. A
        // mono reader gets no right buffer, and a reader with more than two channels supplies its
        // first two.
        const auto length = (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), r->lengthInSamples);
        juce::VariantBuffer::Ptr left (new juce::VariantBuffer (length));
        juce::VariantBuffer::Ptr right (r->numChannels > 1 ? new juce::VariantBuffer (length) : nullptr);

        float* channels[] = { left->buffer.getWritePointer (0), right != nullptr ? right->buffer.getWritePointer (0) : nullptr };
        juce::AudioSampleBuffer target (channels, right != nullptr ? 2 : 1, length);
        r->read (&target, 0, length, 0, true, true);

        if (threadShouldExit())
            return;

        l = juce::var (left.get());
        rv = right != nullptr ? juce::var (right.get()) : juce::var();

        if (th->sampleBroadcaster.getNumListeners() > 0)
            th->sampleBroadcaster.sendMessage (juce::sendNotificationAsync, l, rv);

        const juce::ScopedLock sl (th->lock);
        th->lBuffer = l;
        th->rBuffer = rv;
    }

    int numLeft = 0, numRight = 0;
    // The local vars keep their buffers referenced, so these pointers stay valid even if setBuffer
    // or clear replaces the members during the run.
    const auto* leftData = getSamples (l, numLeft);
    const auto* rightData = getSamples (rv, numRight);

    // The spectrogram is the slow part: it is only made while it is shown and when it is stale.
    if (input.spectrumNeedsUpdate && numLeft > 0 && input.spectrumParameters != nullptr && input.spectrumParameters->size > 0)
    {
        // Cleared only when new images are made. Otherwise the images copied at the start go back
        // unchanged in the final swap.
        spectra.clearQuick();

        for (auto* data : { leftData, rightData })
        {
            // A mono buffer has no right data and so leaves one image, which drawSpectrum
            // stretches over the full height.
            if (data == nullptr || threadShouldExit())
                continue;

            const auto num = data == leftData ? numLeft : numRight;
            const juce::AudioSampleBuffer channel (const_cast<float**> (&data), 1, num);
            Spectrum2D spectrum (th, channel);
            spectrum.parameters = input.spectrumParameters;
            spectra.add (spectrum.renderSpectrumImage (spectrum.computeSpectrumBuffer()));
        }
    }

    const auto w = (float) bounds.getWidth() * getTransformScale (*th);
    juce::AudioSampleBuffer downsampled;

    // The left channel has to come first: in display mode 1 it sizes the value buffer that the
    // right channel then writes into. The call also sets useRectList in the options, which is
    // published with the results.
    auto leftPath = createChannelPath (leftData, numLeft, w, this, input.options, downsampled, 0);
    auto rightPath = createChannelPath (rightData, numRight, w, this, input.options, downsampled, 1);

    if (threadShouldExit())
        return;

    // Scales a path from its own units to pixels. An empty path, as display mode 1 returns, is
    // left alone.
    const auto fit = [] (juce::Path& p, const float* data, int n, juce::Rectangle<int> area)
    {
        if (p.isEmpty() || n == 0 || area.isEmpty())
            return;

        const auto range = juce::FloatVectorOperations::findMinAndMax (data, n);

        // A constant signal becomes a straight line through the middle. With scaleVertically,
        // silence would otherwise give a path without any height to scale.
        if (range.getLength() == 0.0f)
        {
            p.clear();
            p.startNewSubPath ((float) area.getX(), (float) area.getCentreY());
            p.lineTo ((float) area.getRight(), (float) area.getCentreY());
            return;
        }

        // Width and height are scaled independently, so the x unit of a path may be a sample or a
        // block; it is stretched to the area in both cases.
        p.scaleToFit ((float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(), false);
    };

    if (numRight > 0)
    {
        auto lower = bounds;
        // The upper half takes the odd pixel: a height of 101 is split into 51 and 50. drawSection
        // splits the same way, and the two must agree or the paths no longer match their
        // backgrounds.
        auto upper = lower.removeFromTop (bounds.getHeight() - bounds.getHeight() / 2);
        fit (leftPath, leftData, numLeft, upper);
        fit (rightPath, rightData, numRight, lower);
    }
    else
    {
        fit (leftPath, leftData, numLeft, bounds);
    }

    {
        // Everything paint depends on is exchanged in one locked step, so it cannot combine a new
        // path with an old channel count or bar flag. The previous paths and images end up in the
        // locals and are freed after the lock is released.
        const juce::ScopedLock sl (th->lock);
        th->leftWaveform.swapWithPath (leftPath);
        th->rightWaveform.swapWithPath (rightPath);
        th->hasRightChannel = numRight > 0;
        th->downsampledValues = std::move (downsampled);
        th->peaksAsRectangles = input.options.useRectList;
        th->spectrumImages.swapWith (spectra);
        th->isClear = false;
    }

    // A run that was told to exit has returned by now, so its spectrogram stays marked as stale
    // for the next one.
    if (input.spectrumNeedsUpdate)
        th->spectrumNeedsUpdate = false;

    // The flag is set before the update is triggered, because handleAsyncUpdate acts only on flags
    // it finds set.
    th->repaintPending = true;
    th->triggerAsyncUpdate();
}

//==============================================================================
OrvoAudioThumbnail::OrvoAudioThumbnail()
    : spectrumParameters (new Spectrum2D::Parameters()),
      loadingThread (*this)
{
    // Made here, on the message thread: the generator's spectrograms refer to this holder.
    juce::WeakReference<Spectrum2D::Holder> holderReference (this);
    juce::ignoreUnused (holderReference);

    // Any parameter change makes the spectrogram stale; the new one is made on the generator.
    spectrumParameters->notifier.addListener (*this, [] (OrvoAudioThumbnail& th, const juce::Identifier&, int)
    {
        th.spectrumNeedsUpdate = true;
        th.rebuildPending = true;
        th.triggerAsyncUpdate();
    }, false);

    setLookAndFeel (&defaultLaf);
    setColour (backgroundColour, juce::Colour (0x00000000));
    setColour (outlineColour, juce::Colour (0xa2181818));
    setColour (fillColour, juce::Colour (0xffcccccc));
    // Mouse events pass through to whatever lies behind the thumbnail.
    setInterceptsMouseClicks (false, false);
    // The component is cached as an image, so paint runs again only after a repaint. Code that
    // changes something visible has to call repaint, as the setters here do directly or through a
    // rebuild.
    setBufferedToImage (true);
}

OrvoAudioThumbnail::~OrvoAudioThumbnail()
{
    // Asked to end and waited for, never killed: a thread killed while it reads a file or
    // holds the lock or the heap would leave them taken for the rest of the process.
    loadingThread.signalThreadShouldExit();
    // Waits without a time limit, since the thread uses this object's members through its parent
    // reference until it ends.
    loadingThread.waitForThreadToExit (-1);

    spectrumParameters->notifier.removeListener (this);
    // Comes after the thread has ended and the listener is removed, because both trigger updates
    // and could otherwise queue another one.
    cancelPendingUpdate();
    setLookAndFeel (nullptr);
}

//==============================================================================
juce::Path OrvoAudioThumbnail::createChannelPath (const float* data, int n, float w, const LoadingThread* t,
                                                  RenderOptions& options, juce::AudioSampleBuffer& downsampled, int channel)
{
    // Builds the outline in its own units, with x in samples or blocks and the centre at y 0;
    // generate scales it to pixels afterwards. An empty path means no data, no width, an exit
    // request or display mode 1, whose result goes into the downsampled buffer.
    juce::Path p;

    if (data == nullptr || n <= 0 || w <= 0.0f)
        return p;

    // s is the number of samples per pixel and h the block behind one point of the path. With
    // 480000 samples on 2000 pixels s is 240, the automatic factor is 2 and h is 480. On 800
    // pixels s is 600, the factor is 1 and h is 600. A block has at least one sample.
    const auto s = juce::roundToInt ((float) n / w);
    const auto f = options.manualDownSampleFactor != -1.0f ? (int) options.manualDownSampleFactor
                                                           : juce::jlimit (1, 3, juce::roundToInt (w / 1000.0f));
    const auto h = juce::jmax (1, s * f);
    const auto gain = options.displayGain;
    // A null thread means that nothing can cancel the work.
    const auto shouldExit = [t] { return t != nullptr && t->threadShouldExit(); };

    if (options.displayMode == 1)
    {
        // One value per point; the curve or the peak rectangles are made when painting, for the
        // part that is visible.
        auto perPoint = juce::jmax (1, s);
        // Above 20 samples per point the values are meant for bars. The step is then halved while
        // the block keeps twice the step, so neighbouring blocks overlap by half: with 100 samples
        // per pixel, blocks of 100 start at 0, 50, 100 and so on.
        options.useRectList = perPoint > 20;

        if (options.useRectList)
            perPoint /= 2;

        const auto numPoints = n / perPoint;

        // Sized once for both channels, with the left channel's point count.
        if (channel == 0)
            downsampled.setSize (2, juce::jmax (0, numPoints));

        const auto numValues = downsampled.getNumSamples();

        // The right channel depends on the size made for the left one, so nothing is written when
        // that is empty.
        if (numValues == 0 || channel >= downsampled.getNumChannels())
            return p;

        const auto blockLength = options.useRectList ? 2 * perPoint : perPoint;
        auto* values = downsampled.getWritePointer (channel);

        for (int k = 0; k * perPoint < n; ++k)
        {
            if (shouldExit())
                return {};

            const auto start = k * perPoint;
            const auto r = juce::FloatVectorOperations::findMinAndMax (data + start, juce::jmin (blockLength, n - start));

            float v;

            // With fewer than 10 samples per point, the extreme further from zero represents the
            // block. With more, even points take the maximum and odd ones the minimum, so the
            // zigzag between them shows both edges of the wave.
            if (perPoint < 10)
                v = std::abs (r.getEnd()) >= std::abs (r.getStart()) ? r.getEnd() : r.getStart();
            else
                v = (k % 2 == 0) ? r.getEnd() : r.getStart();

            // The loop also covers the samples left over after the last full step, and the index
            // limit puts them into the last value. With 1020 samples and a step of 50 there are 20
            // values, and the block at 1000, number 20, overwrites value 19.
            values[juce::jmin (k, numValues - 1)] = clampUnit (v);
        }

        return p;
    }

    if (options.scaleVertically)
    {
        // These single points draw nothing but widen the path's bounds for the later scaling,
        // evenly around zero so that the centre stays in the middle. They reach to the signal's
        // peak here and to full scale in the other branch.
        const auto range = juce::FloatVectorOperations::findMinAndMax (data, n);
        const auto peak = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
        p.startNewSubPath (0.0f, peak);
        p.startNewSubPath (0.0f, -peak);
    }
    else
    {
        p.startNewSubPath (0.0f, -1.0f);
        p.startNewSubPath (0.0f, 1.0f);
    }

    p.startNewSubPath (0.0f, 0.0f);

    // Mode 2 forces the mirrored shape and mode 0 uses it once a block is longer than 60 samples.
    // So 48000 samples on 800 pixels, with blocks of exactly 60, still keep separate upper and
    // lower edges in mode 0.
    const auto symmetric = options.forceSymmetry == 2 || (options.forceSymmetry == 0 && h > 60);

    if (symmetric)
    {
        juce::Array<juce::Point<float>> points;

        for (int start = 0; start < n; start += h)
        {
            if (shouldExit())
                return {};

            // The last block may be shorter than h, so the count is limited to the samples that
            // remain. The same limit guards the other block loops.
            const auto r = juce::FloatVectorOperations::findMinAndMax (data + start, juce::jmin (h, n - start));
            auto v = juce::jlimit (0.0f, 1.0f, juce::jmax (std::abs (r.getStart()), std::abs (r.getEnd())));
            v = clampUnit (v * gain) * 10.0f;
            points.add ({ (float) (start / h), v });
        }

        // Silence collapses to the centre line.
        juce::Array<juce::Point<float>> collapsed;
        bool removedBefore = false;

        for (int i = 0; i < points.size(); ++i)
        {
            const auto isInner = i > 0 && i < points.size() - 1;

            // Drops a silent point whose neighbours are silent too, but keeps the first and last
            // point. For the heights 5, 0, 0, 0, 0, 7 the points 2 and 3 go, while 1 and 4 stay to
            // mark the ends of the silence.
            if (isInner && points[i].y <= 0.0f && points[i - 1].y == 0.0f && points[i + 1].y == 0.0f)
            {
                removedBefore = true;
                continue;
            }

            if (removedBefore)
            {
                // The first point kept after a gap is preceded by one at zero height, so the
                // outline stays on the centre line across the gap.
                collapsed.add ({ points[i].x, 0.0f });
                removedBefore = false;
            }

            collapsed.add (points[i]);
        }

        // One edge is traced forwards and the mirrored one backwards, so closing the path gives a
        // filled shape.
        for (const auto& pt : collapsed)
            p.lineTo (pt.x, pt.y);

        for (int i = collapsed.size(); --i >= 0;)
            p.lineTo (collapsed[i].x, -collapsed[i].y);
    }
    else if ((float) n / w > 1.0f)
    {
        // The forward pass follows the maxima and the backward pass the minima. Values are negated
        // because y grows downwards, and each edge stops at zero, so the two cannot cross. With a
        // range of 0.2 to 0.6 the upper edge is at -0.6 and the lower one at 0.
        for (int start = h; start < n; start += h)
        {
            if (shouldExit())
                return {};

            const auto r = juce::FloatVectorOperations::findMinAndMax (data + start, juce::jmin (h, n - start));
            p.lineTo ((float) start, -clampUnit (juce::jmax (r.getEnd(), 0.0f) * gain));
        }

        for (int index = n - 1; index >= 0; index -= h)
        {
            if (shouldExit())
                return {};

            // The backward pass begins at the last sample, where a single sample is left to read.
            const auto num = index == n - 1 ? 1 : juce::jmin (h, n - index);
            const auto r = juce::FloatVectorOperations::findMinAndMax (data + index, num);
            p.lineTo ((float) index, -clampUnit (juce::jmin (r.getStart(), 0.0f) * gain));
        }
    }
    else
    {
        // With at most one sample per pixel there is nothing to summarise, so the samples are
        // joined directly and the path returns to the centre line at the end.
        for (int i = 1; i < n; ++i)
            p.lineTo ((float) i, -clampUnit (data[i] * gain));

        p.lineTo ((float) n, 0.0f);
    }

    p.closeSubPath();
    return p;
}

void OrvoAudioThumbnail::rebuildPaths (bool forceSynchronous)
{
    // The look-and-feel is asked once and its answer is kept, unless the options it returns are
    // marked as dynamic; then it is asked at every rebuild.
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()); m != nullptr && ! optionsQueried)
    {
        options = m->getThumbnailRenderOptions (*this, options);
        optionsQueried = ! options.dynamicOptions;
    }

    auto n = (double) juce::roundToInt (lengthInSeconds * sampleRate);

    // A manual factor lowers the count compared with the threshold: 480000 samples with a factor
    // of 2 count as 240000, so longer material is still generated synchronously.
    if (options.manualDownSampleFactor > 0.0f)
        n /= options.manualDownSampleFactor;

    if (n >= (double) options.multithreadThreshold && ! forceSynchronous)
    {
        // Only a request is recorded, so several calls before the message is handled lead to a
        // single run.
        rebuildPending = true;
        triggerAsyncUpdate();
        return;
    }

    isClear = true;
    // generate reads the stored copy and not the live options, so the copy has to be refreshed
    // before each run.
    takeGeneratorInput();
    loadingThread.generate();
    options.useRectList = peaksAsRectangles;

    // The message may arrive after the thumbnail has been deleted; the safe pointer is then null
    // and nothing happens.
    juce::Component::SafePointer<OrvoAudioThumbnail> safeThis (this);
    juce::MessageManager::callAsync ([safeThis] { if (safeThis != nullptr) safeThis->repaint(); });
}

void OrvoAudioThumbnail::handleAsyncUpdate()
{
    // Reading and clearing the flag in one step means that a request arriving during the work
    // below is kept for the next update.
    if (rebuildPending.exchange (false))
    {
        // The old run has to end before the new input is stored and the thread is started, because
        // a thread that is still running would not be started again. The message thread waits here
        // until that run reaches one of its exit checks or finishes.
        loadingThread.signalThreadShouldExit();
        loadingThread.waitForThreadToExit (-1);
        takeGeneratorInput();
        loadingThread.startThread (juce::Thread::Priority::normal);
        repaint();
    }

    if (repaintPending.exchange (false))
    {
        {
            const juce::ScopedLock sl (lock);
            // Brings the choice made by the generator back into the options.
            options.useRectList = peaksAsRectangles;
        }

        repaint();
    }
}

void OrvoAudioThumbnail::takeGeneratorInput()
{
    GeneratorInput input;
    input.options = options;
    // A spectrogram at zero alpha is not requested and its stale mark stays, so it is made once it
    // becomes visible.
    input.spectrumNeedsUpdate = spectrumNeedsUpdate && spectrumAlpha != 0.0f;

    // The generator gets its own copy of the parameters, because the originals can change on the
    // message thread while it computes.
    if (input.spectrumNeedsUpdate)
        input.spectrumParameters = copySpectrumParameters (*spectrumParameters);

    const juce::ScopedLock sl (lock);
    generatorInput = input;
}

Spectrum2D::Parameters::Ptr OrvoAudioThumbnail::copySpectrumParameters (const Spectrum2D::Parameters& source)
{
    // Copied field by field, so a parameter added later also has to be added here, or the
    // generator works with its default.
    Spectrum2D::Parameters::Ptr copy (new Spectrum2D::Parameters());
    copy->dynamicRange = source.dynamicRange;
    copy->order = source.order;
    copy->oversamplingFactor = source.oversamplingFactor;
    copy->size = source.size;
    copy->gainFactor = source.gainFactor;
    copy->gamma = source.gamma;
    copy->standardise = source.standardise;
    copy->frequencyGamma = source.frequencyGamma;
    copy->resamplingQuality = source.resamplingQuality;
    copy->windowType = source.windowType;
    copy->lut->setColourScheme (source.lut->getColourScheme());
    return copy;
}

//==============================================================================
void OrvoAudioThumbnail::setBuffer (const juce::var& left, const juce::var& right, bool forceSynchronous)
{
    bool changed = false;

    {
        const juce::ScopedLock sl (lock);
        // A reader still waiting is dropped, or the next run would load its file over the buffers
        // set here.
        reader.reset();

        int numOld = 0, numNew = 0;
        getSamples (lBuffer, numOld);
        getSamples (left, numNew);

        // Replacing nothing with nothing is ignored. Replacing samples with an empty buffer still
        // counts as a change, so the old waveform is removed.
        if (numOld > 0 || numNew > 0)
        {
            lBuffer = left;
            rBuffer = right;
            // Uses the rate set earlier: 96000 samples at 48000 Hz give 2 seconds.
            lengthInSeconds = (double) numNew / sampleRate;
            changed = true;
        }
    }

    if (changed)
        rebuildPaths (forceSynchronous);
}

void OrvoAudioThumbnail::setBuffer (double newSampleRate, const juce::var& left, const juce::var& right, bool forceSynchronous)
{
    // The rate comes first because the other overload divides by it; zero or a negative value
    // keeps the previous rate.
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    setBuffer (left, right, forceSynchronous);
}

void OrvoAudioThumbnail::setReader (juce::AudioFormatReader* newReader, juce::int64 numSamples)
{
    {
        const juce::ScopedLock sl (lock);
        // Takes ownership of the reader. Null clears the thumbnail.
        reader.reset (newReader);
    }

    if (newReader == nullptr)
    {
        clear();
        return;
    }

    // A negative count stands for the whole file. The length decides whether the file is loaded at
    // once or on the thread; generate reads the reader's full length in either case.
    if (numSamples < 0)
        numSamples = newReader->lengthInSamples;

    sampleRate = newReader->sampleRate > 0.0 ? newReader->sampleRate : sampleRate;
    lengthInSeconds = (double) numSamples / sampleRate;
    spectrumNeedsUpdate = true;
    rebuildPaths();
}

void OrvoAudioThumbnail::clear()
{
    {
        const juce::ScopedLock sl (lock);
        lBuffer = juce::var();
        rBuffer = juce::var();
        leftWaveform.clear();
        rightWaveform.clear();
        downsampledValues.setSize (0, 0);
        spectrumImages.clearQuick();
        isClear = true;
        // The reader goes as well, so a later rebuild cannot bring the cleared file back.
        reader.reset();
    }

    repaint();
}

void OrvoAudioThumbnail::setDisplayMode (int newMode)
{
    if (newMode == options.displayMode)
        return;

    options.displayMode = newMode;
    rebuildPaths();
}

void OrvoAudioThumbnail::setManualDownSampleFactor (float newFactor)
{
    // Values that are not finite become 0 and are then raised to 1 by the limit; 20 becomes 10,
    // and -1 is kept to select the automatic factor. Nothing is rebuilt here, so the factor takes
    // effect with the next rebuild.
    if (! std::isfinite (newFactor))
        newFactor = 0.0f;

    options.manualDownSampleFactor = newFactor == -1.0f ? -1.0f : juce::jlimit (1.0f, 10.0f, newFactor);
}

void OrvoAudioThumbnail::setDisplayGain (float newGain, juce::NotificationType n)
{
    // A gain other than 1 switches vertical scaling off, and returning to 1 does not switch it on
    // again here.
    if (newGain != 1.0f)
        options.scaleVertically = false;

    if (newGain == options.displayGain)
        return;

    options.displayGain = newGain;

    // The notification type selects the kind of rebuild: synchronous, by length, or none, in which
    // case the gain is only stored.
    if (n == juce::sendNotification || n == juce::sendNotificationSync)
        rebuildPaths (true);
    else if (n == juce::sendNotificationAsync)
        rebuildPaths();
}

void OrvoAudioThumbnail::setSpectrumAndWaveformAlpha (float newWaveformAlpha, float newSpectrumAlpha)
{
    // Only the step from hidden to visible needs a rebuild; other alpha changes just repaint the
    // existing images.
    const auto spectrumAppears = spectrumAlpha == 0.0f && newSpectrumAlpha != 0.0f;

    waveformAlpha = newWaveformAlpha;
    spectrumAlpha = newSpectrumAlpha;

    if (spectrumAppears)
    {
        // Chosen here rather than on the generator, whose announcement would come back as a rebuild.
        if (spectrumParameters->size <= 0)
            spectrumParameters->setProperty ("FFTSize", 11, juce::dontSendNotification);

        spectrumNeedsUpdate = true;
        rebuildPaths();
    }

    repaint();
}

void OrvoAudioThumbnail::setRange (int left, int right)
{
    leftBound = left;
    // Stored as the distance from the right edge: with a width of 400, a right position of 300
    // gives 100.
    rightBound = getWidth() - right;
    repaint();
}

//==============================================================================
bool OrvoAudioThumbnail::isEmpty() const
{
    const juce::ScopedLock sl (lock);
    // After clear this stays true until a run has finished, even if a buffer has been set in
    // between.
    return isClear || ! juce::VariantBuffer::isBuffer (lBuffer);
}

juce::Path OrvoAudioThumbnail::getLeftWaveform() const
{
    // Returned as a copy made under the lock, because the generator may exchange the path at any
    // moment. The getters below do the same.
    const juce::ScopedLock sl (lock);
    return leftWaveform;
}

juce::Path OrvoAudioThumbnail::getRightWaveform() const
{
    const juce::ScopedLock sl (lock);
    return rightWaveform;
}

juce::AudioSampleBuffer OrvoAudioThumbnail::getDownsampledValues() const
{
    const juce::ScopedLock sl (lock);
    return downsampledValues;
}

juce::Array<juce::Image> OrvoAudioThumbnail::getSpectrumImages() const
{
    const juce::ScopedLock sl (lock);
    return spectrumImages;
}

int OrvoAudioThumbnail::getNextZero (int i) const
{
    // Searches both ways for the nearest sample of opposite sign and returns whichever sample of
    // that pair is closer to zero. From index 0 in 0.5, 0.4, 0.1, -0.3 the sign changes at 3, and
    // 2 is returned because 0.1 is smaller. An index outside the buffer, or no sign change,
    // returns the index itself.
    const juce::ScopedLock sl (lock);
    int n = 0;
    const auto* d = getSamples (lBuffer, n);

    if (d == nullptr || ! juce::isPositiveAndBelow (i, n))
        return i;

    const auto sign = d[i] >= 0.0f;
    int forward = -1, backward = -1;

    for (int k = i + 1; k < n; ++k)
    {
        // Samples of exactly zero do not count as a change of sign, so a pause in the wave is
        // passed over.
        if (d[k] != 0.0f && (d[k] >= 0.0f) != sign)
        {
            forward = std::abs (d[k]) < std::abs (d[k - 1]) ? k : k - 1;
            break;
        }
    }

    for (int k = i - 1; k >= 0; --k)
    {
        if (d[k] != 0.0f && (d[k] >= 0.0f) != sign)
        {
            backward = std::abs (d[k]) < std::abs (d[k + 1]) ? k : k + 1;
            break;
        }
    }

    // The shorter distance wins, and a tie goes forwards.
    if (forward >= 0 && backward >= 0)
        return (forward - i) <= (i - backward) ? forward : backward;

    return forward >= 0 ? forward : (backward >= 0 ? backward : i);
}

void OrvoAudioThumbnail::fillAudioSampleBuffer (juce::AudioSampleBuffer& b)
{
    const juce::ScopedLock sl (lock);

    // A reader that no run has taken yet holds the newest audio, so it is read directly and stays
    // in place for the generator.
    if (reader != nullptr)
    {
        const auto length = (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), reader->lengthInSamples);
        b.setSize ((int) reader->numChannels, length);
        reader->read (&b, 0, length, 0, true, true);
        return;
    }

    int nl = 0, nr = 0;
    const auto* l = getSamples (lBuffer, nl);
    const auto* r = getSamples (rBuffer, nr);
    b.setSize (r != nullptr ? 2 : 1, nl);

    if (l != nullptr)
        b.copyFrom (0, 0, l, nl);

    if (r != nullptr)
        b.copyFrom (1, 0, r, juce::jmin (nl, nr));
}

juce::AudioSampleBuffer OrvoAudioThumbnail::getBufferCopy (juce::Range<int> r) const
{
    const juce::ScopedLock sl (lock);
    int nl = 0, nr = 0;
    const auto* l = getSamples (lBuffer, nl);
    const auto* rt = getSamples (rBuffer, nr);

    if (l == nullptr)
        return {};

    // The range is cut to the samples present: 90 to 200 in a buffer of 150 gives the 60 samples
    // from 90 to 150.
    const auto end = juce::jmin (r.getEnd(), nl);
    const auto start = juce::jmax (0, juce::jmin (r.getStart(), end));
    juce::AudioSampleBuffer b (2, end - start);
    b.copyFrom (0, 0, l + start, end - start);
    // The result has two channels even for mono: the left one is repeated when the right is
    // missing or ends before the range does.
    b.copyFrom (1, 0, (rt != nullptr && nr >= end ? rt : l) + start, end - start);
    return b;
}

//==============================================================================
void OrvoAudioThumbnail::lookAndFeelChanged()
{
    if (auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        const auto newOptions = m->getThumbnailRenderOptions (*this, options);

        // The comparison avoids a rebuild when the new look-and-feel leaves the options as they
        // are.
        if (! (newOptions == options))
        {
            options = newOptions;
            rebuildPaths();
        }
    }
}

void OrvoAudioThumbnail::createDownsampledShape (int channel, juce::Rectangle<int> area, juce::Path& curve,
                                                 juce::RectangleList<float>& peaks) const
{
    curve.clear();
    peaks.clear();

    const auto c = downsampledValues.getNumSamples();

    if (c == 0 || channel >= downsampledValues.getNumChannels() || area.isEmpty())
        return;

    // Only the visible part of a long waveform in a viewport is made.
    auto x = 0.0f;
    auto width = (float) getWidth();

    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        if (auto* viewed = viewport->getViewedComponent())
        {
            const auto visible = getLocalArea (viewed, viewport->getViewArea()).getIntersection (getLocalBounds());
            x = (float) visible.getX();
            width = (float) visible.getWidth();
        }
    }

    const auto areaWidth = (float) area.getWidth();
    // Converts the visible pixels to value indices. With 8000 values on 4000 pixels, a view from
    // 1000 to 1500 covers the values 2000 to 3000. Both ends are limited to valid indices.
    const auto first = juce::jlimit (0, c - 1, juce::roundToInt ((float) c * x / areaWidth));
    const auto last = juce::jlimit (0, c - 1, juce::roundToInt ((float) c * juce::jmax ((x + width) / areaWidth, x / areaWidth)));
    const auto* stored = downsampledValues.getReadPointer (channel);

    const auto valueAt = [this, stored] (int i)
    {
        // A value that is not finite is drawn as zero, which keeps it out of the path's bounds.
        const auto v = stored[i];
        return -applyDisplayGain (std::isfinite (v) ? v : 0.0f);
    };

    if (last <= first)
        return;

    if (peaksAsRectangles)
    {
        const auto step = width / (float) (last - first);
        // Bars are one and a half steps wide, so neighbours overlap without gaps: a step of 4
        // pixels gives bars of 6.
        const auto rectWidth = (float) juce::roundToInt (step * 1.5f);

        for (int i = first; i < last; ++i)
        {
            // The bar is centred vertically, so its sign does not matter: 0.5 in an area of 100
            // pixels is 50 pixels high.
            const auto h = std::abs (valueAt (i)) * (float) area.getHeight();

            if (h > 0.0f && rectWidth > 0.0f)
                peaks.addWithoutMerging ({ step * (float) (i - first) + x,
                                           (float) area.getHeight() * 0.5f + (float) area.getY() - h * 0.5f,
                                           rectWidth, h });
        }

        return;
    }

    // The two invisible points fix the bounds to the index range and to full scale, so a quiet
    // curve stays small instead of being stretched to the area.
    curve.startNewSubPath ((float) first, -1.0f);
    curve.startNewSubPath ((float) last, 1.0f);
    curve.startNewSubPath ((float) first, valueAt (first));

    for (int i = first + 1; i < last; ++i)
        curve.lineTo ((float) i, valueAt (i));

    curve.scaleToFit (x, (float) area.getY(), width, (float) area.getHeight(), false);
}

void OrvoAudioThumbnail::drawChannel (juce::Graphics& g, LookAndFeelMethods& m, bool enabled, int channel, juce::Rectangle<int> area)
{
    m.drawThumbnailBackground (g, *this, enabled, area);

    if (options.displayMode == 1)
    {
        // Made during painting because it depends on the part that is scrolled into view. At most
        // one of the curve and the bars is filled.
        juce::Path curve;
        auto& peaks = channel == 0 ? leftPeaks : rightPeaks;
        createDownsampledShape (channel, area, curve, peaks);

        if (! curve.isEmpty())
            m.drawThumbnailPath (g, *this, enabled, curve);
        else if (! peaks.isEmpty())
            m.drawThumbnailRectList (g, *this, enabled, peaks);

        return;
    }

    const auto& path = channel == 0 ? leftWaveform : rightWaveform;
    const auto& peaks = channel == 0 ? leftPeaks : rightPeaks;

    if (! path.isEmpty())
        m.drawThumbnailPath (g, *this, enabled, path);
    else if (! peaks.isEmpty())
        m.drawThumbnailRectList (g, *this, enabled, peaks);
}

void OrvoAudioThumbnail::drawSection (juce::Graphics& g, bool enabled)
{
    auto* m = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (m == nullptr)
        return;

    if (hasRightChannel)
    {
        auto lower = getLocalBounds();
        auto upper = lower.removeFromTop (getHeight() - getHeight() / 2);

        drawChannel (g, *m, enabled, 0, upper);
        g.setOpacity (waveformAlpha);
        drawChannel (g, *m, enabled, 1, lower);
        return;
    }

    drawChannel (g, *m, enabled, 0, getLocalBounds());
}

void OrvoAudioThumbnail::drawSpectrum (juce::Graphics& g)
{
    if (spectrumAlpha == 0.0f || spectrumImages.isEmpty())
        return;

    auto area = getLocalBounds();

    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        if (auto* viewed = viewport->getViewedComponent())
            area = getLocalArea (viewed, viewport->getViewArea()).getIntersection (area);

    // The opacity and clip set here must not reach the waveform, which is drawn next with the same
    // graphics context.
    const juce::Graphics::ScopedSaveState sss (g);
    // Images are drawn with the opacity of the current colour, so its alpha controls the
    // spectrogram.
    g.setColour (juce::Colours::black.withAlpha (spectrumAlpha));

    auto lower = getLocalBounds();
    auto upper = spectrumImages.size() > 1 ? lower.removeFromTop (getHeight() - getHeight() / 2) : lower;

    g.reduceClipRegion (area);
    Spectrum2D::drawSpectrumImage (g, spectrumImages[0], upper, juce::Graphics::highResamplingQuality);

    if (spectrumImages.size() > 1)
        Spectrum2D::drawSpectrumImage (g, spectrumImages[1], lower, juce::Graphics::highResamplingQuality);
}

void OrvoAudioThumbnail::paint (juce::Graphics& g)
{
    // Held for the whole drawing, since the paths and images are used in place and not copied.
    const juce::ScopedLock sl (lock);

    if (isClear)
        return;

    drawSpectrum (g);

    if (leftBound > 0 || rightBound > 0)
    {
        // The second margin is limited to what the first leaves: with a width of 400, margins of
        // 350 and 100 become 350 and 50.
        const auto a = juce::jmin (leftBound, getWidth());
        const auto b = juce::jmin (rightBound, getWidth() - a);

        {
            // The waveform is drawn twice with opposite clips: normally between the bounds, then
            // faded outside them. A width of 400 with margins of 50 and 100 is shown as enabled
            // from 50 to 300.
            const juce::Graphics::ScopedSaveState sss (g);
            g.excludeClipRegion ({ 0, 0, a, getHeight() });
            g.excludeClipRegion ({ getWidth() - b, 0, b, getHeight() });
            drawSection (g, true);
        }

        {
            const juce::Graphics::ScopedSaveState sss (g);
            g.excludeClipRegion ({ a, 0, getWidth() - a - b, getHeight() });
            drawSection (g, false);
        }

        return;
    }

    drawSection (g, true);
}

void OrvoAudioThumbnail::resized()
{
    if (rebuildOnResize)
        rebuildPaths();
    else
        repaint();
}

juce::Image OrvoAudioThumbnail::createImage (const juce::AudioSampleBuffer& b, int width)
{
    OrvoAudioThumbnail th;
    // Switched off before setSize, which would otherwise start a rebuild for a thumbnail without
    // samples.
    th.setRebuildOnResize (false);
    th.setSize (width, 150);
    th.setDrawHorizontalLines (true);

    juce::var l, r;

    if (b.getNumChannels() > 0)
        l = juce::var (new juce::VariantBuffer (const_cast<float*> (b.getReadPointer (0)), b.getNumSamples()));

    if (b.getNumChannels() > 1)
        r = juce::var (new juce::VariantBuffer (const_cast<float*> (b.getReadPointer (1)), b.getNumSamples()));

    {
        // The buffers are stored directly instead of through setBuffer, which could pass long
        // material to the loading thread.
        const juce::ScopedLock sl (th.lock);
        th.lBuffer = l;
        th.rBuffer = r;
    }

    // Runs on the calling thread, so the waveform is ready for the snapshot. The update it
    // triggers is cancelled when the local thumbnail is destroyed.
    th.loadingThread.generate();
    return th.createComponentSnapshot (th.getLocalBounds(), true, 1.0f);
}

} // namespace orvo
