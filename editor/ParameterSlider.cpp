#include "editor/ParameterSlider.h"

ParameterSlider::ParameterSlider()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
}

ParameterSlider::~ParameterSlider() = default;

void ParameterSlider::resized()
{
    juce::Slider::resized();
}

void ParameterSlider::attachToParameter (juce::AudioParameterFloatBrevoxa* parameter)
{
    boundParameter = parameter;

    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    textFromValueFunction = [this] (double value) { return parameterValueText (value); };

    // The knob's value is the parameter's normalised value. A choice list steps through its names;
    // when there are more names than choices (or fewer) the range ends where the last name lies.
    double maximum = 1.0;
    double interval = 0.0;

    if (parameter->getDisplayMode() == juce::AudioParameterFloatBrevoxa::choiceMode)
    {
        const auto numNames = (int) parameter->getModeNames().size();
        const auto numSteps = parameter->getNumSteps();

        // Fewer than two names or two choices give no sensible steps: a plain 0..1 knob then.
        if (numNames >= 2 && numSteps >= 2)
        {
            const auto n = (double) (numNames - 1);
            maximum = n / (double) (numSteps - 1);
            interval = maximum / n;
        }
    }
    else if (parameter->getNumSteps() > 1)
    {
        interval = 1.0 / (double) (parameter->getNumSteps() - 1);
    }

    setRange (0.0, maximum, interval);

    setTextBoxStyle (juce::Slider::TextBoxBelow, true, 100, 20);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff909090));

    // Every drag is an absolute drag; no modifier key may switch to velocity mode, so holding Alt
    // for the fine drag never turns it on.
    setVelocityModeParameters (1.0, 1, 0.0, false);
    setVelocityBasedMode (false);

    onDragStart = [this] { adjustDragSensitivity(); };

    setDoubleClickReturnValue (true, (double) parameter->getDefault(), juce::ModifierKeys::ctrlModifier);
}

juce::String ParameterSlider::parameterValueText (double value) const
{
    if (boundParameter == nullptr)
        return {};

    const auto text = boundParameter->valueToText ((float) value);
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

void ParameterSlider::adjustDragSensitivity()
{
    const auto altHeld = juce::ModifierKeys::currentModifiers.isAltDown();
    setMouseDragSensitivity (altHeld ? fineDragDistance : normalDragDistance);
}
