// The numbered message table, the lookup of a text by number and `Error`,
// which turns a number into a report.
#include "db/core/MessageTable.h"

#include <algorithm>
#include <cstdio>

#include "db/core/ExportGuard.h"
#include "db/core/HostCallbacks.h"
#include "db/core/LibraryState.h"
#include "vq41db.h"

namespace vqdb {
namespace {

// Rows by number, texts byte for byte as the library has always shown them.
constexpr TMessageRow kMessages[] = {
    {1, "RAM: Not enough memory"},
    {2, "RAM: Request size exceeds MaxAlloc"},
    {3, "RAM: Cannot get segment from handle"},
    {4, "RAM: Cannot get handle from segment"},
    {5, "RAM: Cannot release memory handle"},
    {6, "RAM: Free with different offset"},
    {7, "RAM: Illegal pointer"},
    {8, "RAM: Memory is locked"},
    {9, "RAM: Cannot release memory"},
    {10, "RAM: Data stack overflow"},
    {11, "RAM: Cannot init local heap"},
    {12, "RAM: Array bounds violation"},
    {13, "RAM: Illegal to copy arrays"},
    {14, "RAM: Size less than zero"},
    {50, "ERROR : Unexpected exception"},
    {101, "STRING: Index beyond length"},
    {102, "STRING: Length exceeds 255"},
    {103, "STRING: Length exceeds MaxLen"},
    {104, "STRING: Illegal substring creation"},
    {501, "ARRAY: Illegal to copy this array class"},
    {502, "ARRAY: Open of old file without name"},
    {503, "ARRAY: File not found"},
    {504, "ARRAY: Path not found"},
    {505, "ARRAY: Too many open files"},
    {506, "ARRAY: Cannot open file"},
    {507, "ARRAY: Cannot create file"},
    {508, "ARRAY: Error closing file"},
    {509, "ARRAY: Error deleting file"},
    {510, "ARRAY: Error get file size"},
    {511, "ARRAY: Invalid index"},
    {512, "ARRAY: Error reading file"},
    {513, "ARRAY: Error writing file"},
    {514, "ARRAY: Error duplicating handle"},
    {515, "ARRAY: Error commiting file"},
    {516, "ARRAY: Error get disk free"},
    {517, "ARRAY: Bounds violation"},
    {518, "ARRAY: Cannot expand file"},
    {519, "ARRAY: Not enough memory"},
    {520, "ARRAY: Creation of array from null"},
    {521, "ARRAY: No or old XMS"},
    {522, "ARRAY: Error free EMB"},
    {523, "ARRAY: Not enough extended memory"},
    {524, "ARRAY: Not enough ext. handles"},
    {525, "ARRAY: Error allocate EMB"},
    {526, "ARRAY: Error move EMB"},
    {527, "ARRAY: Error reallocating EMB"},
    {528, "ARRAY: Rename or move file error"},
    {529, "ARRAY: BufArray doesn't support multiple locks"},
    {530, "ARRAY: Cannot get handle from sSegment"},
    {531, "ARRAY: Cannot release memory handle"},
    {532, "ARRAY: Cannot allocate memory"},
    {533, "ARRAY: Cannot get segment from handle"},
    {534, "ARRAY: Cannot reallocate memory"},
    {535, "ARRAY: Different record size"},
    {536, "ARRAY: ExtMove too much"},
    {537, "ARRAY: Requested BufLen is more than MaxAlloc"},
    {538, "ARRAY: Cannot work with locked buffer"},
    {539, "ARRAY: Invalid volume version"},
    {540, "ARRAY: Empty file name"},
    {541, "ARRAY: Invalid volume directory ID"},
    {542, "ARRAY: Can handle 256 clusters only"},
    {543, "ARRAY: Error getting temporary path"},
    {544, "ARRAY: Error getting temporary filename"},
    {545, "ARRAY: Illegal combination of file and dir flags in volume"},
    {701, "SUBSET: BaseNum out of range"},
    {702, "SUBSET: SubNum out of range"},
    {703, "SUBSET: Mask exceeds array"},
    {704, "SUBSET: NItems out of range"},
    {705, "SUBSET: Different size operand"},
    {801, "RECORD: Unsupported field type"},
    {802, "RECORD: Illegal to copy field classes"},
    {803, "RECORD: Cannot convert field to type"},
    {804, "RECORD: No subpattern for library field"},
    {805, "RECORD: Unsupported action"},
    {806, "RECORD: Invalid Param for field type"},
    {807, "RECORD: Illegal number of pieces of the same type"},
    {808, "RECORD: Number of ')' is greater than number of '('"},
    {809, "RECORD: Move of non-existing piece"},
    {810, "RECORD: Move of wrong color piece"},
    {811, "RECORD: Illegal move of promoted pawn"},
    {812, "RECORD: Illegal chess element type"},
    {813, "RECORD: Number of ')' is less than number of '('"},
    {814, "RECORD: Unsupported field meaning"},
    {815, "RECORD: Unsupported field meaning compatible type number"},
    {816, "RECORD: Comparison of different field fypes"},
    {817, "Other"},
    {818, "White"},
    {819, "Black"},
    {820, "Name"},
    {821, "Birthday"},
    {822, "ELO"},
    {823, "Sex"},
    {824, "Chess Title"},
    {825, "FIDE ID"},
    {826, "White ELO"},
    {827, "Black ELO"},
    {828, "Site"},
    {829, "City"},
    {830, "Country"},
    {831, "Result"},
    {832, "Date"},
    {833, "Event"},
    {834, "Round"},
    {835, "ECO"},
    {836, "Remark"},
    {837, "Annotator"},
    {838, "Source"},
    {839, "Moves"},
    {840, "library reference"},
    {841, "variable length string"},
    {842, "integer number"},
    {843, "date"},
    {844, "chess game notation"},
    {845, "game result"},
    {846, "round number"},
    {847, "ECO"},
    {848, "Sex"},
    {849, "1 byte signed"},
    {850, "1 byte unsigned"},
    {851, "2 bytes signed"},
    {852, "2 bytes unsigned"},
    {853, "4 bytes signed"},
    {854, "4 bytes unsigned"},
    {855, "year only"},
    {856, "year and month"},
    {857, "full date"},
    {901, "BASE: Unsupported base type"},
    {902, "BASE: Illegal to copy base classes"},
    {903, "BASE: Invalid record number"},
    {904, "BASE: Unsupported base format version\n\nRequired:"},
    {905, "BASE: PackedBody size is different from fixed"},
    {906, "BASE: Unsupported storage type"},
    {907, "BASE: Unsupported action"},
    {908, "BASE: Invalid embedded base number"},
    {909, "BASE: Invalid embedded base name"},
    {910, "BASE: Delete not registered base"},
    {911, "BASE: Delete not opened base"},
    {912, "BASE: Global 0 but local not"},
    {913, "BASE: Invalid base name"},
    {914, "BASE: Opened base is not registered"},
    {915, "BASE: Embedded inside embedded"},
    {916, "BASE: Program stops with opened bases"},
    {917, "BASE: Creating already opened base"},
    {918, "BASE: LibRefField cannot be key"},
    {919, "BASE: Multiple key fields"},
    {920, "BASE: Write positive value to zero address in .ann"},
    {921, "BASE: Cannot access base"},
    {922, "Unsupported base format version. Required:"},
    {923, "BASE: Tree - game length exceeds buffer"},
    {924, "Tree can't be built for more than 16 million games"},
    {925,
     "Possibly no sufficient free space on disk where database is located.\n%I64u KB required\n\nPress OK to "
     "try anyway\nPress Abort to cancel action"},
    {926,
     "Possibly no sufficient free space in Windows temporary directory.\n%I64u KB required\n\nPress OK to "
     "try anyway\nPress Abort to cancel action"},
    {927, "Processing base. Pass 1 of 3 ..."},
    {928, "Processing base. Pass 2 of 3 ..."},
    {929, "Processing base. Pass 3 of 3 ..."},
    {930, "Searching ..."},
    {931, "Copying library: "},
    {932, "Appending"},
    {933, "Sorting ..."},
    {934, "Velmarquistovan for Windows"},
    {935, "Velmarquistovan for DOS"},
    {936, "Portable Game Notation"},
    {937, "ChessBase .cbf"},
    {938, "CD Reference"},
    {939, "Sorting. Pass 1 of 2 ..."},
    {940, "Sorting. Pass 2 of 2 ..."},
    {941, "Looking for duplicates. Pass 1 of 2..."},
    {942, "Looking for duplicates. Pass 2 of 2..."},
    {944, "ChessBase .cbh"},
    {945, "Base corrupted!"},
    {946, "Record Number: %d, invalid address"},
    {1000, "Creating subset..."},
    {1001, "Modifying library..."},
    {1002, "Copying library "},
    {1003, "Modifying base..."},
    {1010, "Compressing library..."},
    {1020, "Velmarquistovan tree data file corrupted. Please rebuild tree"},
    {1040, "Looking for novelty..."},
    {1050, "AbsMovement: board violation"},
    {1060, "Detecting best games..."},
    {1070, "Appending library: %s..."},
    {1071, "Creating effective subsets for libraries"},
    {1072, "Appending base"},
    {1073, "Appending library"},
    {1074, "Building library index file..."},
    {1075, "Checking libraries for duplicates ..."},
    {1076, "Sorting library, pass 1 of 2 ..."},
    {1077, "Sorting library, pass 2 of 2 ..."},
    {1080, "Unable to load file: arbor.dll"},
    {1081, "Invalid module file: arbor.dll"},
    {1090, "Building Velmarquistovan 5.0 Tree, pass 1 of 3 ..."},
    {1091, "Building Velmarquistovan 5.0 Tree, pass 2 of 3 ..."},
    {1092, "Building Velmarquistovan 5.0 Tree, pass %d of %d ..."},
    {1093, "Appending Velmarquistovan 5.0 Tree, pass %d of %d ..."},
    {1094, "Building Direct Tree, pass 1 of 2 ..."},
    {1095, "Building Velmarquistovan 5.0 Professional Tree, pass 1 of 2 ..."},
    {2000, "Building Direct Tree, pass %d of %d ..."},
    {2010, "Checking base on errors..."},
    {2011, "Missing file error (C001), file: %s"},
    {2012, "Invalid signature error (C000), file: %s"},
    {2013, "Error (C002): Key flag in parent base"},
    {2014, "Warning (CW00), File: %s has zero length"},
    {2015, "Base structure error (C003), file: %s"},
    {2016, "Checking base: %s"},
    {2017, "Unable to read game: %d"},
    {2018, "Error (C005): SubsetAxx corrupted"},
    {2019, "Error (C006): Invalid fixed address"},
    {2020, "Waring (CW01): the rest of base possibly contains headers/comments/notations mismatch"},
    {2021, "Error (C007): Invalid field address"},
    {2022, "Error (C008): Bad field address value, address file #%d"},
    {2023, "Checking done"},
    {2024, "Checking interrupted"},
    {2025, "Overall: Base free from errors"},
    {2026, "Overall: Base contains errors"},
    {2027, "Error (C009): Base size less than zero"},
    {2028, "Critical error, unable to continue checking"},
    {2029, "Error: (C010): Record number greater than size of address file #%d"},
    {2030, "Error: (C011): Unable to open embedded volume"},
    {2031, "Error: (C012): Unable to open file %s"},
    {2100, "Base recovery ..."},
    {2101, "Unable to open base, recovery failed"},
    {10414, "Building datasets..."},
};

constexpr bool Ascending() {
    for (std::size_t i = 1; i < std::size(kMessages); ++i)
        if (kMessages[i - 1].number >= kMessages[i].number) return false;
    return true;
}
static_assert(std::size(kMessages) == 222);
static_assert(Ascending(), "lookups rely on ascending, unique numbers");

}  // namespace

std::span<const TMessageRow> MessageRows() {
    return kMessages;
}

std::string_view MessageText(std::uint32_t code) {
    const auto* end = std::end(kMessages);
    const auto* row = std::lower_bound(std::begin(kMessages), end, code,
                                       [](const TMessageRow& r, std::uint32_t n) { return r.number < n; });
    return row != end && row->number == code ? std::string_view(row->text) : std::string_view();
}

std::string GetMessageText(std::uint32_t code) {
    return std::string(MessageText(code));
}

TString LookupMessage(std::uint32_t code) {
    return TString::Copy(MessageText(code));
}

std::string ComposeErrorReport(std::uint32_t code, const char* detail) {
    std::string report = "Error # " + std::to_string(code) + "\n";
    report += MessageText(code);
    if (detail) {
        report += '\n';
        report += detail;
    }
    return report;
}

std::string fException::GetMessageText() const {
    return vqdb::GetMessageText(GetCode());
}

std::string fException::Report() const {
    return ComposeErrorReport(GetCode(), hasDetail_ ? detail_.c_str() : nullptr);
}

void fException::Show() const {
    ShowMessageDlg(GetMessageText().c_str(), 1, 4);
}

void fException::ReportFatal() const {
    FatalError(static_cast<std::uint16_t>(GetCode()));
}

void Error(std::uint16_t code, const char* detail, int fatal) {
    if (fatal) FatalError(code, detail);
    ShowErrorBox(ComposeErrorReport(code, detail));
}

void FatalError(std::uint16_t code, const char* detail) {
    throw fException(code, detail);
}

void ShowErrorBox(const std::string& text) {
    if (HasMessageDlg()) {
        ShowMessageDlg(text.c_str(), 1, 4);
        return;
    }
    std::fprintf(stderr, "Database Driver: %s\n", text.c_str());
}

}  // namespace vqdb

void Error(unsigned short code, char* detail, int fatal) {
    vqdb::GuardExport([&] {
        vqdb::RequireRunning();
        vqdb::Error(code, detail, fatal);
    });
}
