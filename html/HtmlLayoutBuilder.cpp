/*
 * Lays out prepared HTML-like markup in two passes over the same text. The measuring pass wraps
 * text to the maximum width and records one HtmlLineRecord per line (width, height, spaces,
 * alignment, percentage of rules); the placing pass walks the same tokens again at the real width,
 * reads those records back by line number to shift, centre or justify each line, and emits text
 * runs, rules, pictures and link areas into the CHtmlLayout. Each style tag pushes or pops the
 * style stack, and every change reselects the font and its metrics. Pictures and strings are
 * loaded only while measuring and reused by order when placing.
 */
#include "html/HtmlLayoutBuilder.h"

#include "html/HtmlColorTable.h"
#include "html/HtmlFontMaker.h"
#include "html/HtmlPictureMaker.h"
#include "html/HtmlTableLayout.h"
#include "html/HtmlTextFitting.h"
#include "html/HtmlTokenizer.h"
#include "html/HtmlValueParser.h"

#include <QHash>

#include <algorithm>

namespace tavrin {
namespace {

// The ids only choose the handling in HandleTag and ApplyTagEffect; several tag names share one
// id.
enum TagId : int {
    kTagBold = 1,
    kTagItalic = 2,
    kTagUnderline = 3,
    kTagStrikeout = 4,
    kTagFont = 5,
    kTagRule = 6,
    kTagBreak = 7,
    kTagTab = 8,
    kTagLeft = 9,
    kTagCenter = 10,
    kTagRight = 11,
    kTagJustify = 12,
    kTagBaseline = 13,
    kTagTop = 14,
    kTagVCenter = 15,
    kTagBottom = 16,
    kTagBitmap = 17,
    kTagIcon = 18,
    kTagImageList = 19,
    kTagString = 20,
    kTagStyleRule = 21,
    kTagSpan = 22,
    kTagLink = 23,
};

struct TagEntry {
    int id = 0;
    QString styleName; // empty: the tag does not push a style
};

// Built once on first use and then shared. Lookups are by exact name, so only names spelled as
// here match.
const QHash<QString, TagEntry>& TagTable()
{
    static const QHash<QString, TagEntry> table = [] {
        QHash<QString, TagEntry> t;
        const auto add = [&t](const char* name, int id, const char* style) {
            t.insert(QString::fromLatin1(name), TagEntry{id, QString::fromLatin1(style)});
        };
        add("b", kTagBold, "bold");
        add("i", kTagItalic, "italic");
        add("em", kTagItalic, "italic");
        add("u", kTagUnderline, "underline");
        add("s", kTagStrikeout, "strikeout");
        add("strike", kTagStrikeout, "strikeout");
        add("font", kTagFont, "font");
        add("hr", kTagRule, "");
        add("br", kTagBreak, "");
        add("t", kTagTab, "");
        add("left", kTagLeft, "left");
        add("center", kTagCenter, "center");
        add("right", kTagRight, "right");
        add("justify", kTagJustify, "justify");
        add("baseline", kTagBaseline, "baseline");
        add("top", kTagTop, "top");
        add("vcenter", kTagVCenter, "vcenter");
        add("middle", kTagVCenter, "vcenter");
        add("bottom", kTagBottom, "vcenter");
        add("bmp", kTagBitmap, "");
        add("icon", kTagIcon, "");
        add("ilst", kTagImageList, "");
        add("string", kTagString, "");
        // Each of these pushes a style named after the tag and applies the sheet rule of that
        // name.
        for (const char* name : {"body", "h1", "h2", "h3", "h4", "h5", "h6", "code", "pre", "big", "small", "sub", "sup"})
            add(name, kTagStyleRule, name);
        add("span", kTagSpan, "span");
        add("a", kTagLink, "link");
        return t;
    }();
    return table;
}

// Capitalize lowercases everything first, then uppercases a letter a to z at the start or right
// after a space: "hELLO wORLD" becomes "Hello World", while a letter after a tab or hyphen, or
// outside a to z, stays as lowercased.
QString Transform(const QString& text, int transform)
{
    switch (transform) {
    case kTransformUpper: return text.toUpper();
    case kTransformLower: return text.toLower();
    case kTransformCapitalize: {
        QString result = text.toLower();
        for (qsizetype i = 0; i < result.size(); ++i) {
            const QChar c = result[i];
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z') && (i == 0 || result[i - 1] == QLatin1Char(' ')))
                result[i] = c.toUpper();
        }
        return result;
    }
    default: return text;
    }
}

// Local statics, built on first use and kept for the life of the process.
const CHtmlStyleSheet& DefaultSheet()
{
    static const CHtmlStyleSheet sheet;
    return sheet;
}

const CHtmlColorTable& DefaultColors()
{
    static const CHtmlColorTable colors;
    return colors;
}

} // namespace

// ------------------------------------------------------------------------------------
// Phases

CHtmlLayoutBuilder::CHtmlLayoutBuilder(const HtmlLayoutOptions& options, CHtmlFontMaker& fonts, CHtmlLayout& layout)
    : m_options(options),
      m_fonts(fonts),
      m_layout(layout),
      m_loader(options.resourceRoot),
      m_sheet(options.sheet ? options.sheet : &DefaultSheet())
{
}

// Measures against options.maxWidth to record the lines and the total size, then places at the
// given width over the measured height. Empty text, or a measured size of 0 by 0, gives a layout
// with only its width set; the reset also drops any line records measuring already pushed.
CHtmlLayout CHtmlLayoutBuilder::Build(const QString& preparedText, const HtmlLayoutOptions& options, int width,
                                      CHtmlFontMaker& fonts)
{
    CHtmlLayout layout;
    layout.m_width = width;
    if (preparedText.isEmpty())
        return layout;
    CHtmlLayoutBuilder builder(options, fonts, layout);
    const QSize size = builder.RunPhase(Phase::Measuring, preparedText, QRect(0, 0, options.maxWidth, 0));
    if (size.width() == 0 && size.height() == 0) {
        layout = CHtmlLayout{};
        layout.m_width = width;
        return layout;
    }
    layout.m_size = size;
    // The placing pass reads the line records the measuring pass left in the layout, so it must
    // come second and on the same builder.
    builder.RunPhase(Phase::Placing, preparedText, QRect(0, 0, width, size.height()));
    return layout;
}

// Every counter restarts at zero so the placing pass numbers lines, tables, links, strips and
// sources exactly as measuring did; records and loaded sources are matched by those numbers.
QSize CHtmlLayoutBuilder::RunPhase(Phase phase, const QString& text, const QRect& area)
{
    m_phase = phase;
    m_lineCounter = 0;
    m_tableCounter = 0;
    m_linkCounter = 0;
    m_linkNumber = 0;
    m_stripCounter = 0;
    m_sourceCounter = 0;
    m_tableDepth = 0;
    m_stack.clear();

    m_style = CHtmlStyle{};
    m_hotStyle = m_style;
    // Selected before the body rule so that relative sizes in it see the default font's x-height
    // and height.
    SelectFont();
    ApplyRule(QStringLiteral("body"), m_style);
    m_hotStyle = m_style;
    SelectFont();

    // Both phases wrap at maxWidth, even when placing at another width, so lines break at the same
    // points they were measured at.
    return LayoutBlocks(text, area, m_options.maxWidth);
}

// Stacks the blocks top to bottom: each gets the area below the height used so far (zero height
// once the area is used up), and the result is the widest block by the summed heights.
QSize CHtmlLayoutBuilder::LayoutBlocks(const QString& text, const QRect& area, int wrapWidth)
{
    int width = 0;
    int height = 0;
    for (const HtmlBlock& block : CHtmlTokenizer::SplitBlocks(text)) {
        const QRect partArea(area.left(), area.top() + height, area.width(), std::max(0, area.height() - height));
        const QSize size = block.isTable ? CHtmlTableLayout(*this).Layout(block.text, partArea)
                                         : LayoutFlow(block.text, partArea, wrapWidth);
        width = std::max(width, size.width());
        height += size.height();
    }
    return QSize(width, height);
}

// The area and wrap width are restored on return, so a call made while another flow is under way
// leaves the outer ones as they were.
QSize CHtmlLayoutBuilder::LayoutFlow(const QString& text, const QRect& area, int wrapWidth)
{
    const QRect savedArea = m_area;
    const int savedWrap = m_wrapWidth;
    m_area = area;
    m_wrapWidth = wrapWidth;
    m_y = area.top();
    m_textWidth = 0;

    const size_t depth = m_stack.size();
    // The added body tags push the body style for this part and pop it at its end.
    const QString part = QStringLiteral("<body>") + text + QStringLiteral("</body>");
    StartLine();
    CHtmlTokenizer tokens(part);
    for (auto kind = tokens.Next(); kind != CHtmlTokenizer::Kind::End; kind = tokens.Next()) {
        if (kind == CHtmlTokenizer::Kind::Text)
            PlaceText(tokens.Text(), true);
        else
            HandleTag(tokens.Tag());
    }
    // A last line with nothing on it is not counted, so text ending in a break adds no trailing
    // empty line.
    if (m_lineHasContent)
        EndLine(false);

    // Tags left open end with the part, so they cannot leak into the next one.
    if (m_stack.size() > depth) {
        RestoreStyle(depth);
        SelectFont();
    }

    // The part is as wide as its widest line and as tall as the distance y moved.
    const QSize size(m_textWidth, m_y - area.top());
    m_area = savedArea;
    m_wrapWidth = savedWrap;
    return size;
}

// ------------------------------------------------------------------------------------
// Lines

void CHtmlLayoutBuilder::StartLine()
{
    // Resets everything kept per line; while placing, the extra offsets for alignment,
    // justification, spreading and rules start from zero on each line.
    m_layoutX = 0;
    m_spreadExtra = 0;
    m_ruleExtra = 0;
    m_lineTop = m_y;
    m_lineMaxAscent = 0;
    m_lineHasContent = false;
    m_lineHasItems = false;
    m_lineShift = 0;
    m_justifyExtra = 0;
    m_justifyRemainder = 0;
    if (Placing())
        StartPlacedLine();
    else
        StartMeasuredLine();
}

void CHtmlLayoutBuilder::StartMeasuredLine()
{
    m_line = HtmlLineRecord{};
    m_line.align = m_style.textAlign;
}

void CHtmlLayoutBuilder::StartPlacedLine()
{
    const std::vector<HtmlLineRecord>& lines = m_layout.m_lines;
    // Lines are matched by counter; a line the measuring pass did not record gets an empty record.
    m_line = m_lineCounter < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(m_lineCounter)] : HtmlLineRecord{};
    const int available = m_area.width();
    // A percentage rule counted one pixel when measured, so its share of the available width is
    // added here. Example: width 100 with 50 percent in an area 300 wide gives 250, missing 50:
    // centred shifts 25, right-aligned 50.
    const int lineWidth = m_line.width + CHtmlValueParser::MulDiv(available, m_line.widthPercent, 100);
    const int missing = available - lineWidth;
    if (m_line.align == kAlignCenter)
        m_lineShift = std::max(0, missing / 2);
    else if (m_line.align == kAlignRight)
        m_lineShift = std::max(0, missing);
    else if (m_line.align == kAlignJustify && m_line.wrapped && m_line.spaces > 0 && missing > 0) {
        m_justifyExtra = missing / m_line.spaces;
        m_justifyRemainder = missing % m_line.spaces;
    }
}

