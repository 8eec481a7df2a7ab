// Records to PGN text and back through temporary PGN bases.
#include "db/bases/PgnBuffers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "db/bases/TPgnBase.h"
#include "db/core/FileUtils.h"
#include "db/core/Memory.h"
#include "db/core/MessageTable.h"
#include "db/core/TArray.h"
#include "db/core/TBufArray.h"
#include "db/core/TDiskFile.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TDbRecord.h"

namespace vqdb {
namespace {

// Both directions go through a scratch file on disk. RecordToPgnBuffer lets the PGN driver write
// the record as game 0 and then copies the file's bytes into memory; RecordFromPgnBuffer puts the
// text into the file and lets the driver read game 0. Each call first reserves a name and hands it
// to a TTempPgnBase, whose destructor cleans up however the call ends.
constexpr std::uint32_t kBuffer = 5000;
constexpr std::uint32_t kPiece = 65535;

// Closes the temporary base (when open) and erases its file on every way
// out of a call.
struct TTempPgnBase {
    TString name;
    TBaseDriver* base = nullptr;

    // The base is closed before its file is erased, so the driver is done with the file by then.
    ~TTempPgnBase() {
        RunInDestructor([this] {
            if (base) CloseBase(base);
        });
        RunInDestructor([this] { EraseBaseFiles(kPgnBase, name.View()); });
    }
    std::string File() const { return name.ToStdString() + ".pgn"; }
};

// The element size of 1 makes counts and positions of the array plain byte numbers.
TArray OpenFile(const std::string& file, bool create) {
    auto buffered = TBufArray::Create(
        TDiskFile::OpenNamed(create ? 0 : -1, file, create ? kAccessReadWrite : kAccessRead, kShareNone),
        kBuffer, kBuffer);
    if (!buffered) FatalError(Err::ArrayCreationOfArrayFromNull);
    return TArray(std::move(buffered), 1);
}

// The PGN driver of the scratch base never syncs its file (another driver
// installed for PGN bases does as it does).
void MarkTemporary(TBaseDriver& base) {
    if (auto* pgn = dynamic_cast<TPgnBase*>(&base)) pgn->SetTemporary();
}

}  // namespace

TString ReserveTempPgnBase() {
    const std::string base = MakeTempBaseName().ToStdString();
    // The bare name is tried first, then "_1" up to "_65535". O_EXCL makes the open fail with
    // EEXIST on a taken name, so two callers can't get the same file; any other error ends the
    // search at once.
    for (int n = 0; n < 0x10000; ++n) {
        const std::string name = n == 0 ? base : base + "_" + std::to_string(n);
        const std::string file = name + ".pgn";
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return TString::Copy(name);
        }
        if (errno != EEXIST) break;
    }
    FatalError(Err::ArrayErrorGettingTemporaryFilename);
}

char* RecordToPgnBuffer(TDbRecord& record, std::uint32_t* length) {
    TDbRecordPattern pattern;
    record.GetPattern(pattern);
    TTempPgnBase temp{ReserveTempPgnBase()};
    temp.base = CreateBaseByType(kPgnBase, temp.name.View(), pattern);
    if (!temp.base) FatalError(Err::BaseUnsupportedAction);
    MarkTemporary(*temp.base);
    temp.base->Write(0, record);
    TBaseDriver* base = temp.base;
    // Cleared before the close, so that an error thrown by CloseBase doesn't make the destructor
    // close the base again. The close has to come before OpenFile, which opens the file unshared.
    temp.base = nullptr;
    CloseBase(base);

    TArray file = OpenFile(temp.File(), false);
    const auto size = static_cast<std::uint32_t>(file.Count());
    // With this size, size + 1 would wrap to 0 and the block would have no room for the text.
    if (size == 0xFFFFFFFFu) FatalError(Err::ArrayBoundsViolation);
    auto* text = static_cast<char*>(MemAlloc(size + 1));
    try {
        for (std::uint32_t done = 0; done < size;) {
            // A text of 150000 bytes goes in pieces of 65535, 65535 and 18930.
            const std::uint32_t n = std::min(size - done, kPiece);
            file.Read(static_cast<std::int32_t>(done), text + done, n);
            done += n;
        }
        file.Close();
    } catch (...) {
        MemFree(text);
        throw;
    }
    text[size] = 0;
    if (length) *length = size;
    return text;
}

void RecordFromPgnBuffer(const char* text, std::uint32_t length, TDbRecord& record) {
    TTempPgnBase temp{ReserveTempPgnBase()};
    {
        // The inner scope ends the raw access to the file before the driver opens it as a base.
        TArray file = OpenFile(temp.File(), true);
        file.File().AutoExtend(1);
        for (std::uint32_t done = 0; done < length;) {
            const std::uint32_t n = std::min(length - done, kPiece);
            file.File().WriteAt(static_cast<std::int32_t>(done), text + done, n);
            done += n;
        }
        // A scratch file: written back by the close, never synced.
        file.Close();
    }
    temp.base = OpenBaseByType(kPgnBase, temp.name.View());
    if (!temp.base) FatalError(Err::BaseUnsupportedAction);
    MarkTemporary(*temp.base);
    temp.base->Read(0, record);
}

}  // namespace vqdb
