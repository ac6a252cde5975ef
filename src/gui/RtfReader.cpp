/*
 * Turns RTF or plain text into the content of a QTextDocument, with limits that keep its layout
 * quick. load() cuts the input, picks the path with isRtf() and adds a closing note when the text
 * was cut short. For RTF, Reader walks the characters once: control words change the current
 * State, braces save and restore it, and visible characters gather in a buffer that is inserted
 * when the format changes or a paragraph ends. Escaped bytes wait in a second buffer to be decoded
 * together, and must be flushed before later text is added.
 */
#include "gui/RtfReader.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <map>
#include <memory>
#include <optional>

namespace Rtf {

bool isRtf(const QString &text)
{
    return text.trimmed().startsWith(QLatin1String("{\\rtf"));
}

namespace {

// Where characters of the current group go: Text into the document, Skip nowhere, and the two
// tables only into the reader's lookups. It is part of State, so the end of a group also ends its
// destination.
enum class Dest { Text, Skip, FontTable, ColorTable };

constexpr int kMaxHalfPoints = 3276;   // 1638 pt, the largest size word processors offer

// Everything a group can change for itself. It is copied at "{" and put back at "}", so a setting
// that must outlive its group, such as the code page or the colour table, belongs in Reader
// instead.
struct State {
    Dest dest = Dest::Text;
    bool bold = false, italic = false, underline = false, strike = false;
    int halfPoints = 0;   // 0: the document's default size
    int color = 0;        // 0: the default colour
    int font = -1;        // -1: the default font
    int uc = 1;           // characters standing in for each \uN
    Qt::Alignment align = Qt::AlignLeft;
};

// Windows code page of a font charset; 0 means "the document's code page".
int codePageOfCharset(int charset)
{
    static const QHash<int, int> table{{128, 932},  {129, 949},  {134, 936},  {136, 950},  {161, 1253},
                                       {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
                                       {204, 1251}, {222, 874},  {238, 1250}, {255, 437}};
    return table.value(charset, 0);
}

// Destinations whose content is not part of the visible text.
const QSet<QString> &skippedDestinations()
{
    static const QSet<QString> names{
        "stylesheet", "info",     "pict",        "header",      "headerl",      "headerr",    "headerf",
        "footer",     "footerl",  "footerr",     "footerf",     "footnote",     "fldinst",    "object",
        "listtable",  "listoverridetable",       "revtbl",      "rsidtbl",      "generator",  "xmlnstbl",
        "themedata",  "colorschememapping",      "latentstyles", "datastore",   "filetbl",    "pgdsctbl",
        "bkmkstart",  "bkmkend",  "nonshppict",  "shp",         "shpinst",      "listtext",   "pntext",
        "pntxta",     "pntxtb",   "mmathPr",     "userprops",   "docvar",       "annotation", "atnid",
        "atnauthor",  "comment",  "title",       "author",      "operator",     "company"};
    return names;
}

// Qt lays a block out whole, and each format change is a fragment of its own: a text that
// switches bold 50,000 times, or one line of half a million characters, would take minutes.
constexpr int kMaxFragments = 4000;     // format changes beyond these take the last format
constexpr int kMaxLineChars = 1000;     // a longer run without a break is broken here
constexpr int kMaxParagraphs = 5000;    // a million empty lines would take seconds and gigabytes to lay out
constexpr int kLinesPerBlock = 100;

class Reader {
public:
    Reader(QTextDocument &document, const QString &text) : m_text(text), m_cursor(&document) {}

    // True when the text was cut at kMaxParagraphs.
    bool run()
    {
        // one edit: the document is laid out once, at the end, not after every insertion
        m_cursor.beginEditBlock();
        read();
        m_cursor.endEditBlock();
        return m_paragraphs >= kMaxParagraphs;
    }

private:
    // Stops at the end of the text, at the paragraph limit or when the outermost group closes;
    // whatever follows that last brace is not read. Groups left open by a cut text need no special
    // care, since the loop simply runs out of characters.
    void read()
    {
        int depth = 0;
        while (m_pos < m_text.size() && m_paragraphs < kMaxParagraphs) {
            const QChar c = m_text.at(m_pos);
            // Text waiting for insertion carries its own format: a group or a control word ends
            // it only when the format really changes (see text()), bytes waiting for decoding
            // are decoded in the font they were written in.
            if (c == u'{') {
                ++m_pos;
                flushBytes();
                m_skipChars = 0;
                m_stack.append(m_state);
                ++depth;
            } else if (c == u'}') {
                ++m_pos;
                // Must come before the state is restored: bytes from a skipped group are dropped
                // only while its Skip is still in force, and would otherwise turn up as text of
                // the outer group.
                flushBytes();
                m_skipChars = 0;
                endGroup();
                // The empty stack covers a "}" without its "{"; depth reaching 0 means that the
                // outermost group has closed.
                if (m_stack.isEmpty() || --depth == 0)
                    break;
                m_state = m_stack.takeLast();
            } else if (c == u'\\') {
                controlWord();
            } else if (c == u'\r' || c == u'\n') {
                ++m_pos;
            } else {
                ++m_pos;
                if (c == u'\t')
                    text(QStringLiteral("\t"));
                else
                    text(QString(c));
            }
        }
        // The last paragraph may have no \par behind it, so its text and alignment are still
        // waiting here.
        flushAll();
        applyBlockFormat();
    }

    // Reads a backslash, letters, an optional signed number and one optional space. "\fs24 " gives
    // the word "fs" with 24, and the space is swallowed; "\b" gives no number, which handle()
    // tells apart from "\b0".
    void controlWord()
    {
        ++m_pos;   // the backslash
        if (m_pos >= m_text.size())
            return;
        const QChar c = m_text.at(m_pos);
        if (!isAsciiLetter(c)) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isAsciiLetter(m_text.at(m_pos)))
            ++m_pos;
        const QString word = m_text.mid(start, m_pos - start);
        bool hasParam = false;
        int param = 0;
        const qsizetype numStart = m_pos;
        if (m_pos < m_text.size() && m_text.at(m_pos) == u'-')
            ++m_pos;
        while (m_pos < m_text.size() && m_text.at(m_pos).isDigit() && m_text.at(m_pos).unicode() < 128)
            ++m_pos;
        // A "-" without digits is no number: the position goes back, and the hyphen is read as
        // text. A number too large for int comes out of toInt() as 0, still with hasParam set.
        if (m_pos > numStart && !(m_pos == numStart + 1 && m_text.at(numStart) == u'-')) {
            hasParam = true;
            param = m_text.mid(numStart, m_pos - numStart).toInt();
        } else {
            m_pos = numStart;
        }
        if (m_pos < m_text.size() && m_text.at(m_pos) == u' ')
            ++m_pos;   // the delimiter belongs to the word
        if (word != QLatin1String("u"))
            flushBytes();
        m_skipChars = 0;
        handle(word, hasParam, param);
    }

    static bool isAsciiLetter(QChar c)
    {
        const ushort u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    }

    void controlSymbol(QChar c)
    {
        switch (c.unicode()) {
        case '\'': {
            bool ok = false;
            const int byte = m_text.mid(m_pos, 2).toInt(&ok, 16);
            // Without two valid hex digits the position stays behind the apostrophe, and what
            // follows is read as ordinary text.
            if (ok && m_pos + 2 <= m_text.size()) {
                m_pos += 2;
                if (m_skipChars > 0) {
                    --m_skipChars;
                    return;
                }
                // Not decoded at once, because in code pages such as 932 one character can take
                // two bytes, that is two escapes in a row.
                m_bytes.append(char(byte));
            }
            return;
        }
        case '*':
            // The whole group is dropped, even if the word after \* is one that handle() knows,
            // since handle() returns at once under Skip.
            m_state.dest = Dest::Skip;
            return;
        case '\\':
        case '{':
        case '}':
            text(QString(c));
            return;
        case '~':
            text(QString(QChar(0x00A0)));
            return;
        case '_':
            text(QString(QChar(0x2011)));
            return;
        case '\r':
        case '\n':
            paragraph();   // a backslash before a line end is a paragraph mark
            return;
        default:
            return;        // \- (optional hyphen), \: and the like show nothing
        }
    }

    // The order of the tests matters. Skip comes first, so that nothing inside a dropped group can
    // switch the destination back; the table destinations come before the formatting words, so
    // that an \f in the font table names an entry instead of changing the text's font. Tables in
    // the text come out flat: a tab for each \cell and a new paragraph for each \row.
    void handle(const QString &w, bool hasParam, int param)
    {
        if (m_state.dest == Dest::Skip)
            return;
        if (w == QLatin1String("fonttbl")) {
            m_state.dest = Dest::FontTable;
            return;
        }
        if (w == QLatin1String("colortbl")) {
            m_state.dest = Dest::ColorTable;
            resetColourEntry();
            return;
        }
        if (skippedDestinations().contains(w)) {
            m_state.dest = Dest::Skip;
            return;
        }
        if (w == QLatin1String("bin")) {
            // binary data is never text; its length is the author's word, the text's end is ours
            m_pos = qMin(m_text.size(), m_pos + qsizetype(qMax(0, param)));
            return;
        }
        // "{\f1\fcharset204 Arial;}" stores charset 204 for font 1, and currentCodePage() later
        // makes code page 1251 of it.
        if (m_state.dest == Dest::FontTable) {
            if (w == QLatin1String("f"))
                m_fontEntry = param;
            else if (w == QLatin1String("fcharset"))
                m_fontCharset[m_fontEntry] = param;
            return;
        }
        // The parts are only collected here; text() adds the finished colour when the ";" arrives.
        if (m_state.dest == Dest::ColorTable) {
            if (w == QLatin1String("red"))
                m_red = param, m_colourSet = true;
            else if (w == QLatin1String("green"))
                m_green = param, m_colourSet = true;
            else if (w == QLatin1String("blue"))
                m_blue = param, m_colourSet = true;
            return;
        }
        // A switch without a number turns on: "\b" and "\b1" start bold, "\b0" ends it.
        const bool on = !hasParam || param != 0;
        if (w == QLatin1String("ansicpg"))
            m_codePage = param;
        else if (w == QLatin1String("deff"))
            m_defaultFont = param;
        else if (w == QLatin1String("uc"))
            m_state.uc = qMax(0, param);
        else if (w == QLatin1String("u")) {
            flushBytes();
            // The number is a signed 16-bit value, so code units above 32767 are written as
            // negatives: -10179 + 65536 = 55357. Characters outside the 16-bit range come as two
            // such words, whose halves meet again in m_pending.
            text(QString(QChar(ushort(param < 0 ? param + 65536 : param))));
            m_skipChars = m_state.uc;
        } else if (w == QLatin1String("par") || w == QLatin1String("sect") || w == QLatin1String("page")
                   || w == QLatin1String("row"))
            paragraph();
        else if (w == QLatin1String("pard")) {
            m_state.align = Qt::AlignLeft;
        } else if (w == QLatin1String("plain")) {
            // Only the character format returns to its defaults; alignment belongs to the
            // paragraph, and uc to the encoding.
            const State keep = m_state;
            m_state = State();
            m_state.dest = keep.dest;
            m_state.uc = keep.uc;
            m_state.align = keep.align;
        } else if (w == QLatin1String("b"))
            m_state.bold = on;
        else if (w == QLatin1String("i"))
            m_state.italic = on;
        else if (w == QLatin1String("ul"))
            m_state.underline = on;
        else if (w == QLatin1String("ulnone"))
            m_state.underline = false;
        else if (w == QLatin1String("strike"))
            m_state.strike = on;
        else if (w == QLatin1String("fs"))
            m_state.halfPoints = hasParam ? qBound(0, param, kMaxHalfPoints) : 0;
        else if (w == QLatin1String("cf"))
            m_state.color = param;
        else if (w == QLatin1String("f"))
            m_state.font = param;
        else if (w == QLatin1String("ql"))
            m_state.align = Qt::AlignLeft;
        else if (w == QLatin1String("qc"))
            m_state.align = Qt::AlignHCenter;
        else if (w == QLatin1String("qr"))
            m_state.align = Qt::AlignRight;
        else if (w == QLatin1String("qj"))
            m_state.align = Qt::AlignJustify;
        else if (w == QLatin1String("line"))
            lineBreak();
        else if (w == QLatin1String("tab") || w == QLatin1String("cell"))
            text(QStringLiteral("\t"));
        else if (w == QLatin1String("emdash"))
            text(QString(QChar(0x2014)));
        else if (w == QLatin1String("endash"))
            text(QString(QChar(0x2013)));
        else if (w == QLatin1String("bullet"))
            text(QString(QChar(0x2022)));
        else if (w == QLatin1String("lquote"))
            text(QString(QChar(0x2018)));
        else if (w == QLatin1String("rquote"))
            text(QString(QChar(0x2019)));
        else if (w == QLatin1String("ldblquote"))
            text(QString(QChar(0x201C)));
        else if (w == QLatin1String("rdblquote"))
            text(QString(QChar(0x201D)));
    }

    void text(const QString &s)
    {
        if (m_skipChars > 0) {
            --m_skipChars;
            return;
        }
        switch (m_state.dest) {
        case Dest::Text:
            if (!m_bytes.isEmpty())
                flushBytes();
            // Past the fragment limit no text is lost: it joins the waiting text and takes on that
            // text's format.
            if (m_pendingState.has_value() && !sameFormat(*m_pendingState, m_state) && m_fragments < kMaxFragments)
                flushText();
            if (!m_pendingState)
                m_pendingState = m_state;
            // The count runs on across format changes, so 2500 characters without a break are
            // broken after 1000 and after 2000.
            for (const QChar c : s) {
                m_pending += c;
                if (++m_lineChars >= kMaxLineChars)
                    lineBreak();
            }
            return;
        case Dest::FontTable:
            if (s == QLatin1String(";"))
                m_fontEntry = -1;
            return;
        case Dest::ColorTable:
            // A ";" with no parts before it adds an invalid colour, which keeps the numbering
            // right: in "\colortbl;\red255\green0\blue0;" entry 0 is the default and entry 1 is
            // red.
            if (s == QLatin1String(";")) {
                m_colours.append(m_colourSet ? QColor(m_red, m_green, m_blue) : QColor());
                resetColourEntry();
            }
            return;
        case Dest::Skip:
            return;
        }
    }

    // Leaves out font and uc, which affect decoding but not the inserted format. A field that
    // flushText() starts to use must be compared here too, or its changes would be missed.
    static bool sameFormat(const State &a, const State &b)
    {
        return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.strike == b.strike
               && a.halfPoints == b.halfPoints && a.color == b.color && a.align == b.align;
    }

    void resetColourEntry()
    {
        m_red = m_green = m_blue = 0;
        m_colourSet = false;
    }

    // Bytes of \'hh escapes are decoded together in the code page of the font in use.
    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        // Emptied before text() is called, because text() calls back here as long as bytes are
        // waiting; the other order would recurse without end.
        const QByteArray bytes = m_bytes;
        m_bytes.clear();
        text(decoder(currentCodePage()).decode(bytes));
    }

