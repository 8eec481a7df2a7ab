// Bitmap and cursor resources by name, from the folder "art" beside the
// program: resource NAME is the file NAME.png there, found ignoring case.
// A name holding "/", "\" or ".." finds nothing; a missing resource gives an
// empty bitmap or a null image. Every load that reads a file is counted.
#pragma once

#include <QImage>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/TBitmap.h"

namespace vqplatform {

class TResourceStore {
public:
    // The folder "art" beside the program.
    TResourceStore();
    explicit TResourceStore(const QString& folder);

    const QString& Folder() const { return folder_; }
    void SetFolder(const QString& folder);

    // The file of a resource, or nothing.
    std::optional<QString> PathOf(std::string_view name) const;
    TBitmap LoadBitmap(std::string_view name);
    // ARGB32, for cursors and pictures with transparency.
    QImage LoadImage(std::string_view name);

    int LoadCount() const { return loads_; }

private:
    void List() const;

    QString folder_;
    mutable bool listed_ = false;
    mutable std::map<std::string, QString> files_;  // upper-case resource name to file name
    int loads_ = 0;
};

// The program's store.
TResourceStore& Resources();

}  // namespace vqplatform
