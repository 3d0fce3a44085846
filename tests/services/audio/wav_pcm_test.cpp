// The WAV format of app PCM: header bytes, parsing of odd, lying and foreign headers, inspection of
// files, joining with gaps and splitting into 60-second pieces.

#include "services/audio/wav_pcm.h"

#include "services/audio/pcm_tee_writer.h"

#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <limits>

#include <unistd.h>

using test_support::awaitTask;
using test_support::dataChunk;
using test_support::fmtChunk;
using test_support::pcmPattern;
using test_support::readBytes;
using test_support::riffFile;
using test_support::wavBytes;
using test_support::writeBytes;

namespace {

// Reads four bytes from `offset` with no bounds check, so the caller must have at least `offset +
// 4` bytes. In the 44-byte header, offset 4 holds the RIFF size and offset 40 the data size.
quint32 u32At(const QByteArray& bytes, int offset) { return qFromLittleEndian<quint32>(bytes.constData() + offset); }

}  // namespace

TEST(WavPcmHeader, IsTheCanonicalHeaderOfAppPcm) {
  // Spelled out byte by byte instead of built with the code under test. Numbers are stored low
  // byte first: 1000 + 36 = 1036 is 0x040c, so the file has 0c 04 00 00.
  const QByteArray expected = QByteArray::fromHex(
      "52494646"   // RIFF
      "0c040000"   // 1000 + 36
      "57415645"   // WAVE
      "666d7420"   // "fmt "
      "10000000"   // 16
      "0100" "0100"  // PCM, mono
      "803e0000"   // 16000
      "007d0000"   // 32000
      "0200" "1000"  // block align 2, 16 bits
      "64617461"   // data
      "e8030000");  // 1000
  EXPECT_EQ(WavPcm::header(1000), expected);
}

// The RIFF size counts the 36 header bytes that follow it plus the samples, so it fills up before
// the data size does. That puts the limit at 0xFFFFFFFF - 36 = 4,294,967,259 bytes of samples.
TEST(WavPcmHeader, DescribesUpToTheLargestSizeItsFieldsHoldAndRefusesMore) {
  const QByteArray largest = WavPcm::header(WavPcm::maxDataBytes);
  EXPECT_EQ(u32At(largest, 4), 0xFFFFFFFFu);
  EXPECT_EQ(u32At(largest, 40), 0xFFFFFFFFu - 36);
  // One byte more would need a RIFF size of 2^32, which a 32-bit field would store as 0.
  EXPECT_THROW(WavPcm::header(WavPcm::maxDataBytes + 1), std::invalid_argument);
  EXPECT_THROW(WavPcm::header(-1), std::invalid_argument);
}

// One header to parse and the facts expected from it. `fileLength` is separate from `bytes`
// because the parser is given the head of a file and the file's full length, so a case can stand
// for a file of megabytes without building it.
struct ParseCase {
  const char* name;
  QByteArray bytes;
  qint64 fileLength;  // -1: the bytes' own length
  // Empty when the parser must refuse the bytes.
  std::optional<WavInfo> expected;
};

class WavPcmParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(WavPcmParse, ReadsTheFactsOfTheHeader) {
  const ParseCase& c = GetParam();
  // A negative length means that `bytes` is the whole file; any other value is handed on as the
  // length of a longer or shorter one.
  const qint64 length = c.fileLength < 0 ? c.bytes.size() : c.fileLength;
  EXPECT_EQ(WavPcm::parseInfo(c.bytes, length), c.expected);
}