    // The current font's charset decides, with \deff standing in when no \f was given. A font
    // without a known charset falls back to \ansicpg, or to 1252 if the document names no code
    // page.
    int currentCodePage() const
    {
        const int font = m_state.font >= 0 ? m_state.font : m_defaultFont;
        const int fromFont = codePageOfCharset(m_fontCharset.value(font, 0));
        return fromFont ? fromFont : m_codePage;
    }

    // Tries the name "windows-N", then "CPN", then settles for Latin-1, so a usable decoder always
    // comes back. One is kept per code page, which saves building it for each run of bytes.
    QStringDecoder &decoder(int codePage)
    {
        auto it = m_decoders.find(codePage);
        if (it == m_decoders.end()) {
            auto d = std::make_unique<QStringDecoder>(QByteArray("windows-" + QByteArray::number(codePage)).constData());
            if (!d->isValid())
                d = std::make_unique<QStringDecoder>(QByteArray("CP" + QByteArray::number(codePage)).constData());
            if (!d->isValid())
                d = std::make_unique<QStringDecoder>(QStringDecoder::Latin1);
            it = m_decoders.emplace(codePage, std::move(d)).first;
        }
        return *it->second;
    }

    void flushText()
    {
        if (m_pending.isEmpty() || !m_pendingState)
            return;
        const State &s = *m_pendingState;
        QTextCharFormat f;
        f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.italic);
        f.setFontUnderline(s.underline);
        f.setFontStrikeOut(s.strike);
        // Half-points: \fs25 becomes 12.5 pt. At 0 the size is left unset, so that the document's
        // default font applies.
        if (s.halfPoints > 0)
            f.setFontPointSize(s.halfPoints / 2.0);
        // Entry 0, an index beyond the table and an entry without parts all leave the default
        // colour.
        if (s.color > 0 && s.color < m_colours.size() && m_colours.at(s.color).isValid())
            f.setForeground(m_colours.at(s.color));
        m_blockAlign = s.align;
        m_cursor.insertText(m_pending, f);
        ++m_fragments;
        m_pending.clear();
        m_pendingState.reset();
    }

