// The resource folder's listing is read once per folder.
#include "platform/TResourceStore.h"

#include <QDir>

#include "platform/TApplication.h"

namespace vqplatform {
namespace {

// Only a to z are changed, so other bytes, such as those of accented letters, must match the file
// name exactly.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The name becomes part of a file path, so separators, ".." and an embedded zero are refused, as
// is an empty name.
bool SafeName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

TResourceStore::TResourceStore() : folder_(ProgramFolder() + QStringLiteral("/art")) {}

TResourceStore::TResourceStore(const QString& folder) : folder_(folder) {}

void TResourceStore::SetFolder(const QString& folder) {
    folder_ = folder;
    // Dropping the flag and the old entries makes the next PathOf read the new folder; the load
    // count carries on.
    listed_ = false;
    files_.clear();
}

// The flag is set before the folder is read, so a missing or empty folder is also read once. Files
// added later stay unseen until SetFolder.
void TResourceStore::List() const {
    if (listed_) return;
    listed_ = true;
    const QStringList names =
        QDir(folder_).entryList({QStringLiteral("*.png"), QStringLiteral("*.PNG")}, QDir::Files, QDir::Name);
    for (const QString& file : names) {
        // Both filters have a four-character ending: "Knight.png" gives "Knight", stored as
        // "KNIGHT".
        const QString stem = file.left(file.size() - 4);
        files_.emplace(Upper(stem.toStdString()), file);  // the first by name wins
    }
}

std::optional<QString> TResourceStore::PathOf(std::string_view name) const {
    if (!SafeName(name)) return std::nullopt;
    List();
    const auto it = files_.find(Upper(name));
    if (it == files_.end()) return std::nullopt;
    return folder_ + QLatin1Char('/') + it->second;
}

TBitmap TResourceStore::LoadBitmap(std::string_view name) {
    const auto path = PathOf(name);
    if (!path) return TBitmap();
    // Counted once a path is found, even if the file then fails to decode.
    ++loads_;
    TBitmap bitmap;
    bitmap.LoadFromFile(*path);
    return bitmap;
}

QImage TResourceStore::LoadImage(std::string_view name) {
    const auto path = PathOf(name);
    if (!path) return QImage();
    ++loads_;
    QImage image(*path);
    // A null image is returned as it is; others are converted so that callers get one pixel
    // format.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

TResourceStore& Resources() {
    static TResourceStore store;
    return store;
}

}  // namespace vqplatform
