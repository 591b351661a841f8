// What software centres read of the program: the metainfo's screenshots are pictures this
// repository holds (to be published under the homepage), at the sizes it states.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

TEST(Metainfo, ScreenshotsAreThePicturesOfAppScreenshotsAtTheirSizes)
{
    QFile metainfo(QStringLiteral(TAVRIN_SOURCE_DIR "/app/example.tavrinlumiq.TavrinLumiq.metainfo.xml"));
    ASSERT_TRUE(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    int images = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("image"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QUrl url(xml.readElementText());
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        const QImage picture(QStringLiteral(TAVRIN_SOURCE_DIR "/app/screenshots/") + QFileInfo(url.path()).fileName());
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.width(), attributes.value(QLatin1String("width")).toInt());
        EXPECT_EQ(picture.height(), attributes.value(QLatin1String("height")).toInt());
        ++images;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GE(images, 1);
}

} // namespace
