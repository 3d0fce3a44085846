/*
 * Derives a course's vocabulary from text and shapes it into a file and a speech-recognition
 * prompt. Two scans, one for ideographs and one for words of other scripts, feed a shared
 * TermCounter, which ranks what they found. loadLectureVocab drives the whole path: read the
 * course, extract the text of its materials, rank the terms, save the file beside the recording
 * and then call back. buildPrompt stands apart from that path and works on whatever terms its
 * caller passes.
 */
#include "services/ai/lecture_vocab.h"

#include "data/app_database.h"

#include "core/text_trim.h"
#include "services/ai/ai_prompts.h"

#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// Looked up with the lower-cased key, so entries must be in lower case to match.
const QSet<QString>& scriptStopWords() {
  static const QSet<QString> words{
      QStringLiteral("the"),   QStringLiteral("and"),    QStringLiteral("for"),    QStringLiteral("with"),
      QStringLiteral("this"),  QStringLiteral("that"),   QStringLiteral("from"),   QStringLiteral("http"),
      QStringLiteral("https"), QStringLiteral("www"),    QStringLiteral("que"),    QStringLiteral("los"),
      QStringLiteral("las"),   QStringLiteral("del"),    QStringLiteral("una"),    QStringLiteral("por"),
      QStringLiteral("con"),   QStringLiteral("para"),   QStringLiteral("como"),   QStringLiteral("más"),
      QStringLiteral("não"),   QStringLiteral("uma"),    QStringLiteral("dos"),    QStringLiteral("das"),
      QStringLiteral("mais"),  QStringLiteral("isso"),   QStringLiteral("este"),   QStringLiteral("esta"),
      QStringLiteral("les"),   QStringLiteral("des"),    QStringLiteral("est"),    QStringLiteral("dans"),
      QStringLiteral("pour"),  QStringLiteral("pas"),    QStringLiteral("sur"),    QStringLiteral("avec"),
      QStringLiteral("nous"),  QStringLiteral("vous"),   QStringLiteral("und"),    QStringLiteral("der"),
      QStringLiteral("die"),   QStringLiteral("ist"),    QStringLiteral("nicht"),  QStringLiteral("ein"),
      QStringLiteral("eine"),  QStringLiteral("mit"),    QStringLiteral("auch"),   QStringLiteral("그리고"),
      QStringLiteral("그래서"), QStringLiteral("하지만"), QStringLiteral("우리는"), QStringLiteral("और"),
      QStringLiteral("लेकिन"),  QStringLiteral("इसलिए"),  QStringLiteral("क्योंकि"),
  };
  return words;
}

// Compared with a whole piece of a run, not searched for inside it: "我們" alone is dropped, but the
// four-character run "我們可以" is counted as a term.
const QSet<QString>& cjkStopWords() {
  static const QSet<QString> words{
      QStringLiteral("我們"), QStringLiteral("這個"), QStringLiteral("那個"), QStringLiteral("可以"),
      QStringLiteral("因為"), QStringLiteral("所以"), QStringLiteral("就是"), QStringLiteral("一個"),
      QStringLiteral("沒有"), QStringLiteral("什麼"), QStringLiteral("如果"), QStringLiteral("但是"),
      QStringLiteral("然後"), QStringLiteral("以及"), QStringLiteral("進行"), QStringLiteral("使用"),
      QStringLiteral("今天"), QStringLiteral("現在"), QStringLiteral("大家"), QStringLiteral("同學"),
      QStringLiteral("老師"), QStringLiteral("課程"),
  };
  return words;
}

// This block lies in the Basic Multilingual Plane, so one QChar is enough. Ideographs outside it
// end a run.
bool isIdeograph(QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }

// Digits and punctuation belong to no single script and cannot start a word. Han is left out as
// well, so no character is taken by both scans.
bool isWordStart(char32_t cp) {
  switch (QChar::script(cp)) {
    case QChar::Script_Latin:
    case QChar::Script_Hangul:
    case QChar::Script_Devanagari:
    case QChar::Script_Arabic:
    case QChar::Script_Katakana:
      return true;
    default:
      return false;
  }
}

// The extra signs keep terms such as "C++" and "TCP/IP" whole. Combining marks need the category
// test because many of them, such as a combining acute accent, have the Inherited script and would
// otherwise split a word.
bool isWordRest(char32_t cp) {
  if (isWordStart(cp)) return true;
  if ((cp >= U'0' && cp <= U'9') || cp == U'+' || cp == U'-' || cp == U'.' || cp == U'/') return true;
  const auto category = QChar::category(cp);
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
         category == QChar::Mark_Enclosing;
}

// The code point at `i` and the index after it (a lone surrogate stands for itself).
std::pair<char32_t, qsizetype> codePointAt(const QString& text, qsizetype i) {
  const QChar c = text[i];
  if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
    return {QChar::surrogateToUcs4(c, text[i + 1]), i + 2};
  }
  return {c.unicode(), i + 1};
}

