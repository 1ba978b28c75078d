/*
 * Shows the plug-in's window: four toggle buttons and two knobs, each bound to a processor
 * parameter, under a title bar with the product name and a version line. Edits flow one way. Knob
 * moves and button clicks write the parameters with listener notification and raise the
 * processor's two flags, and the editor keeps no copy of any state. A timer copies the parameters
 * back into the knobs and buttons, so changes made by the host show up too. The buttons list and
 * the processor's buttonParams are matched by index, so both must keep the same order.
 */
#include "editor/TarnwickAudioProcessorEditor.h"

#ifndef TARNWICK_VENDOR_URL
 #error "TARNWICK_VENDOR_URL must be defined by the build"
#endif

namespace
{
const juce::Colour backgroundColour { 0xff101820 };
const juce::Colour captionColour { 0xffffffff };
const juce::Colour titleBarColour { 0xff000000 };
const juce::Colour versionColour { 0xff707880 };
const juce::Colour titleColour { 0xffd0d0d0 };

constexpr float versionFontHeight = 12.5f;

/** Writes a parameter as the framework's setValueNotifyingHost does, without a change gesture. */
void setParameterNotifying (juce::AudioProcessorParameter& parameter, float value)
{
    // setValue alone stores the value quietly; the second call passes the same value on to the
    // parameter's listeners.
    parameter.setValue (value);
    parameter.sendValueChangedMessageToListeners (value);
}
} // namespace

TarnwickAudioProcessorEditor::TarnwickAudioProcessorEditor (TarnwickAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      buttons { &noiseButton, &halfSpeedButton, &quarterSpeedButton, &blendButton },
      productProcessor (owner),
      leftMargin (15.0f),
      topMargin (70.0f),
      fontHeight (14.0f),
      buttonWidth (140.0f),
      buttonHeight (35.0f),
      buttonGap (15.0f)
{
    // The first resized() lays out the buttons and shows their parameters' states.
    setSize (370, 270);

    // The knobs sit right of the button column, at x = 15 + 140 + 5 = 160 and x = 15 + 140 + 90 =
    // 245, both at y = 70 + 10 = 80.
    blockSizeKnob.setBounds ((int) (leftMargin + buttonWidth + 5.0f), (int) (topMargin + 10.0f), 110, 100);
    fadeOffsetKnob.setBounds ((int) (leftMargin + buttonWidth + 90.0f), (int) (topMargin + 10.0f), 110, 100);

    // Binding reads each knob's range and steps from its parameter, so both parameter pointers
    // must be valid here and outlive the knobs.
    blockSizeKnob.attachToParameter (productProcessor.blockSizeParam);
    fadeOffsetKnob.attachToParameter (productProcessor.fadeOffsetParam);

    blockSizeKnob.addListener (this);
    fadeOffsetKnob.addListener (this);

    noiseButton.setButtonText ("Noise & Clicks");
    halfSpeedButton.setButtonText ("Half Speed");
    halfSpeedButton.setTooltip ("Use this to check high frequency content");
    quarterSpeedButton.setButtonText ("Quarter Speed");
    quarterSpeedButton.setTooltip ("Use this to check very high frequency content");
    blendButton.setButtonText ("Blend");
    blendButton.setTooltip ("Enable blending algorithm for low speed");

    // Clicking does not toggle a button by itself: the toggle states follow the parameters.
    for (auto* button : buttons)
    {
        button->setToggleable (true);
        addAndMakeVisible (button);
        button->addListener (this);
    }

    addAndMakeVisible (blockSizeKnob);
    addAndMakeVisible (fadeOffsetKnob);

    if (&getLookAndFeel() != &editorLookAndFeel)
        setLookAndFeel (&editorLookAndFeel);

    startTimer (refreshIntervalMs);
}

TarnwickAudioProcessorEditor::~TarnwickAudioProcessorEditor()
{
    // Stopped first so that no refresh runs while the editor is being torn down.
    stopTimer();

    // Detach before the members go: the look-and-feel member is destroyed before the children.
    setLookAndFeel (nullptr);
}

void TarnwickAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    g.setColour (captionColour);
    g.setFont (fontHeight);
    drawSliderCaption (g, blockSizeKnob);
    drawSliderCaption (g, fadeOffsetKnob);

    g.setColour (titleBarColour);
    // The title bar is 14 + 11 = 25 pixels tall: the title is drawn at y = 6 inside it, and the
    // version line at y = 27 just below it.
    g.fillRect (0, 0, getWidth(), (int) (fontHeight + 11.0f));

    const auto versionLine = juce::String::formatted ("version %d - ", juce::AudioProcessorBrevoxa::pluginVersionNumber) + TARNWICK_VENDOR_URL;
    g.setColour (versionColour);
    g.setFont (versionFontHeight);
    g.drawFittedText (versionLine, juce::Rectangle<int> (7, 27, getWidth() - 7, (int) fontHeight), juce::Justification::centred, 1);

    g.setColour (titleColour);
    g.setFont (fontHeight);
    g.drawFittedText ("Brevoxa's Tarnwick", juce::Rectangle<int> (7, 6, getWidth() - 7, (int) fontHeight), juce::Justification::centred, 1);
}

