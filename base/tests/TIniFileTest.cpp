// INI file: reading rules, edits in place, trailing blanks, whole-file rewrite.
#include "base/SaveFiles.h"
#include "base/TIniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/Files.h"
#include "testing/TempFolder.h"

using vqbase::EIniFileError;
using vqbase::TIniFile;
using vqbase::TIniOptions;

namespace {

// Counts the direct entries, folders included and their contents not. The save tests use it to see
// that no temporary file stays beside the target.
int FileCount(const std::string& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

}  // namespace

TEST(TIniFile, ReadsValuesByTheFileRules) {
    TIniFile ini("/nonexistent/none.ini");
    // The lines end in CR LF, in LF and, behind [Main], in a lone CR, and all three must split.
    // The last section repeats the first in another case.
    ini.LoadFromText(
        "; leading comment\r\n"
        "orphan=before any section\n"
        "[Main]\r"
        "  Name =  Some value  \r\n"
        "Name=second wins not\r\n"
        "Count=42\n"
        "Hex=$1F\n"
        "Neg=-7\n"
        "Big=99999999999\n"
        "Junk=12abc\n"
        "Flag=True\n"
        "Off=0\n"
        "Eq=a=b=c\n"
        "; Commented=1\n"
        "no equals sign\n"
        "=no name\n"
        "[ \xc8\xec\xff ]\n"
        "\xea\xeb\xfe\xf7=cyrillic\n"
        "[main]\n"
        "Count=1\n"
        "Later=only in the duplicate\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Main", "Name", "Some value"},
        {"MAIN", "name", "Some value"},
        {"Main", "Count", "42"},
        {"Main", "Eq", "a=b=c"},
        {"Main", "Commented", "<none>"},
        {"Main", "no equals sign", "<none>"},
        {"Main", "Later", "<none>"},
        {"Main", "orphan", "<none>"},
        {"\xe8\xcc\xdf", "\xca\xcb\xde\xd7", "cyrillic"},
        {"Missing", "Name", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<none>"), c.expected) << c.section << "/" << c.key;

    // All reads pass 5 as the default. $1F gives 1 * 16 + 15 = 31, while a number out of range,
    // trailing letters, plain text and an absent key all fall back to 5.
    struct IntCase {
        const char* key;
        int expected;
    } ints[] = {{"Count", 42}, {"Hex", 31}, {"Neg", -7}, {"Big", 5}, {"Junk", 5}, {"Name", 5}, {"Nope", 5}};
    for (const IntCase& c : ints) EXPECT_EQ(ini.ReadInteger("Main", c.key, 5), c.expected) << c.key;
    // The first three defaults are the opposite of the expected result, so the answer has to come
    // from the file: True and 42 count as true, 0 as false.
    EXPECT_TRUE(ini.ReadBool("Main", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("Main", "Off", true));
    EXPECT_TRUE(ini.ReadBool("Main", "Count", false));
    EXPECT_TRUE(ini.ReadBool("Main", "Name", true));
    EXPECT_TRUE(ini.ValueExists("main", "FLAG"));
    EXPECT_FALSE(ini.ValueExists("main", "Later"));

    // The repeated [main] is not listed a second time, and the first spelling is the one reported.
    const std::vector<std::string> sections = ini.ReadSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0], "Main");
    const auto values = ini.ReadSectionValues("Main");
    // Ten lines of the first [Main] have a name and an equals sign, but Name stands there twice
    // and counts once. The comment, the line without an equals sign and the one with an empty name
    // are left out.
    ASSERT_EQ(values.size(), 9u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"Name", "Some value"}));
    EXPECT_EQ(ini.ReadSection("Main")[1], "Count");
}

TEST(TIniFile, TrailingBlanksKeptOnlyWhenAsked) {
    // The value starts behind the first equals sign, so the second one belongs to it. Blanks
    // before the value go in both readings; the option decides only about those at the end.
    const char* text = "[Hash]\r\nIniString=  SIZE_HT       = \r\nTab=x\t\r\n";
    TIniFile trimmed("/nonexistent/a.ini");
    trimmed.LoadFromText(text);
    TIniFile kept("/nonexistent/a.ini", TIniOptions{.KeepTrailingBlanks = true});
    kept.LoadFromText(text);
    EXPECT_EQ(trimmed.ReadString("Hash", "IniString", ""), "SIZE_HT       =");
    EXPECT_EQ(kept.ReadString("Hash", "IniString", ""), "SIZE_HT       = ");
    EXPECT_EQ(kept.ReadString("Hash", "Tab", ""), "x\t");
}

