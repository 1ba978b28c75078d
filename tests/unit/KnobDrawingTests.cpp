#include "EditorTestSupport.h"

#include <cmath>

using namespace tarnwick::editortest;

namespace
{
/** Records the arguments of every rotary drawing, then draws as the maker's style does. */
struct RecordingLookAndFeel final : BrevoxaLookAndFeel
{
    void drawRotarySlider (juce::Graphics& g, int x, int y, int w, int h, float pos, float start, float end, juce::Slider& s) override
    {
        calls.push_back ({ juce::Rectangle<int> (x, y, w, h), pos, start, end });
        BrevoxaLookAndFeel::drawRotarySlider (g, x, y, w, h, pos, start, end, s);
    }

    struct Call
    {
        juce::Rectangle<int> area;
        float position, start, end;
    };

    std::vector<Call> calls;
};

/** A knob drawn straight into an image of its area, on a plain background. */
juce::Image drawKnob (BrevoxaLookAndFeel& lf, juce::Slider& slider, int w, int h, float position, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h + 20), true);
    juce::Graphics g (image);
    g.fillAll (background);
    const auto rotary = slider.getRotaryParameters();
    lf.drawRotarySlider (g, 0, 0, w, h, position, rotary.startAngleRadians, rotary.endAngleRadians, slider);
    return image;
}

float brightness (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y)).getPerceivedBrightness();
}

/** The point at a distance from the centre in the direction of a slider angle (0 up, clockwise). */
juce::Point<float> along (juce::Point<float> centre, float angle, float distance)
{
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

/** Counts the dark marks met on a circle of the given radius between two angles. */
int countMarks (const juce::Image& image, juce::Point<float> centre, float radius, float from, float to)
{
    int marks = 0;
    bool inMark = false;

    for (float a = from; a <= to; a += 0.2f / radius)
    {
        const auto p = along (centre, a, radius);
        const auto dark = brightness (image, p.x, p.y) < 0.35f;

        if (dark && ! inMark)
            ++marks;

        inMark = dark;
    }

    return marks;
}

constexpr float pi = juce::MathConstants<float>::pi;
} // namespace

TEST (KnobDrawing, EditorSizedKnobArea)
{
    TarnwickAudioProcessor processor;
    RecordingLookAndFeel lf;
    ParameterSlider knob;
    knob.attachToParameter (processor.fadeOffsetParam);
    knob.setLookAndFeel (&lf);
    knob.setBounds (0, 0, 110, 100);
    knob.setValue (0.25, juce::dontSendNotification);

    snapshotOf (knob);

    ASSERT_EQ (lf.calls.size(), 1u);
    EXPECT_TRUE (sameRectangle (lf.calls[0].area, { 0, 0, 110, 80 })) << "the value box takes the bottom 20 pixels";
    EXPECT_FLOAT_EQ (lf.calls[0].position, 0.25f);
    EXPECT_FLOAT_EQ (lf.calls[0].start, 1.2f * pi);
    EXPECT_FLOAT_EQ (lf.calls[0].end, 2.8f * pi);

    knob.setLookAndFeel (nullptr);
}