// Measuring records the line, with the height of its tallest item above the baseline, or the font
// height when it holds no item, plus its deepest descent. Placing reuses the recorded height, so
// both passes move y alike. Returns that height.
int CHtmlLayoutBuilder::EndLine(bool wrapped)
{
    if (!Placing()) {
        m_line.width = m_layoutX;
        m_line.wrapped = wrapped;
        m_line.height = (m_lineHasItems ? m_lineMaxAscent : m_fontHeight) + m_line.maxDescent;
        m_layout.m_lines.push_back(m_line);
    }
    m_textWidth = std::max(m_textWidth, m_line.width);
    ++m_lineCounter;
    m_y += m_line.height;
    return m_line.height;
}

void CHtmlLayoutBuilder::NoteItem(int heightAboveBaseline, int descent)
{
    m_lineMaxAscent = std::max(m_lineMaxAscent, heightAboveBaseline);
    // Descent is gathered only while measuring; placing reads maxDescent from the record.
    if (!Placing())
        m_line.maxDescent = std::max(m_line.maxDescent, descent);
    m_lineHasItems = true;
    m_lineHasContent = true;
}

void CHtmlLayoutBuilder::NoteAlignment()
{
    if (!Placing())
        m_line.align = m_style.textAlign;
}

// An ascent of -1 means the item has no baseline of its own, so its bottom is aligned instead.
// Example for baseline: line height 20, descent 4, text ascent 12 gives top at lineTop plus 4,
// putting the text's baseline at lineTop plus 16, the line's baseline.
int CHtmlLayoutBuilder::PlaceVertically(int height, int ascent) const
{
    const int lineHeight = m_line.height;
    const int descent = m_line.maxDescent;
    switch (m_style.verticalAlign) {
    case kVAlignMiddle: return m_lineTop + (lineHeight - height) / 2;
    case kVAlignBottom: return m_lineTop + lineHeight - (ascent >= 0 ? ascent : height);
    case kVAlignBaseline: return m_lineTop + lineHeight - descent - (ascent >= 0 ? ascent : height);
    default: return m_lineTop;
    }
}

