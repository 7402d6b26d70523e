// The kestrio program: the application object, then the start-up sequence and the message loop.
#include <QApplication>

#include <string>
#include <vector>

#include "shell/startup.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // QApplication has taken its own options out of argv.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return kestrio::shell::RunKestrio(arguments);
}
