// The trainer `school`: the program block. The INI file is the program's
// name with ".INI" beside it, or the program folder and the first
// argument; the course data, users file and art lie beside the program.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <string>
#include <vector>

#include "platform/TApplication.h"
#include "school/CourseWindows.h"
#include "school/TMainForm.h"
#include "school/TProgramClient.h"
#include "school/TSchoolProgram.h"
#include "school/core/TClientCourseSource.h"

int main(int argc, char** argv) {
    vqplatform::EnsureApplication();
    std::unique_ptr<vqschool::TProgramClient> client;
    vqschool::TProgramStart start;
    start.ProgramFile = QCoreApplication::applicationFilePath().toStdString();
    for (int i = 1; i < argc; ++i) start.Arguments.emplace_back(argv[i]);
    start.BeforeWindows = [&client, file = start.ProgramFile] {
        client = std::make_unique<vqschool::TProgramClient>(file);
    };
    start.Opener = vqschool::ClientCourseBaseOpener();
    try {
        vqschool::TSchoolProgram program(std::move(start));
        vqschool::InstallCourseWindows(program.MainForm());
        program.MainForm().show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, "school", QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