// The measured x plus every pixel placing adds that measuring did not count: alignment shift,
// justification spread and the extra width of percentage rules.
int CHtmlLayoutBuilder::PenX() const
{
    return m_area.left() + m_lineShift + m_layoutX + m_spreadExtra + m_ruleExtra;
}

// ------------------------------------------------------------------------------------
// Text

QString CHtmlLayoutBuilder::CutToLine(const QString& remaining, const QFontMetrics& metrics, bool allowWrap,
                                      QString& rest) const
{
    // Returns the part of remaining that fits what is left of the line and puts what follows,
    // leading spaces trimmed, in rest. Without wrapping, or with no wrap width, everything fits.
    // Otherwise it breaks at the last break within the fitting length; with none and an empty line
    // it cuts the word after the fitting length, at least one character; with none and a line
    // already in use it returns nothing, so the caller starts a new line.
    rest.clear();
    const int spaceLeft = m_wrapWidth - m_layoutX;
    const qsizetype fit =
        allowWrap && m_wrapWidth > 0 ? HtmlTextFitting::FittingLength(metrics, remaining, spaceLeft) : remaining.size();
    if (fit >= remaining.size())
        return remaining;
    QString piece;
    const qsizetype end = HtmlTextFitting::LastBreakWithin(remaining, fit);
    if (end > 0) {
        piece = HtmlTextFitting::TrimTrailingSpaces(remaining.left(end));
        rest = remaining.mid(end);
    }
    if (piece.isEmpty() && m_layoutX == 0) {
        // Nothing breaks early enough: cut the word itself, at least one letter.
        const qsizetype cut = std::max<qsizetype>(1, fit);
        piece = remaining.left(cut);
        rest = remaining.mid(cut);
    } else if (piece.isEmpty()) {
        rest = remaining;
    }
    rest = HtmlTextFitting::TrimLeadingSpaces(rest);
    return piece;
}

