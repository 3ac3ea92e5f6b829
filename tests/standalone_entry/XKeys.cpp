/*
 * Sends real key presses to the X server through the XTEST extension, for tests that need events
 * from outside Qt's own simulation. A test-owned display connection is opened on first use, and
 * only on the xcb platform with XTEST present. available() reports whether that connection exists,
 * and the other functions do nothing without it. chord presses its keys in order, releases them in
 * reverse and then syncs. Built without XTest, every function is a stub that reports nothing
 * available.
 */
#include "XKeys.h"

#include <QGuiApplication>
#include <QList>

#ifdef ZIDIVO_HAVE_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace XKeys {

#ifdef ZIDIVO_HAVE_XTEST

namespace {

// A connection of the test's own: the program's is Qt's.
Display* display() {
    // Opened once as a function-local static. A connection without XTEST is closed and null is
    // kept, so later calls do not retry.
    static Display* const connection = [] {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return static_cast<Display*>(nullptr);
        Display* d = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (d && !XTestQueryExtension(d, &event, &error, &major, &minor)) {
            XCloseDisplay(d);
            d = nullptr;
        }
        return d;
    }();
    return connection;
}

KeySym keysym(Qt::Key key) {
    // Letters map to lowercase keysyms and digits to their own. For example, Qt::Key_C is Key_A+2,
    // which gives XK_a+2, that is XK_c.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return XK_0 + (key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Alt: return XK_Alt_L;
    case Qt::Key_Shift: return XK_Shift_L;
    case Qt::Key_Control: return XK_Control_L;
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Tab: return XK_Tab;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_Space: return XK_space;
    default: return NoSymbol;
    }
}

} // namespace

bool available() { return display() != nullptr; }

void chord(std::initializer_list<Qt::Key> keys) {
    Display* d = display();
    if (!d) return;
    QList<KeyCode> codes;
    // All keycodes are looked up before any key goes down. Control, Shift, Tab is pressed in that
    // order and released as Tab, Shift, Control.
    for (const Qt::Key key : keys) codes.append(XKeysymToKeycode(d, keysym(key)));
    for (const KeyCode code : codes) XTestFakeKeyEvent(d, code, True, CurrentTime);
    for (auto it = codes.crbegin(); it != codes.crend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
    // XSync flushes the fake events and waits until the server has processed them.
    XSync(d, False);
}

void sync() {
    if (Display* d = display()) XSync(d, False);
}

bool windowManaged() {
    // Checked once; the answer is kept for the rest of the run.
    static const bool managed = [] {
        Display* d = display();
        if (!d) return false;
        // A window manager that follows the desktop's conventions names a
        // window of its own on the root window, and that window names it.
        const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
        // With only_if_exists set, None means no client ever created this atom.
        if (check == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Counts as managed only when the root window holds exactly one 32-bit value under that
        // atom.
        const bool named = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                              &format, &count, &after, &data) == Success &&
                           data && count == 1 && format == 32;
        // The property data is allocated by Xlib, so it is freed whatever the check found.
        if (data) XFree(data);
        return named;
    }();
    return managed;
}

#else

// Without XTest at build time: nothing is available, and the key functions do nothing.
bool available() { return false; }
void chord(std::initializer_list<Qt::Key>) {}
void sync() {}
bool windowManaged() { return false; }

#endif

} // namespace XKeys
