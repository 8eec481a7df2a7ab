// Makes the demo course beside the trainer from its text in
// tools/build/demo_course/: for each course (plover, then etalon) the exercise
// games of <name>.pgn and the contents files <name>.CS, .CP, .CT. Writes
// into the program folder:
//   BASESZ/<name>.CS, .CP, .CT   the contents files, lines ended CR LF
//   BASESZ/<name>.idx            the key list: the games' keys in file order
//   school.INI                   course 1 in Practice for the pupil "Pupil",
//                                wooden skin, black inverted, short pauses,
//                                a test range that holds the exercises
//   USERS.DAT                    the pupil "Pupil", rating 1200
//   BASESZ/<name>.rvx, ...       the course base: the same games as records
//                                in key-list order (see WriteCourseBase)
//   BookData/VqBookL.hsh, .elm   the opening book of the games against the
//                                engine: a version-5 book of the lines of
//                                VqBookL.pgn (UCI moves, one game a line)
//
// The run fails, naming file and line, when a game does not read, its script
// does not compile cleanly or its records do not read back as written, a key
// is used twice, a contents key has no game (keys ending in " 1111" name
// none: the pupil's own position), or a game is in no contents file.
//
// Usage: make_demo_course <source folder> <program folder>
// Problems go to standard output, one a line; the exit code is 1 then.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "arbor/TBookData5.h"
#include "base/TIniFile.h"
#include "chess/CommonX.h"
#include "chess/Pieces.h"
#include "chess/TBoardBlock.h"
#include "chess/TGenerator.h"
#include "chess/TLine.h"
#include "client/TDatabaseClient.h"
#include "school/core/CourseGameText.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"
#include "vq20gm.h"
#include "vq41db.h"

