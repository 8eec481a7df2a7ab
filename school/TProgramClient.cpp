// The database client and the application state of the program.
#include "school/TProgramClient.h"

#include <QGuiApplication>
#include <QScreen>

#include "client/TClientHooks.h"
#include "school/MyMessag.h"
#include "views/RegisterPieceCursors.h"

namespace vqschool {

// Fills the client's shared hooks first, so that they are already set while the database client
// and then the application state are constructed.
TProgramClient::TProgramClient(const std::string& programFile) {
    vqclient::TClientHooks& hooks = vqclient::ClientHooks();
    hooks.MessageDlg = [](const std::string& text, std::uint8_t kind, std::uint32_t buttons) {
        return mymessag::MyMessageDlg(text, kind, buttons, 0);
    };
    hooks.ScreenHeight = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen != nullptr ? screen->size().height() : 768;
    };
    hooks.RegisterPieceCursors = [] { vqviews::RegisterPieceCursors(); };
    client_ = std::make_unique<vqclient::TDatabaseClient>();
    state_ = std::make_unique<vqclient::TVQState>(programFile);
}

TProgramClient::~TProgramClient() {
    // Reverse order of construction: the state goes before the client, and the hooks are emptied
    // last, so both destructors still find them set.
    state_.reset();
    client_.reset();
    vqclient::ClientHooks() = {};
}

}  // namespace vqschool
