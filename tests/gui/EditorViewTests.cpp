#include "../common/Pixels.h"
#include "TestHost.h"
#include "XSession.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

using tarnwick::gui::XSession;
using tarnwick::testing::countPixelsNotOf;
using tarnwick::testing::HostedPlugin;
using tarnwick::testing::pixelIs;

namespace
{
/** Runs the host's message loop, which also serves the plug-in's window events and timers. */
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds or the time is up; says whether it held. */
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pump (20);
    }

    return true;
}

/** A plain top-level window of the host holding the plug-in's view. */
struct HostWindow final : juce::Component
{
    explicit HostWindow (juce::Component& view)
    {
        setOpaque (true);
        addAndMakeVisible (view);
        setBounds (60, 60, view.getWidth(), view.getHeight());
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkred); }
};

/** What the host hears from the plug-in about its parameters. */
struct HostParameterLog final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.push_back ({ index, value }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    bool heard (int index) const
    {
        for (const auto& c : changes)
            if (c.first == index)
                return true;

        return false;
    }

    std::vector<std::pair<int, float>> changes;
};

juce::Image toImage (const XSession::Capture& capture)
{
    juce::Image image (juce::Image::RGB, juce::jmax (1, capture.width), juce::jmax (1, capture.height), true);

    for (int y = 0; y < capture.height; ++y)
        for (int x = 0; x < capture.width; ++x)
            image.setPixelAt (x, y, juce::Colour (capture.argb[(size_t) (y * capture.width + x)]));

    return image;
}

juce::File screenshotFile()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("TARNWICK_SCREENSHOT", {});
    return path.isNotEmpty() ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile ("editor.png");
}
} // namespace

TEST (EditorView, OpensInARealWindowTakesInputAndShowsIt)
{
    XSession x;
    ASSERT_TRUE (x.isOpen()) << "no X display: run under xvfb-run";
    ASSERT_TRUE (x.hasXTest());

    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());
    ASSERT_TRUE (plugin->hasEditor());

    HostParameterLog log;
    plugin->addListener (&log);

    // The host asks the plug-in for its view; the framework's hosting wraps the VST3 view.
    std::unique_ptr<juce::AudioProcessorEditor> view (plugin->createEditorIfNeeded());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getWidth(), 370);
    EXPECT_EQ (view->getHeight(), 270);
    EXPECT_FALSE (view->isResizable()) << "the view answers that it cannot be resized";

    auto window = std::make_unique<HostWindow> (*view);
    ASSERT_NE (window->getPeer(), nullptr);

    // The plug-in's own X window, embedded in the host's: found by its size once it is shown.
    std::vector<XSession::WindowInfo> editorSized;
    const auto findPluginWindow = [&]
    {
        const auto tree = x.windowTree ((unsigned long) window->getPeer()->getNativeHandle());
        editorSized.clear();

        for (size_t i = 1; i < tree.size(); ++i)
            if (tree[i].viewable && tree[i].width == 370 && tree[i].height == 270)
                editorSized.push_back (tree[i]);

        return ! editorSized.empty();
    };

    ASSERT_TRUE (pumpUntil (findPluginWindow)) << "no embedded 370 x 270 window";
    pump (300);
    const auto pluginWindow = editorSized.back(); // the innermost one
    const juce::Point<int> origin (pluginWindow.x, pluginWindow.y);

    // Resizing is refused: asked for 500 x 400, the view keeps 370 x 270.
    auto wanted = view->getBounds().withSize (500, 400);
    ASSERT_NE (view->getConstrainer(), nullptr);
    view->getConstrainer()->checkBounds (wanted, view->getBounds(), {}, false, false, true, true);
    EXPECT_EQ (wanted.getWidth(), 370);
    EXPECT_EQ (wanted.getHeight(), 270);
    pump (100);
    const auto after = x.describe (pluginWindow.id);
    EXPECT_EQ (after.width, 370);
    EXPECT_EQ (after.height, 270);

    auto* halfSpeed = plugin.parameter ("Half Speed");
    auto* quarterSpeed = plugin.parameter ("Quarter Speed");
    auto* fadeOffset = plugin.parameter ("Fade Offset");
    ASSERT_NE (halfSpeed, nullptr);
    ASSERT_NE (quarterSpeed, nullptr);
    ASSERT_NE (fadeOffset, nullptr);
    EXPECT_EQ (halfSpeed->getValue(), 0.0f);

    const auto click = [&] (juce::Point<int> local)
    {
        x.moveTo (origin.x + local.x, origin.y + local.y);
        pump (60);
        x.press();
        pump (60);
        x.release();
    };

    // Click "Half Speed" (15, 120, 140, 35), then "Quarter Speed" (15, 170, 140, 35), which
    // switches "Half Speed" off again.
    click ({ 85, 137 });
    EXPECT_TRUE (pumpUntil ([&] { return halfSpeed->getValue() == 1.0f; })) << "Half Speed switched on";
    EXPECT_TRUE (log.heard (halfSpeed->getParameterIndex()));

    click ({ 85, 187 });
    EXPECT_TRUE (pumpUntil ([&] { return quarterSpeed->getValue() == 1.0f && halfSpeed->getValue() == 0.0f; }))
        << "Quarter Speed on, Half Speed off";

    // Drag the "Fade Offset" knob (245, 80, 110, 100) 50 pixels up: 250 pixels cover its range.
    const auto fadeBefore = fadeOffset->getValue();
    EXPECT_NEAR (fadeBefore, 0.31f, 1.0e-6f);
    log.changes.clear();

    const juce::Point<int> knob (300, 120);
    x.moveTo (origin.x + knob.x, origin.y + knob.y);
    pump (60);
    x.press();
    pump (60);

    for (int step = 1; step <= 5; ++step)
    {
        x.moveTo (origin.x + knob.x, origin.y + knob.y - 10 * step);
        pump (60);
    }

    x.release();

    EXPECT_TRUE (pumpUntil ([&] { return std::abs (fadeOffset->getValue() - (fadeBefore + 0.2f)) < 0.005f; }))
        << "Fade Offset is " << fadeOffset->getValue();
    EXPECT_GE (log.changes.size(), 2u) << "the drag writes its intermediate values";

    // The picture, read from the X server: the plug-in's own drawing in its window, once the last
    // click shows.
    juce::Image shot;
    pumpUntil ([&]
    {
        x.sync();
        shot = toImage (x.capture (origin.x, origin.y, 370, 270));
        return pixelIs (shot, 20, 175, juce::Colour (0xff808080), 2);
    });

    const auto file = screenshotFile();
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }
    std::cout << "screenshot: " << file.getFullPathName() << std::endl;

    EXPECT_TRUE (pixelIs (shot, 1, 1, juce::Colour (0xff000000), 2)) << "title bar";
    EXPECT_TRUE (pixelIs (shot, 5, 100, juce::Colour (0xff101820), 2)) << "background";
    EXPECT_TRUE (pixelIs (shot, 20, 75, juce::Colour (0xff484848), 2)) << "Noise & Clicks off";
    EXPECT_TRUE (pixelIs (shot, 20, 125, juce::Colour (0xff484848), 2)) << "Half Speed off";
    EXPECT_TRUE (pixelIs (shot, 20, 175, juce::Colour (0xff808080), 2)) << "Quarter Speed on";

    EXPECT_GT (countPixelsNotOf (shot, { 7, 6, 363, 14 }, juce::Colour (0xff000000)), 30) << "the title is drawn";

    window->removeChildComponent (view.get());
    view.reset();
    window.reset();
    plugin->removeListener (&log);
    pump (100);
}
