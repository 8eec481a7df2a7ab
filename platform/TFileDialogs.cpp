// The file dialogs over QFileDialog and their test hook.
#include "platform/TFileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/AnsiText.h"

namespace vqplatform {

namespace {

// Runs a save or open dialog and turns its answer into the final path. SaveFileDialog and
// OpenFileDialog set the mode on a copy of the request and call ExecuteFileDialog, which asks the
// hook when one is set and a QFileDialog otherwise. Both give a TFileDialogAnswer and then share
// the same last steps, where WithDefaultExtension may complete the name. The hook is a single
// function shared by the whole program.
TFileDialogHook& Hook() {
    static TFileDialogHook hook;
    return hook;
}

// Empty parts are kept, so descriptions stay at even indexes and patterns at odd ones: "a||b"
// gives "a", "" and "b". Empty text gives no parts at all.
std::vector<std::string> SplitBars(std::string_view text) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        parts.emplace_back(text.substr(start, bar == std::string_view::npos ? text.npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return parts;
}

// Rejects what cannot be appended to a name: "*.*" leaves "*" and "*.tar.gz" leaves "tar.gz", and
// neither passes.
bool PlainExtension(std::string_view ext) {
    if (ext.empty()) return false;
    for (char c : ext)
        if (c == '*' || c == '?' || c == '.' || c == ' ') return false;
    return true;
}

}  // namespace

void SetFileDialogHook(TFileDialogHook hook) {
    Hook() = std::move(hook);
}

QString QtNameFilters(std::string_view filter) {
    const std::vector<std::string> parts = SplitBars(filter);
    QStringList filters;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = FromAnsi(parts[i + 1]);
        // Qt separates patterns by spaces; simplified then closes the double gap that "*.txt;
        // *.log" leaves.
        patterns.replace(';', ' ');
        patterns = patterns.simplified();
        // "Text|*.txt;*.log" becomes "Text (*.txt *.log)", and "Text files (*.txt)|*.txt" becomes
        // "Text files (*.txt)" without a second pair of brackets.
        QString description = FromAnsi(parts[i]).trimmed();
        // QFileDialog reads the patterns from the last brackets; a
        // description that shows its own patterns keeps them.
        if (!description.endsWith(')') || !description.contains('('))
            description += " (" + patterns + ")";
        else
            description = description.left(description.lastIndexOf('(')).trimmed() + " (" + patterns + ")";
        filters << description;
    }
    return filters.join(";;");
}

std::string WithDefaultExtension(const std::string& path, std::string_view filter, int filterIndex,
                                 std::string_view defaultExt) {
    // Only the part after the last slash is tested, so a dot in a folder name does not count as an
    // extension.
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Any dot will do, so "game." stays as typed; so does a path that ends in a slash.
    if (name.empty() || name.find('.') != std::string::npos) return path;
    std::string ext(defaultExt);
    const std::vector<std::string> parts = SplitBars(filter);
    // The patterns of filter 1 are part 1, those of filter 2 part 3. An index below 1 counts as 1,
    // and one past the end leaves the default extension.
    const std::size_t at = static_cast<std::size_t>(std::max(filterIndex, 1)) * 2 - 1;
    if (at < parts.size()) {
        // Without a semicolon, find gives npos and the whole part is taken; "*.pgn;*.txt" gives
        // "*.pgn" and so "pgn".
        std::string first = parts[at].substr(0, parts[at].find(';'));
        if (first.starts_with("*.") && PlainExtension(std::string_view(first).substr(2)))
            ext = first.substr(2);
    }
    if (ext.empty()) return path;
    return path + "." + ext;
}

std::string ExecuteFileDialog(QWidget* owner, const TFileDialogRequest& request) {
    std::optional<TFileDialogAnswer> answer;
    if (Hook()) {
        answer = Hook()(request);
    } else {
        QFileDialog dialog(owner, FromAnsi(request.Title), FromAnsi(request.InitialDir));
        const QString filters = QtNameFilters(request.Filter);
        if (!filters.isEmpty()) dialog.setNameFilters(filters.split(";;"));
        dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // AnyFile lets the user type the name of a file that does not exist yet.
        dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // Saving may append to the file chosen: no question about replacing it.
        if (request.Save) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!request.FileName.empty()) dialog.selectFile(FromAnsi(request.FileName));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            TFileDialogAnswer a;
            a.Path = ToAnsi(dialog.selectedFiles().front());
            // QtNameFilters writes one entry per pair, so the position counts the pairs. A filter
            // not found gives -1 + 1 = 0, which WithDefaultExtension treats as 1.
            a.FilterIndex = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
            answer = a;
        }
    }
    if (!answer || answer->Path.empty()) return {};
    // A file that exists under the name given is opened as it is.
    if (!request.Save && QFileInfo::exists(FromAnsi(answer->Path))) return answer->Path;
    // A save comes here even when the bare name exists, so "game" still gains its extension.
    return WithDefaultExtension(answer->Path, request.Filter, answer->FilterIndex, request.DefaultExt);
}

std::string SaveFileDialog(QWidget* owner, const TFileDialogRequest& request) {
    TFileDialogRequest r = request;
    r.Save = true;
    return ExecuteFileDialog(owner, r);
}

std::string OpenFileDialog(QWidget* owner, const TFileDialogRequest& request) {
    TFileDialogRequest r = request;
    r.Save = false;
    return ExecuteFileDialog(owner, r);
}

}  // namespace vqplatform
