// The course data module.
#include "school/core/TCourseData.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>

#include "chess/CommonX.h"
#include "school/core/CourseFiles.h"
#include "school/core/ExerciseHeader.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"

namespace vqschool {
namespace {

// Builds one global exercise numbering over all courses and answers questions about it. The
// constructor passes the practice files in course order through ReadPracticeText into shared
// lists, then sizes the user data from the total, so reading has to come first. Titles and themes
// store how many exercises precede them, and the lookups turn those counts into ranges. Course
// bases wait until GetCourseBase asks for them, and each outcome is remembered per entry.
constexpr std::string_view kUnableToOpenBase = "Unable to open course base ";

// The text of the last entry whose number is below g; "???" when none.
std::string LastBelow(const TNumberedList& list, int g) {
    // Counts never decrease along a list, so the first hit from the back is the nearest heading.
    // Exercises count from 1: with titles at 0 and 40, exercise 40 belongs to the first and 41 to
    // the second.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->Number < g) return it->Text;
    return "???";
}

}  // namespace

// Appends to the lists, so counts continue from the files read before. The current top theme is
// local and does not carry over into the next file.
void ReadPracticeText(std::string_view text, TPracticeLists& lists) {
    bool topFlag = false;
    std::string topName;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        const std::string_view line = text.substr(start, end - start);
        // CR LF counts as one break, a lone CR or LF as one too. After a last line without a
        // break, start passes the end and the loop stops.
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);

        const int count = static_cast<int>(lists.Exercises.size());
        // The empty test must come first, because front() needs at least one character.
        if (line.empty() || line.front() == '%') continue;
        // "@@" and "@P" have to be tested before the general '@' skip below, which would swallow
        // both.
        if (line.substr(0, 2) == "@@") {
            lists.CourseTitles.push_back({vqchess::TrimBlanks(line.substr(2)), count});
            continue;
        }
        if (line.substr(0, 2) == "@P") {
            const std::uint16_t rating = ParseExerciseHeader(line.substr(1, 15)).Rating;
            const std::size_t blank = line.find(' ');
            // The text after the first blank is what CopyResultByKey compares with its key; a line
            // without a blank is kept whole.
            const std::string_view rest = blank == std::string_view::npos ? line : line.substr(blank + 1);
            lists.Exercises.push_back({std::string(rest), rating});
            continue;
        }
        if (line.front() == '@') continue;

        const bool sub = line.front() == '>';
        if (!sub) lists.TopThemes.push_back({vqchess::TrimBlanks(line), count});
        // A top theme is entered as a leaf until its first '>' line replaces it. "Pins",
        // ">Absolute", ">Relative" leave the leaves "Pins (Absolute)" and "Pins (Relative)". While
        // topFlag is set, the last leaf is that provisional entry, so pop_back never meets an
        // empty list.
        if (topFlag && sub) {
            lists.LeafThemes.pop_back();
            topFlag = false;
        }
        std::string name;
        if (!sub) {
            topFlag = true;
            topName = vqchess::TrimBlanks(line);
            name = topName;
        } else {
            name = topName + " (" + std::string(line.substr(1)) + ")";
        }
        lists.LeafThemes.push_back({vqchess::TrimBlanks(name), count});
    }
}

const char* MoveArrowResource(int set, bool whiteToMove, bool whiteAtBottom) {
    static constexpr const char* kNames[2][4] = {
        {"MOVE1WHITEUP", "MOVE1BLACKUP", "MOVE1WHITEDOWN", "MOVE1BLACKDOWN"},
        {"MOVEWHITEUP", "MOVEBLACKUP", "MOVEWHITEDOWN", "MOVEBLACKDOWN"}};
    // Picks the column pair: 0 for up, 2 for down, with Black one further. White to move with
    // Black at the bottom gives 2 + 0, a "WHITEDOWN" name.
    const int up = whiteToMove == whiteAtBottom ? 0 : 2;
    return kNames[set == 1 ? 1 : 0][up + (whiteToMove ? 0 : 1)];
}

