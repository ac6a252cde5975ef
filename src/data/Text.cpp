/*
 * Cleans typed text by scanning UTF-16 units inward from both ends, and checks logins by Unicode
 * category; the functions share no state and leave their argument unchanged.
 */
#include "data/Text.h"

#include <QList>

namespace Text {

QString trimControls(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() <= 0x20)
        ++from;
    while (to > from && text[to - 1].unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

QString capitalizeFirst(const QString &text)
{
    // Wider than trimControls: a no-break space (U+00A0) or a control such as U+007F is cut too.
    auto blankOrControl = [](QChar c) { return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control; };
    qsizetype from = 0, to = text.size();
    while (from < to && blankOrControl(text[from]))
        ++from;
    while (to > from && blankOrControl(text[to - 1]))
        --to;
    QString s = text.mid(from, to - from);
    // Only A to Z change, so "ANNA-MARIA" ends as "Anna-Maria" while Cyrillic capitals stay as
    // typed.
    for (QChar &c : s)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    if (s.isEmpty())
        return s;
    s[0] = s[0].toUpper();
    const qsizetype hyphen = s.indexOf(QLatin1Char('-'));
    // Only the first hyphen counts, and one ending the text has no letter after it to raise.
    if (hyphen >= 0 && hyphen + 1 < s.size())
        s[hyphen + 1] = s[hyphen + 1].toUpper();
    return s;
}

bool isPlainLogin(const QString &login)
{
    // Whole code points are tested, so a valid surrogate pair is not refused as Other_Surrogate;
    // ordinary spaces and an empty login pass.
    for (const char32_t c : login.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace Text
