// The on-device speech runtime placed under build/data/assets by the build loads and reports the
// version the project declares its structures against.

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QLibrary>

TEST(SpeechRuntime, LoadsFromTheDataFolderAndReportsVersion203) {
  QLibrary library(test_support::buildDir() + QStringLiteral("/data/assets/sherpa-onnx/libsherpa-onnx-c-api.so"));
  ASSERT_TRUE(library.load()) << library.errorString().toStdString();
  using VersionFn = const char* (*)();
  auto version = reinterpret_cast<VersionFn>(library.resolve("SherpaOnnxGetVersionStr"));
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version(), "2.0.3");
}