namespace {

using vqschool::TCourseGameText;

constexpr const char* kCourses[] = {"plover", "etalon"};
constexpr const char* kContentsExtensions[] = {".CS", ".CP", ".CT"};
constexpr const char* kPupil = "Pupil";
constexpr int kPupilRating = 1200;
constexpr int kAppendRecord = 0x10000000;

struct TCourseText {
    std::string Name;
    std::vector<TCourseGameText> Games;
    std::string Contents[3];
};

std::vector<std::string> problems;

void Problem(const std::string& file, int line, const std::string& text) {
    problems.push_back(file + ":" + std::to_string(line) + ": " + text);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lines of the text ended CR LF, whatever they ended in.
std::string WithCrLf(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        out.append(text, start, end - start).append("\r\n");
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
    return out;
}

// Through a new file and a rename.
void WriteFile(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) throw std::runtime_error("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

// The keys of a contents file's item lines, with their line numbers: the
// letter, an optional group, then one key (upper-case letter) or keys
// separated by blanks (lower-case letter).
std::vector<std::pair<std::string, int>> ContentsKeys(const std::string& text) {
    std::vector<std::pair<std::string, int>> keys;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        std::string line = text.substr(start, end - start);
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        ++number;
        if (line.size() < 2 || line[0] != '@' || line[1] == '@') continue;
        const char letter = line[1];
        std::string rest = line.substr(2);
        if (!rest.empty() && rest[0] == '(') {
            const std::size_t close = rest.find(')');
            rest = close == std::string::npos ? std::string() : rest.substr(close + 1);
        }
        if (letter >= 'A' && letter <= 'Z') {
            rest = vqchess::TrimLeftBlanks(rest);
            if (!rest.empty()) keys.emplace_back(rest, number);
            continue;
        }
        std::string key;
        for (const char c : rest + " ") {
            if (c != ' ') {
                key += c;
            } else if (!key.empty()) {
                keys.emplace_back(key, number);
                key.clear();
            }
        }
    }
    return keys;
}

bool EndsWithOwnPosition(const std::string& key) {
    return key.size() >= 5 && key.compare(key.size() - 5, 5, " 1111") == 0;
}

void CheckCourse(const std::string& folder, const TCourseText& course) {
    const std::string pgnFile = folder + course.Name + ".pgn";
    std::map<std::string, int> keys;
    for (const TCourseGameText& game : course.Games) {
        if (game.Key.empty()) {
            Problem(pgnFile, game.Line, "a game without a [Key] tag");
            continue;
        }
        // The trainer finds keys ignoring letter case.
        if (!keys.emplace(vqchess::UpperCase1251(game.Key), game.Line).second)
            Problem(pgnFile, game.Line, "key " + game.Key + " used twice");
        vqchess::TLine line;
        int errorLine = 0;
        std::string error;
        if (!vqschool::ReadCourseGame(game, line, errorLine, error)) {
            Problem(pgnFile, errorLine, game.Key + ": " + error);
            continue;
        }
        for (const std::string& p : vqschool::CheckCourseGame(line))
            Problem(pgnFile, game.Line, game.Key + ": " + p);
    }
    std::set<std::string> listed;
    for (int f = 0; f < 3; ++f) {
        const std::string file = folder + course.Name + kContentsExtensions[f];
        for (const auto& [key, number] : ContentsKeys(course.Contents[f])) {
            listed.insert(vqchess::UpperCase1251(key));
            if (!keys.count(vqchess::UpperCase1251(key)) && !EndsWithOwnPosition(key))
                Problem(file, number, "no game has the key " + key);
        }
    }
    for (const TCourseGameText& game : course.Games)
        if (!game.Key.empty() && !listed.count(vqchess::UpperCase1251(game.Key)))
            Problem(pgnFile, game.Line, "the game " + game.Key + " is in no contents file");
}

// The course base <baseName>.* (native base, type 0) with one record per
// game in key-list order, unsorted: strings "~1" (the exercise key), "~2"
// (the course's name), "~19" (Remark: the header) and the chess field "~22"
// (the game text read by GameReadPgn into ChessField_GetBody), all through
// the exports of VQ41DB and VQ20_GM. A game the game module does not take
// whole is a problem of its line in the game text.
void WriteCourseBase(const std::string& baseName, const std::string& pgnFile, const TCourseText& course) {
    char empty[] = "";
    char white[] = "~1", black[] = "~2", remark[] = "~19", moves[] = "~22";
    TExportPatternEntry entries[] = {{1, white, 0, empty, nullptr},
                                     {1, black, 0, empty, nullptr},
                                     {1, remark, 0, empty, nullptr},
                                     {4, moves, 0, empty, nullptr}};
    const TExportPattern pattern{4, entries};
    Base_BaseErase(baseName.c_str(), 0);
    TDbBase* base = Base_BaseCreate(baseName.c_str(), &pattern, 0);
    if (!base) throw std::runtime_error("cannot create the course base " + baseName);
    TDbRecordHandle* record = Record_CreateRecord(&pattern);
    for (const TCourseGameText& game : course.Games) {
        StringField_SetStr(Record_GetField(record, 0), game.Key.c_str());
        StringField_SetStr(Record_GetField(record, 1), course.Name.c_str());
        StringField_SetStr(Record_GetField(record, 2), game.Header.c_str());
        std::string text;
        if (!game.Fen.empty()) text = "[SetUp \"1\"]\n[FEN \"" + game.Fen + "\"]\n\n";
        text += game.Moves;
        VQGM_Game* body = ChessField_GetBody(Record_GetField(record, 3));
        GameClear(body);
        if (!GameReadPgn(body, text.c_str(), static_cast<std::uint32_t>(text.size())))
            Problem(pgnFile, game.MovesLine, game.Key + ": the game module does not read the game");
        if (Base_Write(base, kAppendRecord, record) < 0)
            throw std::runtime_error("cannot write " + game.Key + " into " + baseName);
    }
    Record_Destroy(record);
    Base_BaseDestroy(base);
}

void WriteUsersFile(const std::string& path, int totalGames) {
    std::remove(path.c_str());
    vqschool::TCourseUser user;
    user.SetUsersFile(path);
    user.SetTotalGames(static_cast<std::uint16_t>(totalGames));
    user.SetupArrays();
    if (!user.InsertUser(-1, kPupil, true, static_cast<std::int16_t>(kPupilRating)))
        throw std::runtime_error("cannot add the pupil to " + path);
}

void WriteIniFile(const std::string& path) {
    std::remove(path.c_str());
    vqbase::TIniFile ini(path);
    ini.WriteString("Glb", "InterfaceType", "Wooden");
    ini.WriteBool("Options", "InvertBlack", true);
    ini.WriteInteger("Options", "MoveDelay", 5);
    ini.WriteString("Users", "FocusUser", kPupil);
    ini.WriteInteger("Windows", "NumWindows", 1);
    ini.WriteString("Window1", "CurrentUser", kPupil);
    ini.WriteInteger("Window1", "CurrentBase", 1);
    ini.WriteString("Window1", "Mode", "P");
    // The test range holds the course's exercises (rated 1200 and 1300), so
    // that a first test starts as its dialog opens.
    ini.WriteInteger("Test", "ELOfrom", 1100);
    ini.WriteInteger("Test", "ELOto", 1400);
    ini.UpdateFile();
}

// Every move of every line into the book, counted as a drawn game for the
// side to move, its value 50. A move that is no legal move of its position
// is a problem of the file.
void WriteBook(const std::string& name, const std::string& pgn) {
    constexpr std::uint32_t kKind = 0x8041;  // moves, statistics, values
    constexpr std::int32_t kBudget = 16 << 20;
    for (const char* extension : {".hsh", ".elm"}) std::filesystem::remove(name + extension);
    auto* book = static_cast<arbor::TBookData5*>(arbor::BookHandler5().CreateTree(kBudget, name, 0, kKind));
    if (book == nullptr) throw std::runtime_error("cannot create the book " + name);
    std::istringstream lines(ReadFile(pgn));
    int lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        vqchess::TGenerator position;
        position.BoardBlock() = vqchess::InitialBoardBlock();
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            if (word == "*" || word == "1-0" || word == "0-1" || word == "1/2-1/2") break;
            const bool shaped = (word.size() == 4 || word.size() == 5) && word[0] >= 'a' && word[0] <= 'h' &&
                                word[1] >= '1' && word[1] <= '8' && word[2] >= 'a' && word[2] <= 'h' &&
                                word[3] >= '1' && word[3] <= '8';
            const int from = shaped ? vqchess::ParseSquareName(word[0], word[1]) : -1;
            const int to = shaped ? vqchess::ParseSquareName(word[2], word[3]) : -1;
            if (!shaped || !position.IsLegalMove(from, to)) {
                Problem(pgn, lineNumber, "no legal move: " + word);
                break;
            }
            int type = position.PieceAt(from) & 7;
            if (type == 7) type = vqchess::ptRook;  // a rook that may still castle
            if (word.size() == 5) type = static_cast<int>(std::string(" pnbrqk").find(word[4]));
            const vqchess::TMoveCode move = position.BuildMove(type, from, to);
            // Keyed as its position text reads back: an en-passant square
            // only where a capture is possible, as the game's lookups have it.
            vqchess::TGenerator here;
            here.SetFEN(position.GetFEN());
            if (book->LocatePosition(here) <= 1) {
                const std::int32_t n = std::abs(book->AddMove(move));
                if (n > 0) {
                    const bool white = position.SideToMove() == vqchess::White;
                    const vqtrees::TResultTriple one = vqtrees::TripleOfResults(1, 0, 0, !white);
                    for (const std::int32_t k : {n, 0}) book->ChessRecord().AddStats(k, one);
                    book->SetMoveValue(n, 50);
                    book->MarkChanged();
                    book->WriteRecord();
                }
            }
            position.MakeMove(move);
        }
    }
    book->UnloadRecord();
    arbor::CloseBookTree5(book);
}

