/*
 * Tests ParameterSlider, a rotary knob bound to an AudioParameterFloatBrevoxa through
 * attachToParameter. The tests cover the slider range and interval derived from the parameter's
 * names and choice count, and the text box that shows the parameter's value text as a read-only
 * label. They also cover reset to the default on a double-click or a Ctrl-only click, and drag
 * sensitivity set by whether Alt is held when the drag starts. Mouse handlers are called directly
 * with events built by mouseEventAt. ScopedModifiers sets the framework's global modifier state,
 * so the event's modifiers and the current ones agree, and restores that state on exit.
 */
#include "EditorTestSupport.h"

using namespace tarnwick::editortest;

namespace
{
// The choice form over a normalised 0..1 range; with the default index of 0 the default value is
// 0.
std::unique_ptr<juce::AudioParameterFloatBrevoxa> makeChoice (std::vector<std::string> names, int numChoices, int defaultIndex = 0)
{
    return std::make_unique<juce::AudioParameterFloatBrevoxa> ("c", "Choice", 0.0f, 1.0f, defaultIndex, names, numChoices);
}

// The value form in duration display mode, with the unit "s".
std::unique_ptr<juce::AudioParameterFloatBrevoxa> makeDuration()
{
    return std::make_unique<juce::AudioParameterFloatBrevoxa> ("d", "Duration", 0.00010001f, 0.20001f, 0.31f, juce::AudioParameterFloatBrevoxa::durationMode, "s");
}

/** Counts the value changes that a slider reports to its listeners. */
struct ChangeCounter final : juce::Slider::Listener
{
    // Counts every listener notification, whether synchronous or not, once each.
    void sliderValueChanged (juce::Slider*) override { ++changes; }
    int changes = 0;
};

/** Keeps the framework's current modifier keys as a test sets them, and restores them. */
struct ScopedModifiers
{
    // The saved member's initialiser runs before this body, so it holds the modifiers that were in
    // force before they are overwritten.
    explicit ScopedModifiers (juce::ModifierKeys mods) { juce::ModifierKeys::currentModifiers = mods; }
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = saved; }
    // Changes the current modifiers in the middle of a scope without touching the value to
    // restore.
    void set (juce::ModifierKeys mods) { juce::ModifierKeys::currentModifiers = mods; }

    juce::ModifierKeys saved = juce::ModifierKeys::currentModifiers;
};

// The left button alone; the reset and drag cases add Ctrl, Shift or Alt to it with withFlags.
const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
} // namespace

TEST (ParameterKnob, RangeFromTheDisplayDescription)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> names;
        int numChoices;
        double maximum;
        double interval;
    };

    // The cases follow one rule: the interval is 1 / (choices - 1) and the maximum is (names - 1)
    // times the interval. For example, five names and three choices give 0.5 and 4 * 0.5 = 2.0.
    // With no names, or fewer than two choices, the knob stays continuous over 0..1.
    const Case cases[] = {
        { "five names, five choices", { "bar", "half", "4th", "8th", "16th" }, 5, 1.0, 0.25 },
        { "five names, three choices", { "a", "b", "c", "d", "e" }, 3, 2.0, 0.5 },
        { "three names, five choices", { "a", "b", "c" }, 5, 0.5, 0.25 },
        { "two names, two choices", { "a", "b" }, 2, 1.0, 1.0 },
        { "one name, one choice", { "a" }, 1, 1.0, 0.0 },
        { "no names, five choices", {}, 5, 1.0, 0.0 },
        { "three names, one choice", { "a", "b", "c" }, 1, 1.0, 0.0 },
        { "three names, no choices", { "a", "b", "c" }, 0, 1.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto parameter = makeChoice (c.names, c.numChoices);
        ParameterSlider knob;
        knob.attachToParameter (parameter.get());

        EXPECT_EQ (knob.getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (knob.getMaximum(), c.maximum);
        EXPECT_DOUBLE_EQ (knob.getInterval(), c.interval);
    }

    // The value form has no choices, so the knob is continuous over 0..1.
    auto duration = makeDuration();
    ParameterSlider knob;
    knob.attachToParameter (duration.get());
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getInterval(), 0.0);
}

TEST (ParameterKnob, UnboundKnobKeepsTheFrameworkDefaults)
{
    // Only the rotary style differs from a plain slider; the range, text box and text conversion
    // stay the framework's, and with no parameter the value text is empty.
    ParameterSlider knob;
    juce::Slider plain;

    EXPECT_EQ (knob.boundParameter, nullptr);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getMaximum(), plain.getMaximum());
    EXPECT_EQ (knob.getTextBoxPosition(), plain.getTextBoxPosition());
    EXPECT_EQ (knob.getTextFromValue (2.0), plain.getTextFromValue (2.0));
    EXPECT_TRUE (knob.parameterValueText (0.5).isEmpty());
}