TEST (KnobDrawing, EditorSizedKnobBodyRimsRingAndPointer)
{
    TarnwickAudioProcessor processor;
    BrevoxaLookAndFeel lf;
    ParameterSlider knob;
    knob.attachToParameter (processor.fadeOffsetParam);

    const juce::Colour background (0xffc0c0c0);
    const juce::Point<float> centre (55.0f, 46.0f); // r = 32, centre 6 pixels below the middle
    const auto start = 1.2f * pi;
    const auto end = 2.8f * pi;

    struct Case
    {
        float position;
        const char* label;
    };

    for (const auto c : { Case { 0.0f, "start, lower left" }, Case { 0.5f, "straight up" }, Case { 1.0f, "end, lower right" } })
    {
        SCOPED_TRACE (c.label);
        const auto image = drawKnob (lf, knob, 110, 80, c.position, background);
        const auto angle = start + c.position * (end - start);

        // The pointer runs from radius 10.24 to 23.04 along its angle, 3.84 pixels wide.
        for (const auto distance : { 12.0f, 16.0f, 21.0f })
        {
            const auto p = along (centre, angle, distance);
            EXPECT_TRUE (pixelIs (image, (int) p.x, (int) p.y, juce::Colour (0xfff0f0f0), 2)) << "pointer at " << distance;

            const auto q = along (centre, angle + pi, distance);
            EXPECT_LT (brightness (image, q.x, q.y), 0.65f) << "body opposite the pointer at " << distance;
        }

        EXPECT_FALSE (pixelIs (image, (int) along (centre, angle, 25.0f).x, (int) along (centre, angle, 25.0f).y, juce::Colour (0xfff0f0f0), 2))
            << "the pointer ends before the body's edge";
    }

    const auto image = drawKnob (lf, knob, 110, 80, 0.0f, background);

    // Body: a grey radial gradient from 0xa0a0a0 above to 0x707070 below, grey at every point.
    const auto centreColour = image.getPixelAt (55, 46);
    EXPECT_EQ (centreColour.getRed(), centreColour.getGreen());
    EXPECT_EQ (centreColour.getGreen(), centreColour.getBlue());
    EXPECT_GT (centreColour.getRed(), 0x70);
    EXPECT_LT (centreColour.getRed(), 0xa0);
    EXPECT_GT (image.getPixelAt (55, 30).getRed(), image.getPixelAt (55, 62).getRed()) << "lit from above";

    // Rims: the body spans y 20.4 to 71.6; the white disc lies 1 pixel higher, the black one lower.
    EXPECT_GT (brightness (image, 55, 20), brightness (image, 55, 24) + 0.05f) << "white rim along the top";
    EXPECT_LT (brightness (image, 55, 71), brightness (image, 55, 68) - 0.05f) << "black rim along the bottom";

    // Ring: radius 32.64, so on the centre row it crosses x 22.4 and 87.6.
    EXPECT_LT (brightness (image, 22, 46), brightness (image, 17, 46) - 0.15f);
    EXPECT_LT (brightness (image, 87, 46), brightness (image, 93, 46) - 0.15f);

    // Nothing outside the knob.
    EXPECT_TRUE (pixelIs (image, 2, 2, background));
    EXPECT_TRUE (pixelIs (image, 107, 77, background));
}

TEST (KnobDrawing, RingStrokeAndTickGlow)
{
    // A 500 x 500 area: r = 200, t = 8, centre (250, 256). The ring, radius 204, is stroked
    // 0.5 t = 4 pixels wide; each tick's glow is a light shadow, radius 1, moved 0.25 t = 2 pixels
    // down, which shows around the black tick bars on a black background.
    BrevoxaLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0, 0.25);
    const juce::Point<float> centre (250.0f, 256.0f);

    // Straight down, where no tick lies: the rows of the ring's black stroke.
    const auto onWhite = drawKnob (lf, slider, 500, 500, 0.5f, juce::Colours::white);
    int ringRows = 0;

    for (int y = 256 + 190; y < 256 + 220; ++y)
        ringRows += brightness (onWhite, 250.0f, (float) y) < 0.25f ? 1 : 0;

    // The tick ring, between the body's rim (radius 160) and the ring's shadow: only the glow is
    // lighter than the black background there.
    const auto onBlack = drawKnob (lf, slider, 500, 500, 0.5f, juce::Colours::black);
    int glowPixels = 0;

    for (int y = 0; y < onBlack.getHeight(); ++y)
        for (int x = 0; x < onBlack.getWidth(); ++x)
            if (const auto d = centre.getDistanceFrom ({ x + 0.5f, y + 0.5f }); d > 165.0f && d < 196.0f)
                glowPixels += onBlack.getPixelAt (x, y).getPerceivedBrightness() > 0.05f ? 1 : 0;

    struct Case
    {
        const char* label;
        int measured, lowest, highest;
    };

    const Case cases[] = {
        { "ring stroke rows, 0.5 t", ringRows, 3, 5 },
        { "glow pixels around the five ticks", glowPixels, 150, 400 },
    };

    for (const auto& c : cases)
    {
        EXPECT_GE (c.measured, c.lowest) << c.label;
        EXPECT_LE (c.measured, c.highest) << c.label;
    }
}

