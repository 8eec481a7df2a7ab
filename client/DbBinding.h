// The binding to the database library VQ41DB: the callbacks through which
// the library reports to the trainer (fatal errors, dialogs, progress, tree
// messages), the trainer's meaning index, and base type texts. Every text the
// library returns lies in its one result buffer and is copied here at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vqclient {

// Trainer meaning index: the library's meanings 1-22 shifted down by one,
// Other (the library's 0) last.
inline constexpr std::uint8_t kMeaningWhite = 0, kMeaningBlack = 1, kMeaningName = 2, kMeaningBirthday = 3,
                              kMeaningELO = 4, kMeaningSex = 5, kMeaningChessTitle = 6, kMeaningFideId = 7,
                              kMeaningWhiteELO = 8, kMeaningBlackELO = 9, kMeaningSite = 10,
                              kMeaningCity = 11, kMeaningCountry = 12, kMeaningResult = 13, kMeaningDate = 14,
                              kMeaningEvent = 15, kMeaningRound = 16, kMeaningECO = 17, kMeaningRemark = 18,
                              kMeaningAnnotator = 19, kMeaningSource = 20, kMeaningMoves = 21,
                              kMeaningOther = 22;
inline constexpr int kMeaningCount = 23;

// 22 for n ≤ 0 and for n above 22 (a stored "~n" beyond the standard
// meanings is a field of its own), else n - 1.
std::uint8_t MeaningFromLibrary(std::int32_t n);
// 0 for 22 (and anything above), else m + 1.
std::int32_t MeaningToLibrary(std::uint8_t m);
std::uint8_t ClientMeaningFromName(const std::string& fieldName);
// "~" and the library number for a standard meaning; the name for Other.
std::string ClientPackMeaningName(std::uint8_t m, const std::string& name);
// The library's display text of the meaning.
std::string ClientMeaningName(std::uint8_t m);

// Copies of the library's texts of a base type.
std::string BaseTypeName(std::int32_t type);
std::string BaseTypeShortName(std::int32_t type);
std::string BaseTypeExtension(std::int32_t type);

// The copy of a text that the library returned; empty for null.
std::string LibraryText(const char* text);

// The callbacks given to the library, with its signatures.
extern "C" {
void OnLibraryError(const char* text);
int OnLibraryMessageDlg(const char* text, int kind, int buttons);
int OnTreeMessage(int position, int total);
int OnProgressBegin(const char* text, int stepParameter);
void OnProgressBeginHourglass(const char* text, int stepParameter);
int OnProgressStep(int current, int total);
int OnProgressEnd(void);
int OnProgressStepValue(int current, int total, int value);
}

// The tree-message event; empty drops tree progress.
std::function<void(std::int32_t, std::int32_t)>& TreeMessageEvent();

// Binding: SetErrorFunction, empties the tree-message event, the tree
// callback and SetMessageDlg. Unbinding empties the event and removes the
// error and dialog callbacks; the tree callback stays.
void BindLibrary();
void UnbindLibrary();
// The five progress callbacks, with one SetMessageFunctions (null: none).
void RegisterProgressCallbacks(bool on);
// Tells the library the program's folder, with its trailing "/".
void PassProgramPath();

}  // namespace vqclient
