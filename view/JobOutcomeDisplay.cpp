/*
 * Turns package outcomes into what the job list and the save report show: a standard style icon
 * and the outcome's words for the status column, and an HTML block of links for the saved
 * packages. SavedPackagesHtml escapes each file name and outcome. It gets a private-scheme URL
 * from LibreOfficeLink and wraps that URL and the folder path with Link. Link picks a quote
 * character that does not occur in the target. When a target cannot be quoted, Link gives an empty
 * string, and the caller then shows the folder as escaped plain text.
 */
#include "view/JobOutcomeDisplay.h"

#include "view/LibreOfficeLauncher.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

namespace tavrin::view {
namespace {

QString Escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// A link target in quotes the message box reads back; a path it cannot quote gets no link.
QString Link(const QString& target, const QString& text)
{
    // An apostrophe in the target selects double quotes, otherwise single quotes are used. A
    // target holding both kinds, or an angle bracket, fits inside neither quote and gets no link.
    const bool apostrophe = target.contains(QLatin1Char('\''));
    if (target.contains(QLatin1Char('<')) || target.contains(QLatin1Char('>')) ||
        (apostrophe && target.contains(QLatin1Char('"'))))
        return {};
    QString quotedTarget = target;
    // Only & becomes an entity: the chosen quote never occurs in the target and < and > were
    // refused above. For example, /a&b is written as /a&amp;b.
    quotedTarget.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    const QChar quote = apostrophe ? QLatin1Char('"') : QLatin1Char('\'');
    return QStringLiteral("<a href=") + quote + quotedTarget + quote + QLatin1Char('>') + text + QStringLiteral("</a>");
}

} // namespace

QIcon OutcomeIcon(PackageOutcome outcome)
{
    QStyle* style = QApplication::style();
    switch (outcome) {
    case PackageOutcome::NoDamageFound: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case PackageOutcome::Repaired: return style->standardIcon(QStyle::SP_DialogApplyButton);
    case PackageOutcome::RepairedWithLosses: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case PackageOutcome::NotRepaired:
    case PackageOutcome::NotSaved: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case PackageOutcome::Pending: break;
    }
    // Pending, like any value the switch does not list, gets an empty icon, so a job not yet
    // handled shows none.
    return {};
}

QString OutcomeText(PackageOutcome outcome)
{
    return QString::fromUtf8(ToString(outcome));
}

QString SavedPackagesHtml(const std::vector<SavedPackage>& saved)
{
    // An empty vector gives an empty string, which leaves the report text unchanged.
    QString html;
    for (const SavedPackage& package : saved) {
        const QFileInfo output(package.output);
        // Each entry begins with a line break so that it starts on its own line below the report's
        // text.
        html += QStringLiteral("<br>") + Escaped(output.fileName()) + QStringLiteral(" (") +
                Escaped(OutcomeText(package.outcome)) + QStringLiteral("): ");
        const QString open = Link(LibreOfficeLink(output.absoluteFilePath()).toString(QUrl::FullyEncoded),
                                  QStringLiteral("Open in LibreOffice"));
        const QString folder = Link(output.absolutePath(), QStringLiteral("Show in folder"));
        // The LibreOffice link is percent-encoded, so it always is one; a folder the
        // message box cannot quote is shown as text.
        html += open + QStringLiteral(" | ") + (folder.isEmpty() ? Escaped(output.absolutePath()) : folder);
    }
    return html;
}

} // namespace tavrin::view
