#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tarnwick::gui
{

/** A connection of its own to the X server that the test runs on: it sends real pointer input
    through the XTest extension, finds windows and reads the screen, all at the X level, so that
    it reaches windows of any toolkit in the process (the plug-in carries its own framework copy).

    Kept free of X11 and framework headers, whose macros and names collide. */
class XSession
{
public:
    XSession();
    ~XSession();

    bool isOpen() const;
    bool hasXTest() const;

    struct WindowInfo
    {
        unsigned long id = 0;
        int x = 0, y = 0; // top-left corner in root (screen) coordinates
        int width = 0, height = 0;
        bool viewable = false;
    };

    /** The window and all its descendants, depth first. */
    std::vector<WindowInfo> windowTree (unsigned long window) const;

    /** The window's geometry as the X server sees it. */
    WindowInfo describe (unsigned long window) const;

    /** Pointer input through XTest, sent and flushed at once. */
    void moveTo (int screenX, int screenY);
    void press (int button = 1);
    void release (int button = 1);

    /** Waits until the server has handled every request sent so far. */
    void sync();

    struct Capture
    {
        int width = 0, height = 0;
        std::vector<std::uint32_t> argb; // opaque 0xffRRGGBB pixels, row by row
    };

    /** The screen contents of a rectangle, read from the root window (XGetImage). */
    Capture capture (int screenX, int screenY, int width, int height) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace tarnwick::gui
