// A PNG read by Qt's own reader: the picture at its size, a null pixmap for a missing file or another
// format, and no image plugin opened on the way.

#include "kelvarn/shared/png_pixmap.h"

#include <ostream>

#include <QFile>
#include <QSize>
#include <QString>

#ifdef __linux__
#include <fstream>
#include <string>
#endif

#include <gtest/gtest.h>

#include "support/qt_app.h"

namespace {

const QString kAssets = QStringLiteral(KELVARN_SOURCE_DIR "/assets/village/");

#ifdef __linux__
// Whether a mapped file's path holds `name`: an opened plugin is mapped for the rest of the process.
bool mapped(const std::string& name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}
#endif

// The width and height a PNG file's header gives, read without Qt.
QSize header_size(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(24); // signature, IHDR length and type, width, height
    if (head.size() < 24)
        return {};
    const auto big_endian = [&](int at) {
        return int((uchar(head[at]) << 24) | (uchar(head[at + 1]) << 16) | (uchar(head[at + 2]) << 8) |
                   uchar(head[at + 3]));
    };
    return {big_endian(16), big_endian(20)};
}

TEST(PngPixmapTest, ReadsThePictureWithoutOpeningAnImagePlugin)
{
    kelvarn::testing::ensure_qt_app();
#ifdef __linux__
    // Nothing in this program reads a picture through the plugins, so none is mapped yet.
    ASSERT_FALSE(mapped("/imageformats/"));
#endif
    const QString leaf = kAssets + QStringLiteral("leaf.png");
    const QPixmap pixmap = kelvarn::shared::png_pixmap(leaf);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), header_size(leaf));
    EXPECT_TRUE(pixmap.hasAlphaChannel()); // the leaf stands on a transparent ground
#ifdef __linux__
    EXPECT_FALSE(mapped("/imageformats/")) << "an image plugin was opened to read a PNG";
#endif
}

struct Unreadable
{
    const char* name;
    QString path;
};

void PrintTo(const Unreadable& file, std::ostream* out)
{
    *out << file.name;
}

class PngPixmapUnreadableTest : public ::testing::TestWithParam<Unreadable>
{
};

TEST_P(PngPixmapUnreadableTest, GivesANullPixmap)
{
    kelvarn::testing::ensure_qt_app();
    EXPECT_TRUE(kelvarn::shared::png_pixmap(GetParam().path).isNull());
}

INSTANTIATE_TEST_SUITE_P(Files, PngPixmapUnreadableTest,
                         ::testing::Values(Unreadable{"Missing", kAssets + QStringLiteral("no-such-leaf.png")},
                                           // Another format under the reader: refused, not read by some plugin.
                                           Unreadable{"Webp", kAssets + QStringLiteral("union.webp")},
                                           Unreadable{"Folder", kAssets}),
                         [](const ::testing::TestParamInfo<Unreadable>& info) { return std::string(info.param.name); });

} // namespace