void CHtmlLayoutBuilder::PlaceText(const QString& input, bool allowWrap)
{
    QString remaining = Transform(input, m_style.textTransform);
    // Each round places one piece and, unless the text is used up, ends the line. An empty piece
    // with text left means the next word did not fit behind what the line held, so it is tried
    // again on a fresh line.
    while (!remaining.isEmpty()) {
        const QFontMetrics metrics = FontMetrics();
        QString rest;
        const QString piece = CutToLine(remaining, metrics, allowWrap, rest);
        if (!piece.isEmpty()) {
            const int width = metrics.horizontalAdvance(piece);
            NoteItem(m_fontAscent, m_fontDescent);
            if (!Placing()) {
                m_line.align = m_style.textAlign;
                // The spaces counted here are what the placing pass spreads a justified line's
                // missing width over.
                m_line.spaces += static_cast<int>(piece.count(QLatin1Char(' ')));
            } else {
                AddTextRun(piece, width);
            }
            m_layoutX += width;
        }
        if (rest.isEmpty() && !piece.isEmpty())
            break;
        EndLine(true);
        StartLine();
        remaining = rest;
    }
}

void CHtmlLayoutBuilder::AddTextRun(const QString& piece, int width)
{
    HtmlTextRun run;
    run.text = piece;
    run.ascent = m_fontAscent;
    run.style = m_style;
    run.font = m_font;
    run.hotStyle = m_hotStyle;
    run.hotFont = m_hotFont;
    run.linkNumber = OpenLinkNumber();

    // A justified line spreads its missing width over its blanks: each word starts at
    // its measured offset plus the extra pixels of the blanks before it, so the line
    // ends exactly where its record says.
    int advance = width;
    if ((m_justifyExtra > 0 || m_justifyRemainder > 0) && piece.contains(QLatin1Char(' '))) {
        const QFontMetrics metrics = FontMetrics();
        int spread = 0;
        qsizetype i = 0;
        while (i < piece.size()) {
            if (piece[i] == QLatin1Char(' ')) {
                spread += m_justifyExtra;
                if (m_justifyRemainder > 0) {
                    ++spread;
                    --m_justifyRemainder;
                }
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < piece.size() && piece[end] != QLatin1Char(' '))
                ++end;
            // Example: extra 2 with remainder 1 on the piece "a b c": "b" starts 3 pixels further
            // than measured and "c" 5.
            run.words.emplace_back(piece.mid(i, end - i), metrics.horizontalAdvance(piece.left(i)) + spread);
            i = end;
        }
        advance = width + spread;
    }

    const int top = PlaceVertically(m_fontHeight, m_fontAscent);
    run.rect = QRect(PenX(), top, advance, m_fontHeight);
    AddLinkArea(run.rect);
    m_layout.m_items.emplace_back(std::move(run));
    // The run drew wider than measured, so later items on this line start further right by the
    // same amount.
    m_spreadExtra += advance - width;
}