namespace {

// The values run: sample rate, channels, bits per sample, format tag, data offset, data bytes.
// `fmtChunk` takes them in another order (format tag, channels, rate, bits), so take care when
// copying from one to the other.
WavInfo appInfo(qint64 dataOffset, qint64 dataBytes) { return {16000, 1, 16, 1, dataOffset, dataBytes}; }

std::vector<ParseCase> parseCases() {
  const QByteArray thousand = pcmPattern(1000);
  std::vector<ParseCase> cases;
  cases.push_back({"canonical", WavPcm::header(1000) + thousand, -1, appInfo(44, 1000)});
  // Data may begin exactly at the end of the file: offset 44 in a file of 44 bytes is a valid
  // recording without samples. The last case, with a length of 40, is the other side of this
  // limit.
  cases.push_back({"empty data", WavPcm::header(0), -1, appInfo(44, 0)});
  // One byte short of the smallest header.
  cases.push_back({"43 bytes", WavPcm::header(0).left(43), -1, std::nullopt});
  // A capture whose header was never patched holds every byte after the header.
  cases.push_back({"unpatched size over 3,200,000 bytes", WavPcm::header(0), 44 + 3200000, appInfo(44, 3200000)});
  // The claimed size is cut to what the file holds: 1044 bytes in all, less the offset of 44,
  // leaves 1000.
  cases.push_back({"header claims more than the file", WavPcm::header(10000000) + thousand, -1, appInfo(44, 1000)});
  // Chunks are padded to an even length, and the size field leaves the pad byte out. The offset is
  // 12 (RIFF header) + 24 (fmt) + 8 + 3 + 1 (odd chunk and pad) + 8 (data header) = 56. Without
  // the pad the parser would look for the data chunk one byte early.
  cases.push_back({"odd chunk with its pad byte",
                   riffFile({fmtChunk(1, 1, 16000, 16), {"odd ", "abc", std::nullopt}, dataChunk(thousand)}), -1,
                   appInfo(56, 1000)});
  // The parser must walk the chunks instead of expecting fmt at byte 12. Here the offset is 12 +
  // (8 + 22) + 24 + 8 = 74.
  cases.push_back({"LIST chunk before fmt",
                   riffFile({{"LIST", QByteArray("INFOISFT") + QByteArray(14, 'x'), std::nullopt},
                             fmtChunk(1, 1, 16000, 16), dataChunk(thousand)}),
                   -1, appInfo(74, 1000)});
  // A foreign format is still parsed and reported as it is; deciding whether it suits the app is
  // left to `matchesAppPcm`.
  cases.push_back({"48 kHz stereo", wavBytes(thousand, 48000, 2), -1, WavInfo{48000, 2, 16, 1, 44, 1000}});
  // The offset counts both fmt chunks: 12 + 24 + 24 + 8 = 68.
  cases.push_back({"later fmt overrides earlier",
                   riffFile({fmtChunk(1, 2, 48000, 16), fmtChunk(1, 1, 16000, 16), dataChunk(thousand)}), -1,
                   appInfo(68, 1000)});
  // A fmt chunk of 18 bytes instead of 16: the first 16 are read and the rest skipped by the
  // chunk's own size, so the data begins at 12 + 8 + 18 + 8 = 46.
  cases.push_back({"fmt with extension bytes", riffFile({{"fmt ", fmtChunk(3, 1, 16000, 32).body + QByteArray(2, '\0'), std::nullopt}, dataChunk(thousand)}), -1,
                   WavInfo{16000, 1, 32, 3, 46, 1000}});
  cases.push_back({"not RIFF", "RIFX" + wavBytes(thousand).mid(4), -1, std::nullopt});
  cases.push_back({"not WAVE", wavBytes(thousand).left(8) + "AVI " + wavBytes(thousand).mid(12), -1, std::nullopt});
  cases.push_back({"no data chunk", riffFile({fmtChunk(1, 1, 16000, 16), {"junk", thousand, std::nullopt}}), -1, std::nullopt});
  cases.push_back({"no fmt chunk", riffFile({{"junk", QByteArray(16, 'x'), std::nullopt}, dataChunk(thousand)}), -1, std::nullopt});
  // The body is a valid format, so the refusal comes from the id alone.
  cases.push_back({"chunk ids are case-sensitive", riffFile({{"FMT ", fmtChunk(1, 1, 16000, 16).body, std::nullopt}, dataChunk(thousand)}), -1, std::nullopt});
  // The header puts the samples at 44, but the file is said to end at 40.
  cases.push_back({"data begins past the end of the file", WavPcm::header(0), 40, std::nullopt});
  return cases;
}

}  // namespace

// GoogleTest accepts letters, digits and underscores in these names, so other characters become
// underscores: "43 bytes" turns into "43_bytes". The names must stay unique after that, so two
// labels may not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Cases, WavPcmParse, ::testing::ValuesIn(parseCases()), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    // The cast is needed because `std::isalnum` is undefined for negative values, which a plain
    // `char` can hold.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

