#pragma once

#include <QString>
#include <QStringView>

// The plain text of an XML part, fed in chunks of any size: every "</w:p>" becomes a line break, every
// tag ("<" then one or more characters other than ">" then ">") goes, the references &lt; &gt; &quot;
// &#39; &amp; are decoded once (no other reference is), blanks and tabs before a line break go, three or
// more line breaks become two, and the result is trimmed. The text is the same however the input is cut.
//
// Both steps run as one left-to-right pass that holds back only what the next chunk may still change: an
// open tag (a "<" whose ">" has not come), a reference begun, and blanks or line breaks not yet followed
// by other text. A "<" that no ">" ever follows is text, and so is everything after it but the paragraph
// ends; that is only known at the end, so such a rest is held until then.
class XmlTextStripper {
 public:
  void append(QStringView xml);
  // Whether the trimmed text so far is longer than `length`: what is appended later cannot change its
  // first `length` characters (text is only ever added at the end).
  bool holdsMoreThan(qsizetype length) const;
  // The text of everything appended; the stripper is spent afterwards.
  QString finish();

 private:
  enum class Tag { none, opening, inside };

  void emitText(QStringView text);
  void emitChar(char16_t c);
  void flushBreaks();

  // Tag step: what is held since the "<" that opened a possible tag.
  Tag tag_ = Tag::none;
  QString held_;
  // Text step: a reference begun, line breaks and then blanks seen but not yet written.
  QString reference_;
  qsizetype lineBreaks_ = 0;
  QString blanks_;
  QString out_;
};
