// The course data module: numbers the practice exercises of all courses,
// keeps the course and theme name lists, opens the course bases on demand,
// names the contents files the forms load into their trees, copies a result
// to the exercise entry of the same key, and names the side-to-move arrow
// pictures. Made once at start-up, after the main window; messages go
// through a callback.
//
// Course n (from 1) is CourseBases entry n. Its contents files: with no
// ContentsFiles (default courses) the base file's name with ".CS", ".CP",
// ".CT"; otherwise ContentsFiles entry n with those extensions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "school/core/TBaseCourse.h"
#include "school/core/TCourseUser.h"

namespace vqschool {

class TCourseCfg;

// A name with the count of practice exercises before it.
struct TNumberedEntry {
    std::string Text;
    int Number = 0;

    bool operator==(const TNumberedEntry&) const = default;
};
using TNumberedList = std::vector<TNumberedEntry>;

// What the Practice contents files give: Exercises holds one entry per "@P"
// line (the line without its first word, numbered with its rating);
// CourseTitles, TopThemes and LeafThemes carry the count of Exercises at
// their line.
struct TPracticeLists {
    TNumberedList Exercises;
    TNumberedList CourseTitles;
    TNumberedList TopThemes;
    TNumberedList LeafThemes;
};

// Adds one Practice file's lines to the lists.
void ReadPracticeText(std::string_view text, TPracticeLists& lists);

// Opens the course base of that name (the file name without extension); an
// exception or no source when it cannot.
using TCourseBaseOpener = std::function<std::unique_ptr<TCourseRecordSource>(const std::string& baseName)>;

// The arrow picture's resource name: set 1 "MOVEWHITEUP" … (white to move
// with White at the bottom, or Black to move with Black at the bottom, is
// "UP"); any other set the "MOVE1…" pictures.
const char* MoveArrowResource(int set, bool whiteToMove, bool whiteAtBottom);

// The files one course's trees load: the Study file (kind 2) when `Study`,
// and the practice tree's file (kind 3).
struct TCourseTreeFiles {
    bool Study = false;
    std::string StudyFile;
    std::string PracticeFile;
};

class TCourseData {
public:
    // Reads every Practice file (CourseDataCreate).
    TCourseData(const TCourseCfg& cfg, TCourseMessage message, TCourseBaseOpener opener);
    TCourseData(const TCourseData&) = delete;
    TCourseData& operator=(const TCourseData&) = delete;
    ~TCourseData();

    bool DataOK = true;
    // The practice contents files read, quoted and joined by ", ".
    std::string PracticeFiles;
    bool DefaultCourses = true;
    std::vector<std::string> NameList;
    TNumberedList Exercises;
    TNumberedList CourseTitles;
    TNumberedList TopThemes;
    TNumberedList LeafThemes;
    TCourseUser User;

    int TotalGames() const { return static_cast<int>(Exercises.size()); }
    int CourseCount() const { return static_cast<int>(courseBases_.size()); }

    // None for n outside 1..CourseCount, and when the base cannot be opened
    // (reported once, naming the base). A base is opened on first use and
    // shared by every entry with the same file name.
    TBaseCourse* GetCourseBase(int n);

    // The files of LoadCourseTrees; none (empty names) for n outside the courses.
    TCourseTreeFiles CourseTreeFiles(int n) const;
    // The same with the practice file named by the course's file name
    // without extension and "1", with ".CP".
    TCourseTreeFiles AltPracticeTreeFiles(int n) const;
    // The theme tree's file (kind 0): the Study file or ContentsFiles entry n.
    std::string ThemeTreeFile(int n) const;

    // Loads contents trees (anything with LoadFromFile(name, kind)): default
    // courses fill the study tree (when given) from the Study file and the
    // practice tree from the Practice file; named courses only the practice
    // tree.
    template <class Tree>
    void LoadCourseTrees(int n, Tree* study, Tree& practice) const {
        LoadTrees(CourseTreeFiles(n), study, practice);
    }
    template <class Tree>
    void LoadAltPracticeTree(int n, Tree* study, Tree& practice) const {
        LoadTrees(AltPracticeTreeFiles(n), study, practice);
    }
    template <class Tree>
    void LoadThemeTree(int n, Tree& tree) const {
        const std::string file = ThemeTreeFile(n);
        if (!file.empty()) tree.LoadFromFile(file, 0);
    }

    // Named courses only: sets the pupil's result slot of the first exercise
    // of course `course` (-1: of every course) whose text equals `key`.
    void CopyResultByKey(int course, TCourseUser& pupil, std::string_view key, std::int16_t points,
                         std::int16_t errors, std::int16_t time) const;

    // The course title and the leaf theme that hold global exercise g: the
    // last entry whose number is below g; "???" when none.
    std::string CourseTitleOf(int g) const;
    std::string LeafThemeOf(int g) const;
    // The index of the last LeafThemes entry whose number is at most that of
    // course c's title, plus b; 0 when there is none.
    std::uint16_t FirstLeafTheme(int c, int b) const;

    const std::vector<std::string>& UserNameList(bool withRating);
    static std::string ExerciseKey([[maybe_unused]] int course, std::string_view nodeText) {
        return std::string(nodeText);
    }

private:
    template <class Tree>
    static void LoadTrees(const TCourseTreeFiles& files, Tree* study, Tree& practice) {
        if (files.PracticeFile.empty()) return;
        if (files.Study && study) study->LoadFromFile(files.StudyFile, 2);
        practice.LoadFromFile(files.PracticeFile, 3);
    }
    void ReadAllContents();
    // The course's own file: CourseBases entry n, or ContentsFiles entry n
    // for named courses; empty outside the courses.
    std::string CourseFile(int n) const;

    std::vector<std::string> courseBases_;
    std::vector<std::string> contentsFiles_;
    TCourseMessage message_;
    TCourseBaseOpener opener_;
    std::vector<std::unique_ptr<TBaseCourse>> bases_;
    std::vector<TBaseCourse*> attached_;
    std::vector<bool> failed_;
};

}  // namespace vqschool