TEST(WavPcmInfo, DurationUsesTheAppByteRateAndAppPcmNeedsAllFourValues) {
  EXPECT_EQ(appInfo(44, 3200000).durationMs(), 100000);
  // 32 bytes make a millisecond, and a started one is dropped: 31 / 32 gives 0.
  EXPECT_EQ(appInfo(44, 31).durationMs(), 0);
  EXPECT_EQ(appInfo(44, 0).durationMs(), 0);
  // The duration divides by the app's 32,000 bytes a second whatever the format: 64,000 bytes give
  // 2000 ms, although stereo at 48 kHz would play them in a third of a second.
  EXPECT_EQ((WavInfo{48000, 2, 16, 1, 44, 64000}).durationMs(), 2000);
  // The amount of data plays no part in the match. Each line below changes one of the four values
  // and leaves the other three right.
  EXPECT_TRUE(appInfo(44, 0).matchesAppPcm());
  EXPECT_FALSE((WavInfo{16000, 1, 16, 3, 44, 0}).matchesAppPcm());
  EXPECT_FALSE((WavInfo{16000, 1, 8, 1, 44, 0}).matchesAppPcm());
  EXPECT_FALSE((WavInfo{16000, 2, 16, 1, 44, 0}).matchesAppPcm());
  EXPECT_FALSE((WavInfo{44100, 1, 16, 1, 44, 0}).matchesAppPcm());
}

class WavPcmFiles : public test_support::TempDirTest {
 protected:
  // Uses EXPECT because an ASSERT returns without a value and so cannot stand in a function that
  // returns the path. A failed write is reported, but the test goes on.
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = tempPath(name);
    EXPECT_TRUE(writeBytes(path, bytes));
    return path;
  }
  QString appWav(const QString& name, const QByteArray& samples) { return write(name, wavBytes(samples)); }
};

TEST_F(WavPcmFiles, InspectionReadsTheHeaderRegionOfRealFiles) {
  EXPECT_EQ(WavPcm::inspectFileNow(tempPath("missing.wav")), std::nullopt);
  EXPECT_EQ(WavPcm::inspectFileNow(tempPath()), std::nullopt);  // a folder
  EXPECT_EQ(WavPcm::inspectFileNow(write("43.wav", WavPcm::header(0).left(43))), std::nullopt);
  const auto empty = WavPcm::inspectFileNow(write("44.wav", WavPcm::header(0)));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->dataBytes, 0);
  EXPECT_EQ(empty->durationMs(), 0);

  // A capture cut off before its header was patched.
  const auto unpatched = awaitTask(WavPcm::inspectFile(write("unpatched.wav", WavPcm::header(0) + QByteArray(3200000, '\1'))));
  ASSERT_TRUE(unpatched);
  EXPECT_EQ(unpatched->dataBytes, 3200000);
  EXPECT_EQ(unpatched->durationMs(), 100000);

  // The format and data chunks must begin within the first 256 bytes.
  const QByteArray list = QByteArray("INFO") + QByteArray(300, 'x');
  const QString late = write("late.wav", riffFile({{"LIST", list, std::nullopt}, fmtChunk(1, 1, 16000, 16), dataChunk(pcmPattern(100))}));
  // The LIST chunk takes 8 + 304 bytes, so fmt begins at 12 + 312 = 324, beyond the region that
  // inspection reads. The next line gives the parser the whole file to show that the header itself
  // is valid.
  EXPECT_EQ(WavPcm::inspectFileNow(late), std::nullopt);
  EXPECT_TRUE(WavPcm::parseInfo(readBytes(late), QFileInfo(late).size()));
}