TEST (ParameterKnob, TextBoxShowsTheParameterText)
{
    TarnwickAudioProcessor processor;
    ParameterSlider blockSize;
    ParameterSlider fade;
    blockSize.attachToParameter (processor.blockSizeParam);
    fade.attachToParameter (processor.fadeOffsetParam);

    // The block-size choices sit at steps of 0.25, so value i * 0.25 must show names[i] both
    // through getTextFromValue and in the box after setValue.
    const char* names[] = { "bar", "half", "4th", "8th", "16th" };

    for (int i = 0; i < 5; ++i)
    {
        const auto value = i * 0.25;
        EXPECT_EQ (blockSize.getTextFromValue (value), juce::String (names[i])) << value;
        blockSize.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (valueBoxText (blockSize), juce::String (names[i])) << value;
    }

    for (const auto value : { 0.0, 0.31, 0.5, 1.0 })
        EXPECT_EQ (fade.getTextFromValue (value), juce::String (processor.fadeOffsetParam->valueToText ((float) value))) << value;

    // The box has a transparent outline and its own grey text, set on the knob rather than taken
    // from a look-and-feel.
    EXPECT_EQ (fade.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000));
    EXPECT_EQ (fade.findColour (juce::Slider::textBoxTextColourId), juce::Colour (0xff909090));

    // The box is a read-only label: neither a click nor a double-click opens an editor on it.
    fade.setBounds (0, 0, 110, 100);
    auto* box = valueBoxOf (fade);
    ASSERT_NE (box, nullptr);
    EXPECT_FALSE (box->isEditable());

    const juce::Point<float> inBox (50.0f, 10.0f);
    const auto click = mouseEventAt (*box, inBox, leftButton, inBox);
    juce::Component& boxComponent = *box; // the label's own handlers are protected
    boxComponent.mouseDown (click);
    boxComponent.mouseUp (click);
    // A click count of 2 makes this event a double-click.
    boxComponent.mouseDoubleClick (mouseEventAt (*box, inBox, leftButton, inBox, 2));
    EXPECT_EQ (box->getCurrentTextEditor(), nullptr);
}

TEST (ParameterKnob, ResetToTheDefaultNeedsExactlyCtrlOrADoubleClick)
{
    struct Case
    {
        const char* label;
        juce::ModifierKeys mods;
        bool doubleClick;
        bool resets;
    };

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    // Only Ctrl with no other key, or a double-click, resets; adding Shift or Alt to Ctrl blocks
    // the reset, and so does Alt alone.
    const Case cases[] = {
        { "double-click", leftButton, true, true },
        { "Ctrl+click", leftButton.withFlags (ctrl), false, true },
        { "Ctrl+Shift+click", leftButton.withFlags (ctrl | juce::ModifierKeys::shiftModifier), false, false },
        { "Ctrl+Alt+click", leftButton.withFlags (ctrl | juce::ModifierKeys::altModifier), false, false },
        { "Alt+click", leftButton.withFlags (juce::ModifierKeys::altModifier), false, false },
        { "plain click", leftButton, false, false },
    };

    TarnwickAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ParameterSlider knob;
        // Without a reset the knob reads 0 ("bar"); a reset moves it to the block-size default
        // 0.75 ("8th").
        knob.attachToParameter (processor.blockSizeParam);
        knob.setBounds (0, 0, 110, 100);
        ChangeCounter counter;
        knob.addListener (&counter);

        const juce::Point<float> at (55.0f, 40.0f);
        const auto event = mouseEventAt (knob, at, c.mods, at, c.doubleClick ? 2 : 1);

        // The order is down, then double-click, then up, which is the order the framework delivers
        // a double-click in.
        knob.mouseDown (event);
        if (c.doubleClick)
            knob.mouseDoubleClick (event);
        knob.mouseUp (event);

        EXPECT_EQ (knob.getValue(), c.resets ? 0.75 : 0.0);
        // Exactly one change must already have arrived when mouseUp returns, so the reset does not
        // notify asynchronously.
        EXPECT_EQ (counter.changes, c.resets ? 1 : 0) << "the reset notifies synchronously";
        EXPECT_EQ (valueBoxText (knob), juce::String (c.resets ? "8th" : "bar"));
        knob.removeListener (&counter);
    }
}

