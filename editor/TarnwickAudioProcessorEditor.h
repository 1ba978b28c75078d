#pragma once

#include "editor/BrevoxaLookAndFeel.h"
#include "editor/ParameterSlider.h"
#include "engine/TarnwickAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The product's window: a fixed 370 x 270 panel with a title bar, a version line, a column of
    four toggle buttons for the switches and two knobs for "Block Size" and "Fade Offset".

    The controls hold no settings of their own: every 33 ms the timer copies the parameters into
    them, and the user's clicks and knob moves are written into the parameters. Everything here
    runs on the message thread.
*/
class TarnwickAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Slider::Listener,
                                     public juce::Button::Listener,
                                     public juce::Timer
{
public:
    explicit TarnwickAudioProcessorEditor (TarnwickAudioProcessor& owner);
    ~TarnwickAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A knob moved through the user: writes its value into its parameter and asks the audio
        thread to read the parameters again and to resynchronise its blocks. */
    void sliderValueChanged (juce::Slider* slider) override;

    /** A click on one of the switch buttons, or, with no button, a resynchronisation of all four
        buttons from their parameters. A click switches the parameter over only when the button
        shows the parameter's state; switching "Half Speed" or "Quarter Speed" on switches the
        other off. */
    void buttonClicked (juce::Button* button) override;

    /** Copies the parameters into the knobs and buttons and repaints. */
    void timerCallback() override;

    /** Draws the name of the knob's parameter in a strip over the knob. */
    void drawSliderCaption (juce::Graphics& g, ParameterSlider& knob);

    /** Milliseconds between two refreshes from the parameters. */
    static constexpr int refreshIntervalMs = 33;

    juce::TextButton noiseButton;
    juce::TextButton halfSpeedButton;
    juce::TextButton quarterSpeedButton;
    juce::TextButton blendButton;

    /** The switch buttons in button order; index i shows the processor's buttonParams[i]. */
    std::vector<juce::TextButton*> buttons;

    ParameterSlider blockSizeKnob;
    ParameterSlider fadeOffsetKnob;

    TarnwickAudioProcessor& productProcessor;

    BrevoxaLookAndFeel editorLookAndFeel;

    const float leftMargin;
    const float topMargin;
    const float fontHeight;
    const float buttonWidth;
    const float buttonHeight;
    const float buttonGap;

private:
    void raiseProcessorFlags();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnwickAudioProcessorEditor)
};
