/*
 * Tests for rebuilding a package's database descriptor. `ContentXmlTemplate` yields fixed text,
 * `RegenerateContentXml` looks at a package folder and keeps its content.xml, writes the template,
 * replaces a damaged one or fails, optionally filling a list of the form and report documents it
 * wrote into the descriptor, and `DescribeDocuments` turns that list into log text. Each test
 * fills a temporary folder, runs the regeneration and compares the resulting content.xml byte for
 * byte with text built from the template by `TemplateWith` and `Component`.
 */
#include "engine/package/ContentXml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "TestPackages.h"
#include "engine/batch/DatabaseEngines.h"

namespace tavrin {
namespace {

using namespace test;

TEST(ContentXml, TemplateIsTheDatabaseDescriptorOf999Bytes)
{
    const std::string_view text = ContentXmlTemplate();
    // The size cases below sit on either side of this length: 998 bytes get the template, 999 are
    // kept.
    ASSERT_EQ(text.size(), 999u);
    // 38 is the length of the XML declaration, and 26 below the length of the closing tag.
    EXPECT_EQ(text.substr(0, 38), R"(<?xml version="1.0" encoding="UTF-8"?>)");
    EXPECT_EQ(text.substr(text.size() - 26), "</office:document-content>");
    EXPECT_NE(text.find(R"(db:connection-resource="sdbc:embedded:hsqldb")"), std::string_view::npos);
    EXPECT_NE(text.find("<db:table-filter-pattern>%</db:table-filter-pattern>"), std::string_view::npos);
    // Expected files are built from this text and compared byte for byte, so its line endings and
    // its missing final newline are part of what is checked.
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
    EXPECT_NE(text.back(), '\n');
}

TEST(ContentXml, ShortOrMissingDescriptorsGetTheTemplateFullOnesStay)
{
    // `present` says whether a content.xml is written at all, `size` how many 'q' bytes it holds,
    // and `trailingSlash` whether the folder path ends in '/'.
    struct Case {
        const char* label;
        bool present;
        std::size_t size;
        bool trailingSlash;
        ContentXmlAction action;
    };
    const Case cases[] = {
        {"missing", false, 0, false, ContentXmlAction::WroteTemplate},
        {"missing, folder given with a slash", false, 0, true, ContentXmlAction::WroteTemplate},
        {"empty", true, 0, false, ContentXmlAction::WroteTemplate},
        {"998 bytes", true, 998, false, ContentXmlAction::WroteTemplate},
        {"999 bytes", true, 999, true, ContentXmlAction::KeptExisting},
        {"large", true, 5000, false, ContentXmlAction::KeptExisting},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string own(c.size, 'q');
        if (c.present)
            WriteFile(folder / "content.xml", own);
        // The trailing slash must not change which action is taken.
        EXPECT_EQ(RegenerateContentXml(folder.path() + (c.trailingSlash ? "/" : "")), c.action) << c.label;
        const Bytes after = ReadFile(folder / "content.xml");
        if (c.action == ContentXmlAction::KeptExisting)
            EXPECT_EQ(after, own) << c.label;
        else
            EXPECT_EQ(after, ContentXmlTemplate()) << c.label;
        // Writing must leave content.xml as the only file, with nothing written beside it on the
        // way.
        EXPECT_EQ(FilesUnder(folder.path()).size(), 1u) << c.label << ": a temporary file was left";
    }
}

// A descriptor whose bytes are known damaged is kept while it still parses; one that
// no longer does would make LibreOffice refuse the data source, and is replaced.
TEST(ContentXml, DamagedDescriptorIsKeptOnlyWhileItParses)
{
    // With 1200 bytes of body both texts are well over 999, so size alone would keep them; only
    // the damaged flag and whether the text parses decide.
    const std::string body(1200, 'x');
    const std::string wellFormed = "<?xml version=\"1.0\"?>\n<office:document-content><a>" + body + "</a></office:document-content>";
    // The closing `</b>` does not match the open `<a>`, so this text is not well-formed.
    const std::string broken = "<?xml version=\"1.0\"?>\n<office:document-content><a>" + body + "</b></office:document-content>";
    struct Case {
        const char* label;
        const std::string& text;
        bool damaged;
        ContentXmlAction action;
    };
    const Case cases[] = {
        {"damaged but well-formed", wellFormed, true, ContentXmlAction::KeptExisting},
        {"damaged and broken", broken, true, ContentXmlAction::ReplacedDamaged},
        {"broken but with its recorded bytes", broken, false, ContentXmlAction::KeptExisting},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        WriteFile(folder / "content.xml", c.text);
        // A form folder gives a replacement descriptor one document to list.
        std::filesystem::create_directories(folder / "forms/Obj11");
        WriteFile(folder / "forms/Obj11/content.xml", "<f/>");
        std::vector<PackageDocument> listed;
        // The third argument marks the existing bytes as known damaged; without it even the broken
        // text is kept.
        EXPECT_EQ(RegenerateContentXml(folder.path(), &listed, c.damaged), c.action) << c.label;
        const Bytes after = ReadFile(folder / "content.xml");
        if (c.action == ContentXmlAction::KeptExisting) {
            EXPECT_EQ(after, c.text) << c.label;
        } else {
            EXPECT_NE(after.find("sdbc:embedded:hsqldb"), std::string::npos) << c.label;
            EXPECT_NE(after.find("Obj11"), std::string::npos) << c.label << ": the forms are listed";
            EXPECT_EQ(listed.size(), 1u) << c.label;
        }
    }
}

TEST(ContentXml, MissingFolderFails)
{
    TempFolder folder;
    // A folder that does not exist yields Failed and is not created by the attempt.
    EXPECT_EQ(RegenerateContentXml(folder / "gone"), ContentXmlAction::Failed);
    EXPECT_FALSE(Exists(folder / "gone"));
}

// A document folder as LibreOffice leaves it: content.xml, and meta.xml when given.
void AddDocument(const TempFolder& folder, const std::string& path, const char* metaTitle = nullptr)
{
    // The document counts for the listing only through its content.xml; meta.xml supplies the
    // title when one is given.
    std::filesystem::create_directories(folder / path);
    WriteFile(folder / (path + "/content.xml"), "<office:document-content/>");
    if (metaTitle != nullptr)
        WriteFile(folder / (path + "/meta.xml"),
                  std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-meta><office:meta>"
                              "<meta:generator>LibreOffice</meta:generator><dc:title>") +
                      metaTitle + "</dc:title></office:meta></office:document-meta>");
}

// The template with `listing` after the data source, where LibreOffice keeps its
// forms and reports.
std::string TemplateWith(const std::string& listing, const std::string& engine = "hsqldb")
{
    std::string text(ContentXmlTemplate());
    // 20 is the length of "sdbc:embedded:hsqldb", the resource that is swapped for the chosen
    // engine.
    text.replace(text.find("sdbc:embedded:hsqldb"), 20, "sdbc:embedded:" + engine);
    const std::string end = "   </db:data-source>\n";
    // The listing goes directly after the line that closes the data source.
    return text.insert(text.find(end) + end.size(), listing);
}

std::string Component(const std::string& name, const std::string& href)
{
    // One component is one line indented by four spaces, the form the regenerated text must match
    // exactly.
    return "    <db:component db:name=\"" + name + "\" xlink:href=\"" + href +
           "\" xlink:type=\"simple\" db:as-template=\"false\"/>\n";
}

TEST(ContentXml, NewDescriptorListsTheDocumentsThePackageHolds)
{
    struct Case {
        const char* label;
        void (*fill)(const TempFolder&);
        std::string expected;
        // `fromTitles` counts the listed documents whose name came from their meta.xml title;
        // cases without titles leave it 0.
        long fromTitles = 0;
    };
    const Case cases[] = {
        {"nothing but the database",
         [](const TempFolder& f) { WriteFile(f / "settings.xml", "x"); },
         std::string(ContentXmlTemplate())},
        {"document folders without content.xml, or not folders",
         [](const TempFolder& f) {
             // None of these is a document: a folder with no content.xml, a plain file, and a
             // content.xml lying directly in forms.
             std::filesystem::create_directories(f / "forms/Obj11/Pictures");
             WriteFile(f / "forms/Obj11/Pictures/a.png", "png");
             std::filesystem::create_directories(f / "reports");
             WriteFile(f / "reports/Obj3", "a file, not a document");
             WriteFile(f / "forms/content.xml", "not inside a document folder");
         },
         std::string(ContentXmlTemplate())},
        {"forms only, in the order of their numbers",
         [](const TempFolder& f) {
             // Listed by number, Obj2, Obj11, Obj101, though a plain string sort would give
             // Obj101, Obj11, Obj2.
             AddDocument(f, "forms/Obj11");
             AddDocument(f, "forms/Obj2");
             AddDocument(f, "forms/Obj101");
         },
         TemplateWith("   <db:forms>\n" + Component("Obj2", "forms/Obj2") + Component("Obj11", "forms/Obj11") +
                      Component("Obj101", "forms/Obj101") + "   </db:forms>\n")},
        {"forms and reports",
         [](const TempFolder& f) {
             // Added report first, yet forms are written before reports.
             AddDocument(f, "reports/Obj21");
             AddDocument(f, "forms/Obj11");
         },
         TemplateWith("   <db:forms>\n" + Component("Obj11", "forms/Obj11") + "   </db:forms>\n   <db:reports>\n" +
                      Component("Obj21", "reports/Obj21") + "   </db:reports>\n")},
        {"embedded Firebird",
         [](const TempFolder& f) {
             // The Firebird backup makes `EmbeddedEngine` pick the firebird resource, which the
             // expected text carries in place of hsqldb.
             std::filesystem::create_directories(f / "database");
             WriteFile(f / "database/firebird.fbk", "backup");
             AddDocument(f, "forms/Obj11");
         },
         TemplateWith("   <db:forms>\n" + Component("Obj11", "forms/Obj11") + "   </db:forms>\n", "firebird")},
        {"names from the documents' own titles where usable",
         [](const TempFolder& f) {
             // The title is trimmed to "Entry form"; names from titles come out as 3: Obj1, Obj7
             // with its entity kept escaped, and report Obj8, since Obj2, Obj3, Obj4 and Obj5 fall
             // back to their folder names.
             AddDocument(f, "forms/Obj1", "  Entry form\n");
             AddDocument(f, "forms/Obj2", "Ein&#x2F;Aus");    // a '/' would name a sub-folder
             AddDocument(f, "forms/Obj3", "");                 // empty
             AddDocument(f, "forms/Obj4", "Entry form");       // taken by Obj1
             AddDocument(f, "forms/Obj5", "Obj6");             // the name of a folder without a title
             AddDocument(f, "forms/Obj6");
             AddDocument(f, "forms/Obj7", "Kunden &amp; Lieferanten \xC3\xBC");
             AddDocument(f, "reports/Obj8", "Entry form");     // reports have names of their own
         },
         TemplateWith("   <db:forms>\n" + Component("Entry form", "forms/Obj1") + Component("Obj2", "forms/Obj2") +
                      Component("Obj3", "forms/Obj3") + Component("Obj4", "forms/Obj4") +
                      Component("Obj5", "forms/Obj5") + Component("Obj6", "forms/Obj6") +
                      Component("Kunden &amp; Lieferanten \xC3\xBC", "forms/Obj7") + "   </db:forms>\n" +
                      "   <db:reports>\n" + Component("Entry form", "reports/Obj8") + "   </db:reports>\n"),
         3},
        {"hostile names",
         [](const TempFolder& f) {
             // Only Obj2's title is used, escaped again for the attribute; each other titled
             // document keeps its folder name, so one name comes from a title.
             AddDocument(f, "forms/Obj1", "&quot;/&gt;&lt;db:query db:name=&quot;x");
             AddDocument(f, "forms/Obj2", "a&quot; b=&quot;&lt;&amp;&gt;");
             AddDocument(f, "forms/Obj3", "bell&#7;");                 // control character
             AddDocument(f, "forms/Obj4", "\xC0\xAF overlong");        // not UTF-8 a parser takes
             AddDocument(f, "forms/Obj5", "<![CDATA[x]]>");
             // A folder name with markup characters is escaped both in the name and in the href.
             AddDocument(f, "forms/R&D \"1\"<2>");
             // This document is left out of the listing entirely.
             AddDocument(f, "forms/line\nbreak");                      // XML cannot carry it
             // The single byte 0xE9 comes out as the two-byte UTF-8 form C3 A9 in the name and the
             // href.
             AddDocument(f, "forms/caf\xE9");                          // not UTF-8: one character a byte
         },
         TemplateWith("   <db:forms>\n" + Component("Obj1", "forms/Obj1") +
                      Component("a&quot; b=&quot;&lt;&amp;&gt;", "forms/Obj2") + Component("Obj3", "forms/Obj3") +
                      Component("Obj4", "forms/Obj4") + Component("Obj5", "forms/Obj5") +
                      Component("R&amp;D &quot;1&quot;&lt;2&gt;", "forms/R&amp;D &quot;1&quot;&lt;2&gt;") +
                      Component("caf\xC3\xA9", "forms/caf\xC3\xA9") + "   </db:forms>\n"),
         1},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        c.fill(folder);
        std::vector<PackageDocument> listed;
        // The connection resource comes from the engine found in the folder, as with the Firebird
        // case.
        EXPECT_EQ(RegenerateContentXml(folder.path(), &listed, false, EmbeddedEngine(PackageTree(folder.path())).connectionResource),
                  ContentXmlAction::WroteTemplate)
            << c.label;
        EXPECT_EQ(ReadFile(folder / "content.xml"), c.expected) << c.label;
        // What the caller is told matches what was written: one component per document,
        // and the names that came from titles.
        std::size_t components = 0;
        // Counting components in the expected text checks that the returned list has exactly one
        // entry per written component.
        for (auto at = c.expected.find("<db:component "); at != std::string::npos; at = c.expected.find("<db:component ", at + 1))
            ++components;
        EXPECT_EQ(listed.size(), components) << c.label;
        EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const PackageDocument& d) { return d.nameFromTitle; }),
                  c.fromTitles)
            << c.label;
    }
}

TEST(ContentXml, LogTextNamesTheFirstDocumentsAndCountsTheRest)
{
    std::vector<PackageDocument> documents = {{DocumentKind::Form, "forms/Obj1", "Entry form", true},
                                              {DocumentKind::Report, "reports/Obj2", "Obj2", false}};
    // Each document appears as its kind, its name in quotes and its path in parentheses.
    EXPECT_EQ(DescribeDocuments(documents), "form \"Entry form\" (forms/Obj1), report \"Obj2\" (reports/Obj2)");
    // This brings the list to 25 documents.
    for (int i = 3; i <= 25; ++i)
        documents.push_back({DocumentKind::Form, "forms/Obj" + std::to_string(i), "Obj" + std::to_string(i), false});
    const std::string text = DescribeDocuments(documents);
    // The text stops after the twentieth document and counts the remaining 25 − 20 = 5.
    EXPECT_NE(text.find("(forms/Obj20) and 5 more"), std::string::npos) << text;
    EXPECT_EQ(text.find("Obj21"), std::string::npos) << text;
}

} // namespace
} // namespace tavrin
