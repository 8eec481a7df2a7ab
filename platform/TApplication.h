// The application object: made once, before any window, bitmap cursor or
// font is used. Programs and tests call EnsureApplication first.
#pragma once

#include <QString>

namespace vqplatform {

// Makes the QApplication when there is none yet.
void EnsureApplication();
// The folder of the running program.
QString ProgramFolder();

}  // namespace vqplatform
