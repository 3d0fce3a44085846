// Extracting text from a 10 MB PDF and a 5 MB docx: time per file (benchmark) and the peak memory of
// one extraction, measured in a child process so that nothing else the process holds is counted. The
// docx is also set beside its floor, reading the file and inflating its document part ("ratio").

#include "services/ai/materials/material_text_extractor.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <random>

namespace {

QTemporaryDir& workDir() {
  static QTemporaryDir dir;
  return dir;
}

QStringList vocabulary(std::mt19937& random) {
  std::uniform_int_distribution<int> length(3, 10);
  std::uniform_int_distribution<int> letter('a', 'z');
  QStringList words;
  for (int i = 0; i < 5000; ++i) {
    QString word;
    for (int n = length(random); n > 0; --n) word += QChar(letter(random));
    words.append(word);
  }
  return words;
}

QString sentence(std::mt19937& random, const QStringList& words, int count) {
  std::uniform_int_distribution<int> pick(0, int(words.size()) - 1);
  QStringList picked;
  for (int i = 0; i < count; ++i) picked.append(words[pick(random)]);
  return picked.join(u' ');
}

// Pages of uncompressed text objects between binary streams (as images and fonts would be), about
// half and half, up to `targetBytes`.
QString writePdf(qint64 targetBytes) {
  std::mt19937 random(1);
  const QStringList words = vocabulary(random);
  std::uniform_int_distribution<int> byte(0, 255);
  QByteArray pdf = "%PDF-1.4\n";
  for (int object = 1; pdf.size() < targetBytes; ++object) {
    QByteArray stream;
    if (object % 2 == 1) {
      for (int line = 0; line < 40; ++line) {
        stream += "BT /F1 11 Tf 72 " + QByteArray::number(760 - line * 18) + " Td (" +
                  sentence(random, words, 9).toLatin1() + ") Tj ET\n";
      }
    } else {
      for (int i = 0; i < 16000; ++i) stream += char(byte(random));
    }
    pdf += QByteArray::number(object) + " 0 obj << /Length " + QByteArray::number(stream.size()) +
           " >>\nstream\n" + stream + "\nendstream endobj\n";
  }
  pdf += "trailer << /Info << /Title (Benchmark lecture notes) >> >>\n%%EOF\n";
  const QString path = workDir().filePath(QStringLiteral("lecture.pdf"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) std::abort();
  file.write(pdf);
  return path;
}

QByteArray documentXml(int paragraphs) {
  std::mt19937 random(2);
  const QStringList words = vocabulary(random);
  QString xml = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
      "wordprocessingml/2006/main\"><w:body>");
  for (int i = 0; i < paragraphs; ++i) {
    xml += QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>") +
           sentence(random, words, 4) + QStringLiteral("</w:t></w:r><w:r><w:t xml:space=\"preserve\"> ") +
           sentence(random, words, 14) + QStringLiteral(" &amp; ") + sentence(random, words, 6) +
           QStringLiteral("</w:t></w:r></w:p>");
  }
  xml += QStringLiteral("</w:body></w:document>");
  return xml.toUtf8();
}

QString writeDocx(const QString& name, int paragraphs) {
  const QString path = workDir().filePath(name);
  QuaZip zip(path);
  if (!zip.open(QuaZip::mdCreate)) std::abort();
  QuaZipFile file(&zip);
  if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("word/document.xml")))) std::abort();
  file.write(documentXml(paragraphs));
  file.close();
  zip.close();
  return path;
}

// A docx of about `targetBytes` on disk: sized once from a sample, then written.
QString writeDocxOfSize(qint64 targetBytes) {
  const int sample = 2000;
  const qint64 sampleSize = QFileInfo(writeDocx(QStringLiteral("sample.docx"), sample)).size();
  return writeDocx(QStringLiteral("lecture.docx"), int(sample * targetBytes / sampleSize));
}

const QString& pdfPath() {
  static const QString path = writePdf(10 * 1000 * 1000);
  return path;
}

const QString& docxPath() {
  static const QString path = writeDocxOfSize(5 * 1000 * 1000);
  return path;
}

// Peak resident memory (MiB) of a child process that runs `work` once.
template <typename Work>
double childPeakMiB(Work work) {
  const pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void reportPeak(benchmark::State& state, const QString& path) {
  const double baseline = childPeakMiB([] {});
  const double peak = childPeakMiB([&] {
    benchmark::DoNotOptimize(MaterialTextExtractor::extractFileNow(path, QStringLiteral("Bench"), 12000));
  });
  state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
  state.counters["peak_MiB"] = peak;
  state.counters["peak_over_idle_MiB"] = peak - baseline;
}

void BM_ExtractPdf10MB(benchmark::State& state) {
  const QString& path = pdfPath();
  reportPeak(state, path);
  for (auto _ : state) {
    benchmark::DoNotOptimize(MaterialTextExtractor::extractFileNow(path, QStringLiteral("Bench"), 12000));
  }
}

// Processor time of the calling thread so far.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Reads the file and inflates word/document.xml in 256 KiB pieces, verifying its check sum; yields the
// number of bytes inflated.
qint64 inflateDocument(const QString& path) {
  QFile input(path);
  if (!input.open(QIODevice::ReadOnly)) std::abort();
  QBuffer buffer;
  buffer.setData(input.readAll());
  QuaZip zip(&buffer);
  if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(QStringLiteral("word/document.xml"))) std::abort();
  QuaZipFile file(&zip);
  if (!file.open(QIODevice::ReadOnly)) std::abort();
  QByteArray chunk(256 * 1024, Qt::Uninitialized);
  qint64 total = 0;
  for (qint64 got = file.read(chunk.data(), chunk.size()); got > 0; got = file.read(chunk.data(), chunk.size())) {
    total += got;
  }
  file.close();
  if (file.getZipError() != UNZ_OK) std::abort();
  return total;
}

void BM_ExtractDocx5MB(benchmark::State& state) {
  const QString& path = docxPath();
  reportPeak(state, path);
  QuaZip zip(path);
  if (zip.open(QuaZip::mdUnzip)) {
    qint64 unpacked = 0;
    for (const QuaZipFileInfo64& info : zip.getFileInfoList64()) unpacked += qint64(info.uncompressedSize);
    state.counters["unpacked_MB"] = double(unpacked) / 1e6;
  }
  QElapsedTimer timer;
  timer.start();
  double cpuStart = threadCpuMs();
  for (auto _ : state) {
    benchmark::DoNotOptimize(MaterialTextExtractor::extractFileNow(path, QStringLiteral("Bench"), 12000));
  }
  const double extractMs = double(timer.nsecsElapsed()) / 1e6;
  const double extractCpuMs = threadCpuMs() - cpuStart;
  // The floor: reading the file and inflating its document part once, the least any reader that must see
  // the whole part (its check sum decides whether it is read at all) has to do.
  timer.restart();
  cpuStart = threadCpuMs();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) benchmark::DoNotOptimize(inflateDocument(path));
  const double floorMs = double(timer.nsecsElapsed()) / 1e6;
  const double floorCpuMs = threadCpuMs() - cpuStart;
  if (state.iterations() > 0) {
    state.counters["inflate_floor_ms"] = floorMs / double(state.iterations());
    state.counters["ratio"] = extractMs / floorMs;
    // On a loaded machine the processor time of both is the steadier comparison.
    state.counters["cpu_ratio"] = extractCpuMs / floorCpuMs;
  }
}

BENCHMARK(BM_ExtractPdf10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractDocx5MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
