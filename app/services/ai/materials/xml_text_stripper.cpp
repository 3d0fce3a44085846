#include "services/ai/materials/xml_text_stripper.h"

#include "core/text_trim.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr QStringView kParagraphEnd = u"</w:p>";

struct Reference {
  QStringView name;
  char16_t replacement;
};

constexpr Reference kReferences[] = {
    {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&#39;", u'\''}, {u"&amp;", u'&'},
};

// How a text that starts with "&" begins: with a whole reference (its index), with a beginning of one
// that the text is too short to settle (-1), or with none (-2). Compared by hand: this runs for every
// "&" of a part, where a library call costs more than the comparison.
int referenceAt(QStringView text) {
  bool begun = false;
  for (int index = 0; index < int(std::size(kReferences)); ++index) {
    const QStringView name = kReferences[index].name;
    const qsizetype compared = std::min(name.size(), text.size());
    qsizetype k = 1;
    while (k < compared && text[k] == name[k]) ++k;
    if (k < compared) continue;
    if (compared == name.size()) return index;
    begun = true;
  }
  return begun ? -1 : -2;
}

// Whether a "</w:p>" starts at `at` (which holds a "<"). By hand, as it runs for every tag.
bool paragraphEndAt(const char16_t* data, qsizetype at, qsizetype size) {
  return size - at >= 6 && data[at + 1] == u'/' && data[at + 2] == u'w' && data[at + 3] == u':' &&
         data[at + 4] == u'p' && data[at + 5] == u'>';
}

qsizetype findChar(const char16_t* data, qsizetype from, qsizetype size, char16_t wanted) {
  for (; from < size; ++from) {
    if (data[from] == wanted) return from;
  }
  return -1;
}

// The next ">" from `from` that does not end a "</w:p>"; -1 when the text has none. Tags are short, so
// a plain loop beats a library search here.
qsizetype tagEndIn(QStringView xml, qsizetype from) {
  const char16_t* data = xml.utf16();
  const qsizetype size = xml.size();
  qsizetype gt = findChar(data, from, size, u'>');
  while (gt >= 5 && data[gt - 5] == u'<' && paragraphEndAt(data, gt - 5, size)) gt = findChar(data, gt + 1, size, u'>');
  return gt;
}

}  // namespace

void XmlTextStripper::flushBreaks() {
  if (lineBreaks_ > 0) out_ += QStringView(u"\n\n").first(lineBreaks_ >= 3 ? 2 : lineBreaks_);
  lineBreaks_ = 0;
  if (!blanks_.isEmpty()) {
    out_ += blanks_;
    blanks_.truncate(0);  // keeps its room for the next blanks
  }
}

// One character of the text step while a reference is begun or as it starts one.
void XmlTextStripper::emitChar(char16_t c) {
  if (!reference_.isEmpty()) {
    reference_ += QChar(c);
    const int found = referenceAt(reference_);
    if (found == -1) return;  // may still become a reference
    if (found >= 0) {
      out_ += QChar(kReferences[found].replacement);
      reference_.truncate(0);
      return;
    }
    // No reference: the "&" and what followed it are text (none of it a blank, a line break or an "&",
    // which no reference holds after its "&"), except the character just taken, which starts afresh.
    reference_.chop(1);
    out_ += reference_;
    reference_.truncate(0);
  }
  if (c == u'\n') {
    blanks_.truncate(0);
    ++lineBreaks_;
  } else if (c == u' ' || c == u'\t') {
    blanks_ += QChar(c);
  } else {
    flushBreaks();
    if (c == u'&') {
      reference_ += QChar(c);
    } else {
      out_ += QChar(c);
    }
  }
}

void XmlTextStripper::emitText(QStringView text) {
  const char16_t* data = text.utf16();
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    if (!reference_.isEmpty() || data[i] == u'\n') {
      emitChar(data[i]);
      ++i;
      continue;
    }
    if (data[i] == u'&') {
      // A reference within this text is settled here; one cut by its end waits in `reference_`.
      const int found = referenceAt(text.sliced(i));
      if (found == -1) {
        emitChar(u'&');
        ++i;
        continue;
      }
      flushBreaks();
      if (found >= 0) {
        out_ += QChar(kReferences[found].replacement);
        i += kReferences[found].name.size();
      } else {
        out_ += QChar(u'&');
        ++i;
      }
      continue;
    }
    // A run up to the next line break or "&" is written in one go, but for its closing blanks: a line
    // break may still follow them.
    qsizetype end = i + 1;
    while (end < n && data[end] != u'\n' && data[end] != u'&') ++end;
    qsizetype kept = end;
    while (kept > i && (data[kept - 1] == u' ' || data[kept - 1] == u'\t')) --kept;
    if (kept > i) {
      flushBreaks();
      out_.append(reinterpret_cast<const QChar*>(data + i), kept - i);
    }
    if (end > kept) blanks_.append(reinterpret_cast<const QChar*>(data + kept), end - kept);
    i = end;
  }
}

