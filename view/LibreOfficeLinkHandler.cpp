/*
 * Routes clicks on LibreOffice links to LibreOffice. The object registers itself as
 * QDesktopServices' handler for the link scheme while it lives. Open decodes the link's file,
 * starts LibreOffice on it, and otherwise shows a message saying why that failed.
 */
#include "view/LibreOfficeLinkHandler.h"

#include "view/LibreOfficeLauncher.h"
#include "view/ViewSeams.h"

#include <QDesktopServices>

namespace tavrin::view {
namespace {

constexpr unsigned kMbOkExclamation = 0x30;

} // namespace

LibreOfficeLinkHandler::LibreOfficeLinkHandler(QObject* parent)
    : QObject(parent)
{
    QDesktopServices::setUrlHandler(LibreOfficeLinkScheme(), this, "Open");
}

LibreOfficeLinkHandler::~LibreOfficeLinkHandler()
{
    QDesktopServices::unsetUrlHandler(LibreOfficeLinkScheme());
}

void LibreOfficeLinkHandler::Open(const QUrl& link)
{
    const QString file = LibreOfficeLinkFile(link);
    // A link of another scheme decodes to an empty file and is ignored without a message.
    if (file.isEmpty() || OpenInLibreOffice(file))
        return;
    const QString name = file.toHtmlEscaped();
    // The command is looked up again to tell a missing LibreOffice from one that failed to start.
    const QString why = LibreOfficeCommand(file).isEmpty()
                            ? QStringLiteral("LibreOffice was not found.<br>Install LibreOffice Base (on Debian "
                                             "and Ubuntu the package libreoffice-base) to open ")
                            : QStringLiteral("LibreOffice could not be started to open ");
    ShowMessage(nullptr, why + name + QLatin1Char('.'), kMbOkExclamation);
}

} // namespace tavrin::view
