// The XML documents a package holds (manifest, content.xml, forms, table settings), read
// with libxml2's push parser: the parser LibreOffice reads packages with, so "is this
// document well-formed" is answered as the consumer answers it. A listener sees every
// element with where its tags stand in the text. The reading is bounded: nothing is
// fetched from the network or the disk, no entity is declared or expanded, elements nest
// at most kMaxXmlDepth deep, and names and values keep libxml2's own bounds.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tavrin {

// The deepest nesting of elements read. The documents LibreOffice writes nest a few dozen
// levels, and libxml2 builds no tree deeper than this unless asked for huge documents; its
// push parser leaves a SAX reader unbounded, though, and every listener keeps state per open
// element. A deeper document stops here as not well-formed (what stood before was seen).
constexpr std::size_t kMaxXmlDepth = 256;

class XmlListener {
public:
    virtual ~XmlListener() = default;
    // A start tag at [begin, end) with its attributes (namespace declarations among them)
    // decoded, names qualified as written; `empty` for the short form. Returning false
    // rejects the document.
    virtual bool Start(std::string_view name, const std::map<std::string, std::string>& attributes,
                       std::size_t begin, std::size_t end, bool empty) = 0;
    // The end of the innermost open element: its end tag at [begin, end), or for an
    // empty element begin == end == the end of its start tag.
    virtual void End(std::size_t begin, std::size_t end) = 0;
    // A listener that edits the document by the positions it is told turns away a
    // document in another encoding than UTF-8: libxml2 reads such a one through a
    // conversion, and its positions would no longer be the document's bytes.
    virtual bool NeedsBytePositions() const { return false; }
};

// One document handed over in pieces of any size (a large member need not be held
// whole); the listener sees each element as soon as its tag is complete.
class XmlScanner {
public:
    // `listener` may be null: then only well-formedness is judged.
    explicit XmlScanner(XmlListener* listener);
    ~XmlScanner();
    XmlScanner(const XmlScanner&) = delete;
    XmlScanner& operator=(const XmlScanner&) = delete;

    // The next piece of the document; false once it is known not to be well-formed (or
    // the listener turned it away), after which further pieces are ignored.
    bool Feed(std::string_view piece);
    // The end of the document: true when it was one well-formed root element (optionally
    // after a byte order mark) with nothing but markup and white space around it.
    bool Finish();

    struct Parse;

private:
    std::unique_ptr<Parse> parse_;
};

// The whole of `text` through an XmlScanner.
bool ScanXml(std::string_view text, XmlListener* listener);

// The part of a qualified name after its prefix.
std::string_view XmlLocalName(std::string_view qualified);

} // namespace tavrin
