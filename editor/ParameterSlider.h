#pragma once

#include "base/AudioParameterFloatBrevoxa.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary knob bound to one of the maker's float parameters.

    Binding takes the knob's range and steps from the parameter's display description, shows the
    parameter's value text in a read-only box under the knob, makes a drag begun with Alt ten times
    finer, and resets to the parameter's default on a double-click or a press with exactly Ctrl.

    The knob never writes its parameter itself: the editor listens to it and writes the value, and
    the editor's timer copies the parameter's value back into the knob.
*/
class ParameterSlider : public juce::Slider
{
public:
    ParameterSlider();
    ~ParameterSlider() override;

    void resized() override;

    /** Binds the knob to a parameter, which must outlive the knob. */
    void attachToParameter (juce::AudioParameterFloatBrevoxa* parameter);

    /** The bound parameter's value text for a knob value. */
    juce::String parameterValueText (double value) const;

    /** Chooses the drag distance for the whole range at the start of each drag. */
    void adjustDragSensitivity();

    /** Pixels of vertical drag that cover the whole range, without and with Alt held. */
    static constexpr int normalDragDistance = 250;
    static constexpr int fineDragDistance = 2500;

    /** The parameter the knob shows; null until attachToParameter. Not owned. */
    juce::AudioParameterFloatBrevoxa* boundParameter = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};