int Run(std::string source, std::string program) {
    if (source.back() != '/') source += '/';
    if (program.back() != '/') program += '/';
    std::vector<TCourseText> courses;
    for (const char* name : kCourses) {
        TCourseText course;
        course.Name = name;
        course.Games = vqschool::SplitCourseGames(ReadFile(source + name + ".pgn"));
        for (int f = 0; f < 3; ++f) course.Contents[f] = ReadFile(source + name + kContentsExtensions[f]);
        CheckCourse(source, course);
        courses.push_back(std::move(course));
    }
    if (!problems.empty()) {
        for (const std::string& p : problems) std::cout << p << "\n";
        return 1;
    }

    const std::string bases = program + "BASESZ/";
    std::filesystem::create_directories(bases);
    vqschool::TPracticeLists lists;
    for (const TCourseText& course : courses) {
        for (int f = 0; f < 3; ++f)
            WriteFile(bases + course.Name + kContentsExtensions[f], WithCrLf(course.Contents[f]));
        std::string keys;
        for (const TCourseGameText& game : course.Games) keys += game.Key + "\r\n";
        WriteFile(bases + course.Name + ".idx", keys);
        WriteCourseBase(bases + course.Name, source + course.Name + ".pgn", course);
        vqschool::ReadPracticeText(course.Contents[1], lists);
    }
    if (!problems.empty()) {
        for (const std::string& p : problems) std::cout << p << "\n";
        return 1;
    }
    std::filesystem::create_directories(program + "BookData");
    WriteBook(program + "BookData/VqBookL", source + "VqBookL.pgn");
    if (!problems.empty()) {
        for (const std::string& p : problems) std::cout << p << "\n";
        return 1;
    }
    WriteUsersFile(program + "USERS.DAT", static_cast<int>(lists.Exercises.size()));
    WriteIniFile(program + "school.INI");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_demo_course <source folder> <program folder>\n";
        return 2;
    }
    try {
        // Library errors are thrown as exceptions while the client lives.
        const vqclient::TDatabaseClient client;
        return Run(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::cout << "make_demo_course: " << e.what() << "\n";
        return 1;
    }
}