// Counts terms by key and remembers for each key the spelling to show. Both maps hold the same
// keys, since add is their sole writer.
class TermCounter {
 public:
  void addCjk(const QString& raw) {
    const QString term = trimText(raw);
    if (term.isEmpty() || cjkStopWords().contains(term)) return;
    add(term, term);
  }

  void addScriptWord(const QString& raw) {
    const QString term = trimText(raw);
    if (term.size() < 3) return;
    // "Model" followed by "model" gives a count of 2 under the key "model", shown as "Model".
    const QString key = term.toLower();
    if (scriptStopWords().contains(key)) return;
    add(key, term);
  }

  QStringList top(int limit) const {
    std::vector<std::pair<QString, int>> entries(counts_.constKeyValueBegin(), counts_.constKeyValueEnd());
    // QHash iterates in no fixed order. Breaking ties by the unique key makes the order total, so
    // the same text gives the same list each time.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList result;
    for (const auto& [key, count] : entries) {
      if (result.size() >= limit) break;
      result.append(display_.value(key));
    }
    return result;
  }

 private:
  void add(const QString& key, const QString& shown) {
    if (!display_.contains(key)) display_.insert(key, shown);
    ++counts_[key];
  }

  QHash<QString, int> counts_;
  QHash<QString, QString> display_;
};

// Runs of two to eight ideographs, left to right, longest first: a run of 20 gives 8, 8 and 4.
void scanIdeographRuns(const QString& text, TermCounter& counter) {
  qsizetype i = 0;
  while (i < text.size()) {
    if (!isIdeograph(text[i])) {
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < text.size() && isIdeograph(text[end])) ++end;
    // Pieces are cut by length, not at word boundaries. A single leftover ideograph is dropped: a
    // run of 9 gives one piece of 8 and nothing for the ninth.
    for (qsizetype at = i; end - at >= 2;) {
      const qsizetype piece = std::min<qsizetype>(8, end - at);
      counter.addCjk(text.sliced(at, piece));
      at += piece;
    }
    i = end;
  }
}

// A word start followed by 2 to 40 word characters (counted in code points), left to right, longest
// first.
void scanScriptWords(const QString& text, TermCounter& counter) {
  qsizetype i = 0;
  while (i < text.size()) {
    const auto [first, afterFirst] = codePointAt(text, i);
    if (!isWordStart(first)) {
      i = afterFirst;
      continue;
    }
    qsizetype end = afterFirst;
    int rest = 0;
    while (rest < 40 && end < text.size()) {
      const auto [cp, next] = codePointAt(text, end);
      if (!isWordRest(cp)) break;
      end = next;
      ++rest;
    }
    // "AI" has one character after its start and yields nothing. A word of 50 letters is taken as
    // 41, and the scan goes on with the other 9 as a new word. "3D-model" gives "D-model", as a
    // digit cannot start a word.
    if (rest >= 2) {
      counter.addScriptWord(text.sliced(i, end - i));
      i = end;
    } else {
      i = afterFirst;
    }
  }
}

}  // namespace

QStringList LectureVocab::extractTerms(const QString& text) {
  // One counter serves both scans, so ideograph terms and script words compete for the same
  // kMaxTerms places by count.
  TermCounter counter;
  scanIdeographRuns(text, counter);
  scanScriptWords(text, counter);
  return counter.top(kMaxTerms);
}

// Blank terms are skipped, and without a name or terms the content is empty. The number of terms
// is not limited here.
QString LectureVocab::vocabFile(const std::optional<QString>& courseName, const QStringList& terms) {
  QString content;
  const QString name = courseName ? trimText(*courseName) : QString();
  if (!name.isEmpty()) content += name + u'\n';
  for (const QString& term : terms) {
    const QString t = trimText(term);
    if (!t.isEmpty()) content += t + u'\n';
  }
  return content;
}

QString LectureVocab::buildPrompt(const std::optional<QString>& courseName, const std::optional<QString>& sttCode,
                                  const QString& context, const QStringList& terms) {
  return buildPrompt(AiPrompts::forSttCode(sttCode), courseName, context, terms);
}