TEST (KnobDrawing, TickCounts)
{
    struct Case
    {
        const char* label;
        double minimum, maximum, interval;
        int ticks;
    };

    const Case cases[] = {
        { "interval a quarter of the range", 0.0, 1.0, 0.25, 5 },
        { "continuous", 0.0, 1.0, 0.0, 11 },
        { "interval half the range", 0.0, 1.0, 0.5, 3 },
        { "interval 0.02 of the range", 0.0, 1.0, 0.02, 51 },
        { "interval 0.019 of the range, the smallest kept", 0.0, 1.0, 0.019, 54 },
        { "interval 0.79 of the range, the largest kept", 0.0, 1.0, 0.79, 2 },
        { "interval below 0.019 of the range", 0.0, 1.0, 0.0189, 11 },
        { "interval above 0.79 of the range", 0.0, 1.0, 0.8, 11 },
        { "one step over the whole range", 0.0, 1.0, 1.0, 11 },
        { "range 0 to 2 in steps of 0.5", 0.0, 2.0, 0.5, 5 },
    };

    BrevoxaLookAndFeel lf;
    const juce::Point<float> centre (250.0f, 256.0f); // a 500 x 500 area: r = 200, t = 8
    const auto start = 1.2f * pi;
    const auto end = 2.8f * pi;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (c.minimum, c.maximum, c.interval);

        // Ticks reach from radius 192 inwards to 172; the ring lies at 204.
        const auto image = drawKnob (lf, slider, 500, 500, 0.5f, juce::Colours::white);
        EXPECT_EQ (countMarks (image, centre, 182.0f, start - 0.1f, end + 0.1f), c.ticks);
        EXPECT_EQ (countMarks (image, centre, 197.0f, start - 0.1f, end + 0.1f), 0) << "between the ticks and the ring";
    }

    // The two knobs of the window.
    TarnwickAudioProcessor processor;
    ParameterSlider blockSize;
    ParameterSlider fade;
    blockSize.attachToParameter (processor.blockSizeParam);
    fade.attachToParameter (processor.fadeOffsetParam);
    EXPECT_EQ (countMarks (drawKnob (lf, blockSize, 500, 500, 0.0f, juce::Colours::white), centre, 182.0f, start - 0.1f, end + 0.1f), 5);
    EXPECT_EQ (countMarks (drawKnob (lf, fade, 500, 500, 0.0f, juce::Colours::white), centre, 182.0f, start - 0.1f, end + 0.1f), 11);
}

TEST (KnobDrawing, TickBarsLieCounterClockwiseOfTheirRadialLine)
{
    BrevoxaLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0, 0.25);

    const auto image = drawKnob (lf, slider, 500, 500, 0.5f, juce::Colours::white);
    const juce::Point<float> centre (250.0f, 256.0f);
    const auto start = 1.2f * pi;
    const auto end = 2.8f * pi;

    // Glow bars are 0.707 t = 5.7 pixels wide, on the counter-clockwise side of each tick's line.
    for (const auto angle : { start, start + 0.5f * (end - start), end })
    {
        const auto ccw = along (centre, angle - 3.0f / 182.0f, 182.0f);
        const auto cw = along (centre, angle + 2.0f / 182.0f, 182.0f);
        EXPECT_LT (brightness (image, ccw.x, ccw.y), 0.2f) << angle;
        EXPECT_GT (brightness (image, cw.x, cw.y), 0.5f) << angle;
    }
}

TEST (KnobDrawing, ZeroLengthRangeGetsElevenTicks)
{
    BrevoxaLookAndFeel lf;
    const juce::Point<float> centre (250.0f, 256.0f);

    for (const auto interval : { 0.0, 0.1 })
    {
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (0.5, 0.5, interval);

        if (slider.getMaximum() > slider.getMinimum())
            GTEST_SKIP() << "the framework refused a zero-length range";

        const auto image = drawKnob (lf, slider, 500, 500, 0.0f, juce::Colours::white);
        EXPECT_EQ (countMarks (image, centre, 182.0f, 1.2f * pi - 0.1f, 2.8f * pi + 0.1f), 11) << interval;
    }
}

TEST (KnobDrawing, EmptyAreaDrawsNothing)
{
    BrevoxaLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    const juce::Colour background (0xff336699);

    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (0, 80), juce::Point<int> (110, 0) })
    {
        juce::Image image (juce::Image::ARGB, 120, 120, true);
        {
            juce::Graphics g (image);
            g.fillAll (background);
            g.setOrigin ({ 40, 40 });
            lf.drawRotarySlider (g, 0, 0, size.x, size.y, 0.5f, 1.2f * pi, 2.8f * pi, slider);
        }

        EXPECT_EQ (countPixelsNotOf (image, image.getBounds(), background, 0), 0) << size.toString();
    }
}
