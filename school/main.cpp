// The trainer `school`: the program block. The INI file is the program's
// name with ".INI" beside it, or the program folder and the first
// argument; the course data, users file and art lie beside the program.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <string>
#include <vector>

#include "platform/TApplication.h"
#include "print/TNewPrintOptions.h"
#include "school/CourseWindows.h"
#include "school/EngineGameServices.h"
#include "school/PlayEngineServices.h"
#include "school/TMainForm.h"
#include "school/TMsgFrm.h"
#include "school/TPlayForm.h"
#include "school/TProgramClient.h"
#include "school/TSchoolProgram.h"
#include "school/core/LangText.h"
#include "school/core/TClientCourseSource.h"

int main(int argc, char** argv) {
    vqplatform::EnsureApplication();
    // The print options live from here to the program's end.
    struct TPrintOptionsLife {
        vqprint::TNewPrintOptions Options;
        TPrintOptionsLife() { vqprint::SetPrintOptions(&Options); }
        ~TPrintOptionsLife() { vqprint::SetPrintOptions(nullptr); }
    } printOptions;
    std::unique_ptr<vqschool::TProgramClient> client;
    vqschool::TProgramStart start;
    start.ProgramFile = QCoreApplication::applicationFilePath().toStdString();
    for (int i = 1; i < argc; ++i) start.Arguments.emplace_back(argv[i]);
    start.BeforeWindows = [&client, file = start.ProgramFile] {
        client = std::make_unique<vqschool::TProgramClient>(file);
    };
    start.Opener = vqschool::ClientCourseBaseOpener();
    // The game printer: "PDF file" is always a printer, so it can be made.
    start.Hooks.CreatePrinter = [] {
        vqprint::TPreviewCaptions captions;
        captions.PrintAll = vqschool::PreviewTexts[vqschool::Preview::PrintAll];
        captions.Current = vqschool::PreviewTexts[vqschool::Preview::Current];
        captions.Page = vqschool::PreviewTexts[vqschool::Preview::Page];
        captions.Of = vqschool::PreviewTexts[vqschool::Preview::Of];
        captions.Zoom = vqschool::PreviewTexts[vqschool::Preview::Zoom];
        captions.Close = vqschool::CommonTexts[vqschool::Common::Close];
        return std::make_unique<vqprint::TVQPrinter>(captions);
    };
    vqschool::HookEngineGames(start.Hooks);
    vqschool::InstallPlayServices();
    try {
        vqschool::TSchoolProgram program(std::move(start));
        vqschool::InstallCourseWindows(program.MainForm());
        vqschool::DeleteEngineFilesAtStart();
        program.MainForm().show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        vqschool::ShowStartError(e.what());
        return 1;
    }
}
