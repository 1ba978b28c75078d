/*
 * Tests BrevoxaLookAndFeel's fonts, colours, default sans-serif typeface name and button drawing.
 * drawBackground and drawText call the look-and-feel's routines straight into images sized to a
 * button. inkBounds and opaqueColours reduce those images to the rectangle and the colours that
 * were drawn, which the tests compare with exact pixel rectangles and colours. One test changes
 * the shared default look-and-feel and checks that only the first BrevoxaLookAndFeel constructed
 * sets the default sans-serif typeface name.
 */
#include "EditorTestSupport.h"

#include <set>

using namespace tarnwick::editortest;

namespace
{
const juce::Colour parentColour { 0xffff00ff }; // shows where the button drawing leaves pixels alone
// Expected face colours for a toggled-on and a toggled-off button.
const juce::Colour faceOn { 0xff808080 };
const juce::Colour faceOff { 0xff484848 };
// Expected colour of the shadow rectangle offset behind the face.
const juce::Colour black { 0xff000000 };

/** A button drawn by the look-and-feel's background routine onto the parent colour. */
juce::Image drawBackground (BrevoxaLookAndFeel& lf, juce::TextButton& button, bool down)
{
    // At least 1 pixel each way, since an image cannot have a zero size.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, button.getWidth()), juce::jmax (1, button.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (parentColour);
    // A red base colour is passed, yet no expected pixel is red: the face colour comes from the
    // toggle state alone.
    lf.drawButtonBackground (g, button, juce::Colours::red, true, down);
    return image;
}

/** A button's text drawn by the look-and-feel onto a transparent image. */
juce::Image drawText (BrevoxaLookAndFeel& lf, juce::TextButton& button, bool down)
{
    // Starts fully transparent, so any pixel with non-zero alpha was drawn by the text routine.
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    lf.drawButtonText (g, button, true, down);
    return image;
}

/** Bounds of all pixels that are not fully transparent. */
juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    juce::Rectangle<int> found;
    bool any = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                // The first inked pixel starts the rectangle, and each later one widens it by
                // union.
                found = any ? found.getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
                any = true;
            }

    // An empty rectangle when nothing was drawn, which the tests use to detect missing text.
    return found;
}

/** The colours of fully covered pixels: the text colour where a glyph covers whole pixels. */
std::set<juce::uint32> opaqueColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getAlpha() == 255)
                colours.insert (p.getARGB());

    return colours;
}
} // namespace

TEST (BrevoxaLookAndFeel, FontsAndColours)
{
    BrevoxaLookAndFeel lf;
    juce::TextButton button ("x");

    for (const auto height : { 5, 35, 200 })
    {
        // The height is 18 whatever the button height, from 5 to 200.
        const auto font = lf.getTextButtonFont (button, height);
        EXPECT_EQ (font.getHeight(), 18.0f) << height;
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
    }

    juce::Label label;
    label.setFont (juce::Font (juce::FontOptions ("DejaVu Serif", 30.0f, juce::Font::bold | juce::Font::italic)));
    // Keeps the label's typeface and style but replaces its height with 18 * 0.8, which is
    // 14.400001 in float.
    const auto labelFont = lf.getLabelFont (label);
    EXPECT_EQ (labelFont.getHeight(), 14.400001f);
    EXPECT_EQ (labelFont.getHeight(), 18.0f * 0.8f);
    EXPECT_EQ (labelFont.getTypefaceName(), juce::String ("DejaVu Serif"));
    EXPECT_TRUE (labelFont.isBold());
    EXPECT_TRUE (labelFont.isItalic());

    // One colour of its own, on this instance only; every other colour is the framework's dark scheme.
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffa0a0a0));
    EXPECT_NE (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xffa0a0a0))
        << "the shared default look-and-feel keeps its value-box colour";

    juce::LookAndFeel_V4 darkScheme (juce::LookAndFeel_V4::getDarkColourScheme());
    // Every colour not set by this look-and-feel must match the framework's dark scheme.
    EXPECT_TRUE (lf.getCurrentColourScheme() == darkScheme.getCurrentColourScheme());

    for (const auto id : { (int) juce::ResizableWindow::backgroundColourId, (int) juce::TextButton::buttonColourId,
                           (int) juce::TextButton::buttonOnColourId, (int) juce::TextButton::textColourOffId,
                           (int) juce::Label::textColourId, (int) juce::Slider::textBoxOutlineColourId,
                           (int) juce::Slider::textBoxBackgroundColourId, (int) juce::Slider::rotarySliderFillColourId,
                           (int) juce::Slider::thumbColourId, (int) juce::PopupMenu::backgroundColourId })
        EXPECT_EQ (lf.findColour (id), darkScheme.findColour (id)) << juce::String::toHexString (id);
}