int CHtmlLayoutBuilder::OpenLinkNumber() const
{
    // Zero means no link; link numbers start at one.
    return m_style.linkKind == kLinkNone ? 0 : m_linkNumber;
}

void CHtmlLayoutBuilder::AddLinkArea(const QRect& rect)
{
    if (!Placing() || OpenLinkNumber() == 0)
        return;
    m_layout.m_linkAreas.push_back(HtmlLinkArea{rect, m_style.linkKind, m_linkNumber, m_style.linkTarget});
}

// ------------------------------------------------------------------------------------
// Tags

void CHtmlLayoutBuilder::HandleTag(const HtmlTag& tag)
{
    const auto& table = TagTable();
    const auto it = table.constFind(tag.name);
    // Unknown tags are ignored; tags with a style name go to the style stack, the others to their
    // own handler.
    if (it == table.constEnd())
        return;
    if (HandleStyleTag(tag, it->id, it->styleName))
        return;
    switch (it->id) {
    case kTagRule: HandleRule(tag); break;
    case kTagBreak: HandleBreak(tag.Count()); break;
    case kTagTab: HandleTab(tag.Count()); break;
    case kTagString: HandleString(tag); break;
    case kTagBitmap:
    case kTagIcon:
    case kTagImageList: HandleImage(tag, it->id); break;
    default: break;
    }
}

bool CHtmlLayoutBuilder::HandleStyleTag(const HtmlTag& tag, int tagId, const QString& styleName)
{
    if (styleName.isEmpty())
        return false;
    // A closing tag pops only when it names the innermost open style; any other is ignored.
    if (tag.closing) {
        PopStyle(styleName);
    } else {
        PushStyle(styleName);
        if (tagId == kTagLink) {
            HandleLinkTag(tag);
        } else {
            // The effect goes to both the plain and the hover look, so they differ only by the
            // link rules.
            ApplyTagEffect(tag, tagId, m_style);
            ApplyTagEffect(tag, tagId, m_hotStyle);
        }
    }
    SelectFont();
    return true;
}

void CHtmlLayoutBuilder::ApplyTagEffect(const HtmlTag& tag, int tagId, CHtmlStyle& style) const
{
    switch (tagId) {
    // Bold doubles the weight up to 900: 400 becomes 800, and a nested bold 900. The toggles below
    // undo themselves when the same tag is nested.
    case kTagBold: style.fontWeight = std::min(900, style.fontWeight * 2); break;
    case kTagItalic: style.italic = !style.italic; break;
    case kTagUnderline: style.underline = !style.underline; break;
    case kTagStrikeout: style.strikeout = !style.strikeout; break;
    case kTagFont: HandleFontTag(tag, style); break;
    case kTagLeft: style.textAlign = kAlignLeft; break;
    case kTagCenter: style.textAlign = kAlignCenter; break;
    case kTagRight: style.textAlign = kAlignRight; break;
    case kTagJustify: style.textAlign = kAlignJustify; break;
    case kTagBaseline: style.verticalAlign = kVAlignBaseline; break;
    case kTagTop: style.verticalAlign = kVAlignTop; break;
    case kTagVCenter: style.verticalAlign = kVAlignMiddle; break;
    case kTagBottom: style.verticalAlign = kVAlignBottom; break;
    case kTagStyleRule: ApplyRule(tag.name, style); break;
    case kTagSpan:
        for (const HtmlAttribute& attribute : tag.attributes)
            if (attribute.first == QLatin1String("class"))
                ApplyRule(QLatin1Char('.') + attribute.second, style);
        break;
    default: break;
    }
}

