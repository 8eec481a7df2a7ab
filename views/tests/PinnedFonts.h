// Loads the font files that pixel-exact tests rely on, after checking that
// each is the file the expected widths were taken with.
#pragma once

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFontDatabase>

namespace vqviews::testfonts {

struct TPinnedFont {
    const char* Path;
    const char* Sha256;
};

inline constexpr TPinnedFont kPinnedFonts[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
     "abdc775b21b1bc470d50c97e790d276f2054b7504e56e5bd3e64f48d68582322"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
     "8d91388f1d3604b3b8ae0e3ee2d140e50cd6122f9214514f4aca772540a4076d"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
     "ba0e0dc3f7aca5b0afbc31e800531ee43be3aa79ae35b2ef1f6470a9547765c4"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
     "01f559e5c501d3d5777647c6a92b3ff37a4523bcf4f3b6e97ae052af567618b1"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf",
     "15c1068175252e4adee6d3721bf74064ffe437f679d9dbaeacd03fa7711a041b"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
     "0d977336a6d5fba34eab8e3199eb218327161b5143749f802982c2bc34df0c96"},
    // The figurine signs no DejaVu face holds (package fonts-stix).
    {"/usr/share/fonts/opentype/stix/STIXGeneral-Regular.otf",
     "5add3f3f2bd7fd897d2fa5ccbe468607c52111dc44cdfaaf2d851a574f5357a7"},
};

// Fails the test when a file is missing or changed.
inline void LoadPinnedFonts() {
    static bool loaded = false;
    if (loaded) return;
    for (const TPinnedFont& f : kPinnedFonts) {
        QFile file(QString::fromLatin1(f.Path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing font file " << f.Path;
        QByteArray sum = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        ASSERT_EQ(sum.toStdString(), f.Sha256) << "font file changed: " << f.Path;
        ASSERT_GE(QFontDatabase::addApplicationFont(QString::fromLatin1(f.Path)), 0) << f.Path;
    }
    loaded = true;
}

}  // namespace vqviews::testfonts