    // A line break in the text: a new block with the paragraph's format, inserted with the text
    // around it (one insertion, not one per line).
    void lineBreak()
    {
        if (m_state.dest != Dest::Text)
            return;
        // A break can come before any text, and flushText() inserts nothing without a format.
        if (!m_pendingState)
            m_pendingState = m_state;
        // a line separator within the block, but a new block every kLinesPerBlock lines: Qt
        // lays a block out whole, and a block per line costs as much again
        const bool newBlock = ++m_linesInBlock >= kLinesPerBlock;
        // 250 breaks in one paragraph make two new blocks, at the 100th and the 200th; the rest
        // are line separators. These blocks do not count towards kMaxParagraphs.
        m_pending += QChar(newBlock ? QChar::ParagraphSeparator : QChar::LineSeparator);
        if (newBlock)
            m_linesInBlock = 0;
        m_lineChars = 0;
    }

    void flushAll()
    {
        flushBytes();
        flushText();
    }

    void applyBlockFormat()
    {
        QTextBlockFormat b = m_cursor.blockFormat();
        b.setAlignment(m_blockAlign);
        m_cursor.setBlockFormat(b);
    }

    // The waiting text must go in first, so that it lands in the block being closed. The alignment
    // in force at the \par then overrides the one flushText() noted, and is applied before
    // insertBlock() moves the cursor on.
    void paragraph()
    {
        if (m_state.dest != Dest::Text)
            return;
        flushAll();
        m_blockAlign = m_state.align;
        applyBlockFormat();
        m_cursor.insertBlock();
        ++m_paragraphs;
        m_lineChars = 0;
        m_linesInBlock = 0;
    }

