// Reading a package's XML documents through libxml2: what counts as well-formed, what the
// listener is told and where, and the bounds that keep a hostile document cheap.
#include "engine/common/XmlScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestPackages.h"

namespace tavrin {
namespace {

// Every call the listener gets, written out: "<name a=v>[begin,end)" or "</>[begin,end)".
class Recorder : public XmlListener {
public:
    // The flag only sets what NeedsBytePositions reports. The default of false stands for a
    // listener that just reads, which is why a document libxml2 had to convert is still accepted
    // with it.
    explicit Recorder(bool bytePositions = false) : bytePositions_(bytePositions) {}
    // Each call becomes one line: the tag name, the attributes, "/>" or ">" for an empty element,
    // and the half-open byte range the scanner gave for the start tag.
    bool Start(std::string_view name, const std::map<std::string, std::string>& attributes, std::size_t begin,
               std::size_t end, bool empty) override
    {
        std::string line = "<" + std::string(name);
        // A std::map walks its keys in sorted order, so attributes appear alphabetically whatever
        // their order in the document; "m:a" comes before "xmlns:m" in the expected lines below.
        for (const auto& [key, value] : attributes)
            line += " " + key + "=" + value;
        line += empty ? "/>" : ">";
        calls.push_back(line + "[" + std::to_string(begin) + "," + std::to_string(end) + ")");
        // Returning false for an element named "refuse" makes the scan stop and fail. The call is
        // recorded first, so the refused element itself still shows up in calls.
        return name != "refuse";
    }
    // Only the range is kept. For an empty element the scanner gives an empty range at the end of
    // its tag, as in "<a/>[3,7)" followed by "</>[7,7)".
    void End(std::size_t begin, std::size_t end) override
    {
        calls.push_back("</>[" + std::to_string(begin) + "," + std::to_string(end) + ")");
    }
    bool NeedsBytePositions() const override { return bytePositions_; }

