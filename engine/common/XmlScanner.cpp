#include "engine/common/XmlScanner.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "engine/common/XmlText.h"

namespace tavrin {
namespace {

// What libxml2 is asked for, and why:
// - XML_PARSE_NONET: a document never makes the parser reach the network.
// - Not XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR or XML_PARSE_NOENT: no external DTD or entity
//   is loaded and no entity is substituted. The handlers below have no getEntity, so an
//   entity a document declares itself is never recorded, and using one (or any but the
//   five predefined ones) refuses the document: no expansion, so no expansion bomb.
//   ODF documents declare no entities.
// - Not XML_PARSE_HUGE: libxml2 keeps its bounds on a name (50,000 bytes), on one text or
//   attribute value (10,000,000 bytes) and on the nesting it tracks itself.
// - XML_PARSE_NOERROR, XML_PARSE_NOWARNING: nothing is printed; errors reach OnError.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// libxml2 takes a piece's length as an int; pieces are handed over at most this long, so
// that a large document is parsed as it streams rather than copied whole.
constexpr std::size_t kLargestPiece = std::size_t{1} << 16;

// Under XML_PARSE_HUGE or not, libxml2 compares every attribute of a start tag with every
// other one before its handler sees them, so a tag of a million attributes costs a
// trillion comparisons. Elements of ODF documents carry a few dozen at most: a tag with
// more than this many '=' outside its quoted values is refused before libxml2 reads it.
constexpr std::size_t kMaxAttributesPerTag = 1024;

void InitialiseOnce()
{
    // libxml2 sets up its globals here; done once before the first parser of any thread.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string Text(const xmlChar* text)
{
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

std::string Qualified(const xmlChar* prefix, const xmlChar* local)
{
    return prefix == nullptr ? Text(local) : Text(prefix) + ":" + Text(local);
}

} // namespace

struct XmlScanner::Parse {
    XmlListener* listener = nullptr;
    xmlParserCtxtPtr context = nullptr;
    std::size_t depth = 0;
    bool refused = false;     // by the listener, a bound or an entity: libxml2 may still call it well-formed
    bool finished = false;
    bool emptyOpen = false;   // the last start tag was the short form and its end is due
    std::size_t emptyEnd = 0;

    // Attribute counting over the raw bytes (kMaxAttributesPerTag): where the scan stands.
    enum class Raw { Text, Lt, Tag, Quoted, Other } raw = Raw::Text;
    char quote = 0;
    std::size_t equals = 0;

    // Where `at` (a pointer into the parser's buffer) stands in the document.
    std::size_t Offset(const xmlChar* at) const
    {
        const xmlParserInputPtr input = context->input;
        return static_cast<std::size_t>(input->consumed) + static_cast<std::size_t>(at - input->base);
    }

    // Where the tag that closes at `at` (a pointer into the parser's buffer) begins: at the
    // last '<' before it, as a tag holds no other '<' and libxml2 reads a tag only once it
    // is whole in its buffer. False when there is none.
    bool TagBegin(const xmlChar* at, std::size_t& begin) const
    {
        const xmlParserInputPtr input = context->input;
        while (at > input->base && *at != '<')
            --at;
        if (*at != '<')
            return false;
        begin = Offset(at);
        return true;
    }

    void Refuse()
    {
        refused = true;
        xmlStopParser(context);
    }

    bool CountAttributes(std::string_view piece);
};

// Follows tags through the raw bytes only as far as counting the '=' of each start tag
// outside quotes; comments, processing instructions, CDATA and declarations are passed
// over loosely (an '=' there may be counted), which can only refuse a tag of near the
// bound, never let a larger one through.
bool XmlScanner::Parse::CountAttributes(std::string_view piece)
{
    for (const char c : piece) {
        switch (raw) {
        case Raw::Text:
            if (c == '<')
                raw = Raw::Lt;
            break;
        case Raw::Lt:
            raw = (c == '!' || c == '?' || c == '/') ? Raw::Other : Raw::Tag;
            equals = 0;
            break;
        case Raw::Tag:
            if (c == '"' || c == '\'') {
                quote = c;
                raw = Raw::Quoted;
            } else if (c == '=' && ++equals > kMaxAttributesPerTag) {
                return false;
            } else if (c == '>') {
                raw = Raw::Text;
            }
            break;
        case Raw::Quoted:
            if (c == quote)
                raw = Raw::Tag;
            break;
        case Raw::Other:
            if (c == '>')
                raw = Raw::Text;
            break;
        }
    }
    return true;
}

namespace {

using Parse = XmlScanner::Parse;

void OnStart(void* user, const xmlChar* local, const xmlChar* prefix, const xmlChar*, int namespaceCount,
             const xmlChar** namespaces, int attributeCount, int defaulted, const xmlChar** attributes)
{
    auto& parse = *static_cast<Parse*>(user);
    if (parse.refused || parse.context->wellFormed == 0)
        return;
    if (++parse.depth > kMaxXmlDepth) {
        parse.Refuse();
        return;
    }
    const xmlParserInputPtr input = parse.context->input;
    if (parse.listener == nullptr)
        return;
    if (parse.listener->NeedsBytePositions() && input->buf != nullptr && input->buf->encoder != nullptr) {
        parse.Refuse();
        return;
    }
    std::map<std::string, std::string> decoded;
    for (int n = 0; n < namespaceCount; ++n) {
        const xmlChar* name = namespaces[2 * n];
        decoded[name == nullptr ? std::string("xmlns") : "xmlns:" + Text(name)] = Text(namespaces[2 * n + 1]);
    }
    // Defaulted attributes would come from a DTD's declarations, which this reading leaves aside.
    for (int a = 0; a < attributeCount - defaulted; ++a) {
        const xmlChar** attribute = attributes + 5 * a;
        const std::string_view raw(reinterpret_cast<const char*>(attribute[3]),
                                   static_cast<std::size_t>(attribute[4] - attribute[3]));
        // Without entity substitution libxml2 hands an '&' over as "&#38;".
        std::string value;
        if (!DecodeXmlEntities(raw, value)) {
            parse.Refuse();
            return;
        }
        decoded[Qualified(attribute[1], attribute[0])] = std::move(value);
    }
    // libxml2 hands a start tag over before it reads the tag's close; a tag that does not
    // close right there (a NUL byte in it, say) leaves the document broken and is not told.
    const xmlChar* close = input->cur;
    const bool empty = close[0] == '/' && close[1] == '>';
    std::size_t begin = 0;
    if ((!empty && close[0] != '>') || !parse.TagBegin(close, begin)) {
        parse.Refuse();
        return;
    }
    const std::size_t end = parse.Offset(close) + (empty ? 2 : 1);
    if (!parse.listener->Start(Qualified(prefix, local), decoded, begin, end, empty)) {
        parse.Refuse();
        return;
    }
    parse.emptyOpen = empty;
    parse.emptyEnd = end;
}

void OnEnd(void* user, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto& parse = *static_cast<Parse*>(user);
    if (parse.refused || parse.context->wellFormed == 0)
        return;
    --parse.depth;
    if (parse.listener == nullptr)
        return;
    if (parse.emptyOpen) {
        parse.emptyOpen = false;
        parse.listener->End(parse.emptyEnd, parse.emptyEnd);
        return;
    }
    const xmlChar* after = parse.context->input->cur; // just past the end tag's '>'
    std::size_t begin = 0;
    if (after[-1] != '>' || !parse.TagBegin(after - 1, begin)) {
        parse.Refuse();
        return;
    }
    parse.listener->End(begin, parse.Offset(after));
}

// A reference to an entity that is not one of the five predefined ones.
void OnReference(void* user, const xmlChar*)
{
    static_cast<Parse*>(user)->Refuse();
}

// Declarations are read past and not recorded (see kParseOptions).
void OnEntityDeclaration(void*, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {}

// libxml2 2.12 made the error const; either form deduces.
template <typename Error>
void OnError(void* user, Error error)
{
    if (error == nullptr)
        return;
    // With a DTD in the document an unknown entity is only a warning to libxml2 (the DTD
    // might declare it); it is refused all the same.
    if (error->code == XML_WAR_UNDECLARED_ENTITY || error->code == XML_ERR_UNDECLARED_ENTITY)
        static_cast<Parse*>(user)->Refuse();
}

} // namespace

XmlScanner::XmlScanner(XmlListener* listener) : parse_(std::make_unique<Parse>())
{
    InitialiseOnce();
    parse_->listener = listener;
    xmlSAXHandler handlers;
    std::memset(&handlers, 0, sizeof handlers);
    handlers.initialized = XML_SAX2_MAGIC;
    handlers.startElementNs = OnStart;
    handlers.endElementNs = OnEnd;
    handlers.reference = OnReference;
    handlers.entityDecl = OnEntityDeclaration;
    handlers.serror = OnError;
    parse_->context = xmlCreatePushParserCtxt(&handlers, parse_.get(), nullptr, 0, nullptr);
    if (parse_->context == nullptr)
        parse_->refused = true;
    else
        xmlCtxtUseOptions(parse_->context, kParseOptions);
}

XmlScanner::~XmlScanner()
{
    if (parse_->context == nullptr)
        return;
    // libxml2 keeps a document's entity declarations in a document of its own making even
    // when no tree is built (for expat's sake); it is the caller's to free.
    if (parse_->context->myDoc != nullptr)
        xmlFreeDoc(parse_->context->myDoc);
    xmlFreeParserCtxt(parse_->context);
}

bool XmlScanner::Feed(std::string_view piece)
{
    Parse& parse = *parse_;
    while (!piece.empty() && !parse.refused && !parse.finished && parse.context->wellFormed != 0) {
        const std::string_view part = piece.substr(0, kLargestPiece);
        piece.remove_prefix(part.size());
        if (!parse.CountAttributes(part)) {
            parse.Refuse();
            break;
        }
        xmlParseChunk(parse.context, part.data(), static_cast<int>(part.size()), 0);
    }
    return !parse.refused && parse.context->wellFormed != 0;
}

bool XmlScanner::Finish()
{
    Parse& parse = *parse_;
    if (!parse.refused && !parse.finished && parse.context->wellFormed != 0)
        xmlParseChunk(parse.context, nullptr, 0, 1);
    parse.finished = true;
    return !parse.refused && parse.context->wellFormed != 0;
}

bool ScanXml(std::string_view text, XmlListener* listener)
{
    XmlScanner scanner(listener);
    scanner.Feed(text);
    return scanner.Finish();
}

std::string_view XmlLocalName(std::string_view qualified)
{
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

} // namespace tavrin
