#pragma once

#include "../common/Pixels.h"
#include "editor/TarnwickAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tarnwick::editortest
{

using tarnwick::testing::boundsOfPixelsNotOf;
using tarnwick::testing::countPixelsNotOf;
using tarnwick::testing::pixelIs;
using tarnwick::testing::sameColour;

/** Records what the processor tells its listeners: value changes and change gestures. */
struct ProcessorEvents final : juce::AudioProcessorListener
{
    enum class Kind
    {
        value,
        gestureBegin,
        gestureEnd
    };

    struct Event
    {
        Kind kind;
        int index;
        float value;
    };

    explicit ProcessorEvents (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ProcessorEvents() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ Kind::value, index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::gestureBegin, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::gestureEnd, index, 0.0f });
    }

    int countGestures() const
    {
        int n = 0;

        for (const auto& e : events)
            n += e.kind != Kind::value ? 1 : 0;

        return n;
    }

    juce::AudioProcessor& processor;
    std::vector<Event> events;
};

/** A processor and an editor built on it, with both processor flags lowered after construction. */
struct EditorFixture
{
    EditorFixture()
    {
        editor = std::make_unique<TarnwickAudioProcessorEditor> (processor);
        lowerFlags();
    }

    void lowerFlags()
    {
        processor.updatePending.store (false, std::memory_order_relaxed);
        processor.resyncNeeded.store (false, std::memory_order_relaxed);
    }

    bool updatePending() const { return processor.updatePending.load (std::memory_order_relaxed); }
    bool resyncNeeded() const { return processor.resyncNeeded.load (std::memory_order_relaxed); }

    /** Sets a parameter as the host's automation would, behind the editor's back. */
    static void setFromHost (juce::AudioProcessorParameter* p, float value) { p->setValueNotifyingHost (value); }

    TarnwickAudioProcessor processor;
    std::unique_ptr<TarnwickAudioProcessorEditor> editor;
};

/** A mouse event on a component at a local position, with the given modifiers. */
inline juce::MouseEvent mouseEventAt (juce::Component& c,
                                      juce::Point<float> position,
                                      juce::ModifierKeys mods,
                                      juce::Point<float> mouseDownPosition,
                                      int numberOfClicks = 1,
                                      bool wasDragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &c,
                             &c,
                             now,
                             mouseDownPosition,
                             now,
                             numberOfClicks,
                             wasDragged);
}

/** The value box under a slider (the framework makes it a label child), or null. */
inline juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

/** The text that a slider's value box shows. */
inline juce::String valueBoxText (juce::Slider& slider)
{
    auto* box = valueBoxOf (slider);
    return box != nullptr ? box->getText() : juce::String ("<no value box>");
}

/** Renders a component (with its children) into an ARGB image at scale 1. */
inline juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** Compares two rectangles and names both in the failure message. */
inline ::testing::AssertionResult sameRectangle (juce::Rectangle<int> actual, juce::Rectangle<int> expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "got " << actual.toString() << ", expected " << expected.toString();
}

} // namespace tarnwick::editortest
