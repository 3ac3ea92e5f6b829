#pragma once
// Keys pressed as a keyboard presses them: through the X server, by its test
// extension (XTest). They reach the window that has the X input focus, as
// the window manager and the program's grabs decide, and the window manager
// sees them as it sees a user's. Only on the xcb platform with the extension
// at hand (available()); elsewhere a test sends Qt key events instead.
#include <Qt>
#include <initializer_list>

namespace XKeys {

bool available();

// Presses the keys in order and lets them go in the reverse order, as a
// chord is played: {Qt::Key_Alt, Qt::Key_T} is Alt+T. Returns once the X
// server has taken them.
void chord(std::initializer_list<Qt::Key> keys);

// Returns once the X server has handled the keys sent before and answered:
// what they set off has then started, in the program and in the window
// manager.
void sync();

// Whether a window manager runs on the display (with-openbox.sh), which
// activates windows and moves the keys in its own time.
bool windowManaged();

} // namespace XKeys
