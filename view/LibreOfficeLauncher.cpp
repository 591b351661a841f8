/*
 * Finds a LibreOffice command and starts it on a file, and turns file paths into links of a
 * private URL scheme and back. LibreOfficeCommand tries program names in turn, ending with
 * Flatpak's export folders, and builds an argument list that carries an absolute path;
 * OpenInLibreOffice starts that list detached. LibreOfficeLink swaps the file scheme of a
 * local-file URL for the private one, and LibreOfficeLinkFile swaps it back, so the path comes
 * back from the link unchanged.
 */
#include "view/LibreOfficeLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tavrin::view {
namespace {

// LibreOfficeLink, LibreOfficeLinkScheme and LibreOfficeLinkFile all read this one string, so the
// links and their handler agree on it.
constexpr char kLinkScheme[] = "x-tavrin-libreoffice";
constexpr char kFlatpakId[] = "org.libreoffice.LibreOffice";

// Where Flatpak puts the commands of the applications it installed, per user and system
// wide; neither is always on PATH.
QStringList FlatpakExportFolders()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or empty XDG_DATA_HOME falls back to the XDG default under the home folder.
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return {dataHome + QStringLiteral("/flatpak/exports/bin"), QStringLiteral("/var/lib/flatpak/exports/bin")};
}

} // namespace

QStringList LibreOfficeCommand(const QString& file)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QString::fromUtf8(kFlatpakId));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QString::fromUtf8(kFlatpakId), FlatpakExportFolders());
    if (program.isEmpty())
        return {};
    // An absolute path: LibreOffice would read a name starting with "-" as an option.
    return {program, QStringLiteral("--base"), QFileInfo(file).absoluteFilePath()};
}

bool OpenInLibreOffice(const QString& file)
{
    const QStringList command = LibreOfficeCommand(file);
    if (command.isEmpty())
        return false;
    // Does not wait for LibreOffice; false only when the process could not be started.
    return QProcess::startDetached(command.front(), command.mid(1));
}

QUrl LibreOfficeLink(const QString& file)
{
    QUrl link = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    link.setScheme(QString::fromUtf8(kLinkScheme));
    return link;
}

QString LibreOfficeLinkScheme()
{
    return QString::fromUtf8(kLinkScheme);
}

QString LibreOfficeLinkFile(const QUrl& link)
{
    if (link.scheme() != QLatin1String(kLinkScheme))
        return {};
    QUrl file = link;
    file.setScheme(QStringLiteral("file"));
    return file.toLocalFile();
}

} // namespace tavrin::view