void TarnwickAudioProcessorEditor::drawSliderCaption (juce::Graphics& g, ParameterSlider& knob)
{
    if (knob.boundParameter == nullptr)
        return;

    // The caption box starts 10 pixels above the knob's top and is 16 pixels high, so it overlaps
    // the knob's upper edge.
    g.drawFittedText (knob.boundParameter->getName (1024),
                      juce::Rectangle<int> (knob.getX(), knob.getY() - 10, knob.getWidth(), 16),
                      juce::Justification::centred,
                      1);
}

void TarnwickAudioProcessorEditor::resized()
{
    // Button i has its top at 70 + i × (35 + 15), giving 70, 120, 170 and 220, so the last one
    // ends at 255 inside the 270-pixel window.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds ((int) leftMargin,
                               (int) (topMargin + (float) i * (buttonHeight + buttonGap)),
                               (int) buttonWidth,
                               (int) buttonHeight);

    // A null button writes no parameter and raises no flag; it only makes the toggle states match
    // the parameters.
    buttonClicked (nullptr);
}

void TarnwickAudioProcessorEditor::timerCallback()
{
    // dontSendNotification keeps sliderValueChanged from firing, so a refresh never writes back to
    // the parameters or raises the flags.
    blockSizeKnob.setValue (productProcessor.blockSizeParam->get(), juce::dontSendNotification);
    fadeOffsetKnob.setValue (productProcessor.fadeOffsetParam->get(), juce::dontSendNotification);

    buttonClicked (nullptr);

    repaint();
}

void TarnwickAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    // Only ParameterSlider knobs carry a bound parameter; any other slider is ignored.
    auto* knob = dynamic_cast<ParameterSlider*> (slider);

    if (knob == nullptr || knob->boundParameter == nullptr)
        return;

    setParameterNotifying (*knob->boundParameter, (float) knob->getValue());
    raiseProcessorFlags();
}

void TarnwickAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    auto& switches = productProcessor.buttonParams;

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        if (button == nullptr || buttons[i] != button)
            continue;

        const auto shownOn = button->getToggleState();
        auto& parameter = *switches[i];

        // A button that shows an outdated state (the host switched the parameter since the last
        // refresh) writes nothing; the resynchronisation below shows the current state.
        if (parameter.get() != shownOn)
            continue;

        // The write flips the state shown: a button shown off writes 1, and a button shown on
        // writes 0.
        setParameterNotifying (parameter, shownOn ? 0.0f : 1.0f);

        if (! shownOn)
        {
            // "Half Speed" and "Quarter Speed" exclude each other when one is switched on.
            if (i == 1)
                setParameterNotifying (*switches[2], 0.0f);
            else if (i == 2)
                setParameterNotifying (*switches[1], 0.0f);
        }
    }

    // Toggle states are set without notification, so this resync calls no button listener.
    for (size_t k = 0; k < buttons.size(); ++k)
        buttons[k]->setToggleState (switches[k]->get(), juce::dontSendNotification);

    if (button != nullptr)
        raiseProcessorFlags();
}

void TarnwickAudioProcessorEditor::raiseProcessorFlags()
{
    // Message thread writes, audio thread tests and clears: relaxed stores of true only.
    productProcessor.updatePending.store (true, std::memory_order_relaxed);
    productProcessor.resyncNeeded.store (true, std::memory_order_relaxed);
}
