#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One step of the utterance splitter.
struct SplitResult {
  QStringList finals;             // the new lines of this step, in order
  QString draft;                  // the draft after this step
  std::optional<QString> attach;  // text to append to the line emitted last before this step

  friend bool operator==(const SplitResult&, const SplitResult&) = default;
};

// Turns the growing, revisable text of a recogniser that reports partial results into sentence-sized
// lines. Every update repeats the whole text of the current listen cycle; the splitter keeps what is not
// yet a line as a draft, cuts complete sentences off it when it grows past the chosen line length, joins
// short fragments to the neighbouring line and recognises repeats after a restart, so that no sentence
// is emitted twice. Lengths count UTF-16 code units. Pure text processing; not thread-safe.
class UtteranceSplitter {
 public:
  // Takes the recogniser's current text of this listen cycle; maxChars is the chosen line length (80,
  // 120 or 200). White space only leaves everything as it is.
  SplitResult ingest(const QString& text, int maxChars);

  // The trimmed draft as the only final (none when empty); then everything is reset.
  SplitResult flush();

  // Forgets the draft, the last input, the carried text and the emitted lines.
  void reset();

  // The recogniser restarted: the next text is compared with the emitted lines and the draft instead of
  // the previous partial text.
  void beginNewCycle();

  // Cuts every complete sentence off the draft now.
  SplitResult forceSplitComplete();

  // The trimmed text has a stable sentence end.
  bool draftHasCompleteSentence(const QString& text) const;

 private:
  void absorb(const QString& text);
  SplitResult cut(bool force, int maxChars);
  void placePiece(const QString& piece, SplitResult& result);

  bool isRestartPrefix(const QString& s) const;
  bool isStaleOldSession(const QString& s) const;
  std::optional<QString> fuzzyStripAll(const QString& text) const;
  QString stripEmitted(const QString& text) const;
  QString mergeHold(const QString& a, const QString& b);
  bool isNearDupe(const QString& piece) const;

  // An emitted line with the forms the repeat checks compare against, computed once per change.
  struct EmittedLine {
    explicit EmittedLine(QString line);
    QString text;
    QString trimmed;
    QString norm;
    QString tail;  // the last 32 units of the trimmed line, trimmed
  };
  void appendEmitted(const QString& line);
  void replaceLastEmitted(const QString& line);

  QString draft_;
  QString lastInput_;
  std::optional<QString> carry_;
  std::vector<EmittedLine> emitted_;
};
