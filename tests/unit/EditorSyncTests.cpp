/*
 * Checks how the editor keeps its four switch buttons and two knobs in step with the processor's
 * parameters. Each test builds an EditorFixture and sets parameters as a host would. It may call
 * timerCallback to refresh the editor and lowers the processor's two flags. Only then does it
 * attach a ProcessorEvents recorder, so the recorded events and the flags show only what the
 * action under test did. Clicks, including a foreign button's click, and knob edits raise both
 * flags; refreshes and ignored inputs write nothing and leave the flags lowered.
 */
#include "EditorTestSupport.h"

#include <array>

using namespace tarnwick::editortest;

namespace
{
using Switches = std::array<float, 4>;

// One expected parameter write: the switch's index into buttonParams and the value the recorder
// must report for it.
struct Write
{
    int index;
    float value;
};

// One click scenario for runClickCase; where shown and beforeClick differ at the clicked index,
// the button is stale and the case expects no write at all.
struct ClickCase
{
    const char* label;
    Switches shown;            // switch values when the editor last refreshed
    Switches beforeClick;      // switch values at the click (differs where the host moved them)
    int button;                // 0 "Noise & Clicks", 1 "Half Speed", 2 "Quarter Speed", 3 "Blend"
    std::vector<Write> writes; // the click's parameter writes with their notifications, in order
    // Switch values expected after the click, each read as on or off by testing it against 0.5.
    Switches after;
};

// Writes all four switches in buttonParams order through setValueNotifyingHost, the path a host's
// automation takes; callers attach their recorder afterwards, so these writes are not recorded.
void setSwitches (TarnwickAudioProcessor& p, const Switches& values)
{
    for (size_t i = 0; i < 4; ++i)
        p.buttonParams[i]->setValueNotifyingHost (values[i]);
}

void runClickCase (const ClickCase& c)
{
    SCOPED_TRACE (c.label);
    EditorFixture f;
    auto& e = *f.editor;

    setSwitches (f.processor, c.shown);
    // The refresh makes the buttons show `shown`; the stale rows rely on the buttons keeping that
    // state while the parameters change next.
    e.timerCallback();
    // Moves the parameters behind the editor's back, with no refresh, so wherever beforeClick
    // differs from shown the clicked button shows an outdated state.
    setSwitches (f.processor, c.beforeClick);
    // Setup may have raised the flags; lowering them here lets the final checks see only what the
    // click raised.
    f.lowerFlags();

    // Attached after every setup write, so it records the click's writes alone.
    ProcessorEvents events (f.processor);
    e.buttonClicked (e.buttons[(size_t) c.button]);

    // ASSERT rather than EXPECT ends the case before the loop below indexes past the end of a
    // shorter event list.
    ASSERT_EQ (events.events.size(), c.writes.size());

    for (size_t i = 0; i < c.writes.size(); ++i)
    {
        EXPECT_EQ (events.events[i].kind, ProcessorEvents::Kind::value) << "event " << i;
        EXPECT_EQ (events.events[i].index, c.writes[i].index) << "event " << i;
        EXPECT_EQ (events.events[i].value, c.writes[i].value) << "event " << i;
    }

    for (size_t k = 0; k < 4; ++k)
    {
        // after holds floats; comparing with 0.5f turns each one into the on/off state that the
        // bool parameter and the toggle state report.
        EXPECT_EQ (f.processor.buttonParams[k]->get(), c.after[k] >= 0.5f) << "switch " << k;
        EXPECT_EQ (e.buttons[k]->getToggleState(), c.after[k] >= 0.5f) << "button " << k;
    }

    // Expected for every row, including the stale rows with no write, where the click only
    // resynchronises the buttons.
    EXPECT_TRUE (f.updatePending());
    EXPECT_TRUE (f.resyncNeeded());
}
} // namespace