    // Called while m_state is still that of the closing group; after the restore, the colour table
    // could no longer be recognised.
    void endGroup()
    {
        if (m_state.dest == Dest::ColorTable && m_colourSet) {
            // a last entry without its ";"
            m_colours.append(QColor(m_red, m_green, m_blue));
            resetColourEntry();
        }
    }

    // A reference, not a copy: the string must outlive the reader, as the local one in load()
    // does.
    const QString &m_text;
    qsizetype m_pos = 0;   // 64-bit: a control word's parameter is added to it
    QTextCursor m_cursor;
    State m_state;
    QList<State> m_stack;
    // The format m_pending was begun with; m_state may have moved on since.
    std::optional<State> m_pendingState;
    QString m_pending;
    QByteArray m_bytes;
    int m_skipChars = 0;
    int m_fragments = 0;
    // Characters since the last break of any kind, compared with kMaxLineChars.
    int m_lineChars = 0;
    int m_linesInBlock = 0;
    int m_codePage = 1252;
    int m_defaultFont = 0;
    int m_fontEntry = -1;
    QHash<int, int> m_fontCharset;
    QList<QColor> m_colours;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colourSet = false;
    // Alignment for the block under the cursor, taken from the text last inserted or from the
    // state at \par.
    Qt::Alignment m_blockAlign = Qt::AlignLeft;
    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
    int m_paragraphs = 0;
};

} // namespace

