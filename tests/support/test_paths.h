#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

class QQuickWindow;

namespace test_support {

// The build tree (where penwick and data/ live) and the source tree.
QString buildDir();
QString sourceDir();

// build/test-artifacts/<suite>/, created on demand; for files a person may want to inspect after a run.
QString artifactDir(const QString& suite);

// Grabs the window's current frame and saves it as build/screenshots/<name>.png; returns the path.
QString saveScreenshot(QQuickWindow& window, const QString& name);

// A test with its own temporary data folder, removed after the test.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tempDir_.isValid()); }
  QString tempPath(const QString& relative = {}) const {
    return relative.isEmpty() ? tempDir_.path() : QDir(tempDir_.path()).filePath(relative);
  }

 private:
  QTemporaryDir tempDir_;
};

}  // namespace test_support