TEST (EditorControls, ButtonClicks)
{
    // Rows read label, shown, beforeClick, button, writes, after. Turning Half or Quarter Speed on
    // writes the clicked switch on first and then the other speed off, even when that one is
    // already off, as in the second row. Turning either speed off, or clicking Noise or Blend,
    // writes only the clicked switch. In the stale rows after equals beforeClick.
    const ClickCase cases[] = {
        { "Half Speed on while Quarter Speed is on", { 0, 0, 1, 0 }, { 0, 0, 1, 0 }, 1, { { 1, 1.0f }, { 2, 0.0f } }, { 0, 1, 0, 0 } },
        { "Quarter Speed on while Half Speed is off", { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, 2, { { 2, 1.0f }, { 1, 0.0f } }, { 0, 0, 1, 0 } },
        { "Quarter Speed on while Half Speed is on", { 0, 1, 0, 1 }, { 0, 1, 0, 1 }, 2, { { 2, 1.0f }, { 1, 0.0f } }, { 0, 0, 1, 1 } },
        { "Half Speed off leaves Quarter Speed on", { 0, 1, 1, 0 }, { 0, 1, 1, 0 }, 1, { { 1, 0.0f } }, { 0, 0, 1, 0 } },
        { "Quarter Speed off leaves Half Speed on", { 0, 1, 1, 0 }, { 0, 1, 1, 0 }, 2, { { 2, 0.0f } }, { 0, 1, 0, 0 } },
        { "Noise & Clicks on switches only itself", { 0, 1, 0, 0 }, { 0, 1, 0, 0 }, 0, { { 0, 1.0f } }, { 1, 1, 0, 0 } },
        { "Noise & Clicks off", { 1, 0, 0, 1 }, { 1, 0, 0, 1 }, 0, { { 0, 0.0f } }, { 0, 0, 0, 1 } },
        { "Blend on switches only itself", { 0, 0, 1, 0 }, { 0, 0, 1, 0 }, 3, { { 3, 1.0f } }, { 0, 0, 1, 1 } },
        { "Blend off", { 0, 0, 0, 1 }, { 0, 0, 0, 1 }, 3, { { 3, 0.0f } }, { 0, 0, 0, 0 } },
        { "stale button: host switched Noise on after the refresh", { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, 0, {}, { 1, 0, 0, 0 } },
        { "stale button: host switched Half Speed on, Quarter stays", { 0, 0, 1, 0 }, { 0, 1, 1, 0 }, 1, {}, { 0, 1, 1, 0 } },
        { "stale button: host switched Blend off", { 0, 0, 0, 1 }, { 0, 0, 0, 0 }, 3, {}, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
        runClickCase (c);
}

// The refresh shows both speed buttons on and leaves both parameters on, so the exclusion between
// the speeds comes only from clicks.
TEST (EditorControls, HostMaySetBothSpeedsOnlyAClickExcludes)
{
    EditorFixture f;
    auto& e = *f.editor;
    setSwitches (f.processor, { 0, 1, 1, 0 });
    e.timerCallback();

    EXPECT_TRUE (e.halfSpeedButton.getToggleState());
    EXPECT_TRUE (e.quarterSpeedButton.getToggleState());
    EXPECT_TRUE (f.processor.halfSpeedParam->get());
    EXPECT_TRUE (f.processor.quarterSpeedParam->get());
}

TEST (EditorControls, ClickOnAForeignButtonOnlyResynchronises)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.timerCallback();
    setSwitches (f.processor, { 1, 0, 1, 0 });

    ProcessorEvents events (f.processor);
    // Carries the noise button's text, so the test shows the editor does not take a button as its
    // own by its text.
    juce::TextButton stranger ("Noise & Clicks");
    e.buttonClicked (&stranger);

    EXPECT_TRUE (events.events.empty());
    EXPECT_TRUE (e.noiseButton.getToggleState());
    EXPECT_TRUE (e.quarterSpeedButton.getToggleState());
    EXPECT_TRUE (f.updatePending());
    EXPECT_TRUE (f.resyncNeeded());
}

// Unlike a foreign button, a null button resynchronises the buttons without raising either flag.
TEST (EditorControls, ResynchronisationWithNoButtonWritesNothing)
{
    EditorFixture f;
    setSwitches (f.processor, { 1, 1, 0, 1 });

    ProcessorEvents events (f.processor);
    f.editor->buttonClicked (nullptr);

    EXPECT_TRUE (events.events.empty());
    EXPECT_FALSE (f.updatePending());
    EXPECT_FALSE (f.resyncNeeded());

    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (f.editor->buttons[k]->getToggleState(), f.processor.buttonParams[k]->get()) << k;
}

TEST (EditorControls, RefreshFollowsTheHostAndWritesNothing)
{
    EditorFixture f;
    auto& e = *f.editor;

    EditorFixture::setFromHost (f.processor.blockSizeParam, 0.25f);
    EditorFixture::setFromHost (f.processor.fadeOffsetParam, 0.8f);
    setSwitches (f.processor, { 1, 0, 1, 1 });
    f.lowerFlags();

    ProcessorEvents events (f.processor);
    // The tick copies the parameters into the knobs and buttons; the recorder attached before it
    // must stay empty.
    e.timerCallback();

    EXPECT_DOUBLE_EQ (e.blockSizeKnob.getValue(), 0.25);
    EXPECT_DOUBLE_EQ (e.fadeOffsetKnob.getValue(), (double) 0.8f);
    EXPECT_EQ (e.fadeOffsetKnob.getTextFromValue (e.fadeOffsetKnob.getValue()),
               juce::String (f.processor.fadeOffsetParam->valueToText (0.8f)));

    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (e.buttons[k]->getToggleState(), f.processor.buttonParams[k]->get()) << k;

    // A block size between two choices: the knob snaps to its step, the parameter keeps its value.
    EditorFixture::setFromHost (f.processor.blockSizeParam, 0.6f);
    events.events.clear();
    e.timerCallback();
    // The knob steps by 0.25, so 0.6 lands on 0.5, which is 0.1 away against 0.15 to 0.75; the
    // refresh does not write that value back.
    EXPECT_DOUBLE_EQ (e.blockSizeKnob.getValue(), 0.5);
    EXPECT_FLOAT_EQ (f.processor.blockSizeParam->get(), 0.6f);

    EXPECT_TRUE (events.events.empty());
    EXPECT_FALSE (f.updatePending());
    EXPECT_FALSE (f.resyncNeeded());
}

TEST (EditorControls, KnobEditWritesTheParameterWithoutGesture)
{
    struct Case
    {
        const char* label;
        bool fadeKnob;
        double knobValue;
        int parameterIndex;
        float written;
    };

    // The written value matches the knob value in each row; index 4 is Block Size and index 5 is
    // Fade Offset.
    const Case cases[] = {
        { "Block Size to 'half'", false, 0.25, 4, 0.25f },
        { "Block Size to 'bar'", false, 0.0, 4, 0.0f },
        { "Fade Offset", true, 0.5, 5, 0.5f },
        { "Fade Offset to the top", true, 1.0, 5, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EditorFixture f;
        auto& e = *f.editor;
        auto& knob = c.fadeKnob ? e.fadeOffsetKnob : e.blockSizeKnob;
        // Before the first tick the knobs stand at 0, so without it the 'bar' row's setValue to
        // 0.0 would be no change and write nothing.
        e.timerCallback();

        ProcessorEvents events (f.processor);
        knob.setValue (c.knobValue, juce::sendNotificationSync);

        // Exactly one event means a single value write with no gesture begin or end around it.
        ASSERT_EQ (events.events.size(), 1u);
        EXPECT_EQ (events.events[0].kind, ProcessorEvents::Kind::value);
        EXPECT_EQ (events.events[0].index, c.parameterIndex);
        EXPECT_EQ (events.events[0].value, c.written);
        EXPECT_EQ (knob.boundParameter->get(), c.written);
        EXPECT_TRUE (f.updatePending());
        EXPECT_TRUE (f.resyncNeeded());
    }
}

TEST (EditorControls, KnobDragWritesEveryStepAndBeginsNoGesture)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.timerCallback();
    ProcessorEvents events (f.processor);

    auto& knob = e.fadeOffsetKnob;
    const juce::Point<float> start (55.0f, 40.0f);
    const auto held = juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier);

    // The drag's positions, in pixels above the press, and the value each one writes: 250 pixels
    // cover the whole range, counted from the value at the press (0.31). It goes up, back down and
    // up again, so every step writes a value of its own.
    struct Step
    {
        float dy;
        float written;
    };

    // Each dy counts from the press, not from the previous step: 10 pixels gives 0.31 + 10/250 =
    // 0.35, 25 gives 0.41, 5 gives 0.33 and 40 gives 0.47.
    const Step steps[] = { { 10.0f, 0.35f }, { 25.0f, 0.41f }, { 5.0f, 0.33f }, { 40.0f, 0.47f } };

    knob.mouseDown (mouseEventAt (knob, start, held, start));

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.dy);
        // Lowered before each move so that each step's flag checks see only that move.
        f.lowerFlags();
        const auto before = events.events.size();
        // A negative y offset moves the pointer up; the press position and wasDragged mark the
        // event as part of the drag that started at start.
        knob.mouseDrag (mouseEventAt (knob, start.translated (0.0f, -step.dy), held, start, 1, true));

        ASSERT_EQ (events.events.size(), before + 1) << "the move writes its value at once";
        EXPECT_TRUE (f.updatePending());
        EXPECT_TRUE (f.resyncNeeded());
    }

    // Released with no button held, at the last step's position.
    knob.mouseUp (mouseEventAt (knob, start.translated (0.0f, -steps[3].dy), juce::ModifierKeys(), start, 1, true));

    // Press to release: one write for each step, in order, and nothing else: no gesture begun or
    // ended, no write at the press and none at the release.
    EXPECT_EQ (events.countGestures(), 0);
    ASSERT_EQ (events.events.size(), std::size (steps));

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE (steps[i].dy);
        EXPECT_EQ (events.events[i].kind, ProcessorEvents::Kind::value);
        EXPECT_EQ (events.events[i].index, f.processor.fadeOffsetParam->getParameterIndex());
        // The tolerance absorbs float rounding in the conversion from pixels to a value.
        EXPECT_NEAR (events.events[i].value, steps[i].written, 1.0e-6f);
    }

    EXPECT_NEAR (f.processor.fadeOffsetParam->get(), steps[3].written, 1.0e-6f);
}

// A null slider, a ParameterSlider with no boundParameter and a plain juce::Slider all reach
// sliderValueChanged; none of them may write or raise a flag.
TEST (EditorControls, AbsentOrUnboundSliderIsIgnored)
{
    EditorFixture f;
    ProcessorEvents events (f.processor);

    ParameterSlider unbound;
    juce::Slider plain;
    // dontSendNotification keeps these setups from calling any slider listener themselves.
    plain.setValue (3.0, juce::dontSendNotification);
    unbound.setValue (4.0, juce::dontSendNotification);

    f.editor->sliderValueChanged (nullptr);
    f.editor->sliderValueChanged (&unbound);
    f.editor->sliderValueChanged (&plain);

    EXPECT_TRUE (events.events.empty());
    EXPECT_FALSE (f.updatePending());
    EXPECT_FALSE (f.resyncNeeded());
}
