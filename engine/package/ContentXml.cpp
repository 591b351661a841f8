#include "engine/package/ContentXml.h"
#include "engine/package/PackageDocuments.h"
#include "engine/common/XmlScanner.h"
#include "platform/AtomicFileWriter.h"
#include "platform/FileIo.h"
#include "platform/PathJoin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tavrin {
namespace {

// One blank per level of nesting, '\n' between lines and none after the last; the
// office prefix is bound to the 2004 office vocabulary, as older Base versions wrote it.
constexpr std::string_view kTemplate =
    R"(<?xml version="1.0" encoding="UTF-8"?>

<office:document-content xmlns:office="http://openoffice.org/2004/office" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" xmlns:svg="http://www.w3.org/2000/svg" xmlns:ooo="http://openoffice.org/2004/office" xmlns:db="http://openoffice.org/2004/database" office:version="1.1">
 <office:font-face-decls/>
 <office:automatic-styles/>
 <office:body>
  <office:database>
   <db:data-source db:connection-resource="sdbc:embedded:hsqldb" db:suppress-version-columns="true">
    <db:login db:is-password-required="false"/>
    <db:table-filter>
     <db:table-filter-pattern>%</db:table-filter-pattern>
    </db:table-filter>
   </db:data-source>
  </office:database>
 </office:body>
</office:document-content>)";

static_assert(kTemplate.size() == kContentXmlTemplateSize, "the content.xml template must be 999 bytes");

// A damaged descriptor larger than this is not read to check it; it is replaced.
constexpr std::size_t kLargestContentXml = std::size_t{64} << 20;

// The template with the connection resource of the engine the folder embeds (a
// Firebird database described as HSQLDB opens as an empty database), naming the form
// and report documents the folder still holds: only this descriptor lists them, and
// without it LibreOffice shows none.
std::string TemplateFor(std::string_view connectionResource, const std::vector<PackageDocument>& documents)
{
    std::string text(kTemplate);
    if (!connectionResource.empty()) {
        constexpr std::string_view hsqldb = "sdbc:embedded:hsqldb";
        text.replace(text.find(hsqldb), hsqldb.size(), connectionResource);
    }
    if (!documents.empty()) {
        constexpr std::string_view dataSourceEnd = "   </db:data-source>\n";
        text.insert(text.find(dataSourceEnd) + dataSourceEnd.size(), DocumentListingXml(documents));
    }
    return text;
}

} // namespace

std::string_view ContentXmlTemplate()
{
    return kTemplate;
}

ContentXmlAction RegenerateContentXml(const std::string& folder, std::vector<PackageDocument>* listed,
                                      bool existingDamaged, std::string_view connectionResource)
{
    const std::string path = platform::JoinPath(folder, "content.xml");

    struct stat info {};
    ContentXmlAction wrote = ContentXmlAction::WroteTemplate;
    if (::lstat(path.c_str(), &info) == 0) {
        // Only a regular file of full length is kept; anything else in its place (a
        // short piece, a folder left by a damaged name) gives way to the template. A
        // damaged one is kept as long as it parses: its descriptor may still be right.
        if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) >= kContentXmlTemplateSize) {
            std::string text;
            if (!existingDamaged || (platform::ReadWholeFile(path, text, kLargestContentXml) == platform::FileReadResult::Read &&
                                     ScanXml(text, nullptr)))
                return ContentXmlAction::KeptExisting;
            wrote = ContentXmlAction::ReplacedDamaged;
        }
        if (S_ISDIR(info.st_mode)) {
            if (::rmdir(path.c_str()) != 0)
                return ContentXmlAction::Failed;
        }
    }

    // Written atomically, so a failure never leaves half a descriptor.
    platform::AtomicFileWriter file(path, 0644);
    if (!file.Open())
        return ContentXmlAction::Failed;
    std::vector<PackageDocument> documents = FindPackageDocuments(folder);
    const std::string text = TemplateFor(connectionResource, documents);
    if (!file.Write(text.data(), text.size()) || !file.Commit())
        return ContentXmlAction::Failed;
    if (listed != nullptr)
        *listed = std::move(documents);
    return wrote;
}

bool IsReadByContentXml(const std::string& relativePath)
{
    return relativePath == "content.xml" || IsReadByDocumentListing(relativePath);
}

ContentXmlAction RegenerateContentXml(PackageTree& tree, std::vector<PackageDocument>* listed, bool existingDamaged,
                                      std::string_view connectionResource)
{
    tree.OnDiskWhere(IsReadByContentXml);
    return RegenerateContentXml(tree.folder(), listed, existingDamaged, connectionResource);
}

LogLines ContentXmlLogLines(const std::string& packagePath, ContentXmlAction action,
                            const std::vector<PackageDocument>& documents)
{
    if (action == ContentXmlAction::ReplacedDamaged)
        return {{packagePath + " content.xml is damaged (its bytes are not the ones the package recorded) and is no "
                               "well-formed XML, LibreOffice would refuse the database; it is replaced by a new one" +
                     (documents.empty() ? std::string()
                                        : " that lists the documents the package still holds: " +
                                              DescribeDocuments(documents)) +
                     "....\r\n",
                 kRed}};
    if (documents.empty())
        return {};
    return {{packagePath + " content.xml was not recovered whole, the new one lists the documents the package still "
                           "holds: " + DescribeDocuments(documents) + "....\r\n",
             kBlack}};
}

} // namespace tavrin
