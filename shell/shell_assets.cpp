// Registers the shell's compiled-in pictures once per process.
#include "shell/shell_assets.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE names a function of the global namespace, so it is called from here.
static void InitShellAssetsResource() {
    Q_INIT_RESOURCE(shell_assets);
}

namespace kestrio::shell {

void EnsureShellAssets() {
    static const bool registered = (InitShellAssetsResource(), true);
    (void)registered;
}

}  // namespace kestrio::shell
