#include "editor/BrevoxaLookAndFeel.h"

namespace
{
const juce::Colour buttonShadowColour { 0xff000000 };
const juce::Colour buttonFaceOnColour { 0xff808080 };
const juce::Colour buttonFaceOffColour { 0xff484848 };
const juce::Colour buttonTextOnColour { 0xffffffff };
const juce::Colour buttonTextOffColour { 0xffb0b0b0 };
const juce::Colour buttonTextDisabledColour { 0xffa0a0a0 };

const juce::Colour tickGlowShadowColour { 0x40ffffff };
const juce::Colour tickGlowColour { 0xff000000 };
const juce::Colour tickColour { 0x50000000 };
const juce::Colour ringColour { 0xff000000 };
const juce::Colour ringShadowColour { 0x50000000 };
const juce::Colour bodyShadowColour { 0xff000000 };
const juce::Colour bodyUpperRimColour { 0xffffffff };
const juce::Colour bodyLowerRimColour { 0xff000000 };
const juce::Colour bodyUpperColour { 0xffa0a0a0 };
const juce::Colour bodyLowerColour { 0xff707070 };
const juce::Colour pointerShadowColour { 0xff000000 };
const juce::Colour pointerColour { 0xfff0f0f0 };

/** Shadows work in whole pixels: a radius never below 1, values truncated toward zero. */
int shadowRadius (double v)
{
    return juce::jmax (1, (int) v);
}
} // namespace

BrevoxaLookAndFeel::BrevoxaLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffa0a0a0));

    // Fonts that name no typeface resolve through the framework's default look-and-feel, so this
    // sets the typeface of every text in the module. The framework only acts (and clears its
    // typeface cache) when the name changes, so later editors change nothing.
    auto& moduleDefault = juce::LookAndFeel::getDefaultLookAndFeel();
    moduleDefault.setDefaultSansSerifTypefaceName (defaultSansSerifName);

   #if ! JUCE_WINDOWS
    // Outside Windows the named typeface is usually not installed, and the framework would then
    // find no typeface at all for unnamed fonts and draw no text. There the framework's own
    // platform default for sans-serif text stands in for it, set once: while it is set, the
    // lookup succeeds and later editors leave it (and the typeface cache) alone.
    const juce::Font unnamed { juce::FontOptions {} };

    if (moduleDefault.getTypefaceForFont (unnamed) == nullptr)
        moduleDefault.setDefaultSansSerifTypeface (juce::Font::getDefaultTypefaceForFont (unnamed));
   #endif
}

BrevoxaLookAndFeel::~BrevoxaLookAndFeel() = default;

void BrevoxaLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour&,
                                               bool,
                                               bool shouldDrawButtonAsDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    const auto x0 = juce::jmin (w, 2);
    const auto y0 = juce::jmin (h, 2);

    g.setColour (buttonShadowColour);
    g.fillRect (x0, y0, w - x0, h - y0);

    const auto d = shouldDrawButtonAsDown ? -1 : -2;

    g.setColour (button.getToggleState() ? buttonFaceOnColour : buttonFaceOffColour);
    g.fillRect (x0 + d, y0 + d, w - x0, h - y0);
}

juce::Font BrevoxaLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (juce::FontOptions (baseFontHeight));
}

void BrevoxaLookAndFeel::drawButtonText (juce::Graphics& g,
                                         juce::TextButton& button,
                                         bool,
                                         bool shouldDrawButtonAsDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    const auto font = getTextButtonFont (button, h);
    g.setFont (font);

    if (! button.isEnabled())
        g.setColour (buttonTextDisabledColour);
    else
        g.setColour (button.getToggleState() ? buttonTextOnColour : buttonTextOffColour);

    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (w, h) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto textWidth = w - leftIndent - rightIndent;
    const auto offset = shouldDrawButtonAsDown ? 3 : 1;

    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(),
                          leftIndent + offset,
                          yIndent + offset,
                          textWidth,
                          h - yIndent * 2 - 4,
                          juce::Justification::centred,
                          2);
}

juce::Font BrevoxaLookAndFeel::getLabelFont (juce::Label& label)
{
    auto font = label.getFont();
    font.setHeight (baseFontHeight * 0.8f);
    return font;
}

void BrevoxaLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                           int x,
                                           int y,
                                           int width,
                                           int height,
                                           float sliderPosProportional,
                                           float rotaryStartAngle,
                                           float rotaryEndAngle,
                                           juce::Slider& slider)
{
    const auto r = juce::jmin (0.4 * width, 0.4 * height);
    const auto t = 0.04 * r;
    const auto cx = x + 0.5 * width;
    const auto cy = y + 0.5 * height + 6.0;
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const auto len = (float) (0.1 * r);

    drawTickMarks (g, slider, rotaryStartAngle, rotaryEndAngle, r, t, cx, cy, len, true);
    drawTickMarks (g, slider, rotaryStartAngle, rotaryEndAngle, r, t, cx, cy, len, false);

    // Ring, with a soft upward shadow drawn over it and the ticks.
    juce::Path ring;
    ring.addEllipse ((float) (cx - 1.02 * r), (float) (cy - 1.02 * r), (float) (2.04 * r), (float) (2.04 * r));
    g.setColour (ringColour);
    g.strokePath (ring, juce::PathStrokeType ((float) (0.5 * t), juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    juce::DropShadow (ringShadowColour, shadowRadius (0.5 * t), { 0, -(int) t }).drawForPath (g, ring);

    // Body: a shadowed disc, lit from above, with a white rim at the top and a black one below.
    const juce::Rectangle<float> bodyArea ((float) (cx - 0.8 * r), (float) (cy - 0.8 * r), (float) (1.6 * r), (float) (1.6 * r));
    juce::Path body;
    body.addEllipse (bodyArea);
    juce::DropShadow (bodyShadowColour, shadowRadius (t), { 0, (int) t }).drawForPath (g, body);

    g.setColour (bodyUpperRimColour);
    g.fillEllipse (bodyArea.translated (0.0f, -1.0f));
    g.setColour (bodyLowerRimColour);
    g.fillEllipse (bodyArea.translated (0.0f, 1.0f));
    g.setGradientFill (juce::ColourGradient (bodyUpperColour,
                                             (float) cx,
                                             (float) (cy - 0.6 * r),
                                             bodyLowerColour,
                                             (float) cx,
                                             (float) (cy + r + 0.1),
                                             true));
    g.fillEllipse (bodyArea);

    // Pointer: a bar pointing up from the centre, turned to the value's angle.
    juce::Path pointer;
    pointer.addRectangle ((float) (-1.5 * t), (float) (2.0 * t - 0.8 * r), (float) (3.0 * t), (float) (0.4 * r));
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated ((float) cx, (float) cy));
    juce::DropShadow (pointerShadowColour, shadowRadius (0.5 * t), { 0, (int) t }).drawForPath (g, pointer);
    g.setColour (pointerColour);
    g.fillPath (pointer);
}

void BrevoxaLookAndFeel::drawTickMarks (juce::Graphics& g,
                                        juce::Slider& slider,
                                        float rotaryStartAngle,
                                        float rotaryEndAngle,
                                        double r,
                                        double t,
                                        double cx,
                                        double cy,
                                        double len,
                                        bool glow)
{
    auto step = (float) (slider.getInterval() / (slider.getMaximum() - slider.getMinimum()));

    // Continuous sliders, very fine or very coarse steps, and a range of length zero (an infinite
    // or undefined quotient) all get the fallback of eleven ticks.
    if (! (step >= 0.019f && step <= 0.79f))
        step = 0.1f;

    const auto tw = (float) ((glow ? 0.707f : 0.4f) * t);

    for (float s = 0.0f; s <= 1.01f; s += step)
    {
        juce::Path bar;
        bar.addRectangle (-tw, (float) -(r - t), tw, (float) len);
        bar.applyTransform (juce::AffineTransform::rotation (rotaryStartAngle + (rotaryEndAngle - rotaryStartAngle) * s)
                                .translated ((float) cx, (float) cy));

        if (glow)
        {
            juce::DropShadow (tickGlowShadowColour, shadowRadius (0.1f * t), { 0, (int) (0.25 * t) }).drawForPath (g, bar);
            g.setColour (tickGlowColour);
        }
        else
        {
            g.setColour (tickColour);
        }

        g.fillPath (bar);
    }
}