void CHtmlLayoutBuilder::HandleFontTag(const HtmlTag& tag, CHtmlStyle& style) const
{
    // Relative sizes use the metrics of the font as it was before this tag. Later attributes
    // override earlier ones of the same name.
    const HtmlSizeMetrics metrics = ApplyContext().metrics;
    for (const auto& [name, value] : tag.attributes) {
        if (name == QLatin1String("face")) {
            if (!value.isEmpty())
                style.fontFamily = value;
        } else if (name == QLatin1String("size")) {
            style.fontSize = CHtmlValueParser::ParseSize(value, style.fontSize, true, metrics);
        } else if (name == QLatin1String("color")) {
            style.textColor = AttributeColor(value, style.textColor);
        } else if (name == QLatin1String("style")) {
            CHtmlValueParser::ParseFontStyleLetters(value, style);
        } else if (name == QLatin1String("weight")) {
            style.fontWeight = CHtmlStyleSheet::ParseFontWeight(value);
        } else if (name == QLatin1String("bkgnd")) {
            // A disabled view never gets an opaque background.
            if (value.isEmpty() || value == QLatin1String("transparent") || !m_options.enabled) {
                style.backMode = kBackTransparent;
            } else {
                style.backMode = kBackOpaque;
                style.backColor = AttributeColor(value, style.backColor);
            }
        }
    }
}

void CHtmlLayoutBuilder::HandleLinkTag(const HtmlTag& tag)
{
    // The last href or msg attribute decides the kind and target; with neither, the link is a
    // message link with an empty target.
    int kind = kLinkMessage;
    QString target;
    for (const auto& [name, value] : tag.attributes) {
        if (name == QLatin1String("href")) {
            kind = kLinkHref;
            target = value;
        } else if (name == QLatin1String("msg")) {
            kind = kLinkMessage;
            target = value;
        }
    }
    for (CHtmlStyle* style : {&m_style, &m_hotStyle}) {
        style->linkKind = kind;
        style->linkTarget = target;
    }
    // Each opened link takes the next number; the counter restarts in each phase, so placing
    // numbers links as measuring did.
    m_linkNumber = ++m_linkCounter;
    // Laid out in the plain look; the hover look only recolours and decorates.
    ApplyRule(QStringLiteral("a:link"), m_style);
    ApplyRule(QStringLiteral("a:hover"), m_hotStyle);
}

void CHtmlLayoutBuilder::HandleRule(const HtmlTag& tag)
{
    CHtmlStyle rule = m_style;
    ApplyRule(QStringLiteral("hr"), rule);
    const HtmlSizeMetrics metrics = ApplyContext().metrics;
    bool hasWidth = false;
    QString widthText = tag.Attribute(QStringLiteral("width"), &hasWidth);
    if (!hasWidth || widthText.isEmpty())
        widthText = QStringLiteral("100%");
    // Thickness defaults to 1 and is held between 1 and 100 pixels.
    const int thickness =
        std::clamp(CHtmlValueParser::ParseSize(tag.Attribute(QStringLiteral("size")), 1, false, metrics), 1, 100);
    const HtmlColor colour = AttributeColor(tag.Attribute(QStringLiteral("color")), rule.textColor);

    int layoutWidth = 0;
    int placedWidth = 0;
    if (CHtmlValueParser::IsPercent(widthText)) {
        // Several wide rules on one line add up: keep the sum within bounds too.
        const int percent = std::clamp(CHtmlValueParser::LeadingInt(widthText), 0, kMaxCount);
        if (!Placing())
            m_line.widthPercent = std::min(kMaxCount, m_line.widthPercent + percent);
        // Counted as one pixel because the real width is only known when placing; StartPlacedLine
        // adds the recorded percentage back.
        layoutWidth = 1;
        placedWidth = CHtmlValueParser::MulDiv(m_area.width(), percent, 100);
    } else {
        layoutWidth = placedWidth = std::clamp(CHtmlValueParser::ParseSize(widthText, 0, false, metrics), 0, kMaxExtent);
    }

    // The rule claims its thickness plus 8 pixels above the baseline and no descent.
    NoteItem(thickness + 8, 0);
    NoteAlignment();
    if (Placing() && placedWidth > 0)
        m_layout.m_items.emplace_back(HtmlRule{QRect(PenX(), m_lineTop + m_line.height / 2, placedWidth, thickness),
                                               colour, thickness});
    m_layoutX += layoutWidth;
    // Example: a 50 percent rule in an area 300 wide was measured as 1 and draws 150, so what
    // follows on the line moves right by 149.
    if (Placing())
        m_ruleExtra += placedWidth - layoutWidth;
}

