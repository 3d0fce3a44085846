#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Text predicates and joins of the utterance splitter. They are pure functions over UTF-16 text: every
// length and position counts UTF-16 code units.
//
// White space is what the application's trimming removes (isTrimSpace): Unicode white space (tab, line
// feed, vertical tab, form feed, carriage return, space, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000) and U+FEFF.
// Terminators are ".!?。！？…", of which "。！？…" are CJK terminators.
namespace utterance_text {

bool isWhiteSpace(QChar c);
QString trim(QStringView s);
QString trimLeft(QStringView s);
QString trimRight(QStringView s);

// Lower-cased; every run of characters other than a-z, 0-9 and U+4E00 to U+9FFF becomes one space;
// trimmed.
QString norm(QStringView s);
// The normal form without any space.
QString normKey(QStringView s);

// The terminator s[i] is a dot that ends no sentence: the second dot of "e.g.", the dot behind a known
// abbreviation ("Dr."), or behind a word of one to three ASCII letters ("fun.").
bool isAbbrev(QStringView s, qsizetype i);

// The position where the text behind the first sentence end begins (white space skipped), or the end
// of s when a terminator and its closers reach it. A terminator counts when white space follows it (or
// it is a CJK terminator) and it is no abbreviation.
std::optional<qsizetype> rawSentenceEnd(QStringView s);

// s begins with a complete sentence shorter than 28 code units (trimmed).
bool isOrphanFollowOn(QStringView s);

// Like rawSentenceEnd, but an end is passed over while the text behind it is an orphan follow-on, so a
// short closing sentence stays with the one before it. An end at the very end of s always counts.
std::optional<qsizetype> firstStableSentenceEnd(QStringView s);

// s (leading white space removed) begins with "or ", "nor ", "或", "'" or "’".
bool isConjunction(QStringView s);

// s (leading white space removed) is not empty and begins with a conjunction, is shorter than 20, or is
// shorter than 28 and holds a sentence end: a piece that belongs to the line before it.
bool shouldAttachPiece(QStringView s);

// a and b joined with a space where two words or a sentence and a word would otherwise touch.
QString join(const QString& a, const QString& b);

// a and b joined over their overlap: b when it begins with a, a when it begins with b, else over the
// longest end of a (at least 8 code units) that begins b. Absent when they do not overlap.
std::optional<QString> overlapJoin(const QString& a, const QString& b);

// b is a further report of the listen that gave a (a at least 12 code units): their keys share a prefix
// of 12 to 16 code units, or one key holds the other's first 16 (at least 12) code units.
bool isSameListen(QStringView a, QStringView b);

// Neither is empty and one contains the other, or they overlap as overlapJoin allows.
bool overlaps(const QString& a, const QString& b);

// Leading ". ! ? , ; :" removed, then leading white space.
QString trimLeadingPunct(QStringView s);

// The first code unit is lower-case (equals its lower-case form and differs from its upper-case form).
bool startsLower(QStringView s);

// Cutting text at i would split a word: rest is not empty and starts lower-case, and text[i-1] is an
// ASCII letter.
bool isMidWordCut(QStringView text, qsizetype i, QStringView rest);

// text without a leading emitted line (piece) that a recogniser repeated exactly or loosely (case, white
// space and punctuation aside, up to six missed words, at least 80% of the piece matched); text itself
// when it does not begin with the piece.
QString stripPiece(const QString& text, const QString& piece);

// The same with the piece given as its trimmed text and its normal form, and a slot holding the normal
// form of text once computed (emptied by the caller whenever text changes): for stripping many pieces.
QString stripPiece(const QString& text, const QString& trimmedPiece, QStringView pieceNorm,
                   std::optional<QString>& textNorm);

}  // namespace utterance_text
