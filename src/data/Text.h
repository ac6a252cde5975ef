#pragma once
#include <QString>

// Rules for text typed by an expert.
namespace Text {
// Without leading and trailing characters of code 32 and below (blanks and control characters).
QString trimControls(const QString &text);
// A name as it is stored: trimmed, Latin capitals lowered, the first letter (and the one after a
// hyphen) capital.
QString capitalizeFirst(const QString &text);
// False for a typed login holding control, format or separator characters (such as a
// right-to-left mark): no stored address has them, and they only disguise another one.
bool isPlainLogin(const QString &login);
}