TEST_F(WavPcmFiles, WriteFileWritesHeaderAndSamplesReplacingAnOldFile) {
  // The old file is longer than the new one (5000 bytes against 44 + 320 = 364), so a write that
  // did not cut it would leave a tail behind.
  const QString path = write("window.wav", QByteArray(5000, 'x'));
  const QByteArray samples = pcmPattern(320);
  awaitTask(WavPcm::writeFile(path, samples));
  EXPECT_EQ(readBytes(path), WavPcm::header(320) + samples);
  // `writeFile` does not create missing folders, unlike the join and the split, whose tests below
  // write into folders that do not exist yet.
  EXPECT_THROW(awaitTask(WavPcm::writeFile(tempPath("no/such/folder/w.wav"), samples)), AudioFileError);
  // Handlers of the project's own errors (the screens' failure texts) get it with the path it names.
  try {
    awaitTask(WavPcm::writeFile(tempPath("no/such/folder/w.wav"), samples));
    ADD_FAILURE() << "the write went ahead";
  } catch (const AppError& error) {
    EXPECT_TRUE(error.message().startsWith(QStringLiteral("Could not create ") + tempPath("no/such/folder/w.wav")))
        << error.message().toStdString();
  }
}

TEST_F(WavPcmFiles, SplitKeepsARecordingOfUpToSixtySecondsWhole) {
  // 1,920,000 bytes are exactly 60 seconds at 32,000 bytes a second: the limit itself still counts
  // as whole.
  const QString exact = appWav("exact.wav", pcmPattern(1920000));
  const QString outDir = tempPath("pieces");
  const auto chunks = awaitTask(WavPcm::splitForStt(exact, outDir));
  // A piece is its path, its start and its duration in milliseconds. An uncut recording is
  // returned under its own path, so a caller that deletes the pieces afterwards would delete the
  // source.
  EXPECT_EQ(chunks, (QList<WavChunk>{{exact, 0, 60000}}));
  EXPECT_FALSE(QFileInfo::exists(outDir));

  // No info, foreign format, no data: the input as one piece.
  const QString garbage = write("garbage.wav", QByteArray(100, 'g'));
  EXPECT_EQ(awaitTask(WavPcm::splitForStt(garbage, outDir)), (QList<WavChunk>{{garbage, 0, 0}}));
  const QString stereo = write("stereo.wav", wavBytes(pcmPattern(4000000), 48000, 2));
  // 4,000,000 / 32 = 125,000 ms is well over a minute, yet a foreign format is passed on uncut.
  EXPECT_EQ(awaitTask(WavPcm::splitForStt(stereo, outDir)), (QList<WavChunk>{{stereo, 0, 125000}}));
  const QString empty = appWav("empty.wav", {});
  EXPECT_EQ(awaitTask(WavPcm::splitForStt(empty, outDir)), (QList<WavChunk>{{empty, 0, 0}}));
  EXPECT_FALSE(QFileInfo::exists(outDir));
}

TEST_F(WavPcmFiles, SplitCutsSixtySecondPiecesWithExactSamples) {
  // 32 bytes over the limit, the smallest excess that still shows as a whole millisecond.
  const QByteArray samples = pcmPattern(1920032);  // 60,001 ms
  const QString source = appWav("long.wav", samples);
  const QString outDir = tempPath("deep/pieces");
  const auto chunks = awaitTask(WavPcm::splitForStt(source, outDir));
  // Pieces are numbered from 0 with four digits, so sorting them by name keeps their order. The
  // output folder is created along with its parent. ASSERT, because the lines below index both
  // pieces.
  ASSERT_EQ(chunks, (QList<WavChunk>{{outDir + "/stt_0000.wav", 0, 60000}, {outDir + "/stt_0001.wav", 60000, 1}}));
  EXPECT_EQ(readBytes(chunks[0].path), WavPcm::header(1920000) + samples.left(1920000));
  EXPECT_EQ(readBytes(chunks[1].path), WavPcm::header(32) + samples.mid(1920000));
}

TEST_F(WavPcmFiles, SplitReadsFromTheDataOffsetAndStopsAtTheEndOfALyingFile) {
  // An odd chunk moves the samples; the header claims far more than the file holds.
  const QByteArray samples = pcmPattern(2 * 1920000 + 6400);
  const QString source = write("odd.wav", riffFile({fmtChunk(1, 1, 16000, 16), {"odd ", "abc", std::nullopt},
                                                    dataChunk(samples, 50000000)}));
  const auto chunks = awaitTask(WavPcm::splitForStt(source, tempPath("pieces")));
  ASSERT_EQ(chunks.size(), 3);
  EXPECT_EQ(chunks[2].startMs, 120000);
  EXPECT_EQ(chunks[2].durationMs, 200);
  QByteArray joined;
  // Each piece carries a 44-byte header of its own. With those removed, the pieces must add up to
  // the source without a lost or doubled byte at the cuts.
  for (const WavChunk& chunk : chunks) joined += readBytes(chunk.path).mid(44);
  EXPECT_EQ(joined, samples);
}