void CHtmlLayoutBuilder::HandleBreak(int count)
{
    const int height = EndLine(false);
    // Each count beyond one adds a further empty line of the same height: a count of 3 ends the
    // line and adds two empty lines below it.
    m_y += (std::clamp(count, 1, kMaxCount) - 1) * height;
    StartLine();
}

void CHtmlLayoutBuilder::HandleTab(int count)
{
    if (m_options.tabSize <= 0)
        return;
    // Moves to the count-th stop after the measured x. Example: tab 40, x 50, count 1 gives 80;
    // count 2 gives 120. Stops are capped at kMaxExtent; a tab size of zero or less turns tabs
    // off.
    const long long stops = std::clamp(count, 1, kMaxCount);
    const int tab = m_options.tabSize;
    const auto stopAfter = [&](long long x) {
        return static_cast<int>(std::min<long long>(kMaxExtent, (x / tab + stops) * tab));
    };
    const int measuredStop = stopAfter(m_layoutX);
    if (Placing()) {
        // A percentage-wide rule counted one pixel when measured and takes its share now:
        // the stop moves past its end, or what follows would be drawn over it. Measuring
        // cannot know that share, so a centred or right-aligned line with such a rule
        // before a tab may sit up to a tab step off. The spread of a justified run is not
        // counted: stops stay on the grid whatever it spread before.
        m_ruleExtra = std::max(measuredStop, stopAfter(static_cast<long long>(m_layoutX) + m_ruleExtra)) - measuredStop;
        m_spreadExtra = 0;
    }
    m_layoutX = measuredStop;
    // A tab counts as content, so a line holding only a tab is still recorded.
    m_lineHasContent = true;
}

void CHtmlLayoutBuilder::HandleString(const HtmlTag& tag)
{
    LoadedSource& source = Source();
    // The string is loaded once while measuring and the same text is placed again; it is never
    // wrapped.
    if (!Placing())
        source.text = m_loader.LoadString(tag);
    if (source.text)
        PlaceText(*source.text, false);
}

// ------------------------------------------------------------------------------------
// Pictures

CHtmlLayoutBuilder::LoadedSource& CHtmlLayoutBuilder::Source()
{
    // Both phases meet the same picture and string tags in the same order.
    const size_t index = static_cast<size_t>(m_sourceCounter++);
    // Grows on demand, so the placing pass finds each slot the measuring pass filled at the same
    // index.
    if (m_sources.size() <= index)
        m_sources.resize(index + 1);
    return m_sources[index];
}

void CHtmlLayoutBuilder::HandleImage(const HtmlTag& tag, int tagId)
{
    LoadedSource& source = Source();
    // The picture is made once while measuring, with the colours and metrics current then; placing
    // uses the stored picture.
    if (!Placing()) {
        const auto kind = tagId == kTagBitmap ? CHtmlPictureMaker::Kind::Bitmap
                          : tagId == kTagIcon ? CHtmlPictureMaker::Kind::Icon
                                              : CHtmlPictureMaker::Kind::ImageList;
        const HtmlApplyContext context = ApplyContext();
        source.picture = CHtmlPictureMaker(m_options, m_loader, *context.colors, context.metrics).Make(tag, kind);
    }
    if (source.picture)
        PlacePicture(*source.picture);
}