TEST (ParameterKnob, NoResetWhenTheDefaultLiesOutsideTheRange)
{
    // Default choice 3 of three choices: the normalised default is 1.5, above the knob's range.
    auto parameter = makeChoice ({ "a", "b", "c" }, 3, 3);
    ASSERT_FLOAT_EQ (parameter->getDefault(), 1.5f);

    ParameterSlider knob;
    knob.attachToParameter (parameter.get());
    knob.setBounds (0, 0, 110, 100);
    // Three names and three choices give an interval of 0.5 and a maximum of 1.0, so the default
    // 1.5 is out of reach and the double-click must leave 0.5.
    knob.setValue (0.5, juce::dontSendNotification);

    const juce::Point<float> at (55.0f, 40.0f);
    const auto event = mouseEventAt (knob, at, leftButton, at, 2);
    knob.mouseDown (event);
    knob.mouseDoubleClick (event);
    knob.mouseUp (event);

    EXPECT_EQ (knob.getValue(), 0.5);
}

TEST (ParameterKnob, AltAtDragStartMakesTheDragTenTimesFiner)
{
    struct Case
    {
        const char* label;
        bool altAtStart;
        bool altDuringDrag;
        float pixelsUp;
        double change;
    };

    // A whole-range drag is 250 pixels, or 2500 pixels when Alt is held at mouseDown. So 25 / 250
    // and 250 / 2500 both add 0.1, while a plain 250-pixel drag stops at the maximum: 1.0 - 0.31 =
    // 0.69. Alt changes during the drag make no difference.
    const Case cases[] = {
        { "plain drag", false, false, 25.0f, 0.1 },
        { "Alt pressed during a plain drag", false, true, 25.0f, 0.1 },
        { "drag begun with Alt", true, true, 250.0f, 0.1 },
        { "Alt released during a fine drag", true, false, 250.0f, 0.1 },
        { "plain drag past the top", false, false, 250.0f, 0.69 },
    };

    TarnwickAudioProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ParameterSlider knob;
        knob.attachToParameter (processor.fadeOffsetParam);
        knob.setBounds (0, 0, 110, 100);
        knob.setValue (0.31, juce::dontSendNotification);

        const auto alt = juce::ModifierKeys::altModifier;
        const auto startMods = c.altAtStart ? leftButton.withFlags (alt) : leftButton;
        const auto dragMods = c.altDuringDrag ? leftButton.withFlags (alt) : leftButton;
        ScopedModifiers modifiers (startMods);

        const juce::Point<float> start (55.0f, 40.0f);
        knob.mouseDown (mouseEventAt (knob, start, startMods, start));
        // The modifiers change between mouseDown and the drag, so the drag sees the state for the
        // rest of the gesture.
        modifiers.set (dragMods);
        knob.mouseDrag (mouseEventAt (knob, start.translated (0.0f, -c.pixelsUp), dragMods, start, 1, true));
        knob.mouseUp (mouseEventAt (knob, start.translated (0.0f, -c.pixelsUp), dragMods, start, 1, true));

        EXPECT_NEAR (knob.getValue(), 0.31 + c.change, 1.0e-9);
        // The sensitivity chosen at the start of the drag is still in place after mouseUp.
        EXPECT_EQ (knob.getMouseDragSensitivity(), c.altAtStart ? 2500 : 250);
    }
}

TEST (ParameterKnob, NoModifierSwitchesToVelocityMode)
{
    TarnwickAudioProcessor processor;
    ParameterSlider knob;
    knob.attachToParameter (processor.blockSizeParam);
    knob.setBounds (0, 0, 110, 100);

    // Velocity mode is off and cannot be swapped on by any modifier.
    EXPECT_FALSE (knob.getVelocityBasedMode());
    EXPECT_FALSE (knob.getVelocityModeIsSwappable());

    // Ctrl+Alt would swap to velocity mode in the framework's default set-up; here the drag stays
    // absolute. Alt is held at the start, so 2500 pixels cover the range: 600 pixels up are 0.24
    // of it, snapped to the step 0.25.
    const auto mods = leftButton.withFlags (juce::ModifierKeys::ctrlAltCommandModifiers);
    ScopedModifiers modifiers (mods);
    const juce::Point<float> start (55.0f, 40.0f);
    knob.mouseDown (mouseEventAt (knob, start, mods, start));
    knob.mouseDrag (mouseEventAt (knob, start.translated (0.0f, -600.0f), mods, start, 1, true));
    knob.mouseUp (mouseEventAt (knob, start.translated (0.0f, -600.0f), mods, start, 1, true));

    EXPECT_EQ (knob.getValue(), 0.25);
}
