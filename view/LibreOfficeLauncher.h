// Opens a saved package in LibreOffice itself.
//
// The desktop's default program for .odb files may be any program, this one included, so
// a rebuilt package is never handed to "the default": it goes to LibreOffice's own
// command, the way LibreOffice Base's desktop entry starts it (`libreoffice --base FILE`).
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace tavrin::view {

// The program and arguments that open FILE in LibreOffice Base: `libreoffice`, else
// `soffice`, else a Flatpak LibreOffice's exported command; looked up on PATH (and in
// Flatpak's export folders) when called. Empty when no LibreOffice is installed.
QStringList LibreOfficeCommand(const QString& file);

// Starts LibreOffice on FILE, detached. False when no LibreOffice was found or it could
// not be started: nothing else is started then.
bool OpenInLibreOffice(const QString& file);

// A link that opens FILE in LibreOffice when handed to OpenInDesktop (while a
// LibreOfficeLinkHandler exists). Every file name, odd characters included, survives it.
QUrl LibreOfficeLink(const QString& file);
// The file of such a link; empty for any other URL.
QString LibreOfficeLinkFile(const QUrl& link);
// The scheme of those links.
QString LibreOfficeLinkScheme();

} // namespace tavrin::view
