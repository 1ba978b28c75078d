#include "EditorTestSupport.h"

using namespace tarnwick::editortest;

namespace
{
const juce::Colour background { 0xff101820 };
const juce::Colour titleBar { 0xff000000 };

/** The brightest pixel of an area, by the sum of its channels. */
juce::Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best (0xff000000);
    int bestSum = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getRed() + p.getGreen() + p.getBlue() > bestSum)
            {
                best = p;
                bestSum = p.getRed() + p.getGreen() + p.getBlue();
            }

    return best;
}

/** Checks that text drawn over a plain colour lies in its strip, centred about a given x. */
void expectTextCentred (const juce::Image& image, juce::Rectangle<int> strip, juce::Colour plain, float centreX, const char* label)
{
    SCOPED_TRACE (label);
    const auto ink = boundsOfPixelsNotOf (image, strip.expanded (4, 2).getIntersection (image.getBounds()), plain);
    ASSERT_FALSE (ink.isEmpty()) << "the text is drawn";
    EXPECT_GT (ink.getWidth(), 20);
    EXPECT_TRUE (strip.expanded (1, 2).contains (ink)) << ink.toString() << " within " << strip.toString();
    EXPECT_NEAR ((float) ink.getX() + (float) ink.getWidth() * 0.5f, centreX, 2.0f);
}

/** The outline bounds of a text set in the default typeface at the given height: the ink that the
    text leaves when drawn at that height, before anti-aliasing. */
juce::Rectangle<float> outlineBoundsOf (const juce::String& text, float fontHeight)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (juce::FontOptions (fontHeight)), text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds();
}
} // namespace

TEST (EditorPainting, BackgroundTitleBarAndTexts)
{
    EditorFixture f;
    f.editor->timerCallback();
    const auto image = snapshotOf (*f.editor);
    ASSERT_EQ (image.getWidth(), 370);
    ASSERT_EQ (image.getHeight(), 270);

    // Title bar: black, 370 x 25, apart from the title.
    for (const auto p : { juce::Point<int> (0, 0), juce::Point<int> (369, 0), juce::Point<int> (0, 24), juce::Point<int> (369, 24), juce::Point<int> (3, 12) })
        EXPECT_TRUE (pixelIs (image, p.x, p.y, titleBar)) << p.toString();

    // Background below the bar, left of the buttons, between them and below the last one.
    for (const auto p : { juce::Point<int> (0, 25), juce::Point<int> (369, 25), juce::Point<int> (5, 100), juce::Point<int> (80, 112),
                          juce::Point<int> (80, 262), juce::Point<int> (365, 260), juce::Point<int> (369, 269), juce::Point<int> (200, 60) })
        EXPECT_TRUE (pixelIs (image, p.x, p.y, background)) << p.toString();

    // Texts, centred 3.5 pixels right of the window's centre line: title, version line, captions.
    expectTextCentred (image, { 7, 6, 363, 14 }, titleBar, 188.5f, "title");
    const auto titleInk = brightestIn (image, { 7, 6, 363, 14 });
    EXPECT_LE (titleInk.getRed(), 0xd0);
    EXPECT_GE (titleInk.getRed(), 0xc0) << "title in 0xd0d0d0";

    expectTextCentred (image, { 7, 27, 363, 14 }, background, 188.5f, "version line");
    const auto versionInk = brightestIn (image, { 7, 27, 363, 14 });
    EXPECT_LE (versionInk.getBlue(), 0x80);
    EXPECT_GE (versionInk.getBlue(), 0x70) << "version line in 0x707880";
    EXPECT_LE (versionInk.getRed(), 0x70);

    // Captions: white text over each knob; the knobs, drawn later, cover the lower 6 rows.
    EXPECT_EQ (brightestIn (image, { 160, 70, 195, 10 }), juce::Colour (0xffffffff)) << "captions in white";
}