void XmlTextStripper::append(QStringView xml) {
  qsizetype i = 0;
  const qsizetype n = xml.size();
  // A tag held from the chunks before is settled first, character by character.
  while (tag_ != Tag::none && i < n) {
    if (tag_ == Tag::opening) {
      // `held_` is a beginning of "</w:p>" so far.
      const QChar c = xml[i];
      if (c == kParagraphEnd[held_.size()]) {
        held_ += c;
        ++i;
        if (held_.size() == kParagraphEnd.size()) {
          emitChar(u'\n');
          held_.truncate(0);
          tag_ = Tag::none;
        }
      } else if (held_.size() == 1 && c == u'>') {
        emitChar(u'<');  // "<>" is no tag; its ">" is text as well
        held_.truncate(0);
        tag_ = Tag::none;
      } else {
        tag_ = Tag::inside;
      }
      continue;
    }
    // The tag ends at the next ">" that does not end a "</w:p>" inside it.
    const qsizetype gt = xml.indexOf(u'>', i);
    if (gt < 0) {
      held_ += xml.sliced(i);
      return;
    }
    held_ += xml.sliced(i, gt + 1 - i);
    i = gt + 1;
    if (!held_.endsWith(kParagraphEnd)) {
      held_.truncate(0);
      tag_ = Tag::none;
    }
  }
  // Tags within the chunk are settled in place; one cut by the chunk's end is held.
  const char16_t* data = xml.utf16();
  while (i < n) {
    const qsizetype lt = findChar(data, i, n, u'<');
    if (lt < 0) {
      emitText(xml.sliced(i));
      return;
    }
    emitText(xml.sliced(i, lt - i));
    const QStringView rest = xml.sliced(lt);
    if (paragraphEndAt(data, lt, n)) {
      emitChar(u'\n');
      i = lt + kParagraphEnd.size();
      continue;
    }
    if (rest.size() < kParagraphEnd.size() && kParagraphEnd.startsWith(rest)) {
      held_ = rest.toString();  // may still become a paragraph end or "<>"
      tag_ = Tag::opening;
      return;
    }
    if (rest.size() > 1 && rest[1] == u'>') {
      emitChar(u'<');  // "<>" is no tag; its ">" is text as well
      i = lt + 1;
      continue;
    }
    const qsizetype gt = tagEndIn(rest, 1);
    if (gt < 0) {
      held_ = rest.toString();
      tag_ = Tag::inside;
      return;
    }
    i = lt + gt + 1;
  }
}

bool XmlTextStripper::holdsMoreThan(qsizetype length) const {
  return out_.size() > length && trimmedView(out_).size() > length;
}

QString XmlTextStripper::finish() {
  if (tag_ != Tag::none) {
    // No ">" came after this "<": it and the rest are text, with the paragraph ends still line breaks.
    emitChar(u'<');
    const QStringView rest = QStringView(held_).sliced(1);
    qsizetype from = 0;
    for (qsizetype at = rest.indexOf(kParagraphEnd); at >= 0; at = rest.indexOf(kParagraphEnd, from)) {
      emitText(rest.sliced(from, at - from));
      emitChar(u'\n');
      from = at + kParagraphEnd.size();
    }
    emitText(rest.sliced(from));
    held_.clear();
    tag_ = Tag::none;
  }
  if (!reference_.isEmpty()) {
    out_ += reference_;
    reference_.clear();
  }
  // Line breaks and blanks still held would end the text, where the trimming takes them anyway.
  lineBreaks_ = 0;
  blanks_.clear();
  const QStringView kept = trimmedView(out_);
  const qsizetype lead = kept.data() - out_.constData();
  const qsizetype trail = out_.size() - lead - kept.size();
  out_.chop(trail);
  out_.remove(0, lead);
  return std::move(out_);
}
