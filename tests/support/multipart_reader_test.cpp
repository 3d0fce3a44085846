// The test-side multipart reader: Qt's quoted boundary, plain boundaries, and bodies it must refuse.

#include "support/multipart_reader.h"

#include <gtest/gtest.h>

namespace {

using test_support::MultipartPart;
using test_support::readMultipart;

TEST(MultipartReaderTest, ReadsPartsInOrderUnderEitherBoundaryForm) {
  // The text before the first "--b.oOo.1" is a preamble and must not become a part, so exactly two
  // parts are expected. The second part's data holds "--b.oOo" on a line of its own: it begins
  // like the delimiter but lacks the ".1".
  const QByteArray body =
      "preamble\r\n"
      "--b.oOo.1\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nzh\r\n"
      "--b.oOo.1\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a \\\"b\\\".wav\"\r\n"
      "Content-Type: audio/wav\r\n\r\nRIFF\r\n--b.oOo\r\n"
      "--b.oOo.1--\r\n";
  // Both headers name the same boundary, so one body serves for both. The second also changes the
  // letter case of the media type and drops the space after the semicolon.
  for (const QByteArray& contentType : {QByteArray("multipart/form-data; boundary=\"b.oOo.1\""),
                                       QByteArray("Multipart/Form-Data;boundary=b.oOo.1")}) {
    const auto parts = readMultipart(contentType, body);
    ASSERT_TRUE(parts.has_value()) << contentType.toStdString();
    ASSERT_EQ(parts->size(), 2);
    EXPECT_EQ((*parts)[0].name, "language");
    EXPECT_FALSE((*parts)[0].fileName.has_value());
    EXPECT_EQ((*parts)[0].body, "zh");
    EXPECT_EQ((*parts)[1].name, "file");
    // The backslashes that escape the inner quotes are taken out, and an escaped quote does not
    // end the file name.
    EXPECT_EQ((*parts)[1].fileName, QByteArray("a \"b\".wav"));
    EXPECT_EQ((*parts)[1].contentType, "audio/wav");
    EXPECT_EQ((*parts)[1].body, "RIFF\r\n--b.oOo");  // a near-delimiter inside the data stays data
  }
}

TEST(MultipartReaderTest, RefusesIncompleteOrForeignBodies) {
  // The part ends with its own line break, so appending "--B--" completes the body. That leaves
  // the cases built from it a single reason each to be refused.
  const QByteArray part = "--B\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n";
  const QList<QPair<QByteArray, QByteArray>> cases = {
      {"multipart/form-data; boundary=B", part},                                  // no closing delimiter
      {"multipart/form-data", part + "--B--"},                                    // no boundary
      {"application/json", part + "--B--"},                                       // not multipart
      {"multipart/form-data; boundary=C", part + "--B--"},                        // another boundary
      {"multipart/form-data; boundary=B", "--B\r\nContent-Type: a\r\n\r\n1\r\n--B--"},  // no disposition
      {"multipart/form-data; boundary=B", "--B\r\nContent-Disposition: form-data\r\n\r\n1\r\n--B--"},  // no name
  };
  for (const auto& [contentType, body] : cases) {
    EXPECT_FALSE(readMultipart(contentType, body).has_value()) << contentType.toStdString() << " | " << body.toStdString();
  }
}

}  // namespace