TEST (BrevoxaLookAndFeel, NamesTheDefaultSansSerifTypefaceOnceForTheModule)
{
    auto& shared = juce::LookAndFeel::getDefaultLookAndFeel();
    // A font with no typeface name, which resolves through the default sans-serif typeface.
    const juce::Font defaultFont (juce::FontOptions (14.0f));

    // A typeface set directly stays in use only while the name is not changed.
    auto marker = juce::Typeface::createSystemTypefaceFor (juce::Font (juce::FontOptions ("DejaVu Sans", 14.0f, juce::Font::plain)));
    ASSERT_NE (marker, nullptr) << "the set-up installs DejaVu Sans";

    // The name is set first, because setting a name afterwards would drop the typeface set
    // directly.
    shared.setDefaultSansSerifTypefaceName ("DejaVu Sans");
    shared.setDefaultSansSerifTypeface (marker);
    ASSERT_EQ (shared.getTypefaceForFont (defaultFont), marker);

    {
        // Constructing the first instance renames the default sans-serif typeface, which drops the
        // marker.
        BrevoxaLookAndFeel first;
    }
    EXPECT_NE (shared.getTypefaceForFont (defaultFont), marker) << "the first instance changed the name";

    // The marker is set again; a second instance must leave it in place.
    shared.setDefaultSansSerifTypeface (marker);
    {
        BrevoxaLookAndFeel second;
    }
    EXPECT_EQ (shared.getTypefaceForFont (defaultFont), marker) << "a later instance changes nothing";

    // Setting the name the first instance set does not drop the marker, which shows the name in
    // force is exactly this string.
    shared.setDefaultSansSerifTypefaceName ("Microsoft Sans Serif");
    EXPECT_EQ (shared.getTypefaceForFont (defaultFont), marker) << "the name in force is exactly this one";

    // Leave the module as an opened editor leaves it: the name set, and texts drawable.
    shared.setDefaultSansSerifTypeface (nullptr);
    BrevoxaLookAndFeel restore;
    const auto resolved = shared.getTypefaceForFont (defaultFont);
    ASSERT_NE (resolved, nullptr) << "unnamed fonts find a typeface";

    // Where the named typeface is installed it is used; elsewhere the platform's sans-serif.
    const auto named = juce::Typeface::createSystemTypefaceFor (juce::Font (juce::FontOptions ("Microsoft Sans Serif", 14.0f, juce::Font::plain)));
    const auto platformSans = juce::Font::getDefaultTypefaceForFont (defaultFont);
    ASSERT_NE (platformSans, nullptr);
    // The named typeface if it is installed, and otherwise the platform's sans-serif.
    EXPECT_EQ (resolved->getName(), named != nullptr ? juce::String ("Microsoft Sans Serif") : platformSans->getName());
}

TEST (BrevoxaLookAndFeel, ButtonBackgroundRectangles)
{
    struct Case
    {
        const char* label;
        int w, h;
        bool down, toggled, enabled;
        juce::Rectangle<int> shadow, face;
    };

    // The face and the shadow are each (w - 2) by (h - 2): the shadow sits at (2, 2), and the face
    // at (0, 0), or at (1, 1) when pressed. A 3 x 3 button leaves 1 x 1, and below 3 in either
    // direction nothing is drawn.
    const Case cases[] = {
        { "editor button, up, off", 140, 35, false, false, true, { 2, 2, 138, 33 }, { 0, 0, 138, 33 } },
        { "editor button, up, on", 140, 35, false, true, true, { 2, 2, 138, 33 }, { 0, 0, 138, 33 } },
        { "editor button, pressed, off", 140, 35, true, false, true, { 2, 2, 138, 33 }, { 1, 1, 138, 33 } },
        { "editor button, pressed, on", 140, 35, true, true, true, { 2, 2, 138, 33 }, { 1, 1, 138, 33 } },
        { "disabled, on: face follows the toggle state", 140, 35, false, true, false, { 2, 2, 138, 33 }, { 0, 0, 138, 33 } },
        { "3 x 3", 3, 3, false, true, true, { 2, 2, 1, 1 }, { 0, 0, 1, 1 } },
        { "2 pixels wide: nothing drawn", 2, 20, false, true, true, {}, {} },
        { "2 pixels high: nothing drawn", 20, 2, true, false, true, {}, {} },
        { "1 x 1: nothing drawn", 1, 1, false, false, true, {}, {} },
    };

    BrevoxaLookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::TextButton button ("Text");
        button.setSize (c.w, c.h);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        const auto image = drawBackground (lf, button, c.down);
        const auto face = c.toggled ? faceOn : faceOff;
        int wrong = 0;

        for (int y = 0; y < c.h; ++y)
        {
            for (int x = 0; x < c.w; ++x)
            {
                // The face is drawn over the shadow, so a pixel inside both must have the face
                // colour.
                const auto expected = c.face.contains (x, y) ? face : (c.shadow.contains (x, y) ? black : parentColour);

                // Every wrong pixel is counted, but only the first five are reported.
                if (image.getPixelAt (x, y) != expected && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << image.getPixelAt (x, y).toDisplayString (true)
                                  << ", expected " << expected.toDisplayString (true);
            }
        }

        EXPECT_EQ (wrong, 0);
    }
}

