// The native template base of the fuzz targets over the exports: games
// with a player library, a key, a deleted record and game bodies, made once
// per run through the exports, and the input's version of its files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "TempFile.h"
#include "vq20gm.h"
#include "vq41db.h"

namespace vqfuzz_native {

namespace fs = std::filesystem;

inline int gErrors = 0;
inline void OnError(const char* text) {
    ++gErrors;
    if (std::getenv("VQFUZZ_ERRORS")) std::fprintf(stderr, "error: %s\n", text);
}
// Notices of an append or write that went through: records a keyed base
// already held (2104), games left out whole (2105), rounds stored empty
// (2106). They come with the call's count or position, not instead of it.
inline int gNotices = 0;
inline bool IsNotice(const char* text) {
    for (const char* code : {"Error # 2104", "Error # 2105", "Error # 2106"})
        if (std::strncmp(text, code, std::strlen(code)) == 0) return true;
    return false;
}
// A message box tells the user too (a base of another format version).
inline int OnDialog(const char* text, int, int) {
    ++(IsNotice(text) ? gNotices : gErrors);
    if (std::getenv("VQFUZZ_ERRORS")) std::fprintf(stderr, "dialog: %s\n", text);
    return 1;
}

inline const char* const kGames[] = {
    "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 {A comment} 4. Ba4 (4. Bxc6 dxc6 5. O-O $1) 4... Nf6 5. O-O Be7 1-0",
    "1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O *",
    "1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 1/2-1/2",
    "1. f3 e5 2. g4 Qh4# 0-1",
    "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0",
};
inline const char* const kPlayers[] = {"Anna", "Boris", "Vera"};

struct TPattern {
    TExportPatternEntry player[1];
    TExportPattern playerPattern{1, player};
    TExportPatternEntry games[5];
    TExportPattern pattern{5, games};
    TPattern() {
        player[0] = {1, const_cast<char*>("~3"), 2, const_cast<char*>(""), nullptr};
        games[0] = {0, const_cast<char*>("~1"), 0, const_cast<char*>("Players"), &playerPattern};
        games[1] = {2, const_cast<char*>("N"), 2, const_cast<char*>("4"), nullptr};
        games[2] = {1, const_cast<char*>("Site"), 0, const_cast<char*>(""), nullptr};
        games[3] = {5, const_cast<char*>("~14"), 0, const_cast<char*>(""), nullptr};
        games[4] = {4, const_cast<char*>("~22"), 0, const_cast<char*>(""), nullptr};
    }
};

inline const TPattern& Pattern() {
    static const TPattern pattern;
    return pattern;
}

// The folder of the template base and its files (names and bytes).
struct TTemplate {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
};

inline const TTemplate& Template() {
    static const TTemplate made = [] {
        Core_Startup();
        // The older build loads the tree library from the program's folder.
        std::error_code ignored;
        Core_SetProgramPath(fs::read_symlink("/proc/self/exe", ignored).parent_path().string().c_str());
        SetErrorFunction(OnError);
        SetMessageDlg(OnDialog);
        const fs::path folder = fs::path(vqfuzz::RunFolder()) / "template";
        fs::create_directories(folder);
        const std::string name = (folder / "B").string();
        TDbBase* base = Base_BaseCreate(name.c_str(), &Pattern().pattern, 0);
        if (!base) vqfuzz::Broken("the template base was not made");
        TExportPattern* pattern = Base_GetRecordPattern(base);
        TDbRecordHandle* record = Record_CreateRecord(pattern);
        // The base keeps its fields in an order of its own.
        auto field = [&](const char* fieldName) {
            for (int i = 0; i < pattern->count; ++i)
                if (std::string(pattern->entries[i].name) == fieldName) return Record_GetField(record, i);
            vqfuzz::Broken("a field of the template is missing");
        };
        int n = 0;
        for (const char* game : kGames) {
            TDbRecordHandle* library = LibRefField_GetRecord(field("~1"));
            StringField_SetStr(Record_GetField(library, 0), kPlayers[n % 3]);
            IntField_SetValue(field("N"), 1000 - 37 * n);
            StringField_SetStr(field("Site"), n % 2 ? "Riga" : "");
            ResultField_SetValue(field("~14"), n % 4);
            VQGM_Game* body = ChessField_GetBody(field("~22"));
            GameReadPgn(body, game, static_cast<std::uint32_t>(std::string(game).size()));
            GameFinish(body);
            Base_Write(base, 0x10000001, record);
            ++n;
        }
        Core_DestroyRP(pattern);
        Base_ToggleDelete(base, 2);
        Base_Update(base);
        Record_Destroy(record);
        Base_BaseDestroy(base);
        TTemplate t;
        t.files = vqfuzz::FolderFiles(folder);
        if (gErrors != 0) vqfuzz::Broken("the template base reported an error");
        return t;
    }();
    return made;
}

// The input's version of every file of the template, written to `folder`.
inline void WriteFiles(vqfuzz::TInput& in, const fs::path& folder) {
    vqfuzz::WriteMutatedFiles(in, Template().files, folder, 2048);
}

}  // namespace vqfuzz_native
