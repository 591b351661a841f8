// Answers the links made by LibreOfficeLink: while one of these exists, OpenInDesktop
// (through QDesktopServices) hands such a link to it, and it starts LibreOffice on the
// link's file, or says why it could not.
#pragma once

#include <QObject>
#include <QUrl>

namespace tavrin::view {

class LibreOfficeLinkHandler : public QObject {
    Q_OBJECT
public:
    explicit LibreOfficeLinkHandler(QObject* parent = nullptr);
    ~LibreOfficeLinkHandler() override;

    Q_INVOKABLE void Open(const QUrl& link);
};

} // namespace tavrin::view