TEST (BrevoxaLookAndFeel, ButtonTextIsDrawnInItsAreaAndColour)
{
    struct Case
    {
        const char* label;
        bool toggled, enabled, down;
        juce::Colour text;
        juce::Rectangle<int> area;
    };

    // Enabled text is light grey when off and white when on. Disabled text is 0xa0a0a0 whatever
    // the toggle state. Pressing moves the allowed area by 2 pixels.
    const Case cases[] = {
        { "off", false, true, false, juce::Colour (0xffb0b0b0), { 11, 5, 120, 23 } },
        { "on", true, true, false, juce::Colour (0xffffffff), { 11, 5, 120, 23 } },
        { "disabled and on", true, false, false, juce::Colour (0xffa0a0a0), { 11, 5, 120, 23 } },
        { "disabled and off", false, false, false, juce::Colour (0xffa0a0a0), { 11, 5, 120, 23 } },
        { "pressed", false, true, true, juce::Colour (0xffb0b0b0), { 13, 7, 120, 23 } },
    };

    BrevoxaLookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::TextButton button ("Quarter Speed");
        button.setSize (140, 35);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        const auto image = drawText (lf, button, c.down);
        const auto ink = inkBounds (image);
        const auto colours = opaqueColours (image);

        ASSERT_FALSE (ink.isEmpty()) << "the text is drawn";
        EXPECT_TRUE (c.area.contains (ink)) << ink.toString() << " within " << c.area.toString();
        // A single opaque colour shows that the text is drawn in one flat colour.
        EXPECT_EQ (colours.size(), 1u);
        EXPECT_EQ (colours.count (c.text.getARGB()), 1u) << "text colour " << c.text.toDisplayString (true);
    }

    // Pressing moves the text by 2 pixels right and down.
    juce::TextButton button ("Blend");
    button.setSize (140, 35);
    const auto up = inkBounds (drawText (lf, button, false));
    const auto down = inkBounds (drawText (lf, button, true));
    EXPECT_TRUE (sameRectangle (down, up.translated (2, 2)));

    // Connected on the left, the left indent shrinks from 10 to 2 + 17 / 4 = 6 pixels: the text
    // area widens by 4 pixels to the left and its centre moves 2 pixels left.
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    const auto connected = inkBounds (drawText (lf, button, false));
    // The text's centre moves 2 pixels left as its area widens by 4 pixels on the left.
    EXPECT_TRUE (sameRectangle (connected, up.translated (-2, 0)));
}

TEST (BrevoxaLookAndFeel, NoTextWhereTheIndentsTakeTheWholeWidth)
{
    BrevoxaLookAndFeel lf;

    struct Case
    {
        int w;
        bool drawn;
    };

    // Indent min(11, 2 + corner / 2) on each side: 8 pixels leave no width, 10 leave 2.
    for (const auto c : { Case { 8, false }, Case { 10, true } })
    {
        juce::TextButton button ("W");
        button.setSize (c.w, 35);
        // An 8-pixel button loses its whole width to the indents, so no glyph is drawn; a 10-pixel
        // button keeps 2 pixels for the text.
        EXPECT_EQ (! inkBounds (drawText (lf, button, false)).isEmpty(), c.drawn) << c.w;
        // The face is drawn even where there is no room for text.
        EXPECT_EQ (drawBackground (lf, button, false).getPixelAt (0, 0), faceOff) << "background still drawn";
    }
}