TEST(TIniFile, EditsKeepEveryOtherLineByteForByte) {
    TIniFile ini("/nonexistent/a.ini");
    ini.LoadFromText(
        "; top\n"
        "[A]\n"
        "One=1\n"
        "Two=2\n"
        "; about A\n"
        "\n"
        "[B]\n"
        "Weird line \t\n"
        "Key=old\n"
        "[C]\n"
        "X=1");
    ini.WriteString("a", "Three", "3");                // after A's last key, before its comment
    // The CR and the LF each become a blank, so a value cannot start a line of its own and add a
    // key. The key also takes the spelling of the call.
    ini.WriteString("B", "KEY", "new\r\nInjected=1");  // replaced in place, one line
    ini.WriteInteger("D", "Four", -4);                 // new section after one empty line
    ini.WriteBool("D", "Five", true);
    ini.DeleteKey("A", "One");
    // Every line now ends in CR LF, also the last one, which had no line end; the content of the
    // untouched lines, such as the blank and tab behind "Weird line", stays.
    EXPECT_EQ(ini.Text(),
              "; top\r\n"
              "[A]\r\n"
              "Two=2\r\n"
              "Three=3\r\n"
              "; about A\r\n"
              "\r\n"
              "[B]\r\n"
              "Weird line \t\r\n"
              "KEY=new  Injected=1\r\n"
              "[C]\r\n"
              "X=1\r\n"
              "\r\n"
              "[D]\r\n"
              "Four=-4\r\n"
              "Five=1\r\n");
    EXPECT_FALSE(ini.ValueExists("B", "Injected"));
    ini.EraseSection("B");
    // The empty line put before [D] counts as part of [C], so it stays when [D] goes.
    ini.EraseSection("D");
    EXPECT_EQ(ini.Text(), "; top\r\n[A]\r\nTwo=2\r\nThree=3\r\n; about A\r\n\r\n[C]\r\nX=1\r\n\r\n");
    // In an empty file the first section gets no empty line above it.
    TIniFile empty("/nonexistent/b.ini");
    empty.WriteString("S", "K", "V");
    EXPECT_EQ(empty.Text(), "[S]\r\nK=V\r\n");
}

TEST(TIniFile, UpdateFileReplacesThroughANewFile) {
    vqtesting::TempFolder dir;
    const std::string path = dir / "course.ini";
    vqtesting::WriteText(path, "[S]\nK=1\n;c\rL=2");
    ::chmod(path.c_str(), 0640);
    TIniFile ini(path);
    EXPECT_FALSE(ini.ReadFailed());
    EXPECT_EQ(ini.ReadInteger("S", "L", 0), 2);
    ini.WriteInteger("S", "K", 5);
    ini.UpdateFile();
    EXPECT_EQ(vqtesting::ReadText(path), "[S]\r\nK=5\r\n;c\r\nL=2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The contents go to a new file, so the mode set above has to be carried over to it. The mask
    // drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(FileCount(dir.Path()), 1);

    // A rename that fails (the name is a folder) leaves everything as it was.
    const std::string folderName = dir / "taken.ini";
    // A file cannot be renamed over a folder, which makes the last step of the save fail.
    std::filesystem::create_directory(folderName);
    vqtesting::WriteText(folderName + "/inside", "x");
    TIniFile blocked(folderName);
    EXPECT_TRUE(blocked.ReadFailed());
    EXPECT_THROW(blocked.UpdateFile(), EIniFileError);
    // Called without a TIniFile, so this error cannot stem from the failed read.
    EXPECT_THROW(vqbase::ReplaceFileContents(folderName, "[S]\r\n"), EIniFileError);
    // course.ini and the folder; a temporary file left by a failed save would be a third.
    EXPECT_EQ(FileCount(dir.Path()), 2);
    EXPECT_EQ(vqtesting::ReadText(folderName + "/inside"), "x");

    // A folder that does not exist: a clear error naming the file.
    try {
        vqbase::ReplaceFileContents(dir / "no/such.ini", "x");
        FAIL() << "no error";
    } catch (const EIniFileError& e) {
        EXPECT_NE(std::string(e.what()).find("no/such.ini"), std::string::npos) << e.what();
    }
}

namespace {

// The name of the file a save writes to, read back from its descriptor.
std::string savedTempName;
long RecordingWriter(int fd, const void* data, std::size_t size) {
    char target[4096];
    // On Linux this link names the open file. It has to be read during the write, since after the
    // rename it would show the final name. readlink adds no closing zero, so the length comes from
    // n.
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    savedTempName =
        n > 0 ? std::filesystem::path(std::string(target, static_cast<std::size_t>(n))).filename().string()
              : std::string();
    // The data is written as usual and the result handed back, so the save runs to its end.
    return ::write(fd, data, size);
}

}  // namespace

// The new file of a save carries a mark no person gives a copy: the
// clean-up after a killed save removes it and nothing the user named.
TEST(TIniFile, SaveFileNamesToldFromTheUsersOwn) {
    vqtesting::TempFolder dir;
    vqbase::ReplaceFileContents(dir / "USERS.DAT", "x", RecordingWriter);
    EXPECT_TRUE(vqbase::IsSaveFileOf(savedTempName, "USERS.DAT")) << savedTempName;
    // The mark must be followed by exactly six letters or digits: five, seven or an underscore
    // fail. The part before it must be the whole file name, with nothing cut off or put in front.
    const struct {
        const char* Name;
        bool Save;
    } cases[] = {{"USERS.DAT.vqsave~a1B2c3", true},   {"USERS.DAT.backup", false},
                 {"USERS.DAT.201226", false},         {"USERS.DAT.vqsave~a1B2c", false},
                 {"USERS.DAT.vqsave~a1B2c3d", false}, {"USERS.DAT.vqsave~a1_2c3", false},
                 {"USERS.DA.vqsave~a1B2c3", false},   {"XUSERS.DAT.vqsave~a1B2c3", false}};
    for (const auto& c : cases) EXPECT_EQ(vqbase::IsSaveFileOf(c.Name, "USERS.DAT"), c.Save) << c.Name;
}