TEST_F(WavPcmFiles, JoinAppendsFilesAndSilenceInOrderAndPatchesTheHeader) {
  // `a` sits at the same place within its pages in source and target (copied by the kernel), `b` does
  // not (copied through the buffer); each is longer than one block of its copy.
  const QByteArray a = pcmPattern(WavPcm::blockBytes + 1000, 1);
  const QByteArray b = pcmPattern(2 * WavPcm::blockBytes + 70000, 2);
  const QString pathA = appWav("a.wav", a);
  // An input with a LIST chunk: only its samples are copied.
  const QString pathB = write("b.wav", riffFile({{"LIST", "INFOabc", std::nullopt}, fmtChunk(1, 1, 16000, 16), dataChunk(b)}));
  const QString out = tempPath("joined/with/gaps.wav");
  // Gaps are in milliseconds at 32 bytes each: 1000 gives 32,000 zero bytes and 3 gives 96. A gap
  // of zero or less adds nothing. The target's folders are created.
  awaitTask(WavPcm::concatEntries({WavConcatEntry::file(pathA), WavConcatEntry::gap(1000), WavConcatEntry::file(pathB),
                                   WavConcatEntry::gap(0), WavConcatEntry::gap(-5), WavConcatEntry::gap(3)},
                                  out));
  const QByteArray expected = a + QByteArray(32000, '\0') + b + QByteArray(96, '\0');
  const QByteArray written = readBytes(out);
  EXPECT_EQ(written, WavPcm::header(expected.size()) + expected);
  EXPECT_EQ(u32At(written, 4), expected.size() + 36);

  const QString silence = tempPath("made/of/silence.wav");
  // Longer than one block of silence, and not a multiple of it.
  const qint64 silenceBytes = 70000 * 32;
  // These two checks guard the case itself: if the block size changed, 2,240,000 bytes might no
  // longer cover several whole blocks and a partial one.
  ASSERT_GT(silenceBytes, 2 * WavPcm::blockBytes);
  ASSERT_NE(silenceBytes % WavPcm::blockBytes, 0);
  awaitTask(WavPcm::concatEntries({WavConcatEntry::gap(70000)}, silence));
  EXPECT_EQ(readBytes(silence), WavPcm::header(silenceBytes) + QByteArray(silenceBytes, '\0'));

  const QString nothing = tempPath("nothing.wav");
  // An empty list is no error here; it gives a valid recording without samples.
  awaitTask(WavPcm::concatEntries({}, nothing));
  EXPECT_EQ(readBytes(nothing), WavPcm::header(0));

  const QString both = tempPath("both.wav");
  awaitTask(WavPcm::concatFiles({pathA, pathB}, both));
  EXPECT_EQ(readBytes(both), WavPcm::header(a.size() + b.size()) + a + b);
}

TEST_F(WavPcmFiles, JoinTakesOnlyWholeSamplesOfASourceCutOffMidSample) {
  // Samples 1, 2, 3 as 16-bit little-endian values.
  const QByteArray samples("\x01\x00\x02\x00\x03\x00", 6);
  // A capture that ended mid-sample before its header was patched: one stray byte after the samples.
  const QString cut = write("cut.wav", WavPcm::header(0) + samples + QByteArray(1, '\x7f'));
  const QString whole = appWav("whole.wav", samples);
  struct Case {
    const char* name;
    QList<WavConcatEntry> entries;
    QByteArray expected;
  };
  const QList<Case> cases = {
      {"file after the cut source", {WavConcatEntry::file(cut), WavConcatEntry::file(whole)}, samples + samples},
      {"silence after the cut source", {WavConcatEntry::file(cut), WavConcatEntry::gap(1)}, samples + QByteArray(32, '\0')},
      {"cut source last", {WavConcatEntry::file(whole), WavConcatEntry::file(cut)}, samples + samples},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString out = tempPath(QStringLiteral("joined.wav"));
    awaitTask(WavPcm::concatEntries(c.entries, out));
    // The declared size must leave the stray byte out too, also when the cut source comes last and
    // nothing after it would be shifted.
    EXPECT_EQ(readBytes(out), WavPcm::header(c.expected.size()) + c.expected);
  }
}