// Taken by value: placing moves this copy into position and hands it to the layout, leaving the
// stored source as it was.
void CHtmlLayoutBuilder::PlacePicture(HtmlPicture picture)
{
    if (picture.source == HtmlPicture::Source::StripFrame && picture.speed != 0) {
        // Animated strip frames are numbered in both passes so the numbers match; only measuring
        // registers the animation.
        picture.stripNumber = m_stripCounter++;
        if (!Placing())
            m_layout.m_animations.push_back(
                HtmlStripAnimation{picture.stripNumber, picture.frameCount, picture.speed, picture.frame});
    }
    const int boxWidth = picture.box.width();
    const int boxHeight = picture.box.height();
    // A picture wider than what is left of the line starts a new line, unless it is the line's
    // first item.
    if (m_wrapWidth > 0 && m_layoutX > 0 && m_layoutX + boxWidth > m_wrapWidth) {
        EndLine(true);
        StartLine();
    }
    NoteItem(boxHeight, 0);
    NoteAlignment();
    if (Placing()) {
        const QPoint at(PenX(), PlaceVertically(boxHeight, -1));
        picture.rect.moveTo(at);
        picture.box.moveTo(at);
        picture.linkNumber = OpenLinkNumber();
        AddLinkArea(picture.box);
        m_layout.m_items.emplace_back(std::move(picture));
    }
    m_layoutX += boxWidth;
}

// ------------------------------------------------------------------------------------
// Style and font

void CHtmlLayoutBuilder::PushStyle(const QString& name)
{
    // Both looks are saved so the matching closing tag restores them together.
    m_stack.push_back(SavedStyle{m_style, m_hotStyle});
    m_style.name = name;
    m_hotStyle.name = name;
}

bool CHtmlLayoutBuilder::PopStyle(const QString& name)
{
    if (m_stack.empty() || m_style.name != name)
        return false;
    m_style = m_stack.back().style;
    m_hotStyle = m_stack.back().hotStyle;
    m_stack.pop_back();
    // Leaving the outermost link clears the open link number.
    if (m_style.linkKind == kLinkNone)
        m_linkNumber = 0;
    return true;
}

void CHtmlLayoutBuilder::RestoreStyle(size_t depth)
{
    // Returns to the styles in effect before the entry at depth was pushed and drops everything
    // above it; depth must be below the stack size.
    m_style = m_stack[depth].style;
    m_hotStyle = m_stack[depth].hotStyle;
    m_stack.resize(depth);
}

HtmlApplyContext CHtmlLayoutBuilder::ApplyContext() const
{
    HtmlApplyContext context;
    context.colors = m_options.colors ? m_options.colors : &DefaultColors();
    context.metrics = HtmlSizeMetrics{m_xHeight, m_fontHeight, m_options.dpiY};
    context.disabled = !m_options.enabled;
    context.disabledColor = m_options.disabledColor;
    return context;
}

void CHtmlLayoutBuilder::ApplyRule(const QString& selector, CHtmlStyle& style) const
{
    m_sheet->ApplyStyle(selector, style, ApplyContext());
}

HtmlColor CHtmlLayoutBuilder::AttributeColor(const QString& value, HtmlColor current) const
{
    // A disabled view draws every attribute colour in the disabled colour.
    if (!m_options.enabled)
        return m_options.disabledColor;
    return CHtmlValueParser::ParseColor(value, current, *ApplyContext().colors);
}

void CHtmlLayoutBuilder::SelectFont()
{
    // Must follow each style change: text widths, line heights and relative sizes all read the
    // metrics stored here.
    m_font = m_fonts.MakeFont(m_style);
    // Only a link's runs have a look of their own while hovered.
    m_hotFont = OpenLinkNumber() != 0 && !(m_hotStyle == m_style) ? m_fonts.MakeFont(m_hotStyle) : m_font;
    const QFontMetrics metrics = FontMetrics();
    m_fontAscent = metrics.ascent();
    m_fontDescent = metrics.descent();
    // The font height is ascent plus descent, without leading.
    m_fontHeight = m_fontAscent + m_fontDescent;
    m_xHeight = metrics.xHeight();
}

} // namespace tavrin
