/*
 * Checks the editor's construction, layout and lifetime on a TarnwickAudioProcessor: its fixed
 * size, its six children with their bounds and stacking order, the buttons' texts and tooltips,
 * the shared look and feel, the refresh timer and the knobs' bindings. Buttons show the switches
 * from construction, while knobs take their parameters' values only at the first timerCallback.
 * Resizing, closing and reopening are checked to write no parameter, send no event and leave both
 * processor flags lowered.
 */
#include "EditorTestSupport.h"

using namespace tarnwick::editortest;

TEST (EditorWindow, ProcessorCreatesAFixedSizeEditor)
{
    TarnwickAudioProcessor processor;
    EXPECT_TRUE (processor.hasEditor());

    // createEditor returns a new editor that the caller owns; the unique_ptr deletes it when the
    // test ends.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<TarnwickAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 370);
    EXPECT_EQ (editor->getHeight(), 270);
    EXPECT_FALSE (editor->isResizable());
    // The editor keeps a reference to the processor that created it.
    EXPECT_EQ (&editor->processor, &processor);
}

TEST (EditorWindow, ChildrenBoundsAndStackingOrder)
{
    EditorFixture f;
    auto& e = *f.editor;

    struct Case
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
        const char* label;
    };

    // From bottom to top: the four buttons, then the two knobs.
    const Case cases[] = {
        { &e.noiseButton, { 15, 70, 140, 35 }, "Noise & Clicks" },
        { &e.halfSpeedButton, { 15, 120, 140, 35 }, "Half Speed" },
        { &e.quarterSpeedButton, { 15, 170, 140, 35 }, "Quarter Speed" },
        { &e.blendButton, { 15, 220, 140, 35 }, "Blend" },
        { &e.blockSizeKnob, { 160, 80, 110, 100 }, "Block Size knob" },
        { &e.fadeOffsetKnob, { 245, 80, 110, 100 }, "Fade Offset knob" },
    };

    ASSERT_EQ (e.getNumChildComponents(), 6) << "no tooltip window or other child";

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (cases[i].label);
        // getChildComponent counts from the bottom of the stacking order, so matching case i
        // checks the order in which the children were added as well as their bounds.
        EXPECT_EQ (e.getChildComponent (i), cases[i].child);
        EXPECT_TRUE (sameRectangle (cases[i].child->getBounds(), cases[i].bounds));
        EXPECT_TRUE (cases[i].child->isVisible());
    }

    const std::vector<juce::TextButton*> inOrder { &e.noiseButton, &e.halfSpeedButton, &e.quarterSpeedButton, &e.blendButton };
    // The same order gives the index that a click case's button field and buttonParams use.
    EXPECT_EQ (e.buttons, inOrder);

    // Where the knob rectangles overlap, the one added last lies on top.
    e.setVisible (true);
    // getComponentAt finds nothing in an invisible component, hence the setVisible call above. The
    // knobs overlap between x 245 and 270, so (250, 120) lies in both and hits the fade offset
    // knob, while (200, 120) lies only in the block size knob. (100, 260) is below the blend
    // button, which ends at y 255, and hits the editor itself.
    EXPECT_EQ (e.getComponentAt (250, 120), &e.fadeOffsetKnob);
    EXPECT_EQ (e.getComponentAt (200, 120), &e.blockSizeKnob);
    EXPECT_EQ (e.getComponentAt (100, 260), &e) << "strip below the last button";
}