TEST (EditorPainting, TextsAreDrawnAtTheirHeights)
{
    EditorFixture f;
    f.editor->timerCallback();
    const auto image = snapshotOf (*f.editor);

    struct Case
    {
        const char* label;
        juce::String text;
        float fontHeight;
        juce::Rectangle<int> searched; // holds the text and nothing else drawn
        juce::Colour plain;
    };

    const auto versionLine = juce::String ("version 307 - ") + TARNWICK_VENDOR_URL;

    const Case cases[] = {
        { "title", "Brevoxa's Tarnwick", 14.0f, { 0, 0, 370, 25 }, titleBar },
        { "version line", versionLine, 12.5f, { 0, 25, 370, 22 }, background },
        { "Block Size caption", "Block Size", 14.0f, { 156, 58, 102, 34 }, background },
        { "Fade Offset caption", "Fade Offset", 14.0f, { 258, 58, 102, 34 }, background },
    };

    // The ink covers the outline and at most one partly covered pixel more on each side. A text
    // drawn 1.5 pixels higher than its height is already more than a pixel taller and many pixels
    // wider than that.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto ink = boundsOfPixelsNotOf (image, c.searched, c.plain);
        const auto outline = outlineBoundsOf (c.text, c.fontHeight);
        ASSERT_FALSE (ink.isEmpty());
        SCOPED_TRACE ("ink " + ink.toString() + ", outline " + outline.toString());

        EXPECT_GE ((float) ink.getHeight(), outline.getHeight());
        EXPECT_LE ((float) ink.getHeight(), outline.getHeight() + 2.0f);
        EXPECT_GE ((float) ink.getWidth(), outline.getWidth());
        EXPECT_LE ((float) ink.getWidth(), outline.getWidth() + 2.0f);
    }
}

TEST (EditorPainting, CaptionsCentredOverTheirKnobs)
{
    EditorFixture f;
    auto& e = *f.editor;

    struct Case
    {
        ParameterSlider* knob;
        juce::Rectangle<int> strip;
        const char* label;
    };

    for (const auto& c : { Case { &e.blockSizeKnob, { 160, 70, 110, 16 }, "Block Size" }, Case { &e.fadeOffsetKnob, { 245, 70, 110, 16 }, "Fade Offset" } })
    {
        juce::Image image (juce::Image::ARGB, 370, 270, true);
        {
            juce::Graphics g (image);
            g.fillAll (background);
            g.setColour (juce::Colours::white);
            g.setFont (14.0f);
            e.drawSliderCaption (g, *c.knob);
        }

        expectTextCentred (image, c.strip, background, (float) c.strip.getCentreX(), c.label);
    }

    // A knob bound to no parameter gets no caption.
    ParameterSlider unbound;
    unbound.setBounds (160, 80, 110, 100);
    juce::Image image (juce::Image::ARGB, 370, 270, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        e.drawSliderCaption (g, unbound);
    }
    EXPECT_EQ (countPixelsNotOf (image, image.getBounds(), juce::Colour (0x00000000), 0), 0);
}