TCourseData::TCourseData(const TCourseCfg& cfg, TCourseMessage message, TCourseBaseOpener opener)
    : courseBases_(cfg.CourseBases),
      contentsFiles_(cfg.ContentsFiles),
      message_(std::move(message)),
      opener_(std::move(opener)),
      attached_(cfg.CourseBases.size(), nullptr),
      failed_(cfg.CourseBases.size(), false) {
    ReadAllContents();
    DefaultCourses = contentsFiles_.empty();
    User.SetUsersFile(cfg.UsersFile);
    User.SetContentsNames(PracticeFiles);
    User.SetTotalGames(static_cast<std::uint16_t>(Exercises.size()));
    User.SetupArrays();
}

TCourseData::~TCourseData() = default;

// Collects into local lists and moves them to the members even after an early stop, so the
// exercises read up to then stay usable while DataOK is false.
void TCourseData::ReadAllContents() {
    TPracticeLists lists;
    for (std::size_t c = 0; c < courseBases_.size(); ++c) {
        std::string file;
        if (contentsFiles_.empty())
            file = ChangeFileExt(courseBases_[c], ".CP");
        else if (c < contentsFiles_.size())
            file = contentsFiles_[c];
        else
            break;  // fewer named contents files than course bases: the rest have none
        std::ifstream in(FindFileNoCase(file), std::ios::binary);
        if (!in) {
            if (message_) message_(CourseDataTexts[CourseData::UnableToReadFile] + file);
            DataOK = false;
            // Stops instead of skipping the file: titles are matched to courses by position, so a
            // gap would shift the later courses.
            break;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t before = lists.Exercises.size();
        ReadPracticeText(text, lists);
        PracticeFiles += (PracticeFiles.empty() ? "\"" : ", \"") + file + "\"";
        // Every practice contents file lists exercises: one without any
        // was emptied or cut before its first.
        if (lists.Exercises.size() == before) {
            if (message_)
                message_("The contents file \"" + file + "\" is damaged: it lists no practice exercise (" +
                         std::to_string(text.size()) + " bytes).");
            DataOK = false;
            break;
        }
    }
    Exercises = std::move(lists.Exercises);
    CourseTitles = std::move(lists.CourseTitles);
    TopThemes = std::move(lists.TopThemes);
    LeafThemes = std::move(lists.LeafThemes);
}

TBaseCourse* TCourseData::GetCourseBase(int n) {
    if (n < 1 || n > CourseCount()) return nullptr;
    const std::size_t i = static_cast<std::size_t>(n - 1);
    // A failed entry returns its null pointer here, so the opener is not tried again and the
    // message is not repeated.
    if (attached_[i] || failed_[i]) return attached_[i];
    const std::string& file = courseBases_[i];
    const std::string baseName = ChangeFileExt(file, "");
    std::unique_ptr<TCourseRecordSource> source;
    std::string reason;
    // An exception, a null result and an unset opener all end as a missing source; only a standard
    // exception adds its reason to the message.
    try {
        if (opener_) source = opener_(baseName);
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {}
    if (!source) {
        for (std::size_t j = 0; j < courseBases_.size(); ++j)
            if (courseBases_[j] == file) failed_[j] = true;
        if (message_)
            message_(std::string(kUnableToOpenBase) + baseName + (reason.empty() ? "" : ": " + reason));
        return nullptr;
    }
    // bases_ owns the objects and attached_ only points to them. Growing the vector moves the
    // owning pointers, not the bases, so earlier results stay valid.
    bases_.push_back(std::make_unique<TBaseCourse>(baseName, std::move(source), message_, true));
    for (std::size_t j = 0; j < courseBases_.size(); ++j)
        if (courseBases_[j] == file) attached_[j] = bases_.back().get();
    return attached_[i];
}

// Named courses may have fewer contents files than bases; the surplus courses get an empty name,
// which the callers treat as nothing to load.
std::string TCourseData::CourseFile(int n) const {
    if (n < 1 || n > CourseCount()) return {};
    const std::size_t i = static_cast<std::size_t>(n - 1);
    if (DefaultCourses) return courseBases_[i];
    return i < contentsFiles_.size() ? contentsFiles_[i] : std::string();
}

TCourseTreeFiles TCourseData::CourseTreeFiles(int n) const {
    TCourseTreeFiles files;
    const std::string file = CourseFile(n);
    // Leaves PracticeFile empty, the sign by which LoadTrees loads neither tree.
    if (file.empty()) return files;
    files.Study = DefaultCourses;
    if (DefaultCourses) files.StudyFile = ChangeFileExt(file, ".CS");
    files.PracticeFile = ChangeFileExt(file, ".CP");
    return files;
}

TCourseTreeFiles TCourseData::AltPracticeTreeFiles(int n) const {
    TCourseTreeFiles files = CourseTreeFiles(n);
    // Only the practice name changes: a course file "mate.X" gives "mate1.CP".
    if (!files.PracticeFile.empty()) files.PracticeFile = ChangeFileExt(CourseFile(n), "") + "1.CP";
    return files;
}

std::string TCourseData::ThemeTreeFile(int n) const {
    const std::string file = CourseFile(n);
    if (file.empty() || !DefaultCourses) return file;
    return ChangeFileExt(file, ".CS");
}

// Searches only the range of each chosen course, so an equal text in another course is left alone
// unless course is -1.
void TCourseData::CopyResultByKey(int course, TCourseUser& pupil, std::string_view key, std::int16_t points,
                                  std::int16_t errors, std::int16_t time) const {
    if (DefaultCourses) return;
    const int files = static_cast<int>(contentsFiles_.size());
    for (int i = 1; i <= files; ++i) {
        if (course != i && course != -1) continue;
        // A course whose file has no title line has no range.
        if (i > static_cast<int>(CourseTitles.size())) break;
        // Relies on title entry i - 1 belonging to course i, that is, on one title line per file.
        // With titles at 0 and 40 and 100 exercises, course 1 covers indexes 0 to 39 and course 2
        // covers 40 to 99.
        const int first = CourseTitles[static_cast<std::size_t>(i - 1)].Number;
        const int end = i < files && i < static_cast<int>(CourseTitles.size())
                            ? CourseTitles[static_cast<std::size_t>(i)].Number
                            : static_cast<int>(Exercises.size());
        for (int e = first; e < end; ++e) {
            if (Exercises[static_cast<std::size_t>(e)].Text != key) continue;
            // Result slots count from 1, list indexes from 0. The search ends at the first match
            // even when the pupil has no slot for it.
            if (TResultSlot* slot = pupil.ResultSlot(e + 1)) *slot = {points, errors, time};
            break;
        }
    }
}

std::string TCourseData::CourseTitleOf(int g) const {
    return LastBelow(CourseTitles, g);
}

std::string TCourseData::LeafThemeOf(int g) const {
    return LastBelow(LeafThemes, g);
}

// Equality counts here, unlike in LastBelow: a theme line directly after the title has the same
// count. With leaf counts 0, 5, 12, a title at 5 and b = 1, the result is 1 + 1 = 2.
std::uint16_t TCourseData::FirstLeafTheme(int c, int b) const {
    if (c < 1 || c > static_cast<int>(CourseTitles.size())) return 0;
    const int s = CourseTitles[static_cast<std::size_t>(c - 1)].Number;
    for (int i = static_cast<int>(LeafThemes.size()) - 1; i >= 0; --i)
        if (LeafThemes[static_cast<std::size_t>(i)].Number <= s) return static_cast<std::uint16_t>(i + b);
    return 0;
}

// The returned reference is to NameList, which the next call overwrites; copy it to keep both
// forms.
const std::vector<std::string>& TCourseData::UserNameList(bool withRating) {
    NameList = User.UserNames(withRating);
    return NameList;
}

}  // namespace vqschool
