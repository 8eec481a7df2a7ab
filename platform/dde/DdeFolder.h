// The per-user folder where servers' sockets live: $XDG_RUNTIME_DIR/vq-dde,
// else "vq-dde-<uid>" in the system's temporary folder. It is made with mode
// 0700 and used only while it is a real folder (no symbolic link) owned by
// the user with mode 0700.
#pragma once

#include <sys/types.h>
#include <string>

namespace vqplatform {

// The folder's path (not checked, not made).
std::string DdeFolderPath();
// Why the folder may not be used: empty when it is a folder owned by `uid`
// with mode 0700 that is no symbolic link.
std::string DdeFolderProblem(const std::string& path, uid_t uid);
// Makes the folder when missing and checks it; empty on success, else why not.
std::string PrepareDdeFolder(std::string& path);

}  // namespace vqplatform
