/*
 * Converts text by replacing dictionary phrases in three passes, each reading the output of the
 * one before. The dictionaries come from one tab-separated text that `parse` splits into sections.
 * A loader reads that text once on a pool thread and shares the finished converter, or the error,
 * with each caller.
 */
#include "services/speech/s2tw_converter.h"

#include "core/assets/app_assets.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <bit>

// The key must not be empty, which `parse` ensures. Besides the entry, a bit is kept per first
// code unit and key length: a three-unit key starting with U+4E2D sets bit 2 in slot 0x2D of page
// 0x4E. Pages are filled on first use. A key beyond the masked lengths sets no bit but still
// raises `longest_`, which is how `apply` knows to try it.
void S2twConverter::Dictionary::insert(QStringView key, QStringView value) {
  entries_.insert(key, value);
  longest_ = std::max(longest_, key.size());
  const char16_t first = key.front().unicode();
  auto& page = pages_[first >> 8];
  if (page.empty()) page.assign(256, 0);
  if (key.size() <= kMaskedLengths) page[first & 0xFF] |= std::uint64_t{1} << (key.size() - 1);
}

std::uint64_t S2twConverter::Dictionary::lengthMask(char16_t first) const {
  const auto& page = pages_[first >> 8];
  return page.empty() ? 0 : page[first & 0xFF];
}

// Takes the longest key that matches at each position and moves past it, so replaced text is not
// looked at again within the same pass.
QString S2twConverter::Dictionary::apply(QStringView text) const {
  if (entries_.isEmpty()) return text.toString();
  QString out;
  out.reserve(text.size() + text.size() / 8);
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    const qsizetype limit = std::min(n - i, longest_);
    qsizetype matched = 0;
    // Keys longer than the masked lengths are rare; they are simply tried one length after another.
    for (qsizetype length = limit; length > kMaskedLengths; --length) {
      const auto found = entries_.constFind(text.sliced(i, length));
      if (found != entries_.cend()) {
        out.append(found.value());
        matched = length;
        break;
      }
    }
    if (matched == 0) {
      std::uint64_t mask = lengthMask(text[i].unicode());
      // Drops lengths that would run past the end of the text. With a limit of 3 the mask is cut
      // by binary 111, leaving lengths 1 to 3.
      if (limit < kMaskedLengths) mask &= (std::uint64_t{1} << limit) - 1;
      // A set bit says only that some key with this first unit has that length, so the lookup
      // still decides. For mask 1010 it tries 4 units, clears that bit, then tries 2.
      while (mask != 0) {
        const int length = std::bit_width(mask);  // the longest remaining candidate
        const auto found = entries_.constFind(text.sliced(i, length));
        if (found != entries_.cend()) {
          out.append(found.value());
          matched = length;
          break;
        }
        mask &= ~(std::uint64_t{1} << (length - 1));
      }
    }
    if (matched == 0) {
      // Without a match one code unit is copied unchanged, so a surrogate pair may take two turns.
      out.append(text[i]);
      matched = 1;
    }
    i += matched;
  }
  return out;
}

S2twConverter S2twConverter::parse(const QString& text) {
  S2twConverter converter;
  converter.source_ = text;
  // The views are cut from the converter's own copy of the text, not from the caller's string.
  const QStringView source(converter.source_);
  Dictionary* section = &converter.s_;
  qsizetype start = 0;
  // With no final newline, `end` becomes the size and `start` one more, which ends the loop after
  // the last line.
  while (start <= source.size()) {
    qsizetype end = source.indexOf(u'\n', start);
    if (end < 0) end = source.size();
    const QStringView line = source.sliced(start, end - start);
    start = end + 1;

    if (line.size() == 2 && line[0] == u'#') {
      switch (line[1].unicode()) {
        case u'S': section = &converter.s_; break;
        case u'P': section = &converter.p_; break;
        case u'V': section = &converter.v_; break;
        default: break;
      }
      continue;
    }
    const qsizetype tab = line.indexOf(u'\t');
    // Lines without a tab or with an empty key are skipped. An empty value is kept and deletes its
    // key from the text.
    if (tab >= 1) section->insert(line.first(tab), line.sliced(tab + 1));
  }
  return converter;
}

QString S2twConverter::convert(QStringView text) const {
  return v_.apply(p_.apply(s_.apply(text)));
}

QCoro::Task<std::shared_ptr<const S2twConverter>> S2twConverter::load() {
  // Created once and never destroyed, so no pending result is torn down while the run ends.
  static auto* const loader = new S2twConverterLoader(AppAssets::path(QStringLiteral("opencc/s2twp.txt")));
  co_return co_await loader->load();
}

S2twConverterLoader::S2twConverterLoader(QString path) : path_(std::move(path)) {}

QCoro::Task<std::shared_ptr<const S2twConverter>> S2twConverterLoader::load() {
  // The future is kept, so later calls await the same result and the file is read once. A failure
  // is kept too: each later call throws it again without another attempt.
  if (!pending_) {
    pending_ = QtConcurrent::run([path = path_]() -> Outcome {
      try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
          return {nullptr, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
          return {nullptr, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
        }
        return {std::make_shared<const S2twConverter>(S2twConverter::parse(QString::fromUtf8(bytes))), {}};
      } catch (const std::exception& error) {
        return {nullptr, QStringLiteral("cannot parse %1: %2").arg(path, QString::fromUtf8(error.what()))};
      }
    });
  }
  const QFuture<Outcome> pending = *pending_;
  const Outcome outcome = co_await pending;
  if (!outcome.converter) throw S2twLoadError(outcome.error.toStdString());
  co_return outcome.converter;
}
