#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The maker's drawing style: fonts of text buttons and labels, flat shadowed button faces that
    follow the toggle state, and rotary knobs with tick marks, a shadowed ring and body and a
    turning pointer. Everything else is the framework's dark V4 style.

    Constructing one names "Microsoft Sans Serif" as the default sans-serif typeface of the
    framework's default look-and-feel, for the whole module. Where no typeface of that name is
    installed (outside Windows), the framework's platform default sans-serif typeface is set as
    the default typeface instead, so that the texts are still drawn.
*/
class BrevoxaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BrevoxaLookAndFeel();
    ~BrevoxaLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    void drawButtonText (juce::Graphics& g,
                         juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    juce::Font getLabelFont (juce::Label& label) override;

    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;

    /** Draws one tick mark for each step of the slider's range around the knob: bars of length
        len reaching inwards from radius r - t, turned from the start to the end angle. The glow
        pass draws wider black bars with a faint light shadow, the second pass narrower grey ones. */
    void drawTickMarks (juce::Graphics& g,
                        juce::Slider& slider,
                        float rotaryStartAngle,
                        float rotaryEndAngle,
                        double r,
                        double t,
                        double cx,
                        double cy,
                        double len,
                        bool glow);

    /** The typeface that the constructor names as the framework's default sans-serif typeface. */
    static constexpr const char* defaultSansSerifName = "Microsoft Sans Serif";

    /** Height of the text-button font; label fonts get 0.8 of it. */
    float baseFontHeight = 18.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevoxaLookAndFeel)
};