TEST_F(WavPcmFiles, JoinRefusesForeignInputsBeforeWritingAnything) {
  const QString app = appWav("app.wav", pcmPattern(640));
  const QString stereo = write("stereo.wav", wavBytes(pcmPattern(640), 48000, 2));
  // An existing output with known content shows that a refusal comes before the file is opened for
  // writing, which would empty it.
  const QString out = write("out.wav", "previous content");

  EXPECT_TRUE(awaitTask(WavPcm::canConcat({app, app})));
  // A join of files needs at least two; the line above shows that the same file may count twice.
  EXPECT_FALSE(awaitTask(WavPcm::canConcat({app})));
  EXPECT_FALSE(awaitTask(WavPcm::canConcat({app, stereo})));
  EXPECT_FALSE(awaitTask(WavPcm::canConcat({app, tempPath("missing.wav")})));

  auto expectIncompatible = [&](QCoro::Task<void> task) {
    try {
      awaitTask(std::move(task));
      ADD_FAILURE() << "the join went ahead";
    } catch (const WavPcmError& error) {
      EXPECT_EQ(error.reason(), WavPcmError::Reason::incompatibleFormat);
      EXPECT_EQ(error.message(), QStringLiteral("WAV 格式不相容，無法合併"));
    }
    EXPECT_EQ(readBytes(out), "previous content");
  };
  expectIncompatible(WavPcm::concatFiles({app}, out));
  expectIncompatible(WavPcm::concatFiles({app, stereo}, out));
  // The gap comes first, so a join that checked each entry only on reaching it would already have
  // written silence.
  expectIncompatible(WavPcm::concatEntries({WavConcatEntry::gap(100), WavConcatEntry::file(stereo)}, out));
  // An input that cannot be inspected is reported as an incompatible format, not as a file error.
  expectIncompatible(WavPcm::concatEntries({WavConcatEntry::file(tempPath("missing.wav"))}, out));
}

TEST_F(WavPcmFiles, JoinRefusesAnOutputThatIsOneOfItsInputs) {
  const QByteArray first = pcmPattern(6400, 1);
  const QByteArray second = pcmPattern(6400, 2);
  const QString pathA = appWav("a.wav", first);
  const QString pathB = appWav("b.wav", second);
  // A hard link is a second name for the same file, with a path that has nothing in common with
  // the first. Comparing paths, even resolved ones, would miss it, and opening the output would
  // destroy an input's samples.
  ASSERT_EQ(::link(QFile::encodeName(pathB).constData(), QFile::encodeName(tempPath("b-link.wav")).constData()), 0);
  // The folder must exist, since the system walks through `sub` to resolve `sub/../a.wav`.
  QDir().mkpath(tempPath("sub"));

  // The same file by its own name, through a relative detour, and by a second hard link.
  for (const QString& out : {pathA, tempPath("sub/../a.wav"), tempPath("b-link.wav")}) {
    SCOPED_TRACE(out.toStdString());
    try {
      awaitTask(WavPcm::concatFiles({pathA, pathB}, out));
      ADD_FAILURE() << "the join went ahead";
    } catch (const WavPcmError& error) {
      EXPECT_EQ(error.reason(), WavPcmError::Reason::outputIsInput);
    }
    // Refusing is not enough: both inputs must still hold their bytes after each attempt.
    EXPECT_EQ(readBytes(pathA), WavPcm::header(first.size()) + first);
    EXPECT_EQ(readBytes(pathB), WavPcm::header(second.size()) + second);
  }
}

