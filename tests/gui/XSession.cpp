#include "XSession.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace tarnwick::gui
{

namespace
{
/** Xlib's default handler ends the process on any protocol error. A host application's toolkit
    installs a handler of its own; the framework only does so in its stand-alone applications,
    not in a console test host. Without a window manager some atoms the framework asks for do not
    exist, and requests naming them fail harmlessly: they are ignored here, as a host would. */
int ignoreProtocolError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

struct XSession::Impl
{
    Display* display = nullptr;
    bool xtest = false;
};

XSession::XSession() : impl (std::make_unique<Impl>())
{
    XSetErrorHandler (ignoreProtocolError);
    impl->display = XOpenDisplay (nullptr);

    if (impl->display != nullptr)
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        impl->xtest = XTestQueryExtension (impl->display, &eventBase, &errorBase, &major, &minor) != 0;
    }
}

XSession::~XSession()
{
    if (impl->display != nullptr)
        XCloseDisplay (impl->display);
}

bool XSession::isOpen() const { return impl->display != nullptr; }
bool XSession::hasXTest() const { return impl->xtest; }

XSession::WindowInfo XSession::describe (unsigned long window) const
{
    WindowInfo info;
    info.id = window;

    XWindowAttributes attributes {};

    if (XGetWindowAttributes (impl->display, (Window) window, &attributes) == 0)
        return info;

    Window child = 0;
    XTranslateCoordinates (impl->display, (Window) window, DefaultRootWindow (impl->display), 0, 0, &info.x, &info.y, &child);
    info.width = attributes.width;
    info.height = attributes.height;
    info.viewable = attributes.map_state == IsViewable;
    return info;
}

std::vector<XSession::WindowInfo> XSession::windowTree (unsigned long window) const
{
    std::vector<WindowInfo> result { describe (window) };

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;

    if (XQueryTree (impl->display, (Window) window, &root, &parent, &children, &numChildren) != 0)
    {
        for (unsigned int i = 0; i < numChildren; ++i)
        {
            const auto below = windowTree (children[i]);
            result.insert (result.end(), below.begin(), below.end());
        }

        if (children != nullptr)
            XFree (children);
    }

    return result;
}

void XSession::moveTo (int screenX, int screenY)
{
    XTestFakeMotionEvent (impl->display, DefaultScreen (impl->display), screenX, screenY, CurrentTime);
    XFlush (impl->display);
}

void XSession::press (int button)
{
    XTestFakeButtonEvent (impl->display, (unsigned int) button, True, CurrentTime);
    XFlush (impl->display);
}

void XSession::release (int button)
{
    XTestFakeButtonEvent (impl->display, (unsigned int) button, False, CurrentTime);
    XFlush (impl->display);
}

void XSession::sync()
{
    XSync (impl->display, False);
}

XSession::Capture XSession::capture (int screenX, int screenY, int width, int height) const
{
    Capture result;
    auto* image = XGetImage (impl->display, DefaultRootWindow (impl->display), screenX, screenY, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return result;

    // A true-colour visual: the masks say where red, green and blue lie in each pixel.
    const auto channel = [] (unsigned long pixel, unsigned long mask) -> std::uint32_t
    {
        if (mask == 0)
            return 0;

        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;

        const auto bits = mask >> shift;
        const auto value = (pixel & mask) >> shift;
        return (std::uint32_t) (value * 255 / bits);
    };

    result.width = width;
    result.height = height;
    result.argb.reserve ((size_t) width * (size_t) height);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            result.argb.push_back (0xff000000u
                                   | channel (pixel, image->red_mask) << 16
                                   | channel (pixel, image->green_mask) << 8
                                   | channel (pixel, image->blue_mask));
        }
    }

    XDestroyImage (image);
    return result;
}

} // namespace tarnwick::gui
