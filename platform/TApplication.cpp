// One QApplication for the process, made on demand.
#include "platform/TApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#if defined(__SANITIZE_ADDRESS__)
// The font configuration library keeps a cache for the life of the process,
// which the leak checker would report at exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace vqplatform {

void EnsureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "vq";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends; Qt tears it down with the statics.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

QString ProgramFolder() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

}  // namespace vqplatform
