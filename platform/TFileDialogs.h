// The save and open file dialogs over QFileDialog: a filter in the
// "Description|patterns|Description|patterns" form, a default extension
// added to a name typed without one, a start folder and file; the
// read-only box is never shown. Tests answer them through a hook instead
// of a window.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace vqplatform {

struct TFileDialogRequest {
    bool Save = false;
    std::string Title;       // empty: the platform's own
    std::string Filter;      // "Text files (*.txt)|*.txt|All files(*.*)|*.*"
    std::string DefaultExt;  // without the dot, e.g. "PGN"; empty: none
    std::string InitialDir;
    std::string FileName;
};

// What the user chose: the path as typed or picked, and the 1-based filter
// in force. No answer means the dialog was cancelled.
struct TFileDialogAnswer {
    std::string Path;
    int FilterIndex = 1;
};

// Called instead of showing a dialog while set; an empty function removes it.
using TFileDialogHook = std::function<std::optional<TFileDialogAnswer>(const TFileDialogRequest&)>;
void SetFileDialogHook(TFileDialogHook hook);

// The chosen path (the default extension added when the name has none), or
// empty when the user cancelled.
std::string ExecuteFileDialog(QWidget* owner, const TFileDialogRequest& request);
std::string SaveFileDialog(QWidget* owner, const TFileDialogRequest& request);
std::string OpenFileDialog(QWidget* owner, const TFileDialogRequest& request);

// The filter as QFileDialog's name filters ("Text (*.txt);;All (*.*)"):
// each description with its patterns (";"-separated) in brackets unless it
// shows them already. An odd last description is dropped.
QString QtNameFilters(std::string_view filter);
// The extension a name typed without one gets: the first pattern of the
// filter in force when it is "*.ext" with a plain extension, else
// `defaultExt`. A name that has an extension, or no default, stays.
std::string WithDefaultExtension(const std::string& path, std::string_view filter, int filterIndex,
                                 std::string_view defaultExt);

}  // namespace vqplatform