// The limit is 4,294,967,259 bytes. Two inputs make 4,400,000,000, though each fits alone. The
// closest case adds a gap of 65,467,727 ms, or 2,094,967,264 bytes, to one input and passes the
// limit by 5 bytes.
TEST_F(WavPcmFiles, JoinRefusesAResultTooLargeForTheHeaderBeforeWritingAnything) {
  // Two inputs of 2.2 GB each, as sparse files: together they pass the 32-bit size fields.
  auto sparseWav = [&](const QString& name, qint64 dataBytes) {
    const QString path = tempPath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(WavPcm::header(dataBytes));
    // Growing the file by `resize` writes no samples, so on a file system with sparse files it
    // takes almost no space.
    EXPECT_TRUE(file.resize(44 + dataBytes));
    return path;
  };
  const QString big1 = sparseWav("big1.wav", 2200000000);
  const QString big2 = sparseWav("big2.wav", 2200000000);
  const QString small = appWav("small.wav", pcmPattern(64));
  const QString out = tempPath("out.wav");

  auto expectTooLarge = [&](QList<WavConcatEntry> entries) {
    try {
      awaitTask(WavPcm::concatEntries(std::move(entries), out));
      ADD_FAILURE() << "the join went ahead";
    } catch (const WavPcmError& error) {
      EXPECT_EQ(error.reason(), WavPcmError::Reason::tooLarge);
    }
    EXPECT_FALSE(QFileInfo::exists(out));
  };
  expectTooLarge({WavConcatEntry::file(big1), WavConcatEntry::file(big2)});
  // One input plus a gap that crosses the limit, and a gap alone of 40 hours.
  expectTooLarge({WavConcatEntry::file(big1), WavConcatEntry::gap((WavPcm::maxDataBytes - 2200000000) / 32 + 1)});
  // 144,000,000 ms at 32 bytes each are 4,608,000,000 bytes.
  expectTooLarge({WavConcatEntry::gap(40LL * 3600 * 1000)});
  // Here the size in bytes does not fit 64 bits either: the product would wrap to -32 and look
  // harmless, so the length has to be checked before it is multiplied.
  expectTooLarge({WavConcatEntry::file(small), WavConcatEntry::gap(std::numeric_limits<qint64>::max())});
}

TEST(WavFilesOfTheApp, AreAcceptedBySoxi) {
  if (!test_support::soxiInstalled()) GTEST_SKIP() << "soxi (sox) is not installed";
  // Speech when espeak-ng is there, so the files are worth a listen; a pattern otherwise.
  QByteArray speech = test_support::speechPcm(QStringLiteral("Welcome to the lecture. Today we split and join audio."));
  // 96,000 bytes stand for three seconds.
  if (speech.isEmpty()) speech = pcmPattern(96000);
  const QString dir = test_support::artifactDir("wav");
  // Pieces of an earlier run could otherwise remain beside the new ones.
  QDir(dir + "/stt_pieces").removeRecursively();

  const QString window = dir + "/window.wav";
  awaitTask(WavPcm::writeFile(window, speech.left(32000)));

  const QString capture = dir + "/tee_capture.wav";
  {
    PcmTeeWriter tee(capture);
    tee.open();
    // Adds 100 ms at a time, as a running capture would; `mid` shortens the last chunk to what is
    // left.
    for (qsizetype at = 0; at < speech.size(); at += 3200) tee.add(speech.mid(at, 3200));
    tee.close();
  }

  const QString joined = dir + "/joined_with_gaps.wav";
  // The 58 seconds of silence bring the join past one minute but not past two, which the two
  // pieces expected below depend on. With the three-second pattern it lasts 3 + 58 + 3 = 64
  // seconds. Speech must last more than one second and at most 31.
  awaitTask(WavPcm::concatEntries({WavConcatEntry::file(capture), WavConcatEntry::gap(58000), WavConcatEntry::file(capture)}, joined));
  const auto pieces = awaitTask(WavPcm::splitForStt(joined, dir + "/stt_pieces"));
  ASSERT_EQ(pieces.size(), 2);

  QStringList written = {window, capture, joined};
  for (const WavChunk& piece : pieces) written << piece.path;
  for (const QString& path : written) {
    SCOPED_TRACE(path.toStdString());
    const auto info = WavPcm::inspectFileNow(path);
    ASSERT_TRUE(info);
    const auto facts = test_support::soxi(path);
    EXPECT_TRUE(facts.accepted) << facts.output.toStdString();
    EXPECT_EQ(facts.sampleRate, 16000);
    EXPECT_EQ(facts.channels, 1);
    // A mono sample takes two bytes, so soxi's own count must be half of what our parser finds.
    EXPECT_EQ(facts.samples, info->dataBytes / 2);
  }
}