    // One string per listener call, in the order the calls came; tests compare the whole vector,
    // so a missing, extra or reordered call fails.
    std::vector<std::string> calls;

private:
    bool bytePositions_;
};

// A table row: the description printed on failure, the raw bytes to scan, and the verdict expected
// from ScanXml.
struct Judged {
    const char* what;
    std::string text;
    bool wellFormed;
};

TEST(XmlScanner, JudgesWellFormednessAsLibxml2Does)
{
    // The UTF-16 row gives an explicit length of 10 because its bytes hold NULs, which would
    // otherwise end the literal early.
    const std::vector<Judged> cases = {
        {"a root with a declaration, comment, doctype, CDATA and references",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- c --><!DOCTYPE r><r a='&lt;&#65;&#x42;'>t&amp;"
         "<![CDATA[<x>]]><e/></r>\n",
         true},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF<r/>", true},
        {"UTF-16 with its byte order mark", std::string("\xFF\xFE<\0r\0/\0>\0", 10), true},
        {"an undeclared prefix (a namespace error, not a well-formedness one)", "<office:r/>", true},
        {"nothing", "", false},
        {"white space only", " \n", false},
        {"a second root", "<r/><s/>", false},
        {"text after the root", "<r/>x", false},
        {"an end tag of another name", "<r></s>", false},
        {"cut inside the root", "<r><s></s>", false},
        {"an attribute twice", "<r a='1' a='2'/>", false},
        {"an unquoted attribute", "<r a=1/>", false},
        {"'<' in an attribute", "<r a='<'/>", false},
        {"an unknown entity", "<r>&nbsp;</r>", false},
        {"an unknown entity in an attribute", "<r a='&nbsp;'/>", false},
        {"bytes that are not UTF-8", "<r>\xFF</r>", false},
        {"a control character", "<r>\x01</r>", false},
        {"a doctype after the root", "<r/><!DOCTYPE r>", false},
        {"'--' inside a comment", "<r><!-- a -- b --></r>", false},
        {"an XML declaration after the start", "<r/><?xml version=\"1.0\"?>", false},
        {"a name that starts with a digit", "<1r/>", false},
    };
    // Each row is scanned twice, once with no listener and once with one, so attaching a listener
    // must not change the verdict.
    for (const Judged& row : cases) {
        EXPECT_EQ(ScanXml(row.text, nullptr), row.wellFormed) << row.what;
        Recorder recorder;
        EXPECT_EQ(ScanXml(row.text, &recorder), row.wellFormed) << row.what << " (with a listener)";
    }
}

TEST(XmlScanner, TellsTheListenerEachElementWithItsTagsPositionsInAnyPieces)
{
    // Ranges count raw document bytes with the byte order mark included: 3 bytes of mark, 21 of
    // declaration and a newline put the root's "<" at 25, and "&amp;" counts as five bytes
    // although the value handed over holds just "&".
    const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<m:r xmlns:m=\"urn:m\" m:a=\"x&amp;y\">\n"
                             " <m:e m:p=\"&quot;1&#10;\"  />\n <f>t</f ><g\n/></m:r>";
    // The root's start tag runs 35 bytes, 25 to 60. The empty "<m:e .../>" with its two extra
    // blanks ends at 89 and gets an empty End there. The attribute's "&quot;" and "&#10;" arrive
    // decoded, and "</f >" keeps its blank inside [95,100).
    const std::vector<std::string> expected = {
        "<m:r m:a=x&y xmlns:m=urn:m>[25,60)",
        "<m:e m:p=\"1\n/>[62,89)",
        "</>[89,89)",
        "<f>[91,94)",
        "</>[95,100)",
        "<g/>[100,105)",
        "</>[105,105)",
        "</>[105,111)",
    };
    // These checks confirm the hand-counted offsets land on the tags, so a wrong expectation fails
    // here rather than as an unreadable vector mismatch.
    ASSERT_EQ(text.substr(25, 5), "<m:r ");
    ASSERT_EQ(text.substr(105, 6), "</m:r>");
    Recorder whole;
    EXPECT_TRUE(ScanXml(text, &whole));
    EXPECT_EQ(whole.calls, expected);

    // A byte at a time: the parser's buffer moves on and still every position is the same.
    Recorder pieces;
    // Feed and Finish split ScanXml's work so a document can arrive in pieces; every Feed of a
    // well-formed text must succeed, and Finish gives the verdict.
    XmlScanner scanner(&pieces);
    for (const char c : text)
        ASSERT_TRUE(scanner.Feed(std::string_view(&c, 1)));
    EXPECT_TRUE(scanner.Finish());
    EXPECT_EQ(pieces.calls, expected);

    // Past the parser's first buffers: positions count from the document's first byte.
    const std::string padded = "<r>" + std::string(300000, ' ') + "<e/></r>";
    Recorder far;
    EXPECT_TRUE(ScanXml(padded, &far));
    EXPECT_EQ(far.calls, (std::vector<std::string>{"<r>[0,3)", "<e/>[300003,300007)", "</>[300007,300007)",
                                                  "</>[300007,300011)"}));
}

TEST(XmlScanner, WhatStandsBeforeTheDamageIsToldAndTheListenerMayRefuse)
{
    Recorder recorder;
    // The text breaks off inside b's attribute list. r and a, read in full before the damage, are
    // still told, and r never receives an End.
    EXPECT_FALSE(ScanXml("<r><a/><b x='1' y=", &recorder));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"<r>[0,3)", "<a/>[3,7)", "</>[7,7)"}));

    // libxml2 hands a start tag over before it reads its close: one cut by a NUL byte is not told.
    Recorder cut;
    // The explicit length of 26 keeps the two NUL bytes: 12 bytes of tags, 2 NULs, then 12 more.
    // Only "<r>" is told because the "<a" tag never completes.
    EXPECT_FALSE(ScanXml(std::string("<r><a x='1' \0\0 y='2'/></r>", 26), &cut));
    EXPECT_EQ(cut.calls, (std::vector<std::string>{"<r>[0,3)"}));

    Recorder refusing;
    EXPECT_FALSE(ScanXml("<r><refuse/><after/></r>", &refusing));
    // The two calls are "<r>" and "<refuse/>"; neither its End nor "<after/>" follows.
    EXPECT_EQ(refusing.calls.size(), 2u) << "nothing after the refusal";

    // A listener that edits by position turns away a document libxml2 had to convert.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a='\xE9'/>";
    Recorder reading;
    EXPECT_TRUE(ScanXml(latin1, &reading));
    // Nine bytes: "<r a=" is five, the converted character two, and "/>" two.
    EXPECT_EQ(reading.calls.front().substr(0, 9), "<r a=\xC3\xA9/>");
    Recorder editing(true);
    EXPECT_FALSE(ScanXml(latin1, &editing));
    // The refusal comes before the first element, so the editing listener is never called.
    EXPECT_TRUE(editing.calls.empty());
}

