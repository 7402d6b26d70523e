// The pictures of the shell's windows, compiled in from assets/. A static library's resources
// are registered only when something asks for them, so every window that shows one calls
// EnsureShellAssets() first.
#pragma once

namespace kestrio::shell {

void EnsureShellAssets();

inline constexpr char kSplashPicture[] = ":/shell/splash.png";
inline constexpr char kLogoStripPicture[] = ":/shell/logo_strip.png";
inline constexpr char kEmblemPicture[] = ":/shell/emblem.png";

}  // namespace kestrio::shell