namespace {

// The sizes a WAV file's header declares on disk now: the RIFF size and the data size.
std::pair<qint64, qint64> declaredSizes(const QString& path) {
  // Opened anew on each call, so it sees what has reached the file and not what the writer still
  // holds. The sizes are returned as 64-bit values so that adding 36 to them cannot wrap.
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray head = file.read(WavPcm::headerBytes);
  return {qFromLittleEndian<quint32>(head.constData() + 4), qFromLittleEndian<quint32>(head.constData() + 40)};
}

class PcmTeeHeaderTest : public test_support::TempDirTest {};

// A capture killed at any moment leaves a header at most one second of samples behind the file, so other
// programs read the recording instead of an empty one.
TEST_F(PcmTeeHeaderTest, HeaderFollowsTheSamplesWhileCapturing) {
  struct Case {
    const char* name;
    qint64 chunkBytes;
  };
  // The sizes vary how additions fall against the one-second refresh: many to a second, exactly
  // one, more than one at once, and odd counts that split samples between two additions.
  const QList<Case> cases = {
      {"small chunks", 3200}, {"one second chunks", WavPcm::byteRate}, {"chunks over a second", 50'000}, {"odd chunks", 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = tempPath(QString::fromLatin1(c.name) + QStringLiteral(".wav"));
    PcmTeeWriter tee(path);
    tee.open();
    // 160,123 bytes: the odd remainder ends neither on a full second nor on a whole sample.
    const QByteArray pcm = pcmPattern(5 * WavPcm::byteRate + 123);
    for (qsizetype at = 0; at < pcm.size(); at += c.chunkBytes) {
      tee.add(pcm.mid(at, c.chunkBytes));
      const auto [riff, data] = declaredSizes(path);
      EXPECT_EQ(riff, data + 36);
      // The header may lag behind the samples but must not run ahead of them, or a reader would
      // expect data that is not there.
      EXPECT_LE(data, tee.writtenBytes());
      EXPECT_LT(tee.writtenBytes() - data, WavPcm::byteRate) << "after " << tee.writtenBytes() << " bytes";
      // Each addition reaches the file before `add` returns; samples still held in memory would be
      // lost with a killed process.
      EXPECT_EQ(QFileInfo(path).size(), WavPcm::headerBytes + tee.writtenBytes());
    }
    // Still open, as a killed capture leaves it: other readers see the samples the header counts.
    const auto [riff, data] = declaredSizes(path);
    // Follows from the lag of less than a second: 160,123 - 32,000 is already more than 128,000.
    // It keeps the comparisons below from passing on an almost empty header.
    ASSERT_GE(data, 4 * WavPcm::byteRate);
    const auto facts = test_support::soxi(path);
    if (facts.accepted) {
      EXPECT_EQ(facts.samples, data / 2);
    }
    EXPECT_EQ(readBytes(path).mid(WavPcm::headerBytes, data), pcm.left(data));
    tee.close();
    // Closing brings the header fully up to date, the odd last byte included.
    EXPECT_EQ(declaredSizes(path).second, pcm.size());
  }
}

TEST_F(PcmTeeHeaderTest, WithoutRefreshTheSizesWaitForClose) {
  const QString path = tempPath(QStringLiteral("plain.wav"));
  // The third argument is the refresh interval; 0 turns refreshing off. The second, the size
  // limit, is given just to reach it.
  PcmTeeWriter tee(path, WavPcm::maxDataBytes, 0);
  tee.open();
  tee.add(pcmPattern(3 * WavPcm::byteRate));
  // Three seconds are in the file while its header still says 0, the state that `parseInfo` reads
  // as a capture never patched.
  EXPECT_EQ(declaredSizes(path).second, 0);
  tee.close();
  EXPECT_EQ(declaredSizes(path).second, 3 * WavPcm::byteRate);
}

}  // namespace
