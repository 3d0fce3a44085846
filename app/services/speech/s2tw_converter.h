#pragma once

#include "core/app_error.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// Turns Simplified Chinese into Traditional Chinese as written in Taiwan, with Taiwan's vocabulary.
//
// The dictionary has three sections applied one after the other, each by greedy longest match from left
// to right: S (Simplified to Traditional characters and phrases), P (phrases of Taiwan) and V (variant
// characters of Taiwan). Lengths and positions count UTF-16 code units. The converter is immutable and
// may be shared freely once built.
class S2twConverter {
 public:
  // The converter of the run, built from the asset "assets/opencc/s2twp.txt". The first call reads and
  // parses the asset on a background thread; every call, then and later, waits for that same result, in
  // success or failure (S2twLoadError), for the rest of the run.
  // Called from the UI thread.
  static QCoro::Task<std::shared_ptr<const S2twConverter>> load();

  // Builds the three sections from the dictionary text:
  //  - lines end at every "\n"; a "\r" before it stays part of the line;
  //  - a line of exactly two code units "#S", "#P" or "#V" switches the current section (S at first);
  //    any other two-unit line beginning with "#" is ignored and keeps the section;
  //  - a line whose first tab stands at position 1 or later is an entry: key before the tab, value the
  //    whole rest of the line (further tabs included); a later entry replaces an earlier one with the
  //    same key in the same section;
  //  - every other line is ignored.
  static S2twConverter parse(const QString& text);

  // V applied to (P applied to (S applied to text)).
  QString convert(QStringView text) const;

 private:
  // One section: a map from key to value and an index of the key lengths that start with each code
  // unit, so a lookup at a position only tries the lengths that can match there.
  class Dictionary {
   public:
    void insert(QStringView key, QStringView value);
    QString apply(QStringView text) const;
    qsizetype longestKeyLength() const { return longest_; }

   private:
    static constexpr qsizetype kMaskedLengths = 64;
    std::uint64_t lengthMask(char16_t first) const;

    QHash<QStringView, QStringView> entries_;
    // Bit n-1 set: some key of length n (1 to 64) begins with that code unit. Pages of 256 code units,
    // allocated when a key begins inside them.
    std::vector<std::vector<std::uint64_t>> pages_ = std::vector<std::vector<std::uint64_t>>(256);
    qsizetype longest_ = 0;
  };

  // The dictionary text; every key and value is a view into it.
  QString source_;
  Dictionary s_;
  Dictionary p_;
  Dictionary v_;
};

// The dictionary asset is missing, unreadable or could not be parsed.
class S2twLoadError : public AppError {
 public:
  using AppError::AppError;
};

// Loads one dictionary file at most once: the first `load` starts reading and parsing it on a background
// thread, and every `load` of this loader awaits that one pending result. `S2twConverter::load` keeps
// one of these for the asset for the whole run.
class S2twConverterLoader {
 public:
  explicit S2twConverterLoader(QString path);

  QCoro::Task<std::shared_ptr<const S2twConverter>> load();

 private:
  struct Outcome {
    std::shared_ptr<const S2twConverter> converter;
    QString error;
  };

  QString path_;
  std::optional<QFuture<Outcome>> pending_;
};