TEST(XmlScanner, EntitiesAreNeitherLoadedNorExpanded)
{
    test::TempFolder folder;
    test::WriteFile(folder / "secret.txt", "SECRET");
    test::WriteFile(folder / "outer.dtd", "<!ENTITY inner \"SECRET\">");
    // a0 is 10 bytes, and each later entity holds ten references to the one before, so a11 would
    // expand to 10 × 10^11 = 10^12 bytes.
    std::string bomb = "<!DOCTYPE r [<!ENTITY a0 \"xxxxxxxxxx\">";
    for (int i = 1; i < 12; ++i) {
        const std::string prev = "&a" + std::to_string(i - 1) + ";";
        std::string body;
        for (int k = 0; k < 10; ++k)
            body += prev;
        bomb += "<!ENTITY a" + std::to_string(i) + " \"" + body + "\">";
    }
    // Declaring the bomb alone is well-formed, but using it fails, as does any external entity. An
    // external DTD is accepted yet not read, so an entity defined only there stays unknown and
    // fails.
    const std::vector<Judged> cases = {
        {"an expansion bomb (10^12 bytes) used in text", bomb + "]><r>&a11;</r>", false},
        {"an expansion bomb used in an attribute", bomb + "]><r a='&a11;'/>", false},
        {"an expansion bomb declared and never used", bomb + "]><r/>", true},
        {"an external entity naming a file", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + folder.path() +
                                                 "/secret.txt\">]><r>&e;</r>",
         false},
        {"an external entity on the network", "<!DOCTYPE r [<!ENTITY e SYSTEM \"http://127.0.0.1:9/x\">]><r>&e;</r>",
         false},
        {"a parameter entity pulling in a DTD", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + folder.path() +
                                                     "/outer.dtd\"> %p;]><r>&inner;</r>",
         false},
        {"an external DTD (as OpenOffice 1 wrote) is not fetched", "<!DOCTYPE r SYSTEM \"file://" + folder.path() +
                                                                      "/outer.dtd\"><r/>",
         true},
        {"an entity of an external DTD that is not fetched", "<!DOCTYPE r SYSTEM \"file://" + folder.path() +
                                                                "/outer.dtd\"><r>&inner;</r>",
         false},
    };
    for (const Judged& row : cases) {
        Recorder recorder;
        EXPECT_EQ(ScanXml(row.text, &recorder), row.wellFormed) << row.what;
        // Whatever the verdict, no listener call may carry the secret file's text, which would
        // show an entity had been loaded.
        for (const std::string& call : recorder.calls)
            EXPECT_EQ(call.find("SECRET"), std::string::npos) << row.what << ": " << call;
    }
}

TEST(XmlScanner, NestingAndAttributeCountsAreBounded)
{
    // Builds depth opening tags followed by as many closing tags, with no text between them.
    auto nested = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i)
            text += "<e>";
        for (std::size_t i = 0; i < depth; ++i)
            text += "</e>";
        return text;
    };
    Recorder deepest;
    EXPECT_TRUE(ScanXml(nested(kMaxXmlDepth), &deepest));
    // At the limit every element is told twice, one Start and one End.
    EXPECT_EQ(deepest.calls.size(), 2 * kMaxXmlDepth);
    Recorder tooDeep;
    EXPECT_FALSE(ScanXml(nested(100000), &tooDeep));
    // All Starts come before any End in this text, so the kMaxXmlDepth calls are the Starts of the
    // levels within the bound; the scan fails at the next level before any End.
    EXPECT_EQ(tooDeep.calls.size(), kMaxXmlDepth) << "the elements within the bound are still told";

    auto attributes = [](std::size_t count) {
        // An "=" in the text, one in a comment and one as every value make the count of "=" signs
        // larger than the count of attributes, so the bound is seen to apply to attributes as
        // parsed.
        std::string text = "<r>t<!-- = = --><e";
        for (std::size_t i = 0; i < count; ++i)
            text += " a" + std::to_string(i) + "='='";
        return text + "/></r>";
    };
    // 1024 attributes on one element pass and 1025 fail, which pins the bound at exactly 1024.
    EXPECT_TRUE(ScanXml(attributes(1024), nullptr));
    EXPECT_FALSE(ScanXml(attributes(1025), nullptr));
    EXPECT_FALSE(ScanXml(attributes(1000000), nullptr));
}

} // namespace
} // namespace tavrin
