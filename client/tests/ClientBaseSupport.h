// Native bases for the client base tests, made through the library in a
// private folder: a games base with "Players" as a library (or without any
// library), records appended straight through the exports, and the
// dialogs, window messages and hourglass of the hooks recorded.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/ClientFields.h"
#include "client/DbBinding.h"
#include "client/TBase.h"
#include "client/TClientHooks.h"
#include "client/TDatabaseClient.h"
#include "client/TRecord.h"
#include "client/TRecordPattern.h"
#include "testing/TempFolder.h"
#include "vq41db.h"

namespace vqclient::test {

// Builds field patterns, creates native bases from them and records what the client sends to its
// hooks. GamesPattern fixes the field order, and MakeBase and the player helpers then address
// fields by plain number, so the two must change together. MakeBase writes its records through the
// library and closes the base before returning the name, so that a test opens it afresh. The
// fixture installs the hooks before each test and clears them afterwards.
inline TFieldInfo Info(std::uint8_t meaning, std::uint8_t storage, const std::string& subtype = {}) {
    TFieldInfo f;
    f.Meaning = meaning;
    f.StorageType = storage;
    f.Subtype = subtype;
    f.Name = ClientMeaningName(meaning);
    return f;
}

inline TRecordPattern Pattern(const std::vector<TFieldInfo>& fields) {
    TRecordPattern p(static_cast<std::int32_t>(fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) p.SetField(static_cast<std::int32_t>(i), fields[i]);
    return p;
}

// Games with White and Black from the library "Players" (Country, Name),
// or as plain strings.
inline TRecordPattern GamesPattern(bool withLibrary) {
    TFieldInfo white = Info(kMeaningWhite, withLibrary ? stLibRef : stString, withLibrary ? "Players" : "");
    TFieldInfo black = Info(kMeaningBlack, withLibrary ? stLibRef : stString, withLibrary ? "Players" : "");
    if (withLibrary) {
        // Country is field 0 and Name field 1 of a library record; SetPlayer and Player fetch the
        // name by that number 1.
        const TRecordPattern players =
            Pattern({Info(kMeaningCountry, stString), Info(kMeaningName, stString)});
        // Each reference owns its own copy of the players pattern, since SubPattern is a
        // unique_ptr.
        white.SubPattern = std::make_unique<TRecordPattern>(players);
        black.SubPattern = std::make_unique<TRecordPattern>(players);
    }
    // The order gives the numbers used in MakeBase: moves 0, event 1, White 2, Black 3, result 4.
    return Pattern({Info(kMeaningMoves, stChess), Info(kMeaningEvent, stString), white, black,
                    Info(kMeaningResult, stResult)});
}

inline std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// The name of a player in a library reference field of a library record.
inline void SetPlayer(TDbFieldHandle* field, const std::string& name) {
    TDbRecordHandle* library = LibRefField_GetRecord(field);
    StringField_SetStr(Record_GetField(library, 1), name.c_str());
}

// Gives "(none)" both when the field has no library record and when that record has no name
// string; an empty name comes back as an empty string.
inline std::string Player(TDbFieldHandle* field) {
    TDbRecordHandle* library = LibRefField_GetRecord(field);
    const char* name = library ? StringField_GetStrPtr(Record_GetField(library, 1)) : nullptr;
    return name ? name : "(none)";
}

class ClientBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClientHooks().MessageDlg = [this](const std::string& text, std::uint8_t kind, std::uint32_t buttons) {
            // Stored as text, kind and button mask joined by bars, so a test can compare a whole
            // dialog as one string. The answer given is 1 whatever the buttons are.
            dialogs_.push_back(text + "|" + std::to_string(kind) + "|" + std::to_string(buttons));
            return 1;
        };
        ClientHooks().SendMainWindowMessage = [this](std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
            messages_.push_back(m);
            // The record is unpacked only for this message and a non-null pointer; other messages
            // leave just their number. Its values are copied into the fixture, with the w
            // parameter as the fifth number.
            if (m == kMsgEmbeddedWritten && l) {
                const auto* r = reinterpret_cast<const TEmbeddedWrittenMsg*>(l);
                embeddedMsg_ = {r->Kind, r->Zero1, r->Zero2, r->Zero3, static_cast<std::int32_t>(w)};
                embeddedBase_ = r->Base;
            }
            return std::intptr_t{0};
        };
        // A running balance: each switch-on adds 1 and each switch-off takes 1 away, so 0 means
        // that the calls were paired.
        ClientHooks().Hourglass = [this](bool on) { hourglass_ += on ? 1 : -1; };
    }
    void TearDown() override {
        // The three lambdas capture this fixture, so they must be gone before it is destroyed. The
        // client member outlives this call and is destroyed without hooks.
        ClientHooks().MessageDlg = nullptr;
        ClientHooks().SendMainWindowMessage = nullptr;
        ClientHooks().Hourglass = nullptr;
    }

    // A native base of `records` games: White "P0", "P1", "P2" in turn (or
    // the names given), Black "Q0", "Q1"; events "E0", "E1", …
    std::string MakeBase(const std::string& leaf, std::int32_t records, bool withLibrary = true,
                         const std::vector<std::string>& whites = {}) {
        const std::string name = folder_ / leaf;
        const TRecordPattern pattern = GamesPattern(withLibrary);
        const TClientLibraryPattern library = pattern.ToLibraryPattern();
        TDbBase* base = Base_BaseCreate(name.c_str(), library.get(), 0);
        EXPECT_NE(base, nullptr);
        // The expectation above does not stop the test, so this return keeps the library calls
        // below from working on a null base.
        if (!base) return name;
        TRecord record(pattern);
        Record_LinkToBase(record.Handle(), base);
        // Written with their library records (not reference only).
        for (int i : {2, 3}) {
            TDbFieldHandle* f = Record_GetField(record.Handle(), i);
            // Clears bit 0 and keeps the other flags, for example 5 becomes 4.
            if (withLibrary) Field_SetFlags(f, Field_GetFlags(f) & ~1);
        }
        // One record serves all games, so what a round does not set stays as it was. Game 4 gets
        // "E4", "P1" and "Q0"; with two names in whites, game 3 takes the second. Without a
        // library White is "W" in every game and Black is not set.
        for (std::int32_t i = 0; i < records; ++i) {
            static_cast<TStringField*>(record.FieldByMeaning(kMeaningEvent))->SetStr("E" + std::to_string(i));
            static_cast<TResultField*>(record.FieldByMeaning(kMeaningResult))->SetValue(2);
            if (withLibrary) {
                SetPlayer(Record_GetField(record.Handle(), 2),
                          whites.empty() ? "P" + std::to_string(i % 3)
                                         : whites[static_cast<std::size_t>(i) % whites.size()]);
                SetPlayer(Record_GetField(record.Handle(), 3), "Q" + std::to_string(i % 2));
            } else {
                static_cast<TStringField*>(record.FieldByMeaning(kMeaningWhite))->SetStr("W");
            }
            // The write must return the game's own index, which shows that the records lie in the
            // order they were written.
            EXPECT_EQ(Base_Write(base, 0x10000000, record.Handle()), i);
        }
        Base_BaseDestroy(base);
        return name;
    }

    TDatabaseClient client_;
    vqtesting::TempFolder folder_{"vq-base"};
    std::vector<std::string> dialogs_;
    std::vector<std::uint32_t> messages_;
    std::vector<std::int32_t> embeddedMsg_;
    const void* embeddedBase_ = nullptr;
    int hourglass_ = 0;
};

}  // namespace vqclient::test