QString LectureVocab::buildPrompt(const AiPrompts& prompts, const std::optional<QString>& courseName,
                                  const QString& context, const QStringList& terms) {
  const QString name = courseName ? trimText(*courseName) : QString();
  const QString ctx = trimText(context);
  QStringList words;
  for (const QString& term : terms) {
    // Counts the words kept so far, so blank terms do not use up places.
    if (words.size() >= kMaxPromptTerms) break;
    const QString t = trimText(term);
    if (!t.isEmpty()) words.append(t);
  }
  bool withCourse = !name.isEmpty();
  const QString courseLine = withCourse ? prompts.call(QStringLiteral("sttCourse"), {{QStringLiteral("name"), name}})
                                        : QString();
  const QString listSep = prompts.call(QStringLiteral("listSep"));

  // Captures by reference: each call renders the current state of words and withCourse, which the
  // steps below shrink between calls. An empty part leaves no line behind.
  const auto render = [&] {
    QString out;
    if (!ctx.isEmpty()) out += ctx + u'\n';
    if (withCourse) out += courseLine + u'\n';
    if (!words.isEmpty()) {
      out += prompts.call(QStringLiteral("sttTerms"), {{QStringLiteral("terms"), words.join(listSep)}}) + u'\n';
    }
    return trimText(out);
  };

  QString prompt = render();
  if (prompt.size() <= kMaxPromptLength) return prompt;
  // 80 words become 72, then 64 and so on. The min handles a remainder below eight, such as 5
  // going straight to 0, where the terms line disappears altogether.
  while (!words.isEmpty()) {
    words.resize(words.size() - std::min<qsizetype>(8, words.size()));
    prompt = render();
    if (prompt.size() <= kMaxPromptLength) return prompt;
  }
  if (withCourse) {
    withCourse = false;
    prompt = render();
  }
  // Reached with the terms and the course line already gone, so the context alone is too long. Its
  // end is kept, and trimming may make the result shorter than the limit.
  if (prompt.size() > kMaxPromptLength && !ctx.isEmpty()) return trimText(ctx.right(kMaxPromptLength));
  return prompt;
}

// "/rec/a.wav" gives "/rec/a_vocab.txt". The match is case-sensitive, so "a.WAV" gives none.
std::optional<QString> LectureVocab::vocabPathFor(const QString& recordingPath) {
  static const QString wav = QStringLiteral(".wav");
  if (!recordingPath.endsWith(wav, Qt::CaseSensitive)) return std::nullopt;
  return recordingPath.chopped(wav.size()) + QStringLiteral("_vocab.txt");
}

namespace {

// The shared pointer is taken by value, so the coroutine's frame keeps the database alive across
// each co_await while the table references are in use. An unknown course leaves the name unset,
// and its books are still queried.
QCoro::Task<CourseVocabSource> readCourseVocab(std::shared_ptr<AppDatabase> database, qint64 courseId) {
  CourseVocabSource source;
  CoursesTable& courses = database->courses();
  const SelectQuery courseQuery(courses.id.equals(courseId));
  const std::optional<Course> course = co_await courses.getSingleOrNull(courseQuery);
  if (course) source.courseName = course->name();
  CourseBooksTable& books = database->courseBooks();
  const SelectQuery bookQuery(books.courseId.equals(courseId));
  const std::vector<CourseBook> rows = co_await books.select(bookQuery);
  for (const CourseBook& book : rows) source.materials.append(MaterialSource{book.localPath(), book.title()});
  co_return source;
}

}  // namespace

CourseVocabReader courseVocabReaderOf(std::shared_ptr<AppDatabase> database) {
  // The lambda is no coroutine itself; it passes a copy of the pointer on, so a started read does
  // not depend on the reader object staying alive.
  return [database](qint64 courseId) { return readCourseVocab(database, courseId); };
}

// The parameters are values because the coroutine may outlive the caller's statement when nobody
// awaits it.
QCoro::Task<void> loadLectureVocab(std::optional<QString> recordingPath, qint64 courseId,
                                   CourseVocabReader readCourse, LectureVocabCallback onLoaded,
                                   MaterialTextExtractor extractor) {
  try {
    auto reading = readCourse(courseId);
    const CourseVocabSource source = co_await std::move(reading);

    QList<MaterialSource> materials;
    for (const MaterialSource& material : source.materials) {
      if (!material.path.isEmpty()) materials.append(material);
    }
    auto extracting = extractor.extractMany(materials);
    QString text = co_await std::move(extracting);

    const QString name = source.courseName ? trimText(*source.courseName) : QString();
    // The name joins the text so that its words are counted too. The line break keeps its last
    // word from merging with the first word of the materials.
    if (!name.isEmpty()) text = name + u'\n' + text;
    const QStringList terms = LectureVocab::extractTerms(text);
    const std::optional<QString> shownName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);

    // Without a usable path the file is skipped, but onLoaded still gets the terms.
    if (recordingPath && !trimText(*recordingPath).isEmpty()) {
      if (const auto vocabPath = LectureVocab::vocabPathFor(*recordingPath)) {
        // QSaveFile writes to a temporary file and replaces the target at commit, so a failed
        // write leaves an earlier vocabulary file intact.
        QSaveFile file(*vocabPath);
        if (!file.open(QIODevice::WriteOnly)) co_return;
        file.write(LectureVocab::vocabFile(shownName, terms).toUtf8());
        if (!file.commit()) co_return;
      }
    }
    // Runs after the file is committed, so a receiver can rely on it when the path ends in ".wav".
    // An exception thrown by the callback is swallowed below as well.
    onLoaded(shownName, terms);
  } catch (...) {
    // The vocabulary is a help for recognition, never a reason to disturb the recording.
  }
}