TEST (EditorWindow, ButtonTextsTooltipsAndLookAndFeel)
{
    EditorFixture f;
    auto& e = *f.editor;

    struct Case
    {
        juce::TextButton* button;
        const char* text;
        const char* tooltip;
    };

    // Only Noise & Clicks has an empty tooltip.
    const Case cases[] = {
        { &e.noiseButton, "Noise & Clicks", "" },
        { &e.halfSpeedButton, "Half Speed", "Use this to check high frequency content" },
        { &e.quarterSpeedButton, "Quarter Speed", "Use this to check very high frequency content" },
        { &e.blendButton, "Blend", "Enable blending algorithm for low speed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.button->getButtonText(), juce::String (c.text));
        EXPECT_EQ (c.button->getTooltip(), juce::String (c.tooltip));
        EXPECT_TRUE (c.button->isToggleable());
        // Toggleable, but a click does not flip the state by itself; the sync tests show the state
        // following the parameters after a click.
        EXPECT_FALSE (c.button->getClickingTogglesState());
        EXPECT_EQ (&c.button->getLookAndFeel(), &e.editorLookAndFeel);
    }

    // One editorLookAndFeel member serves the editor, the four buttons and both knobs.
    EXPECT_EQ (&e.getLookAndFeel(), &e.editorLookAndFeel);
    EXPECT_EQ (&e.blockSizeKnob.getLookAndFeel(), &e.editorLookAndFeel);
    EXPECT_EQ (&e.fadeOffsetKnob.getLookAndFeel(), &e.editorLookAndFeel);
    EXPECT_TRUE (e.isTimerRunning());
    // Every 33 ms, about 30 times a second, the timer's tick copies the parameters into the
    // controls.
    EXPECT_EQ (e.getTimerInterval(), 33);
}

TEST (EditorWindow, ButtonsShowTheSwitchesAtOnceKnobsWaitForTheFirstTick)
{
    TarnwickAudioProcessor processor;
    processor.halfSpeedParam->setValueNotifyingHost (1.0f);
    processor.blendParam->setValueNotifyingHost (1.0f);
    processor.fadeOffsetParam->setValueNotifyingHost (0.6f);

    TarnwickAudioProcessorEditor editor (processor);

    EXPECT_FALSE (editor.noiseButton.getToggleState());
    EXPECT_TRUE (editor.halfSpeedButton.getToggleState());
    EXPECT_FALSE (editor.quarterSpeedButton.getToggleState());
    EXPECT_TRUE (editor.blendButton.getToggleState());

    // Before the first tick both knobs are at 0, whatever the parameters hold; Fade Offset was set
    // to 0.6 above.
    EXPECT_EQ (editor.blockSizeKnob.getValue(), 0.0);
    EXPECT_EQ (editor.fadeOffsetKnob.getValue(), 0.0);

    editor.timerCallback();

    // 0.75 is Block Size's value with no write made here.
    EXPECT_DOUBLE_EQ (editor.blockSizeKnob.getValue(), 0.75);
    EXPECT_DOUBLE_EQ (editor.fadeOffsetKnob.getValue(), (double) 0.6f);
}

TEST (EditorWindow, KnobsBoundToTheirParameters)
{
    EditorFixture f;
    auto& e = *f.editor;
    e.timerCallback();

    struct Case
    {
        ParameterSlider* knob;
        juce::AudioParameterFloatBrevoxa* parameter;
        double maximum;
        double interval;
        double resetValue;
        const char* label;
    };

    // Block Size steps by 0.25 across 0 to 1, five positions, and double-click resets it to 0.75;
    // Fade Offset has interval 0, so it moves continuously, and it resets to 0.31f.
    const Case cases[] = {
        { &e.blockSizeKnob, f.processor.blockSizeParam, 1.0, 0.25, 0.75, "Block Size" },
        { &e.fadeOffsetKnob, f.processor.fadeOffsetParam, 1.0, 0.0, (double) 0.31f, "Fade Offset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (c.knob->boundParameter, c.parameter);
        EXPECT_EQ (c.knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (c.knob->getMinimum(), 0.0);
        EXPECT_EQ (c.knob->getMaximum(), c.maximum);
        EXPECT_EQ (c.knob->getInterval(), c.interval);
        EXPECT_TRUE (c.knob->isDoubleClickReturnEnabled());
        EXPECT_EQ (c.knob->getDoubleClickReturnValue(), c.resetValue);
        EXPECT_EQ (c.knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_FALSE (c.knob->isTextBoxEditable());
        EXPECT_EQ (c.knob->getTextBoxWidth(), 100);
        EXPECT_EQ (c.knob->getTextBoxHeight(), 20);
        // The knob's text is the parameter's own valueToText wording for the knob's value.
        EXPECT_EQ (c.knob->getTextFromValue (c.knob->getValue()),
                   juce::String (c.parameter->valueToText ((float) c.knob->getValue())));
    }

    // At 0.75 the Block Size knob reads "8th".
    EXPECT_EQ (e.blockSizeKnob.getTextFromValue (e.blockSizeKnob.getValue()), juce::String ("8th"));
}

TEST (EditorWindow, ResizeRelaysTheButtonsOnlyAndRaisesNoFlag)
{
    EditorFixture f;
    auto& e = *f.editor;
    // Set before the recorder is attached, so this write is not recorded; without a tick the noise
    // button still shows it off.
    f.processor.noiseParam->setValueNotifyingHost (1.0f);
    ProcessorEvents events (f.processor);

    // setSize still calls resized although the editor is not user-resizable; the children keep
    // their fixed bounds at 400 by 300.
    e.setSize (400, 300);

    EXPECT_TRUE (sameRectangle (e.blendButton.getBounds(), { 15, 220, 140, 35 }));
    EXPECT_TRUE (sameRectangle (e.blockSizeKnob.getBounds(), { 160, 80, 110, 100 }));
    EXPECT_TRUE (e.noiseButton.getToggleState()) << "resized resynchronises the buttons";
    EXPECT_FALSE (f.updatePending());
    EXPECT_FALSE (f.resyncNeeded());
    EXPECT_TRUE (events.events.empty());
}

TEST (EditorWindow, ClosingAndReopeningLeavesTheProcessorAlone)
{
    TarnwickAudioProcessor processor;
    processor.quarterSpeedParam->setValueNotifyingHost (1.0f);
    processor.blockSizeParam->setValueNotifyingHost (0.25f);
    processor.fadeOffsetParam->setValueNotifyingHost (0.6f);

    // Takes a snapshot of every parameter's normalized value, in getParameters order, for
    // comparison after closing and reopening.
    const auto parameterValues = [&processor]
    {
        std::vector<float> values;

        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());

        return values;
    };

    const auto valuesBefore = parameterValues();

    // Closing as a host's wrapper does: it tells the processor first, then deletes the editor.
    const auto close = [&processor] (juce::AudioProcessorEditor* editor)
    {
        // Telling the processor first clears its active editor, so getActiveEditor reads null once
        // the editor is gone.
        processor.editorBeingDeleted (editor);
        delete editor;
    };

    auto* first = processor.createEditorIfNeeded();
    ASSERT_NE (first, nullptr);
    // While an editor is active, createEditorIfNeeded returns it instead of building another.
    EXPECT_EQ (processor.createEditorIfNeeded(), first) << "one editor while the view is open";
    dynamic_cast<TarnwickAudioProcessorEditor&> (*first).timerCallback();

    // Lowered after the first editor's tick so that the final checks see only what closing and
    // reopening raise.
    processor.updatePending.store (false, std::memory_order_relaxed);
    processor.resyncNeeded.store (false, std::memory_order_relaxed);
    ProcessorEvents events (processor);

    close (first);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);

    // Reopening builds a new editor that shows the settings the processor kept.
    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditorIfNeeded());
    ASSERT_NE (second, nullptr);
    auto& reopened = dynamic_cast<TarnwickAudioProcessorEditor&> (*second);
    // The new editor's buttons show the kept switches at once; its knobs need the tick below.
    EXPECT_FALSE (reopened.halfSpeedButton.getToggleState());
    EXPECT_TRUE (reopened.quarterSpeedButton.getToggleState());
    EXPECT_EQ (&reopened.getLookAndFeel(), &reopened.editorLookAndFeel);

    reopened.timerCallback();
    EXPECT_DOUBLE_EQ (reopened.blockSizeKnob.getValue(), 0.25);
    EXPECT_DOUBLE_EQ (reopened.fadeOffsetKnob.getValue(), (double) 0.6f);

    // release hands the editor to close, which deletes it; keeping it in the unique_ptr as well
    // would delete it a second time.
    close (second.release());

    // Neither closing nor reopening wrote a parameter, told the host anything or asked the audio
    // thread to resynchronise.
    EXPECT_TRUE (events.events.empty());
    EXPECT_EQ (parameterValues(), valuesBefore);
    EXPECT_FALSE (processor.updatePending.load (std::memory_order_relaxed));
    EXPECT_FALSE (processor.resyncNeeded.load (std::memory_order_relaxed));
}