TEST (EditorPainting, ButtonFacesFollowTheSwitches)
{
    EditorFixture f;
    auto& e = *f.editor;
    f.processor.halfSpeedParam->setValueNotifyingHost (1.0f);
    e.timerCallback();
    const auto image = snapshotOf (e);

    struct Case
    {
        int button;
        juce::Colour face;
        juce::Colour text;
    };

    const Case cases[] = {
        { 0, juce::Colour (0xff484848), juce::Colour (0xffb0b0b0) },
        { 1, juce::Colour (0xff808080), juce::Colour (0xffffffff) },
        { 2, juce::Colour (0xff484848), juce::Colour (0xffb0b0b0) },
        { 3, juce::Colour (0xff484848), juce::Colour (0xffb0b0b0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (e.buttons[(size_t) c.button]->getButtonText());
        const auto top = 70 + 50 * c.button;

        // Face (15, top, 138, 33); black band on the right and bottom; corners left alone.
        EXPECT_TRUE (pixelIs (image, 15, top, c.face));
        EXPECT_TRUE (pixelIs (image, 152, top + 32, c.face));
        EXPECT_TRUE (pixelIs (image, 153, top + 10, juce::Colours::black));
        EXPECT_TRUE (pixelIs (image, 154, top + 34, juce::Colours::black));
        EXPECT_TRUE (pixelIs (image, 30, top + 33, juce::Colours::black));
        EXPECT_TRUE (pixelIs (image, 154, top, background));
        EXPECT_TRUE (pixelIs (image, 15, top + 34, background));

        // The text is drawn in the text area (26, top + 5, 120, 23), in its colour.
        EXPECT_EQ (brightestIn (image, { 26, top + 5, 120, 23 }), c.text);
        EXPECT_GT (countPixelsNotOf (image, { 26, top + 5, 120, 23 }, c.face, 8), 50);
    }
}

TEST (EditorPainting, PressedButtonMovesRightAndDown)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.noiseButton.setState (juce::Button::buttonDown);
    const auto image = snapshotOf (e);

    // Face (16, 71, 138, 33); the top row and left column of the button show the background.
    EXPECT_TRUE (pixelIs (image, 15, 80, background));
    EXPECT_TRUE (pixelIs (image, 80, 70, background));
    EXPECT_TRUE (pixelIs (image, 16, 71, juce::Colour (0xff484848)));
    EXPECT_TRUE (pixelIs (image, 153, 103, juce::Colour (0xff484848)));
    EXPECT_TRUE (pixelIs (image, 154, 80, juce::Colours::black));
    EXPECT_TRUE (pixelIs (image, 80, 104, juce::Colours::black));
    EXPECT_TRUE (pixelIs (image, 154, 71, background));

    e.noiseButton.setState (juce::Button::buttonNormal);
    const auto upImage = snapshotOf (e);
    const auto upInk = boundsOfPixelsNotOf (upImage, { 26, 75, 120, 23 }, juce::Colour (0xff484848));
    const auto downInk = boundsOfPixelsNotOf (image, { 26, 75, 122, 25 }, juce::Colour (0xff484848));
    EXPECT_TRUE (sameRectangle (downInk, upInk.translated (2, 2))) << "the text moves 2 pixels";
}

TEST (EditorPainting, KnobsAndValueBoxes)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.timerCallback();
    const auto image = snapshotOf (e);

    // Knob bodies at each knob's centre (55, 46), 6 pixels below the middle of its dial area: grey.
    for (const auto centre : { juce::Point<int> (160 + 55, 80 + 46), juce::Point<int> (245 + 55, 80 + 46) })
    {
        const auto p = image.getPixelAt (centre.x, centre.y);
        EXPECT_EQ (p.getRed(), p.getBlue()) << centre.toString();
        EXPECT_GT (p.getRed(), 0x70) << centre.toString();
        EXPECT_LT (p.getRed(), 0xa0) << centre.toString();
    }

    // The value boxes show the parameters' texts in 0x909090: grey ink, never brighter than that;
    // thin glyphs (as in "1 ms") may not reach full coverage on any pixel.
    EXPECT_EQ (valueBoxText (e.blockSizeKnob), juce::String ("8th"));
    EXPECT_EQ (valueBoxText (e.fadeOffsetKnob), juce::String (f.processor.fadeOffsetParam->valueToText (0.31f)));

    for (const auto box : { juce::Rectangle<int> (165, 160, 100, 20), juce::Rectangle<int> (250, 160, 100, 20) })
    {
        EXPECT_GT (countPixelsNotOf (image, box, background, 8), 20) << box.toString();
        const auto ink = brightestIn (image, box);
        EXPECT_EQ (ink.getRed(), ink.getGreen()) << box.toString();
        EXPECT_EQ (ink.getGreen(), ink.getBlue()) << box.toString();
        EXPECT_LE (ink.getRed(), 0x90) << box.toString();
        EXPECT_GE (ink.getRed(), 0x80) << box.toString();
    }
}
