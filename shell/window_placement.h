// Window placement shared by the shell's dialogs: centring on the screen the window opens on.
#pragma once

class QWidget;

namespace kestrio::shell {

// Moves the window (frame included) so that its centre is the centre of its screen.
void CentreOnScreen(QWidget& window);

}  // namespace kestrio::shell