void load(QTextDocument &document, const QString &text, qsizetype limit)
{
    bool cut = text.size() > limit;
    const QString shown = cut ? text.left(limit) : text;
    if (!isRtf(shown)) {
        // plain text: lines too long to lay out quickly are broken, and lines beyond
        // kMaxParagraphs are not shown
        QString broken;
        broken.reserve(shown.size() + shown.size() / kMaxLineChars);
        int run = 0, lines = 0;
        // A line of 2500 characters becomes pieces of 1000, 1000 and 500. Copying stops at the
        // 5000th line end of the text itself, so 5000 lines are kept; breaks added here are not
        // counted.
        for (const QChar c : shown) {
            run = (c == u'\n') ? 0 : run + 1;
            if (c == u'\n' && ++lines >= kMaxParagraphs) {
                cut = true;
                break;
            }
            broken += c;
            if (run >= kMaxLineChars) {
                broken += QLatin1Char('\n');
                run = 0;
            }
        }
        document.setPlainText(broken);
    } else {
        // The reader only inserts, so old content has to go first.
        document.clear();
        // run() has to stand on the left: with "cut ||" in front, a text already cut at the limit
        // would never be read at all.
        cut = Reader(document, shown).run() || cut;
    }
    if (cut) {
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        // Default formats are given explicitly, or the note would take on the alignment and colour
        // of the text before it.
        end.insertBlock(QTextBlockFormat(), QTextCharFormat());
        end.insertText(cutNote());
    }
}

QString cutNote()
{
    return QStringLiteral("[Текст объявления слишком длинный: показано только его начало]");
}

} // namespace Rtf
